/*
 * Runs the three matching passes over plain vectors and fills one map from camera asset id to
 * match. An asset matched by an earlier pass is skipped by later ones. Items given an exact match
 * go into `claimed`, so the probable pass never offers them again.
 */
#include "PhotosDestination/LibraryMatching.hpp"

#include "PhotosDestination/CameraStyleName.hpp"

#include "TavoCore/ImportKey.hpp"

#include "TavoRuntime/UnicodeText.hpp"

#include <fmt/ranges.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace tavo {

namespace {

// Absolute difference in seconds, so the order of the two dates does not matter.
double secondsBetween(Date a, Date b) {
    return std::abs(std::chrono::duration<double>(a - b).count());
}

bool isPhoto(const CameraAsset& asset) { return asset.mediaType.isPhoto(); }

// An item Pictavo added under a key of the current form is the file that key
// names and no other: a file of the same name from another camera, card or
// moment is not it, however close its date.
bool carriesCurrentKey(const LibraryItem& item) {
    return std::any_of(item.importKeys.begin(), item.importKeys.end(),
                       [](const std::string& key) { return isCurrentImportKey(key); });
}

}  // namespace

DestinationMatches matchLibraryItems(const std::vector<CameraAsset>& assets, const std::vector<LibraryItem>& items,
                                     const std::function<std::string(Date)>& captured,
                                     const std::vector<LibraryItem>& keyedItems,
                                     const std::vector<std::string>& keys) {
    DestinationMatches result;
    std::unordered_set<std::string, TextHash, TextEqual> claimed;
    // Shared by the key pass and the name pass. It marks the item as claimed and records an exact
    // match, with the item's date rendered by `captured`, or "unknown date" when the item has
    // none.
    const auto matchExactly = [&](const CameraAsset& asset, const LibraryItem& item) {
        claimed.insert(item.localIdentifier);
        const std::string when = item.creationDate ? captured(*item.creationDate) : std::string("unknown date");
        result.insert_or_assign(asset.id.rawValue,
                                DestinationMatch{DestinationMatch::Confidence::exact, item.localIdentifier,
                                                 asset.filename + " is already in Photos (captured " + when + ")"});
    };

    // Files we added ourselves, found by the key we gave them.
    std::unordered_map<std::string, const LibraryItem*> byKey;
    for (const LibraryItem& item : keyedItems) {
        // try_emplace keeps the first item seen for a key, so when two keyed items carry the same
        // key, the earlier one in library order wins.
        for (const std::string& key : item.importKeys) byKey.try_emplace(key, &item);
    }
    if (!byKey.empty()) {
        // Keys pair with assets by index; assets past the end of `keys` get no key-pass match.
        for (std::size_t i = 0; i < assets.size() && i < keys.size(); ++i) {
            const auto found = byKey.find(keys[i]);
            if (found != byKey.end()) matchExactly(assets[i], *found->second);
        }
    }

    std::unordered_map<std::string, std::vector<const LibraryItem*>, TextHash, TextEqual> byName;
    for (const LibraryItem& item : items) {
        // Items carrying a current-form key are never indexed by name; the probable pass checks
        // them out separately.
        if (carriesCurrentKey(item)) continue;
        for (const std::string& name : item.filenames) byName[name].push_back(&item);
    }

    for (const CameraAsset& asset : assets) {
        // With no unkeyed names indexed, there is nothing left to look up.
        if (byName.empty()) break;
        if (result.contains(asset.id.rawValue)) continue;
        // Lookup uses the upper-cased camera name, matching the upper-cased resource names stored
        // in LibraryItem.
        const auto found = byName.find(uppercased(asset.filename));
        if (found == byName.end()) continue;
        for (const LibraryItem* item : found->second) {
            // A missing date on either side counts as inside the window. Example: an item created
            // at 03:00 and an asset captured at 02:00 the day before are 25 h = 90 000 s apart,
            // within 93 600 s; 27 h apart would not be.
            const bool withinWindow = !item->creationDate || !asset.captureDate ||
                                      secondsBetween(*item->creationDate, *asset.captureDate) <= kExactMatchWindowSeconds;
            if (!withinWindow) continue;
            matchExactly(asset, *item);
            // Only the first qualifying item in library order is taken.
            break;
        }
    }

    for (const CameraAsset& asset : assets) {
        if (result.contains(asset.id.rawValue)) continue;
        // The probable pass needs a photo with a known pixel size and capture date to compare.
        if (!isPhoto(asset) || !asset.pixelSize || !asset.captureDate) continue;
        for (const LibraryItem& item : items) {
            // Probable matches are not added to `claimed`, so one item can be the probable match
            // of several assets.
            if (item.isVideo || claimed.contains(item.localIdentifier) || carriesCurrentKey(item)) continue;
            if (item.pixelWidth != asset.pixelSize->width || item.pixelHeight != asset.pixelSize->height) continue;
            if (!item.creationDate ||
                secondsBetween(*item.creationDate, *asset.captureDate) > kProbableMatchToleranceSeconds) {
                continue;
            }
            bool cameraStyle = false;
            for (const std::string& name : item.filenames) cameraStyle = cameraStyle || isCameraStyleName(name);
            // A camera-style name on any one resource rules the item out.
            if (cameraStyle) continue;
            const std::string names =
                item.filenames.empty() ? std::string("an item") : fmt::format("{}", fmt::join(item.filenames, ", "));
            result.insert_or_assign(asset.id.rawValue,
                                    DestinationMatch{DestinationMatch::Confidence::probable, item.localIdentifier,
                                                     "Photos has " + names + " with the same dimensions and capture time as " +
                                                         asset.filename + ", under a different name"});
            break;
        }
    }
    return result;
}

}  // namespace tavo
