#pragma once

#include "VuvaCameraRemote/DZSDKError.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace tavo {

class DZSDKConnection;

// Hears a connection's callbacks. Called on the SDK core's threads, possibly
// several at once; implementations must not block.
class DZSDKConnectionDelegate {
public:
    virtual ~DZSDKConnectionDelegate() = default;

    virtual void connectionDidConnect(DZSDKConnection& connection) = 0;
    // No error for an orderly disconnect.
    virtual void connectionDidDisconnect(DZSDKConnection& connection, const std::optional<DZSDKError>& error) = 0;
    virtual void connectionDidFail(DZSDKConnection& connection, const DZSDKError& error) = 0;
    virtual void connectionDidReceiveWarning(DZSDKConnection& connection, const DZSDKError& warning) = 0;
    virtual void connectionContentsTransferStatusDidChange(DZSDKConnection& connection) = 0;
    virtual void connectionDidChangeProperties(DZSDKConnection& connection, std::int64_t count) = 0;
    virtual void connectionTransferDidStart(DZSDKConnection& connection, std::uint32_t handle) = 0;
    virtual void connectionTransferDidFinish(DZSDKConnection& connection, std::uint32_t handle,
                                             const std::string& savedPath) = 0;
    virtual void connectionTransferDidFail(DZSDKConnection& connection, std::uint32_t handle, const DZSDKError& error) = 0;
};

}  // namespace tavo
