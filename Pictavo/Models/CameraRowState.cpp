/*
 * Decides what one camera row of the tray panel shows. make takes the model's row and whether the
 * Sync window holds a pass, and asks separate helpers for the dot colour, the button, the status
 * text and the detail line. Each helper checks the cases in the same order: a panel sync first,
 * then a Sync-window pass, then presence. The battery badge and the progress bar are added only
 * under their own conditions. now and locale are used only for the relative times in the detail
 * line.
 */
#include "Pictavo/Models/CameraRowState.hpp"

#include "Pictavo/Models/MomentText.hpp"

#include <fmt/format.h>

namespace tavo {

namespace {

using Row = MenuBarModel::CameraRow;
constexpr const char* kDot = " \u00B7 ";

MenuBarColor dotColorOf(const Row& row) {
    // Syncing overrides presence. The trailing return covers a presence value outside the listed
    // cases.
    if (row.isSyncing) return MenuBarColor::blue;
    switch (row.presence.state) {
        case PresenceState::unknown: return MenuBarColor::quaternary;
        case PresenceState::notSeen: return MenuBarColor::tertiary;
        case PresenceState::onNetwork: return MenuBarColor::yellow;
        case PresenceState::ready: return MenuBarColor::green;
    }
    return MenuBarColor::quaternary;
}

CameraRowState::Button buttonOf(const Row& row, bool hasSyncWindowPass) {
    using B = CameraRowState::Button;
    using A = CameraRowState::Action;
    using L = CameraRowState::ButtonLook;
    // While syncing, the only action is to cancel. A pass held by the Sync window sends the user
    // to that window instead of starting a second sync.
    if (row.isSyncing) return B{"Cancel", A::cancel, L::standard, true};
    if (hasSyncWindowPass) return B{"Show Sync\u2026", A::showSync, L::standard, true};
    if (row.presence.state == PresenceState::ready) {
        // The row does not send a camera needing setup to the window itself:
        // the panel acts on the engine's answer.
        if (row.needsSetup == true) return B{"Set Up Sync\u2026", A::sync, L::prominent, true};
        return B{"Sync", A::sync, L::prominent, true};
    }
    // A camera that is not ready keeps its Sync button, but shown plain and disabled.
    return B{"Sync", A::sync, L::standard, false};
}

std::string statusTextOf(const Row& row, bool hasSyncWindowPass) {
    // The running phase text, when there is one, replaces the generic syncing text.
    if (row.isSyncing) return row.progress.value_or("Syncing\u2026");
    if (hasSyncWindowPass && row.progress) return *row.progress;
    switch (row.presence.state) {
        case PresenceState::unknown: return "Checking\u2026";
        case PresenceState::notSeen: return "Offline";
        case PresenceState::onNetwork: return "On the network, PC Remote is off";
        case PresenceState::ready:
            return row.needsSetup == true ? "Ready, first sync not set up yet" : "Ready";
    }
    return {};
}

std::optional<CameraRowState::Detail> detailOf(const Row& row, bool hasSyncWindowPass, Date now, const QLocale& locale) {
    using D = CameraRowState::Detail;
    // Puts the overall text, when present, in front with the middle dot: overall "A" and text "B"
    // give "A · B".
    const auto withOverall = [&](const std::string& text) { return row.overall ? *row.overall + kDot + text : text; };
    if (row.isSyncing) return D{withOverall("Syncing from the system tray")};
    if (hasSyncWindowPass) return D{withOverall("Syncing from the Sync window")};
    if (row.progress) return D{*row.progress};
    // Only a failure sets isFailure, which makes the line the button that opens Activity.
    if (row.lastSync && row.lastSync->error) return D{"Last sync failed: " + *row.lastSync->error, true};
    if (row.lastSync && row.lastSync->wasCancelled) return D{"Last sync was cancelled"};

    // A last sync may lack finishedAt, so the presence cases test this value rather than lastSync.
    const auto finishedAt = row.lastSync ? row.lastSync->finishedAt : std::nullopt;
    switch (row.presence.state) {
        case PresenceState::unknown: return std::nullopt;
        case PresenceState::notSeen:
            if (finishedAt) {
                // Reached only when finishedAt is set, which implies lastSync is present, so
                // reading imported is covered.
                return D{fmt::format("Last sync {}: {} imported", momentText(*finishedAt, now, locale), row.lastSync->imported)};
            }
            if (row.presence.lastSeenAt) return D{"Last seen " + momentText(*row.presence.lastSeenAt, now, locale)};
            return D{"Turn the camera on with PC Remote enabled"};
        case PresenceState::onNetwork: return D{"Turn on PC Remote on the camera to sync"};
        case PresenceState::ready:
            // A ready camera without a known endpoint gets no detail line.
            if (!row.presence.endpoint) return std::nullopt;
            if (finishedAt) {
                return D{fmt::format("{} \u00B7 last sync {}, {} imported", row.presence.endpoint->description(),
                                     momentText(*finishedAt, now, locale), row.lastSync->imported)};
            }
            return D{row.presence.endpoint->description()};
    }
    return std::nullopt;
}

}  // namespace

CameraRowState CameraRowState::make(const MenuBarModel::CameraRow& row, bool hasSyncWindowPass, Date now,
                                    const QLocale& locale) {
    CameraRowState state;
    state.dotColor = dotColorOf(row);
    state.name = row.name;
    // A reading is shown only for a camera that is syncing, connected or ready.
    const bool reachable = row.isSyncing || row.isConnected || row.presence.state == PresenceState::ready;
    if (reachable && row.status && row.status->battery) {
        state.battery = BatteryBadgeState::make(*row.status->battery, row.status->readAt, locale);
    }
    state.button = buttonOf(row, hasSyncWindowPass);
    state.statusText = statusTextOf(row, hasSyncWindowPass);
    // A leftover fraction is shown only while a sync from the panel or the Sync window is under
    // way.
    if (row.fraction && (row.isSyncing || hasSyncWindowPass)) state.progress = row.fraction;
    state.detail = detailOf(row, hasSyncWindowPass, now, locale);
    return state;
}

}  // namespace tavo
