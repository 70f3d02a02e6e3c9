#pragma once
// The thumbnail every content of the simulated card shows.

#include <cstdint>
#include <span>

namespace camsim {

std::span<const std::uint8_t> thumbnailJpeg();

} // namespace camsim
