// Reads arbitrary text as a MAC address. What is accepted must write back as
// 17 characters that read to the same address.

#include "TavoCore/MACAddress.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto address = tavo::MACAddress::parse(text);
    if (!address) return 0;
    const std::string written = address->description();
    if (written.size() != 17) std::abort();
    const auto again = tavo::MACAddress::parse(written);
    if (!again || !(*again == *address)) std::abort();
    return 0;
}
