#pragma once

#include <string_view>

namespace tavo {

// Whether an (upper-cased) file name looks like one a camera gives: a prefix
// of at most 4 letters or "_", then 4 to 7 numeric characters, then an
// extension ("DSC01234.ARW", "_DSC1234.JPG", "IMG_1234.HEIC", "C0001.MP4",
// "0001234.JPG"). Letters and numerals in the Unicode sense.
bool isCameraStyleName(std::string_view name);

}  // namespace tavo
