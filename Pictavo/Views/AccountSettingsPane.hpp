#pragma once

#include "Pictavo/Models/MainThread.hpp"

#include <QWidget>

#include <optional>
#include <string>

class QLabel;

namespace tavo {

// The Account section of the Settings window: the Support section, with the
// support address and the short identifier by which the service knows this
// computer. Nothing to press; the texts can be selected and copied.
class AccountSettingsPane : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* kSupportEmail = "support@kelstra.com";

    // With the identifier of this computer, read once per run off the main
    // thread (it may have to ask the keyring) and kept for later panes.
    explicit AccountSettingsPane(QWidget* parent = nullptr);
    // With a given device identifier (shown by its first 8 characters).
    AccountSettingsPane(const std::string& deviceID, QWidget* parent);

    // The first 8 characters of `id`, or all of it when shorter.
    static std::string shortID(const std::string& id);

private:
    void build();
    void showDeviceID(const std::string& id);

    QLabel* value_ = nullptr;
    BackgroundTasks tasks_;
};

}  // namespace tavo
