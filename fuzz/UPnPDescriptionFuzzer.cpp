// Any description document a device serves.
#include "NetworkDiscovery/UPnPDeviceDescription.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view document(reinterpret_cast<const char*>(data), size);
    // parse returns a description for every document, so it is always hashed; nothing is checked
    // beyond the calls finishing without a crash.
    const auto description = tavo::UPnPDeviceDescription::parse(document);
    (void)std::hash<tavo::UPnPDeviceDescription>{}(description);
    return 0;
}
