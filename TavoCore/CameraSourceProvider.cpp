/*
 * Gives every provider two defaults: a display name built from the vendor and a trimmed model
 * code, and no presence probe.
 */
#include "TavoCore/CameraSourceProvider.hpp"

#include <string_view>

namespace tavo {

namespace {

// Spaces and tabs only; line breaks stay.
std::string_view trimSpacesAndTabs(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    // A code made only of spaces and tabs yields an empty view, so displayName treats it as blank.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::string CameraSourceProvider::displayName(const std::string& forModel) const {
    const std::string code(trimSpacesAndTabs(forModel));
    const std::string maker = vendor();
    // For example, vendor "Maker" with model " M1\t" gives "Maker M1", and an empty vendor gives
    // "M1" alone.
    if (!code.empty()) return maker.empty() ? code : maker + " " + code;
    return maker.empty() ? std::string("Camera") : maker;
}

std::shared_ptr<CameraPresenceProbe> CameraSourceProvider::makePresenceProbe(const CameraConfiguration&) { return nullptr; }

}  // namespace tavo
