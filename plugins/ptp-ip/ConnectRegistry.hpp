#pragma once
// The connects in progress, by the core's session record, so that the core's
// CancelConnection can stop the one of its session.

#include "camera-sdk/include/DZSDK/LjCoreInfo.hpp"
#include "plugins/ptp-ip/PtpIpDeviceConnection.hpp"

#include <map>
#include <mutex>

namespace ptpip::plugin {

class ConnectRegistry {
public:
    static ConnectRegistry& shared();

    void add(const DZSDK::LjCoreInfo* core, PtpIpDeviceConnection* connection);
    void remove(const DZSDK::LjCoreInfo* core, PtpIpDeviceConnection* connection);
    // True when a connect of that session was in progress and was told to stop.
    bool cancel(const DZSDK::LjCoreInfo* core);

private:
    std::mutex mutex_;
    std::multimap<const DZSDK::LjCoreInfo*, PtpIpDeviceConnection*> connecting_;
};

} // namespace ptpip::plugin
