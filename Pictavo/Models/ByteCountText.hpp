#pragma once

#include <cstdint>
#include <string>

namespace tavo {

// A byte count in the file style every window uses: powers of 1000; whole bytes
// and kilobytes, one decimal for megabytes, two from gigabytes up, trailing zeros
// dropped ("Zero KB", "1 byte", "532 bytes", "12 KB", "1.5 MB", "2.35 GB").
std::string byteCountText(std::int64_t bytes);

}  // namespace tavo
