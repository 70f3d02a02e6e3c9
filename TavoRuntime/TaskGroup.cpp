#include "TavoRuntime/TaskGroup.hpp"

#include <pthread.h>

#include <cassert>
#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

namespace tavo {

namespace {
// The group whose job runs on this thread, if any.
thread_local const TaskGroup* currentGroup = nullptr;
}  // namespace

TaskGroup::TaskGroup(std::string name) : name_(std::move(name)) {}

TaskGroup::~TaskGroup() {
    assert(!isCurrent() && "a TaskGroup must not be destroyed by one of its own jobs");
    stopAll();
    joinAll();
}

bool TaskGroup::start(Job job) {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    auto self = running_.emplace(running_.end());
    try {
        // Made under the lock: the job's thread takes the lock before it
        // touches its entry, so it never sees the entry without its thread.
        self->thread = std::thread([this, self, job = std::move(job)]() mutable { run(self, job); });
    } catch (...) {
        running_.erase(self);
        throw;
    }
    return true;
}

void TaskGroup::run(std::list<Running>::iterator self, Job& job) {
    currentGroup = this;
    const std::string threadName = name_.substr(0, 15);
    pthread_setname_np(pthread_self(), threadName.c_str());
    std::stop_token token;
    {
        std::lock_guard lock(mutex_);
        token = self->stop.get_token();
    }
    try {
        job(std::move(token));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "TaskGroup %s: job failed: %s\n", name_.c_str(), error.what());
    } catch (...) {
        std::fprintf(stderr, "TaskGroup %s: job failed with an unknown exception\n", name_.c_str());
    }
    // What the job captured goes before anybody learns that it ended.
    job = nullptr;
    retire(self);
}

void TaskGroup::retire(std::list<Running>::iterator self) {
    std::thread previous;
    {
        std::lock_guard lock(mutex_);
        previous = std::exchange(lastEnded_, std::move(self->thread));
        running_.erase(self);
        ++retiring_;
    }
    if (previous.joinable()) previous.join();
    // Notified under the lock: once retiring_ reaches zero joinAll() may
    // return and the group go away, but not before this thread is joined.
    std::lock_guard lock(mutex_);
    --retiring_;
    idle_.notify_all();
}

void TaskGroup::stopAll() {
    std::vector<std::stop_source> stops;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        for (const Running& job : running_) stops.push_back(job.stop);
    }
    // Outside the lock: stop callbacks run here and may call into the group.
    for (std::stop_source& stop : stops) stop.request_stop();
}

void TaskGroup::joinAll() {
    assert(!isCurrent() && "a TaskGroup's job must not wait for its own group");
    std::thread last;
    {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return running_.empty() && retiring_ == 0; });
        last = std::move(lastEnded_);
    }
    if (last.joinable()) last.join();
}

std::size_t TaskGroup::running() const {
    std::lock_guard lock(mutex_);
    return running_.size();
}

std::size_t TaskGroup::unjoinedThreads() const {
    std::lock_guard lock(mutex_);
    return running_.size() + retiring_ + (lastEnded_.joinable() ? 1 : 0);
}

bool TaskGroup::isCurrent() const { return currentGroup == this; }

}  // namespace tavo
