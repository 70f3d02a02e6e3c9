#pragma once

#include <string>

namespace tavo {

// The identifier of the user's current locale, read from the environment on
// every call (LC_ALL, then LC_MESSAGES, then LANG, as the C library looks them
// up): the language and region without encoding or modifier ("de_DE.UTF-8"
// gives "de_DE"). The C and POSIX locales, and no setting at all, give
// "en_US_POSIX".
std::string currentLocaleIdentifier();

// The same rule applied to one locale name.
std::string localeIdentifier(const std::string& localeName);

}  // namespace tavo
