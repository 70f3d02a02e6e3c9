#pragma once

#include "Pictavo/Models/MenuBarModel.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tavo {

// What the tray panel's body and toolbar show for the model's current values.
struct MenuBarPanelState {
    // The button of a notice row.
    // (The refused-network notice has no button here: the desktop has no
    // settings page for local network access to send the user to.)
    enum class NoticeButton : std::uint8_t { addCamera, chooseDestination };

    struct Notice {
        std::string symbol;  // the icon's symbol name
        std::string message;
        std::optional<NoticeButton> button;
        friend bool operator==(const Notice&, const Notice&) = default;
    };

    // One per file that could not be used at start; shown first, whatever
    // else the body shows, so the user always learns which file is damaged.
    std::vector<Notice> fileNotices;
    // The engine-off or no-camera notice; when set, nothing else (but the file
    // notices) is in the body.
    std::optional<Notice> standaloneNotice;
    // Above the rows while local network access is refused.
    std::optional<Notice> localNetworkNotice;
    bool showsRows = false;
    bool checkEnabled = false;
    std::string checkHelp;

    static MenuBarPanelState make(const MenuBarModel& model);
    static MenuBarPanelState make(bool isEnabled, bool hasRows, bool localNetworkDenied);

    // The title of a notice button.
    static std::string title(NoticeButton button);

    friend bool operator==(const MenuBarPanelState&, const MenuBarPanelState&) = default;
};

}  // namespace tavo
