/*
 * Implements the camera source as a thin front over one shared session object and the parts built
 * on it. The connector, event dispatcher, card listing, transfer and power parts each receive a
 * reference to the session, and most operations forward to exactly one of them. The state
 * accessors take the session's lock and copy one field out. The remaining static helpers are
 * called by those parts: they turn any caught exception into a CameraSourceError, guard calls that
 * need a live connection, check host fingerprints, parse asset identifiers back into SDK content
 * handles, decode battery readings and keep SDK-reported save paths inside a staging folder.
 * Settings are checked before any part is built, so bad settings throw from the constructor before
 * a session exists.
 */
#include "VuvaCameraRemote/VuvaCameraRemoteSource.hpp"

#include "TavoRuntime/UnicodeText.hpp"
#include "VuvaCameraRemote/CancellationError.hpp"
#include "VuvaCameraRemote/DZSDKError.hpp"
#include "VuvaCameraRemote/ErrorFacts.hpp"
#include "VuvaCameraRemote/Listing.hpp"
#include "VuvaCameraRemote/VuvaCameraRemoteSession.hpp"
#include "VuvaCameraRemote/VuvaCardListing.hpp"
#include "VuvaCameraRemote/VuvaEventDispatcher.hpp"
#include "VuvaCameraRemote/VuvaPowerAndBattery.hpp"
#include "VuvaCameraRemote/VuvaSessionConnector.hpp"
#include "VuvaCameraRemote/VuvaTransfer.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace tavo {

namespace {

// The download time-out divides by the assumed rate, and a stall limit of
// nothing would call every transfer stalled at its start.
const VuvaCameraRemoteSource::Settings& validatedSettings(const VuvaCameraRemoteSource::Settings& settings) {
    if (settings.pessimisticBytesPerSecond <= 0) {
        throw CameraSourceError::invalidConfiguration("the assumed transfer rate must be above 0 bytes per second");
    }
    if (settings.stallLimit <= Seconds(0)) {
        throw CameraSourceError::invalidConfiguration("the stall limit must be above 0 seconds");
    }
    // Returns the caller's own object rather than a copy. settings_ copies from it in the
    // initialiser list, so the check runs before any part can see the settings.
    return settings;
}

}  // namespace

VuvaCameraRemoteSource::VuvaCameraRemoteSource(CameraConfiguration configuration, Settings settings)
    : VuvaCameraRemoteSource(std::move(configuration), settings, Dependencies{}) {}

VuvaCameraRemoteSource::VuvaCameraRemoteSource(CameraConfiguration configuration, Settings settings,
                                               Dependencies dependencies)
    : configuration_(std::move(configuration)),
      capabilities_(CameraSourceCapabilities(0x7D)),
      settings_(validatedSettings(settings)),
      session_(std::make_shared<VuvaCameraRemoteSession>(configuration_, settings_, std::move(dependencies))),
      events_(std::make_unique<VuvaEventDispatcher>(*session_, tasks_)),
      connector_(std::make_unique<VuvaSessionConnector>(*session_, *events_)),
      card_(std::make_unique<VuvaCardListing>(*session_)),
      transfer_(std::make_unique<VuvaTransfer>(*session_)),
      power_(std::make_unique<VuvaPowerAndBattery>(*session_, *connector_)) {}

VuvaCameraRemoteSource::~VuvaCameraRemoteSource() {
    // The pumps and listings use the parts below; they end first.
    tasks_.stopAll();
    // joinAll waits for the stopped jobs to return. It runs in the destructor body, before any
    // member is destroyed, so no pump or listing can still reach the session or its parts.
    tasks_.joinAll();
}

std::optional<VuvaCameraRemoteSource::PowerOffSessionMode> VuvaCameraRemoteSource::powerOffSessionMode(
    std::string_view raw) {
    if (raw == "remoteTransfer") return PowerOffSessionMode::remoteTransfer;
    if (raw == "remoteControl") return PowerOffSessionMode::remoteControl;
    return std::nullopt;
}

