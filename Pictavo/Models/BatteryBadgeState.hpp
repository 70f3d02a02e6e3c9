#pragma once

#include "Pictavo/Models/MenuBarColor.hpp"
#include "TavoCore/CameraStatus.hpp"
#include "TavoRuntime/Date.hpp"

#include <QLocale>

#include <optional>
#include <string>

namespace tavo {

// What the battery badge after a camera's name shows for one reading: a
// battery symbol filled to the level, its colour, a short text and the help
// and accessibility texts.
struct BatteryBadgeState {
    std::string symbolName;  // "battery.75percent", "battery.100percent.bolt", ...
    MenuBarColor tint = MenuBarColor::secondary;
    std::string shortText;   // "80%", "2/4", "power", "no battery", "?"
    std::string helpText;    // "Battery 80%, read at 14:05"
    std::string accessibilityLabel;  // "Battery 80%"

    // The level from 0 to 1: the percent, else bars over total bars; none otherwise.
    static std::optional<double> batteryFraction(const CameraStatus::Battery& battery);

    static BatteryBadgeState make(const CameraStatus::Battery& battery, Date readAt, const QLocale& locale = QLocale());

    friend bool operator==(const BatteryBadgeState&, const BatteryBadgeState&) = default;
};

}  // namespace tavo
