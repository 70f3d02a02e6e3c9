// The web service's answers as the client reads them, and the release file
// the device description is read from. A decoding error is an expected
// answer; anything else that escapes is a fault. What decodes must encode and
// decode back to an equal value.

#include "Platform/DeviceInfo/OperatingSystemVersion.hpp"
#include "TavoBackend/DeviceIdentity.hpp"
#include "TavoBackend/DiagnosticReceipt.hpp"
#include "TavoRuntime/JSONCoding.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto receipt = tavo::decodeFromJSONText<tavo::DiagnosticReceipt>(text);
        if (!(tavo::decodeFromJSONText<tavo::DiagnosticReceipt>(tavo::encodeToJSONText(receipt)) == receipt)) std::abort();
    } catch (const tavo::DecodingError&) {
    }

    if (const auto id = tavo::OperatingSystemVersion::versionID(text)) {
        if (const auto version = tavo::OperatingSystemVersion::parse(*id)) {
            const std::string formatted = tavo::DeviceIdentity::osVersionText(*version);
            if (formatted.empty() || formatted.find_first_not_of("0123456789.") != std::string::npos) std::abort();
        }
    }
    return 0;
}