std::string_view VuvaCameraRemoteSource::rawValue(PowerOffSessionMode mode) {
    // Any value other than remoteTransfer yields "remoteControl", so this function and
    // powerOffSessionMode round-trip both enumerators.
    return mode == PowerOffSessionMode::remoteTransfer ? "remoteTransfer" : "remoteControl";
}

// --- The operations, each the job of one part

void VuvaCameraRemoteSource::connect(const CameraEndpoint& to, std::stop_token stop) { connector_->connect(to, stop); }

void VuvaCameraRemoteSource::disconnect() { connector_->disconnect(); }

std::vector<AssetGroup> VuvaCameraRemoteSource::assetGroups(std::stop_token stop) {
    // A null observer tells the listing to report no progress.
    return card_->assetGroups(nullptr, stop);
}

std::vector<AssetGroup> VuvaCameraRemoteSource::assetGroups(const ListingProgressObserver& progress,
                                                            std::stop_token stop) {
    // An empty std::function is passed as null, so the listing never calls an observer that has no
    // target.
    return card_->assetGroups(progress ? &progress : nullptr, stop);
}

AsyncStream<CameraAsset> VuvaCameraRemoteSource::assets(const AssetGroup& in, AssetOrder order) {
    // Returns at once while the listing runs as a job of tasks_. The destructor therefore stops
    // that job before the parts it reads are destroyed.
    return Listing::start(tasks_, *session_, *card_, in, order);
}

std::vector<std::uint32_t> VuvaCameraRemoteSource::contentHandles(const AssetGroup& in, std::stop_token stop) {
    return card_->contentHandles(in, stop);
}

CameraAsset VuvaCameraRemoteSource::describeContent(std::uint32_t handle, const AssetGroup& group,
                                                    std::stop_token stop) {
    return card_->describeContent(handle, group, stop);
}

ThumbnailImage VuvaCameraRemoteSource::thumbnail(const CameraAsset& asset, std::stop_token stop) {
    return card_->thumbnail(asset, stop);
}

std::filesystem::path VuvaCameraRemoteSource::download(const CameraAsset& asset, const std::filesystem::path& into,
                                                       const TransferProgressObserver& progress,
                                                       std::stop_token stop) {
    return transfer_->download(asset, into, progress, stop);
}

void VuvaCameraRemoteSource::deleteAssets(const std::vector<CameraAsset>&, std::stop_token) {
    // Always throws unsupportedOperation("delete"), even for an empty list, without locking the
    // session or calling the SDK.
    throw CameraSourceError::unsupportedOperation("delete");
}

void VuvaCameraRemoteSource::powerOff(std::stop_token stop) { power_->powerOff(stop); }

CameraStatus VuvaCameraRemoteSource::status(std::stop_token stop) { return power_->status(stop); }

// --- What the session holds

ConnectionState VuvaCameraRemoteSource::connectionState() const {
    // Each accessor holds the session lock only while it copies one field, so the value can be out
    // of date as soon as it returns.
    auto lock = session_->lock();
    return session_->connectionState_;
}
std::optional<CameraEndpoint> VuvaCameraRemoteSource::endpoint() const {
    auto lock = session_->lock();
    return session_->endpoint_;
}
std::optional<std::string> VuvaCameraRemoteSource::presentedFingerprint() const {
    auto lock = session_->lock();
    return session_->presentedFingerprint_;
}
std::optional<CameraSourceError> VuvaCameraRemoteSource::sessionFailure() const {
    auto lock = session_->lock();
    return session_->sessionFailure_;
}
std::int64_t VuvaCameraRemoteSource::propertyCallbacksThisSession() const {
    auto lock = session_->lock();
    return session_->propertyCallbacksThisSession_;
}
std::size_t VuvaCameraRemoteSource::pendingTransferCount() const {
    auto lock = session_->lock();
    return session_->pendingTransfers_.size();
}
bool VuvaCameraRemoteSource::holdsConnection() const {
    auto lock = session_->lock();
    // True while the session keeps a connection box, whatever connectionState says.
    // requireConnection is stricter, because it also demands a usable state.
    return session_->box_ != nullptr;
}

