// A UPnP device description is whatever the replying device serves.
#include "plugins/ptp-ip/SsdpCameraFinder.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ptpip::plugin::SsdpCameraFinder::parseDescription(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
