/*
 * Exercises SyncEngine::serialized as a queue of jobs. Each call queues its job, waits until no
 * job is ahead of it, runs its work with a stop token, and publishes jobQueued, jobStarted and
 * jobFinished events along with log lines. A Gate holds the first job inside its work so later
 * jobs pile up behind it. queue() runs serialized on its own thread and returns only after that
 * job's JobQueued event is recorded, which fixes the order of the jobs behind. The cases cover
 * cancellation through cancelJob or the caller's token, errors thrown by work, and a refused
 * thread start.
 */
#include "ImportPipeline/CancellationError.hpp"
#include "TavoService/SyncEngineError.hpp"
#include "TavoService/tests/EngineTestSupport.hpp"
#include "tests/support/LogCapture.hpp"

#include <atomic>
#include <future>
#include <latch>
#include <system_error>

namespace tavo::testing {
namespace {

// A job whose work waits at a gate until the test opens it.
struct Gate {
    std::mutex mutex;
    // condition_variable_any is needed for the wait overload that also takes a std::stop_token.
    std::condition_variable_any changed;
    bool entered = false;
    bool open = false;

    void pass(std::stop_token stop) {
        std::unique_lock lock(mutex);
        // Set and announced under the lock so waitEntered cannot miss the wake-up.
        entered = true;
        changed.notify_all();
        // Returns normally once the gate opens or a stop is requested, so work held here ends
        // without throwing.
        changed.wait(lock, stop, [this] { return open; });
    }
    void waitEntered() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return entered; });
    }
    // open is set under the lock but notified after it is released, so the waiters can take the
    // mutex at once.
    void release() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
};

class JobQueueTest : public ::testing::Test {
protected:
    LogCapture logs;
    EngineFixture fixture;
    // Declared after fixture, so the reference is bound only once the fixture has built its
    // engine.
    SyncEngine& engine = *fixture.engine;
    // Subscribes before any test step runs, so even the first job's events are recorded.
    EventRecorder recorder{engine};
    UUID cameraA = UUID::random();
    UUID cameraB = UUID::random();

    std::future<void> queue(const SyncJob& job, std::function<void(std::stop_token)> work, std::stop_token caller = {}) {
        // job and work are captured by value because the thread outlives this call; any exception
        // surfaces from future.get().
        auto future = std::async(std::launch::async, [this, job, work, caller] { engine.serialized(job, work, caller); });
        // Blocks until this job is actually queued, so a later queue() call is always behind it.
        recorder.waitFor([&](const EngineEvent& e) {
            const auto* q = e.getIf<EngineEvent::JobQueued>();
            return q && q->job.id == job.id;
        });
        return future;
    }

    bool hasLog(const std::string& level, const std::string& message) { return logs.contains("engine", level, message); }
};

TEST_F(JobQueueTest, FirstJobHasNothingAheadAndRunsToTheEnd) {
    const auto job = SyncJob::make(cameraA, SyncJob::Kind::import, Date{});
    int ran = 0;
    // Runs on the test thread and returns only after the work has run.
    engine.serialized(job, [&](std::stop_token) { ++ran; });
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(hasLog("INFO", "Job " + job.id.uuidString() + " (import) queued, nothing ahead of it"));
    // Events may arrive after serialized returns, so the test waits for the finish before reading
    // them.
    recorder.waitForCase(EngineEvent::Case::jobFinished);
    EXPECT_EQ(recorder.caseNames(), (std::vector<std::string>{"jobQueued", "jobStarted", "jobFinished"}));
    EXPECT_FALSE(engine.hasActiveImports());
}

TEST_F(JobQueueTest, QueuedLineCountsTheRunningAndWaitingJobs) {
    Gate gate;
    const auto first = SyncJob::make(cameraA, SyncJob::Kind::import, Date{});
    auto running = queue(first, [&](std::stop_token stop) { gate.pass(stop); });
    gate.waitEntered();
    // These three queue behind the job held at the gate, in call order.
    auto second = queue(SyncJob::make(cameraB, SyncJob::Kind::plan, Date{}), [](std::stop_token) {});
    auto third = queue(SyncJob::make(cameraA, SyncJob::Kind::sync, Date{}), [](std::stop_token) {});
    const auto fourth = SyncJob::make(cameraB, SyncJob::Kind::revert, Date{});
    auto last = queue(fourth, [](std::stop_token) {});
    // The count includes the running job: here that is first, plus the waiting second and third.
    EXPECT_TRUE(hasLog("INFO", "Job " + fourth.id.uuidString() + " (revert) queued behind 3 other job(s)"));
    // Only waiting jobs are listed, so the three behind first are counted and first is not.
    EXPECT_EQ(engine.queuedJobs().size(), 3u);
    EXPECT_EQ(engine.activeJob(), first);
    gate.release();
    // Each get() rethrows any exception raised by that job's serialized call.
    running.get();
    second.get();
    third.get();
    last.get();
}

