#pragma once

#include "TavoRuntime/JSONCodingFwd.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavo {

// A six-byte hardware address. Every way of making one guarantees six bytes.
class MACAddress {
public:
    using Bytes = std::array<std::uint8_t, 6>;

    explicit MACAddress(const Bytes& bytes) : bytes_(bytes) {}

    // Nullopt unless the sequence holds exactly six bytes.
    static std::optional<MACAddress> fromBytes(std::span<const std::uint8_t> bytes);

    // Reads the forms people and devices write: six groups of one or two hex
    // digits split by ":" or "-" (mixed allowed, empty groups dropped), with
    // white space around the whole text. Nullopt for anything else.
    static std::optional<MACAddress> parse(std::string_view text);

    const Bytes& bytes() const { return bytes_; }

    // Six upper-case hex pairs joined by ":", always 17 characters. This text
    // is part of every stored camera key.
    std::string description() const;

    friend bool operator==(const MACAddress&, const MACAddress&) = default;

private:
    Bytes bytes_;
};

// A JSON string of the text form; reading refuses what parse() refuses.
template <>
struct JSONCoding<MACAddress> {
    static constexpr std::string_view typeName = "MACAddress";
    static Json encode(const MACAddress& value, const Encoder& encoder);
    static MACAddress decode(const Decoder& decoder);
};

}  // namespace tavo

template <>
struct std::hash<tavo::MACAddress> {
    std::size_t operator()(const tavo::MACAddress& address) const noexcept;
};
