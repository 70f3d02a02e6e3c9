/*
 * Builds six-byte hardware addresses from a byte sequence or from text, writes them back as
 * upper-case colon-separated hex, and codes them to JSON as that text. parse() splits the trimmed
 * text into groups, and readGroup() turns each group into one byte. Decoding from JSON goes
 * through parse(), so any text description() writes can be read back.
 */
#include "TavoCore/MACAddress.hpp"

#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/JSONCoding.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <cstdio>
#include <vector>

namespace tavo {

std::optional<MACAddress> MACAddress::fromBytes(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != 6) return std::nullopt;
    Bytes b{};
    for (std::size_t i = 0; i < 6; ++i) b[i] = bytes[i];
    return MACAddress(b);
}

namespace {

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One group: an optional "+" and one or two hex digits. Any non-ASCII byte
// fails the digit test, so counting bytes is enough to refuse long groups.
std::optional<std::uint8_t> readGroup(std::string_view group) {
    // The length is checked before the "+" is dropped, so "+F" is accepted but "+FF" (three bytes)
    // is refused. Two hex digits reach at most 255, so the cast below cannot wrap.
    if (group.size() > 2) return std::nullopt;
    if (!group.empty() && group.front() == '+') group.remove_prefix(1);
    if (group.empty()) return std::nullopt;
    int value = 0;
    for (char c : group) {
        int digit = hexDigitValue(c);
        if (digit < 0) return std::nullopt;
        value = value * 16 + digit;
    }
    return static_cast<std::uint8_t>(value);
}

}  // namespace

std::optional<MACAddress> MACAddress::parse(std::string_view text) {
    const std::string_view trimmed = trimmingWhitespaceAndNewlines(text);
    std::vector<std::string_view> groups;
    std::size_t start = 0;
    // The loop runs one step past the end so that the last group is closed. Adjacent separators
    // produce an empty span, which is skipped, so "AA::BB" yields two groups.
    for (std::size_t i = 0; i <= trimmed.size(); ++i) {
        if (i == trimmed.size() || trimmed[i] == ':' || trimmed[i] == '-') {
            if (i > start) groups.push_back(trimmed.substr(start, i - start));
            start = i + 1;
        }
    }
    // Five or seven groups fail here, before any digit is read.
    if (groups.size() != 6) return std::nullopt;
    Bytes bytes{};
    for (std::size_t i = 0; i < 6; ++i) {
        auto value = readGroup(groups[i]);
        if (!value) return std::nullopt;
        bytes[i] = *value;
    }
    return MACAddress(bytes);
}

std::string MACAddress::description() const {
    // The 17 characters plus the terminating null fill the buffer exactly.
    char buffer[18];
    std::snprintf(buffer, sizeof buffer, "%02X:%02X:%02X:%02X:%02X:%02X", bytes_[0], bytes_[1], bytes_[2], bytes_[3],
                  bytes_[4], bytes_[5]);
    return buffer;
}

Json JSONCoding<MACAddress>::encode(const MACAddress& value, const Encoder&) { return value.description(); }

MACAddress JSONCoding<MACAddress>::decode(const Decoder& decoder) {
    const auto text = decoder.decode<std::string>();
    if (auto address = MACAddress::parse(text)) return *address;
    throw decoder.dataCorrupted("Invalid MAC address " + text);
}

}  // namespace tavo

std::size_t std::hash<tavo::MACAddress>::operator()(const tavo::MACAddress& address) const noexcept {
    tavo::Hasher h;
    for (auto b : address.bytes()) h.combine(b);
    return h.finalize();
}
