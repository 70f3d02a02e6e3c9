#pragma once

#include "TavoCore/CameraAsset.hpp"
#include "TavoCore/CameraSource.hpp"

#include <cstdint>
#include <stop_token>
#include <vector>

namespace tavo {

class VuvaCameraRemoteSession;

// Reads the camera's card: its date folders with their item counts, the
// content handles of one folder, one item's details, and thumbnails.
//
// Threads: used by the source's callers and its listings' jobs, one
// operation at a time under the session's lock; its member is fixed.
class VuvaCardListing {
public:
    explicit VuvaCardListing(VuvaCameraRemoteSession& session) : session_(session) {}

    std::vector<AssetGroup> assetGroups(const ListingProgressObserver* progress, const std::stop_token& stop);
    // The group's content handles, in the camera's order.
    std::vector<std::uint32_t> contentHandles(const AssetGroup& in, const std::stop_token& stop);
    // One item of a group.
    CameraAsset describeContent(std::uint32_t handle, const AssetGroup& group, const std::stop_token& stop);
    ThumbnailImage thumbnail(const CameraAsset& asset, const std::stop_token& stop);

private:
    VuvaCameraRemoteSession& session_;
};

}  // namespace tavo
