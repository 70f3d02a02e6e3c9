/*
 * Turns the SDK's connection callbacks into values on the relay's own event stream. Each callback
 * wraps its arguments in one VuvaEvent case, converting any SDK error through VuvaErrorInfo::from,
 * and yields it through the continuation. The delegating constructor makes the stream and its
 * continuation as one pair, so the continuation feeds exactly that stream.
 */
#include "VuvaCameraRemote/VuvaEventRelay.hpp"

namespace tavo {

VuvaEventRelay::VuvaEventRelay() : VuvaEventRelay(AsyncStream<VuvaEvent>::makeStream()) {}

void VuvaEventRelay::connectionDidConnect(DZSDKConnection&) { yield(VuvaEvent::Connected{}); }

void VuvaEventRelay::connectionDidDisconnect(DZSDKConnection&, const std::optional<DZSDKError>& error) {
    // A disconnect without an SDK error yields Disconnected with an empty info, which keeps a
    // clean close apart from a failed one.
    std::optional<VuvaErrorInfo> info;
    if (error) info = VuvaErrorInfo::from(*error);
    yield(VuvaEvent::Disconnected{std::move(info)});
}

void VuvaEventRelay::connectionDidFail(DZSDKConnection&, const DZSDKError& error) {
    yield(VuvaEvent::Failed{VuvaErrorInfo::from(error)});
}

void VuvaEventRelay::connectionDidReceiveWarning(DZSDKConnection&, const DZSDKError& warning) {
    yield(VuvaEvent::Warning{VuvaErrorInfo::from(warning)});
}

void VuvaEventRelay::connectionContentsTransferStatusDidChange(DZSDKConnection&) {
    yield(VuvaEvent::ContentsTransferStatusChanged{});
}

void VuvaEventRelay::connectionDidChangeProperties(DZSDKConnection&, std::int64_t count) {
    yield(VuvaEvent::PropertiesChanged{count});
}

void VuvaEventRelay::connectionTransferDidStart(DZSDKConnection&, std::uint32_t handle) {
    yield(VuvaEvent::TransferStarted{handle});
}

void VuvaEventRelay::connectionTransferDidFinish(DZSDKConnection&, std::uint32_t handle, const std::string& savedPath) {
    yield(VuvaEvent::TransferFinished{handle, savedPath});
}

void VuvaEventRelay::connectionTransferDidFail(DZSDKConnection&, std::uint32_t handle, const DZSDKError& error) {
    yield(VuvaEvent::TransferFailed{handle, VuvaErrorInfo::from(error)});
}

}  // namespace tavo
