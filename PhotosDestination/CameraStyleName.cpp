/*
 * Decides whether a file name looks camera-made. The name is NFC-normalised, its extension is
 * removed, and the stem is read as Unicode code points. Those code points must form a short prefix
 * of letters or underscores followed by a run of 4 to 7 numerals.
 */
#include "PhotosDestination/CameraStyleName.hpp"

#include "TavoRuntime/UnicodeText.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <string>
#include <vector>

namespace tavo {

namespace {

// Decodes UTF-8 one code point at a time. A malformed sequence becomes U+FFFD, which is neither a
// letter nor numeric, so the name is rejected.
std::vector<UChar32> codePoints(std::string_view text) {
    std::vector<UChar32> result;
    std::int32_t i = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (i < length) {
        UChar32 c;
        U8_NEXT(text.data(), i, length, c);
        result.push_back(c < 0 ? 0xFFFD : c);
    }
    return result;
}

bool isNumeric(UChar32 c) { return u_getNumericValue(c) != U_NO_NUMERIC_VALUE; }
bool isLetter(UChar32 c) { return (U_GET_GC_MASK(c) & U_GC_L_MASK) != 0; }

}  // namespace

bool isCameraStyleName(std::string_view name) {
    const std::string normalized = nfc(name);
    if (pathExtension(normalized).empty()) return false;
    const std::vector<UChar32> stem = codePoints(deletingPathExtension(normalized));
    if (stem.empty()) return false;

    std::size_t firstNumeric = 0;
    while (firstNumeric < stem.size() && !isNumeric(stem[firstNumeric])) ++firstNumeric;
    // A name with no numeral, or with more than four prefix characters, fails. For "DSC01234" the
    // prefix is "DSC" (3) and the number is "01234" (5 long), so it is accepted.
    if (firstNumeric == stem.size() || firstNumeric > 4) return false;
    for (std::size_t i = 0; i < firstNumeric; ++i) {
        if (!isLetter(stem[i]) && stem[i] != U'_') return false;
    }
    const std::size_t numberLength = stem.size() - firstNumeric;
    // Everything after the first numeral counts as the number, so "IMG_12A4" passes this length
    // test but fails in the loop below.
    if (numberLength < 4 || numberLength > 7) return false;
    for (std::size_t i = firstNumeric; i < stem.size(); ++i) {
        if (!isNumeric(stem[i])) return false;
    }
    return true;
}

}  // namespace tavo
