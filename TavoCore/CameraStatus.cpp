/*
 * Builds the readable text of a camera status from its battery reading.
 */
#include "TavoCore/CameraStatus.hpp"

#include <vector>

namespace tavo {

std::string CameraStatus::Battery::description() const {
    if (notInstalled) return "no battery";
    std::vector<std::string> parts;
    // A percentage wins over bars, and bars show only when both the count and the total are
    // present; for example, 2 and 4 give "2 of 4 bars".
    if (percent) {
        parts.push_back(std::to_string(*percent) + "%");
    } else if (bars && barsTotal) {
        parts.push_back(std::to_string(*bars) + " of " + std::to_string(*barsTotal) + " bars");
    }
    if (externalPower) parts.emplace_back("on external power");
    // Reached when no reading is known and there is no external power.
    if (parts.empty()) return "unknown";
    std::string text = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) text += ", " + parts[i];
    return text;
}

std::string CameraStatus::description() const {
    return "battery " + (battery ? battery->description() : std::string("not reported"));
}

}  // namespace tavo
