/*
 * Plays a camera from an in-memory script: tests arm failures, contents and gates through the
 * setters, then the code under test drives the CameraSource overrides, which log each call and
 * check state under mutex_. Downloads also pass a separate gate, guarded by gateMutex_ and
 * gateChanged_, where a chosen download can be held until the test releases it or its stop token
 * fires. downloads_ counts only completed downloads; it decides which download the gate holds and
 * when failDownloadsAfter starts failing. Thumbnail, status and delete fall back to the
 * CameraSource base behaviour when nothing is scripted.
 */
#include "tests/support/FakeCameraSource.hpp"

#include <algorithm>
#include <fstream>

namespace tavo::testing {

FakeCameraSource::FakeCameraSource(CameraConfiguration configuration, CameraSourceCapabilities capabilities)
    : configuration_(std::move(configuration)), capabilities_(capabilities) {}

void FakeCameraSource::addGroup(AssetGroup group, std::vector<CameraAsset> assetsOldestFirst) {
    std::lock_guard lock(mutex_);
    groups_.push_back(Group{std::move(group), std::move(assetsOldestFirst)});
}

void FakeCameraSource::setCapabilities(CameraSourceCapabilities capabilities) {
    std::lock_guard lock(mutex_);
    capabilities_ = capabilities;
}

void FakeCameraSource::failConnect(CameraSourceError error) {
    std::lock_guard lock(mutex_);
    connectError_ = std::move(error);
}

void FakeCameraSource::failGroupListing(CameraSourceError error) {
    std::lock_guard lock(mutex_);
    groupListingError_ = std::move(error);
}

void FakeCameraSource::failAssetListing(const AssetGroup::ID& group, std::size_t afterAssets, CameraSourceError error) {
    std::lock_guard lock(mutex_);
    // A later call for the same group replaces the earlier failure.
    assetListingFailures_.insert_or_assign(group.rawValue, ListingFailure{afterAssets, std::move(error)});
}

void FakeCameraSource::failDownload(const CameraAsset::ID& asset, CameraSourceError error) {
    std::lock_guard lock(mutex_);
    downloadErrors_.insert_or_assign(asset.rawValue, std::move(error));
}

void FakeCameraSource::failDownloadsAfter(std::size_t successfulDownloads, CameraSourceError error) {
    std::lock_guard lock(mutex_);
    // emplace on the optional replaces any earlier threshold, so only the last call counts.
    downloadsFailAfter_.emplace(successfulDownloads, std::move(error));
}

void FakeCameraSource::setContents(const CameraAsset::ID& asset, Bytes contents) {
    std::lock_guard lock(mutex_);
    contents_.insert_or_assign(asset.rawValue, std::move(contents));
}

void FakeCameraSource::setThumbnail(ThumbnailImage thumbnail) {
    std::lock_guard lock(mutex_);
    thumbnail_ = std::move(thumbnail);
}

void FakeCameraSource::setStatus(CameraStatus status) {
    std::lock_guard lock(mutex_);
    status_ = std::move(status);
}

void FakeCameraSource::failStatus(CameraSourceError error) {
    std::lock_guard lock(mutex_);
    statusError_ = std::move(error);
}

void FakeCameraSource::failPowerOff(CameraSourceError error) {
    std::lock_guard lock(mutex_);
    powerOffError_ = std::move(error);
}

// Clearing held_ and released_ re-arms the gate after an earlier hold was released. Example:
// holdDownload(2) holds the third download, the one that starts while two have completed.
void FakeCameraSource::holdDownload(std::size_t completedDownloads, HoldPoint at) {
    std::lock_guard lock(gateMutex_);
    holdAfter_ = completedDownloads;
    holdPoint_ = at;
    held_ = false;
    released_ = false;
}

// Notifies after dropping the lock, so a woken waiter can take gateMutex_ at once.
void FakeCameraSource::releaseHeldDownload() {
    {
        std::lock_guard lock(gateMutex_);
        released_ = true;
    }
    gateChanged_.notify_all();
}

// The stop-aware wait returns the predicate's value, so it gives false when the stop fires before
// any download reaches the gate.
bool FakeCameraSource::waitUntilDownloadHeld(std::stop_token stop) {
    std::unique_lock lock(gateMutex_);
    return gateChanged_.wait(lock, stop, [&] { return held_; });
}

// Returns at once unless the gate is armed for exactly this completed count and point and is not
// yet released. After a release, holdAfter_ is cleared so the gate holds only once. After a stop,
// it stays armed and the download throws cancelled.
void FakeCameraSource::waitAtGate(const std::stop_token& stop, HoldPoint point, std::size_t completed) {
    std::unique_lock lock(gateMutex_);
    if (!holdAfter_ || *holdAfter_ != completed || holdPoint_ != point || released_) return;
    held_ = true;
    gateChanged_.notify_all();
    gateChanged_.wait(lock, stop, [&] { return released_; });
    held_ = false;
    if (!released_) throw CameraSourceError::cancelled();
    holdAfter_.reset();
}

std::vector<std::string> FakeCameraSource::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::size_t FakeCameraSource::downloadCount() const {
    std::lock_guard lock(mutex_);
    return downloads_;
}

bool FakeCameraSource::isPoweredOff() const {
    std::lock_guard lock(mutex_);
    return poweredOff_;
}

std::optional<CameraEndpoint> FakeCameraSource::connectedEndpoint() const {
    std::lock_guard lock(mutex_);
    // endpoint_ is kept after a disconnect but reported only while the state is connected.
    return state_ == ConnectionState::connected ? endpoint_ : std::nullopt;
}

// No lock is needed: configuration_ is const and never changes after construction.
CameraConfiguration FakeCameraSource::configuration() const { return configuration_; }

CameraSourceCapabilities FakeCameraSource::capabilities() const {
    std::lock_guard lock(mutex_);
    return capabilities_;
}

ConnectionState FakeCameraSource::connectionState() const {
    std::lock_guard lock(mutex_);
    return state_;
}

// The caller must hold mutex_, since this reads state_ unguarded.
void FakeCameraSource::requireConnection() const {
    if (state_ != ConnectionState::connected) throw CameraSourceError::notConnected();
}

void FakeCameraSource::throwIfStopped(const std::stop_token& stop) {
    if (stop.stop_requested()) throw CameraSourceError::cancelled();
}

// The call is logged before any check, so cancelled and failed connects still appear in calls().
// The checks run in order: stop, already connected, scripted error.
void FakeCameraSource::connect(const CameraEndpoint& to, std::stop_token stop) {
    std::lock_guard lock(mutex_);
    calls_.push_back("connect " + to.description());
    throwIfStopped(stop);
    if (state_ == ConnectionState::connected) throw CameraSourceError::alreadyConnected();
    if (connectError_) throw *connectError_;
    state_ = ConnectionState::connected;
    endpoint_ = to;
}

void FakeCameraSource::disconnect() {
    std::lock_guard lock(mutex_);
    calls_.emplace_back("disconnect");
    state_ = ConnectionState::disconnected;
}

std::vector<AssetGroup> FakeCameraSource::assetGroups(std::stop_token stop) { return assetGroups(nullptr, std::move(stop)); }

// Progress is reported in a fixed order: started, groupsFound(n), then groupCounted(name, i+1, n)
// for each group; with three groups that is 1/3, 2/3, 3/3. A scripted error is thrown right after
// started. The observer runs under mutex_, so it must not call back into this source.
std::vector<AssetGroup> FakeCameraSource::assetGroups(const ListingProgressObserver& progress, std::stop_token stop) {
    std::lock_guard lock(mutex_);
    calls_.emplace_back("assetGroups");
    throwIfStopped(stop);
    requireConnection();
    const auto report = [&](const ListingProgress& value) {
        if (progress) progress(value);
    };
    report(ListingProgress::started());
    if (groupListingError_) throw *groupListingError_;
    report(ListingProgress::groupsFound(static_cast<std::int64_t>(groups_.size())));
    std::vector<AssetGroup> groups;
    const auto total = static_cast<std::int64_t>(groups_.size());
    for (std::size_t i = 0; i < groups_.size(); ++i) {
        report(ListingProgress::groupCounted(groups_[i].group.name, static_cast<std::int64_t>(i) + 1, total));
        groups.push_back(groups_[i].group);
    }
    return groups;
}

AsyncStream<CameraAsset> FakeCameraSource::assets(const AssetGroup& in, AssetOrder order) {
    // The whole stream is filled and finished before it is returned, so a consumer reads only
    // buffered values.
    auto [stream, continuation] = AsyncStream<CameraAsset>::makeStream();
    std::lock_guard lock(mutex_);
    calls_.push_back("assets " + in.id.rawValue + " " + std::string(caseName(order)));
    if (state_ != ConnectionState::connected) {
        // Without a connection the stream ends with notConnected instead of the call throwing.
        continuation.finish(std::make_exception_ptr(CameraSourceError::notConnected()));
        return std::move(stream);
    }
    std::vector<CameraAsset> assets;
    for (const auto& group : groups_) {
        // An unknown group id leaves the list empty. If ids repeat, the last matching group wins.
        if (group.group.id == in.id) assets = group.assets;
    }
    if (order == AssetOrder::newestFirst) std::reverse(assets.begin(), assets.end());
    const auto failure = assetListingFailures_.find(in.id.rawValue);
    for (std::size_t i = 0; i < assets.size(); ++i) {
        // The cut comes after the order is applied. Example: five assets, afterAssets 2,
        // newestFirst yields the two newest and then the error. An afterAssets value at or above
        // the count yields every asset and then still ends with the error.
        if (failure != assetListingFailures_.end() && i == failure->second.afterAssets) break;
        continuation.yield(assets[i]);
    }
    if (failure != assetListingFailures_.end()) {
        continuation.finish(std::make_exception_ptr(failure->second.error));
    } else {
        continuation.finish();
    }
    return std::move(stream);
}

ThumbnailImage FakeCameraSource::thumbnail(const CameraAsset& asset, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    calls_.push_back("thumbnail " + asset.id.rawValue);
    throwIfStopped(stop);
    requireConnection();
    // Without a scripted thumbnail, mutex_ is released before the base implementation runs.
    if (!thumbnail_) {
        lock.unlock();
        return CameraSource::thumbnail(asset, std::move(stop));
    }
    return *thumbnail_;
}

// The caller holds mutex_. Default bytes follow a pattern where byte i is (i + filename length)
// mod 256. Example: "A.JPG" with byteCount 3 gives 5, 6, 7. A missing or negative byteCount gives
// 16 bytes.
Bytes FakeCameraSource::contentsOf(const CameraAsset& asset) const {
    if (auto found = contents_.find(asset.id.rawValue); found != contents_.end()) return found->second;
    const std::size_t size = asset.byteCount && *asset.byteCount >= 0 ? static_cast<std::size_t>(*asset.byteCount) : 16;
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i + asset.filename.size()) & 0xFF);
    }
    return bytes;
}

