// LogCapture first: Qt's `emit` macro would eat its members' names.
#include "tests/support/LogCapture.hpp"

#include "Pictavo/Models/ActivityModel.hpp"

#include "Pictavo/tests/support/AppTestSupport.hpp"
#include "TavoService/tests/EngineTestSupport.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace tavo {
namespace {

using testing::drainEvents;
using testing::makeAsset;
using testing::makeDayGroup;
using testing::processEventsUntil;
using Phase = LiveRun::Phase;
using C = EngineEvent::Case;

// A history whose reads can be made to fail.
class SwitchableHistory final : public RunHistory {
public:
    // Forwards every call to the wrapped history; runs and items throw while failing is set, but
    // record and run always pass through, so a test can break loading without losing what it
    // writes.
    explicit SwitchableHistory(std::shared_ptr<RunHistory> inner) : inner_(std::move(inner)) {}
    void record(const RunRecord& run, const std::vector<RunItem>& items) override { inner_->record(run, items); }
    std::vector<RunRecord> runs(std::int64_t limit) override {
        if (failing) throw std::runtime_error("The history file is gone.");
        return inner_->runs(limit);
    }
    std::optional<RunRecord> run(const std::string& id) override { return inner_->run(id); }
    std::vector<RunItem> items(const std::string& ofRun) override {
        if (failing) throw std::runtime_error("The history file is gone.");
        return inner_->items(ofRun);
    }
    std::atomic<bool> failing{false};

private:
    std::shared_ptr<RunHistory> inner_;
};

class ActivityModelTest : public ::testing::Test {
protected:
    // The fixture's one camera, Studio, is both registered with a fake source and read back from
    // the store; the model reads the wrapped history and the manual clock at 50 s, so a live run's
    // start is 50 s.
    ActivityModelTest() {
        source = fixture.registerCamera("Studio");
        camera = fixture.store->cameras().front();
        history = std::make_shared<SwitchableHistory>(fixture.history);
        model = std::make_unique<ActivityModel>(*fixture.engine, history, nullptr, clock);
    }

    // The run spans the ten seconds before finishedSecond: the defaults give 90 to 100 s, and
    // record("a", import, 10) gives 0 to 10 s; it always carries the fixture camera's ledger key,
    // "Test Destination" and two imported files.
    RunRecord record(const std::string& runID, RunRecord::Kind kind = RunRecord::Kind::sync, int finishedSecond = 100) {
        RunRecord run(runID, kind, camera.configuration.identity.ledgerKey(), "Studio", "test.destination|x", "Test Destination",
                      Date{std::chrono::seconds(finishedSecond - 10)}, Date{std::chrono::seconds(finishedSecond)},
                      RunRecord::Outcome::finished());
        run.imported = 2;
        return run;
    }

    // Each call makes a new job for the fixture camera, so two calls give two jobs that the model
    // tells apart.
    SyncJob job(SyncJob::Kind kind) { return SyncJob::make(camera.id(), kind, Date{}); }

    // The completion callback sets done and events are pumped until it has run; a timeout fails
    // the test, but an ASSERT inside a helper only leaves the helper.
    void load() {
        bool done = false;
        model->load([&] { done = true; });
        ASSERT_TRUE(processEventsUntil([&] { return done; }));
    }

    testing::EngineFixture fixture;
    std::shared_ptr<testing::FakeCameraSource> source;
    // A placeholder; the constructor overwrites it with the store's first camera.
    ConfiguredCamera camera{testing::makeCameraConfiguration(), SyncSettings{}, Date{}};
    std::shared_ptr<SwitchableHistory> history;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{std::chrono::seconds(50)});
    std::unique_ptr<ActivityModel> model;
};

