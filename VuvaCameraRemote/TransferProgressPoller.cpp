/*
 * Polls the size of the file a download is being written to, on its own thread, and reports each
 * readable size to the observer. It also logs once for each new tenth of the expected total. The
 * constructor starts the thread only after every member is set. stop() asks the thread to end and
 * joins it, so no report arrives after stop() returns. A second stop() does nothing, because the
 * thread is no longer joinable.
 */
#include "VuvaCameraRemote/TransferProgressPoller.hpp"

#include "TavoLogging/Duration.hpp"
#include "VuvaCameraRemote/VuvaCameraRemoteSource.hpp"

#include <algorithm>

namespace tavo {

namespace {

constexpr const char* kPollerLogFunction = "download(_:into:progress:)";

}  // namespace

TransferProgressPoller::TransferProgressPoller(std::shared_ptr<Clock> clock, Transfer transfer,
                                               TransferProgressObserver progress)
    : clock_(std::move(clock)), transfer_(std::move(transfer)), progress_(std::move(progress)) {
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

void TransferProgressPoller::stop() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    thread_.join();
}

void TransferProgressPoller::run(const std::stop_token& stop) const {
    const auto& logger = VuvaCameraRemoteSource::logger();
    const std::string& name = transfer_.cameraName;
    const std::string& filename = transfer_.filename;
    const auto total = transfer_.totalBytes;
    TAVO_LOG_DEBUG(logger, kPollerLogFunction, name + ": progress poller started for " + filename);
    // Starts at -1 so that the first readable size is logged, even at 0%.
    std::int64_t lastTenth = -1;
    while (!stop.stop_requested()) {
        if (const auto size = VuvaCameraRemoteSource::fileSize(transfer_.file)) {
            if (total && *total > 0) {
                // The ratio is clamped to 1.0, so a file larger than announced logs at most 100%;
                // for example, 3,500 of 10,000 bytes gives tenth 3, logged as 30%.
                const auto tenth = static_cast<std::int64_t>(
                    std::min(static_cast<double>(*size) / static_cast<double>(*total), 1.0) * 10);
                // Logs only on entering a new tenth (0 to 10), so one transfer yields at most
                // eleven progress lines.
                if (tenth > lastTenth) {
                    TAVO_LOG_DEBUG(logger, kPollerLogFunction,
                                   name + ": " + filename + " at " + std::to_string(tenth * 10) + "%, " +
                                       std::to_string(*size) + " bytes after " +
                                       logDescription(clock_->now() - transfer_.startedAt));
                    lastTenth = tenth;
                }
            }
            // Reported on every poll where the size can be read, with or without a known total.
            progress_(TransferProgress{*size, total});
        }
        // The sleep takes the stop token, so a stop request can end the wait before the 250 ms
        // pass.
        clock_->sleepFor(std::chrono::milliseconds(250), stop);
    }
    TAVO_LOG_DEBUG(logger, kPollerLogFunction, name + ": progress poller stopped for " + filename);
}

}  // namespace tavo
