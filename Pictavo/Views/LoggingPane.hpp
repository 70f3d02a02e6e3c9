#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QProgressBar;

namespace tavo {

class LoggingModel;
class UserDefaults;

// The Logging section of the Settings window: the file-log switch and usage,
// revealing and deleting the files, exporting a span, and sending it to
// support through the send-logs sheet.
class LoggingPane : public QWidget {
    Q_OBJECT

public:
    LoggingPane(LoggingModel& logging, std::shared_ptr<UserDefaults> defaults, QWidget* parent = nullptr);

    // Puts the reference on the clipboard (replaceable in tests).
    std::function<void(const QString&)> copyToClipboard;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void openSendSheet();

    LoggingModel& logging_;
    std::shared_ptr<UserDefaults> defaults_;
    QCheckBox* enabled_;
    QLabel* usage_;
    QPushButton* reveal_;
    QPushButton* delete_;
    QComboBox* span_;
    QPushButton* export_;
    QProgressBar* exportProgress_;
    QLabel* exportResult_;
    QPushButton* send_;
    QWidget* sentRow_;
    QLabel* sent_;
    QPushButton* copyReference_;
};

}  // namespace tavo
