#pragma once

#include "TavoCore/CameraLocator.hpp"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tavo::testing {

// A locator that answers from a table of MAC addresses, or fails as told.
class FakeCameraLocator final : public CameraLocator {
public:
    struct Call {
        MACAddress address;
        std::optional<CameraEndpoint> lastKnown;
    };

    void place(const MACAddress& address, CameraEndpoint endpoint);
    void forget(const MACAddress& address);
    // Every later locate fails with std::runtime_error(message).
    void failWith(std::string message);

    std::vector<Call> calls() const;

    std::optional<CameraEndpoint> locate(const MACAddress& address, const std::optional<CameraEndpoint>& lastKnown,
                                         std::stop_token stop) override;

private:
    mutable std::mutex mutex_;
    std::map<std::string, CameraEndpoint> endpoints_;
    std::optional<std::string> failure_;
    std::vector<Call> calls_;
};

}  // namespace tavo::testing
