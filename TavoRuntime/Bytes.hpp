#pragma once

#include <cstdint>
#include <vector>

namespace tavo {

// Raw binary data (thumbnails, bookmarks, keychain secrets).
using Bytes = std::vector<std::uint8_t>;

}  // namespace tavo
