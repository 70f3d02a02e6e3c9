#pragma once

#include <vector>

#include "camera-sdk/portability/XpString.hpp"

// Requests to the desktop's file manager. No file manager takes such requests
// on this platform, so every request answers false.
class AskFinder {
public:
    static bool DuplicateItem(const std::vector<XpStringT<char>>& sources, const XpStringT<char>& folder,
                              bool replace);
    static bool MoveItem(const std::vector<XpStringT<char>>& sources, const XpStringT<char>& folder, bool replace);
};
