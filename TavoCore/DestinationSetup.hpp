#pragma once

#include <cstdint>

namespace tavo {

// What a destination kind needs before it can be used: nothing (the photo
// library), or a folder the user chooses first.
enum class DestinationSetup : std::uint8_t { none, chooseDirectory };

}  // namespace tavo
