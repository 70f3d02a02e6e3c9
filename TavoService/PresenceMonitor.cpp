/*
 * Tracks the presence of each registered camera on three threads that share one mutex. start()
 * launches a store watcher and a loop. Each cycle, the loop picks the due cameras under the lock,
 * and check() probes them in parallel with the lock released. It then hands each result to
 * record(), which updates the presence, the next due time and the store's last endpoint, and
 * broadcasts an event. The loop then sleeps until the earliest due time. Signals, store changes
 * and makeAllDue reshape the due times and call wake(). wake() ends that sleep through sleeper_,
 * or leaves wakePending_ set for the next one.
 */
#include "TavoService/PresenceMonitor.hpp"

#include "TavoLogging/AppLogger.hpp"
#include "TavoLogging/Duration.hpp"
#include "TavoService/ContinuousClock.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <exception>
#include <string>
#include <system_error>
#include <utility>

namespace tavo {

namespace {

const AppLogger& presenceLog() {
    // Created on first use and never deleted, so the returned reference stays valid for the rest
    // of the program.
    static const auto* log = new AppLogger("presence");
    return *log;
}

// One hour serves two purposes: the sleep used when paused or when nothing has a due time, and the
// retry delay for a camera without a probe.
constexpr Microseconds kIdleWait = std::chrono::hours(1);

std::string logged(Microseconds duration) { return logDescription(duration); }

// Each char is passed to toupper as unsigned char, since a negative char value would be outside
// toupper's domain.
std::string uppercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// The observation whose case stands for a state, for the interval rule.
PresenceObservation observationOf(PresenceState state, const std::optional<CameraEndpoint>& endpoint) {
    // A missing endpoint gets a placeholder, because interval() reads only the observation's case
    // and never its endpoint.
    const CameraEndpoint any = endpoint.value_or(CameraEndpoint::network(""));
    switch (state) {
        case PresenceState::ready: return PresenceObservation::ready(any);
        case PresenceState::onNetwork: return PresenceObservation::onNetwork(any);
        // Both unknown and notSeen map to a notSeen observation, so both get the absent back-off
        // interval.
        case PresenceState::unknown:
        case PresenceState::notSeen: break;
    }
    return PresenceObservation::notSeen();
}

}  // namespace

PresenceMonitor::PresenceMonitor(std::shared_ptr<CameraStore> store, PresencePolicy policy, ProbeFactory probeFactory,
                                 std::shared_ptr<Clock> clock, std::shared_ptr<Clock> calendar)
    : policy_(std::move(policy)),
      store_(std::move(store)),
      probeFactory_(std::move(probeFactory)),
      clock_(std::move(clock)),
      calendar_(std::move(calendar)) {}

PresenceMonitor::PresenceMonitor(std::shared_ptr<CameraStore> store, PresencePolicy policy, ProbeFactory probeFactory)
    : PresenceMonitor(std::move(store), std::move(policy), std::move(probeFactory), ContinuousClock::shared(),
                      Clock::system()) {}

// The threads are moved out under the lock so that they can be joined outside it. A cycle still
// running must take mutex_ to record its results, and joining while holding it would deadlock.
PresenceMonitor::~PresenceMonitor() {
    std::jthread loop;
    std::jthread cancelled;
    std::jthread watcher;
    {
        std::lock_guard lock(mutex_);
        isRunning_ = false;
        loop = std::move(loop_);
        cancelled = std::move(cancelledLoop_);
        watcher = std::move(storeWatcher_);
    }
    // Stop is requested before the wake, so the woken loop sees it at the top of its while and
    // exits. The watcher's next() call returns false and ends that thread.
    loop.request_stop();
    watcher.request_stop();
    {
        std::lock_guard lock(mutex_);
        // wake() touches sleeper_ and wakePending_ and so needs the lock. The locals then join in
        // reverse order of declaration: watcher, cancelled, loop.
        wake();
    }
    // The threads join here, outside the lock: a finishing cycle still records.
}

AsyncStream<PresenceEvent> PresenceMonitor::events() { return broadcaster_.events(); }

std::unordered_map<UUID, CameraPresence> PresenceMonitor::presences() const {
    std::lock_guard lock(mutex_);
    return states_;
}

CameraPresence PresenceMonitor::presence(const UUID& cameraID) const {
    std::lock_guard lock(mutex_);
    const auto found = states_.find(cameraID);
    // A camera that was never recorded, or was dropped by storeChanged(), reads as a default
    // CameraPresence.
    return found == states_.end() ? CameraPresence{} : found->second;
}

bool PresenceMonitor::isPaused() const {
    std::lock_guard lock(mutex_);
    return pausedLocked();
}

bool PresenceMonitor::isRunning() const {
    std::lock_guard lock(mutex_);
    return isRunning_;
}

void PresenceMonitor::start() {
    std::lock_guard lock(mutex_);
    if (isRunning_) {
        TAVO_LOG_DEBUG(presenceLog(), "start()", "Presence start ignored: already running");
        return;
    }
    isRunning_ = true;
    TAVO_LOG_NOTICE(presenceLog(), "start()",
                    fmt::format("Presence monitoring started for {} camera(s); ready every {}, on-network every {}, "
                                "absent from {} up to {}",
                                store_->cameras().size(), logged(policy_.readyInterval),
                                logged(policy_.onNetworkInterval), logged(policy_.absentInitialInterval),
                                logged(policy_.absentMaximumInterval)));
    // Clearing the due times makes every camera due, because dueCameras() treats a missing entry
    // as due now. Known states are kept. The loop started next blocks on its first lock until
    // start() returns.
    dueAt_.clear();

    // Subscribed before any thread starts, so no change from now on is missed.
    storeWatcher_ = std::jthread([this, changes = store_->changes()](std::stop_token stop) mutable {
        while (changes.next(stop)) storeChanged();
    });
    // A loop that an earlier stop() cancelled may still be finishing its cycle;
    // the new loop waits for it so that two loops never share the sleep.
    loop_ = std::jthread([this, previous = std::move(cancelledLoop_)](std::stop_token stop) mutable {
        // The previous loop is joined on the new thread, not under the lock, because that loop may
        // still need mutex_ to record its cycle.
        if (previous.joinable()) previous.join();
        runLoop(stop);
    });
    // Sent while still holding the lock, so it is ordered against the events that record() sends
    // under the same lock.
    broadcaster_.send(PresenceEvent::monitoringChanged(true));
}

void PresenceMonitor::stop() {
    std::stop_source loopStop;
    std::jthread watcher;
    {
        std::lock_guard lock(mutex_);
        if (!isRunning_) {
            TAVO_LOG_DEBUG(presenceLog(), "stop()", "Presence stop ignored: not running");
            return;
        }
        isRunning_ = false;
        TAVO_LOG_NOTICE(presenceLog(), "stop()",
                        fmt::format("Presence monitoring stopped; {} check(s) still in flight will be dropped",
                                    inFlight_.size()));
        // The stop source shares state with the thread's token, so it stays usable after the
        // thread moves to cancelledLoop_. The next start() joins that thread.
        loopStop = loop_.get_stop_source();
        cancelledLoop_ = std::move(loop_);
        // The watcher is moved to a local, whose destructor requests stop and joins it when stop()
        // returns.
        watcher = std::move(storeWatcher_);
        broadcaster_.send(PresenceEvent::monitoringChanged(false));
    }
    // Cancelling runs the running probes' stop callbacks: never under the lock.
    loopStop.request_stop();
    watcher.request_stop();
    {
        // After the cancellation, so that the woken loop sees it at once.
        std::lock_guard lock(mutex_);
        // Without this wake, a loop sleeping on an idle deadline would only notice the stop after
        // the full sleep.
        wake();
    }
    // The watcher may be waiting for the lock to apply a store change; it ends
    // right after, and joins here.
}

void PresenceMonitor::signal(PresenceSignal signal) {
    std::lock_guard lock(mutex_);
    switch (signal) {
        case PresenceSignal::systemWillSleep:
            // Only the flag changes. The loop reads pausedLocked() on its next cycle, after the
            // wake at the end of this method.
            systemAwake_ = false;
            TAVO_LOG_INFO(presenceLog(), "signal(_:)", "Signal: the Mac is going to sleep; probing pauses");
            break;
        case PresenceSignal::systemWoke:
            systemAwake_ = true;
            TAVO_LOG_INFO(presenceLog(), "signal(_:)", "Signal: the Mac woke; every camera is due now");
            makeAllDueLocked();
            break;
        case PresenceSignal::networkUnavailable: {
            networkAvailable_ = false;
            std::size_t changed = 0;
            // The loop walks a copy while it writes states_. Each camera not already unknown
            // becomes unknown with its other fields kept, and gets an event marked changed.
            const auto snapshot = states_;
            for (const auto& [cameraID, presence] : snapshot) {
                if (presence.state == PresenceState::unknown) continue;
                CameraPresence updated = presence;
                updated.state = PresenceState::unknown;
                states_[cameraID] = updated;
                ++changed;
                broadcaster_.send(PresenceEvent::observed(cameraID, updated, true));
            }
            TAVO_LOG_INFO(presenceLog(), "signal(_:)",
                          fmt::format("Signal: no LAN path; probing pauses and {} camera(s) go to unknown", changed));
            break;
        }
        case PresenceSignal::networkAvailable:
            networkAvailable_ = true;
            TAVO_LOG_INFO(presenceLog(), "signal(_:)", "Signal: LAN path available; every camera is due now");
            makeAllDueLocked();
            break;
        case PresenceSignal::userLooking:
            TAVO_LOG_INFO(presenceLog(), "signal(_:)", "Signal: the user is looking; every camera is due now");
            makeAllDueLocked();
            break;
    }
    // Every signal wakes the loop so that it recomputes its deadline. After systemWillSleep, for
    // example, the woken loop finds itself paused, checks nothing and sleeps the one-hour
    // fallback.
    wake();
}

void PresenceMonitor::refreshNow(std::stop_token stop) {
    std::vector<ConfiguredCamera> cameras;
    {
        std::lock_guard lock(mutex_);
        // Returns at once when stopped or paused. Otherwise the probes run on the caller's thread,
        // inside check().
        if (!isRunning_ || pausedLocked()) {
            TAVO_LOG_DEBUG(presenceLog(), "refreshNow()",
                           std::string("Refresh now ignored: ") + (isRunning_ ? "paused" : "not running"));
            return;
        }
        TAVO_LOG_DEBUG(presenceLog(), "refreshNow()",
                       fmt::format("Refresh now: checking {} camera(s)", store_->cameras().size()));
        // The camera list is copied under the lock. check() skips any camera the loop is already
        // probing.
        cameras = store_->cameras();
    }
    check(cameras, std::move(stop));
}

void PresenceMonitor::makeAllDue() {
    std::lock_guard lock(mutex_);
    makeAllDueLocked();
}

void PresenceMonitor::makeAllDueLocked() {
    // Clearing the due times makes every camera due. This only takes effect at the next cycle;
    // waking the loop is left to the caller, such as signal().
    dueAt_.clear();
    std::size_t reset = 0;
    for (auto& [cameraID, presence] : states_) {
        // Only cameras that isSeen rejects get their misses reset, so their back-off interval and
        // their thorough-check count start over.
        if (isSeen(presence.state)) continue;
        presence.consecutiveMisses = 0;
        ++reset;
    }
    TAVO_LOG_DEBUG(presenceLog(), "makeAllDue()",
                   fmt::format("All cameras due now; backoff reset for {} absent camera(s)", reset));
}

void PresenceMonitor::storeChanged() {
    std::lock_guard lock(mutex_);
    std::unordered_set<UUID> registered;
    // Rebuilt from the store's current list on every change notification.
    for (const auto& camera : store_->cameras()) registered.insert(camera.id());

    std::size_t dropped = 0;
    // Entries of unregistered cameras are erased in place. A camera that is new to the store has
    // no due time, so the loop checks it at once.
    for (auto entry = states_.begin(); entry != states_.end();) {
        if (registered.contains(entry->first)) {
            ++entry;
        } else {
            entry = states_.erase(entry);
            ++dropped;
        }
    }
    std::erase_if(dueAt_, [&](const auto& entry) { return !registered.contains(entry.first); });

    std::string line = fmt::format("Camera store changed: watching {} camera(s)", registered.size());
    if (dropped > 0) line += fmt::format(", dropped {}", dropped);
    TAVO_LOG_DEBUG(presenceLog(), "storeChanged()", line);
    // Wakes the loop so that it rereads the camera list and deadlines.
    wake();
}

// MARK: - The loop

void PresenceMonitor::runLoop(std::stop_token stop) {
    // Stop is tested once per cycle. A stop that arrives mid-cycle lets check() hand in all its
    // results first.
    while (!stop.stop_requested()) {
        std::optional<std::vector<ConfiguredCamera>> due;
        {
            std::lock_guard lock(mutex_);
            // While paused, due stays empty, so no probe starts. The sleep then uses the fallback
            // deadline.
            if (!pausedLocked()) due = dueCameras();
        }
        if (due) check(*due, stop);

        Date deadline;
        {
            std::lock_guard lock(mutex_);
            deadline = nextDeadline();
        }
        // The lock is not held here; sleep() takes it only briefly.
        sleep(deadline);
    }
}

std::vector<ConfiguredCamera> PresenceMonitor::dueCameras() const {
    const Date now = clock_->now();
    std::vector<ConfiguredCamera> due;
    for (auto& camera : store_->cameras()) {
        const auto entry = dueAt_.find(camera.id());
        // A camera is due when it has no due time or its due time has passed. Cameras in flight
        // are included here, and check() skips them.
        if (entry == dueAt_.end() || entry->second <= now) due.push_back(std::move(camera));
    }
    return due;
}

Date PresenceMonitor::nextDeadline() {
    const Date fallback = clock_->now() + kIdleWait;
    // Reset on each computation, so only the current deadline decides whether a finishing check
    // must wake the loop.
    loopAwaitsChecks_ = false;
    if (pausedLocked()) return fallback;

    std::optional<Date> earliest;
    for (const auto& camera : store_->cameras()) {
        // A camera that another cycle is checking gets its due time when that
        // check is recorded; until then it cannot be checked, so waiting for its
        // passed due time would only spin.
        if (inFlight_.contains(camera.id())) {
            loopAwaitsChecks_ = true;
            continue;
        }
        const auto entry = dueAt_.find(camera.id());
        // A camera with no due time is due now, so the deadline is now and sleep() returns at
        // once.
        if (entry == dueAt_.end()) return clock_->now();
        if (!earliest || entry->second < *earliest) earliest = entry->second;
    }
    // With no cameras, or all of them in flight, the loop sleeps the one-hour fallback. In the
    // second case loopAwaitsChecks_ makes the end of the first result wake it sooner. Example:
    // camera A is due in 30 s and B is in flight, so the deadline is now + 30 s and the flag is
    // true.
    return earliest.value_or(fallback);
}

void PresenceMonitor::check(const std::vector<ConfiguredCamera>& cameras, std::stop_token stop) {
    std::vector<Job> jobs;
    {
        std::lock_guard lock(mutex_);
        const Date now = clock_->now();
        for (const auto& camera : cameras) {
            const CameraConfiguration& configuration = camera.configuration;
            const UUID& cameraID = configuration.id;
            if (inFlight_.contains(cameraID)) {
                TAVO_LOG_DEBUG(presenceLog(), "check(_:)",
                               configuration.displayName + ": a check is already in flight; not starting another");
                continue;
            }
            // An empty factory is treated like one that returns no probe.
            auto probe = probeFactory_ ? probeFactory_(configuration) : nullptr;
            if (!probe) {
                TAVO_LOG_WARNING(presenceLog(), "check(_:)",
                                 configuration.displayName + ": no presence probe for " +
                                     configuration.sourceKind.rawValue + "; looking again in an hour");
                dueAt_[cameraID] = now + kIdleWait;
                continue;
            }
            const auto known = states_.find(cameraID);
            // A camera never recorded counts as zero misses, so it gets a quick check unless
            // thoroughAfterMisses is zero or less.
            const std::int64_t misses = known == states_.end() ? 0 : known->second.consecutiveMisses;
            std::optional<Microseconds> sinceThorough;
            if (const auto last = lastThoroughAt_.find(cameraID); last != lastThoroughAt_.end()) {
                // Measured on clock_, the same clock as due times, not on the calendar.
                sinceThorough = now - last->second;
            }
            const bool thorough = policy_.allowsThoroughCheck(misses, sinceThorough);
            // The thorough time is stamped when the check starts, so the spacing runs from start
            // to start.
            if (thorough) lastThoroughAt_[cameraID] = now;
            const std::string_view stateText = known == states_.end() ? "unknown" : rawValue(known->second.state);
            TAVO_LOG_DEBUG(presenceLog(), "check(_:)",
                           fmt::format("{}: {} check starting, {} consecutive miss(es), state {}",
                                       configuration.displayName, thorough ? "thorough" : "quick", misses, stateText));
            // Marked in flight before the lock is released, so a concurrent refreshNow() or loop
            // cycle skips this camera.
            inFlight_.insert(cameraID);
            jobs.push_back(Job{camera, std::move(probe), thorough});
        }
    }
    if (jobs.empty()) return;

    const Date started = clock_->now();
    using Result = std::pair<UUID, PresenceObservation>;
    auto [results, delivery] = AsyncStream<Result>::makeStream();
    std::vector<std::jthread> children;
    children.reserve(jobs.size());
    for (const Job& job : jobs) {
        // Each probe thread gets its own copy of the job, the delivery end and the stop token.
        // Every path through the lambda yields exactly one result.
        auto probeOne = [job, delivery = delivery, stop] {
            PresenceObservation observation = PresenceObservation::notSeen();
            try {
                observation = job.probe->observe(job.camera.configuration, job.thorough, stop);
            } catch (...) {
                // A probe has no failure answer; one that breaks has not seen the camera.
            }
            (void)delivery.yield(Result{job.camera.id(), std::move(observation)});
        };
        try {
            children.emplace_back(probeOne);
        } catch (const std::system_error&) {
            // If no thread can be made, the probe runs here, with the lock not held, before the
            // next job starts.
            probeOne();  // no thread to spare: this check runs here, but still runs
        }
    }
    { auto released = std::move(delivery); }  // only the children produce now

    // Every started check is handed in, also after a cancellation, so each id
    // leaves inFlight exactly once.
    for (std::size_t handled = 0; handled < jobs.size(); ++handled) {
        // Results arrive in completion order, not job order.
        auto result = results.next();
        if (!result) break;  // cannot happen: every child yields before it ends
        // The lock is taken per result, so callers and the store watcher can interleave between
        // two results.
        std::lock_guard lock(mutex_);
        // The in-flight mark is cleared before recording, so a deadline computed after this lock
        // counts the camera again.
        inFlight_.erase(result->first);
        record(result->first, result->second);
        // Woken only when the last deadline left out in-flight cameras; otherwise a sleep with a
        // valid deadline is not cut short.
        if (loopAwaitsChecks_) {
            loopAwaitsChecks_ = false;
            wake();
        }
    }
    // Joins the probe threads. Each has already yielded, so the joins end once the threads return.
    children.clear();

    std::lock_guard lock(mutex_);
    TAVO_LOG_DEBUG(presenceLog(), "check(_:)",
                   fmt::format("{} check(s) done in {}", jobs.size(), logged(clock_->now() - started)));
}

std::string PresenceMonitor::nameOf(const UUID& cameraID) const {
    // A camera removed from the store meanwhile is named by its UUID text in upper case.
    if (auto camera = store_->camera(cameraID)) return camera->configuration.displayName;
    return uppercased(cameraID.uuidString());
}

void PresenceMonitor::record(const UUID& cameraID, const PresenceObservation& observation) {
    const auto known = states_.find(cameraID);
    // A first result starts from the default presence. previous keeps the state from before, for
    // the change test and keepsState.
    CameraPresence presence = known == states_.end() ? CameraPresence{} : known->second;
    const CameraPresence previous = presence;

    // Wall-clock dates go into the presence, while the due time below uses clock_.
    const Date date = calendar_->now();
    presence.checkedAt = date;
    if (const auto* ready = observation.getIf<PresenceObservation::Ready>()) {
        presence.state = PresenceState::ready;
        presence.endpoint = ready->endpoint;
        presence.lastSeenAt = date;
        presence.lastReadyAt = date;
        // A sighting clears the miss count, so a later miss starts over from 1.
        presence.consecutiveMisses = 0;
    } else if (const auto* onNetwork = observation.getIf<PresenceObservation::OnNetwork>()) {
        presence.state = PresenceState::onNetwork;
        presence.endpoint = onNetwork->endpoint;
        presence.lastSeenAt = date;
        presence.consecutiveMisses = 0;
    } else {
        // The endpoint is kept on a miss. With missesBeforeAbsent 3, a ready camera stays ready
        // after its 1st and 2nd misses and turns notSeen on the 3rd. From a state that keepsState
        // does not count as seen, the first miss already gives notSeen.
        presence.consecutiveMisses += 1;
        if (!policy_.keepsState(previous.state, presence.consecutiveMisses)) presence.state = PresenceState::notSeen;
    }
    states_[cameraID] = presence;

    // The interval follows the updated state, not the raw observation. A camera kept ready after a
    // miss is rechecked at the ready interval; only notSeen backs off by misses.
    const Microseconds interval =
        policy_.interval(observationOf(presence.state, presence.endpoint), presence.consecutiveMisses);
    // The due time is counted from when the result is recorded, not from when the check started.
    dueAt_[cameraID] = clock_->now() + interval;

    const std::string name = nameOf(cameraID);

    if (const auto seenAt = observation.endpoint()) {
        // Only the endpoint field is written, on the store's current entry: a
        // whole record copied before the check would undo edits made meanwhile.
        if (const auto camera = store_->camera(cameraID); camera && camera->configuration.lastKnownEndpoint != seenAt) {
            const auto& old = camera->configuration.lastKnownEndpoint;
            try {
                // The update is logged only when the store reports true. A thrown error is logged
                // and swallowed, so record() never throws and the presence is still broadcast.
                if (store_->updateLastKnownEndpoint(*seenAt, cameraID)) {
                    TAVO_LOG_INFO(presenceLog(), "record(_:_:)",
                                  name + ": now at " + seenAt->description() + " (was " +
                                      (old ? old->description() : std::string("nothing")) +
                                      "); remembered for the next check and connect");
                }
            } catch (const std::exception& error) {
                TAVO_LOG_WARNING(presenceLog(), "record(_:_:)",
                                 name + ": could not remember the new address " + seenAt->description() + ": " +
                                     error.what());
            }
        }
    }

    // Only state and endpoint count as a change; new dates and miss counts do not.
    const bool changed = presence.state != previous.state || presence.endpoint != previous.endpoint;
    const std::string next = "; next check in " + logged(interval);
    if (changed) {
        std::string line = name + ": " + std::string(rawValue(presence.state));
        if (presence.endpoint) line += " at " + presence.endpoint->description();
        line += " (was " + std::string(rawValue(previous.state)) + ")" + next;
        TAVO_LOG_NOTICE(presenceLog(), "record(_:_:)", line);
    } else if (observation.caseOf() == PresenceObservation::Case::notSeen && presence.state != PresenceState::notSeen) {
        TAVO_LOG_NOTICE(presenceLog(), "record(_:_:)",
                        fmt::format("{}: one check missed, still {} ({} of {}){}", name, rawValue(presence.state),
                                    presence.consecutiveMisses, policy_.missesBeforeAbsent, next));
    } else {
        std::string line = name + ": still " + std::string(rawValue(presence.state));
        if (presence.state == PresenceState::notSeen) {
            line += fmt::format(" after {} miss(es)", presence.consecutiveMisses);
        }
        TAVO_LOG_DEBUG(presenceLog(), "record(_:_:)", line + next);
    }

    // Every recorded result is broadcast, changed or not, while holding mutex_.
    broadcaster_.send(PresenceEvent::observed(cameraID, presence, changed));
}

// MARK: - Sleeping

void PresenceMonitor::sleep(Date deadline) {
    std::int64_t generation = 0;
    std::stop_token woken;
    {
        std::lock_guard lock(mutex_);
        // A wake that arrived while the loop was not sleeping is consumed here, and the loop runs
        // another cycle at once. For example, a storeChanged() during a check makes the following
        // sleep return immediately.
        if (wakePending_) {
            wakePending_ = false;
            return;
        }
        const Microseconds remaining = deadline - clock_->now();
        // A deadline already passed, such as now for a camera with no due time, skips the sleep.
        if (remaining <= Microseconds::zero()) return;
        // Each sleep gets a new generation, so a late timerFired() from an earlier sleep cannot
        // clear a newer sleeper.
        generation = ++sleepGeneration_;
        TAVO_LOG_DEBUG(presenceLog(), "sleep(until:)",
                       "Loop sleeping " + logged(remaining) + " until the next check" +
                           (pausedLocked() ? " (paused)" : ""));
        // A fresh stop source per sleep. A wake() between unlocking and the sleepUntil call is not
        // lost, because the token already reports the stop.
        sleeper_ = Sleeper{generation, std::stop_source()};
        woken = sleeper_->wake.get_token();
    }
    // On a true result, the sleeper is cleared so that a later wake() sets wakePending_ instead of
    // stopping a sleep that is over.
    if (clock_->sleepUntil(deadline, woken)) timerFired(generation);
}

void PresenceMonitor::timerFired(std::int64_t generation) {
    std::lock_guard lock(mutex_);
    // Nothing happens if wake() already cleared this sleeper or a newer sleep has begun.
    if (generation == sleepGeneration_ && sleeper_) sleeper_.reset();
}

void PresenceMonitor::wake() {
    // A sleeping loop is woken through its token and the sleeper is dropped. Otherwise the wake is
    // remembered for the next sleep() call. Several wakes before that call collapse into one.
    if (sleeper_) {
        sleeper_->wake.request_stop();
        sleeper_.reset();
        return;
    }
    wakePending_ = true;
}

}  // namespace tavo
