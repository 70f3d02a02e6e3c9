/*
 * Serves a table of endpoints keyed by the MAC address's description() text, logs every locate
 * call with its address and last-known endpoint, and can be told to fail. Each method takes the
 * one mutex, so tests can script and inspect it while other threads call locate.
 */
#include "tests/support/FakeCameraLocator.hpp"

#include <stdexcept>

namespace tavo::testing {

void FakeCameraLocator::place(const MACAddress& address, CameraEndpoint endpoint) {
    std::lock_guard lock(mutex_);
    // Keyed by the text form, so placing the same address again replaces its endpoint.
    endpoints_.insert_or_assign(address.description(), std::move(endpoint));
}

void FakeCameraLocator::forget(const MACAddress& address) {
    std::lock_guard lock(mutex_);
    endpoints_.erase(address.description());
}

void FakeCameraLocator::failWith(std::string message) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(message);
}

std::vector<FakeCameraLocator::Call> FakeCameraLocator::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

// The call is logged first, so failed lookups also appear in calls(). A scripted failure wins over
// a placed endpoint, and the stop token is ignored.
std::optional<CameraEndpoint> FakeCameraLocator::locate(const MACAddress& address, const std::optional<CameraEndpoint>& lastKnown,
                                                        std::stop_token) {
    std::lock_guard lock(mutex_);
    calls_.push_back(Call{address, lastKnown});
    if (failure_) throw std::runtime_error(*failure_);
    if (auto found = endpoints_.find(address.description()); found != endpoints_.end()) return found->second;
    return std::nullopt;
}

}  // namespace tavo::testing
