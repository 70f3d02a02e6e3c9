#pragma once

#include "Pictavo/Models/BatteryBadgeState.hpp"
#include "Pictavo/Models/MenuBarColor.hpp"
#include "Pictavo/Models/MenuBarModel.hpp"

#include <QLocale>

#include <optional>
#include <string>

namespace tavo {

// What one camera row of the panel shows, decided from the model's row and
// whether the Sync window holds a pass for the camera. A sync run from the
// panel wins over a pass of the Sync window, which wins over a running phase
// text, which wins over the last sync's failure or cancellation, which wins
// over the camera's presence.
struct CameraRowState {
    // What the row's one button does.
    enum class Action : std::uint8_t { sync, cancel, showSync };
    enum class ButtonLook : std::uint8_t { standard, prominent };

    struct Button {
        std::string title;
        Action action = Action::sync;
        ButtonLook look = ButtonLook::standard;
        bool enabled = true;
        friend bool operator==(const Button&, const Button&) = default;
    };

    // The line under the status: plain text, or the last sync's failure, which
    // is a button that opens Activity.
    struct Detail {
        std::string text;
        bool isFailure = false;
        friend bool operator==(const Detail&, const Detail&) = default;
    };

    static constexpr std::string_view failureHelp = "Open Activity for details";

    MenuBarColor dotColor = MenuBarColor::quaternary;
    std::string name;
    std::optional<BatteryBadgeState> battery;  // shown after the name when present
    Button button;
    std::string statusText;
    std::optional<double> progress;  // a bar filled to this, when present
    std::optional<Detail> detail;

    static CameraRowState make(const MenuBarModel::CameraRow& row, bool hasSyncWindowPass, Date now,
                               const QLocale& locale = QLocale());

    friend bool operator==(const CameraRowState&, const CameraRowState&) = default;
};

}  // namespace tavo