TEST_F(ActivityModelTest, SyncRunIsMadeFedAndHandsTheSelectionToItsRecord) {
    model->handle(EngineEvent::syncStarted(camera.id()));
    ASSERT_EQ(model->liveRuns().size(), 1u);
    const auto run = model->liveRuns().front();
    // A sync that starts while nothing is selected takes the selection.
    EXPECT_EQ(model->selectedRunID(), run->id());
    EXPECT_EQ(model->selectedLiveRun(), run);
    EXPECT_EQ(run->destinationName(), "Test Destination");
    EXPECT_EQ(run->startedAt(), clock->now());

    model->handle(EngineEvent::session(camera.id(), ConnectionState::reconnecting));
    EXPECT_EQ(run->phase().caseOf(), Phase::Case::reconnecting);
    model->handle(EngineEvent::session(camera.id(), ConnectionState::connected));
    // Connected after reconnecting leaves the phase at reconnecting; only the queued job moves it
    // on.
    EXPECT_EQ(run->phase().caseOf(), Phase::Case::reconnecting);

    const auto syncJob = job(SyncJob::Kind::sync);
    model->handle(EngineEvent::jobQueued(syncJob));
    // The queued sync job attaches to the run the sync start made instead of adding a second one.
    EXPECT_EQ(model->liveRuns().size(), 1u);
    EXPECT_EQ(run->jobID(), syncJob.id);
    EXPECT_EQ(run->phase().caseOf(), Phase::Case::waiting);
    // Once the job is attached, the session no longer moves the phase.
    model->handle(EngineEvent::session(camera.id(), ConnectionState::connecting));
    EXPECT_EQ(run->phase().caseOf(), Phase::Case::waiting);

    model->handle(EngineEvent::jobStarted(syncJob));
    EXPECT_EQ(run->phase().caseOf(), Phase::Case::starting);
    model->handle(EngineEvent::jobProgress(syncJob, ImportEvent::preparingDestination()));
    EXPECT_EQ(run->phase().caseOf(), Phase::Case::preparing);
    // Events of another job reach no run.
    model->handle(EngineEvent::jobProgress(job(SyncJob::Kind::sync), ImportEvent::poweringOffCamera()));
    EXPECT_EQ(run->phase().caseOf(), Phase::Case::preparing);

    auto recorded = record("run-1");
    recorded.outcome = RunRecord::Outcome::failed("The card was removed.");
    // The failed record replaces the live run in the lists: live runs empty, one history entry,
    // and the selection moves from the live run's id to "run-1".
    model->handle(EngineEvent::runRecorded(recorded));
    EXPECT_TRUE(model->liveRuns().empty());
    ASSERT_EQ(model->runs().size(), 1u);
    EXPECT_EQ(model->selectedRunID(), "run-1");
    EXPECT_EQ(model->selectedRun(), recorded);
    // The view still holding the run sees how it ended.
    EXPECT_EQ(run->outcome(), recorded.outcome);
    // The record ends at 100 s, not at the clock's 50 s.
    EXPECT_EQ(run->finishedAt(), recorded.finishedAt);
}

TEST_F(ActivityModelTest, HistoryKeepsOneEntryPerRunAndAtMost200) {
    // Trace: "a" (ends 10 s) and "b" (20 s), then "a" again at 30 s with seven files; the second
    // "a" replaces the first and sits in front, so the list reads again, b.
    model->handle(EngineEvent::runRecorded(record("a", RunRecord::Kind::import, 10)));
    model->handle(EngineEvent::runRecorded(record("b", RunRecord::Kind::import, 20)));
    auto again = record("a", RunRecord::Kind::import, 30);
    again.imported = 7;
    model->handle(EngineEvent::runRecorded(again));
    ASSERT_EQ(model->runs().size(), 2u);
    EXPECT_EQ(model->runs()[0], again);
    EXPECT_EQ(model->runs()[1].runID, "b");
    EXPECT_EQ(model->selectedRunID(), "a");  // the first record was selected and stays

    // 2 + 205 = 207 records; the cap keeps 200, newest first, so "a", "b" and r0 to r4 drop out,
    // leaving r204 at the front and r5 at the back.
    for (int i = 0; i < 205; ++i) model->handle(EngineEvent::runRecorded(record("r" + std::to_string(i))));
    ASSERT_EQ(model->runs().size(), 200u);
    EXPECT_EQ(model->runs().front().runID, "r204");
    EXPECT_EQ(model->runs().back().runID, "r5");
}

