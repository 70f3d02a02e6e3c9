/*
 * Receives the camera SDK's callbacks, logs each one and forwards it to the bridge connection,
 * which it holds only weakly so that a callback arriving after release is logged and dropped.
 * While each callback runs it is counted in a shared atomic counter, which callbacksInFlight
 * reports.
 */
#include "VuvaCameraRemote/DZSDKCallbackShim.hpp"

#include <atomic>

#include "VuvaCameraRemote/DZSDKCameraDescription.hpp"
#include "VuvaCameraRemote/DZSDKConnection.hpp"
#include "VuvaCameraRemote/DZSDKError.hpp"
#include "VuvaCameraRemote/DZSDKLog.hpp"

namespace tavo {

namespace {

// One count shared by every shim instance; atomic so that increments and decrements from
// concurrent callbacks are not lost.
std::atomic<int> g_callbacksInFlight{0};

// Counts one callback while it runs.
struct CallbackInFlight {
    // The constructor increments and the destructor decrements, so every return path, early ones
    // included, undoes the count; copying is deleted so one guard counts exactly once.
    CallbackInFlight() { g_callbacksInFlight.fetch_add(1); }
    ~CallbackInFlight() { g_callbacksInFlight.fetch_sub(1); }
    CallbackInFlight(const CallbackInFlight&) = delete;
    CallbackInFlight& operator=(const CallbackInFlight&) = delete;
};

}  // namespace

// A snapshot only: a callback may start or finish right after it is read.
int DZSDKCallbackShim::callbacksInFlight() { return g_callbacksInFlight.load(); }

void DZSDKCallbackShim::OnConnected(DZSDK::DeviceConnectionVersioin version) {
    // Declared first so that the logging and the lookup below are inside the counted span.
    const CallbackInFlight inFlight;
    DZSDKLog(DZSDKLogLevelInfo, "Callback OnConnected: connection version {}", static_cast<std::uint32_t>(version));
    // Locking yields a strong reference that keeps the connection alive until the handler returns;
    // it is empty once the last owner has let go.
    const auto connection = connection_.lock();
    if (!connection) {
        DZSDKLog(DZSDKLogLevelWarning, "Callback OnConnected after the connection was released; ignored");
        return;
    }
    connection->handleConnected();
}

void DZSDKCallbackShim::OnDisconnected(std::uint32_t error) {
    const CallbackInFlight inFlight;
    // An error code of 0 is logged at info level, and any other code as a warning.
    DZSDKLog(error != 0 ? DZSDKLogLevelWarning : DZSDKLogLevelInfo, "Callback OnDisconnected: {}", DZSDKErrorName(error));
    const auto connection = connection_.lock();
    if (!connection) {
        DZSDKLog(DZSDKLogLevelWarning, "Callback OnDisconnected after the connection was released; ignored");
        return;
    }
    connection->handleDisconnected(error);
}

void DZSDKCallbackShim::OnPropertyChangedCodes(std::uint32_t count, std::uint32_t* codes) {
    const CallbackInFlight inFlight;
    DZSDKLog(DZSDKLogLevelDebug, "Callback OnPropertyChangedCodes: {} code(s)", count);
    const auto connection = connection_.lock();
    // Property changes after release are dropped without the warning the other callbacks log.
    if (!connection) return;
    connection->handlePropertyChanged(count, codes);
}

void DZSDKCallbackShim::OnNotifyContentsTransfer(std::uint32_t notify, std::uint32_t contentHandle, char* fileName) {
    const CallbackInFlight inFlight;
    DZSDKLog(DZSDKLogLevelInfo, "Callback OnNotifyContentsTransfer: {} handle={} file='{}'", DZSDKErrorName(notify),
             contentHandle, DZSDKStringFromUTF8(fileName));
    const auto connection = connection_.lock();
    if (!connection) {
        DZSDKLog(DZSDKLogLevelWarning, "Callback OnNotifyContentsTransfer after the connection was released; ignored");
        return;
    }
    connection->handleTransferNotify(notify, contentHandle, fileName);
}

void DZSDKCallbackShim::OnWarning(std::uint32_t warning) {
    const CallbackInFlight inFlight;
    DZSDKLog(DZSDKLogLevelWarning, "Callback OnWarning: {}", DZSDKErrorName(warning));
    const auto connection = connection_.lock();
    if (!connection) {
        DZSDKLog(DZSDKLogLevelWarning, "Callback OnWarning after the connection was released; ignored");
        return;
    }
    connection->handleWarning(warning);
}

void DZSDKCallbackShim::OnError(std::uint32_t error) {
    const CallbackInFlight inFlight;
    DZSDKLog(DZSDKLogLevelError, "Callback OnError: {}", DZSDKErrorName(error));
    const auto connection = connection_.lock();
    if (!connection) {
        DZSDKLog(DZSDKLogLevelWarning, "Callback OnError after the connection was released; ignored");
        return;
    }
    connection->handleError(error);
}

}  // namespace tavo
