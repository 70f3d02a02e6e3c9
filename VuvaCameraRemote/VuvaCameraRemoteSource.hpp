#pragma once

#include "TavoCore/CameraAsset.hpp"
#include "TavoCore/CameraConfiguration.hpp"
#include "TavoCore/CameraEndpoint.hpp"
#include "TavoCore/CameraSource.hpp"
#include "TavoCore/CameraSourceError.hpp"
#include "TavoCore/CameraStatus.hpp"
#include "TavoCore/ConnectionState.hpp"
#include "TavoLogging/AppLogger.hpp"
#include "TavoRuntime/Clock.hpp"
#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/TaskGroup.hpp"
#include "NetworkDiscovery/DiscoveryTime.hpp"
#include "NetworkDiscovery/TCPReachability.hpp"
#include "VuvaCameraRemote/ConnectionBox.hpp"
#include "VuvaCameraRemote/DZSDKBatteryReading.hpp"
#include "VuvaCameraRemote/VuvaErrorInfo.hpp"
#include "VuvaCameraRemote/VuvaEvent.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace tavo {

class SDKCallQueue;
class VuvaCameraRemoteSession;
class VuvaCardListing;
class VuvaEventDispatcher;
class VuvaPowerAndBattery;
class VuvaSessionConnector;
class VuvaTransfer;

// The camera session of one of the vendor's network cameras, driven through
// the SDK bridge in contents-transfer mode. A façade over the session's
// parts: its shared state (VuvaCameraRemoteSession), the connector, the
// event dispatcher, the card listing, the transfer, power and battery.
//
// Threads: the source's operations may be called from any thread; they share
// the session's one lock. The event pumps and the listings run as jobs of its
// task group, which the destructor ends and joins; no job holds the source,
// so the source is never destroyed on one of its own jobs.
class VuvaCameraRemoteSource final : public CameraSource {
public:
    // The SDK mode of the separate session that sends PowerOff.
    enum class PowerOffSessionMode : std::uint8_t { remoteTransfer, remoteControl };
    // Exact, case-sensitive raw values "remoteTransfer" and "remoteControl".
    static std::optional<PowerOffSessionMode> powerOffSessionMode(std::string_view rawValue);
    static std::string_view rawValue(PowerOffSessionMode mode);

    // The tunables of a session.
    struct Settings {
        std::uint16_t sshPort = 22;
        Seconds probeTimeout{4};
        Seconds connectTimeout{30};
        Seconds readyTimeout{20};
        Seconds disconnectTimeout{5};
        PowerOffSessionMode powerOffMode = PowerOffSessionMode::remoteControl;
        Seconds powerOffReadyTimeout{5};
        Seconds powerOffSettle{0.5};
        Seconds powerOffTimeout{6};
        std::int64_t powerOffProbeCount = 3;
        Seconds powerOffProbeInterval{2};
        std::uint32_t partialBufferMegabytes = 16;
        Seconds minimumTransferTimeout{90};
        std::int64_t pessimisticBytesPerSecond = 262144;
        // A transfer that has received no bytes for this long has stalled.
        Seconds stallLimit{60};

        friend bool operator==(const Settings&, const Settings&) = default;
    };

    // What a session reaches outside itself; tests put fakes here.
    struct Dependencies {
        std::shared_ptr<Clock> clock;  // default: the system clock
        std::function<TCPProbeResult(const std::string& host, std::uint16_t port, Seconds timeout)> probe;
        SDKCallQueue* queue = nullptr;  // default: the process-wide SDK queue
    };

    // Makes no SDK call. Refuses (invalidConfiguration) settings that would
    // divide by zero.
    VuvaCameraRemoteSource(CameraConfiguration configuration, Settings settings);
    VuvaCameraRemoteSource(CameraConfiguration configuration, Settings settings, Dependencies dependencies);
    ~VuvaCameraRemoteSource() override;
    VuvaCameraRemoteSource(const VuvaCameraRemoteSource&) = delete;
    VuvaCameraRemoteSource& operator=(const VuvaCameraRemoteSource&) = delete;

    // --- CameraSource
    CameraConfiguration configuration() const override { return configuration_; }
    CameraSourceCapabilities capabilities() const override { return capabilities_; }
    ConnectionState connectionState() const override;
    const Settings& settings() const { return settings_; }

    void connect(const CameraEndpoint& to, std::stop_token stop) override;
    void disconnect() override;
    using CameraSource::assetGroups;
    std::vector<AssetGroup> assetGroups(std::stop_token stop) override;
    std::vector<AssetGroup> assetGroups(const ListingProgressObserver& progress, std::stop_token stop) override;
    AsyncStream<CameraAsset> assets(const AssetGroup& in, AssetOrder order) override;
    ThumbnailImage thumbnail(const CameraAsset& asset, std::stop_token stop) override;
    std::filesystem::path download(const CameraAsset& asset, const std::filesystem::path& into,
                                   const TransferProgressObserver& progress, std::stop_token stop) override;
    void deleteAssets(const std::vector<CameraAsset>& assets, std::stop_token stop) override;
    void powerOff(std::stop_token stop) override;
    CameraStatus status(std::stop_token stop) override;