TEST_F(ActivityModelTest, ANewLiveRunLeavesAHistorySelectionAlone) {
    model->handle(EngineEvent::runRecorded(record("old")));
    // A queued import makes a live run, yet a history entry that is already selected stays
    // selected.
    model->handle(EngineEvent::jobQueued(job(SyncJob::Kind::import)));
    ASSERT_EQ(model->liveRuns().size(), 1u);
    EXPECT_EQ(model->selectedRunID(), "old");
}

TEST_F(ActivityModelTest, SyncThatFailsBeforeItsImportIsDroppedAndTheSelectionMovesOn) {
    struct Case {
        bool withHistory;
        std::optional<std::string> selectionAfter;
    };
    // Without history the selection ends empty; with one recorded run, even of another camera, it
    // moves to that run.
    for (const auto& c : {Case{false, std::nullopt}, Case{true, "older"}}) {
        // A fresh model for each case, so the first case's run does not count in the second.
        model = std::make_unique<ActivityModel>(*fixture.engine, history, nullptr, clock);
        model->handle(EngineEvent::syncStarted(camera.id()));
        if (c.withHistory) {
            auto older = record("older");
            older.cameraKey = "another|camera|key";
            model->handle(EngineEvent::runRecorded(older));
        }
        const auto run = model->liveRuns().front();
        // Recording "older" did not take the selection from the live run.
        ASSERT_EQ(model->selectedRunID(), run->id());
        SyncSummary summary(Date{});
        summary.error = "The camera did not answer.";
        model->handle(EngineEvent::syncFinished(camera.id(), summary));
        EXPECT_TRUE(model->liveRuns().empty());
        EXPECT_EQ(run->outcome(), RunRecord::Outcome::failed("The camera did not answer."));
        // The clock stands at 50 s, so the run ends at 50 s.
        EXPECT_EQ(run->finishedAt(), clock->now());  // the summary has no end time
        EXPECT_EQ(model->selectedRunID(), c.selectionAfter);
    }
}

