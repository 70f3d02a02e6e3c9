/*
 * Trims Unicode whitespace and line breaks from both ends of UTF-8 text and returns a view into
 * the same buffer, without copying. A malformed byte sequence stops the trim where it sits, so
 * those bytes stay in the result.
 */
#include "TavoCore/TextRules.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace tavo {

namespace {

// Line separators and the Unicode space separators, as the platform's
// "white space and newlines" set holds them.
bool isWhitespaceOrNewline(UChar32 c) {
    // Tab through carriage return and U+0085 are control characters, so the category test below
    // would not catch them.
    if (c >= 0x09 && c <= 0x0D) return true;
    if (c == 0x85) return true;
    const auto category = u_charType(c);
    return category == U_SPACE_SEPARATOR || category == U_LINE_SEPARATOR || category == U_PARAGRAPH_SEPARATOR;
}

}  // namespace

std::string_view trimWhitespaceAndNewlines(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());

    std::int32_t begin = 0;
    while (begin < length) {
        std::int32_t next = begin;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        if (c < 0 || !isWhitespaceOrNewline(c)) break;
        begin = next;
    }
    std::int32_t end = length;
    // Bounded by begin so the backward scan never re-reads what the forward scan passed. For "\t a
    // \n", begin ends at 2 and end at 3, so the result is "a".
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 c;
        U8_PREV(s, begin, previous, c);
        if (c < 0 || !isWhitespaceOrNewline(c)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

}  // namespace tavo