    // --- What a session holds, for its owner's logs and for tests.
    std::optional<CameraEndpoint> endpoint() const;
    std::optional<std::string> presentedFingerprint() const;
    std::optional<CameraSourceError> sessionFailure() const;
    std::int64_t propertyCallbacksThisSession() const;
    std::size_t pendingTransferCount() const;
    bool holdsConnection() const;

    // The group's content handles, in the camera's order.
    std::vector<std::uint32_t> contentHandles(const AssetGroup& in, std::stop_token stop);
    // One item of a group.
    CameraAsset describeContent(std::uint32_t handle, const AssetGroup& group, std::stop_token stop);


    // --- Helpers shared with the bridge tests.

    // The session's logger: category "vuva".
    static const AppLogger& logger();

    // --- Error mapping: every error that leaves a session is a CameraSourceError.

    // The one error of a lost link to the camera, whatever form the loss took:
    // the SDK's disconnect error, a clean disconnect while connected, the
    // network warning, or a call the core refuses because its link is gone.
    // One event reads the same everywhere it surfaces.
    static CameraSourceError connectionLost(const std::optional<CameraEndpoint>& endpoint);

    // By the SDK error's symbolic name, exactly; unknown names stay vendor errors.
    static CameraSourceError mapSDKError(const VuvaErrorInfo& error, const std::optional<CameraEndpoint>& endpoint);
    // Any caught error: a CameraSourceError unchanged, a cancellation as
    // cancelled, a bridge error through mapSDKError, anything else as vendor.
    static CameraSourceError mapError(const std::exception_ptr& error, const std::optional<CameraEndpoint>& endpoint);

    // --- Guards

    // The box of a usable connection. Throws the stored session failure first,
    // then notConnected (with a warning line) unless a box is held and the
    // state is connected or reconnecting.
    static std::shared_ptr<ConnectionBox> requireConnection(std::string_view displayName,
                                                            const std::optional<CameraSourceError>& sessionFailure,
                                                            const std::shared_ptr<ConnectionBox>& box,
                                                            ConnectionState connectionState);

    // Trimmed, one leading "SHA256:" removed, trailing "=" removed.
    static std::string normalizedFingerprint(std::string_view fingerprint);

    // Whether the camera's presented host key may be used. Throws untrustedHost
    // when no trusted fingerprint is configured (or it normalises to nothing),
    // hostFingerprintMismatch when the normalised texts differ or the presented
    // one normalises to nothing; logs the match otherwise.
    static void verifyHostFingerprint(std::string_view displayName, const std::optional<std::string>& trusted,
                                      std::string_view presented);

    // The SDK content handle an asset of this source carries as its identifier.
    static std::uint32_t contentHandle(const CameraAsset& asset);

    static CameraStatus::Battery battery(const DZSDKBatteryReading& reading);

    // The file the SDK reports it saved, accepted only when it lies inside the
    // run's staging folder (after resolving "..", and symbolic links that
    // exist); absent, with an error line, otherwise.
    static std::optional<std::filesystem::path> acceptedSavedPath(std::string_view savedPath,
                                                                  const std::filesystem::path& stagingFolder);

    // The size of the file at `file`, absent when it cannot be read.
    static std::optional<std::int64_t> fileSize(const std::filesystem::path& file);

    // "remote control", "contents transfer", "remote transfer" or "mode <n>".
    static std::string modeName(std::int64_t mode);

private:
    // All fixed at construction and read by any thread; the session's state
    // is guarded by its own lock. Declared in the order they are built; the
    // task group last, so that it ends and joins its jobs (event pumps,
    // listings) before anything they use is destroyed.
    const CameraConfiguration configuration_;
    const CameraSourceCapabilities capabilities_;
    const Settings settings_;
    const std::shared_ptr<VuvaCameraRemoteSession> session_;
    const std::unique_ptr<VuvaEventDispatcher> events_;
    const std::unique_ptr<VuvaSessionConnector> connector_;
    const std::unique_ptr<VuvaCardListing> card_;
    const std::unique_ptr<VuvaTransfer> transfer_;
    const std::unique_ptr<VuvaPowerAndBattery> power_;
    // Runs the jobs whose callers do not wait for them; the source owns them.
    TaskGroup tasks_{"vuva-session"};
};

}  // namespace tavo

template <>
struct std::hash<tavo::VuvaCameraRemoteSource::Settings> {
    std::size_t operator()(const tavo::VuvaCameraRemoteSource::Settings& s) const noexcept {
        return tavo::Hasher()
            .combineAll(s.sshPort, s.probeTimeout.count(), s.connectTimeout.count(), s.readyTimeout.count(),
                        s.disconnectTimeout.count(), std::string(tavo::VuvaCameraRemoteSource::rawValue(s.powerOffMode)),
                        s.powerOffReadyTimeout.count(), s.powerOffSettle.count(), s.powerOffTimeout.count(),
                        s.powerOffProbeCount, s.powerOffProbeInterval.count(), s.partialBufferMegabytes,
                        s.minimumTransferTimeout.count(), s.pessimisticBytesPerSecond, s.stallLimit.count())
            .finalize();
    }
};
