#pragma once

#include "VuvaCameraRemote/DZSDKFunctions.hpp"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tavo::testing {

// A camera object of the fake SDK with the texts a scan reports.
struct FakeCameraTexts {
    const char* model = "VCE-7M4";
    const char* name = "Camera";
    const char* connectionType = "IP";
    const char* ipAddress = "10.0.0.5";
    const char* macAddress = "00:11:22:33:44:55";
    const char* pairingNecessity = "NotNeeded";
    std::uint32_t ssh = 1;
};

struct FakeProperty {
    FakeProperty(std::uint32_t c, std::uint32_t type, std::uint64_t v,
                 std::optional<std::vector<std::uint16_t>> t = std::nullopt)
        : code(c), valueType(type), value(v), text(std::move(t)) {}

    std::uint32_t code = 0;
    std::uint32_t valueType = 0;
    std::uint64_t value = 0;
    std::optional<std::vector<std::uint16_t>> text;  // first unit the count
};

struct FakeFolder {
    std::uint32_t handle = 0;
    const char* name = nullptr;
};

// The SDK core's exported functions as plain functions over one process-wide
// script. Tests set what each call answers and read back what was called.
struct FakeSDK {
    // The callback object of the last connect, reached the way the core reaches
    // it: while a test calls into it, the bridge cannot release the device (and
    // destroy the object); once the device is released, calls go nowhere, as a
    // real core sends nothing after ReleaseDevice.
    class CallbackAccess {
    public:
        CallbackAccess(std::recursive_mutex& mutex, DZSDK::IDeviceCallback* callback) : lock_(mutex), callback_(callback) {}
        DZSDK::IDeviceCallback* operator->() const;
        DZSDK::IDeviceCallback* get() const { return callback_; }
        explicit operator bool() const { return callback_ != nullptr; }

    private:
        std::unique_lock<std::recursive_mutex> lock_;
        DZSDK::IDeviceCallback* callback_;
    };

    static FakeSDK& shared();
    static DZSDKFunctions table();
    // Clears the script and installs the table in the bridge.
    static FakeSDK& reset();

    // Calls in order, e.g. "Init(0)", "Disconnect(7)", "ReleaseDevice(7)", "CameraRelease".
    CallbackAccess callback() { return CallbackAccess(callbackMutex_, callback_); }
    bool hasCallback() const;
    void setCallback(DZSDK::IDeviceCallback* callback);

    std::vector<std::string> calls() const;
    std::size_t callCount() const;
    void record(std::string call);
    bool called(const std::string& call) const;

    // Camera objects made by CreateCameraObjectInfoEthernetConnection and not yet released.
    std::atomic<int> liveObjects{0};

    std::uint32_t version = 0x02020000;
    bool initResult = true;

    DZSDK::DzError enumResult = 0;
    bool enumFindsList = true;
    std::vector<std::optional<FakeCameraTexts>> enumCameras;  // none = an empty slot

    DZSDK::DzError createResult = 0;
    bool createGivesObject = true;
    std::uint32_t createdModel = 0;
    std::uint32_t createdIPv4 = 0;
    std::vector<std::uint8_t> createdMAC;
    std::uint32_t createdSSH = 0;

    DZSDK::DzError fingerprintResult = 0;
    std::string fingerprint = "SHA256:abc";
    std::optional<std::uint32_t> fingerprintReportedLength;

    DZSDK::DzError connectResult = 0;
    DZSDK::DzDeviceHandle nextHandle = 7;
    std::uint32_t connectMode = 99;
    std::uint32_t connectReconnect = 99;
    std::string connectUser, connectPassword, connectFingerprint;
    std::uint32_t connectFingerprintLength = 0;

    bool releaseDeviceRanOnQueue = false;  // whether the last ReleaseDevice ran on the SDK queue

    DZSDK::DzError propertiesResult = 0;
    std::vector<FakeProperty> properties;
    std::vector<std::uint32_t> requestedCodes;

    std::vector<DZSDK::DzError> commandResults;  // answers of SendCommand in order (0 when empty)
    DZSDK::DzError settingResult = 0;
    // The core's count of transfer bytes arrived (read without being recorded
    // as a call); none answers that the core cannot tell.
    std::atomic<std::int64_t> bytesArrived{-1};
    DZSDK::DzError saveInfoResult = 0;

    DZSDK::DzError folderResult = 0;
    std::deque<DZSDK::DzError> folderResults;  // answered first, one per call
    std::vector<FakeFolder> folders;
    DZSDK::DzError handlesResult = 0;
    std::vector<std::uint32_t> handles;
    DZSDK::DzError detailResult = 0;
    std::map<std::uint32_t, DZSDK::DzError> detailResults;  // per handle, before detailResult

    DZSDK::DzError thumbnailResult = 0;
    std::vector<std::uint8_t> thumbnail;  // image bytes; the block gets a 4-byte offset first
    std::optional<std::uint32_t> thumbnailReportedSize;
    std::uint16_t thumbnailFileType = 1;

    DZSDK::DzError pullResult = 0;
    std::string pullFolder;
    std::optional<std::string> pullName;

private:
    mutable std::recursive_mutex callbackMutex_;
    DZSDK::IDeviceCallback* callback_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

}  // namespace tavo::testing
