/*
 * Test support for the presence monitor. PresenceLog installs itself as the shared SystemLog while
 * it lives, keeps the message part of each line whose tag ends in "presence", and lets a test
 * block until the n-th matching line appears. ScriptedProbe answers each camera from a per-camera
 * queue, stamps each call with the injected clock, and can park a camera's checks at a gate.
 * nextEvent, nextObserved and nextRunning read the next PresenceEvent under a watchdog and record
 * a non-fatal failure instead of hanging, and presenceCamera builds a ConfiguredCamera with a
 * fresh random id.
 */
#pragma once

#include "TavoCore/CameraPresenceProbe.hpp"
#include "TavoLogging/SystemLog.hpp"
#include "TavoRuntime/AsyncStream.hpp"
#include "TavoRuntime/Clock.hpp"
#include "TavoService/CameraStore.hpp"
#include "TavoService/InMemoryCredentialStore.hpp"
#include "TavoService/PresenceEvent.hpp"
#include "TavoService/PresenceMonitor.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace tavo::testing {

using namespace std::chrono_literals;

// Long enough never to fire on a healthy run; only turns a hang into a failure.
inline constexpr auto kWatchdog = std::chrono::seconds(30);

// Records the presence log lines and lets a test wait for one: the monitor's
// threads announce each step there, so the lines are the test's sync points.
class PresenceLog {
public:
    // Every SystemLog write in the process now reaches the recorder. A second PresenceLog would
    // replace the first, and either destructor clears the shared log for both.
    PresenceLog() : recorder_(std::make_shared<Recorder>()) { SystemLog::setShared(recorder_); }
    ~PresenceLog() { SystemLog::setShared(nullptr); }
    // Copying is refused because a copy's destructor would clear the shared log while the original
    // is still waiting on it.
    PresenceLog(const PresenceLog&) = delete;
    PresenceLog& operator=(const PresenceLog&) = delete;

    // Messages (the text after the arrow) of lines containing `text`, in order.
    std::vector<std::string> lines(const std::string& text) const {
        // The lock is needed because the monitor's threads append lines concurrently through
        // write.
        std::lock_guard lock(recorder_->mutex);
        return matching(text);
    }
    // Goes through lines, so each call copies every match just to count them.
    std::size_t count(const std::string& text) const { return lines(text).size(); }

    // Waits for the `n`-th line containing `text` and returns it.
    std::string waitFor(const std::string& text, std::size_t n = 1) const {
        std::unique_lock lock(recorder_->mutex);
        // The predicate rescans the whole list on each wake-up, so the n-th match is found even
        // when several lines arrived between two notifications.
        const bool seen =
            recorder_->added.wait_for(lock, kWatchdog, [&] { return matching(text).size() >= n; });
        if (!seen) {
            // The failure is non-fatal and dumps the whole recorded log, so the missing step can
            // be located. The empty return lets the test carry on to its other checks.
            ADD_FAILURE() << "no line " << n << " with \"" << text << "\"; log:\n" << allLocked();
            return {};
        }
        // n counts from 1: waitFor("checked", 2) returns the second matching line in log order.
        return matching(text)[n - 1];
    }

    // Used for failure messages; takes the lock itself, unlike allLocked.
    std::string all() const {
        std::lock_guard lock(recorder_->mutex);
        return allLocked();
    }

private:
    struct Recorder final : SystemLog {
        // Enabling every tag and type leaves all filtering to write.
        bool isEnabled(std::string_view, SystemLogType) override { return true; }
        void write(std::string_view tag, SystemLogType, std::string_view line) override {
            // Lines from other tags are dropped before the lock is taken, so they never wake a
            // waiter.
            if (!tag.ends_with("presence")) return;
            // When the marker is absent, the whole line is kept as the message.
            const auto arrow = line.find("\xE2\x86\x92 ");
            {
                std::lock_guard lock(mutex);
                // The +4 steps past all four bytes of the marker literal, its trailing space
                // included.
                lines.emplace_back(arrow == std::string_view::npos ? line : line.substr(arrow + 4));
            }
            // Notifies after the lock is released, so woken waiters do not block on it at once.
            // notify_all is used because several waitFor calls may be waiting for different text.
            added.notify_all();
        }
        std::mutex mutex;
        std::condition_variable added;
        std::vector<std::string> lines;
    };

