// Thousands of jobs of every kind across several cameras with random cancels:
// never two running at once, order kept, every job ended exactly once.

#include "ImportPipeline/CancellationError.hpp"
#include "TavoService/tests/EngineTestSupport.hpp"

#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <set>

namespace tavo::testing {
namespace {

// Six producers each queue 400 jobs through serialized, spread over four camera ids and all four
// kinds. At the same time a canceller thread keeps cancelling recently recorded ids.
TEST(JobQueueStress, JobsRunOneAtATimeInQueueOrderAndEndExactlyOnce) {
    EngineFixture fixture;
    SyncEngine& engine = *fixture.engine;
    EventRecorder recorder(engine);

    constexpr int kProducers = 6;
    constexpr int kJobsPerProducer = 400;
    const std::vector<UUID> cameras = {UUID::random(), UUID::random(), UUID::random(), UUID::random()};
    const SyncJob::Kind kinds[] = {SyncJob::Kind::plan, SyncJob::Kind::import, SyncJob::Kind::sync, SyncJob::Kind::revert};

    // running counts the job bodies executing right now; overlaps records each time a body started
    // while another was still inside.
    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> returned{0};
    std::atomic<int> cancelledResults{0};

    std::mutex idsMutex;
    std::vector<UUID> ids;
    std::set<UUID> givenUp;  // callers that had given up before queueing
    std::atomic<bool> producing{true};

    std::jthread canceller([&](std::stop_token stop) {
        std::mt19937 random(7);
        // The canceller keeps going until the producers are done; the stop request is only a
        // backstop.
        while (!stop.stop_requested() && producing.load()) {
            UUID victim;
            {
                std::lock_guard lock(idsMutex);
                if (ids.empty()) continue;
                // Picks one of the last 8 recorded ids, or any id when there are 8 or fewer, so
                // cancels land on the newest jobs.
                victim = ids[std::uniform_int_distribution<std::size_t>(ids.size() > 8 ? ids.size() - 8 : 0, ids.size() - 1)(random)];
            }
            engine.cancelJob(victim);
            std::this_thread::yield();
        }
    });

    std::vector<std::jthread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            // A fixed seed per producer makes the mix of cameras, kinds and give-ups repeatable,
            // though the thread timing is not.
            std::mt19937 random(static_cast<unsigned>(p) + 100);
            for (int i = 0; i < kJobsPerProducer; ++i) {
                const SyncJob job = SyncJob::make(cameras[random() % cameras.size()], kinds[random() % 4], Date{});
                {
                    std::lock_guard lock(idsMutex);
                    // The id is recorded before serialized is called, so the canceller can target
                    // a job before it is even queued.
                    ids.push_back(job.id);
                }
                std::stop_source callerStop;
                // About one job in 17 is handed a caller token that is already stopped; such a job
                // must never start.
                if (random() % 17 == 0) {
                    callerStop.request_stop();
                    std::lock_guard lock(idsMutex);
                    givenUp.insert(job.id);
                }
                try {
                    // A cancelled job is expected to surface here as CancellationError; either way
                    // the call counts in returned.
                    engine.serialized(
                        job,
                        [&](std::stop_token) {
                            // fetch_add returns the previous count, so a nonzero value means
                            // another body was already running.
                            if (running.fetch_add(1) != 0) overlaps.fetch_add(1);
                            std::this_thread::yield();
                            running.fetch_sub(1);
                        },
                        callerStop.get_token());
                } catch (const CancellationError&) {
                    cancelledResults.fetch_add(1);
                }
                returned.fetch_add(1);
            }
        });
    }
    // Clearing the vector joins every producer thread, so all calls have returned before the
    // canceller is stopped and the checks run.
    producers.clear();
    producing = false;
    canceller.request_stop();
    canceller.join();

    constexpr int kTotal = kProducers * kJobsPerProducer;
    EXPECT_EQ(returned.load(), kTotal);
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_FALSE(engine.hasActiveImports());
    EXPECT_TRUE(engine.queuedJobs().empty());
    EXPECT_FALSE(engine.activeJob().has_value());

    // Events reach the recorder on its own thread, so the test waits until all 2400 jobFinished
    // events are recorded before reading them.
    recorder.waitForCase(EngineEvent::Case::jobFinished, kTotal);
    std::map<UUID, int> queued, started, finished;
    std::vector<UUID> queueOrder, startOrder;
    std::optional<UUID> runningJob;
    int cancelledOutcomes = 0;
    for (const auto& event : recorder.events()) {
        if (const auto* e = event.getIf<EngineEvent::JobQueued>()) {
            ++queued[e->job.id];
            queueOrder.push_back(e->job.id);
        } else if (const auto* e = event.getIf<EngineEvent::JobStarted>()) {
            // A start while an earlier job has not finished means two jobs overlapped.
            ASSERT_FALSE(runningJob.has_value()) << "two jobs ran at once";
            ASSERT_EQ(queued[e->job.id], 1);
            ++started[e->job.id];
            startOrder.push_back(e->job.id);
            runningJob = e->job.id;
        } else if (const auto* e = event.getIf<EngineEvent::JobFinished>()) {
            ASSERT_EQ(queued[e->job.id], 1);
            ++finished[e->job.id];
            // A job that finished without ever starting must have been cancelled while still
            // queued.
            if (started.count(e->job.id) != 0) {
                ASSERT_EQ(runningJob, e->job.id);
                runningJob.reset();
            } else {
                EXPECT_EQ(e->outcome, JobOutcome::cancelled());
            }
            if (e->outcome == JobOutcome::cancelled()) ++cancelledOutcomes;
        }
    }
    EXPECT_EQ(queued.size(), static_cast<std::size_t>(kTotal));
    for (const auto& [id, count] : finished) EXPECT_EQ(count, 1);
    EXPECT_EQ(finished.size(), static_cast<std::size_t>(kTotal));
    for (const auto& [id, count] : started) EXPECT_EQ(count, 1);
    for (const auto& id : givenUp) EXPECT_EQ(started.count(id), 0u) << "a job whose caller had given up started";
    // Each cancelled outcome must match one CancellationError thrown to a caller, and at least one
    // must occur, so the cancel path is really exercised.
    EXPECT_EQ(cancelledOutcomes, cancelledResults.load());
    EXPECT_GT(cancelledOutcomes, 0);

    // The jobs that ran did so in the order they were queued.
    std::size_t next = 0;
    // The start order must be a subsequence of the queue order, because next only moves forward.
    // Example: with A, B, C queued and B cancelled, starts A then C pass, but C then A fails.
    for (const auto& id : startOrder) {
        while (next < queueOrder.size() && queueOrder[next] != id) ++next;
        ASSERT_LT(next, queueOrder.size()) << "a job started out of queue order";
        ++next;
    }
}

