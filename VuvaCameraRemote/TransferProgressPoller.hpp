#pragma once

#include "TavoCore/CameraSource.hpp"
#include "TavoRuntime/Clock.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace tavo {

// Reports a download's progress from the size of the file the SDK is
// writing, every 250 ms, until it is stopped or destroyed.
//
// Threads: its thread belongs to the poller, which stops and joins it on
// stop() and in its destructor; the members are fixed before it starts.
class TransferProgressPoller {
public:
    struct Transfer {
        std::string cameraName;
        std::string filename;
        std::filesystem::path file;  // where the SDK writes it
        std::optional<std::int64_t> totalBytes;
        Date startedAt;
    };

    TransferProgressPoller(std::shared_ptr<Clock> clock, Transfer transfer, TransferProgressObserver progress);
    ~TransferProgressPoller() { stop(); }
    TransferProgressPoller(const TransferProgressPoller&) = delete;
    TransferProgressPoller& operator=(const TransferProgressPoller&) = delete;

    // Asks the poller to stop; it reports nothing more once joined.
    void requestStop() { thread_.request_stop(); }
    void stop();

private:
    void run(const std::stop_token& stop) const;

    const std::shared_ptr<Clock> clock_;
    const Transfer transfer_;
    const TransferProgressObserver progress_;
    std::jthread thread_;  // last: started once the rest is set
};

}  // namespace tavo
