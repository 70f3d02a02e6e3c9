#pragma once

// Former home of the trimming rule, kept only while callers move to the
// runtime's `trimmingWhitespaceAndNewlines`.

#include "TavoRuntime/UnicodeText.hpp"

#include <string_view>

namespace tavo {

inline std::string_view trimWhitespaceAndNewlines(std::string_view text) { return trimmingWhitespaceAndNewlines(text); }

}  // namespace tavo
