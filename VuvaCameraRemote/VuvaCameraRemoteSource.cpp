#include "VuvaCameraRemote/VuvaCameraRemoteSource.hpp"

#include "TavoRuntime/UnicodeText.hpp"
#include "VuvaCameraRemote/CancellationError.hpp"
#include "VuvaCameraRemote/DZSDKError.hpp"
#include "VuvaCameraRemote/ErrorFacts.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace tavo {

const AppLogger& VuvaCameraRemoteSource::logger() {
    static const auto* log = new AppLogger(AppLogger::forFile("vuva", "VuvaCameraRemote/VuvaCameraRemoteSource"));
    return *log;
}

CameraSourceError VuvaCameraRemoteSource::connectionLost(const std::optional<CameraEndpoint>& endpoint) {
    return CameraSourceError::unreachable(endpoint.value_or(CameraEndpoint::network("?")),
                                          "the connection to the camera was lost");
}

CameraSourceError VuvaCameraRemoteSource::mapSDKError(const VuvaErrorInfo& error,
                                                      const std::optional<CameraEndpoint>& endpoint) {
    const std::string& s = error.symbol;
    const auto result = [&]() -> CameraSourceError {
        if (s == "Connect_SSH_InvalidParameter") {
            return CameraSourceError::invalidConfiguration(
                "the camera's SDK rejected the username, password, or host key as malformed (" + error.message + ")");
        }
        if (s == "Connect_SSH_UserAuthenticationFailed") return CameraSourceError::authenticationFailed();
        if (s == "Connect_SSH_ServerAuthenticationFailed") {
            return CameraSourceError::hostFingerprintMismatch("(trusted)", "(camera)");
        }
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
        return CameraSourceError::vendor(error.code, error.message);
    }();
    TAVO_LOG_DEBUG(logger(), "mapSDKError(_:endpoint:)",
                   "SDK error " + error.description() + " mapped to " + result.caseName());
    return result;
}

CameraSourceError VuvaCameraRemoteSource::mapError(const std::exception_ptr& error,
                                                   const std::optional<CameraEndpoint>& endpoint) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const CameraSourceError& e) {
        return e;
    } catch (const CancellationError&) {
        return CameraSourceError::cancelled();
    } catch (const DZSDKError& e) {
        return mapSDKError(VuvaErrorInfo::from(e), endpoint);
    } catch (...) {
    }
    const ErrorFacts facts = ErrorFacts::of(error);
    TAVO_LOG_DEBUG(logger(), "mapError(_:endpoint:)",
                   "Non-SDK error " + facts.domain + " " + std::to_string(facts.code) +
                       " mapped to a vendor error: " + facts.message);
    return CameraSourceError::vendor(facts.code, facts.message);
}

std::shared_ptr<ConnectionBox> VuvaCameraRemoteSource::requireConnection(
    std::string_view displayName, const std::optional<CameraSourceError>& sessionFailure,
    const std::shared_ptr<ConnectionBox>& box, ConnectionState connectionState) {
    if (sessionFailure) throw *sessionFailure;
    if (box && (connectionState == ConnectionState::connected || connectionState == ConnectionState::reconnecting)) {
        return box;
    }
    TAVO_LOG_WARNING(logger(), "requireConnection()",
                     std::string(displayName) + ": a camera call was made while " +
                         std::string(caseName(connectionState)) + "; refusing");
    throw CameraSourceError::notConnected();
}

std::string VuvaCameraRemoteSource::normalizedFingerprint(std::string_view fingerprint) {
    std::string_view text = trimmingWhitespaceAndNewlines(fingerprint);
    constexpr std::string_view prefix = "SHA256:";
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
    if (presentedNormal.empty() || trustedNormal != presentedNormal) {
        throw CameraSourceError::hostFingerprintMismatch(trustedNormal, presentedNormal);
    }
    TAVO_LOG_INFO(logger(), "connect(to:)", std::string(displayName) + ": host fingerprint matched");
}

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
        ok = ec == std::errc() && end == digits.data() + digits.size() && (!negative || value == 0);
    }
    if (ok) return value;
    TAVO_LOG_ERROR(logger(), "contentHandle(of:)",
                   "Asset " + id + " (" + asset.filename + ") is not a Vuva content handle");
    throw CameraSourceError::invalidConfiguration("asset " + id + " is not a Vuva content handle");
}

CameraStatus::Battery VuvaCameraRemoteSource::battery(const DZSDKBatteryReading& reading) {
    CameraStatus::Battery battery;
    if (static_cast<std::uint64_t>(reading.percent) <= 100) battery.percent = reading.percent;
    const std::uint32_t code = reading.levelCode;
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
    if (!savedPath.empty() && reported.is_absolute()) {
        const fs::path folder = fs::weakly_canonical(stagingFolder, error);
        const fs::path file = error ? fs::path() : fs::weakly_canonical(reported, error);
        if (!error && !folder.empty() && file != folder) {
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
    if (error) return std::nullopt;
    return static_cast<std::int64_t>(size);
}

std::string VuvaCameraRemoteSource::modeName(std::int64_t mode) {
    switch (mode) {
        case 0: return "remote control";
        case 1: return "contents transfer";
        case 2: return "remote transfer";
        default: return "mode " + std::to_string(mode);
    }
}

}  // namespace tavo
