/*
 * Maps a model code to its display name by a linear search of a fixed table of eight entries. When
 * no entry matches exactly, the code itself is the answer.
 */
#include "VuvaCameraRemote/VuvaModels.hpp"

#include <array>
#include <utility>

namespace tavo {

std::string VuvaModels::displayName(std::string_view modelCode) {
    // "\u03A9" is the Greek capital omega of the marketing names.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kNames = {{
        {"VCE-6700", "Vuva \u03A96700"},
        {"VCE-7M4", "Vuva \u03A97 IV"},
        {"VCE-7CM2", "Vuva \u03A97C II"},
        {"VCE-7CR", "Vuva \u03A97CR"},
        {"VCE-7SM3", "Vuva \u03A97S III"},
        {"VCE-1", "Vuva \u03A91"},
        {"VCE-1M2", "Vuva \u03A91 II"},
        {"VZ-E1", "Vuva VZ-E1"},
    }};
    for (const auto& [code, name] : kNames) {
        if (code == modelCode) return std::string(name);
    }
    // For example "VCE-9" is not in the table and comes back as "VCE-9", and so does "vce-1",
    // since the match is case-sensitive.
    return std::string(modelCode);
}

}  // namespace tavo
