// SSDP replies come from any device on the network.
#include "plugins/ptp-ip/SsdpCameraFinder.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Feeds arbitrary bytes to the reply parser and, when it yields headers, to the USN and LOCATION
// parsers. The results are discarded; only a crash or sanitizer report counts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto headers = ptpip::plugin::SsdpCameraFinder::parseReply(text)) {
        if (const auto usn = headers->find("USN"); usn != headers->end())
            ptpip::plugin::SsdpCameraFinder::macFromUsn(usn->second);
        if (const auto location = headers->find("LOCATION"); location != headers->end())
            ptpip::plugin::SsdpCameraFinder::sameHostLocation(location->second, "192.168.1.20");
    }
    // The raw text also goes straight to macFromUsn, so that parser sees input that never passed
    // parseReply.
    ptpip::plugin::SsdpCameraFinder::macFromUsn(text);
    return 0;
}
