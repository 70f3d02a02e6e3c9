/*
 * Wraps one SDK camera session. make() checks the model, IPv4 and MAC text, builds the SDK camera
 * object, and returns a shared_ptr whose deleter hands destruction to the SDK call queue.
 * connectWithMode() opens the device handle, and the result arrives later through the callback
 * shim, which calls the handle* methods; these forward to the delegate. Each device operation
 * first checks for a handle with requireDevice, makes one timed SDK call, logs it, and fills the
 * optional error. setDelegate must come before connecting, and every device call needs a handle
 * from a successful connectWithMode.
 */
#include "VuvaCameraRemote/DZSDKConnection.hpp"

#include "TavoRuntime/UnicodeText.hpp"
#include "VuvaCameraRemote/DZSDKCallbackShim.hpp"
#include "VuvaCameraRemote/DZSDKCameraDescription.hpp"
#include "VuvaCameraRemote/DZSDKLibrary.hpp"
#include "VuvaCameraRemote/DZSDKLog.hpp"
#include "VuvaCameraRemote/VuvaSDKSupport.hpp"
#include "camera-sdk/tables/DzDebugString.hpp"

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace tavo {
namespace {

using Steady = std::chrono::steady_clock;

// Property codes, a command and a setting key passed to the SDK exactly as written; their meaning
// lies with the SDK, and this file only compares and forwards them.
constexpr std::uint32_t kPropertySoftwareVersion = 0x751;
constexpr std::uint32_t kPropertyBatteryRemain = 0x702;
constexpr std::uint32_t kPropertyBatteryLevel = 0x703;
constexpr std::uint32_t kPropertyContentsTransferStatus = 0x726;
constexpr std::uint32_t kCommandPowerOff = 19;
constexpr std::uint32_t kSettingPartialBuffer = 6;
// The two notify values handleTransferNotify tells apart; any other notify value is reported to
// the delegate as a transfer failure.
constexpr std::uint32_t kTransferStarted = 0x20025;
constexpr std::uint32_t kTransferComplete = 0x20026;
// Bounds the fingerprint text: a reported length of 512 or more is cut to 511 bytes.
constexpr std::size_t kFingerprintBufferSize = 512;
// Every thumbnail read allocates and zero-fills this many bytes (1 MiB), and the bytes are copied
// out only when they lie wholly inside this buffer.
constexpr std::uint32_t kThumbnailBufferSize = 1'048'576;

// Function table of the loaded SDK library; contentsBytesArrived checks its GetDeviceSetting entry
// for null before calling it.
const DZSDKFunctions& sdk() { return DZSDKLibrary::functions(); }

// Prints a device handle as a plain integer in log lines.
unsigned long long deviceText(DZSDK::DzDeviceHandle device) { return static_cast<unsigned long long>(device); }

// UTF-16 units as UTF-8; unpaired surrogates become U+FFFD.
std::string utf8FromUTF16(const std::uint16_t* units, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t c = units[i];
        // A high surrogate followed by a low one forms one code point, e.g. 0xD83D 0xDE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the pre-increment consumes the second
        // unit.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A low surrogate on its own, or a high surrogate that is last or not followed by a
            // low one, becomes U+FFFD.
            c = 0xFFFD;
        }
        // Picks the 1-to-4-byte UTF-8 form by range, e.g. 0xE9 becomes 0xC3 0xA9 (0xC0 | 3, 0x80 |
        // 0x29).
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A property array handed out by the SDK, given back when the read ends.
class PropertyRead {
public:
    // Copies the codes into a vector so the SDK gets a contiguous pointer; on failure code_ holds
    // the SDK error and properties_ may stay null.
    PropertyRead(DZSDK::DzDeviceHandle device, std::initializer_list<std::uint32_t> codes) : device_(device) {
        const std::vector<std::uint32_t> list(codes);
        code_ = sdk().GetSelectDeviceProperties(device, static_cast<std::uint32_t>(list.size()), list.data(),
                                                &properties_, &count_);
    }
    // Gives the array back only if the SDK handed one out; copying is deleted so it is given back
    // exactly once.
    ~PropertyRead() {
        if (properties_) sdk().ReleaseDeviceProperties(device_, properties_);
    }
    PropertyRead(const PropertyRead&) = delete;
    PropertyRead& operator=(const PropertyRead&) = delete;

    DZSDK::DzError code() const { return code_; }
    // Zero when no array came back or the SDK reported a negative count, so loops and the count()
    // >= 1 checks never index a null array.
    std::int32_t count() const { return properties_ && count_ > 0 ? count_ : 0; }
    // No bounds check; callers index only below count().
    const DZSDK::DzDeviceProperty& operator[](std::int32_t index) const { return properties_[index]; }

private:
    DZSDK::DzDeviceHandle device_;
    DZSDK::DzError code_ = 0;
    DZSDK::DzDeviceProperty* properties_ = nullptr;
    std::int32_t count_ = 0;
};

}  // namespace

// Same as the overload below, using the process-wide SDK call queue.
std::shared_ptr<DZSDKConnection> DZSDKConnection::make(std::string_view modelName, std::string_view ipv4Address,
                                                       const std::optional<std::string>& macAddress, bool sshRequired,
                                                       std::optional<DZSDKError>* error) {
    return make(modelName, ipv4Address, macAddress, sshRequired, error, SDKCallQueue::shared());
}

// Checks the arguments in order (model, IPv4, MAC) before any SDK call; each failure logs, sets a
// bridge error and returns nullptr.
std::shared_ptr<DZSDKConnection> DZSDKConnection::make(std::string_view modelName, std::string_view ipv4Address,
                                                       const std::optional<std::string>& macAddress, bool sshRequired,
                                                       std::optional<DZSDKError>* error, SDKCallQueue& queue) {
    DZSDKLog(DZSDKLogLevelInfo, "CreateCameraObjectInfoEthernetConnection: model={} ip={} mac={} ssh={}", modelName,
             ipv4Address, macAddress ? *macAddress : std::string("(none)"), sshRequired ? "on" : "off");

    // A negative code means the model text is not one the SDK table knows.
    const std::int32_t modelCode = DzCameraDeviceModelIdCode(std::string(modelName));
    if (modelCode < 0) {
        DZSDKLog(DZSDKLogLevelError, "CreateCameraObjectInfoEthernetConnection: unknown Vuva model code '{}'", modelName);
        DZSDKSetBridgeError(error, "Unknown Vuva model code '" + std::string(modelName) + "'");
        return nullptr;
    }

    in_addr address{};
    // inet_pton returns 1 only for a well-formed dotted IPv4 address; the resulting s_addr, in
    // network byte order, is passed to the SDK unchanged.
    if (::inet_pton(AF_INET, std::string(ipv4Address).c_str(), &address) != 1) {
        DZSDKLog(DZSDKLogLevelError, "CreateCameraObjectInfoEthernetConnection: invalid IPv4 address '{}'", ipv4Address);
        DZSDKSetBridgeError(error, "Invalid IPv4 address '" + std::string(ipv4Address) + "'");
        return nullptr;
    }

    // When no MAC is given, or it is empty, the zero-filled array is passed as it is.
    std::uint8_t mac[6] = {};
    if (macAddress && !macAddress->empty()) {
        unsigned int v[6] = {};
        // The colon form is tried first and then the dash form; each group is read as hex, and
        // text after the sixth group is ignored.
        int filled = std::sscanf(macAddress->c_str(), "%x:%x:%x:%x:%x:%x", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
        if (filled != 6) {
            filled = std::sscanf(macAddress->c_str(), "%x-%x-%x-%x-%x-%x", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
        }
        if (filled != 6) {
            DZSDKLog(DZSDKLogLevelError, "CreateCameraObjectInfoEthernetConnection: invalid MAC address '{}'", *macAddress);
            DZSDKSetBridgeError(error, "Invalid MAC address '" + *macAddress + "'");
            return nullptr;
        }
        // Only the low byte of each group is kept, e.g. a group "1ff" gives 0xFF.
        for (int i = 0; i < 6; ++i) mac[i] = static_cast<std::uint8_t>(v[i] & 0xFF);
    }

    const auto start = Steady::now();
    DZSDK::IDzCameraObjectInfo* object = nullptr;
    const DZSDK::DzError code = sdk().CreateCameraObjectInfoEthernetConnection(
        &object, static_cast<std::uint32_t>(modelCode), address.s_addr, mac, sshRequired ? 1 : 0);
    // Fails on a non-zero code or on success without an object; an object the SDK did hand out is
    // released, so nothing leaks on failure.
    if (code != 0 || !object) {
        DZSDKLog(DZSDKLogLevelError, "CreateCameraObjectInfoEthernetConnection failed: {}{} after {:.0f} ms",
                 DZSDKErrorName(code), object ? "" : " (no object)", DZSDKMilliseconds(start));
        DZSDKSetError(error, code, "CreateCameraObjectInfoEthernetConnection");
        if (object) object->Release();
        return nullptr;
    }
    DZSDKLog(DZSDKLogLevelInfo, "CreateCameraObjectInfoEthernetConnection: camera object built in {:.0f} ms",
             DZSDKMilliseconds(start));

    // The deleter keeps a raw pointer to the queue, so the queue must outlive every connection
    // made with it.
    SDKCallQueue* endQueue = &queue;
    // Deletes at once when already on the queue's thread, otherwise posts the delete there; if
    // posting fails, it deletes on the current thread.
    std::shared_ptr<DZSDKConnection> connection(new DZSDKConnection(), [endQueue](DZSDKConnection* ending) {
        // The last reference may go on an SDK callback thread; the SDK must
        // not be asked to release a session from its own thread.
        if (endQueue->isCurrent() || !endQueue->post([ending] { delete ending; })) delete ending;
    });
    // The shim holds the connection only weakly, which avoids a reference cycle; it is built from
    // the finished shared_ptr because a weak_ptr needs one.
    connection->objectInfo_ = object;
    connection->callback_ = std::make_unique<DZSDKCallbackShim>(connection);
    return connection;
}

namespace {
// Device handles held across all connections: raised after each successful Connect and lowered
// when the destructor releases a device.
std::atomic<int> g_devicesHeld{0};
}  // namespace

int DZSDKConnection::devicesHeld() { return g_devicesHeld.load(); }

// Tears down in a fixed order: disconnect if still connected, release the device handle, release
// the camera object, and only then detach and destroy the shim, so SDK callbacks never reach a
// destroyed shim while the device exists.
DZSDKConnection::~DZSDKConnection() {
    if (device_ != 0) {
        if (connected_.load()) {
            DZSDKLog(DZSDKLogLevelWarning, "Releasing device {} while still connected; disconnecting first",
                     deviceText(device_));
            sdk().Disconnect(device_);
        }
        const auto start = Steady::now();
        sdk().ReleaseDevice(device_);
        DZSDKLog(DZSDKLogLevelInfo, "ReleaseDevice: device {} released in {:.0f} ms", deviceText(device_),
                 DZSDKMilliseconds(start));
        device_ = 0;
        g_devicesHeld.fetch_sub(1);
    }
    if (objectInfo_) {
        objectInfo_->Release();
        objectInfo_ = nullptr;
        DZSDKLog(DZSDKLogLevelDebug, "Camera object released");
    }
    if (callback_) {
        callback_->clearConnection();
        callback_.reset();
    }
}

// Refused once connectWithMode has been entered, even if Connect then failed, so the delegate is
// fixed before any callback can read it.
bool DZSDKConnection::setDelegate(const std::shared_ptr<DZSDKConnectionDelegate>& delegate) {
    if (connectStarted_) {
        DZSDKLog(DZSDKLogLevelWarning, "setDelegate: refused, the connection was already started");
        return false;
    }
    delegate_ = delegate;
    return true;
}

// Guard for every device operation. device_ is non-zero from a successful connectWithMode until
// destruction; disconnect does not clear it.
bool DZSDKConnection::requireDevice(std::string_view operation, std::optional<DZSDKError>* error) const {
    if (device_ != 0) return true;
    DZSDKLog(DZSDKLogLevelWarning, "{} called with no device (not connected)", operation);
    DZSDKSetBridgeError(error, "Not connected");
    return false;
}

// Uses the camera object rather than a device handle, so it works before connecting, e.g. to get
// the host key to pass as fingerprint to connectWithMode.
std::optional<std::string> DZSDKConnection::fetchHostFingerprintReturningError(std::optional<DZSDKError>* error) {
    DZSDKLog(DZSDKLogLevelInfo, "GetFingerprint: asking the camera for its SSH host key fingerprint");
    std::vector<char> buffer(kFingerprintBufferSize, 0);
    std::uint32_t length = 0;
    const auto start = Steady::now();
    const DZSDK::DzError code = sdk().GetFingerprint(objectInfo_, buffer.data(), &length);
    if (code != 0) {
        DZSDKLog(DZSDKLogLevelError, "GetFingerprint failed: {} after {:.0f} ms", DZSDKErrorName(code),
                 DZSDKMilliseconds(start));
        DZSDKSetError(error, code, "GetFingerprint");
        return std::nullopt;
    }
    // E.g. a reported length of 600 is cut to 511, leaving the last byte of the zeroed buffer
    // unread.
    if (length >= kFingerprintBufferSize) {
        DZSDKLog(DZSDKLogLevelWarning, "GetFingerprint: {} bytes reported, truncating to the buffer", length);
        length = kFingerprintBufferSize - 1;
    }
    DZSDKLog(DZSDKLogLevelInfo, "GetFingerprint: {} bytes in {:.0f} ms", length, DZSDKMilliseconds(start));
    std::string fingerprint(buffer.data(), length);
    // Text that is not valid UTF-8 gives an empty string returned as success, with no error set.
    return isValidUTF8(fingerprint) ? fingerprint : std::string();
}

// A connection opens at most once: after any successful Connect, device_ stays set even across
// disconnect, so a later call is refused and a new connection must be made.
bool DZSDKConnection::connectWithMode(std::int64_t mode, bool reconnecting, const std::optional<std::string>& username,
                                      const std::optional<std::string>& password,
                                      const std::optional<std::string>& fingerprint, std::optional<DZSDKError>* error) {
    if (device_ != 0) {
        DZSDKLog(DZSDKLogLevelWarning, "Connect: refused, a connection was already started (device {})",
                 deviceText(device_));
        DZSDKSetBridgeError(error, "Connection already started");
        return false;
    }
    // From here callbacks may read the delegate.
    connectStarted_ = true;
    // Absent credentials and fingerprint are passed as empty C strings, with the fingerprint's
    // byte length passed alongside.
    const std::string user = username.value_or("");
    const std::string secret = password.value_or("");
    const std::string hostKey = fingerprint.value_or("");
    DZSDKLog(DZSDKLogLevelInfo, "Connect: mode={} reconnecting={} credentials={} fingerprint={}", mode,
             reconnecting ? "on" : "off", user.empty() ? "none" : "given", hostKey.empty() ? "none" : "given");
    // ContentsTransfer maps to 1, RemoteTransfer to 2, and any other mode value to 0.
    const std::uint32_t openMode = mode == DZSDKControlModeContentsTransfer ? 1u
                                   : mode == DZSDKControlModeRemoteTransfer ? 2u
                                                                            : 0u;
    DZSDK::DzDeviceHandle handle = 0;
    const auto start = Steady::now();
    const DZSDK::DzError code =
        sdk().Connect(objectInfo_, callback_.get(), &handle, openMode, reconnecting ? 1 : 0, user.c_str(), secret.c_str(),
                      hostKey.c_str(), static_cast<std::uint32_t>(hostKey.size()), nullptr);
    if (code != 0) {
        DZSDKLog(DZSDKLogLevelError, "Connect failed: {} after {:.0f} ms", DZSDKErrorName(code), DZSDKMilliseconds(start));
        DZSDKSetError(error, code, "Connect");
        return false;
    }
    // The handle is stored only when Connect returns 0; success here means the request was
    // accepted, and connected_ becomes true only in handleConnected.
    device_ = handle;
    g_devicesHeld.fetch_add(1);
    DZSDKLog(DZSDKLogLevelInfo, "Connect: accepted in {:.0f} ms, device {}; completion comes by callback",
             DZSDKMilliseconds(start), deviceText(device_));
    return true;
}

// Asks the SDK to drop the link but keeps device_, so the destructor still releases the handle;
// connected_ is cleared when OnDisconnected reaches handleDisconnected.
void DZSDKConnection::disconnect() {
    if (device_ == 0) {
        DZSDKLog(DZSDKLogLevelDebug, "Disconnect: no device, nothing to do");
        return;
    }
    DZSDKLog(DZSDKLogLevelInfo, "Disconnect: device {}", deviceText(device_));
    const auto start = Steady::now();
    sdk().Disconnect(device_);
    DZSDKLog(DZSDKLogLevelInfo, "Disconnect: returned in {:.0f} ms; OnDisconnected follows", DZSDKMilliseconds(start));
}

// Sends a press (1) and a release (0) of the power command 50 ms apart. Only a failed press
// returns false; a failed release is logged and still returns true with no error set.
bool DZSDKConnection::sendPowerOffReturningError(std::optional<DZSDKError>* error) {
    if (!requireDevice("DZSDKConnection::sendPowerOffReturningError", error)) return false;
    DZSDKLog(DZSDKLogLevelInfo, "SendCommand(PowerOff, Down): device {}", deviceText(device_));
    auto start = Steady::now();
    DZSDK::DzError code = sdk().SendCommand(device_, kCommandPowerOff, 1);
    if (code != 0) {
        DZSDKLog(DZSDKLogLevelError, "SendCommand(PowerOff, Down) failed: {} after {:.0f} ms", DZSDKErrorName(code),
                 DZSDKMilliseconds(start));
        DZSDKSetError(error, code, "SendCommand(PowerOff)");
        return false;
    }
    DZSDKLog(DZSDKLogLevelInfo, "SendCommand(PowerOff, Down): queued in {:.0f} ms", DZSDKMilliseconds(start));
    // The camera reads the two presses as one button push; a short fixed pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    start = Steady::now();
    code = sdk().SendCommand(device_, kCommandPowerOff, 0);
    if (code != 0) {
        DZSDKLog(DZSDKLogLevelWarning, "SendCommand(PowerOff, Up) failed: {} after {:.0f} ms; the Down was queued, carrying on",
                 DZSDKErrorName(code), DZSDKMilliseconds(start));
        return true;
    }
    DZSDKLog(DZSDKLogLevelInfo,
             "SendCommand(PowerOff, Up): queued in {:.0f} ms; whether the camera turns off shows in what follows",
             DZSDKMilliseconds(start));
    return true;
}

// Reads one property and accepts only the value type compared below, with a string whose first
// 16-bit unit is its length and whose text units follow, e.g. {5, ...} gives five units.
std::optional<std::string> DZSDKConnection::readSoftwareVersionReturningError(std::optional<DZSDKError>* error) {
    if (!requireDevice("DZSDKConnection::readSoftwareVersionReturningError", error)) return std::nullopt;
    const auto start = Steady::now();
    const PropertyRead read(device_, {kPropertySoftwareVersion});
    if (read.code() != 0) {
        DZSDKLog(DZSDKLogLevelWarning, "GetSelectDeviceProperties(SoftwareVersion) failed: {} after {:.0f} ms",
                 DZSDKErrorName(read.code()), DZSDKMilliseconds(start));
        DZSDKSetError(error, read.code(), "GetSelectDeviceProperties(SoftwareVersion)");
        return std::nullopt;
    }
    std::optional<std::string> version;
    if (read.count() >= 1 && read[0].GetValueType() == 0xFFFF && read[0].GetCurrentStr()) {
        const std::uint16_t* text = read[0].GetCurrentStr();
        const std::uint16_t length = text[0];
        // A length of 0, or above 255, gives no version, and the call then fails with a bridge
        // error.
        if (length >= 1 && length <= 255) version = utf8FromUTF16(text + 1, length);
    }
    if (!version) {
        DZSDKLog(DZSDKLogLevelWarning, "GetSelectDeviceProperties(SoftwareVersion): no string value in {:.0f} ms",
                 DZSDKMilliseconds(start));
        DZSDKSetBridgeError(error, "The camera reported no software version");
        return std::nullopt;
    }
    DZSDKLog(DZSDKLogLevelInfo, "GetSelectDeviceProperties(SoftwareVersion): '{}' in {:.0f} ms", *version,
             DZSDKMilliseconds(start));
    return version;
}

// Both properties are read in one call and matched by code, so their order in the result does not
// matter; a missing property leaves its field as default-constructed.
std::optional<DZSDKBatteryReading> DZSDKConnection::readBatteryReturningError(std::optional<DZSDKError>* error) {
    if (!requireDevice("DZSDKConnection::readBatteryReturningError", error)) return std::nullopt;
    const auto start = Steady::now();
    const PropertyRead read(device_, {kPropertyBatteryRemain, kPropertyBatteryLevel});
    if (read.code() != 0) {
        DZSDKLog(DZSDKLogLevelError, "GetSelectDeviceProperties(BatteryRemain, BatteryLevel) failed: {} after {:.0f} ms",
                 DZSDKErrorName(read.code()), DZSDKMilliseconds(start));
        DZSDKSetError(error, read.code(), "GetSelectDeviceProperties(Battery)");
        return std::nullopt;
    }
    DZSDKBatteryReading reading;
    for (std::int32_t i = 0; i < read.count(); ++i) {
        const auto& property = read[i];
        if (property.GetCode() == kPropertyBatteryRemain) {
            // A value above 100 is ignored and leaves percent untouched; the level code is kept
            // raw.
            if (property.GetCurrentValue() <= 100) reading.percent = static_cast<std::int64_t>(property.GetCurrentValue());
        } else if (property.GetCode() == kPropertyBatteryLevel) {
            reading.levelCode = static_cast<std::uint32_t>(property.GetCurrentValue());
        }
    }
    DZSDKLog(DZSDKLogLevelInfo, "GetSelectDeviceProperties(Battery): {} propert{}, remain={} level=0x{:x} in {:.0f} ms",
             read.count(), read.count() == 1 ? "y" : "ies", reading.percent, reading.levelCode, DZSDKMilliseconds(start));
    return reading;
}

// An empty result is treated as off and returned as success; only the value 1 counts as on, so 2
// gives false.
std::optional<bool> DZSDKConnection::readContentsTransferEnabledReturningError(std::optional<DZSDKError>* error) {
    if (!requireDevice("DZSDKConnection::readContentsTransferEnabledReturningError", error)) return std::nullopt;
    const auto start = Steady::now();
    const PropertyRead read(device_, {kPropertyContentsTransferStatus});
    if (read.code() != 0) {
        DZSDKLog(DZSDKLogLevelError, "GetSelectDeviceProperties(ContentsTransferStatus) failed: {} after {:.0f} ms",
                 DZSDKErrorName(read.code()), DZSDKMilliseconds(start));
        DZSDKSetError(error, read.code(), "GetSelectDeviceProperties(ContentsTransferStatus)");
        return std::nullopt;
    }
    if (read.count() < 1) {
        DZSDKLog(DZSDKLogLevelWarning,
                 "GetSelectDeviceProperties(ContentsTransferStatus): the camera returned no value in {:.0f} ms; treating as off",
                 DZSDKMilliseconds(start));
        return false;
    }
    const std::uint64_t value = read[0].GetCurrentValue();
    DZSDKLog(DZSDKLogLevelDebug, "GetSelectDeviceProperties(ContentsTransferStatus): value={} ({}) in {:.0f} ms", value,
             value == 1 ? "on" : "off", DZSDKMilliseconds(start));
    return value == 1;
}

bool DZSDKConnection::setSaveDirectory(const std::filesystem::path& directory, std::optional<DZSDKError>* error) {
    if (!requireDevice("DZSDKConnection::setSaveDirectory", error)) return false;
    const std::string path = directory.string();
    const auto start = Steady::now();
    // The directory goes to the SDK as given, with an empty second string and -1; nothing checks
    // that the directory exists.
    const DZSDK::DzError code = sdk().SetSaveInfo(device_, path.c_str(), "", -1);
    if (code != 0) {
        DZSDKLog(DZSDKLogLevelError, "SetSaveInfo '{}' failed: {} after {:.0f} ms", path, DZSDKErrorName(code),
                 DZSDKMilliseconds(start));
        DZSDKSetError(error, code, "SetSaveInfo");
        return false;
    }
    DZSDKLog(DZSDKLogLevelInfo, "SetSaveInfo: save directory '{}' set in {:.0f} ms", path, DZSDKMilliseconds(start));
    return true;
}

// The size is passed unchanged; no range is checked here.
bool DZSDKConnection::setPartialTransferBufferMegabytes(std::uint32_t megabytes, std::optional<DZSDKError>* error) {
    if (!requireDevice("DZSDKConnection::setPartialTransferBufferMegabytes", error)) return false;
    const auto start = Steady::now();
    const DZSDK::DzError code = sdk().SetDeviceSetting(device_, kSettingPartialBuffer, megabytes);
    if (code != 0) {
        DZSDKLog(DZSDKLogLevelError, "SetDeviceSetting(PartialBuffer={} MB) failed: {} after {:.0f} ms", megabytes,
                 DZSDKErrorName(code), DZSDKMilliseconds(start));
        DZSDKSetError(error, code, "SetDeviceSetting(PartialBuffer)");
        return false;
    }
    DZSDKLog(DZSDKLogLevelInfo, "SetDeviceSetting(PartialBuffer): {} MB chunks in {:.0f} ms", megabytes,
             DZSDKMilliseconds(start));
    return true;
}

// Pollable and silent: no logging and no error; nullopt means no device, no GetDeviceSetting in
// the loaded library, or a failed call.
std::optional<std::uint32_t> DZSDKConnection::contentsBytesArrived() const {
    if (device_ == 0 || !sdk().GetDeviceSetting) return std::nullopt;
    std::uint32_t value = 0;
    if (sdk().GetDeviceSetting(device_, DZSDK::DzSettingKey_ContentsTransferArrived, &value) != 0) return std::nullopt;
    return value;
}

// Copies each folder's handle and name out of the SDK list and then gives the list back; a
// successful call with a null list gives an empty vector.
std::optional<std::vector<DZSDKFolder>> DZSDKConnection::dateFoldersReturningError(std::optional<DZSDKError>* error) {
    if (!requireDevice("DZSDKConnection::dateFoldersReturningError", error)) return std::nullopt;
    DZSDK::DzMtpFolderInfo* list = nullptr;
    std::uint32_t count = 0;
    const auto start = Steady::now();
    const DZSDK::DzError code = sdk().GetDateFolderList(device_, &list, &count);
    if (code != 0) {
        DZSDKLog(DZSDKLogLevelError, "GetDateFolderList failed: {} after {:.0f} ms", DZSDKErrorName(code),
                 DZSDKMilliseconds(start));
        DZSDKSetError(error, code, "GetDateFolderList");
        return std::nullopt;
    }
    std::vector<DZSDKFolder> folders;
    if (list) {
        folders.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            DZSDKFolder folder{list[i].GetHandle(), DZSDKStringFromUTF8(list[i].GetFolderName())};
            DZSDKLog(DZSDKLogLevelDebug, "GetDateFolderList: folder '{}' handle={}", folder.name, folder.handle);
            folders.push_back(std::move(folder));
        }
        sdk().ReleaseDateFolderList(device_, list);
    }
    DZSDKLog(DZSDKLogLevelInfo, "GetDateFolderList: {} folder(s) in {:.0f} ms", folders.size(), DZSDKMilliseconds(start));
    return folders;
}

// Copies the handles out before giving the SDK list back; a null list with success gives an empty
// vector.
std::optional<std::vector<std::uint32_t>> DZSDKConnection::contentHandlesInFolder(std::uint32_t folderHandle,
                                                                                  std::optional<DZSDKError>* error) {
    if (!requireDevice("DZSDKConnection::contentHandlesInFolder", error)) return std::nullopt;
    std::uint32_t* list = nullptr;
    std::uint32_t count = 0;
    const auto start = Steady::now();
    const DZSDK::DzError code = sdk().GetContentsHandleList(device_, folderHandle, &list, &count);
    if (code != 0) {
        DZSDKLog(DZSDKLogLevelError, "GetContentsHandleList(folder={}) failed: {} after {:.0f} ms", folderHandle,
                 DZSDKErrorName(code), DZSDKMilliseconds(start));
        DZSDKSetError(error, code, "GetContentsHandleList");
        return std::nullopt;
    }
    std::vector<std::uint32_t> handles;
    if (list) {
        handles.assign(list, list + count);
        sdk().ReleaseContentsHandleList(device_, list);
    }
    DZSDKLog(DZSDKLogLevelInfo, "GetContentsHandleList(folder={}): {} item(s) in {:.0f} ms", folderHandle, handles.size(),
             DZSDKMilliseconds(start));
    return handles;
}

// Fills a local info record and converts it with DZSDKContent::fromInfo, so the result holds no
// pointers into SDK memory.
std::optional<DZSDKContent> DZSDKConnection::contentDetailsForHandle(std::uint32_t handle,
                                                                     std::optional<DZSDKError>* error) {
    if (!requireDevice("DZSDKConnection::contentDetailsForHandle", error)) return std::nullopt;
    DZSDK::DzMtpContentsInfo info;
    const auto start = Steady::now();
    const DZSDK::DzError code = sdk().GetContentsDetailInfo(device_, handle, &info);
    if (code != 0) {
        DZSDKLog(DZSDKLogLevelError, "GetContentsDetailInfo(handle={}) failed: {} after {:.0f} ms", handle,
                 DZSDKErrorName(code), DZSDKMilliseconds(start));
        DZSDKSetError(error, code, "GetContentsDetailInfo");
        return std::nullopt;
    }
    DZSDKContent content = DZSDKContent::fromInfo(info);
    DZSDKLog(DZSDKLogLevelDebug, "GetContentsDetailInfo(handle={}): '{}' {} bytes {}x{} date={} folder={} in {:.0f} ms",
             handle, content.fileName, content.byteCount, content.pixelWidth, content.pixelHeight, content.dateString,
             content.parentFolderHandle, DZSDKMilliseconds(start));
    return content;
}

// The SDK writes into a buffer this method owns, and the block then reports where the image starts
// and how long it is; those are checked before any copy.
std::optional<std::vector<std::uint8_t>> DZSDKConnection::thumbnailForHandle(std::uint32_t handle,
                                                                             DZSDKImageFormat* format,
                                                                             std::optional<DZSDKError>* error) {
    if (!requireDevice("DZSDKConnection::thumbnailForHandle", error)) return std::nullopt;
    std::vector<std::uint8_t> buffer(kThumbnailBufferSize, 0);
    DZSDK::DzImageDataBlock block;
    block.SetSize(kThumbnailBufferSize);
    block.SetData(buffer.data());
    DZSDK::DzFileType fileType = DZSDK::DzFileType_None;
    const auto start = Steady::now();
    const DZSDK::DzError code = sdk().GetContentsThumbnailImage(device_, handle, &block, &fileType);
    if (code != 0) {
        DZSDKLog(DZSDKLogLevelError, "GetContentsThumbnailImage(handle={}) failed: {} after {:.0f} ms", handle,
                 DZSDKErrorName(code), DZSDKMilliseconds(start));
        DZSDKSetError(error, code, "GetContentsThumbnailImage");
        return std::nullopt;
    }
    const std::uint8_t* image = block.GetImageData();
    const std::uint32_t size = block.GetImageSize();
    if (size == 0 || !image) {
        DZSDKLog(DZSDKLogLevelWarning, "GetContentsThumbnailImage(handle={}): the camera returned an empty thumbnail in {:.0f} ms",
                 handle, DZSDKMilliseconds(start));
        DZSDKSetBridgeError(error, "Camera returned an empty thumbnail");
        return std::nullopt;
    }
    // Only bytes inside our own buffer are copied, whatever the block reports.
    const std::uint8_t* begin = buffer.data();
    const std::uint8_t* end = begin + buffer.size();
    // E.g. an image starting 1,048,000 bytes in with size 1000 leaves only 576 bytes to the end,
    // so it is refused; a start before or past the buffer is refused too.
    if (image < begin || image > end || size > static_cast<std::size_t>(end - image)) {
        DZSDKLog(DZSDKLogLevelWarning,
                 "GetContentsThumbnailImage(handle={}): {} bytes reported outside the thumbnail buffer in {:.0f} ms", handle,
                 size, DZSDKMilliseconds(start));
        DZSDKSetBridgeError(error, "Camera returned a thumbnail that does not fit its buffer");
        return std::nullopt;
    }
    DZSDKLog(DZSDKLogLevelDebug, "GetContentsThumbnailImage(handle={}): {} bytes, file type {}, in {:.0f} ms", handle, size,
             static_cast<int>(fileType), DZSDKMilliseconds(start));
    // The format is set only on success; file types other than the two compared become Unknown.
    if (format) {
        *format = fileType == DZSDK::DzFileType_Jpeg      ? DZSDKImageFormatJPEG
                  : fileType == DZSDK::DzFileType_NotJpeg ? DZSDKImageFormatOther
                                                          : DZSDKImageFormatUnknown;
    }
    return std::vector<std::uint8_t>(image, image + size);
}

// Keeps only the part after the last '/', drops each run that unsafeNameCharacterLength reports as
// unsafe (skipping its whole length), repairs the UTF-8, and refuses an empty result or "." or
// "..". E.g. "DCIM/100/x.jpg" leaves "x.jpg" before filtering.
std::optional<std::string> DZSDKConnection::safeBaseName(std::string_view fileName) {
    const auto slash = fileName.find_last_of('/');
    if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
    std::string name;
    for (std::size_t i = 0; i < fileName.size();) {
        if (const std::size_t unsafe = unsafeNameCharacterLength(fileName, i); unsafe > 0) {
            i += unsafe;
            continue;
        }
        name += fileName[i++];
    }
    name = repairedUTF8(name);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return name;
}

// The camera's file name is never used unsanitized as the saved name. Success means the pull was
// accepted; completion or failure arrives later through handleTransferNotify.
bool DZSDKConnection::pullOriginalContentWithHandle(std::uint32_t handle, const std::filesystem::path& directory,
                                                    std::string_view fileName, std::optional<DZSDKError>* error) {
    if (!requireDevice("DZSDKConnection::pullOriginalContentWithHandle", error)) return false;
    const auto name = safeBaseName(fileName);
    if (!name) {
        DZSDKLog(DZSDKLogLevelError, "PullContentsFile(handle={}): refused, no safe file name in '{}'", handle, fileName);
        DZSDKSetBridgeError(error, "Unsafe file name '" + std::string(fileName) + "'");
        return false;
    }
    const std::string path = directory.string();
    DZSDKLog(DZSDKLogLevelInfo, "PullContentsFile(handle={}): original into '{}' as '{}'", handle, path, *name);
    const auto start = Steady::now();
    // The third argument is passed as 0.
    const DZSDK::DzError code = sdk().PullContentsFile(device_, handle, 0, path.c_str(), name->c_str());
    if (code != 0) {
        DZSDKLog(DZSDKLogLevelError, "PullContentsFile(handle={}) failed: {} after {:.0f} ms", handle, DZSDKErrorName(code),
                 DZSDKMilliseconds(start));
        DZSDKSetError(error, code, "PullContentsFile");
        return false;
    }
    DZSDKLog(DZSDKLogLevelInfo, "PullContentsFile(handle={}): accepted in {:.0f} ms; progress comes by callback", handle,
             DZSDKMilliseconds(start));
    return true;
}

// Called through the shim on SDK callback threads; connected_ is atomic because the destructor
// reads it, possibly on another thread.
void DZSDKConnection::handleConnected() {
    connected_.store(true);
    if (const auto delegate = currentDelegate()) delegate->connectionDidConnect(*this);
}

// A code of 0 reports a disconnect with no error; any other code is wrapped as a "Disconnected"
// error.
void DZSDKConnection::handleDisconnected(std::uint32_t code) {
    connected_.store(false);
    std::optional<DZSDKError> error;
    if (code != 0) error = DZSDKMakeError(code, "Disconnected");
    if (const auto delegate = currentDelegate()) delegate->connectionDidDisconnect(*this, error);
}

void DZSDKConnection::handleError(std::uint32_t code) {
    if (const auto delegate = currentDelegate()) delegate->connectionDidFail(*this, DZSDKMakeError(code, "Camera error"));
}

void DZSDKConnection::handleWarning(std::uint32_t code) {
    if (const auto delegate = currentDelegate()) {
        delegate->connectionDidReceiveWarning(*this, DZSDKMakeError(code, "Camera warning"));
    }
}

// The delegate gets the count even when codes is null; names are logged only for at most 16 codes,
// and the transfer-status callback fires at most once per notification, even if the code is
// repeated.
void DZSDKConnection::handlePropertyChanged(std::uint32_t count, const std::uint32_t* codes) {
    const auto delegate = currentDelegate();
    if (delegate) delegate->connectionDidChangeProperties(*this, count);
    // Without the codes there is nothing more to read.
    const std::uint32_t readable = codes ? count : 0;
    if (count <= 16) {
        std::string names;
        for (std::uint32_t i = 0; i < readable; ++i) {
            if (i > 0) names += ", ";
            names += DzDevicePropertyString(static_cast<DZSDK::DzDevicePropertyCode>(codes[i]));
        }
        DZSDKLog(DZSDKLogLevelDebug, "Property changed: {}", names);
    }
    for (std::uint32_t i = 0; i < readable; ++i) {
        if (codes[i] != kPropertyContentsTransferStatus) continue;
        DZSDKLog(DZSDKLogLevelInfo, "Property changed: ContentsTransferStatus");
        if (delegate) delegate->connectionContentsTransferStatusDidChange(*this);
        return;
    }
}

// Without a delegate the notification is dropped; only completion carries the file name, and an
// unknown notify value becomes the failure's error code.
void DZSDKConnection::handleTransferNotify(std::uint32_t notify, std::uint32_t handle, const char* fileName) {
    const auto delegate = currentDelegate();
    if (!delegate) return;
    if (notify == kTransferComplete) {
        delegate->connectionTransferDidFinish(*this, handle, DZSDKStringFromUTF8(fileName));
    } else if (notify == kTransferStarted) {
        delegate->connectionTransferDidStart(*this, handle);
    } else {
        delegate->connectionTransferDidFail(*this, handle, DZSDKMakeError(notify, "Transfer"));
    }
}

}  // namespace tavo
