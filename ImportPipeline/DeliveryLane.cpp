#include "ImportPipeline/DeliveryLane.hpp"

#include <stdexcept>
#include <utility>

namespace tavo {

DeliveryLane::~DeliveryLane() {
    if (!pending_.valid()) return;
    try {
        pending_.get();
    } catch (...) {
    }
}

void DeliveryLane::start(std::function<void()> job) {
    if (pending_.valid()) throw std::logic_error("DeliveryLane::start: the last job was not collected");
    pending_ = std::async(std::launch::async, std::move(job));
}

void DeliveryLane::wait() {
    if (!pending_.valid()) return;
    // get() leaves the future empty; its shared state, and with it the
    // thread, is gone when get() returns or throws.
    std::future<void> done = std::move(pending_);
    done.get();
}

}  // namespace tavo
