#pragma once

#include "TavoRuntime/UnicodeText.hpp"

#include <string>
#include <string_view>

namespace tavo {

// A text the camera supplied (a file or folder name, a name or model from a
// scan) as every window draws it: each control or bidirectional formatting
// character becomes "_", so "VID\u202Egpj.MP4" reads "VID_gpj.MP4" in the
// order of its characters, as the destination's copy is named, never as
// "VID4PM.jpg".
inline std::string cameraTextAsShown(std::string_view text) { return replacingUnsafeNameCharacters(text, "_"); }

}  // namespace tavo
