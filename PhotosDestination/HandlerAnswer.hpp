#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace tavo {

// Carries one answer from a library handler, called on the library's thread,
// to the operation waiting for it. Only the first answer counts.
template <class T>
class HandlerAnswer {
public:
    void resume(T value) {
        {
            std::lock_guard lock(mutex_);
            if (value_) return;
            value_ = std::move(value);
        }
        ready_.notify_all();
    }

    // Blocks until the handler ran. The library always answers (it applies a
    // change whole or refuses it), and only its answer can say which; so the
    // wait is not cut short.
    T wait() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return value_.has_value(); });
        return *value_;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::optional<T> value_;
};

}  // namespace tavo