// Cancel Sync stops the sync and its running import job together; the sync's
// end and the job's record arrive in either order. A selected live run hands
// the selection to its own cancelled run, never to the run before it; without
// a record at all it moves on to the newest run. Once its record has come, the
// live run (which a Sync window may still show) tells the record's times,
// not the sync's own end.
TEST_F(ActivityModelTest, ACancelledSyncHandsTheSelectionToItsOwnRecordWhateverComesFirst) {
    // Whatever the order, the record's times win when a record comes: 90 and 100 s against the
    // summary's 101 s. Without a record the run keeps 101 s, and the selection falls back to
    // "previous", which ended at 40 s.
    enum class Order { recordFirst, syncEndFirst, syncAndJobEndFirst, syncEndFirstAndNoRecord };
    for (const Order order :
         {Order::recordFirst, Order::syncEndFirst, Order::syncAndJobEndFirst, Order::syncEndFirstAndNoRecord}) {
        SCOPED_TRACE(static_cast<int>(order));
        model = std::make_unique<ActivityModel>(*fixture.engine, history, nullptr, clock);
        model->handle(EngineEvent::runRecorded(record("previous", RunRecord::Kind::sync, 40)));
        model->handle(EngineEvent::syncStarted(camera.id()));
        const auto run = model->liveRuns().front();
        // Selected by hand, so the test covers a selected live run handing over its selection.
        model->setSelectedRunID(run->id());
        const auto syncJob = job(SyncJob::Kind::sync);
        model->handle(EngineEvent::jobQueued(syncJob));
        model->handle(EngineEvent::jobStarted(syncJob));

        auto cancelled = record("cancelled-run");
        cancelled.outcome = RunRecord::Outcome::cancelled();
        cancelled.imported = 1;
        SyncSummary summary(Date{});
        summary.wasCancelled = true;
        summary.finishedAt = Date{std::chrono::seconds(101)};
        const auto syncEnd = EngineEvent::syncFinished(camera.id(), summary);
        if (order == Order::recordFirst) {
            model->handle(EngineEvent::runRecorded(cancelled));
            model->handle(EngineEvent::jobFinished(syncJob, JobOutcome::cancelled()));
            model->handle(syncEnd);
        } else {
            model->handle(syncEnd);
            // The sync's end alone already sets the cancelled outcome on the live run, but the
            // selection stays on it.
            EXPECT_EQ(run->outcome(), RunRecord::Outcome::cancelled()) << "the live detail shows the end at once";
            EXPECT_EQ(model->selectedRunID(), run->id()) << "still waiting for its record";
            if (order == Order::syncEndFirst) model->handle(EngineEvent::runRecorded(cancelled));
            // In the no-record order, this job end following the sync's end is what clears the
            // live run.
            model->handle(EngineEvent::jobFinished(syncJob, JobOutcome::cancelled()));
            // Here the record comes after the live run has left the list, and it still reaches
            // that run's times and the selection.
            if (order == Order::syncAndJobEndFirst) model->handle(EngineEvent::runRecorded(cancelled));
        }
        EXPECT_TRUE(model->liveRuns().empty());
        const std::string expected = order == Order::syncEndFirstAndNoRecord ? "previous" : "cancelled-run";
        EXPECT_EQ(model->selectedRunID(), expected) << static_cast<int>(order);
        if (order == Order::syncEndFirstAndNoRecord) {
            EXPECT_EQ(run->finishedAt(), summary.finishedAt);
        } else {
            EXPECT_EQ(run->startedAt(), cancelled.startedAt);
            EXPECT_EQ(run->finishedAt(), cancelled.finishedAt);
        }
    }
}

TEST_F(ActivityModelTest, SyncSummaryGivesTheOutcome) {
    struct Case {
        std::optional<std::string> error;
        bool cancelled;
        RunRecord::Outcome outcome;
    };
    // The third case shows an error winning over the cancel flag.
    const std::vector<Case> cases = {{std::nullopt, false, RunRecord::Outcome::finished()},
                                     {std::nullopt, true, RunRecord::Outcome::cancelled()},
                                     {"boom", true, RunRecord::Outcome::failed("boom")}};
    for (const auto& c : cases) {
        model->handle(EngineEvent::syncStarted(camera.id()));
        // back() picks the run this case just started, since runs of earlier cases may still be
        // listed.
        const auto run = model->liveRuns().back();
        SyncSummary summary(Date{});
        summary.error = c.error;
        summary.wasCancelled = c.cancelled;
        summary.finishedAt = Date{std::chrono::seconds(77)};
        model->handle(EngineEvent::syncFinished(camera.id(), summary));
        EXPECT_EQ(run->outcome(), c.outcome);
        // The end time comes from the summary's 77 s, not from the clock.
        EXPECT_EQ(run->finishedAt(), Date{std::chrono::seconds(77)});
    }
}

TEST_F(ActivityModelTest, JobsThatMakeNoLiveRun) {
    // A plan job makes no live run.
    model->handle(EngineEvent::jobQueued(job(SyncJob::Kind::plan)));
    EXPECT_TRUE(model->liveRuns().empty());

    // A camera the store no longer holds: no live run, but its record still counts.
    const auto gone = SyncJob::make(UUID::random(), SyncJob::Kind::import, Date{});
    model->handle(EngineEvent::jobQueued(gone));
    model->handle(EngineEvent::jobStarted(gone));
    model->handle(EngineEvent::syncStarted(gone.cameraID));
    EXPECT_TRUE(model->liveRuns().empty());
    model->handle(EngineEvent::runRecorded(record("x")));
    EXPECT_EQ(model->runs().size(), 1u);
}

