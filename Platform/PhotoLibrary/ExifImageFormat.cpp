/*
 * Classifies a file from its leading bytes by testing fixed prefixes in turn; a head too short for
 * a prefix never matches it, so an empty span gives none.
 */
#include "Platform/PhotoLibrary/ExifImageFormat.hpp"

#include <algorithm>
#include <initializer_list>

namespace tavo {

ExifImageFormat exifImageFormat(std::span<const std::uint8_t> head) {
    const auto startsWith = [&](std::initializer_list<std::uint8_t> bytes) {
        return head.size() >= bytes.size() && std::equal(bytes.begin(), bytes.end(), head.begin());
    };
    if (startsWith({0xFF, 0xD8, 0xFF})) return ExifImageFormat::jpeg;
    if (startsWith({'I', 'I', '*', 0}) || startsWith({'M', 'M', 0, '*'})) {
        // A CR2 is told from plain TIFF only by bytes 8 to 10, which are checked only when the
        // head holds at least 11 bytes.
        if (head.size() >= 11 && head[8] == 'C' && head[9] == 'R' && head[10] == 2) return ExifImageFormat::cr2;
        return ExifImageFormat::tiff;
    }
    if (startsWith({'I', 'I', 'R', 'O'}) || startsWith({'I', 'I', 'R', 'S'}) || startsWith({'M', 'M', 'O', 'R'})) {
        return ExifImageFormat::orf;
    }
    if (startsWith({'I', 'I', 'U', 0})) return ExifImageFormat::rw2;
    return ExifImageFormat::none;
}

}  // namespace tavo
