#pragma once

// The few text rules the domain values need beyond plain bytes.

#include <string>
#include <string_view>

namespace tavo {

// Removes Unicode white space and line breaks from both ends; inner characters
// stay. Text that is not valid UTF-8 is returned unchanged.
std::string_view trimWhitespaceAndNewlines(std::string_view text);

}  // namespace tavo