// Two live runs follow from one camera here: the queued sync job makes one, and the sync start
// makes a second.
TEST_F(ActivityModelTest, QueuedSyncJobStartsARunAndALaterSyncStartedMakesASecond) {
    model->handle(EngineEvent::jobQueued(job(SyncJob::Kind::sync)));
    model->handle(EngineEvent::syncStarted(camera.id()));
    ASSERT_EQ(model->liveRuns().size(), 2u);
    // The two runs share one id yet are distinct objects.
    EXPECT_EQ(model->liveRuns()[0]->id(), model->liveRuns()[1]->id());
    EXPECT_NE(model->liveRuns()[0], model->liveRuns()[1]);
}

TEST_F(ActivityModelTest, LoadFixesTheSelection) {
    fixture.history->record(record("h1", RunRecord::Kind::import, 10), {});
    fixture.history->record(record("h2", RunRecord::Kind::import, 20), {});

    model->setSelectedRunID("not-there");
    // An unknown selection is replaced by the newest run, "h2", which ends at 20 s against "h1"'s
    // 10 s.
    load();
    EXPECT_EQ(model->runs().size(), 2u);
    EXPECT_EQ(model->selectedRunID(), "h2");
    EXPECT_FALSE(model->isLoading());

    model->setSelectedRunID("h1");
    // A selection that names a loaded run is kept.
    load();
    EXPECT_EQ(model->selectedRunID(), "h1");

    // With live runs, the newest one is selected whatever was before.
    model->handle(EngineEvent::jobQueued(job(SyncJob::Kind::import)));
    model->handle(EngineEvent::syncStarted(camera.id()));
    // The sync start came after the queued import, so back() is the newer live run and it takes
    // the selection.
    load();
    EXPECT_EQ(model->selectedRunID(), model->liveRuns().back()->id());
}

TEST_F(ActivityModelTest, FailedLoadKeepsTheHistoryAndTellsWhy) {
    testing::LogCapture logs;
    fixture.history->record(record("h1"), {});
    load();
    history->failing = true;
    // This second load fails: the run, the selection and the first load's DEBUG line stay from the
    // first load, and loadError takes the exception's text.
    load();
    EXPECT_EQ(model->loadError(), "The history file is gone.");
    EXPECT_EQ(model->runs().size(), 1u);
    EXPECT_EQ(model->selectedRunID(), "h1");
    EXPECT_TRUE(logs.contains("activity", "ERROR", "Could not load the run history: The history file is gone."));
    EXPECT_TRUE(logs.contains("activity", "DEBUG", "Loaded 1 runs from the history"));

    history->failing = false;
    // A successful load clears the error.
    load();
    EXPECT_FALSE(model->loadError());
}

TEST_F(ActivityModelTest, SelectLoadsAnEmptyHistoryFirstAndIgnoresUnknownRuns) {
    fixture.history->record(record("h1", RunRecord::Kind::import, 10), {});
    fixture.history->record(record("h2", RunRecord::Kind::import, 20), {});
    bool done = false;
    // Nothing is loaded yet, so select loads the history first and calls back only later, from the
    // event loop.
    model->select("h1", [&] { done = true; });
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_EQ(model->runs().size(), 2u);
    EXPECT_EQ(model->selectedRunID(), "h1");

    done = false;
    // With the history loaded, the callback runs before select returns, and an id it does not know
    // leaves the selection alone.
    model->select("test", [&] { done = true; });
    EXPECT_TRUE(done);  // the history is loaded: no wait
    EXPECT_EQ(model->selectedRunID(), "h1");
}

