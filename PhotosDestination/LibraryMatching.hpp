#pragma once

#include "PhotosDestination/LibraryItem.hpp"

#include "TavoCore/CameraAsset.hpp"
#include "TavoCore/ImportDestination.hpp"

#include <functional>
#include <string>
#include <vector>

namespace tavo {

// Largest capture-to-creation difference of an exact match, and the widening
// of the fetch window on each side: 26 hours covers any time-zone mix-up
// between camera clock and library.
inline constexpr double kExactMatchWindowSeconds = 93'600;
inline constexpr int kExactMatchWindowHours = 26;
// Largest capture-to-creation difference of a probable match.
inline constexpr double kProbableMatchToleranceSeconds = 2.0;

// Decides which camera assets the library items already are, in three passes:
// our own (one of `keyedItems` holds a file under the asset's import key,
// `keys[i]` for `assets[i]`, whatever its date), exact (an item of the window
// has a resource of the camera file's name, created within the window) and
// probable (a photo of the window of the same dimensions created within 2 s,
// under no camera-style name). The first two are exact matches. The last two
// take only items that carry no key of the current form: such an item is the
// file its key names, found by the first pass or not at all. Items are in the library's order;
// the first that qualifies wins. `captured` renders an item's creation date
// for the match's detail.
DestinationMatches matchLibraryItems(const std::vector<CameraAsset>& assets, const std::vector<LibraryItem>& items,
                                     const std::function<std::string(Date)>& captured,
                                     const std::vector<LibraryItem>& keyedItems = {},
                                     const std::vector<std::string>& keys = {});

}  // namespace tavo
