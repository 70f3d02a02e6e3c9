#pragma once

#include "TavoCore/AssetGroup.hpp"
#include "TavoCore/AssetOrder.hpp"
#include "TavoCore/CameraAsset.hpp"
#include "TavoCore/CameraConfiguration.hpp"
#include "TavoCore/CameraEndpoint.hpp"
#include "TavoCore/CameraSourceCapabilities.hpp"
#include "TavoCore/CameraSourceError.hpp"
#include "TavoCore/CameraStatus.hpp"
#include "TavoCore/ConnectionState.hpp"
#include "TavoCore/ListingProgress.hpp"
#include "TavoCore/ThumbnailImage.hpp"
#include "TavoCore/TransferProgress.hpp"

#include "TavoRuntime/AsyncStream.hpp"

#include <filesystem>
#include <functional>
#include <stop_token>
#include <vector>

namespace tavo {

// Receives listing progress while assetGroups(progress) runs; empty means none.
using ListingProgressObserver = std::function<void(const ListingProgress&)>;
// Receives transfer progress while download runs, possibly from another thread.
using TransferProgressObserver = std::function<void(const TransferProgress&)>;

// One session with one camera. Implementations run their operations one at a
// time on their own executor; callers block on them from worker threads, never
// from the UI thread. Failures are thrown as CameraSourceError.
//
// A subclass that overrides only one assetGroups overload brings the other
// into scope with `using CameraSource::assetGroups;`.
class CameraSource {
public:
    virtual ~CameraSource() = default;

    virtual CameraConfiguration configuration() const = 0;
    virtual CameraSourceCapabilities capabilities() const = 0;
    virtual ConnectionState connectionState() const = 0;

    // Afterwards the source is connected.
    virtual void connect(const CameraEndpoint& to, std::stop_token stop) = 0;

    // Never fails.
    virtual void disconnect() = 0;

    virtual std::vector<AssetGroup> assetGroups(std::stop_token stop) = 0;

    // The same groups, reporting progress while listing. By default the
    // observer is never called.
    virtual std::vector<AssetGroup> assetGroups(const ListingProgressObserver& progress, std::stop_token stop);

    // Returns at once; the stream yields the group's assets in that order and
    // ends normally after the last one, or with the listing's error after the
    // assets already yielded. Dropping the stream stops the listing.
    virtual AsyncStream<CameraAsset> assets(const AssetGroup& in, AssetOrder order) = 0;

    // By default: unsupportedOperation("thumbnails").
    virtual ThumbnailImage thumbnail(const CameraAsset& asset, std::stop_token stop);

    // Writes the asset's file into the folder and returns its location.
    virtual std::filesystem::path download(const CameraAsset& asset, const std::filesystem::path& into,
                                           const TransferProgressObserver& progress, std::stop_token stop) = 0;

    // Deletes the assets from the card. By default: unsupportedOperation("delete").
    virtual void deleteAssets(const std::vector<CameraAsset>& assets, std::stop_token stop);

    // By default: unsupportedOperation("being turned off remotely").
    virtual void powerOff(std::stop_token stop);

    // By default: unsupportedOperation("reporting its status").
    virtual CameraStatus status(std::stop_token stop);
};

}  // namespace tavo
