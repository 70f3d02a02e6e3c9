#pragma once

#include <memory>
#include <utility>

namespace tavo {

class DZSDKConnection;

// Shares one bridge connection between the camera session and the closures it
// runs on the SDK queue. The connection ends when its last holder lets go;
// its release always runs on the SDK queue (see DZSDKConnection::make).
class ConnectionBox {
public:
    explicit ConnectionBox(std::shared_ptr<DZSDKConnection> connection) : connection_(std::move(connection)) {}

    const std::shared_ptr<DZSDKConnection>& connection() const { return connection_; }

private:
    const std::shared_ptr<DZSDKConnection> connection_;
};

}  // namespace tavo
