#pragma once

#include "TavoCore/CameraSource.hpp"

#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tavo::testing {

// A scripted camera source: a card of groups and assets held in memory, with
// failures at chosen points, and a log of every call for assertions.
//
// Operations run one at a time under a lock, as a real source's do. Operations
// that need a connection throw notConnected without one. A requested stop
// makes a waiting operation throw CameraSourceError::cancelled().
class FakeCameraSource final : public CameraSource {
public:
    explicit FakeCameraSource(CameraConfiguration configuration,
                              CameraSourceCapabilities capabilities = CameraSourceCapabilities(0x7D));

    // ---- script ----------------------------------------------------------

    // A group and its assets in oldest-first order; newestFirst yields them reversed.
    void addGroup(AssetGroup group, std::vector<CameraAsset> assetsOldestFirst);
    void setCapabilities(CameraSourceCapabilities capabilities);
    void failConnect(CameraSourceError error);
    // assetGroups fails with this error (after reporting `started`).
    void failGroupListing(CameraSourceError error);
    // The group's asset stream ends with `error` after `afterAssets` assets.
    void failAssetListing(const AssetGroup::ID& group, std::size_t afterAssets, CameraSourceError error);
    // Every download of that asset fails.
    void failDownload(const CameraAsset::ID& asset, CameraSourceError error);
    // After `successfulDownloads` downloads, every further download fails (a
    // link that drops part-way through a run).
    void failDownloadsAfter(std::size_t successfulDownloads, CameraSourceError error);
    // The file's bytes (default: byteCount bytes of a pattern, or 16 bytes).
    void setContents(const CameraAsset::ID& asset, Bytes contents);
    void setThumbnail(ThumbnailImage thumbnail);
    void setStatus(CameraStatus status);
    void failStatus(CameraSourceError error);
    void failPowerOff(CameraSourceError error);

    // The download after `completedDownloads` finished ones waits at a gate
    // until releaseHeldDownload() or its stop token; a stop makes it throw
    // cancelled. Lets a test cancel or tear down in the middle of a run.
    // At `halfway` the download waits after half of its bytes arrived and
    // were reported, as a large file's does in the middle of its transfer.
    enum class HoldPoint { start, halfway };
    void holdDownload(std::size_t completedDownloads, HoldPoint at = HoldPoint::start);
    void releaseHeldDownload();
    // Blocks until a download waits at the gate (true), or `stop` fires (false).
    bool waitUntilDownloadHeld(std::stop_token stop = {});

    // ---- what happened ---------------------------------------------------

    // One entry per call, in order: "connect 10.0.0.2:22", "disconnect",
    // "assetGroups", "assets <group id> newestFirst", "thumbnail <asset id>",
    // "download <filename>", "delete <n>", "powerOff", "status".
    std::vector<std::string> calls() const;
    std::size_t downloadCount() const;
    bool isPoweredOff() const;
    std::optional<CameraEndpoint> connectedEndpoint() const;

    // ---- CameraSource ----------------------------------------------------

    CameraConfiguration configuration() const override;
    CameraSourceCapabilities capabilities() const override;
    ConnectionState connectionState() const override;
    void connect(const CameraEndpoint& to, std::stop_token stop) override;
    void disconnect() override;
    std::vector<AssetGroup> assetGroups(std::stop_token stop) override;
    std::vector<AssetGroup> assetGroups(const ListingProgressObserver& progress, std::stop_token stop) override;
    AsyncStream<CameraAsset> assets(const AssetGroup& in, AssetOrder order) override;
    ThumbnailImage thumbnail(const CameraAsset& asset, std::stop_token stop) override;
    std::filesystem::path download(const CameraAsset& asset, const std::filesystem::path& into,
                                   const TransferProgressObserver& progress, std::stop_token stop) override;
    void deleteAssets(const std::vector<CameraAsset>& assets, std::stop_token stop) override;
    void powerOff(std::stop_token stop) override;
    CameraStatus status(std::stop_token stop) override;

private:
    struct Group {
        AssetGroup group;
        std::vector<CameraAsset> assets;
    };
    struct ListingFailure {
        std::size_t afterAssets;
        CameraSourceError error;
    };

    void waitAtGate(const std::stop_token& stop, HoldPoint point, std::size_t completed);
    void requireConnection() const;
    static void throwIfStopped(const std::stop_token& stop);
    Bytes contentsOf(const CameraAsset& asset) const;

    mutable std::mutex mutex_;
    const CameraConfiguration configuration_;
    CameraSourceCapabilities capabilities_;
    ConnectionState state_ = ConnectionState::disconnected;
    std::optional<CameraEndpoint> endpoint_;
    std::vector<Group> groups_;
    std::optional<CameraSourceError> connectError_;
    std::optional<CameraSourceError> groupListingError_;
    std::map<std::string, ListingFailure> assetListingFailures_;
    std::map<std::string, CameraSourceError> downloadErrors_;
    std::optional<std::pair<std::size_t, CameraSourceError>> downloadsFailAfter_;
    std::map<std::string, Bytes> contents_;
    std::optional<ThumbnailImage> thumbnail_;
    std::optional<CameraStatus> status_;
    std::optional<CameraSourceError> statusError_;
    std::optional<CameraSourceError> powerOffError_;
    std::vector<std::string> calls_;
    std::size_t downloads_ = 0;
    bool poweredOff_ = false;

    // The download gate has its own lock, so calls() and the script stay
    // usable while a download waits.
    std::mutex gateMutex_;
    std::condition_variable_any gateChanged_;
    std::optional<std::size_t> holdAfter_;
    HoldPoint holdPoint_ = HoldPoint::start;
    bool held_ = false;
    bool released_ = false;
};

}  // namespace tavo::testing
