#pragma once

#include "TavoCore/CameraConfiguration.hpp"
#include "TavoCore/CameraPresenceProbe.hpp"
#include "TavoCore/PresenceObservation.hpp"
#include "TavoRuntime/AsyncStream.hpp"
#include "TavoRuntime/Clock.hpp"
#include "TavoRuntime/EventBroadcaster.hpp"
#include "TavoRuntime/UUID.hpp"
#include "TavoService/CameraPresence.hpp"
#include "TavoService/CameraStore.hpp"
#include "TavoService/ConfiguredCamera.hpp"
#include "TavoService/PresenceEvent.hpp"
#include "TavoService/PresencePolicy.hpp"
#include "TavoService/PresenceSignal.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tavo {

// Knows, for every registered camera, whether it is ready, on the network with
// its remote service off, not seen, or unknown. From start() to stop() a loop
// of its own checks each camera when it falls due, all due cameras of a cycle
// at once, each on a thread of its own; results are recorded one at a time.
// It sleeps until the next due time, pauses while the computer sleeps or the
// LAN path is gone, follows the camera store, and publishes every observation.
//
// One mutex stands for the monitor's serial execution: every operation runs
// under it to its end, except that a cycle of checks releases it while its
// probes run, and a sleep while it waits. Every operation may be called from
// any thread; none throws.
class PresenceMonitor {
public:
    // Gives the probe that checks one camera, or none (no provider for its kind).
    using ProbeFactory = std::function<std::shared_ptr<CameraPresenceProbe>(const CameraConfiguration&)>;

    // `clock` times every due time, deadline and sleep; in production it counts
    // suspended time. `calendar` gives the wall-clock dates of a presence.
    PresenceMonitor(std::shared_ptr<CameraStore> store, PresencePolicy policy, ProbeFactory probeFactory,
                    std::shared_ptr<Clock> clock, std::shared_ptr<Clock> calendar);
    // With the continuous boot-time clock and the system date.
    PresenceMonitor(std::shared_ptr<CameraStore> store, PresencePolicy policy, ProbeFactory probeFactory);

    // Cancels the loop and the store watcher and waits for them (a running
    // cycle first hands in its results); sends nothing.
    ~PresenceMonitor();

    PresenceMonitor(const PresenceMonitor&) = delete;
    PresenceMonitor& operator=(const PresenceMonitor&) = delete;

    // A new subscription to every event sent after this call.
    AsyncStream<PresenceEvent> events();

    std::unordered_map<UUID, CameraPresence> presences() const;
    // The camera's presence, or the initial one when it was never checked.
    CameraPresence presence(const UUID& cameraID) const;
    bool isPaused() const;
    bool isRunning() const;
    const PresencePolicy& policy() const { return policy_; }

    // Makes every camera due and starts the loop and the store watcher. A loop
    // cancelled by an earlier stop() is let finish before the new one begins.
    void start();
    // Cancels the loop and the store watcher; running checks are not awaited.
    void stop();
    void signal(PresenceSignal signal);
    // Checks every registered camera now, whatever its due time, and returns
    // once their results are recorded; cameras already being checked are skipped.
    void refreshNow(std::stop_token stop = {});
    // Every camera is due at once and absent ones start their back-off again.
    void makeAllDue();
    // Drops what is known of cameras no longer registered; new ones are due at once.
    void storeChanged();

private:
    struct Job {
        ConfiguredCamera camera;
        std::shared_ptr<CameraPresenceProbe> probe;
        bool thorough = false;
    };
    // The loop's pending sleep; requesting stop on `wake` ends it.
    struct Sleeper {
        std::int64_t generation = 0;
        std::stop_source wake;
    };

    void runLoop(std::stop_token stop);
    std::vector<ConfiguredCamera> dueCameras() const;  // under mutex_
    Date nextDeadline();                               // under mutex_
    void check(const std::vector<ConfiguredCamera>& cameras, std::stop_token stop);
    void record(const UUID& cameraID, const PresenceObservation& observation);  // under mutex_
    void sleep(Date deadline);
    void timerFired(std::int64_t generation);
    void wake();          // under mutex_
    void makeAllDueLocked();
    bool pausedLocked() const { return !networkAvailable_ || !systemAwake_; }
    std::string nameOf(const UUID& cameraID) const;

    const PresencePolicy policy_;
    const std::shared_ptr<CameraStore> store_;
    const ProbeFactory probeFactory_;
    EventBroadcaster<PresenceEvent> broadcaster_;
    const std::shared_ptr<Clock> clock_;
    const std::shared_ptr<Clock> calendar_;

    // Everything below is under mutex_, whichever thread holds it: a caller,
    // the loop, the store watcher or a cycle recording its results.
    mutable std::mutex mutex_;
    std::unordered_map<UUID, CameraPresence> states_;
    std::unordered_map<UUID, Date> dueAt_;
    std::unordered_map<UUID, Date> lastThoroughAt_;
    std::unordered_set<UUID> inFlight_;
    // The monitor's threads, owned by it: made by start(); stop() and the
    // destructor move them out under the lock and join them outside it. A
    // cycle's probe threads are owned by the cycle (check()), which joins them.
    std::jthread loop_;
    std::jthread cancelledLoop_;  // stopped, maybe still finishing its cycle; joined by the next loop
    std::jthread storeWatcher_;
    std::optional<Sleeper> sleeper_;
    bool wakePending_ = false;
    bool networkAvailable_ = true;
    bool systemAwake_ = true;
    bool isRunning_ = false;
    std::int64_t sleepGeneration_ = 0;
    // The loop's deadline left out cameras that another cycle is checking: the
    // end of such a check must wake it, or it would wait for nothing.
    bool loopAwaitsChecks_ = false;
};

}  // namespace tavo
