#pragma once

// What the Settings window's General and Logging panes and the send-logs
// sheet show, decided from the models' values: texts, which optional rows
// appear and which buttons are enabled. Pure, so it is tested without a window.

#include "Pictavo/Models/LoggingModel.hpp"
#include "Pictavo/Models/PermissionsModel.hpp"
#include "Pictavo/Models/SettingsModel.hpp"
#include "Pictavo/Models/SyncNotifier.hpp"
#include "TavoLogging/LogDuration.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace tavo {

struct SettingsPaneTexts {
    // ---- window and sidebar ----
    struct Section {
        std::string title;
        std::string symbol;  // symbol name, drawn by AppSymbols
        std::string tint;    // colour name ("#RRGGBB")
    };
    static Section section(SettingsModel::Pane pane);
    // The section's title, or "Settings" when none is selected.
    static std::string windowTitle(std::optional<SettingsModel::Pane> pane);

    // ---- General pane ----
    static constexpr const char* engineExplanation =
        "When on, Pictavo watches for your cameras and can sync from the system tray. When off it leaves your cameras "
        "alone: it looks for none, connects to none, and syncs nothing in the background.";
    static constexpr const char* localNetworkNotice = "Local network access is turned off for Pictavo on this computer.";
    static constexpr const char* notificationsDeniedNotice =
        "Notifications are turned off for Pictavo in the desktop's notification settings.";
    static constexpr const char* dockExplanation =
        "With the taskbar entry hidden, Pictavo lives only in the system tray. Its window is still available from the "
        "system tray icon.";
    static bool showsLocalNetworkNotice(const PermissionsModel::Access& access);
    // The line under the notification switch; none when the notice row shows instead.
    static std::optional<std::string> notificationLine(SyncNotifier::Status status);

    // ---- Logging pane ----
    struct LoggingPane {
        std::string usageLine;
        bool canRevealOrDelete = false;
        bool canExport = false;
        bool exportBusy = false;
        bool canSend = false;
        // The export result row: true for success, with its text.
        std::optional<std::pair<bool, std::string>> exportLine;
        // The "Sent" row and the reference it copies.
        std::optional<std::string> sentLine;
        std::string reference;
    };
    static LoggingPane loggingPane(const LoggingModel& model, Date now);
    static std::string loggingExplanation();
    static constexpr const char* exportExplanation =
        "Saves a zip file of the log for that span, with a short report on this computer and your cameras. Send it to "
        "whoever is helping you. It never includes a password.";
    static constexpr const char* sendExplanation =
        "Sends the same zip file to Pictavo support, with your description of the problem. Nothing is sent until you "
        "press Send.";

    // ---- send-logs sheet ----
    static std::string sendSheetHeader(LogDuration duration);
    // "<n>/4000 characters".
    static std::string characterCountLine(const std::string& description);
    static bool canSend(const std::string& description, bool isSending);
    // The failure shown in the sheet's footer.
    static std::optional<std::string> sendFailure(const std::optional<LoggingModel::SendResult>& result);
};

}  // namespace tavo
