#include "plugins/ptp-ip/ConnectRegistry.hpp"

namespace ptpip::plugin {

ConnectRegistry& ConnectRegistry::shared() {
    static ConnectRegistry registry;
    return registry;
}

void ConnectRegistry::add(const DZSDK::LjCoreInfo* core, PtpIpDeviceConnection* connection) {
    std::lock_guard lock(mutex_);
    connecting_.emplace(core, connection);
}

void ConnectRegistry::remove(const DZSDK::LjCoreInfo* core, PtpIpDeviceConnection* connection) {
    std::lock_guard lock(mutex_);
    auto [first, last] = connecting_.equal_range(core);
    for (auto it = first; it != last; ++it)
        if (it->second == connection) {
            connecting_.erase(it);
            return;
        }
}

bool ConnectRegistry::cancel(const DZSDK::LjCoreInfo* core) {
    std::lock_guard lock(mutex_);
    auto [first, last] = connecting_.equal_range(core);
    bool any = false;
    // cancel() only flags and wakes, so holding the lock here is short and
    // keeps the connection alive until it returns.
    for (auto it = first; it != last; ++it) {
        it->second->cancel();
        any = true;
    }
    return any;
}

} // namespace ptpip::plugin
