#pragma once

#include "TavoRuntime/AsyncStream.hpp"
#include "VuvaCameraRemote/DZSDKConnectionDelegate.hpp"
#include "VuvaCameraRemote/VuvaEvent.hpp"

namespace tavo {

// The delegate of one connection: turns each callback into one VuvaEvent in an
// unbounded stream, read in order by the camera session. Never blocks the SDK
// thread that calls it; never finishes the stream itself.
class VuvaEventRelay final : public DZSDKConnectionDelegate {
public:
    VuvaEventRelay();

    AsyncStream<VuvaEvent>& stream() { return stream_; }
    const AsyncStream<VuvaEvent>::Continuation& continuation() const { return continuation_; }

    void connectionDidConnect(DZSDKConnection& connection) override;
    void connectionDidDisconnect(DZSDKConnection& connection, const std::optional<DZSDKError>& error) override;
    void connectionDidFail(DZSDKConnection& connection, const DZSDKError& error) override;
    void connectionDidReceiveWarning(DZSDKConnection& connection, const DZSDKError& warning) override;
    void connectionContentsTransferStatusDidChange(DZSDKConnection& connection) override;
    void connectionDidChangeProperties(DZSDKConnection& connection, std::int64_t count) override;
    void connectionTransferDidStart(DZSDKConnection& connection, std::uint32_t handle) override;
    void connectionTransferDidFinish(DZSDKConnection& connection, std::uint32_t handle,
                                     const std::string& savedPath) override;
    void connectionTransferDidFail(DZSDKConnection& connection, std::uint32_t handle, const DZSDKError& error) override;

private:
    explicit VuvaEventRelay(std::pair<AsyncStream<VuvaEvent>, AsyncStream<VuvaEvent>::Continuation> parts)
        : stream_(std::move(parts.first)), continuation_(std::move(parts.second)) {}

    void yield(VuvaEvent::Value event) { continuation_.yield(VuvaEvent{std::move(event)}); }

    AsyncStream<VuvaEvent> stream_;
    AsyncStream<VuvaEvent>::Continuation continuation_;
};

}  // namespace tavo
