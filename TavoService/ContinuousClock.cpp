/*
 * Implements the boot-time clock. now reads CLOCK_BOOTTIME in microseconds. sleepUntil arms an
 * absolute boot-time timerfd and polls it together with an eventfd that a stop callback signals.
 * When either descriptor cannot be made, the timer cannot be set, or poll fails, the sleep falls
 * back to one-second slices on this clock. A sleep returns true at the deadline and false when
 * stopped.
 */
#include "TavoService/ContinuousClock.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tavo {

namespace {

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

timespec toTimespec(Date instant) {
    // Negative instants clamp to zero. For example, 2,500,000 µs becomes 2 s and 500,000,000 ns.
    const auto micros = std::max<std::int64_t>(instant.time_since_epoch().count(), 0);
    return timespec{static_cast<time_t>(micros / 1'000'000), static_cast<long>((micros % 1'000'000) * 1000)};
}

// Without a timer descriptor: wait in slices on the steady clock, re-reading
// boot time after each, so that a suspend costs at most one slice.
bool sleepInSlices(const Clock& clock, Date deadline, const std::stop_token& stop) {
    std::mutex mutex;
    std::condition_variable_any stopped;
    std::unique_lock lock(mutex);
    while (!stop.stop_requested()) {
        const auto remaining = deadline - clock.now();
        if (remaining <= Microseconds::zero()) return true;
        const auto slice = std::min<Microseconds>(remaining, std::chrono::seconds(1));
        // The predicate never holds, so each wait ends only when the slice runs out or a stop is
        // requested; the loop then checks both again.
        stopped.wait_for(lock, stop, slice, [] { return false; });
    }
    return false;
}

}  // namespace

Date ContinuousClock::now() const {
    timespec ts{};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    // Nanoseconds are truncated to whole microseconds.
    return Date(Microseconds(static_cast<std::int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000));
}

bool ContinuousClock::sleepUntil(Date deadline, std::stop_token stop) {
    if (stop.stop_requested()) return false;
    // A deadline already reached returns true at once, before any descriptor is created.
    if (deadline <= now()) return true;

    FileDescriptor timer(::timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK));
    FileDescriptor stopEvent(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!timer.valid() || !stopEvent.valid()) return sleepInSlices(*this, deadline, stop);

    itimerspec spec{};
    spec.it_value = toTimespec(deadline);
    if (::timerfd_settime(timer.get(), TFD_TIMER_ABSTIME, &spec, nullptr) != 0) {
        return sleepInSlices(*this, deadline, stop);
    }

    const int eventFD = stopEvent.get();
    // Writing to the eventfd wakes poll. If a stop was already requested, the callback runs at
    // once inside this constructor.
    std::stop_callback onStop(stop, [eventFD] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(eventFD, &one, sizeof one);
    });

    pollfd fds[2] = {{timer.get(), POLLIN, 0}, {eventFD, POLLIN, 0}};
    while (true) {
        if (stop.stop_requested()) return false;
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return sleepInSlices(*this, deadline, stop);
        }
        // The stop event is checked before the timer, so when both are ready the sleep reports
        // that it was stopped.
        if (fds[1].revents != 0) return false;
        if (fds[0].revents != 0) return true;
    }
}

std::shared_ptr<Clock> ContinuousClock::shared() {
    static const auto* clock = new std::shared_ptr<Clock>(std::make_shared<ContinuousClock>());  // outlives exit
    return *clock;
}

}  // namespace tavo
