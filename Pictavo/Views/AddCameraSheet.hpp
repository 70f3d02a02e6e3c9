#pragma once

#include "Pictavo/Models/PermissionsModel.hpp"
#include "Pictavo/Models/SettingsModel.hpp"

#include <QDialog>

#include <string>
#include <utility>
#include <vector>

class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace tavo {

// The sheet in which the user registers a camera by hand or from a scan of
// the local network, behind the Local Network permission gate. Holds no state:
// the add form, the scan and the error line live in the settings model, the
// Local Network state in the permissions model (which may be absent: the scan
// is then shown as if access were granted).
//
// Closing the sheet (Cancel, Escape, the window's close button) stops a
// running scan and tells the model it is no longer presented; the Cameras
// pane then takes the sheet away. A successful add closes it through the model.
class AddCameraSheet : public QDialog {
    Q_OBJECT
public:
    AddCameraSheet(SettingsModel& model, PermissionsModel* permissions, QWidget* parent = nullptr);

    // Cancel's action: stop the scan, then dismiss.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    using DraftField = std::string SettingsModel::Draft::*;

    void refresh();
    void refreshResults();
    void permissionsChanged();
    PermissionsModel::Access access() const;
    QLineEdit* addField(QFormLayout& form, const char* label, const char* name, const char* placeholder,
                        DraftField field, bool monospace, bool secret = false);

    SettingsModel& model_;
    PermissionsModel* permissions_;
    PermissionsModel::Access lastAccess_;
    bool appeared_ = false;
    std::vector<SettingsModel::Discovered> shownResults_;

    std::vector<std::pair<QLineEdit*, DraftField>> fields_;
    QStackedWidget* middle_ = nullptr;
    QWidget* scanSection_ = nullptr;
    QWidget* gate_ = nullptr;
    QProgressBar* scanProgress_ = nullptr;
    QPushButton* scanAgain_ = nullptr;
    QPushButton* deepScan_ = nullptr;
    QStackedWidget* results_ = nullptr;
    QLabel* scanMessage_ = nullptr;
    QListWidget* resultsList_ = nullptr;
    QWidget* waitingRow_ = nullptr;
    QWidget* deniedBlock_ = nullptr;
    QPushButton* tryAgain_ = nullptr;
    QProgressBar* recheckProgress_ = nullptr;
    QLabel* addError_ = nullptr;
    QPushButton* addButton_ = nullptr;
};

}  // namespace tavo