// --- Helpers shared with the bridge tests

const AppLogger& VuvaCameraRemoteSource::logger() {
    // The logger is allocated on the first call and never deleted, so it stays valid for code that
    // logs during static destruction. Static-local initialisation makes that first call
    // thread-safe.
    static const auto* log = new AppLogger(AppLogger::forFile("vuva", "VuvaCameraRemote/VuvaCameraRemoteSource"));
    return *log;
}

CameraSourceError VuvaCameraRemoteSource::connectionLost(const std::optional<CameraEndpoint>& endpoint) {
    // When no endpoint is known, the network endpoint "?" is used, so the error always names one.
    return CameraSourceError::unreachable(endpoint.value_or(CameraEndpoint::network("?")),
                                          "the connection to the camera was lost");
}

CameraSourceError VuvaCameraRemoteSource::mapSDKError(const VuvaErrorInfo& error,
                                                      const std::optional<CameraEndpoint>& endpoint) {
    const std::string& s = error.symbol;
    // The immediately invoked lambda lets every branch return a value, which is then logged once
    // on the single exit path.
    const auto result = [&]() -> CameraSourceError {
        if (s == "Connect_SSH_InvalidParameter") {
            return CameraSourceError::invalidConfiguration(
                "the camera's SDK rejected the username, password, or host key as malformed (" + error.message + ")");
        }
        if (s == "Connect_SSH_UserAuthenticationFailed") return CameraSourceError::authenticationFailed();
        if (s == "Connect_SSH_ServerAuthenticationFailed") {
            return CameraSourceError::hostFingerprintMismatch("(trusted)", "(camera)");
        }
        // Each of these four names becomes unreachable, keeping the SDK's message and the
        // endpoint, or "?" when no endpoint is known.
        if (s == "Connect_SSH_GetFingerprintFailed" || s == "Connect_SSH_ServerConnectFailed" || s == "Connect_ConnectIP" ||
            s == "Connect_TimeOut") {
            return CameraSourceError::unreachable(endpoint.value_or(CameraEndpoint::network("?")), error.message);
        }
        // The core answers Api_InvalidCalled to every call on a device whose
        // link is gone (its session is no longer connected): a link loss seen
        // from the caller's side, not a request the camera found invalid.
        if (s == "Connect_Disconnected" || s == "Api_InvalidCalled") return connectionLost(endpoint);
        if (s == "Connect_FailBusy" || s == "Connect_SessionAlreadyOpened") return CameraSourceError::cameraBusy(error.message);
        if (s == "Connect_ContentsTransfer_NotSupported") return CameraSourceError::unsupportedOperation("contents transfer");
        // Any symbol not matched exactly above keeps the SDK's numeric code and message as a
        // vendor error.
        return CameraSourceError::vendor(error.code, error.message);
    }();
    // Every mapping is logged at debug level, including the vendor fallback.
    TAVO_LOG_DEBUG(logger(), "mapSDKError(_:endpoint:)",
                   "SDK error " + error.description() + " mapped to " + result.caseName());
    return result;
}

