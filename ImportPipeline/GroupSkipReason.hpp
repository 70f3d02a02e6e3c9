#pragma once

#include <cstdint>
#include <string_view>

namespace tavo {

// Why a whole day folder is passed over without listing its files.
enum class GroupSkipReason : std::uint8_t { excludedDay, beforeCutoff, notSelected, settled };

// The short lower-case phrase the user interface shows.
constexpr std::string_view phrase(GroupSkipReason reason) {
    switch (reason) {
        case GroupSkipReason::excludedDay: return "left out when syncing was set up";
        case GroupSkipReason::beforeCutoff: return "before the chosen start";
        case GroupSkipReason::notSelected: return "not chosen this time";
        case GroupSkipReason::settled: return "nothing new";
    }
    return {};
}

}  // namespace tavo