TEST_F(ActivityModelTest, ItemsFollowTheSelection) {
    const auto withItems = record("h1");
    fixture.history->record(withItems, {RunItem{"h1", 0, RunItem::Kind::warning, "A.JPG", "Looks like a duplicate"},
                                        RunItem{"h1", 1, RunItem::Kind::failure, "B.ARW", "Could not be read"}});
    fixture.history->record(record("h2"), {});
    load();
    model->setSelectedRunID("h1");
    // Items arrive asynchronously after the selection changes, so the test pumps events until both
    // are there.
    ASSERT_TRUE(processEventsUntil([&] { return model->items().size() == 2; }));
    EXPECT_EQ(model->items()[1].filename, "B.ARW");

    // A live run has no recorded items.
    model->handle(EngineEvent::jobQueued(job(SyncJob::Kind::import)));
    model->setSelectedRunID(model->liveRuns().front()->id());
    // Selecting a live run empties the items at once, with no wait.
    EXPECT_TRUE(model->items().empty());

    model->setSelectedRunID("h1");
    ASSERT_TRUE(processEventsUntil([&] { return model->items().size() == 2; }));
    history->failing = true;
    // With reads failing, moving to "h2" and back leaves "h1" with no items rather than the two it
    // showed before.
    model->setSelectedRunID("h2");
    model->setSelectedRunID("h1");
    // Queued item loads are run first, so the wait below checks where the items end up, not a step
    // along the way.
    drainEvents();
    ASSERT_TRUE(processEventsUntil([&] { return model->items().empty(); }));

    // Clearing the selection empties the items at once.
    model->setSelectedRunID(std::nullopt);
    EXPECT_TRUE(model->items().empty());
}

TEST_F(ActivityModelTest, CancelAsksTheEngineOnlyWhereItCan) {
    testing::LogCapture logs;
    // A revert, a run already cancelling and a finished run: nothing, not even a line.
    model->handle(EngineEvent::jobQueued(job(SyncJob::Kind::revert)));
    const auto revert = model->liveRuns().back();
    model->cancel(revert);
    EXPECT_FALSE(revert->isCancelling());
    model->handle(EngineEvent::syncStarted(camera.id()));
    const auto sync = model->liveRuns().back();
    // finish ends the run directly, so the cancel below meets a run that has already ended.
    sync->finish(RunRecord::Outcome::finished(), Date{});
    model->cancel(sync);
    EXPECT_TRUE(logs.entries("activity", "INFO").empty());

    // An import with no job yet: only the live run changes.
    fixture.engine->setEnabled(true);
    // A live run built by hand has no job, so cancelling it can only change the run itself.
    const auto import = std::make_shared<LiveRun>(camera, "Photos", RunRecord::Kind::import, Date{});
    model->cancel(import);
    EXPECT_TRUE(import->isCancelling());
    EXPECT_EQ(import->phase().text(), "Stopping\xE2\x80\xA6");
    EXPECT_TRUE(logs.contains("activity", "INFO", "User cancelled the import of Studio from Activity"));
    // A second cancel of a run already cancelling logs nothing more; the count stays at one.
    model->cancel(import);
    EXPECT_EQ(logs.entries("activity", "INFO").size(), 1u);

    // A sync asks the engine to stop the camera's sync.
    const auto another = std::make_shared<LiveRun>(camera, "Photos", RunRecord::Kind::sync, Date{});
    // The sync cancel reaches the engine, which has no sync in progress and logs so; events are
    // pumped until that line shows.
    model->cancel(another);
    EXPECT_TRUE(processEventsUntil([&] {
        for (const auto& e : logs.entries()) {
            if (e.message == "Cancel sync for Studio: none in progress") return true;
        }
        return false;
    }));
}

TEST_F(ActivityModelTest, ConfiguredCameraOfARun) {
    EXPECT_EQ(model->configuredCamera(record("h1")), camera);
    // Once the camera is gone from the store, the record's camera key finds nothing.
    fixture.store->remove(camera.id());
    EXPECT_FALSE(model->configuredCamera(record("h1")));
}

