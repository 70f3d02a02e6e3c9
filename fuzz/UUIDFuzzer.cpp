// Reads arbitrary text as a UUID. What is accepted must be the same text in
// upper case, and read back from its own text form.

#include "TavoRuntime/UUID.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto uuid = tavo::UUID::fromString(text);
    if (!uuid) return 0;
    const std::string written = uuid->uuidString();
    if (written.size() != text.size()) std::abort();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char upper = c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c;
        if (written[i] != upper) std::abort();
    }
    const auto again = tavo::UUID::fromString(written);
    if (!again || *again != *uuid) std::abort();
    return 0;
}
