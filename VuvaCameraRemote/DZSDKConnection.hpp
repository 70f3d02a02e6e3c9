#pragma once

#include "VuvaCameraRemote/DZSDKBatteryReading.hpp"
#include "VuvaCameraRemote/DZSDKConnectionDelegate.hpp"
#include "VuvaCameraRemote/DZSDKContent.hpp"
#include "VuvaCameraRemote/DZSDKControlMode.hpp"
#include "VuvaCameraRemote/DZSDKError.hpp"
#include "VuvaCameraRemote/DZSDKFolder.hpp"

#include "camera-sdk/include/DZSDK/DzSDK.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavo {

class DZSDKCallbackShim;
class SDKCallQueue;

// The bridge object of one camera: owns the SDK camera object made for it,
// the device handle of its one connection attempt and the callback object.
// Every operation but isConnected() and contentsBytesArrived() runs on the
// SDK queue; none throws.
//
// Its end disconnects a still-connected device, releases the device, then the
// camera object, and destroys the callback object last, so no SDK thread can
// call into a destroyed callback. The end always runs on the SDK queue,
// whichever thread drops the last reference: a callback thread of the SDK
// must never release its own session.
class DZSDKConnection {
public:
    // The connection of a network camera, not yet connected; none on failure.
    // `macAddress` takes six hex bytes joined by ":" or "-"; none or empty
    // passes six zero bytes.
    static std::shared_ptr<DZSDKConnection> make(std::string_view modelName, std::string_view ipv4Address,
                                                 const std::optional<std::string>& macAddress, bool sshRequired,
                                                 std::optional<DZSDKError>* error);
    // The same, ending on `queue` (tests give their own).
    static std::shared_ptr<DZSDKConnection> make(std::string_view modelName, std::string_view ipv4Address,
                                                 const std::optional<std::string>& macAddress, bool sshRequired,
                                                 std::optional<DZSDKError>* error, SDKCallQueue& queue);

    ~DZSDKConnection();
    DZSDKConnection(const DZSDKConnection&) = delete;
    DZSDKConnection& operator=(const DZSDKConnection&) = delete;

    // Sets the delegate, held weakly. Only before connecting: callbacks read
    // it without a lock, so it is fixed from then on (a later call is refused).
    bool setDelegate(const std::shared_ptr<DZSDKConnectionDelegate>& delegate);

    // True between the SDK's connected and disconnected callbacks; any thread.
    bool isConnected() const { return connected_.load(); }

    std::optional<std::string> fetchHostFingerprintReturningError(std::optional<DZSDKError>* error);
    bool connectWithMode(std::int64_t mode, bool reconnecting, const std::optional<std::string>& username,
                         const std::optional<std::string>& password, const std::optional<std::string>& fingerprint,
                         std::optional<DZSDKError>* error);
    void disconnect();
    bool sendPowerOffReturningError(std::optional<DZSDKError>* error);
    std::optional<std::string> readSoftwareVersionReturningError(std::optional<DZSDKError>* error);
    std::optional<DZSDKBatteryReading> readBatteryReturningError(std::optional<DZSDKError>* error);
    // None on failure; false when the camera gave no value.
    std::optional<bool> readContentsTransferEnabledReturningError(std::optional<DZSDKError>* error);
    bool setSaveDirectory(const std::filesystem::path& directory, std::optional<DZSDKError>* error);
    bool setPartialTransferBufferMegabytes(std::uint32_t megabytes, std::optional<DZSDKError>* error);
    std::optional<std::vector<DZSDKFolder>> dateFoldersReturningError(std::optional<DZSDKError>* error);
    std::optional<std::vector<std::uint32_t>> contentHandlesInFolder(std::uint32_t folderHandle,
                                                                     std::optional<DZSDKError>* error);
    std::optional<DZSDKContent> contentDetailsForHandle(std::uint32_t handle, std::optional<DZSDKError>* error);
    std::optional<std::vector<std::uint8_t>> thumbnailForHandle(std::uint32_t handle, DZSDKImageFormat* format,
                                                                std::optional<DZSDKError>* error);
    // The bytes of contents transfers that have arrived in this session,
    // modulo 2^32, counted as they arrive; none when the SDK cannot tell.
    // Unlike the other operations it may run on any thread: the SDK answers
    // it at once, even while a piece is being read, so a busy SDK queue
    // cannot hold up the watch on a slow transfer.
    std::optional<std::uint32_t> contentsBytesArrived() const;
    // Asks the SDK to pull the original into `directory` under `fileName`,
    // reduced to a safe base name first; refused when nothing safe is left.
    bool pullOriginalContentWithHandle(std::uint32_t handle, const std::filesystem::path& directory,
                                       std::string_view fileName, std::optional<DZSDKError>* error);

    // The base name a pulled file may be written under: the last path
    // component, without control and bidirectional formatting characters;
    // none for "", "." and "..".
    static std::optional<std::string> safeBaseName(std::string_view fileName);

    // --- The callback path (called by the shim on SDK threads).
    void handleConnected();
    void handleDisconnected(std::uint32_t code);
    void handleError(std::uint32_t code);
    void handleWarning(std::uint32_t code);
    void handlePropertyChanged(std::uint32_t count, const std::uint32_t* codes);
    void handleTransferNotify(std::uint32_t notify, std::uint32_t handle, const char* fileName);

    // Connections of the process that hold an SDK device (connected, or
    // not yet released); none may be left when the SDK is shut down.
    static int devicesHeld();

private:
    DZSDKConnection() = default;
    bool requireDevice(std::string_view operation, std::optional<DZSDKError>* error) const;
    std::shared_ptr<DZSDKConnectionDelegate> currentDelegate() const { return delegate_.lock(); }

    DZSDK::IDzCameraObjectInfo* objectInfo_ = nullptr;
    DZSDK::DzDeviceHandle device_ = 0;
    std::unique_ptr<DZSDKCallbackShim> callback_;
    std::atomic<bool> connected_{false};
    // Written only before the first connect; read by callbacks after it.
    std::weak_ptr<DZSDKConnectionDelegate> delegate_;
    bool connectStarted_ = false;
};

}  // namespace tavo
