#pragma once

#include "camera-sdk/include/DZSDK/IDeviceCallback.hpp"

#include <cstdint>
#include <memory>

namespace tavo {

class DZSDKConnection;

// The SDK callback object of one connection: forwards the six notifications
// the application uses to its connection, held weakly; the rest do nothing.
// Its connection owns it and destroys it only after the SDK device is released.
class DZSDKCallbackShim final : public DZSDK::IDeviceCallback {
public:
    explicit DZSDKCallbackShim(std::weak_ptr<DZSDKConnection> connection) : connection_(std::move(connection)) {}
    ~DZSDKCallbackShim() = default;

    void OnConnected(DZSDK::DeviceConnectionVersioin version) override;
    void OnDisconnected(std::uint32_t error) override;
    void OnPropertyChanged() override {}
    void OnPropertyChangedCodes(std::uint32_t count, std::uint32_t* codes) override;
    void OnNotifyContentsTransfer(std::uint32_t notify, std::uint32_t contentHandle, char* fileName) override;
    void OnWarning(std::uint32_t warning) override;
    void OnWarningExt(std::uint32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    void OnError(std::uint32_t error) override;

    // Callbacks of every shim in progress right now; none may be when the
    // SDK is shut down.
    static int callbacksInFlight();

    // Called by the connection's end, before the shim is destroyed.
    void clearConnection() { connection_.reset(); }

private:
    std::weak_ptr<DZSDKConnection> connection_;
};

}  // namespace tavo
