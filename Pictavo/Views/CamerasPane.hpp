#pragma once

#include "Pictavo/Views/AddCameraSheet.hpp"
#include "Pictavo/Views/ViewEnvironment.hpp"

#include <QMessageBox>

#include <QPointer>
#include <QWidget>

#include <string>
#include <tuple>
#include <vector>

class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace tavo {

class CameraDetailForm;

// The Cameras page of the Settings window: the registered cameras on the
// left with add and remove buttons, the selected camera's form (or an empty
// state) on the right; it presents the add-camera sheet and the removal
// confirmation while the settings model says they are showing. Reads
// `env.settings` (required) and `env.permissions` (for the sheet's gate).
class CamerasPane : public QWidget {
    Q_OBJECT
public:
    explicit CamerasPane(const ViewEnvironment& env, QWidget* parent = nullptr);
    ~CamerasPane() override;

    // The sheet and confirmation while shown (for tests), else null.
    AddCameraSheet* addSheet() const { return sheet_.data(); }
    QMessageBox* removalConfirmation() const { return confirmation_.data(); }

private:
    void refresh();
    void rebuildRows();
    void presentSheet(bool shown);
    void presentConfirmation(bool shown);

    SettingsModel* model_;
    PermissionsModel* permissions_;
    // What the rows show: id, name and model of each camera.
    std::vector<std::tuple<std::string, std::string, std::string>> shownRows_;
    QListWidget* list_ = nullptr;
    QToolButton* removeButton_ = nullptr;
    QStackedWidget* detail_ = nullptr;
    QWidget* emptyState_ = nullptr;
    CameraDetailForm* form_ = nullptr;
    QPointer<AddCameraSheet> sheet_;
    QPointer<QMessageBox> confirmation_;
};

}  // namespace tavo
