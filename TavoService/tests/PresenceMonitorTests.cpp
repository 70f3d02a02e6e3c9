/*
 * Drives PresenceMonitor, which periodically probes each camera in a CameraStore through a probe
 * chosen per camera by a factory. It records a CameraPresence per camera, publishes Observed and
 * running events, and sleeps on an injected clock until the next check is due. Two ManualClocks
 * are used: clock drives the loop's sleeps and the probe's call times, while calendar supplies the
 * dates stored in each presence. ScriptedProbe returns scripted observations and records each
 * call's time and whether it was thorough. PresenceLog captures log lines, and expectSleep uses
 * them to step in lockstep with the loop. The cases cover the back-off schedule, start, stop and
 * restart, refreshNow, system and network signals, store edits, address write-back and failing
 * probes.
 */
#include "TavoService/PresenceMonitor.hpp"

#include "TavoService/tests/PresenceTestSupport.hpp"
#include "TavoService/tests/StoreTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tavo {
namespace {

using namespace std::chrono_literals;
using testing::PresenceLog;
using testing::ScriptedProbe;

// Two distinct endpoints: where a camera is first known to be, and where a probe later finds it.
const CameraEndpoint kHome = CameraEndpoint::network("192.168.1.20");
const CameraEndpoint kMoved = CameraEndpoint::network("192.168.1.21");

PresenceObservation ready(const CameraEndpoint& e) { return PresenceObservation::ready(e); }
PresenceObservation onNetwork(const CameraEndpoint& e) { return PresenceObservation::onNetwork(e); }
PresenceObservation missed() { return PresenceObservation::notSeen(); }

std::string uppercased(std::string text) {
    // Each char is passed to std::toupper as unsigned char, because a negative char value there is
    // undefined.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// A probe that breaks its promise never to fail.
struct BrokenProbe final : CameraPresenceProbe {
    // Always throws, whatever the camera, flag or token.
    PresenceObservation observe(const CameraConfiguration&, bool, std::stop_token) override {
        throw std::runtime_error("socket table full");
    }
};

class PresenceMonitorTest : public ::testing::Test {
protected:
    // kStart is the loop clock's start and kToday the calendar's. Tests compare call times against
    // kStart and stored dates against kToday.
    const Date kStart = Date(std::chrono::seconds(50'000));
    const Date kToday = Date(std::chrono::seconds(1'765'600'000));

    PresenceLog log;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kStart);
    std::shared_ptr<ManualClock> calendar = std::make_shared<ManualClock>(kToday);
    std::shared_ptr<CameraStore> store =
        std::make_shared<CameraStore>(std::nullopt, std::make_shared<InMemoryCredentialStore>());
    std::shared_ptr<ScriptedProbe> probe = std::make_shared<ScriptedProbe>(clock);
    std::unique_ptr<PresenceMonitor> monitor;
    std::optional<AsyncStream<PresenceEvent>> events;
    // Number of "Loop sleeping" lines already matched. Each test must expect every sleep in order,
    // since the count carries across calls.
    std::size_t sleeps = 0;

    void TearDown() override {
        // The event stream is dropped before the monitor that produced it.
        events.reset();
        monitor.reset();
    }

    void make(PresencePolicy policy = {}) {
        // The kind's raw value picks the probe: "no.probe" gets none, "broken.probe" gets a
        // throwing one, and any other kind shares the scripted probe.
        auto factory = [probe = probe](const CameraConfiguration& camera) -> std::shared_ptr<CameraPresenceProbe> {
            if (camera.sourceKind.rawValue == "no.probe") return nullptr;
            if (camera.sourceKind.rawValue == "broken.probe") return std::make_shared<BrokenProbe>();
            return probe;
        };
        monitor = std::make_unique<PresenceMonitor>(store, policy, factory, clock, calendar);
        // Subscribes before start(), so the first running event is not lost.
        events.emplace(monitor->events());
    }

    void startRunning() {
        monitor->start();
        // Each start that takes effect publishes running == true before any check is reported.
        EXPECT_TRUE(testing::nextRunning(*events));
    }

    ConfiguredCamera add(std::string name, std::optional<CameraEndpoint> lastKnown = kHome,
                         CameraSourceKind kind = CameraSourceKind{"test.camera"}) {
        auto camera = testing::presenceCamera(std::move(name), std::move(lastKnown), std::move(kind));
        // A camera added after make() reaches the monitor as a store change.
        store->add(camera);
        return camera;
    }

    PresenceEvent::Observed observed() { return testing::nextObserved(*events); }

    // The loop's next sleep, which must be logged as "Loop sleeping <text> until the next check...".
    void expectSleep(const std::string& text, bool paused = false) {
        // Waits for the nth "Loop sleeping" line, where n counts this call, so it matches the
        // sleep that follows the checks just observed.
        const std::string line = log.waitFor("Loop sleeping", ++sleeps);
        EXPECT_EQ(line, "Loop sleeping " + text + " until the next check" + (paused ? " (paused)" : "")) << log.all();
    }
};

TEST_F(PresenceMonitorTest, OneCameraFollowsTheScheduleThroughMissesBackoffAndThoroughChecks) {
    const auto camera = add("Studio");
    const UUID id = camera.id();
    // Unscripted and scripted misses alike count as misses; after the seven misses the ninth check
    // finds the camera on the network.
    probe->script(id, {ready(kHome), missed(), missed(), missed(), missed(), missed(), missed(), missed(),
                       onNetwork(kHome)});
    make();
    startRunning();

    auto seen = observed();
    EXPECT_EQ(seen.cameraID, id);
    EXPECT_TRUE(seen.changed);
    // On the first check, the state, the endpoint and all three dates come from the calendar, and
    // the miss count is 0.
    EXPECT_EQ(seen.presence, (CameraPresence{PresenceState::ready, kHome, kToday, kToday, kToday, 0}));
    EXPECT_EQ(log.count("Studio: quick check starting, 0 consecutive miss(es), state unknown"), 1u);
    EXPECT_EQ(log.count("Studio: ready at 192.168.1.20 (was unknown); next check in 15.000 s"), 1u);
    expectSleep("15.000 s");
    // The manual clock does not move during a check, so it takes 0 ms.
    EXPECT_EQ(log.count("1 check(s) done in 0 ms"), 1u);  // logged before the sleep

    // One miss keeps it ready and due again after the ready interval.
    calendar->advance(15s);
    clock->advance(15s);
    seen = observed();
    EXPECT_FALSE(seen.changed);
    EXPECT_EQ(seen.presence.state, PresenceState::ready);
    EXPECT_EQ(seen.presence.consecutiveMisses, 1);
    EXPECT_EQ(seen.presence.checkedAt, kToday + 15s);
    EXPECT_EQ(seen.presence.lastReadyAt, kToday);
    EXPECT_EQ(log.count("Studio: one check missed, still ready (1 of 2); next check in 15.000 s"), 1u);
    expectSleep("15.000 s");

    // The second makes it not seen, still naming where it was.
    clock->advance(15s);
    seen = observed();
    EXPECT_TRUE(seen.changed);
    EXPECT_EQ(seen.presence.state, PresenceState::notSeen);
    EXPECT_EQ(seen.presence.endpoint, kHome);
    EXPECT_EQ(log.count("Studio: notSeen at 192.168.1.20 (was ready); next check in 30.000 s"), 1u);
    expectSleep("30.000 s");

    // The absent interval doubles with each miss from the second: 2 misses give 30 s, 3 give 60, 4
    // give 120, 5 give 240, and 6 would give 480, which is capped at 300.
    clock->advance(30s);
    seen = observed();
    EXPECT_FALSE(seen.changed);
    EXPECT_EQ(seen.presence.consecutiveMisses, 3);
    EXPECT_EQ(log.count("Studio: still notSeen after 3 miss(es); next check in 60.000 s"), 1u);
    expectSleep("60.000 s");

    // A thorough check needs at least 3 earlier misses and no thorough check within the spacing.
    // At 120 s there was none, at 240 s the last was 120 s back, and at 480 s it was 360 s back.
    clock->advance(60s);  // thorough: 3 misses and none before
    EXPECT_EQ(observed().presence.consecutiveMisses, 4);
    EXPECT_EQ(log.count("Studio: thorough check starting, 3 consecutive miss(es), state notSeen"), 1u);
    expectSleep("120.000 s");
    clock->advance(120s);  // quick: the last thorough one is 120 s back
    EXPECT_EQ(observed().presence.consecutiveMisses, 5);
    expectSleep("240.000 s");
    clock->advance(240s);  // thorough again: 360 s back
    EXPECT_EQ(observed().presence.consecutiveMisses, 6);
    expectSleep("300.000 s");
    clock->advance(300s);  // exactly the spacing
    EXPECT_EQ(observed().presence.consecutiveMisses, 7);
    expectSleep("300.000 s");

    // This is the thorough check at 1080 s, 300 s after the one at 780 s; it finds the camera on
    // the network and resets the misses to 0.
    clock->advance(300s);
    seen = observed();
    EXPECT_TRUE(seen.changed);
    EXPECT_EQ(seen.presence.state, PresenceState::onNetwork);
    EXPECT_EQ(seen.presence.consecutiveMisses, 0);
    EXPECT_EQ(seen.presence.lastReadyAt, kToday);
    EXPECT_EQ(log.count("Studio: onNetwork at 192.168.1.20 (was notSeen); next check in 20.000 s"), 1u);
    expectSleep("20.000 s");
    clock->advance(20s);
    EXPECT_FALSE(observed().changed);
    EXPECT_EQ(log.count("Studio: still onNetwork; next check in 20.000 s"), 1u);
    expectSleep("20.000 s");

    const auto calls = probe->calls(id);
    // Offsets are cumulative sums of the sleeps; 480, 780 and 1080 are the thorough checks at
    // least 300 s apart.
    const std::vector<Microseconds> offsets = {0s, 15s, 30s, 60s, 120s, 240s, 480s, 780s, 1080s, 1100s};
    const std::vector<bool> thorough = {false, false, false, false, true, false, true, true, true, false};
    ASSERT_EQ(calls.size(), offsets.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].at, kStart + offsets[i]) << "check " << i;
        EXPECT_EQ(calls[i].thorough, thorough[i]) << "check " << i;
    }
    // The stored presence equals the last published one.
    EXPECT_EQ(monitor->presence(id), seen.presence);
}

TEST_F(PresenceMonitorTest, StartAndStopAreIgnoredTwiceAndARestartChecksEveryCameraAtOnce) {
    const auto camera = add("Studio");
    probe->script(camera.id(), {ready(kHome)});
    make();
    // Before any check the presence is a default CameraPresence.
    EXPECT_EQ(monitor->presence(camera.id()), CameraPresence{});

    // Stopping a monitor that never ran only logs and publishes no running event.
    monitor->stop();
    EXPECT_EQ(log.count("Presence stop ignored: not running"), 1u);
    monitor->start();
    // The second start only logs, so exactly one started line and one running event exist.
    monitor->start();
    EXPECT_EQ(log.count("Presence monitoring started for 1 camera(s); ready every 15.000 s, on-network every "
                        "20.000 s, absent from 30.000 s up to 300.000 s"),
              1u);
    EXPECT_EQ(log.count("Presence start ignored: already running"), 1u);
    EXPECT_TRUE(testing::nextRunning(*events));  // the stop before sent nothing; the second start neither
    EXPECT_TRUE(observed().changed);
    expectSleep("15.000 s");

    // Each restart makes the camera due at once, so checks land at +5 s and +10 s rather than 15 s
    // after the last one.
    for (int round = 1; round <= 2; ++round) {
        monitor->stop();
        EXPECT_FALSE(monitor->isRunning());
        EXPECT_FALSE(testing::nextRunning(*events));
        clock->advance(5s);
        monitor->start();
        EXPECT_TRUE(testing::nextRunning(*events));
        const auto seen = observed();  // due at once, not 15 s after the last check
        EXPECT_FALSE(seen.changed);
        expectSleep("15.000 s");
        clock->waitForSleepers(1);
        // A single sleeper shows the stopped loop ended and only the new one runs.
        EXPECT_EQ(clock->sleeperCount(), 1u);  // one loop
    }
    // Both stops log the number of checks still in flight, which is 0 each time here.
    EXPECT_EQ(log.count("Presence monitoring stopped; 0 check(s) still in flight will be dropped"), 2u);
    const auto calls = probe->calls(camera.id());
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].at, kStart + 5s);
    EXPECT_EQ(calls[2].at, kStart + 10s);
}

TEST_F(PresenceMonitorTest, ARestartWhileTheStoppedLoopStillChecksLeavesOneLoop) {
    const auto camera = add("Studio");
    probe->script(camera.id(), {missed(), ready(kHome)});
    // The first check keeps running after the stop cancels it, so the stopped loop is still
    // checking when the restart happens.
    probe->holdThroughCancellation(camera.id());
    make();
    startRunning();
    probe->waitForCalls(camera.id(), 1);

    monitor->stop();
    EXPECT_EQ(log.count("Presence monitoring stopped; 1 check(s) still in flight will be dropped"), 1u);
    EXPECT_FALSE(testing::nextRunning(*events));
    monitor->start();
    EXPECT_TRUE(testing::nextRunning(*events));

    probe->release(camera.id());
    // From unknown, one miss is enough for notSeen.
    EXPECT_EQ(observed().presence.state, PresenceState::notSeen);  // the old cycle's result is still recorded
    // The new loop does not probe while the old check runs; it waits and then sleeps 30 s from the
    // old result.
    expectSleep("30.000 s");  // the new loop, once the old one has ended
    clock->waitForSleepers(1);
    EXPECT_EQ(clock->sleeperCount(), 1u);
    // The new loop never found the camera mid-check, so it never logged a skipped check.
    EXPECT_EQ(log.count("a check is already in flight"), 0u);

    // The sleep belongs to the live loop: a signal reaches it.
    monitor->signal(PresenceSignal::userLooking);
    EXPECT_EQ(observed().presence.state, PresenceState::ready);
    expectSleep("15.000 s");
    // Only two probe calls: the stopped loop's check and the one triggered by the signal.
    EXPECT_EQ(probe->calls(camera.id()).size(), 2u);
}

TEST_F(PresenceMonitorTest, StopDoesNotWaitForRunningChecksWhoseResultsStillArrive) {
    const auto a = add("Studio");
    const auto b = add("Field");
    probe->hold(a.id());
    probe->hold(b.id());
    make();
    startRunning();
    probe->waitForCalls(a.id(), 1);
    probe->waitForCalls(b.id(), 1);

    // stop() returns while both probes are still held and cancels them rather than waiting.
    monitor->stop();
    EXPECT_EQ(log.count("Presence monitoring stopped; 2 check(s) still in flight will be dropped"), 1u);
    EXPECT_FALSE(testing::nextRunning(*events));
    // The cancelled probes answer; both results are recorded and published.
    std::set<UUID> answered = {observed().cameraID, observed().cameraID};
    EXPECT_EQ(answered, (std::set<UUID>{a.id(), b.id()}));
    // Both held probes saw the cancellation, and their answers were still recorded.
    EXPECT_EQ(probe->cancelledCount(), 2u);
    EXPECT_EQ(monitor->presence(a.id()).state, PresenceState::notSeen);
}

TEST_F(PresenceMonitorTest, RefreshNowBesideTheLoopChecksOnceAndTheLoopWaitsInsteadOfSpinning) {
    const auto camera = add("Studio");
    probe->script(camera.id(), {ready(kHome)});
    make();
    startRunning();
    observed();
    expectSleep("15.000 s");

    probe->hold(camera.id());
    // refreshNow blocks until its check is recorded, so it runs on its own thread and is joined
    // after the probe is released.
    std::jthread refresher([&] { monitor->refreshNow(); });
    probe->waitForCalls(camera.id(), 2);
    EXPECT_EQ(log.count("Refresh now: checking 1 camera(s)"), 1u);

    clock->advance(15s);  // due, but being checked by the refresh
    // When the loop finds a camera already being checked, it skips it and sleeps 3600 s until it
    // is woken.
    log.waitFor("Studio: a check is already in flight; not starting another");
    expectSleep("3600.000 s");

    probe->release(camera.id());
    EXPECT_FALSE(observed().changed);
    refresher.join();
    // Recording the refresh's result wakes the loop, which then counts 15 s from that result.
    expectSleep("15.000 s");  // woken by the recorded check, due again from it
    EXPECT_EQ(log.count("a check is already in flight"), 1u);
    EXPECT_EQ(probe->calls(camera.id()).size(), 2u);
}

TEST_F(PresenceMonitorTest, RefreshNowIsIgnoredWhenStoppedOrPaused) {
    const auto camera = add("Studio");
    make();
    monitor->refreshNow();
    // A sleep signal while stopped is kept, and refreshNow still logs "not running".
    monitor->signal(PresenceSignal::systemWillSleep);
    monitor->refreshNow();
    EXPECT_EQ(log.count("Refresh now ignored: not running"), 2u);

    // Because the sleep signal came earlier, the loop starts paused and sleeps 3600 s without
    // probing.
    startRunning();  // started while asleep: paused
    EXPECT_TRUE(monitor->isPaused());
    expectSleep("3600.000 s", true);
    monitor->refreshNow();
    EXPECT_EQ(log.count("Refresh now ignored: paused"), 1u);
    EXPECT_TRUE(probe->calls(camera.id()).empty());
}

TEST_F(PresenceMonitorTest, SleepPausesProbingAndWakeMakesEveryCameraDue) {
    const auto camera = add("Studio");
    probe->script(camera.id(), {ready(kHome)});
    make();
    startRunning();
    observed();
    expectSleep("15.000 s");

    monitor->signal(PresenceSignal::systemWillSleep);
    EXPECT_EQ(log.count("Signal: the Mac is going to sleep; probing pauses"), 1u);
    EXPECT_TRUE(monitor->isPaused());
    expectSleep("3600.000 s", true);
    // While paused, an elapsed sleep only leads to another paused sleep, not a check.
    clock->advance(3600s);  // the hour passes with nothing checked
    expectSleep("3600.000 s", true);
    EXPECT_EQ(probe->calls(camera.id()).size(), 1u);

    clock->advance(10s);
    monitor->signal(PresenceSignal::systemWoke);
    EXPECT_EQ(log.count("Signal: the Mac woke; every camera is due now"), 1u);
    // The camera is ready, so there is no absent back-off to reset.
    EXPECT_EQ(log.count("All cameras due now; backoff reset for 0 absent camera(s)"), 1u);
    EXPECT_FALSE(monitor->isPaused());
    EXPECT_FALSE(observed().changed);
    expectSleep("15.000 s");
    const auto calls = probe->calls(camera.id());
    ASSERT_EQ(calls.size(), 2u);
    // The check after waking happens at once, at the 3610 s reached on the clock.
    EXPECT_EQ(calls[1].at, kStart + 3610s);
}

TEST_F(PresenceMonitorTest, LosingTheLanPathTurnsKnownCamerasUnknownUntilItComesBack) {
    const auto a = add("Studio");
    // Field has no last-known endpoint, and its unscripted checks come back as misses.
    const auto b = add("Field", std::nullopt);
    probe->script(a.id(), {ready(kHome)});
    make();
    startRunning();
    observed();
    observed();
    expectSleep("15.000 s");
    // A snapshot of both presences, used to show that the loss changes only the state.
    const auto before = monitor->presences();

    monitor->signal(PresenceSignal::networkUnavailable);
    std::set<UUID> announced;
    for (int i = 0; i < 2; ++i) {
        const auto event = observed();
        EXPECT_TRUE(event.changed);
        EXPECT_EQ(event.presence.state, PresenceState::unknown);
        CameraPresence expected = before.at(event.cameraID);
        // The expected value is the snapshot with only the state changed to unknown.
        expected.state = PresenceState::unknown;  // endpoint, dates and misses stay
        EXPECT_EQ(event.presence, expected);
        announced.insert(event.cameraID);
    }
    EXPECT_EQ(announced, (std::set<UUID>{a.id(), b.id()}));
    EXPECT_EQ(log.count("Signal: no LAN path; probing pauses and 2 camera(s) go to unknown"), 1u);
    expectSleep("3600.000 s", true);

    // Only cameras not already unknown are announced, so a repeated loss announces none.
    monitor->signal(PresenceSignal::networkUnavailable);  // nothing left to announce
    EXPECT_EQ(log.count("Signal: no LAN path; probing pauses and 0 camera(s) go to unknown"), 1u);
    expectSleep("3600.000 s", true);
    // Waking does not end the pause while the LAN path is still missing.
    monitor->signal(PresenceSignal::systemWoke);  // awake, but still no LAN path
    expectSleep("3600.000 s", true);
    EXPECT_TRUE(monitor->isPaused());
    EXPECT_EQ(probe->calls(a.id()).size(), 1u);

    // The path coming back makes every camera due, and both are probed again.
    monitor->signal(PresenceSignal::networkAvailable);
    EXPECT_EQ(log.count("Signal: LAN path available; every camera is due now"), 1u);
    std::map<UUID, PresenceEvent::Observed> after;
    for (int i = 0; i < 2; ++i) {
        auto event = observed();  // the first events after the second loss: none came from it
        after.emplace(event.cameraID, event);
    }
    EXPECT_EQ(after.at(a.id()).presence.state, PresenceState::ready);
    EXPECT_TRUE(after.at(a.id()).changed);
    EXPECT_EQ(after.at(b.id()).presence.state, PresenceState::notSeen);
    EXPECT_TRUE(after.at(b.id()).changed);
    // Both were unknown when the path came back: their back-off started again.
    EXPECT_EQ(log.count("All cameras due now; backoff reset for 2 absent camera(s)"), 2u);
    // Field's back-off started again, so its new miss counts as 1.
    EXPECT_EQ(after.at(b.id()).presence.consecutiveMisses, 1);
}

TEST_F(PresenceMonitorTest, UserLookingChecksAtOnceAndRestartsTheBackoffOfAbsentCameras) {
    const auto camera = add("Studio");
    make();
    startRunning();
    observed();
    expectSleep("30.000 s");
    clock->advance(30s);
    observed();
    expectSleep("30.000 s");
    clock->advance(30s);
    // With no script, each check is a miss: after 1 miss the wait is 30 s, after 2 it is 30 s, and
    // after 3 it is 60 s.
    EXPECT_EQ(observed().presence.consecutiveMisses, 3);
    expectSleep("60.000 s");

    monitor->signal(PresenceSignal::userLooking);
    EXPECT_EQ(log.count("Signal: the user is looking; every camera is due now"), 1u);
    EXPECT_EQ(log.count("All cameras due now; backoff reset for 1 absent camera(s)"), 1u);
    const auto seen = observed();
    // After the reset the next miss counts as the first again, so the wait drops back to 30 s.
    EXPECT_EQ(seen.presence.consecutiveMisses, 1);
    EXPECT_EQ(log.count("Studio: still notSeen after 1 miss(es); next check in 30.000 s"), 1u);
    expectSleep("30.000 s");
    // The signal's check happens at once, at the 60 s the clock has reached.
    EXPECT_EQ(probe->calls(camera.id()).back().at, kStart + 60s);
}

TEST_F(PresenceMonitorTest, FollowsCamerasAddedToAndRemovedFromTheStore) {
    const auto a = add("Studio");
    probe->script(a.id(), {ready(kHome)});
    make();
    startRunning();
    observed();
    expectSleep("15.000 s");

    const auto b = add("Field");
    log.waitFor("Camera store changed: watching 2 camera(s)");
    // A camera added to a running monitor is due at once.
    EXPECT_EQ(observed().cameraID, b.id());  // due at once
    expectSleep("15.000 s");

    store->remove(a.id());
    EXPECT_EQ(log.waitFor("Camera store changed: watching 1 camera(s)"),
              "Camera store changed: watching 1 camera(s), dropped 1");
    // Field, which missed its check, sets the wait now that Studio's 15 s no longer counts.
    expectSleep("30.000 s");  // only the remaining camera counts
    EXPECT_FALSE(monitor->presences().contains(a.id()));
    // A dropped camera's presence is removed, and asking for it returns a default CameraPresence.
    EXPECT_EQ(monitor->presence(a.id()), CameraPresence{});
    EXPECT_EQ(log.count("Camera store changed: watching 2 camera(s), dropped"), 0u);
}

TEST_F(PresenceMonitorTest, ACameraWithoutAProbeIsLookedAtAgainInAnHour) {
    const auto a = add("Studio");
    const auto c = add("Lab", kHome, CameraSourceKind{"no.probe"});
    probe->script(a.id(), {ready(kHome)});
    make();
    startRunning();
    EXPECT_EQ(observed().cameraID, a.id());
    expectSleep("15.000 s");
    clock->advance(15s);
    EXPECT_EQ(observed().cameraID, a.id());
    expectSleep("15.000 s");
    // The probe-less camera is never probed and keeps a default presence; the loop's wait still
    // follows Studio.
    EXPECT_EQ(log.count("Lab: no presence probe for no.probe; looking again in an hour"), 1u);
    EXPECT_EQ(monitor->presence(c.id()), CameraPresence{});
    EXPECT_TRUE(probe->calls(c.id()).empty());
}

TEST_F(PresenceMonitorTest, ANewAddressIsWrittenBackWithoutUndoingEditsMadeDuringTheCheck) {
    const auto camera = add("Studio");
    probe->script(camera.id(), {ready(kMoved)});
    probe->hold(camera.id());
    make();
    startRunning();
    probe->waitForCalls(camera.id(), 1);

    // This edit is made while the check is held, before the probe answers with the new address.
    auto renamed = *store->camera(camera.id());
    renamed.configuration.displayName = "Studio North";
    renamed.sync.syncAutomatically = !renamed.sync.syncAutomatically;
    store->update(renamed);
    probe->release(camera.id());

    const auto seen = observed();
    EXPECT_TRUE(seen.changed);
    EXPECT_EQ(seen.presence.endpoint, kMoved);
    const auto stored = *store->camera(camera.id());
    // The write-back re-reads the stored camera and changes only lastKnownEndpoint, so the edits
    // made during the check survive.
    EXPECT_EQ(stored.configuration.lastKnownEndpoint, kMoved);
    EXPECT_EQ(stored.configuration.displayName, "Studio North");
    EXPECT_EQ(stored.sync, renamed.sync);
    // The log uses the name stored at write time.
    EXPECT_EQ(log.count("Studio North: now at 192.168.1.21 (was 192.168.1.20); remembered for the next check and "
                        "connect"),
              1u);
    expectSleep("15.000 s");

    // A check that finds the stored address again writes nothing.
    clock->advance(15s);  // same place again: nothing to write
    EXPECT_FALSE(observed().changed);
    EXPECT_EQ(log.count("now at"), 1u);
    EXPECT_EQ(log.count("Studio North: still ready; next check in 15.000 s"), 1u);
}

TEST_F(PresenceMonitorTest, AddressWriteBackNamesAMissingOldAddressAndSkipsAnEqualOne) {
    const auto fresh = add("Field", std::nullopt);
    const auto known = add("Studio", kHome);
    probe->script(fresh.id(), {onNetwork(kMoved)});
    probe->script(known.id(), {ready(kHome)});
    make();
    startRunning();
    observed();
    observed();
    // A camera with no stored endpoint is logged as "was nothing" and gets one written.
    EXPECT_EQ(log.count("Field: now at 192.168.1.21 (was nothing); remembered for the next check and connect"), 1u);
    EXPECT_EQ(store->camera(fresh.id())->configuration.lastKnownEndpoint, kMoved);
    // The store already had it: the presence changed, the store is left alone.
    EXPECT_EQ(log.count("Studio: now at"), 0u);
    EXPECT_EQ(log.count("Studio: ready at 192.168.1.20 (was unknown)"), 1u);
}

TEST_F(PresenceMonitorTest, AnAddressTheStoreRefusesIsTriedAgainAtTheNextCheck) {
    testing::StoreFolder folder;
    // The store is reassigned before add() and make(), so both use the file-backed store.
    store = std::make_shared<CameraStore>(folder.file("cameras.json"), std::make_shared<InMemoryCredentialStore>());
    const auto camera = add("Studio");
    probe->script(camera.id(), {ready(kMoved)});
    // Makes writes to the store's folder fail from here on.
    folder.makeUnwritable();
    make();
    startRunning();

    const auto seen = observed();
    EXPECT_TRUE(seen.changed);
    // The presence takes the new endpoint even though the store kept the old one.
    EXPECT_EQ(seen.presence.endpoint, kMoved);
    EXPECT_EQ(log.count("Studio: could not remember the new address 192.168.1.21: "), 1u);
    EXPECT_EQ(log.count("Studio: ready at 192.168.1.21 (was unknown); next check in 15.000 s"), 1u);
    EXPECT_EQ(store->camera(camera.id())->configuration.lastKnownEndpoint, kHome);
    expectSleep("15.000 s");
    clock->advance(15s);
    observed();
    // The address still differs from the stored one, so the next check tries the write again.
    EXPECT_EQ(log.count("Studio: could not remember the new address 192.168.1.21: "), 2u);
}

TEST_F(PresenceMonitorTest, AResultForACameraRemovedDuringItsCheckIsRecordedUnderItsID) {
    const auto camera = add("Studio");
    probe->script(camera.id(), {ready(kMoved)});
    probe->hold(camera.id());
    make();
    startRunning();
    probe->waitForCalls(camera.id(), 1);
    // The camera is removed while its check is held.
    store->remove(camera.id());
    log.waitFor("Camera store changed: watching 0 camera(s)");
    probe->release(camera.id());

    const auto seen = observed();
    EXPECT_EQ(seen.cameraID, camera.id());
    EXPECT_EQ(seen.presence.state, PresenceState::ready);
    // With the camera gone from the store, the log names it by its uppercased id string, and no
    // write-back happens.
    EXPECT_EQ(log.count(uppercased(camera.id().uuidString()) + ": ready at 192.168.1.21 (was unknown)"), 1u);
    EXPECT_EQ(log.count("now at"), 0u);
    // With no camera left, the loop sleeps 3600 s.
    expectSleep("3600.000 s");  // no camera registered
}

TEST_F(PresenceMonitorTest, ReleasingTheMonitorCancelsItsLoopAndWaitsForIt) {
    const auto a = add("Studio");
    const auto b = add("Field");
    probe->hold(a.id());
    make();
    startRunning();
    probe->waitForCalls(a.id(), 1);
    // Field's result arrives while Studio's check stays held.
    EXPECT_EQ(observed().cameraID, b.id());
    // Destroying the monitor cancels its loop and waits for it to end; stop() is never called.
    monitor.reset();  // the held check sees the cancellation; nothing is left running
    EXPECT_EQ(probe->cancelledCount(), 1u);
    EXPECT_EQ(log.count("Presence monitoring stopped"), 0u);
}

TEST_F(PresenceMonitorTest, AProbeThatThrowsCountsAsAMiss) {
    const auto camera = add("Studio", kHome, CameraSourceKind{"broken.probe"});
    make();
    startRunning();
    const auto seen = observed();
    EXPECT_EQ(seen.cameraID, camera.id());
    // The probe's exception is handled as a miss: notSeen, followed by a 30 s wait.
    EXPECT_EQ(seen.presence.state, PresenceState::notSeen);
    expectSleep("30.000 s");
}

}  // namespace
}  // namespace tavo
