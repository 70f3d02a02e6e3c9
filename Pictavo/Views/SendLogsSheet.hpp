#pragma once

#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace tavo {

class LoggingModel;
class UserDefaults;

// The sheet that sends the log to support with a description of the problem
// and an optional reply address (kept under "Pictavo.supportEmail"). It stays
// open while the upload runs, shows a failure in place and closes by itself
// after a successful upload.
class SendLogsSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr const char* kSupportEmailKey = "Pictavo.supportEmail";

    SendLogsSheet(LoggingModel& logging, std::shared_ptr<UserDefaults> defaults, QWidget* parent = nullptr);


    // Closes the sheet unless an upload runs.
    void reject() override;

private:
    void descriptionEdited();
    void refresh();
    void sendPressed();

    LoggingModel& logging_;
    std::shared_ptr<UserDefaults> defaults_;
    QLabel* header_;
    QPlainTextEdit* description_;
    QLabel* count_;
    QLineEdit* email_;
    QLabel* failure_;
    QProgressBar* progress_;
    QPushButton* cancel_;
    QPushButton* send_;
};

}  // namespace tavo