TEST_F(JobQueueTest, JobCancelledWhileWaitingNeverStartsAndTheNextWaitsForTheRunningOne) {
    Gate gate;
    const auto first = SyncJob::make(cameraA, SyncJob::Kind::import, Date{});
    auto running = queue(first, [&](std::stop_token stop) { gate.pass(stop); });
    gate.waitEntered();
    const auto waiting = SyncJob::make(cameraA, SyncJob::Kind::sync, Date{});
    bool waitingRan = false;
    auto cancelled = queue(waiting, [&](std::stop_token) { waitingRan = true; });
    const auto behind = SyncJob::make(cameraB, SyncJob::Kind::plan, Date{});
    // Atomic because the job's thread writes it while the test thread reads it. waitingRan needs
    // no atomic because its work must never run.
    std::atomic<bool> behindRan{false};
    auto third = queue(behind, [&](std::stop_token) { behindRan = true; });

    engine.cancelJob(waiting.id);
    // The cancelled job's serialized call ends with CancellationError before its work is ever
    // called.
    EXPECT_THROW(cancelled.get(), CancellationError);
    EXPECT_FALSE(waitingRan);
    // The abandoned job handed its turn on only to wait for the running one.
    EXPECT_FALSE(behindRan.load());
    EXPECT_EQ(engine.activeJob(), first);
    gate.release();
    running.get();
    third.get();
    EXPECT_TRUE(behindRan.load());

    // One jobFinished per job: waiting (cancelled), first, then behind.
    recorder.waitForCase(EngineEvent::Case::jobFinished, 3);
    EXPECT_EQ(recorder.caseNames(), (std::vector<std::string>{"jobQueued", "jobStarted", "jobQueued", "jobQueued",
                                                              "jobFinished", "jobFinished", "jobStarted", "jobFinished"}));
    const auto events = recorder.events();
    // Index 4 is the first jobFinished, which comes right after the three jobQueued events.
    EXPECT_EQ(events[4].getIf<EngineEvent::JobFinished>()->job, waiting);
    EXPECT_EQ(events[4].getIf<EngineEvent::JobFinished>()->outcome, JobOutcome::cancelled());
    EXPECT_TRUE(logs.entries("engine", "NOTICE").size() >= 1);
}

TEST_F(JobQueueTest, CallerStopCancelsTheJobButTheCallReturnsOnlyAfterItEnded) {
    std::stop_source caller;
    // The stop is already requested before the call, so the job is cancelled before its work could
    // start.
    caller.request_stop();
    const auto job = SyncJob::make(cameraA, SyncJob::Kind::import, Date{});
    bool ran = false;
    EXPECT_THROW(engine.serialized(job, [&](std::stop_token) { ran = true; }, caller.get_token()), CancellationError);
    EXPECT_FALSE(ran);
    // Even a job cancelled up front leaves no import marked active.
    EXPECT_FALSE(engine.hasActiveImports());
}

TEST_F(JobQueueTest, WorkThatReturnsAfterItsJobWasCancelledEndsCancelled) {
    const auto job = SyncJob::make(cameraA, SyncJob::Kind::import, Date{});
    // The work cancels its own job and then returns normally, yet the call still throws
    // CancellationError.
    EXPECT_THROW(engine.serialized(job, [&](std::stop_token) { engine.cancelJob(job.id); }), CancellationError);
    recorder.waitForCase(EngineEvent::Case::jobFinished);
    EXPECT_EQ(recorder.events().back().getIf<EngineEvent::JobFinished>()->outcome, JobOutcome::cancelled());
    EXPECT_TRUE(hasLog("INFO", "Cancel requested for job " + job.id.uuidString()));
}

