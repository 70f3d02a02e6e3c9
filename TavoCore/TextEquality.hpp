#pragma once

// Canonical text equality for the optional and list fields of domain values.

#include "TavoRuntime/UnicodeText.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavo {

inline bool optionalTextEqual(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || textEqual(*a, *b);
}

inline bool textListEqual(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!textEqual(a[i], b[i])) return false;
    }
    return true;
}

// A text-to-text map in canonical form: keys and values in NFC, ordered by key.
// Two maps are equal, and hash alike, when their canonical forms are equal,
// whatever order the entries were inserted in.
std::map<std::string, std::string> canonicalTextMap(const std::map<std::string, std::string>& map);

}  // namespace tavo
