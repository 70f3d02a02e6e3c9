// The sync flow against plan and import runs whose events the test scripts:
// reports that never come or come twice, undated folders, streams that fail.

#include "Pictavo/tests/SyncFlowTestSupport.hpp"

#include <deque>
#include <functional>

namespace tavo::testing {
namespace {

using Case = SyncFlowStage::Case;
using Continuation = AsyncStream<ImportEvent>::Continuation;
using Script = std::function<void(const Continuation&)>;

// The runs the engine starts, one script each, in order.
struct RunScripts {
    // The mutex is taken both by add on the test side and by the run factory the engine calls, so
    // the test queueing scripts and the engine starting runs never touch the deque at the same
    // time.
    std::mutex mutex;
    // Scripts are used first in, first out: the first run the engine starts takes the first script
    // the test added.
    std::deque<Script> scripts;

    void add(Script script) {
        std::lock_guard lock(mutex);
        scripts.push_back(std::move(script));
    }

    SyncEngine::Tuning tuning() {
        SyncEngine::Tuning tuning;
        // The factory ignores every argument and takes the next script. When none is left it
        // builds a stream that ends at once, with no events and no report.
        tuning.importRunFactory = [this](std::shared_ptr<CameraSource>, std::shared_ptr<ImportDestination>,
                                         std::shared_ptr<ImportLedger>, const StagingArea&, const ImportRunOptions&) {
            Script script;
            {
                std::lock_guard lock(mutex);
                if (!scripts.empty()) {
                    script = std::move(scripts.front());
                    scripts.pop_front();
                }
            }
            // The script runs to its end before the stream is returned, so the engine reads events
            // that were yielded before it got the stream. The closing finish() ends the stream for
            // scripts that only yield.
            auto [stream, continuation] = AsyncStream<ImportEvent>::makeStream();
            if (script) script(continuation);
            continuation.finish();
            return std::move(stream);
        };
        return tuning;
    }
};

// Each report gets a fresh random run id. assetsSeen and alreadyPresent default to 0, which most
// scripts keep.
ImportRunReport reportOf(std::vector<AssetGroup> groups, std::int64_t assetsSeen = 0, std::int64_t alreadyPresent = 0) {
    ImportRunReport report(UUID::random().uuidString(), Date{});
    report.groups = std::move(groups);
    report.assetsSeen = assetsSeen;
    report.alreadyPresent = alreadyPresent;
    return report;
}

class SyncFlowScriptedRunTest : public SyncFlowTest {
protected:
    // Delegating lets one RunScripts be made first, hand its tuning to the base fixture, and then
    // be kept in runs. The factory lambda points at that object.
    SyncFlowScriptedRunTest() : SyncFlowScriptedRunTest(std::make_shared<RunScripts>()) {}
    explicit SyncFlowScriptedRunTest(std::shared_ptr<RunScripts> scripts)
        : SyncFlowTest(scripts->tuning()), runs(std::move(scripts)) {}

