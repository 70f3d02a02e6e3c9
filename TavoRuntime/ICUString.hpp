#pragma once

// Private to TavoRuntime: ICU's strings turned back into the UTF-8 the rest of
// the code speaks.

#include <unicode/unistr.h>

#include <string>

namespace tavo::icu_string {

inline std::string toUTF8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace tavo::icu_string