TEST_F(JobQueueTest, WorkErrorsEndTheJobFailedWithTheirText) {
    struct Case {
        std::function<void()> fail;
        std::string text;
    };
    const std::vector<Case> cases = {
        {[] { throw CameraSourceError::timeout("The camera did not answer"); }, CameraSourceError::timeout("The camera did not answer").what()},
        {[] { throw CameraSourceError::cancelled(); }, CameraSourceError::cancelled().what()},
        {[] { throw std::runtime_error("disk full"); }, "disk full"},
    };
    for (const auto& c : cases) {
        const auto job = SyncJob::make(cameraA, SyncJob::Kind::import, Date{});
        EXPECT_ANY_THROW(engine.serialized(job, [&](std::stop_token) { c.fail(); }));
        // Earlier cases also produced jobFinished events, so the wait matches this job's id.
        recorder.waitFor([&](const EngineEvent& e) {
            const auto* f = e.getIf<EngineEvent::JobFinished>();
            return f && f->job.id == job.id;
        });
        EXPECT_EQ(recorder.events().back().getIf<EngineEvent::JobFinished>()->outcome, JobOutcome::failed(c.text));
    }
}

TEST(JobQueueThreads, AJobThatGetsNoThreadFailsAloneAndTheJobsBehindStillRun) {
    LogCapture logs;
    std::atomic<bool> refuseNext{false};
    SyncEngine::Tuning tuning;
    // Replaces how the engine starts a job's task. exchange(false) lets it refuse exactly one
    // start and then behave normally.
    tuning.taskStarter = [&](TaskGroup& owner, EngineTask::Body body) {
        if (refuseNext.exchange(false)) {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "No thread");
        }
        return EngineTask::start(owner, std::move(body));
    };
    EngineFixture fixture(nullptr, nullptr, nullptr, std::nullopt, tuning);
    SyncEngine& engine = *fixture.engine;
    EventRecorder recorder(engine);

    Gate gate;
    const auto first = SyncJob::make(UUID::random(), SyncJob::Kind::import, Date{});
    auto running = std::async(std::launch::async, [&] { engine.serialized(first, [&](std::stop_token stop) { gate.pass(stop); }); });
    gate.waitEntered();

    const auto failing = SyncJob::make(UUID::random(), SyncJob::Kind::sync, Date{});
    refuseNext = true;
    // The refused start comes back to the caller as std::system_error, and the work must never
    // run.
    EXPECT_THROW(engine.serialized(failing, [](std::stop_token) { ADD_FAILURE() << "ran without a thread"; }), std::system_error);
    EXPECT_TRUE(logs.contains("engine", "ERROR", "Job " + failing.id.uuidString() + " (sync) could not be started: " +
                                                     std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                                                       "No thread")
                                                         .what()));
    // The failed job leaves the queue, so nothing is listed while first still runs.
    EXPECT_EQ(engine.queuedJobs().size(), 0u);

    // The job behind still waits for the one running, then runs.
    const auto behind = SyncJob::make(UUID::random(), SyncJob::Kind::plan, Date{});
    std::atomic<bool> behindRan{false};
    auto next = std::async(std::launch::async, [&] { engine.serialized(behind, [&](std::stop_token) { behindRan = true; }); });
    // Waiting for the JobQueued event proves behind is queued before the gate opens.
    recorder.waitFor([&](const EngineEvent& e) {
        const auto* q = e.getIf<EngineEvent::JobQueued>();
        return q && q->job.id == behind.id;
    });
    EXPECT_FALSE(behindRan.load());
    gate.release();
    running.get();
    next.get();
    EXPECT_TRUE(behindRan.load());

    // Waits for three jobFinished events, one for each of the three jobs.
    recorder.waitForCase(EngineEvent::Case::jobFinished, 3);
    for (const auto& event : recorder.events()) {
        if (const auto* started = event.getIf<EngineEvent::JobStarted>()) {
            // The failing job must never have started, and its finish, if recorded, must be
            // failed.
            EXPECT_NE(started->job.id, failing.id);
        }
        if (const auto* finished = event.getIf<EngineEvent::JobFinished>(); finished && finished->job.id == failing.id) {
            EXPECT_EQ(finished->outcome.caseOf(), JobOutcome::Case::failed);
        }
    }
    EXPECT_FALSE(engine.hasActiveImports());
}

TEST_F(JobQueueTest, CancelOfAnUnknownJobOnlyLogs) {
    const UUID unknown = UUID::random();
    // Cancelling an id that is neither queued nor running throws nothing and changes no job.
    engine.cancelJob(unknown);
    EXPECT_TRUE(hasLog("DEBUG", "Cancel job " + unknown.uuidString() + ": no such job queued or running"));
}

}  // namespace
}  // namespace tavo::testing
