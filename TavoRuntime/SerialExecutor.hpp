#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

namespace tavo {

// One thread running posted tasks one at a time, first in, first out. A
// long-lived service owns its state on one executor and is reached by posting
// work to it.
class SerialExecutor {
public:
    // `name` labels the thread (the first 15 bytes are visible to debuggers).
    explicit SerialExecutor(std::string name);
    // Runs every task already posted, then joins the thread.
    ~SerialExecutor();

    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    // Queues a task; returns at once. False (task dropped) after shutdown().
    // A task that throws has its exception reported to stderr; the executor
    // keeps running.
    bool post(std::function<void()> task);

    // Queues a task and returns a future of its result or exception. After
    // shutdown() the future holds std::future_error (broken promise).
    template <class F>
    auto submit(F&& function) -> std::future<std::invoke_result_t<std::decay_t<F>>> {
        using R = std::invoke_result_t<std::decay_t<F>>;
        auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(function));
        std::future<R> result = task->get_future();
        post([task] { (*task)(); });
        return result;
    }

    // Runs `function` on the executor and waits for it, after everything posted
    // before. Called from the executor's own thread it runs inline, so a task
    // can never deadlock waiting for itself. Rethrows the function's exception.
    template <class F>
    auto sync(F&& function) -> std::invoke_result_t<std::decay_t<F>> {
        if (isCurrent()) return std::forward<F>(function)();
        return submit(std::forward<F>(function)).get();
    }

    // True on the executor's own thread.
    bool isCurrent() const;

    // Stops accepting tasks, runs the ones queued, joins. Idempotent; must not be
    // called from the executor's own thread.
    void shutdown();

    const std::string& name() const { return name_; }

private:
    void run();

    std::string name_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::thread thread_;
    std::thread::id threadID_;
};

}  // namespace tavo
