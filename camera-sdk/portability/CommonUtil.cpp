/*
 * Decodes UTF-8 into code points and encodes them as UTF-16, either one character or a whole
 * string at a time. The lead byte fixes the sequence length, and continuation bytes must lie in
 * 0x80 to 0xBF. Overlong three- and four-byte forms are refused. ConvU8ToU16 cuts the string into
 * sequences and passes each one through ConvChU8ToU32, then ConvChU32ToU16.
 */
#include "camera-sdk/portability/CommonUtil.hpp"

namespace CommonUtil {

namespace {
unsigned char byteOf(char c) { return static_cast<unsigned char>(c); }
bool isLater(char c) { return byteOf(c) >= 0x80 && byteOf(c) <= 0xBF; }
} // namespace

// Returns 0 for 0x80 to 0xC1 and for 0xF8 and above; e.g. 0xE3 gives 3.
int GetU8ByteCount(char lead) {
    const unsigned char b = byteOf(lead);
    if (b <= 0x7F) return 1;
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF7) return 4;
    return 0;
}

bool IsU8LaterByte(char byte) { return isLater(byte); }

// Reads only as many bytes of s as the lead asks for. E.g. 0xC3 0xA9 gives (0x03 << 6) | 0x29 =
// 0xE9.
bool ConvChU8ToU32(const std::array<char, 4>& s, char32_t& codePoint) {
    const unsigned char lead = byteOf(s[0]);
    if (lead <= 0x7F) {
        codePoint = lead;
        return true;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        if (!isLater(s[1])) return false;
        codePoint = static_cast<char32_t>((lead & 0x1F) << 6 | (byteOf(s[1]) & 0x3F));
        return true;
    }
    if ((lead & 0xF0) == 0xE0) {
        if (!isLater(s[1]) || !isLater(s[2])) return false;
        if (lead == 0xE0 && byteOf(s[1]) < 0xA0) return false;  // overlong
        codePoint = static_cast<char32_t>((lead & 0x0F) << 12 | (byteOf(s[1]) & 0x3F) << 6 | (byteOf(s[2]) & 0x3F));
        return true;
    }
    // Leads 0xF5 to 0xF7 pass this test and can decode above 0x10FFFF; both callers below reject
    // such values.
    if ((lead & 0xF8) == 0xF0) {
        if (!isLater(s[1]) || !isLater(s[2]) || !isLater(s[3])) return false;
        if (lead == 0xF0 && byteOf(s[1]) < 0x90) return false;  // overlong
        codePoint = static_cast<char32_t>((lead & 0x07) << 18 | (byteOf(s[1]) & 0x3F) << 12 |
                                          (byteOf(s[2]) & 0x3F) << 6 | (byteOf(s[3]) & 0x3F));
        return true;
    }
    return false;
}

// E.g. 0x1F600 - 0x10000 = 0xF600, so the high unit is 0xD800 + 0x3D = 0xD83D and the low unit is
// 0xDC00 + 0x200 = 0xDE00. Below 0x10000, units[1] is set to 0.
bool ConvChU32ToU16(char32_t codePoint, std::array<char16_t, 2>& units) {
    if (codePoint > 0x10FFFF) return false;
    if (codePoint >= 0x10000) {
        units[0] = static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10));
        units[1] = static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
    } else {
        units[0] = static_cast<char16_t>(codePoint);
        units[1] = 0;
    }
    return true;
}

bool ConvChU8ToU16(const std::array<char, 4>& sequence, std::array<char16_t, 2>& units) {
    char32_t codePoint = 0;
    return ConvChU8ToU32(sequence, codePoint) && ConvChU32ToU16(codePoint, units);
}

bool ConvU8ToU16(const std::string& in, std::u16string& out) {
    size_t i = 0;
    while (i < in.size()) {
        const unsigned char lead = byteOf(in[i]);
        size_t count = 0;
        if (lead < 0x80) count = 1;
        else if (lead >= 0xC2 && lead <= 0xDF) count = 2;
        else if ((lead & 0xF0) == 0xE0) count = 3;
        else if ((lead & 0xF8) == 0xF0) count = 4;
        else return false;
        // A sequence cut off by the end of the string fails here, before any byte past the end is
        // read.
        if (i + count > in.size()) return false;
        std::array<char, 4> sequence{};
        for (size_t k = 0; k < count; ++k) sequence[k] = in[i + k];
        char32_t codePoint = 0;
        if (!ConvChU8ToU32(sequence, codePoint) || codePoint > 0x10FFFF) return false;
        std::array<char16_t, 2> units{};
        ConvChU32ToU16(codePoint, units);
        out.push_back(units[0]);
        // units[1] is appended only for a surrogate pair.
        if (codePoint >= 0x10000) out.push_back(units[1]);
        i += count;
    }
    return true;
}

} // namespace CommonUtil