TEST_F(ActivityModelTest, FollowsARealImportFromQueueToHistory) {
    const auto day = makeDayGroup(DayKey{2025, 3, 7}, 2);
    source->addGroup(day, {makeAsset("A.JPG", day), makeAsset("B.JPG", day)});
    // Two files with the download of index 1 held: the first file is imported, and the run is
    // caught downloading the second.
    source->holdDownload(1);
    fixture.engine->setEnabled(true);
    fixture.engine->connect(camera.id());
    ImportRunOptions options;
    options.selection = ImportSelection::everything();
    auto stream = std::make_shared<AsyncStream<ImportEvent>>(fixture.engine->runImport(camera.id(), options));
    // The stream must be read for the import to go on; the thread reads it to the end, ignores any
    // exception, and is stopped and joined when the test ends.
    std::jthread drain([stream](std::stop_token stop) {
        try {
            while (stream->next(stop)) {
            }
        } catch (...) {
        }
    });

    ASSERT_TRUE(source->waitUntilDownloadHeld());
    ASSERT_TRUE(processEventsUntil([&] {
        return !model->liveRuns().empty() && model->liveRuns().front()->progress().imported == 1 &&
               model->liveRuns().front()->phase().caseOf() == Phase::Case::downloading;
    }));
    const auto run = model->liveRuns().front();
    EXPECT_EQ(model->selectedRunID(), run->id());
    EXPECT_EQ(run->kind(), RunRecord::Kind::import);
    EXPECT_EQ(run->progress().imported, 1);
    source->releaseHeldDownload();

    // Once released, the record replaces the live run: two files imported, and the selection
    // follows the record.
    ASSERT_TRUE(processEventsUntil([&] { return model->liveRuns().empty() && model->runs().size() == 1; }));
    EXPECT_EQ(run->outcome(), RunRecord::Outcome::finished());
    EXPECT_EQ(model->runs().front().imported, 2);
    EXPECT_EQ(model->selectedRunID(), model->runs().front().runID);
}

TEST_F(ActivityModelTest, CancellingARealImportRecordsItCancelled) {
    const auto day = makeDayGroup(DayKey{2025, 3, 7}, 2);
    source->addGroup(day, {makeAsset("A.JPG", day), makeAsset("B.JPG", day)});
    // Held at the first download, so the cancel below comes while the job runs.
    source->holdDownload(0);
    fixture.engine->setEnabled(true);
    fixture.engine->connect(camera.id());
    ImportRunOptions options;
    options.selection = ImportSelection::everything();
    auto stream = std::make_shared<AsyncStream<ImportEvent>>(fixture.engine->runImport(camera.id(), options));
    std::jthread drain([stream](std::stop_token stop) {
        try {
            while (stream->next(stop)) {
            }
        } catch (...) {
        }
    });
    ASSERT_TRUE(source->waitUntilDownloadHeld());
    // Waits until the live run has its job, so the cancel goes to the engine and not only to the
    // run.
    ASSERT_TRUE(processEventsUntil([&] { return !model->liveRuns().empty() && model->liveRuns().front()->jobID(); }));
    const auto run = model->liveRuns().front();
    model->cancel(run);
    EXPECT_EQ(run->phase().caseOf(), Phase::Case::stopping);

    ASSERT_TRUE(processEventsUntil([&] { return model->liveRuns().empty() && model->runs().size() == 1; }));
    EXPECT_EQ(model->runs().front().outcome, RunRecord::Outcome::cancelled());
    EXPECT_EQ(run->outcome(), RunRecord::Outcome::cancelled());
    // At the end the cancelling flag is cleared, but the phase stays at stopping.
    EXPECT_FALSE(run->isCancelling());
    EXPECT_EQ(run->phase().caseOf(), Phase::Case::stopping);
}

