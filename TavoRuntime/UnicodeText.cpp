/*
 * Implements the text rules over UTF-8 strings with ICU. Ill-formed bytes are found and replaced
 * through ICU's U8_NEXT and U8_PREV macros, while normalisation and casing convert to an ICU
 * UnicodeString and back. In nfc, textEqual and textHash, ASCII input skips ICU, since NFC leaves
 * ASCII unchanged. The name and path helpers work on raw bytes, so they never need the text to be
 * well-formed.
 */
#include "TavoRuntime/UnicodeText.hpp"
#include "TavoRuntime/ICUString.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace tavo {
namespace {

using icu_string::toUTF8;

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

const icu::Normalizer2& nfcNormalizer() {
    // The lambda runs once; if it throws, the next call tries again. ICU owns the returned
    // instance, so it is never deleted.
    static const icu::Normalizer2* normalizer = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* instance = icu::Normalizer2::getNFCInstance(status);
        if (U_FAILURE(status)) throw std::runtime_error("ICU NFC normaliser unavailable");
        return instance;
    }();
    return *normalizer;
}

icu::UnicodeString fromUTF8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

bool isWhitespaceOrNewline(UChar32 c) {
    // Tab through carriage return and U+0085 are checked first, since they are controls rather
    // than separator categories.
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
    const auto category = u_charType(c);
    return category == U_SPACE_SEPARATOR || category == U_LINE_SEPARATOR || category == U_PARAGRAPH_SEPARATOR;
}

}  // namespace

bool isValidUTF8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c;
        // U8_NEXT advances i past the sequence and sets c negative when the sequence is
        // ill-formed.
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::string repairedUTF8(std::string_view text) {
    if (isValidUTF8(text)) return std::string(text);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::string out;
    out.reserve(text.size() + 8);
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            // These are the UTF-8 bytes of U+FFFD; for example a, FF, b becomes a, EF BF BD, b,
            // which is 5 bytes.
            out += "\xEF\xBF\xBD";
        } else {
            out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
    }
    return out;
}

std::size_t unsafeNameCharacterLength(std::string_view text, std::size_t offset) {
    // Bytes past the end read as 0, which matches no rule, so a sequence cut short by the end of
    // the text counts as safe.
    const auto at = [&](std::size_t i) { return offset + i < text.size() ? static_cast<unsigned char>(text[offset + i]) : 0; };
    if (offset >= text.size()) return 0;
    const unsigned char lead = at(0);
    if (lead < 0x20 || lead == 0x7F) return 1;
    // C1 controls, U+0080–U+009F: C2 80 … C2 9F.
    if (lead == 0xC2 && at(1) >= 0x80 && at(1) <= 0x9F) return 2;
    if (lead != 0xE2) return 0;
    // U+200E, U+200F: E2 80 8E/8F; U+202A–U+202E: E2 80 AA–AE; U+2066–U+2069: E2 81 A6–A9.
    const unsigned char second = at(1);
    const unsigned char third = at(2);
    // For a, E2 80 AE, b at offset 1 this returns 3, and the caller skips the whole U+202E.
    if (second == 0x80 && (third == 0x8E || third == 0x8F || (third >= 0xAA && third <= 0xAE))) return 3;
    if (second == 0x81 && third >= 0xA6 && third <= 0xA9) return 3;
    return 0;
}

std::string replacingUnsafeNameCharacters(std::string_view text, std::string_view replacement) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t unsafe = unsafeNameCharacterLength(text, i); unsafe > 0) {
            result += replacement;
            i += unsafe;
            continue;
        }
        // Other bytes are copied one at a time; continuation bytes 80–BF never match a rule, so
        // multibyte characters pass through intact.
        result += text[i++];
    }
    return result;
}

std::string nfc(std::string_view text) {
    if (isASCII(text)) return std::string(text);  // ASCII is always in NFC
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString normalized = nfcNormalizer().normalize(fromUTF8(text), status);
    // If ICU fails, the input comes back unchanged rather than empty.
    if (U_FAILURE(status)) return std::string(text);
    return toUTF8(normalized);
}

bool textEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Two ASCII texts that differ byte for byte stay different under NFC, so ICU is skipped.
    if (isASCII(a) && isASCII(b)) return false;
    return nfc(a) == nfc(b);
}

std::size_t textHash(std::string_view text) {
    // Hashing the view hashes the same bytes as hashing an equal std::string, so the ASCII
    // shortcut agrees with the NFC path.
    if (isASCII(text)) return std::hash<std::string_view>{}(text);
    return std::hash<std::string>{}(nfc(text));
}

std::string uppercased(std::string_view text) {
    icu::UnicodeString unicode = fromUTF8(text);
    // The root locale gives language-neutral case mapping.
    unicode.toUpper(icu::Locale::getRoot());
    return toUTF8(unicode);
}

std::string lowercased(std::string_view text) {
    icu::UnicodeString unicode = fromUTF8(text);
    unicode.toLower(icu::Locale::getRoot());
    return toUTF8(unicode);
}

std::string_view trimmingWhitespaceAndNewlines(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());

    std::int32_t begin = 0;
    while (begin < length) {
        std::int32_t next = begin;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !isWhitespaceOrNewline(c)) break;
        begin = next;
    }
    std::int32_t end = length;
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 c;
        // Passing begin as the start keeps the backward scan out of the already trimmed prefix;
        // for a space, U+2028, x and a tab, the result is "x".
        U8_PREV(bytes, begin, previous, c);
        if (c < 0 || !isWhitespaceOrNewline(c)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::string lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // Only slashes survive in "/" or "///", and both give "/"; an empty path gives "".
    if (path == "/") return "/";
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string pathExtension(std::string_view path) {
    const std::string component = lastPathComponent(path);
    const auto dot = component.rfind('.');
    if (dot == std::string::npos) return {};
    return component.substr(dot + 1);
}

std::string deletingPathExtension(std::string_view component) {
    std::string name = lastPathComponent(component);
    const auto dot = name.rfind('.');
    // A leading dot is kept, so ".profile" stays whole, and "a.b.c" loses only ".c".
    if (dot == std::string::npos || dot == 0) return name;
    name.erase(dot);
    return name;
}

}  // namespace tavo
