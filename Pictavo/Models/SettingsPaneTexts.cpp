/*
 * Turns settings-related model values into what the Settings window shows: each pane's title,
 * symbol and tint, the window title, the General pane's notices, the Logging pane's rows and
 * button states, and the send-logs sheet's header, character counter and Send enablement. Every
 * function is static and reads only its arguments and constants from LoggingModel, FileLogWriter
 * and LoggingTexts, so the same inputs, including the `now` given to loggingPane, always give the
 * same result.
 */
#include "Pictavo/Models/SettingsPaneTexts.hpp"

#include "Pictavo/Models/LoggingTexts.hpp"
#include "TavoLogging/FileLogWriter.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace tavo {

SettingsPaneTexts::Section SettingsPaneTexts::section(SettingsModel::Pane pane) {
    switch (pane) {
        case SettingsModel::Pane::general: return {"General", "gearshape.fill", "#8E8E93"};
        case SettingsModel::Pane::cameras: return {"Cameras", "camera.fill", "#007AFF"};
        case SettingsModel::Pane::destination: return {"Destination", "tray.and.arrow.down.fill", "#34C759"};
        case SettingsModel::Pane::account: return {"Account", "person.crop.circle.fill", "#5856D6"};
        case SettingsModel::Pane::logging: return {"Logging", "doc.text.magnifyingglass", "#FF9500"};
    }
    // Reached only for a value outside the listed enumerators; it falls back to the General
    // section.
    return {"General", "gearshape.fill", "#8E8E93"};
}

std::string SettingsPaneTexts::windowTitle(std::optional<SettingsModel::Pane> pane) {
    // With no pane selected, e.g. nullopt, the title is "Settings"; otherwise it is the section
    // title, such as "Logging".
    return pane ? section(*pane).title : std::string("Settings");
}

bool SettingsPaneTexts::showsLocalNetworkNotice(const PermissionsModel::Access& access) {
    return access.caseOf == PermissionsModel::Access::Case::denied;
}

std::optional<std::string> SettingsPaneTexts::notificationLine(SyncNotifier::Status status) {
    switch (status) {
        case SyncNotifier::Status::notAsked: return "Your desktop will ask for permission once a camera is set up.";
        // No line for denied, because the notificationsDeniedNotice row takes its place.
        case SyncNotifier::Status::denied: return std::nullopt;
        // unknown falls through and shares the allowed text.
        case SyncNotifier::Status::unknown:
        case SyncNotifier::Status::allowed:
            return "Syncs started from the system tray, and anything that fails, post a notification. Tapping one opens "
                   "Activity.";
    }
    return std::nullopt;
}

std::string SettingsPaneTexts::loggingExplanation() {
    return fmt::format(
        "Pictavo writes a detailed record of what it does to a file on this computer: every check for your cameras, "
        "every connection, and every step of every sync. Nothing is sent anywhere unless you send it yourself. Log "
        "files are kept for {} days and then deleted.",
        FileLogWriter::retentionDays);
}

SettingsPaneTexts::LoggingPane SettingsPaneTexts::loggingPane(const LoggingModel& model, Date now) {
    LoggingPane pane;
    // One flag gates reveal/delete, export and send alike: with zero log files none of them is
    // offered.
    const bool hasFiles = model.fileCount() != 0;
    pane.usageLine = LoggingTexts::usageLine(model.isEnabled(), model.enabledAt(), model.fileCount(), model.diskUsage(), now);
    pane.canRevealOrDelete = hasFiles;
    pane.exportBusy = model.isExporting();
    // Export and send are blocked independently: an export in progress disables only Export, a
    // send in progress only Send.
    pane.canExport = hasFiles && !model.isExporting();
    pane.canSend = hasFiles && !model.isSending();
    // The export row exists only once an export has a result: a saved result gives a success line
    // built from the file name, line count and byte text, any other case a failure line carrying
    // the model's message.
    if (const auto& result = model.exportResult()) {
        if (result->caseOf == LoggingModel::ExportResult::Case::saved) {
            pane.exportLine = std::pair{true, fmt::format("Saved {}: {} lines, {}", result->url.filename().string(),
                                                          result->lines, byteCountText(result->bytes))};
        } else {
            pane.exportLine = std::pair{false, result->message};
        }
    }
    // Only a successful send produces the Sent row and its reference; a failed send is reported in
    // the sheet through sendFailure instead.
    if (const auto& sent = model.sendResult(); sent && sent->caseOf == LoggingModel::SendResult::Case::sent) {
        pane.sentLine = "Sent " + byteCountText(sent->bytes) + ". Your reference is " + sent->reference + ".";
        pane.reference = sent->reference;
    }
    return pane;
}

std::string SettingsPaneTexts::sendSheetHeader(LogDuration duration) {
    std::string span(title(duration));
    // Lowercases the duration title byte by byte; passing through unsigned char keeps std::tolower
    // defined for bytes above 127.
    std::transform(span.begin(), span.end(), span.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return "Pictavo sends its log for " + span +
           " and a short report on this computer and your cameras. It never includes a password.";
}

std::string SettingsPaneTexts::characterCountLine(const std::string& description) {
    return fmt::format("{}/{} characters", LoggingTexts::characterCount(description),
                       LoggingModel::maximumDescriptionCharacters);
}

bool SettingsPaneTexts::canSend(const std::string& description, bool isSending) {
    // A description that trims to nothing cannot be sent, and neither can anything while a send is
    // already running.
    return !isSending && !LoggingTexts::trimmed(description).empty();
}

std::optional<std::string> SettingsPaneTexts::sendFailure(const std::optional<LoggingModel::SendResult>& result) {
    if (result && result->caseOf == LoggingModel::SendResult::Case::failed) return result->message;
    return std::nullopt;
}

}  // namespace tavo
