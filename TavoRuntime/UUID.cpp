/*
 * Bridges UUID to libuuid: each call copies the 16 bytes between the library's uuid_t and the
 * class's byte array, so generation, parsing and printing all come from the library.
 */
#include "TavoRuntime/UUID.hpp"

#include <uuid/uuid.h>

#include <cstring>

namespace tavo {

UUID UUID::random() {
    uuid_t raw;
    uuid_generate_random(raw);
    Bytes bytes;
    std::memcpy(bytes.data(), raw, bytes.size());
    return UUID(bytes);
}

std::optional<UUID> UUID::fromString(std::string_view text) {
    // Only the 36-character form is parsed; the copy adds the terminating NUL that uuid_parse
    // needs.
    if (text.size() != 36) return std::nullopt;
    char buffer[37];
    std::memcpy(buffer, text.data(), 36);
    buffer[36] = '\0';
    uuid_t raw;
    if (uuid_parse(buffer, raw) != 0) return std::nullopt;
    Bytes bytes;
    std::memcpy(bytes.data(), raw, bytes.size());
    return UUID(bytes);
}

std::string UUID::uuidString() const {
    uuid_t raw;
    std::memcpy(raw, bytes_.data(), bytes_.size());
    char buffer[37];
    uuid_unparse_upper(raw, buffer);
    return std::string(buffer, 36);
}

}  // namespace tavo

std::size_t std::hash<tavo::UUID>::operator()(const tavo::UUID& uuid) const noexcept {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    std::memcpy(&high, uuid.bytes().data(), 8);
    std::memcpy(&low, uuid.bytes().data() + 8, 8);
    // Folds the two 8-byte halves into one word, multiplying the low half before the xor.
    return static_cast<std::size_t>(high ^ (low * 0x9E3779B97F4A7C15ull));
}
