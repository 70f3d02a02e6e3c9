// Reads arbitrary text as strict Base64: accepted text is the one encoding of
// its bytes, so it must encode back to exactly the same text. The bytes
// themselves, encoded, must decode back to the same bytes.

#include "TavoRuntime/Base64.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto decoded = tavo::base64Decode(text)) {
        if (decoded->size() > size / 4 * 3) std::abort();
        if (tavo::base64Encode(*decoded) != text) std::abort();
    }

    const tavo::Bytes bytes(data, data + size);
    const std::string encoded = tavo::base64Encode(bytes);
    if (encoded.size() != (size + 2) / 3 * 4) std::abort();
    const auto again = tavo::base64Decode(encoded);
    if (!again || *again != bytes) std::abort();
    return 0;
}
