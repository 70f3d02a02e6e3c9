/*
 * Converts bytes to and from standard Base64 text. The encoder packs each three bytes into a
 * 24-bit value and emits four 6-bit alphabet indices, padding a short tail with "=". The decoder
 * reverses this through a 256-entry table built at compile time and rejects anything outside the
 * strict form.
 */
#include "TavoRuntime/Base64.hpp"

#include <array>

namespace tavo {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every entry starts as -1, so any character outside the alphabet, '=' included, reads as invalid;
// the 64 alphabet characters then map to their positions.
constexpr std::array<std::int8_t, 256> makeDecodeTable() {
    std::array<std::int8_t, 256> table{};
    for (auto& entry : table) entry = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}

constexpr auto kDecode = makeDecodeTable();

}  // namespace

std::string base64Encode(const Bytes& data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        const std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // A tail of one or two bytes still yields a full four-character group: "Ma" (0x4D 0x61) gives
    // v = 0x4D6100, sextets 19, 22 and 4, hence "TWE=".
    const std::size_t rest = data.size() - i;
    if (rest == 1) {
        const std::uint32_t v = data[i] << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        const std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<Bytes> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        // Padding is looked for only in the final group; an '=' anywhere earlier hits the table's
        // -1 and fails.
        const bool last = i + 4 == text.size();
        std::size_t padding = 0;
        if (last) {
            if (text[i + 3] == '=') ++padding;
            if (text[i + 2] == '=') {
                if (padding != 1) return std::nullopt;  // "x=y=" is not padding
                ++padding;
            }
        }
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4 - padding; ++k) {
            const std::int8_t sextet = kDecode[static_cast<unsigned char>(text[i + k])];
            if (sextet < 0) return std::nullopt;
            v |= static_cast<std::uint32_t>(sextet) << (18 - 6 * k);
        }
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        // Two '=' leave 12 read bits: 8 form the single byte, and the last 4 land in bits 12 to 15
        // of v, which must be zero.
        if (padding == 2) {
            if ((v & 0xFFFF) != 0) return std::nullopt;  // unused bits must be zero
            continue;
        }
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        if (padding == 1) {
            if ((v & 0xFF) != 0) return std::nullopt;
            continue;
        }
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

}  // namespace tavo