CameraSourceError VuvaCameraRemoteSource::mapError(const std::exception_ptr& error,
                                                   const std::optional<CameraEndpoint>& endpoint) {
    try {
        // A null pointer skips the rethrow and falls through to the generic path below. So does
        // any exception whose type is not caught by name.
        if (error) std::rethrow_exception(error);
    } catch (const CameraSourceError& e) {
        // An error that is already a CameraSourceError passes through unchanged, so mapping an
        // already mapped error gives the same error back.
        return e;
    } catch (const CancellationError&) {
        return CameraSourceError::cancelled();
    } catch (const DZSDKError& e) {
        return mapSDKError(VuvaErrorInfo::from(e), endpoint);
    } catch (...) {
    }
    // ErrorFacts reads the domain, code and message from the original pointer; the catch-all above
    // only absorbs the rethrow.
    const ErrorFacts facts = ErrorFacts::of(error);
    TAVO_LOG_DEBUG(logger(), "mapError(_:endpoint:)",
                   "Non-SDK error " + facts.domain + " " + std::to_string(facts.code) +
                       " mapped to a vendor error: " + facts.message);
    return CameraSourceError::vendor(facts.code, facts.message);
}

std::shared_ptr<ConnectionBox> VuvaCameraRemoteSource::requireConnection(
    std::string_view displayName, const std::optional<CameraSourceError>& sessionFailure,
    const std::shared_ptr<ConnectionBox>& box, ConnectionState connectionState) {
    // A recorded session failure takes precedence over every state: once it is set, each guarded
    // call rethrows it instead of notConnected.
    if (sessionFailure) throw *sessionFailure;
    // reconnecting counts as usable, so calls made during a reconnect proceed on the held box. For
    // example, a held box with the state disconnected gives a warning and notConnected.
    if (box && (connectionState == ConnectionState::connected || connectionState == ConnectionState::reconnecting)) {
        return box;
    }
    TAVO_LOG_WARNING(logger(), "requireConnection()",
                     std::string(displayName) + ": a camera call was made while " +
                         std::string(caseName(connectionState)) + "; refusing");
    throw CameraSourceError::notConnected();
}

std::string VuvaCameraRemoteSource::normalizedFingerprint(std::string_view fingerprint) {
    // Example: "  SHA256:abc==\n" trims to "SHA256:abc==", loses the prefix to become "abc==",
    // then loses both trailing "=" to become "abc".
    std::string_view text = trimmingWhitespaceAndNewlines(fingerprint);
    constexpr std::string_view prefix = "SHA256:";
    // Only one leading prefix is removed, and the match is case-sensitive, so "sha256:abc" keeps
    // its prefix.
    if (text.starts_with(prefix)) text.remove_prefix(prefix.size());
    while (text.ends_with('=')) text.remove_suffix(1);
    return std::string(text);
}

void VuvaCameraRemoteSource::verifyHostFingerprint(std::string_view displayName, const std::optional<std::string>& trusted,
                                                   std::string_view presented) {
    const std::string presentedNormal = normalizedFingerprint(presented);
    // An empty fingerprint trusts nothing: blank on both sides must not count as a match.
    if (!trusted || normalizedFingerprint(*trusted).empty()) throw CameraSourceError::untrustedHost(presentedNormal);
    const std::string trustedNormal = normalizedFingerprint(*trusted);
    // A trusted value that survives normalisation still fails against a presented one that
    // normalises to nothing, so a camera that sends no key never matches.
    if (presentedNormal.empty() || trustedNormal != presentedNormal) {
        throw CameraSourceError::hostFingerprintMismatch(trustedNormal, presentedNormal);
    }
    TAVO_LOG_INFO(logger(), "connect(to:)", std::string(displayName) + ": host fingerprint matched");
}

// Accepts an optional sign followed by ASCII digits only. For example, "42" and "+42" give 42 and
// "-0" gives 0, while "-5", "4a" and "4294967296" (out of range for uint32) are all refused.
std::uint32_t VuvaCameraRemoteSource::contentHandle(const CameraAsset& asset) {
    const std::string& id = asset.id.rawValue;
    std::string_view digits = id;
    bool negative = false;
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
    } else if (digits.starts_with('-')) {
        negative = true;
        digits.remove_prefix(1);
    }
    std::uint32_t value = 0;
    bool ok = !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
    if (ok) {
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // The whole text must be consumed, and a minus sign is allowed only when the value is
        // zero.
        ok = ec == std::errc() && end == digits.data() + digits.size() && (!negative || value == 0);
    }
    if (ok) return value;
    TAVO_LOG_ERROR(logger(), "contentHandle(of:)",
                   "Asset " + id + " (" + asset.filename + ") is not a Vuva content handle");
    // A failure is both logged with the asset's filename and thrown as invalidConfiguration.
    throw CameraSourceError::invalidConfiguration("asset " + id + " is not a Vuva content handle");
}

