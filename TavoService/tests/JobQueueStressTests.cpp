// Thousands of jobs of every kind across several cameras with random cancels:
// never two running at once, order kept, every job ended exactly once.

#include "ImportPipeline/CancellationError.hpp"
#include "TavoService/tests/EngineTestSupport.hpp"

#include <atomic>
#include <map>
#include <random>
#include <set>

namespace tavo::testing {
namespace {

TEST(JobQueueStress, JobsRunOneAtATimeInQueueOrderAndEndExactlyOnce) {
    EngineFixture fixture;
    SyncEngine& engine = *fixture.engine;
    EventRecorder recorder(engine);

    constexpr int kProducers = 6;
    constexpr int kJobsPerProducer = 400;
    const std::vector<UUID> cameras = {UUID::random(), UUID::random(), UUID::random(), UUID::random()};
    const SyncJob::Kind kinds[] = {SyncJob::Kind::plan, SyncJob::Kind::import, SyncJob::Kind::sync, SyncJob::Kind::revert};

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
        while (!stop.stop_requested() && producing.load()) {
            UUID victim;
            {
                std::lock_guard lock(idsMutex);
                if (ids.empty()) continue;
                victim = ids[std::uniform_int_distribution<std::size_t>(ids.size() > 8 ? ids.size() - 8 : 0, ids.size() - 1)(random)];
            }
            engine.cancelJob(victim);
            std::this_thread::yield();
        }
    });

    std::vector<std::jthread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            std::mt19937 random(static_cast<unsigned>(p) + 100);
            for (int i = 0; i < kJobsPerProducer; ++i) {
                const SyncJob job = SyncJob::make(cameras[random() % cameras.size()], kinds[random() % 4], Date{});
                {
                    std::lock_guard lock(idsMutex);
                    ids.push_back(job.id);
                }
                std::stop_source callerStop;
                if (random() % 17 == 0) {
                    callerStop.request_stop();
                    std::lock_guard lock(idsMutex);
                    givenUp.insert(job.id);
                }
                try {
                    engine.serialized(
                        job,
                        [&](std::stop_token) {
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
            ASSERT_FALSE(runningJob.has_value()) << "two jobs ran at once";
            ASSERT_EQ(queued[e->job.id], 1);
            ++started[e->job.id];
            startOrder.push_back(e->job.id);
            runningJob = e->job.id;
        } else if (const auto* e = event.getIf<EngineEvent::JobFinished>()) {
            ASSERT_EQ(queued[e->job.id], 1);
            ++finished[e->job.id];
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
    EXPECT_EQ(cancelledOutcomes, cancelledResults.load());
    EXPECT_GT(cancelledOutcomes, 0);

    // The jobs that ran did so in the order they were queued.
    std::size_t next = 0;
    for (const auto& id : startOrder) {
        while (next < queueOrder.size() && queueOrder[next] != id) ++next;
        ASSERT_LT(next, queueOrder.size()) << "a job started out of queue order";
        ++next;
    }
}

}  // namespace
}  // namespace tavo::testing
