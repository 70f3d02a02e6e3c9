#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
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

    // As wait(), but gives up when `stop` is requested first: for an answer
    // that changes nothing by itself (a question to the user), so that nobody
    // is left waiting on it. The handler may still run later; it is dropped.
    std::optional<T> wait(std::stop_token stop) {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, stop, [this] { return value_.has_value(); });
        return value_;
    }

private:
    std::mutex mutex_;
    std::condition_variable_any ready_;
    std::optional<T> value_;
};

}  // namespace tavo