TEST_F(ActivityModelTest, AJobThatEndsBeforeItStartedEndsItsLiveRunEvenWithoutARecord) {
    const auto cancelled = job(SyncJob::Kind::import);
    model->handle(EngineEvent::jobQueued(cancelled));
    ASSERT_EQ(model->liveRuns().size(), 1u);
    const auto run = model->liveRuns().front();
    // Marked by hand, standing in for a cancel asked before the job started.
    run->markCancelling();
    // The engine ends the queued job; no run record follows (the history
    // could not be written).
    model->handle(EngineEvent::jobFinished(cancelled, JobOutcome::cancelled()));
    // A job that ends before it started ends its live run, taking the outcome from the job.
    EXPECT_TRUE(model->liveRuns().empty());
    EXPECT_EQ(run->outcome(), RunRecord::Outcome::cancelled());

    // A job that started is still ended by its run record only.
    const auto running = job(SyncJob::Kind::sync);
    model->handle(EngineEvent::jobQueued(running));
    model->handle(EngineEvent::jobStarted(running));
    model->handle(EngineEvent::jobFinished(running, JobOutcome::cancelled()));
    ASSERT_EQ(model->liveRuns().size(), 1u);
    // A started job whose end comes without a record keeps its live run, with no outcome.
    EXPECT_FALSE(model->liveRuns().front()->outcome().has_value());
}

TEST_F(ActivityModelTest, AnImportCancelledWhileQueuedEndsCancelled) {
    // Studio's import runs (held at its first download); Attic's waits behind it.
    const auto day = makeDayGroup(DayKey{2025, 3, 7}, 1);
    source->addGroup(day, {makeAsset("A.JPG", day)});
    source->holdDownload(0);
    auto atticConfiguration = testing::makeCameraConfiguration("Attic", "00:11:22:33:44:99");
    fixture.store->add(ConfiguredCamera{atticConfiguration, {}, Date{}});
    auto attic = std::make_shared<testing::FakeCameraSource>(atticConfiguration);
    attic->addGroup(day, {makeAsset("B.JPG", day)});
    fixture.provider->provide(atticConfiguration.id, attic);
    fixture.engine->setEnabled(true);
    fixture.engine->connect(camera.id());
    fixture.engine->connect(atticConfiguration.id);
    ImportRunOptions options;
    options.selection = ImportSelection::everything();
    std::vector<std::jthread> drains;
    // Attic's import is started only after Studio's download is held, so Studio's job is the one
    // running and Attic's is the one queued.
    for (const UUID& id : {camera.id(), atticConfiguration.id}) {
        auto stream = std::make_shared<AsyncStream<ImportEvent>>(fixture.engine->runImport(id, options));
        drains.emplace_back([stream](std::stop_token stop) {
            try {
                while (stream->next(stop)) {
                }
            } catch (...) {
            }
        });
        if (id == camera.id()) {
            ASSERT_TRUE(source->waitUntilDownloadHeld());
        }
    }
    std::shared_ptr<LiveRun> queued;
    // Waits for Attic's live run to get its job, so the cancel reaches a job that is still queued.
    ASSERT_TRUE(processEventsUntil([&] {
        for (const auto& run : model->liveRuns()) {
            if (run->cameraName() == "Attic" && run->jobID()) queued = run;
        }
        return queued != nullptr;
    }));
    model->cancel(queued);
    EXPECT_EQ(queued->phase().caseOf(), Phase::Case::stopping);

    // It ends cancelled while Studio's import still runs.
    ASSERT_TRUE(processEventsUntil([&] { return queued->outcome().has_value(); }));
    EXPECT_EQ(queued->outcome(), RunRecord::Outcome::cancelled());
    // Studio's run is the one left, still held at its download.
    ASSERT_TRUE(processEventsUntil([&] { return model->liveRuns().size() == 1; }));
    EXPECT_EQ(model->liveRuns().front()->cameraName(), "Studio");
    source->releaseHeldDownload();
    // After the release both jobs are recorded: Studio's import and Attic's cancelled one.
    ASSERT_TRUE(processEventsUntil([&] { return model->liveRuns().empty() && model->runs().size() == 2; }));
}

}  // namespace
}  // namespace tavo
