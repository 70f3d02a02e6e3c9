#include "ImportPipeline/DeliveryLane.hpp"

#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

namespace tavo {

DeliveryLane::DeliveryLane() : worker_("delivery-lane") {}

DeliveryLane::~DeliveryLane() {
    if (!pending_.valid()) return;
    try {
        pending_.get();
    } catch (...) {
    }
}

void DeliveryLane::start(std::function<void()> job) {
    if (pending_.valid()) throw std::logic_error("DeliveryLane::start: the last job was not collected");
    auto ended = std::make_shared<std::promise<void>>();
    pending_ = ended->get_future();
    worker_.post([ended, job = std::move(job)]() mutable {
        // What the job captured goes before the caller learns that it ended.
        try {
            job();
            job = nullptr;
            ended->set_value();
        } catch (...) {
            job = nullptr;
            ended->set_exception(std::current_exception());
        }
    });
}

void DeliveryLane::wait() {
    if (!pending_.valid()) return;
    // get() leaves the future empty, so the lane is idle however the job ended.
    std::future<void> done = std::move(pending_);
    done.get();
}

}  // namespace tavo
