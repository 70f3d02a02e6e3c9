/*
 * Duplicate and move requests to the file manager; both ignore their arguments and answer false.
 */
#include "camera-sdk/portability/AskFinder.hpp"

bool AskFinder::DuplicateItem(const std::vector<XpStringT<char>>&, const XpStringT<char>&, bool) { return false; }

bool AskFinder::MoveItem(const std::vector<XpStringT<char>>&, const XpStringT<char>&, bool) { return false; }
