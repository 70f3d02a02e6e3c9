/*
 * Turns one battery reading into the badge's state. make works out the level once with
 * batteryFraction, then hands the level and the raw reading to three separate choosers for the
 * symbol, the tint and the short text. The help and accessibility texts come from the reading's
 * own description, and the help text adds the read time. When the reading carries nothing usable,
 * each chooser falls back to an empty symbol, a grey tint or "?".
 */
#include "Pictavo/Models/BatteryBadgeState.hpp"

#include "Pictavo/Models/MomentText.hpp"

#include <fmt/format.h>

namespace tavo {

std::optional<double> BatteryBadgeState::batteryFraction(const CameraStatus::Battery& battery) {
    // Percent wins when both percent and bars are present: 80 gives 0.8.
    if (battery.percent) return static_cast<double>(*battery.percent) / 100.0;
    // A missing or zero total gives no level rather than a division by zero; 2 of 4 bars gives
    // 0.5.
    if (battery.bars && battery.barsTotal && *battery.barsTotal > 0) {
        return static_cast<double>(*battery.bars) / static_cast<double>(*battery.barsTotal);
    }
    return std::nullopt;
}

namespace {

std::string symbolNameFor(const CameraStatus::Battery& battery, std::optional<double> level) {
    // External power shows the charging symbol whatever the level, even with no level at all.
    if (battery.externalPower) return "battery.100percent.bolt";
    if (!level) return "battery.0percent";
    // Every bound is exclusive: exactly 0.875 is still three quarters.
    if (*level > 0.875) return "battery.100percent";
    if (*level > 0.625) return "battery.75percent";
    if (*level > 0.375) return "battery.50percent";
    if (*level > 0.125) return "battery.25percent";
    return "battery.0percent";
}

MenuBarColor tintFor(const CameraStatus::Battery& battery, std::optional<double> level) {
    // The level is checked before external power: on power without a level is grey.
    if (battery.notInstalled || !level) return MenuBarColor::secondary;
    if (battery.externalPower) return MenuBarColor::blue;
    // These bounds are inclusive, unlike the symbol's: exactly 0.5 is green and exactly 0.2 is
    // yellow.
    if (*level >= 0.5) return MenuBarColor::green;
    if (*level >= 0.2) return MenuBarColor::yellow;
    return MenuBarColor::red;
}

std::string shortTextFor(const CameraStatus::Battery& battery) {
    if (battery.notInstalled) return "no battery";
    if (battery.percent) return fmt::format("{}%", *battery.percent);
    if (battery.bars && battery.barsTotal) return fmt::format("{}/{}", *battery.bars, *battery.barsTotal);
    if (battery.externalPower) return "power";
    return "?";
}

}  // namespace

BatteryBadgeState BatteryBadgeState::make(const CameraStatus::Battery& battery, Date readAt, const QLocale& locale) {
    const auto level = batteryFraction(battery);
    const std::string description = battery.description();
    BatteryBadgeState state;
    state.symbolName = symbolNameFor(battery, level);
    state.tint = tintFor(battery, level);
    state.shortText = shortTextFor(battery);
    state.helpText = "Battery " + description + ", read at " + shortTimeText(readAt, locale);
    state.accessibilityLabel = "Battery " + description;
    return state;
}

}  // namespace tavo
