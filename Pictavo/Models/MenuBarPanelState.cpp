/*
 * Turns the model's switch, camera count, network permission and damaged files into what the tray
 * panel shows. The flag overload decides the body by precedence, then the model overload adds one
 * notice per damaged file.
 */
#include "Pictavo/Models/MenuBarPanelState.hpp"

namespace tavo {

// File notices are appended after the flag overload returns, so they appear even beside the off or
// no-camera notice. Only a destination entry gets a button.
MenuBarPanelState MenuBarPanelState::make(const MenuBarModel& model) {
    auto state = make(model.isEnabled(), !model.rows().empty(), model.localNetworkDenied());
    for (const auto& damaged : model.damagedFiles()) {
        std::optional<NoticeButton> button;
        if (damaged.file == DamagedFileNotice::File::destination) button = NoticeButton::chooseDestination;
        state.fileNotices.push_back(Notice{"exclamationmark.triangle", damaged.panelMessage(), button});
    }
    return state;
}

MenuBarPanelState MenuBarPanelState::make(bool isEnabled, bool hasRows, bool localNetworkDenied) {
    MenuBarPanelState state;
    // Precedence: off beats no cameras, which beats the network notice. For example, off with no
    // cameras shows only the power notice.
    if (!isEnabled) {
        state.standaloneNotice = Notice{"power", "Pictavo is off. Cameras aren't watched and nothing connects to them.", std::nullopt};
        state.checkHelp = "Turn on Pictavo to check camera availability";
        return state;
    }
    if (!hasRows) {
        state.standaloneNotice = Notice{"camera", "No cameras set up yet.", NoticeButton::addCamera};
        state.checkHelp = "Add a camera in Settings to check its availability";
        return state;
    }
    // A refused network adds a notice but still shows the rows and keeps Check enabled.
    if (localNetworkDenied) {
        state.localNetworkNotice = Notice{"exclamationmark.triangle",
                                          "Local network access is turned off for Pictavo, so it can't reach your cameras.",
                                          std::nullopt};
    }
    state.showsRows = true;
    state.checkEnabled = true;
    state.checkHelp = "Check whether your configured cameras are available now";
    return state;
}

std::string MenuBarPanelState::title(NoticeButton button) {
    switch (button) {
        case NoticeButton::addCamera: return "Add a Camera\u2026";
        case NoticeButton::chooseDestination: return "Choose Destination\u2026";
    }
    // Reached only for a value outside the two cases; it returns an empty title.
    return {};
}

}  // namespace tavo