// Several callers connect, disconnect, sync, cancel and import on a few
// cameras at once while the engine is switched off and on again in the middle
// (the switch-on overlapping the switch-off's teardown), then quits.
TEST(JobQueueStress, OverlappingCallersAndASwitchOffAndOnInTheMiddle) {
    EngineFixture fixture;
    SyncEngine& engine = *fixture.engine;
    EventRecorder recorder(engine);

    std::vector<UUID> cameras;
    for (int i = 0; i < 3; ++i) {
        auto configuration = makeCameraConfiguration("Camera " + std::to_string(i), "00:11:22:33:55:0" + std::to_string(i));
        fixture.store->add(ConfiguredCamera{configuration, {}, Date{}});
        auto source = std::make_shared<FakeCameraSource>(configuration);
        // Each camera gets its own day holding two assets, so an import has something to transfer.
        const auto day = makeDayGroup(DayKey{2025, 3, 1 + i}, 2);
        source->addGroup(day, {makeAsset("A" + std::to_string(i) + ".JPG", day), makeAsset("B" + std::to_string(i) + ".JPG", day)});
        fixture.provider->provide(configuration.id, source);
        // Imported once before, so a background sync may start.
        fixture.ledger->saveScanState(ScanState{configuration.identity.ledgerKey(), engine.currentDestination()->ledgerKey(),
                                                std::nullopt, std::nullopt, {}});
        cameras.push_back(configuration.id);
    }
    // The engine is switched on before the callers start.
    engine.setEnabled(true);

    constexpr int kCallers = 4;
    constexpr int kActionsPerCaller = 120;
    std::atomic<int> actions{0};
    std::vector<std::jthread> callers;
    for (int c = 0; c < kCallers; ++c) {
        callers.emplace_back([&, c] {
            std::mt19937 random(static_cast<unsigned>(c) + 11);
            for (int i = 0; i < kActionsPerCaller; ++i) {
                const UUID& id = cameras[random() % cameras.size()];
                try {
                    // The remainder picks one of five actions; the default branch handles 4, a
                    // full import.
                    switch (random() % 5) {
                        case 0: engine.connect(id); break;
                        case 1: engine.disconnect(id); break;
                        case 2: engine.startSync(id); break;
                        case 3: engine.cancelSync(id); break;
                        default: {
                            ImportRunOptions options;
                            options.selection = ImportSelection::everything();
                            auto stream = engine.runImport(id, options);
                            // Draining the stream drives the import until it ends or throws.
                            while (stream.next()) {
                            }
                        }
                    }
                } catch (const std::exception&) {
                    // Refusals, cancellations and sessions closed under a run are expected here.
                }
                // Actions are counted even when they throw, so the switch rounds below are
                // triggered by progress, not by successes.
                actions.fetch_add(1);
            }
        });
    }
    // Off and on again in the middle: the switch-on overlaps the teardown.
    int switchOffs = 0;
    // Rounds start once a third and then two thirds of the 480 actions are done, that is after 160
    // and after 320.
    for (int round = 1; round <= 2; ++round) {
        while (actions.load() < round * kCallers * kActionsPerCaller / 3) std::this_thread::yield();
        // Separate threads let the switch-on arrive while the switch-off is still tearing down;
        // both are joined before the state is checked.
        std::jthread off([&] { engine.setEnabled(false); });
        std::jthread on([&] { engine.setEnabled(true); });
        off.join();
        on.join();
        ++switchOffs;
        // However the two met, the switch ends on and the monitor with it,
        // or off (the switch-on came first and was ignored) and then on now.
        if (!engine.isEnabled()) engine.setEnabled(true);
        // The monitor starts once the overlapped teardown has ended, which
        // may be a moment after the switch-on returned.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        // The deadline bounds the polling, so a monitor that never starts fails the expectation
        // below instead of hanging the test.
        while (!engine.presence().isRunning() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(engine.presence().isRunning());
    }
    // Joins the callers, so nothing else is calling the engine when it prepares to quit.
    callers.clear();
    engine.prepareForTermination();

    // After prepareForTermination, no work, job, sync, monitor or session may remain.
    EXPECT_FALSE(engine.leftWorkRunning());
    EXPECT_FALSE(engine.hasActiveImports());
    EXPECT_TRUE(engine.queuedJobs().empty());
    EXPECT_TRUE(engine.activeSyncs().empty());
    EXPECT_FALSE(engine.presence().isRunning());
    for (const auto& id : cameras) EXPECT_EQ(engine.session(id), nullptr);
    // One release per teardown: two switch-offs that happened, and the quit.
    EXPECT_GE(fixture.provider->releaseCount(), 1u);
    EXPECT_LE(fixture.provider->releaseCount(), static_cast<std::size_t>(switchOffs + 1));

    // Every job queued ended exactly once, and no two ran at once.
    std::map<UUID, int> queued, finished;
    std::optional<UUID> runningJob;
    std::size_t queuedCount = 0;
    // The queued jobs are counted first, because their finish events may still be on their way to
    // the recorder.
    for (const auto& event : recorder.events()) {
        if (event.getIf<EngineEvent::JobQueued>()) ++queuedCount;
    }
    recorder.waitForCase(EngineEvent::Case::jobFinished, queuedCount);
    for (const auto& event : recorder.events()) {
        if (const auto* e = event.getIf<EngineEvent::JobQueued>()) {
            ++queued[e->job.id];
        } else if (const auto* e = event.getIf<EngineEvent::JobStarted>()) {
            ASSERT_FALSE(runningJob.has_value()) << "two jobs ran at once";
            runningJob = e->job.id;
        } else if (const auto* e = event.getIf<EngineEvent::JobFinished>()) {
            ++finished[e->job.id];
            // Unlike the first test, a finish for a job that never started leaves runningJob
            // unchanged.
            if (runningJob == e->job.id) runningJob.reset();
        }
    }
    EXPECT_EQ(queued.size(), finished.size());
    for (const auto& [id, count] : finished) EXPECT_EQ(count, 1) << id.uuidString();
    // Together with the size check, every finished id is also a queued one, and each queued id
    // ended exactly once.
    for (const auto& [id, count] : queued) EXPECT_EQ(finished.count(id), 1u) << id.uuidString();
}

}  // namespace
}  // namespace tavo::testing
