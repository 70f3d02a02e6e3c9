#pragma once

#include "Pictavo/Views/ViewEnvironment.hpp"

#include <QWidget>

#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;

namespace tavo {

// The General section of the Settings window: software updates, the engine
// switch (with the Local Network notice), end-of-sync notifications, and
// whether Pictavo opens at login and shows in the taskbar. Sections whose
// model the environment lacks stay empty.
class GeneralPane : public QWidget {
    Q_OBJECT

public:
    explicit GeneralPane(const ViewEnvironment& env, QWidget* parent = nullptr);

    const std::optional<std::string>& loginError() const { return loginError_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void loginSwitched(bool open);

    ViewEnvironment env_;
    std::optional<std::string> loginError_;

    QCheckBox* automaticChecks_ = nullptr;
    QPushButton* checkNow_ = nullptr;
    QLabel* updateError_ = nullptr;
    QCheckBox* engine_ = nullptr;
    QLabel* localNetworkNotice_ = nullptr;
    QCheckBox* notify_ = nullptr;
    QLabel* notificationLine_ = nullptr;
    QLabel* notificationNotice_ = nullptr;
    QCheckBox* openAtLogin_ = nullptr;
    QLabel* loginErrorLabel_ = nullptr;
    QCheckBox* showInDock_ = nullptr;
};

}  // namespace tavo
