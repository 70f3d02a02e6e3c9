#pragma once

#include "TavoCore/CameraAsset.hpp"
#include "TavoCore/CameraEndpoint.hpp"
#include "TavoCore/CameraSourceError.hpp"
#include "TavoCore/CameraStatus.hpp"
#include "TavoCore/ConnectionState.hpp"
#include "TavoLogging/AppLogger.hpp"
#include "VuvaCameraRemote/ConnectionBox.hpp"
#include "VuvaCameraRemote/DZSDKBatteryReading.hpp"
#include "VuvaCameraRemote/VuvaErrorInfo.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavo {

// The camera session of the vendor's cameras. This file holds the session's
// pure helpers: error mapping, the connection guard, fingerprint comparison,
// content handles, battery words, file sizes and mode names.
class VuvaCameraRemoteSource {
public:
    // The session's logger: category "vuva".
    static const AppLogger& logger();

    // --- Error mapping: every error that leaves a session is a CameraSourceError.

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
};

}  // namespace tavo
