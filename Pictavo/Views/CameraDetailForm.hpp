#pragma once

#include "Pictavo/Models/SettingsModel.hpp"

#include <QWidget>

#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace tavo {

// The form of the selected camera in the Cameras pane: identity and access
// fields edit the settings model's draft (saved by Save or by a connection
// test), sync settings are written as soon as a control changes. Holds no
// state: every refresh reads the model again.
class CameraDetailForm : public QWidget {
    Q_OBJECT
public:
    explicit CameraDetailForm(SettingsModel& model, QWidget* parent = nullptr);

private:
    using DraftField = std::string SettingsModel::Draft::*;

    void refresh();
    QLineEdit* addField(QFormLayout& form, const char* label, const char* name, const char* placeholder, DraftField field,
                        bool monospace, bool secret = false);
    QCheckBox* addToggle(QFormLayout& form, const char* label, const char* name, bool SyncSettings::*setting);

    SettingsModel& model_;
    std::vector<std::pair<QLineEdit*, DraftField>> fields_;
    std::vector<std::pair<QCheckBox*, bool SyncSettings::*>> toggles_;
    QComboBox* pairing_ = nullptr;
    QPushButton* testButton_ = nullptr;
    QProgressBar* testProgress_ = nullptr;
    QPushButton* revertButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QWidget* saveErrorRow_ = nullptr;
    QLabel* saveError_ = nullptr;
    QLabel* saveErrorIcon_ = nullptr;
    QWidget* testStatusRow_ = nullptr;
    QLabel* testStatus_ = nullptr;
    QLabel* testStatusIcon_ = nullptr;
    QWidget* trustBlock_ = nullptr;
    QLabel* presentedFingerprint_ = nullptr;
};

}  // namespace tavo