std::filesystem::path FakeCameraSource::download(const CameraAsset& asset, const std::filesystem::path& into,
                                                 const TransferProgressObserver& progress, std::stop_token stop) {
    // The completed count is sampled when the download starts, and the gate at both points is
    // matched against it.
    std::size_t completed = 0;
    {
        std::lock_guard lock(mutex_);
        calls_.push_back("download " + asset.filename);
        completed = downloads_;
    }
    // Waits at the gate without mutex_, so calls() and the script stay usable while the download
    // is held.
    waitAtGate(stop, HoldPoint::start, completed);
    Bytes bytes;
    std::filesystem::path file;
    {
        std::lock_guard lock(mutex_);
        throwIfStopped(stop);
        requireConnection();
        if (auto error = downloadErrors_.find(asset.id.rawValue); error != downloadErrors_.end()) throw error->second;
        // downloads_ counts successes only. Example: failDownloadsAfter(2) lets two downloads
        // finish, and the third, seeing 2, throws.
        if (downloadsFailAfter_ && downloads_ >= downloadsFailAfter_->first) throw downloadsFailAfter_->second;
        bytes = contentsOf(asset);
        std::filesystem::create_directories(into);
        file = into / asset.filename;
    }
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        if (!out) throw CameraSourceError::transferFailed(asset.filename, "cannot write " + file.string());
        // The file is written outside mutex_ in two halves, reporting half and then all bytes.
        // With 10 bytes that is 5 then 10, each against asset.byteCount as the total. A stop at
        // halfway leaves the half-written file on disk.
        const auto half = bytes.size() / 2;
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(half));
        out.flush();
        if (progress) progress(TransferProgress{static_cast<std::int64_t>(half), asset.byteCount});
        waitAtGate(stop, HoldPoint::halfway, completed);
        throwIfStopped(stop);
        out.write(reinterpret_cast<const char*>(bytes.data() + half), static_cast<std::streamsize>(bytes.size() - half));
        if (!out) throw CameraSourceError::transferFailed(asset.filename, "cannot write " + file.string());
    }
    if (progress) progress(TransferProgress{static_cast<std::int64_t>(bytes.size()), asset.byteCount});
    std::lock_guard lock(mutex_);
    // Counted only after the whole file was written, so failed or cancelled downloads never
    // advance the count.
    ++downloads_;
    return file;
}

void FakeCameraSource::deleteAssets(const std::vector<CameraAsset>& assets, std::stop_token stop) {
    {
        std::lock_guard lock(mutex_);
        calls_.push_back("delete " + std::to_string(assets.size()));
    }
    // Logs the asset count, then delegates to the base implementation without holding mutex_.
    CameraSource::deleteAssets(assets, std::move(stop));
}

void FakeCameraSource::powerOff(std::stop_token stop) {
    std::lock_guard lock(mutex_);
    calls_.emplace_back("powerOff");
    throwIfStopped(stop);
    requireConnection();
    if (powerOffError_) throw *powerOffError_;
    // Powering off also disconnects, so later operations throw notConnected; no "disconnect" entry
    // is logged.
    poweredOff_ = true;
    state_ = ConnectionState::disconnected;
}

CameraStatus FakeCameraSource::status(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    calls_.emplace_back("status");
    throwIfStopped(stop);
    requireConnection();
    // A scripted error wins over a scripted status; with neither, the base implementation runs
    // after unlocking.
    if (statusError_) throw *statusError_;
    if (!status_) {
        lock.unlock();
        return CameraSource::status(std::move(stop));
    }
    return *status_;
}

}  // namespace tavo::testing