    std::shared_ptr<RunScripts> runs;
};

// The script only says listing started and never sends finished. The stream ends without a report,
// and that must fail the plan, keep planning as the stage before failure, and close the session.
TEST_F(SyncFlowScriptedRunTest, PlanWithoutAReportFails) {
    const auto camera = addCamera("Studio");
    runs->add([](const Continuation& c) { c.yield(ImportEvent::listingGroups(ListingProgress::started())); });
    model->setWindowOpen(true);
    model->beginSync(camera.id);
    ASSERT_TRUE(waitForStage(Case::failed));
    EXPECT_EQ(model->stage().message(), "The camera stopped answering before the plan was complete.");
    EXPECT_EQ(model->stageBeforeFailure(), SyncFlowStage::planning());
    ASSERT_TRUE(waitForReleases());
    EXPECT_FALSE(sessionOpen(camera.id));
}

// The second finished report replaces the first, so no 2020 day appears. The two groups given
// std::nullopt merge into one undated entry counting 3+4=7, placed after the dated days, which run
// newest first. A day with no count shows 0. The phase line is still the one from groupsFound(1).
TEST_F(SyncFlowScriptedRunTest, LaterReportWinsAndUndatedFoldersCountLast) {
    const auto camera = addCamera("Studio");
    runs->add([](const Continuation& c) {
        c.yield(ImportEvent::listingGroups(ListingProgress::groupsFound(1)));
        c.yield(ImportEvent::finished(reportOf({makeDayGroup(DayKey{2020, 1, 1}, 9)})));
        c.yield(ImportEvent::finished(reportOf(
            {makeDayGroup(DayKey{2025, 3, 1}, 2), AssetGroup{AssetGroup::ID{"a"}, "MISC", std::nullopt, 3},
             makeDayGroup(DayKey{2025, 3, 4}, std::nullopt), AssetGroup{AssetGroup::ID{"b"}, "MISC2", std::nullopt, 4}},
            9)));
    });
    model->setWindowOpen(true);
    model->beginSync(camera.id);
    ASSERT_TRUE(waitForStage(Case::choosing));
    ASSERT_EQ(model->days().size(), 3u);
    EXPECT_EQ(model->days()[0].day, (DayKey{2025, 3, 4}));
    EXPECT_EQ(model->days()[0].count, 0);
    EXPECT_EQ(model->days()[1].day, (DayKey{2025, 3, 1}));
    EXPECT_EQ(model->days()[2].day, DaySummary::undatedDay);
    EXPECT_EQ(model->days()[2].count, 7);
    EXPECT_EQ(model->phaseText(), "1 day on the camera; counting each one…");
    EXPECT_EQ(model->phaseFraction(), 0.0);
    EXPECT_EQ(model->overallText(), std::nullopt) << "a plan has no counter line";
    EXPECT_TRUE(hasLog("INFO", "Sync flow plan for Studio ready in 0 ms: 9 item(s) across 3 day(s)"));
}

// A report with no groups and 5 of 5 already present skips the day choice and goes straight to
// finished.
TEST_F(SyncFlowScriptedRunTest, PlanWithNothingNewReportsWhatWasAlreadyThere) {
    const auto camera = addCamera("Studio");
    runs->add([](const Continuation& c) { c.yield(ImportEvent::finished(reportOf({}, 5, 5))); });
    model->setWindowOpen(true);
    model->beginSync(camera.id);
    ASSERT_TRUE(waitForStage(Case::finished));
    EXPECT_EQ(model->summary().alreadyPresent, 5);
    EXPECT_TRUE(model->summary().nothingToDo);
}

// Three scripted runs are used in turn: the first plan, the plan after retry, and the import after
// confirm.
TEST_F(SyncFlowScriptedRunTest, FailingStreamsFailThePassWithTheirText) {
    const auto camera = addCamera("Studio");
    model->setWindowOpen(true);

    const auto timeout = CameraSourceError::timeout("listing the card");
    // The stream fails with no events, so the plan fails with the error's own description as its
    // message.
    runs->add([timeout](const Continuation& c) { c.finish(std::make_exception_ptr(timeout)); });
    model->beginSync(camera.id);
    ASSERT_TRUE(waitForStage(Case::failed));
    EXPECT_EQ(model->stage().message(), timeout.description());
    EXPECT_EQ(model->days(), std::vector<DaySummary>());
    EXPECT_TRUE(hasLog("ERROR", "Sync flow plan for Studio failed: " + timeout.description()));

    // The import: the counts reached stay visible, no summary is written.
    runs->add([](const Continuation& c) { c.yield(ImportEvent::finished(reportOf({makeDayGroup(DayKey{2025, 3, 1}, 2)}))); });
    // One of two items is delivered before the session fails, so the run ends part-way through.
    runs->add([](const Continuation& c) {
        const auto group = makeDayGroup(DayKey{2025, 3, 1}, 2);
        const auto asset = makeAsset("A.JPG", group);
        c.yield(ImportEvent::overallProgress(0, 2, 0));
        c.yield(ImportEvent::delivered(asset, DeliveryReceipt{ImportDestinationKind{"test.destination"}, "1", {}, Date{}}));
        c.finish(std::make_exception_ptr(CameraSourceError::sessionFailed("link dropped")));
    });
    // retry starts a new plan, which takes the second script.
    model->retry();
    ASSERT_TRUE(waitForStage(Case::choosing));
    model->confirm(ImportSelection::everything());
    ASSERT_TRUE(waitForStage(Case::failed));
    EXPECT_EQ(model->stageBeforeFailure(), SyncFlowStage::importing());
    // The count of 1 from the single delivered event survives the failure, while the summary stays
    // at its default.
    EXPECT_EQ(model->progress().imported, 1);
    EXPECT_EQ(model->summary(), SyncFlowSummary());
    EXPECT_EQ(model->phaseText(), "A.JPG");
    ASSERT_TRUE(waitForReleases());
    EXPECT_FALSE(sessionOpen(camera.id));
    // Only the prefix is checked, because the text after the colon comes from the thrown error's
    // description.
    EXPECT_NE(logs.dump("sync").find("Sync flow import for Studio failed: "), std::string::npos);
}

}  // namespace
}  // namespace tavo::testing
