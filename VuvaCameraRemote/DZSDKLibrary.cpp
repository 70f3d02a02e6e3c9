/*
 * Runs the process-wide side of the SDK. A lock-guarded flag makes start and shutdown idempotent,
 * and the function table every SDK call goes through lives here. The network scan copies each
 * found camera into a description before handing the SDK's list back. Camera strings pass through
 * DZSDKStringFromUTF8, which turns null or invalid UTF-8 into an empty string, and every step is
 * timed and logged through DZSDKLog.
 */
#include "VuvaCameraRemote/DZSDKLibrary.hpp"

#include "TavoRuntime/UnicodeText.hpp"
#include "VuvaCameraRemote/DZSDKCallbackShim.hpp"
#include "VuvaCameraRemote/DZSDKConnection.hpp"
#include "camera-sdk/tables/DzDebugString.hpp"

#include <chrono>
#include <mutex>

namespace tavo {
namespace {

using Steady = std::chrono::steady_clock;

// Allocated once and never deleted, so the lock still works if start or shutdown runs during
// static destruction.
std::mutex& startMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

bool sdkStarted = false;  // guarded by startMutex()

// Never deleted, like the mutex; it starts with every entry null until setFunctions copies a table
// over it.
DZSDKFunctions& functionTable() {
    static auto* table = new DZSDKFunctions;
    return *table;
}

}  // namespace

std::string DZSDKStringFromUTF8(const char* text) {
    if (!text) return {};
    std::string_view view(text);
    // The whole text is dropped, not repaired, when any byte sequence in it is invalid.
    return isValidUTF8(view) ? std::string(view) : std::string();
}

void DZSDKLibrary::setFunctions(const DZSDKFunctions& functions) { functionTable() = functions; }

const DZSDKFunctions& DZSDKLibrary::functions() { return functionTable(); }

void DZSDKLibrary::setLogHandler(DZSDKLogHandler handler) { DZSDKSetLogHandler(std::move(handler)); }

bool DZSDKLibrary::startReturningError(std::optional<DZSDKError>* error) {
    std::lock_guard lock(startMutex());
    // A second start succeeds without calling Init again, so callers may start more than once.
    if (sdkStarted) {
        DZSDKLog(DZSDKLogLevelDebug, "Init: already initialised, SDK {}", versionString());
        return true;
    }
    const auto start = Steady::now();
    // sdkStarted is set only on success, so a failed Init can be tried again by a later start.
    if (functions().Init(0)) {
        sdkStarted = true;
        DZSDKLog(DZSDKLogLevelInfo, "Init: SDK {} initialised in {:.0f} ms", versionString(), DZSDKMilliseconds(start));
        return true;
    }
    DZSDKLog(DZSDKLogLevelError, "Init failed after {:.0f} ms", DZSDKMilliseconds(start));
    DZSDKSetBridgeError(error, "Ziroro Raruze ZUD Init() failed");
    return false;
}

void DZSDKLibrary::shutdown() {
    std::lock_guard lock(startMutex());
    if (!sdkStarted) {
        DZSDKLog(DZSDKLogLevelDebug, "Release: SDK was not initialised, nothing to do");
        return;
    }
    // The SDK ends whatever it still holds, but the application ends every
    // connection first and never releases the SDK under a call or a callback.
    if (const int held = DZSDKConnection::devicesHeld(), busy = DZSDKCallbackShim::callbacksInFlight();
        held > 0 || busy > 0) {
        DZSDKLog(DZSDKLogLevelError, "Release: {} device(s) still held and {} callback(s) in progress", held, busy);
    }
    // Held devices or busy callbacks are only logged; Release still runs and the flag is cleared.
    const auto start = Steady::now();
    functions().Release();
    sdkStarted = false;
    DZSDKLog(DZSDKLogLevelInfo, "Release: SDK released in {:.0f} ms", DZSDKMilliseconds(start));
}

std::string DZSDKLibrary::versionString() {
    // Major, minor and patch are the top three bytes and the low byte is dropped, so 0x01020304
    // reads "1.2.3".
    const std::uint32_t v = functions().GetSDKVersion();
    return std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 0xFF) + "." + std::to_string((v >> 8) & 0xFF);
}

std::optional<std::vector<DZSDKCameraDescription>> DZSDKLibrary::enumerateCamerasReturningError(
    std::optional<DZSDKError>* error) {
    DZSDKLog(DZSDKLogLevelInfo, "EnumCameraObjects: starting the network scan (blocks about 26 s)");
    const auto start = Steady::now();
    DZSDK::IDzEnumCameraObjectInfo* enumeration = nullptr;
    const DZSDK::DzError code = functions().EnumCameraObjects(&enumeration, 3);
    if (code != 0) {
        DZSDKLog(DZSDKLogLevelError, "EnumCameraObjects failed: {} after {:.0f} ms", DZSDKErrorName(code),
                 DZSDKMilliseconds(start));
        DZSDKSetError(error, code, "EnumCameraObjects");
        // A list handed out with a failure still belongs to us.
        if (enumeration) enumeration->Release();
        return std::nullopt;
    }
    std::vector<DZSDKCameraDescription> cameras;
    if (enumeration) {
        const std::uint32_t count = enumeration->GetCount();
        cameras.reserve(count);
        for (std::uint32_t index = 0; index < count; ++index) {
            const DZSDK::IDzCameraObjectInfo* camera = enumeration->GetCameraObjectInfo(index);
            // A null entry is skipped, so fewer cameras than GetCount() may come back.
            if (!camera) continue;
            // sshRequired is true only when the SDK reports exactly 1; any other value reads as
            // not required.
            DZSDKCameraDescription description{
                DZSDKStringFromUTF8(camera->GetModel()),          DZSDKStringFromUTF8(camera->GetName()),
                DZSDKStringFromUTF8(camera->GetConnectionTypeName()), DZSDKStringFromUTF8(camera->GetIPAddressChar()),
                DZSDKStringFromUTF8(camera->GetMACAddressChar()), DZSDKStringFromUTF8(camera->GetPairingNecessity()),
                camera->GetSSHsupport() == 1,
            };
            DZSDKLog(DZSDKLogLevelDebug, "EnumCameraObjects: found {} '{}' via {} ip={} mac={} pairing={} ssh={}",
                     description.model, description.name, description.connectionType, description.ipAddress,
                     description.macAddress, description.pairingNecessity, description.sshRequired ? "on" : "off");
            cameras.push_back(std::move(description));
        }
        // Released only after every field has been copied out of its entries.
        enumeration->Release();
    }
    DZSDKLog(DZSDKLogLevelInfo, "EnumCameraObjects: {} camera(s) in {:.0f} ms", cameras.size(), DZSDKMilliseconds(start));
    // An empty vector, not none, when the scan succeeded but the list was null or empty.
    return cameras;
}

bool DZSDKLibrary::isModelSupported(std::string_view modelCode) {
    // A negative id from the SDK's model table marks an unknown model code.
    const bool known = DzCameraDeviceModelIdCode(std::string(modelCode)) >= 0;
    DZSDKLog(DZSDKLogLevelDebug, "isModelSupported '{}': {}", modelCode, known ? "yes" : "no");
    return known;
}

}  // namespace tavo
