/*
 * Turns locale names into identifiers. localeIdentifier cuts at the first "." or "@" and maps
 * empty, C and POSIX to en_US_POSIX; currentLocaleIdentifier passes it the first non-empty of
 * LC_ALL, LC_MESSAGES and LANG.
 */
#include "Platform/DeviceInfo/CurrentLocale.hpp"

#include <cstdlib>

namespace tavo {

namespace {

constexpr const char* kPOSIXLocaleIdentifier = "en_US_POSIX";

}  // namespace

std::string localeIdentifier(const std::string& localeName) {
    // "C.UTF-8" is cut to "C" here, so it maps to en_US_POSIX too.
    const std::string identifier = localeName.substr(0, localeName.find_first_of(".@"));
    if (identifier.empty() || identifier == "C" || identifier == "POSIX") return kPOSIXLocaleIdentifier;
    return identifier;
}

std::string currentLocaleIdentifier() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return localeIdentifier(value);
    }
    return kPOSIXLocaleIdentifier;
}

}  // namespace tavo
