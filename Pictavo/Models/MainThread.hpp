#pragma once

// How the application's models meet the services: every model lives on the Qt
// main thread, while the services' operations block. Blocking work runs on a
// worker thread owned by the model (BackgroundTasks) and its answer is posted
// back to the main thread (postToMain); event streams are read on a worker
// thread and each value is handed to the main thread in order (StreamFollower).
// A posted call whose context object is gone is dropped by Qt, so a late answer
// never reaches a destroyed model.

#include "TavoRuntime/AsyncStream.hpp"
#include "TavoRuntime/TaskGroup.hpp"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

namespace tavo {

// Runs `work` on the main thread, after the current event, as long as
// `context` still exists then. Callable from any thread.
void postToMain(QObject* context, std::function<void()> work);

// True on the thread of the application object.
bool isMainThread();

// Reads one stream on a worker thread of its own and calls `handler` with each
// value on the main thread, in the stream's order. Destroying the follower
// stops reading (the stream ends from the consumer's side) and drops values
// not yet handled. `onEnd`, when given, runs on the main thread after the last
// value once the stream has ended by itself (finished or failed).
template <class T>
class StreamFollower {
public:
    StreamFollower(QObject* context, AsyncStream<T> stream, std::function<void(T)> handler,
                   std::function<void()> onEnd = {})
        : stream_(std::make_shared<AsyncStream<T>>(std::move(stream))),
          reader_([stream = stream_, context = QPointer<QObject>(context), handler = std::move(handler),
                   onEnd = std::move(onEnd)](std::stop_token stop) {
              try {
                  while (auto value = stream->next(stop)) {
                      if (stop.stop_requested()) return;
                      postToMain(context.data(), [handler, v = std::move(*value)]() mutable { handler(std::move(v)); });
                  }
              } catch (...) {
                  // A stream that fails ends like one that finished; the models
                  // learn what went wrong from the events themselves.
              }
              if (!stop.stop_requested() && onEnd) postToMain(context.data(), onEnd);
          }) {}

    ~StreamFollower() { reader_.request_stop(); }
    StreamFollower(const StreamFollower&) = delete;
    StreamFollower& operator=(const StreamFollower&) = delete;

private:
    std::shared_ptr<AsyncStream<T>> stream_;
    std::jthread reader_;
};

// The worker threads of one model. Each task gets a stop token that fires when
// the model (the owner of this object) goes away; the destructor waits for
// every task, so a task may touch the services it was given but must reach the
// model only through postToMain.
class BackgroundTasks {
public:
    BackgroundTasks() = default;
    // Stops every task and waits for it.
    ~BackgroundTasks() = default;
    BackgroundTasks(const BackgroundTasks&) = delete;
    BackgroundTasks& operator=(const BackgroundTasks&) = delete;

    // Starts `work` on a new worker thread.
    void start(std::function<void(std::stop_token)> work);

    // Runs `work` on a worker thread, then `done` with its result on the main
    // thread (if `context` still exists). `work` must not throw; catch inside
    // and return the failure as part of the result.
    template <class R>
    void run(QObject* context, std::function<R(std::stop_token)> work, std::function<void(R)> done) {
        start([context = QPointer<QObject>(context), work = std::move(work), done = std::move(done)](std::stop_token stop) {
            R result = work(stop);
            if (stop.stop_requested()) return;
            postToMain(context.data(), [done, result = std::move(result)]() mutable { done(std::move(result)); });
        });
    }

    // Asks every running task to stop, without waiting; tasks started from
    // then on do not run (the model is going).
    void requestStopAll();

private:
    TaskGroup group_{"model-task"};
};

}  // namespace tavo
