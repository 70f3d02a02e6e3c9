#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace tavo {

// The owner of jobs whose callers do not wait for them. Each job runs on a
// thread of its own with a stop token; the group asks them all to stop and
// joins them before whatever they use is destroyed, so no thread outlives its
// owner. Threads of jobs that have ended are joined as the next one ends (at
// most one ended thread waits to be joined), so a long-lived group does not
// pile up threads.
//
// A job may start further jobs in its own group. Joining or destroying a
// group from one of its own jobs is a programming error (it would wait for
// itself) and is asserted.
class TaskGroup {
public:
    using Job = std::function<void(std::stop_token)>;

    // `name` labels the jobs' threads (the first 15 bytes are visible to
    // debuggers).
    explicit TaskGroup(std::string name = "task");
    // stopAll(), then joinAll().
    ~TaskGroup();

    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    // Runs `job` on a new thread and returns at once. Returns false, and
    // drops the job without running it, once stopAll() has been called: the
    // group is shutting down and a job started now would never be asked to
    // stop. A job that throws has its exception reported to stderr; the other
    // jobs go on. Throws std::system_error when no thread can be made.
    bool start(Job job);

    // Requests stop on the token of every running job and refuses new jobs
    // from then on. Does not wait; callable from anywhere, jobs included.
    void stopAll();

    // Blocks until no job of the group runs any more (jobs started meanwhile,
    // by other jobs for instance, included) and their threads are joined.
    // The group stays usable unless stopAll() was called.
    void joinAll();

    // Jobs whose body has not ended yet.
    std::size_t running() const;

    // Threads the group has not joined yet: those of running jobs, of jobs
    // joining their predecessor, and the one ended thread that waits for the
    // next to end.
    std::size_t unjoinedThreads() const;

    // True on the thread of one of this group's jobs.
    bool isCurrent() const;

private:
    struct Running {
        std::thread thread;
        std::stop_source stop;
    };
    void run(std::list<Running>::iterator self, Job& job);
    void retire(std::list<Running>::iterator self);

    std::string name_;
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    std::list<Running> running_;
    // The thread of the job that ended last, joined by the next one to end or
    // by joinAll().
    std::thread lastEnded_;
    // Jobs that have left running_ but are still joining their predecessor.
    std::size_t retiring_ = 0;
    bool closed_ = false;
};

}  // namespace tavo
