#pragma once

#include <functional>
#include <future>

namespace tavo {

// Runs one job at a time on a thread of its own, so that the caller can go
// on with the next file while the last one is delivered and recorded. A job
// must be collected with wait() before the next one starts, which bounds the
// work in flight to one job.
class DeliveryLane {
public:
    DeliveryLane() = default;
    DeliveryLane(const DeliveryLane&) = delete;
    DeliveryLane& operator=(const DeliveryLane&) = delete;
    // Waits for a job still running and drops what it threw: the caller is
    // already leaving with an error of its own.
    ~DeliveryLane();

    // Starts `job`; the lane must be idle (wait() collected the last job).
    void start(std::function<void()> job);
    // Waits for the job started last, if any, and rethrows what it threw.
    // The lane is idle afterwards and its thread has ended.
    void wait();

private:
    std::future<void> pending_;
};

}  // namespace tavo