    // The caller must hold recorder_->mutex. Returns copies in log order.
    std::vector<std::string> matching(const std::string& text) const {
        std::vector<std::string> found;
        for (const auto& line : recorder_->lines) {
            if (line.find(text) != std::string::npos) found.push_back(line);
        }
        return found;
    }
    std::string allLocked() const {
        std::string text;
        for (const auto& line : recorder_->lines) text += line + "\n";
        return text;
    }

    // Held by shared_ptr because that is the form setShared is given.
    std::shared_ptr<Recorder> recorder_;
};

// Answers each camera from a script (the last answer repeats; notSeen when
// there is none), records when and how it was asked, and can hold a camera's
// checks at a gate until the test opens it (or the check is cancelled).
class ScriptedProbe final : public CameraPresenceProbe {
public:
    // One record per observe call, kept in arrival order. The time is read on entry, before any
    // wait at the gate, so it shows when the monitor asked rather than when it was answered.
    struct Call {
        UUID cameraID;
        bool thorough = false;
        Date at;
    };

    // The clock is used only to stamp calls.
    explicit ScriptedProbe(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}

    void script(const UUID& cameraID, std::vector<PresenceObservation> answers) {
        std::lock_guard lock(mutex_);
        // Replaces any earlier script for the camera, including answers not yet given. An empty
        // vector makes every later check answer notSeen.
        answers_[cameraID] = std::deque<PresenceObservation>(answers.begin(), answers.end());
    }
    void hold(const UUID& cameraID) {
        std::lock_guard lock(mutex_);
        // A gated check is still recorded as a call as soon as it enters, so waitForCalls can see
        // it while it is parked.
        held_.insert(cameraID);
    }
    // Like a probe bounded only by its own time-outs: a cancelled check still
    // waits for the gate.
    void holdThroughCancellation(const UUID& cameraID) {
        std::lock_guard lock(mutex_);
        held_.insert(cameraID);
        // Membership in both sets makes observe wait without its stop token.
        stubborn_.insert(cameraID);
    }
    void release(const UUID& cameraID) {
        {
            std::lock_guard lock(mutex_);
            // Clears both sets and wakes every parked check. Releasing a camera that was never
            // held only wakes waiters.
            held_.erase(cameraID);
            stubborn_.erase(cameraID);
        }
        changed_.notify_all();
    }
    // Waits until `n` checks of the camera have begun.
    void waitForCalls(const UUID& cameraID, std::size_t n) const {
        std::unique_lock lock(mutex_);
        // observe notifies each time it records a call, so the count is rechecked as each call
        // begins.
        if (!changed_.wait_for(lock, kWatchdog, [&] { return countLocked(cameraID) >= n; })) {
            ADD_FAILURE() << "the probe was not asked " << n << " time(s)";
        }
    }
    std::vector<Call> calls(const UUID& cameraID) const {
        std::lock_guard lock(mutex_);
        std::vector<Call> found;
        for (const auto& call : calls_) {
            if (call.cameraID == cameraID) found.push_back(call);
        }
        return found;
    }
    // Counts checks that left the gate while their camera was still held, which only a stop
    // request can cause.
    std::size_t cancelledCount() const {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }

    // The steps are: record the call and notify, wait at the gate (stubborn cameras ignore the
    // stop token), report a cancellation as notSeen, and otherwise take the next scripted answer.
    PresenceObservation observe(const CameraConfiguration& camera, bool thorough, std::stop_token stop) override {
        std::unique_lock lock(mutex_);
        calls_.push_back(Call{camera.id, thorough, clock_->now()});
        changed_.notify_all();
        if (stubborn_.contains(camera.id)) {
            changed_.wait(lock, [&] { return !held_.contains(camera.id); });
        } else {
            // The stop_token overload of condition_variable_any::wait also returns when stop is
            // requested, which is why changed_ is a condition_variable_any.
            changed_.wait(lock, stop, [&] { return !held_.contains(camera.id); });
        }
        // After either wait, a camera that is still held means the stop token ended the wait. In
        // the stubborn branch the predicate rules this out.
        if (held_.contains(camera.id)) {
            ++cancelled_;
            return PresenceObservation::notSeen();
        }
        // operator[] creates an empty queue for an unscripted camera, which then answers notSeen.
        auto& queue = answers_[camera.id];
        if (queue.empty()) return PresenceObservation::notSeen();
        PresenceObservation answer = queue.front();
        // The last answer is never popped, so it repeats. Script {ready, notSeen} gives ready,
        // then notSeen on every later check.
        if (queue.size() > 1) queue.pop_front();
        return answer;
    }

private:
    // The caller must hold mutex_.
    std::size_t countLocked(const UUID& cameraID) const {
        std::size_t n = 0;
        for (const auto& call : calls_) n += call.cameraID == cameraID ? 1 : 0;
        return n;
    }

    const std::shared_ptr<Clock> clock_;
    mutable std::mutex mutex_;
    // Mutable so the const waitForCalls can wait on it. It is a condition_variable_any because
    // observe waits with a stop token.
    mutable std::condition_variable_any changed_;
    std::map<UUID, std::deque<PresenceObservation>> answers_;
    std::set<UUID> held_;
    std::set<UUID> stubborn_;
    std::vector<Call> calls_;
    std::size_t cancelled_ = 0;
};

// Reads events with a watchdog.
inline std::optional<PresenceEvent> nextEvent(AsyncStream<PresenceEvent>& events) {
    // Its token bounds the read; the watchdog thread is the only one that requests stop on it.
    std::stop_source timeout;
    // The watchdog waits on a local condition variable whose predicate is never true, so only the
    // timeout or the jthread's own stop ends the wait. On return, the jthread destructor requests
    // stop and joins, so a timely event ends the watchdog without firing.
    std::jthread watchdog([&timeout](std::stop_token stop) {
        std::mutex m;
        std::condition_variable_any cv;
        std::unique_lock lock(m);
        // wait_for returns false both on timeout and on stop. The stop_requested check tells them
        // apart, so only a real timeout cancels the read.
        if (!cv.wait_for(lock, stop, kWatchdog, [] { return false; }) && !stop.stop_requested()) timeout.request_stop();
    });
    // An empty result is treated as a failure, whether the watchdog fired or the stream ended.
    auto event = events.next(timeout.get_token());
    if (!event) ADD_FAILURE() << "no presence event came";
    return event;
}

inline PresenceEvent::Observed nextObserved(AsyncStream<PresenceEvent>& events) {
    auto event = nextEvent(events);
    // A wrong-case event also fails, and a default-constructed Observed is returned so the caller
    // can continue.
    if (!event || !event->getIf<PresenceEvent::Observed>()) {
        ADD_FAILURE() << "expected an observation";
        return {};
    }
    return *event->getIf<PresenceEvent::Observed>();
}

inline bool nextRunning(AsyncStream<PresenceEvent>& events) {
    auto event = nextEvent(events);
    if (!event || !event->getIf<PresenceEvent::MonitoringChanged>()) {
        ADD_FAILURE() << "expected monitoringChanged";
        return false;
    }
    // Returns the new running flag; false also stands for a failure already recorded.
    return event->getIf<PresenceEvent::MonitoringChanged>()->isRunning;
}

inline ConfiguredCamera presenceCamera(std::string name, std::optional<CameraEndpoint> lastKnown,
                                       CameraSourceKind kind = CameraSourceKind{"test.camera"}) {
    // A fresh random id on each call; its string form also becomes the serial number, so two
    // cameras never share a hardware identity.
    const UUID id = UUID::random();
    CameraConfiguration configuration{
        id,
        std::move(name),
        std::move(kind),
        CameraIdentity{"Vuva", "ZX-1", HardwareIdentifier::serialNumber(id.uuidString())},
        std::move(lastKnown),
        CameraCredentials{"admin", std::nullopt, std::nullopt},
    };
    // A fixed added date keeps equal calls comparable apart from their ids.
    return ConfiguredCamera{std::move(configuration), SyncSettings{}, Date(std::chrono::seconds(1'741'356'309))};
}

}  // namespace tavo::testing
