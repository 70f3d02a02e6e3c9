// The entry points the core binds by name. Each one catches everything: no
// exception may cross into the core.

#include "camera-sdk/include/DZSDK/DzAdaptorPlugin.hpp"
#include "camera-sdk/include/DZSDK/DzExport.hpp"
#include "plugins/ptp-ip/CameraRecords.hpp"
#include "plugins/ptp-ip/ConnectRegistry.hpp"
#include "plugins/ptp-ip/HostKeyFingerprint.hpp"
#include "plugins/ptp-ip/PtpIpDeviceConnection.hpp"
#include "plugins/ptp-ip/SshLink.hpp"
#include "plugins/ptp-ip/SsdpCameraFinder.hpp"

#include <chrono>
#include <cstring>
#include <memory>
#include <random>

namespace {

using namespace ptpip::plugin;
namespace E = DZSDK::DzErrorCode;

constexpr auto kFingerprintTimeout = std::chrono::seconds(10);
constexpr auto kDefaultSearchTime = std::chrono::seconds(3);

// Needs room for the text and its terminator: a 5-character name needs size 6 or more; otherwise
// nothing is written and false is returned.
bool writeText(char* buffer, std::uint32_t size, const char* text) {
    const std::size_t n = std::strlen(text);
    if (buffer == nullptr || size <= n)
        return false;
    std::memcpy(buffer, text, n + 1);
    return true;
}

// Fills each byte from std::random_device; used when the core supplies no usable application GUID.
ptpip::Guid randomGuid() {
    std::random_device device;
    ptpip::Guid guid{};
    for (auto& byte : guid)
        byte = static_cast<std::uint8_t>(device());
    return guid;
}

// Checks the record, credentials and trusted fingerprint in that order, builds the link settings,
// runs open() while the connection is listed in ConnectRegistry, and on success hands the
// connection to the core. Every failure returns nullptr and reports its code through info->error
// when info is given.
DZSDK::IDeviceConnection* connect(DZSDK::CameraObjectInfo* record, DZSDK::LjCoreInfo* core,
                                  DZSDK::ConnectionInfo* info, std::uint32_t mode, const char* userId, const char* userPassword,
                                  const char* fingerprint, std::uint32_t fingerprintSize) {
    auto fail = [&](DZSDK::DzError code) -> DZSDK::IDeviceConnection* {
        if (info != nullptr)
            info->error = code;
        return nullptr;
    };
    if (record == nullptr)
        return fail(E::Generic_InvalidParameter);
    const auto endpoint = endpointOf(*record);
    if (!endpoint)
        return fail(E::Generic_InvalidParameter);
    // Only a record whose sshSupport is exactly 1 is accepted.
    if (record->sshSupport != 1)
        return fail(E::Connect_SSH_NotSupported);
    if (userId == nullptr || userPassword == nullptr || *userId == '\0' || *userPassword == '\0')
        return fail(E::Connect_SSH_InvalidParameter);
    const std::string_view trusted = trimmedFingerprint(fingerprint, fingerprintSize);
    // Without a trusted key there is nothing the camera could match.
    if (trusted.empty())
        return fail(E::Connect_SSH_ServerAuthenticationFailed);

    LinkSettings settings;
    settings.host = endpoint->host;
    settings.sshPort = endpoint->sshPort;
    settings.ptpPort = endpoint->ptpPort;
    settings.user = userId;
    settings.password = userPassword;
    settings.trustedFingerprint = std::string(trusted);
    settings.guid = initiatorGuid(info != nullptr ? info->appGuid : nullptr).value_or(randomGuid());
    settings.friendlyName = initiatorName(info);

    auto connection = std::make_unique<PtpIpDeviceConnection>(std::move(settings), mode);
    // Listed only for the duration of open(), so a CancelConnection from another thread reaches
    // this connection while it is still alive, and is removed before Terminate or release.
    ConnectRegistry::shared().add(core, connection.get());
    const DZSDK::DzError result = connection->open();
    ConnectRegistry::shared().remove(core, connection.get());
    if (result != E::None) {
        // The failed connection is terminated here, and the unique_ptr then destroys it.
        connection->Terminate();
        return fail(result);
    }
    if (info != nullptr) {
        // Logging in with the camera's own credentials is its acceptance of
        // this computer.
        info->error = 0;
        info->accepted = 1;
        info->rejectReason = 0;
        // Zeroed first and copied at most size minus one bytes, so the last byte always stays a
        // terminator.
        std::memset(info->cameraGuid, 0, sizeof info->cameraGuid);
        std::memcpy(info->cameraGuid, endpoint->cameraGuid.data(),
                    std::min(endpoint->cameraGuid.size(), sizeof info->cameraGuid - 1));
    }
    // Ownership passes to the core; ReleaseConnection terminates and deletes it.
    return connection.release();
}

} // namespace

DZSDK_EXTERN_C DZSDK_API void Init() {}

DZSDK_EXTERN_C DZSDK_API void Release() {}

DZSDK_EXTERN_C DZSDK_API bool GetConnectionTypeName(char* buffer, std::uint32_t size) {
    return writeText(buffer, size, kConnectionTypeName);
}

