#pragma once

#include "TavoRuntime/SerialExecutor.hpp"

#include <functional>
#include <future>

namespace tavo {

// Runs one job at a time on a worker thread of its own, so that the caller
// can go on with the next file while the last one is delivered and recorded.
// A job must be collected with wait() before the next one starts, which
// bounds the work in flight to one job. The lane owns its worker and joins it
// when it goes.
class DeliveryLane {
public:
    DeliveryLane();
    DeliveryLane(const DeliveryLane&) = delete;
    DeliveryLane& operator=(const DeliveryLane&) = delete;
    // Waits for a job still running and drops what it threw: the caller is
    // already leaving with an error of its own.
    ~DeliveryLane();

    // Starts `job`; the lane must be idle (wait() collected the last job).
    void start(std::function<void()> job);
    // Waits for the job started last, if any, and rethrows what it threw.
    // The lane is idle afterwards.
    void wait();

private:
    std::future<void> pending_;   // the job in flight; started and collected by the caller's thread
    SerialExecutor worker_;       // runs the jobs; declared last, so it is joined first
};

}  // namespace tavo
