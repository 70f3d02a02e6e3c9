/*
 * Runs posted tasks on one worker thread in arrival order. post() appends to a mutex-guarded deque
 * and wakes run(), which pops one task at a time and runs it outside the lock. shutdown() sets
 * stopping_, after which post() refuses work while run() keeps draining the queue before it
 * returns.
 */
#include "TavoRuntime/SerialExecutor.hpp"

#include <pthread.h>

#include <cstdio>

namespace tavo {

SerialExecutor::SerialExecutor(std::string name) : name_(std::move(name)) {
    thread_ = std::thread([this] { run(); });
    std::lock_guard lock(mutex_);
    threadID_ = thread_.get_id();
}

SerialExecutor::~SerialExecutor() { shutdown(); }

bool SerialExecutor::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return false;
        tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
    return true;
}

bool SerialExecutor::isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

void SerialExecutor::shutdown() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_one();
    // A thread cannot join itself, so a shutdown reached from one of the executor's own tasks only
    // stops intake.
    if (thread_.joinable() && !isCurrent()) thread_.join();
}

void SerialExecutor::run() {
    const std::string threadName = name_.substr(0, 15);
    pthread_setname_np(pthread_self(), threadName.c_str());
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
            // Returns only once the queue is empty, so tasks queued before stopping_ was set still
            // run.
            if (tasks_.empty()) return;  // stopping and drained
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        try {
            task();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "SerialExecutor %s: task failed: %s\n", name_.c_str(), error.what());
        } catch (...) {
            std::fprintf(stderr, "SerialExecutor %s: task failed with an unknown exception\n", name_.c_str());
        }
    }
}

}  // namespace tavo