DZSDK_EXTERN_C DZSDK_API bool GetAdaptorName(char* buffer, std::uint32_t size) {
    return writeText(buffer, size, kAdaptorName);
}

// Opens an SSH link with a ten-second deadline just to read the camera's host-key fingerprint,
// then disconnects; a zero port means the default SSH port.
DZSDK_EXTERN_C DZSDK_API std::uint32_t GetFingerprint(std::uint32_t ipv4, std::uint16_t sshPort, char* buffer,
                                                      std::uint32_t size, std::uint32_t* length,
                                                      std::uint32_t /*logSettings*/) {
    try {
        // Zeroed first so the caller sees length 0 on every failure after this point.
        if (length != nullptr)
            *length = 0;
        if (buffer == nullptr || length == nullptr || ipv4 == 0)
            return E::Generic_InvalidParameter;
        SshLink link;
        const auto deadline = Clock::now() + kFingerprintTimeout;
        DZSDK::DzError result =
            link.connect(ipv4Text(ipv4), sshPort != 0 ? sshPort : kDefaultSshPort, deadline, nullptr);
        if (result != E::None)
            return result;
        std::string fingerprint;
        result = link.hostKeyFingerprint(fingerprint);
        link.disconnect();
        if (result != E::None)
            return result;
        // A fingerprint exactly as long as the buffer is copied without a terminator; *length
        // still gives its size, e.g. 50 characters in 50 bytes.
        if (fingerprint.size() > size)
            return E::Connect_SSH_GetFingerprintFailed;
        std::memcpy(buffer, fingerprint.data(), fingerprint.size());
        if (fingerprint.size() < size)
            buffer[fingerprint.size()] = '\0';
        *length = static_cast<std::uint32_t>(fingerprint.size());
        return E::None;
    } catch (...) {
        return E::Connect_SSH_GetFingerprintFailed;
    }
}

// Listens waitTime seconds for cameras, or three seconds when it is 0, and returns their count
// with a new[] array the caller must pass back to ReleaseEnum with that same count.
DZSDK_EXTERN_C DZSDK_API std::uint32_t EnumCameraObjects(DZSDK::CameraObjectInfo** records, std::uint8_t waitTime,
                                                         std::uint8_t /*flag*/, std::uint32_t /*logSettings*/) {
    try {
        if (records == nullptr)
            return 0;
        *records = nullptr;
        const std::chrono::milliseconds listen =
            waitTime != 0 ? std::chrono::seconds(waitTime) : std::chrono::milliseconds(kDefaultSearchTime);
        const auto cameras = SsdpCameraFinder(SsdpCameraFinder::destinationFromEnvironment()).search(listen);
        if (cameras.empty())
            return 0;
        auto* array = new DZSDK::CameraObjectInfo[cameras.size()];
        for (std::size_t i = 0; i < cameras.size(); ++i)
            fillRecord(array[i], cameras[i]);
        *records = array;
        return static_cast<std::uint32_t>(cameras.size());
    } catch (...) {
        return 0;
    }
}

// Releases each record's own contents before freeing the array itself.
DZSDK_EXTERN_C DZSDK_API void ReleaseEnum(DZSDK::CameraObjectInfo* records, std::uint32_t count) {
    if (records == nullptr)
        return;
    for (std::uint32_t i = 0; i < count; ++i)
        releaseRecord(records[i]);
    delete[] records;
}

// Only the first ConnectionInfo that info points to is used; an exception becomes Connect_Connect
// on it.
DZSDK_EXTERN_C DZSDK_API DZSDK::IDeviceConnection* Connect(DZSDK::CameraObjectInfo* record, DZSDK::LjCoreInfo* core,
                                                           DZSDK::ConnectionInfo** info, std::uint32_t mode,
                                                           const char* userId, const char* userPassword,
                                                           const char* fingerprint, std::uint32_t fingerprintSize,
                                                           std::uint16_t /*portOffset*/) {
    DZSDK::ConnectionInfo* request = info != nullptr ? *info : nullptr;
    try {
        return connect(record, core, request, mode, userId, userPassword, fingerprint, fingerprintSize);
    } catch (...) {
        if (request != nullptr)
            request->error = E::Connect_Connect;
        return nullptr;
    }
}

// The caller's pointer is cleared even if Terminate or delete threw, so it cannot be released
// twice; true means a connection was given.
DZSDK_EXTERN_C DZSDK_API bool ReleaseConnection(DZSDK::IDeviceConnection** connection) {
    if (connection == nullptr || *connection == nullptr)
        return false;
    try {
        (*connection)->Terminate();
        delete *connection;
    } catch (...) {
    }
    *connection = nullptr;
    return true;
}

// A false cancel flag does nothing; otherwise true only when a connect for that core was in
// progress and was told to stop.
DZSDK_EXTERN_C DZSDK_API bool CancelConnection(bool cancel, DZSDK::LjCoreInfo* core) {
    if (!cancel)
        return false;
    try {
        return ConnectRegistry::shared().cancel(core);
    } catch (...) {
        return false;
    }
}
