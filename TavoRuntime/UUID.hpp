#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavo {

// A 128-bit universally unique identifier. Text form: 36 characters,
// upper-case hexadecimal in groups of 8-4-4-4-12.
class UUID {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    // The nil UUID (all zero).
    UUID() = default;
    explicit UUID(const Bytes& bytes) : bytes_(bytes) {}

    // A new random (version 4) UUID.
    static UUID random();

    // Reads the 36-character form in either letter case; nullopt otherwise.
    static std::optional<UUID> fromString(std::string_view text);

    std::string uuidString() const;
    const Bytes& bytes() const { return bytes_; }

    friend bool operator==(const UUID&, const UUID&) = default;
    friend auto operator<=>(const UUID&, const UUID&) = default;

private:
    Bytes bytes_{};
};

}  // namespace tavo

template <>
struct std::hash<tavo::UUID> {
    std::size_t operator()(const tavo::UUID& uuid) const noexcept;
};