CameraStatus::Battery VuvaCameraRemoteSource::battery(const DZSDKBatteryReading& reading) {
    CameraStatus::Battery battery;
    // If percent is a negative signed value, the cast turns it into a large unsigned one. It then
    // fails the check just as anything above 100 does, and percent stays unset.
    if (static_cast<std::uint64_t>(reading.percent) <= 100) battery.percent = reading.percent;
    const std::uint32_t code = reading.levelCode;
    // Codes 1 to 5 give 0 to 4 bars out of 4, so 3 gives 2 of 4. Codes 6 to 8 give 1 to 3 bars out
    // of 3, so 7 gives 2 of 3.
    if (code >= 1 && code <= 5) {
        battery.bars = code - 1;
        battery.barsTotal = 4;
    } else if (code >= 6 && code <= 8) {
        battery.bars = code - 5;
        battery.barsTotal = 3;
    } else if (code == 0x10000) {
        battery.externalPower = true;
    } else if (code >= 0x10001 && code <= 0x10005) {
        battery.externalPower = true;
        battery.bars = code - 0x10001;
        battery.barsTotal = 4;
    } else if (code == 0xFFFFFFFEu) {
        battery.notInstalled = true;
    }
    return battery;
}

std::optional<std::filesystem::path> VuvaCameraRemoteSource::acceptedSavedPath(std::string_view savedPath,
                                                                              const std::filesystem::path& stagingFolder) {
    namespace fs = std::filesystem;
    const fs::path reported(savedPath);
    std::error_code error;
    // An empty or relative reported path is refused outright.
    if (!savedPath.empty() && reported.is_absolute()) {
        // weakly_canonical resolves "." and ".." and follows the links in the part of each path
        // that exists, so "stage/../x" cannot pass as a file inside stage.
        const fs::path folder = fs::weakly_canonical(stagingFolder, error);
        const fs::path file = error ? fs::path() : fs::weakly_canonical(reported, error);
        // If either path fails to canonicalise, or the file is the folder itself, the path is
        // refused.
        if (!error && !folder.empty() && file != folder) {
            // std::mismatch compares path components. Folder /a/b and file /a/b/c.jpg match on
            // every folder component and leave c.jpg over, so the file is accepted. /a/bc.jpg
            // differs at the component bc.jpg and is refused.
            const auto [folderEnd, fileAt] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
            if (folderEnd == folder.end() && fileAt != file.end()) return file;
        }
    }
    TAVO_LOG_ERROR(logger(), "acceptedSavedPath(_:in:)",
                   "The SDK reported the saved file '" + std::string(savedPath) + "' outside the staging folder '" +
                       stagingFolder.string() + "'; refusing it");
    return std::nullopt;
}

std::optional<std::int64_t> VuvaCameraRemoteSource::fileSize(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    // Any filesystem error, such as a missing file, yields nullopt instead of throwing.
    if (error) return std::nullopt;
    return static_cast<std::int64_t>(size);
}

std::string VuvaCameraRemoteSource::modeName(std::int64_t mode) {
    // Values outside 0 to 2 are shown numerically; for example, 5 gives "mode 5".
    switch (mode) {
        case 0: return "remote control";
        case 1: return "contents transfer";
        case 2: return "remote transfer";
        default: return "mode " + std::to_string(mode);
    }
}

}  // namespace tavo
