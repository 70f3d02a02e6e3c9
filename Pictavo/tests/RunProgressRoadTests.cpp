// What the windows show of a run while it goes on and once it has ended, on
// the real road: the simulated camera through the SDK core and our plug-in,
// the engine, the SQLite history and a folder destination, to the models and
// the windows. The camera's faults hold a file mid-transfer or take the
// camera away mid-import.
#include "tests/support/LogCapture.hpp"

#include "ImportPipeline/SQLiteImportLedger.hpp"
#include "Pictavo/Models/ActivityModel.hpp"
#include "Pictavo/Models/MenuBarModel.hpp"
#include "Pictavo/Models/SyncFlowModel.hpp"
#include "Pictavo/Models/RunFormatting.hpp"
#include "Pictavo/Views/ActivityView.hpp"
#include "Pictavo/Views/MenuBarPanel.hpp"
#include "Pictavo/Views/SyncWindowFormat.hpp"
#include "Pictavo/tests/support/AppTestSupport.hpp"
#include "Pictavo/tests/support/RealCameraRoad.hpp"
#include "Pictavo/tests/support/RealRoadModels.hpp"
#include "Pictavo/tests/support/RealRoadWindows.hpp"
#include "TavoService/SyncEngine.hpp"
#include "tools/camera-sim/testing/SimulatorProcess.hpp"

#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace tavo::testing {
namespace {

using namespace std::chrono_literals;
using Stage = SyncFlowStage::Case;

// Guards against a hang on a slow sanitized build; never a timing assertion.
constexpr auto roadLimit = std::chrono::seconds(180);

constexpr std::int64_t fileSize = 3'000'000;

// The first import of the whole card through the Sync window, up to the
// moment the import starts.
void startFirstImport(RealCameraRoad& road, RealRoadModels& models) {
    auto& flow = *models.syncFlow;
    flow.beginSync(road.cameraID());
    ASSERT_TRUE(processEventsUntil([&] { return flow.stage().is(Stage::choosing); }, roadLimit))
        << flow.stage().description();
    flow.confirm(ImportSelection::everything());
    ASSERT_TRUE(processEventsUntil([&] { return flow.stage().is(Stage::importing); }, roadLimit))
        << flow.stage().description();
}

TEST(RunProgressRoad, TheBarsMoveWithTheBytesOfTheFileInFlight) {
    // Three files; the camera stops sending halfway through the second.
    RealCameraRoad road({"--generate", "3", "--file-size", std::to_string(fileSize), "--stall-after-bytes",
                         std::to_string(fileSize + fileSize / 2)},
                        "road-bar-bytes");
    if (!road.ready()) GTEST_SKIP() << road.unavailable();
    RealRoadModels models(road.engine());
    RealRoadWindows windows(models);
    ASSERT_NO_FATAL_FAILURE(startFirstImport(road, models));

    // The bytes of the file in flight reach "Transferred".
    auto& flow = *models.syncFlow;
    ASSERT_TRUE(processEventsUntil(
        [&] { return flow.progress().imported == 1 && flow.progress().bytesSoFar() > fileSize; }, roadLimit))
        << flow.progress().bytesSoFar();
    // ... and the bars: past the first file, short of the second, in every window.
    const auto between = [](std::optional<double> fraction) {
        return fraction && *fraction > 1.0 / 3.0 && *fraction < 2.0 / 3.0;
    };
    const auto syncBar = [&] { return RealRoadWindows::barFraction(windows.syncWindow(), "progressBar"); };
    const auto activityBar = [&] { return RealRoadWindows::barFraction(windows.activity(), "progressBar"); };
    const auto panelBar = [&] { return RealRoadWindows::barFraction(windows.panel(), "rowProgress"); };
    EXPECT_TRUE(processEventsUntil([&] { return between(syncBar()); }, 30s)) << syncBar().value_or(-1);
    EXPECT_TRUE(processEventsUntil([&] { return between(activityBar()); }, 30s)) << activityBar().value_or(-1);
    EXPECT_TRUE(processEventsUntil([&] { return between(panelBar()); }, 30s)) << panelBar().value_or(-1);
    EXPECT_TRUE(RealRoadWindows::shows(windows.syncWindow(), "1 of 3"));
    saveScreenshot(windows.syncWindow(), "road-bar-bytes-sync-window");
    saveScreenshot(windows.activity(), "road-bar-bytes-activity");
    saveScreenshot(windows.panel(), "road-bar-bytes-panel");

    flow.cancel();
    EXPECT_TRUE(processEventsUntil([&] { return flow.stage().is(Stage::finished); }, roadLimit)) << flow.stage().description();
}

// A long file among many moves each bar by a sliver of its width at a time.
// The screen must show those slivers, not only each whole file.
TEST(RunProgressRoad, TheScreenShowsTheBytesOfALongFileAmongMany) {
    constexpr std::int64_t longFile = 20'000'000;
    // Twenty-four small files and a long one, the newest, so it comes first;
    // the camera stops sending halfway through it. Each file is 4 % of a bar.
    RealCameraRoad road({"--generate", "24", "--file-size", "100000", "--big-file", std::to_string(longFile),
                         "--stall-after-bytes", std::to_string(longFile / 2)},
                        "road-bar-long-file");
    if (!road.ready()) GTEST_SKIP() << road.unavailable();
    RealRoadModels models(road.engine());
    RealRoadWindows windows(models);
    ASSERT_NO_FATAL_FAILURE(startFirstImport(road, models));

    auto& flow = *models.syncFlow;
    ASSERT_TRUE(processEventsUntil([&] { return flow.progress().bytesSoFar() >= longFile / 4; }, roadLimit))
        << flow.progress().bytesSoFar();
    struct Bar {
        QWidget& window;
        const char* name;
    };
    for (const Bar& bar : {Bar{windows.syncWindow(), "progressBar"}, Bar{windows.activity(), "progressBar"},
                           Bar{windows.panel(), "rowProgress"}}) {
        SCOPED_TRACE(bar.name);
        const auto fraction = [&] { return RealRoadWindows::barFraction(bar.window, bar.name); };
        EXPECT_TRUE(processEventsUntil([&] { return fraction() > 0.01 && fraction() < 0.04; }, 30s))
            << fraction().value_or(-1);
        // Whatever drawing the last step asked for is done once the events
        // waiting now are; the screen must then show that step.
        drainEvents();
        EXPECT_TRUE(RealRoadWindows::barOnScreenIsCurrent(bar.window, bar.name))
            << "the screen still shows an earlier step of the bar, now at " << fraction().value_or(-1);
    }
    saveScreenshot(windows.syncWindow(), "road-bar-long-file-sync-window");

    flow.cancel();
    EXPECT_TRUE(processEventsUntil([&] { return flow.stage().is(Stage::finished); }, roadLimit)) << flow.stage().description();
}


// The newest run of the history.
std::optional<RunRecord> newestRun(const RealCameraRoad& road) {
    const auto runs = road.ledger()->runs(1);
    if (runs.empty()) return std::nullopt;
    return runs.front();
}

// The arguments of a camera whose card holds `count` files of `size` bytes,
// all in one day folder.
std::vector<std::string> card(int count, std::int64_t size) {
    return {"--generate", std::to_string(count), "--file-size", std::to_string(size)};
}

// Imports the two files of a card made with card(2, fileSize), then gives the
// camera three newer files in the same day folder (and `faults`), as after a
// day's shooting. Returns the first import's run id.
std::string importThenShootMore(RealCameraRoad& road, std::int64_t fileSize, const std::vector<std::string>& faults) {
    const auto first = road.importEverything();
    EXPECT_TRUE(first.has_value());
    auto arguments = card(5, fileSize);
    arguments.insert(arguments.end(), faults.begin(), faults.end());
    EXPECT_TRUE(road.restartCamera(arguments)) << road.unavailable();
    return first.value_or("");
}

std::shared_ptr<LiveRun> liveSync(const ActivityModel& activity, const UUID& cameraID) {
    for (const auto& run : activity.liveRuns()) {
        if (run->cameraID() == cameraID && run->kind() == RunRecord::Kind::sync) return run;
    }
    return nullptr;
}

// Starts a sync from the menu bar, as the tray's Sync does, and waits for
// its live run in Activity; none when it did not appear in time.
std::shared_ptr<LiveRun> startTraySync(RealRoadModels& models, const RealCameraRoad& road) {
    std::shared_ptr<LiveRun> live;
    models.menuBar->requestSync(road.cameraID());
    processEventsUntil(
        [&] {
            live = liveSync(*models.activity, road.cameraID());
            return live != nullptr;
        },
        roadLimit);
    return live;
}

QWidget* shownDetail(ActivityView& view) {
    auto* scroll = view.findChild<QScrollArea*>("pastRunScroll");
    return scroll && scroll->isVisibleTo(&view) ? scroll : nullptr;
}

enum class Ending { finished, cancelled, cameraGone };

struct EndingCase {
    Ending ending;
    const char* name;
    std::vector<std::string> faults;
    RunRecord::Outcome::Case outcome;
};

// However a sync ends, Activity shows that sync's own record (not the run
// selected before it), the record keeps the bytes delivered before the end,
// and a failed run's detail tells what happened, whole and only that.
TEST(RunProgressRoad, ARunThatEndsIsTheRunActivityShows) {
    constexpr std::int64_t newFileSize = 2'000'000;
    // The link gives out (or holds) three quarters into the second new file
    // (less what the listing took): the core writes what arrived in whole
    // megabytes, so part of that file is on disk.
    const std::string midSecondFile = std::to_string(newFileSize + newFileSize * 3 / 4);
    const std::vector<EndingCase> cases{
        {Ending::finished, "finished", {}, RunRecord::Outcome::Case::finished},
        {Ending::cancelled, "cancelled", {"--stall-after-bytes", midSecondFile}, RunRecord::Outcome::Case::cancelled},
        {Ending::cameraGone, "camera-gone", {"--drop-after-bytes", midSecondFile}, RunRecord::Outcome::Case::failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RealCameraRoad road(card(2, newFileSize), std::string("road-ending-") + c.name);
        if (!road.ready()) GTEST_SKIP() << road.unavailable();
        const std::string earlier = importThenShootMore(road, newFileSize, c.faults);
        ASSERT_FALSE(earlier.empty());
        const auto filesBefore = road.importedFiles().size();

        RealRoadModels models(road.engine());
        RealRoadWindows windows(models);
        auto& activity = *models.activity;
        // Activity opens on the newest run of its history.
        ASSERT_TRUE(processEventsUntil([&] { return activity.selectedRunID() == earlier; }, roadLimit));

        const std::shared_ptr<LiveRun> live = startTraySync(models, road);
        ASSERT_NE(live, nullptr);
        if (c.ending == Ending::cancelled) {
            // The first new file is in, the second on its way.
            ASSERT_TRUE(processEventsUntil(
                [&] { return live->progress().imported == 1 && live->progress().bytesSoFar() > newFileSize; }, roadLimit))
                << live->progress().bytesSoFar();
            models.menuBar->cancelSync(road.cameraID());
        }
        ASSERT_TRUE(processEventsUntil(
            [&] {
                const auto newest = newestRun(road);
                return newest && newest->runID != earlier && activity.runs().front().runID == newest->runID;
            },
            roadLimit));
        drainEvents();
        const RunRecord run = *newestRun(road);
        EXPECT_EQ(run.outcome.caseOf(), c.outcome) << run.outcome.message();

        // Its own record is the one selected and shown.
        EXPECT_EQ(activity.selectedRunID(), run.runID);
        QWidget* detail = shownDetail(windows.activity());
        ASSERT_NE(detail, nullptr);
        EXPECT_TRUE(RealRoadWindows::shows(*detail, runTitle(run))) << runTitle(run);

        // The record carries the bytes of what was delivered before the end.
        const auto delivered = static_cast<std::int64_t>(road.importedFiles().size() - filesBefore);
        EXPECT_EQ(run.imported, delivered);
        EXPECT_EQ(run.bytesTransferred, delivered * newFileSize);

        if (c.ending == Ending::cameraGone) {
            // The detail wraps its long texts instead of scrolling sideways.
            auto* scroll = windows.activity().findChild<QScrollArea*>("pastRunScroll");
            ASSERT_NE(scroll, nullptr);
            EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
            // It tells why the run stopped; "Stopped early" is no part of that.
            EXPECT_FALSE(RealRoadWindows::showsPart(*detail, "Stopped early"));
            EXPECT_FALSE(RealRoadWindows::showsPart(*detail, "everything older was already known"));
            // The panel tells of the failure as the run ends.
            EXPECT_TRUE(RealRoadWindows::showsPart(windows.panel(), "Last sync failed"))
                << ::testing::PrintToString(RealRoadWindows::visibleTexts(windows.panel()));
        }
        saveScreenshot(windows.activity(), QString("road-ending-%1-activity").arg(c.name));
        saveScreenshot(windows.panel(), QString("road-ending-%1-panel").arg(c.name));
    }
}

// A sync of a few new files in a day folder whose older files were imported
// before: the listing stops at the first known file, and the files it never
// reaches count as decided, so bar and count end at "M of M".
TEST(RunProgressRoad, ASyncThatStopsAtAKnownFileEndsWithEveryFileDecided) {
    RealCameraRoad road(card(2, 300'000), "road-known-stop");
    if (!road.ready()) GTEST_SKIP() << road.unavailable();
    const std::string earlier = importThenShootMore(road, 300'000, {});
    ASSERT_FALSE(earlier.empty());
    RealRoadModels models(road.engine());
    RealRoadWindows windows(models);

    const std::shared_ptr<LiveRun> live = startTraySync(models, road);
    ASSERT_NE(live, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return live->outcome().has_value(); }, roadLimit));
    EXPECT_EQ(live->outcome()->caseOf(), RunRecord::Outcome::Case::finished);
    // Five files on the card: three new ones imported, the newest known one
    // met, and the oldest never listed again.
    EXPECT_EQ(live->progress().imported, 3);
    EXPECT_EQ(live->progress().overallCountText(), "5 of 5");
    EXPECT_EQ(live->progress().overallFraction(), 1.0);
    EXPECT_TRUE(live->progress().stoppedEarly);
}

// A sync knows before its first download what it will never have to look at:
// the folders that stayed as they were and, once the listing meets a known
// file, everything older in that folder. The bar and the count say so at once.
TEST(RunProgressRoad, ASyncCountsWhatItWillNotLookAtBeforeItsDownloads) {
    const std::vector<std::string> before = {
        "2024-05-01/IMG_0001.JPG 300000 20240501T100000", "2024-05-01/IMG_0002.JPG 300000 20240501T100100",
        "2024-05-01/IMG_0003.JPG 300000 20240501T100200", "2024-05-02/IMG_0004.JPG 300000 20240502T100000",
        "2024-05-02/IMG_0005.JPG 300000 20240502T100100"};
    RealCameraRoad road(RealCameraRoad::manifestCard("counted-before", before), "road-counted-before");
    if (!road.ready()) GTEST_SKIP() << road.unavailable();
    ASSERT_TRUE(road.importEverything().has_value());

    // A day later: a long file after the known ones of 2 May, and a new day.
    // The sync lists 3 May, then 2 May down to IMG_0005 (known, so IMG_0004 is
    // never listed), and skips 1 May (settled); the camera stops sending
    // halfway through IMG_0006, the third download.
    auto after = before;
    after.insert(after.end(), {"2024-05-02/IMG_0006.JPG 3000000 20240502T100200",
                               "2024-05-03/IMG_0007.JPG 300000 20240503T100000",
                               "2024-05-03/IMG_0008.JPG 300000 20240503T100100"});
    auto arguments = RealCameraRoad::manifestCard("counted-after", after);
    arguments.insert(arguments.end(), {"--stall-after-bytes", "2100000"});
    ASSERT_TRUE(road.restartCamera(arguments)) << road.unavailable();

    RealRoadModels models(road.engine());
    RealRoadWindows windows(models);
    const std::shared_ptr<LiveRun> live = startTraySync(models, road);
    ASSERT_NE(live, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return live->progress().imported == 2 && live->progress().bytesSoFar() > 1'000'000; },
                                   roadLimit))
        << live->progress().bytesSoFar();
    // Decided: 1 May's three files, IMG_0008 and IMG_0007 delivered, IMG_0005
    // known and IMG_0004 below it; IMG_0006 is half there.
    EXPECT_EQ(live->progress().overallCountText(), "7 of 8");
    const auto bar = [&] { return RealRoadWindows::barFraction(windows.panel(), "rowProgress"); };
    EXPECT_TRUE(processEventsUntil([&] { return bar() > 7.0 / 8.0 && bar() < 1.0; }, 30s)) << bar().value_or(-1);
    EXPECT_TRUE(processEventsUntil([&] { return RealRoadWindows::showsPart(windows.panel(), "7 of 8"); }, 30s));
    saveScreenshot(windows.panel(), "road-counted-before-panel");

    models.menuBar->cancelSync(road.cameraID());
    EXPECT_TRUE(processEventsUntil([&] { return live->outcome().has_value(); }, roadLimit));
}

// The Sync window's summary and Activity tell one run's time from its record,
// each in its own words, however the window's own clock ran meanwhile.
TEST(RunProgressRoad, TheSummaryAndActivityTellTheRecordedTime) {
    RealCameraRoad road({"--generate", "2", "--file-size", "300000"}, "road-took");
    if (!road.ready()) GTEST_SKIP() << road.unavailable();
    auto windowClock = std::make_shared<ManualClock>(systemNow());
    RealRoadModels models(road.engine(), windowClock);
    RealRoadWindows windows(models);
    ASSERT_NO_FATAL_FAILURE(startFirstImport(road, models));
    // The window's clock runs on by most of a minute while the import goes.
    windowClock->advance(std::chrono::seconds(59));
    auto& flow = *models.syncFlow;
    ASSERT_TRUE(processEventsUntil([&] { return flow.stage().is(Stage::finished); }, roadLimit)) << flow.stage().description();
    ASSERT_TRUE(processEventsUntil([&] { return !models.activity->runs().empty(); }, roadLimit));
    const RunRecord run = models.activity->runs().front();
    const auto took = run.finishedAt - run.startedAt;
    EXPECT_TRUE(processEventsUntil([&] { return flow.summary().elapsed == took; }, 30s))
        << flow.summary().elapsed.count() << " / " << took.count();
    drainEvents();
    EXPECT_TRUE(RealRoadWindows::shows(windows.syncWindow(), tookText(took))) << tookText(took);
    QWidget* detail = shownDetail(windows.activity());
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(RealRoadWindows::showsPart(*detail, "took " + durationText(took))) << durationText(took);
    saveScreenshot(windows.syncWindow(), "road-took-sync-summary");
    saveScreenshot(windows.activity(), "road-took-activity");
}

// The Sync window that follows a tray sync tells the time of the sync's
// record too, however far the windows' clock is from the engine's.
TEST(RunProgressRoad, TheSyncWindowFollowingATraySyncTellsTheRecordedTime) {
    RealCameraRoad road(card(2, 300'000), "road-took-followed");
    if (!road.ready()) GTEST_SKIP() << road.unavailable();
    ASSERT_FALSE(importThenShootMore(road, 300'000, {}).empty());
    // The windows' clock is most of a minute behind the engine's.
    auto windowClock = std::make_shared<ManualClock>(systemNow() - std::chrono::seconds(59));
    RealRoadModels models(road.engine(), windowClock);
    RealRoadWindows windows(models);

    const std::shared_ptr<LiveRun> live = startTraySync(models, road);
    ASSERT_NE(live, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return models.syncFlow->observedRun() == live; }, roadLimit));
    // The record, once it has reached the live run (the history keeps its
    // times as seconds in a double, so they are compared to the millisecond).
    const auto near = [](Date a, Date b) { return std::chrono::abs(a - b) < std::chrono::milliseconds(1); };
    std::optional<RunRecord> run;
    ASSERT_TRUE(processEventsUntil(
        [&] {
            run = newestRun(road);
            return run && run->kind == RunRecord::Kind::sync && live->finishedAt() && near(*live->finishedAt(), run->finishedAt);
        },
        roadLimit));
    EXPECT_TRUE(near(live->startedAt(), run->startedAt)) << "the run is timed from the windows' clock";
    const auto took = *live->finishedAt() - live->startedAt();
    EXPECT_TRUE(processEventsUntil([&] { return RealRoadWindows::shows(windows.syncWindow(), tookText(took)); }, 30s))
        << tookText(took);
    saveScreenshot(windows.syncWindow(), "road-took-followed-sync-summary");
}

// Presses the Sync window's stop button `name` and confirms, as the user
// stops a run from the window.
void stopFromTheSyncWindow(RealRoadWindows& windows, const QString& name) {
    QPushButton* stop = nullptr;
    ASSERT_TRUE(processEventsUntil(
        [&] {
            for (auto* button : windows.syncWindow().findChildren<QPushButton*>(name)) {
                if (button->isVisible() && button->isEnabled()) stop = button;
            }
            return stop != nullptr;
        },
        roadLimit));
    QTest::mouseClick(stop, Qt::LeftButton);
    QPushButton* confirm = nullptr;
    ASSERT_TRUE(processEventsUntil(
        [&] {
            for (auto* box : windows.syncWindow().findChildren<QMessageBox*>()) {
                if (box->isVisible()) confirm = box->findChild<QPushButton*>("confirmStopButton");
            }
            return confirm != nullptr;
        },
        roadLimit));
    QTest::mouseClick(confirm, Qt::LeftButton);
}

// A run stopped from the Sync window has one time: its record's. The window's
// summary and Activity tell it, not the span of the sync around its job (from
// its connect to its disconnect) nor the windows' own clock, which runs most
// of a minute behind the engine's and then jumps ahead while the run goes.
TEST(RunProgressRoad, ARunStoppedFromTheSyncWindowTellsItsRecordedTimeInEveryWindow) {
    constexpr std::int64_t newFileSize = 2'000'000;
    // The camera holds the second new file three quarters through.
    const std::vector<std::string> stall{"--stall-after-bytes", std::to_string(newFileSize + newFileSize * 3 / 4)};
    struct Case {
        const char* name;
        bool followsATraySync;  // else the window's own first import
        QString stopButton;
        RunRecord::Kind kind;
    };
    for (const Case& c : {Case{"followed-sync", true, "stopSyncButton", RunRecord::Kind::sync},
                          Case{"window-import", false, "stopImportButton", RunRecord::Kind::import}}) {
        SCOPED_TRACE(c.name);
        auto arguments = card(c.followsATraySync ? 2 : 5, newFileSize);
        if (!c.followsATraySync) arguments.insert(arguments.end(), stall.begin(), stall.end());
        RealCameraRoad road(arguments, std::string("road-took-stopped-") + c.name);
        if (!road.ready()) GTEST_SKIP() << road.unavailable();
        if (c.followsATraySync) {
            ASSERT_FALSE(importThenShootMore(road, newFileSize, stall).empty());
        }
        auto windowClock = std::make_shared<ManualClock>(systemNow() - std::chrono::seconds(59));
        RealRoadModels models(road.engine(), windowClock);
        RealRoadWindows windows(models);
        auto& activity = *models.activity;

        std::shared_ptr<LiveRun> live;
        if (c.followsATraySync) {
            live = startTraySync(models, road);
            ASSERT_NE(live, nullptr);
            ASSERT_TRUE(processEventsUntil([&] { return models.syncFlow->observedRun() == live; }, roadLimit));
        } else {
            ASSERT_NO_FATAL_FAILURE(startFirstImport(road, models));
            ASSERT_TRUE(processEventsUntil([&] { return !activity.liveRuns().empty(); }, roadLimit));
            live = activity.liveRuns().front();
        }
        // The first new file is in, the second on its way.
        ASSERT_TRUE(processEventsUntil(
            [&] { return live->progress().imported == 1 && live->progress().bytesSoFar() > newFileSize; }, roadLimit))
            << live->progress().bytesSoFar();
        windowClock->advance(std::chrono::seconds(30));
        ASSERT_NO_FATAL_FAILURE(stopFromTheSyncWindow(windows, c.stopButton));

        // The stopped run's record, once Activity has it.
        ASSERT_TRUE(processEventsUntil(
            [&] {
                return !activity.runs().empty() && activity.runs().front().kind == c.kind &&
                       activity.runs().front().outcome.caseOf() == RunRecord::Outcome::Case::cancelled;
            },
            roadLimit));
        const RunRecord run = activity.runs().front();
        const auto took = run.finishedAt - run.startedAt;
        EXPECT_TRUE(processEventsUntil([&] { return RealRoadWindows::shows(windows.syncWindow(), tookText(took)); }, 30s))
            << tookText(took) << " in " << ::testing::PrintToString(RealRoadWindows::visibleTexts(windows.syncWindow()));
        if (c.followsATraySync) {
            // The run the window follows ended as recorded.
            EXPECT_EQ(live->startedAt(), run.startedAt);
            EXPECT_EQ(live->finishedAt(), std::optional<Date>(run.finishedAt));
        } else {
            EXPECT_EQ(models.syncFlow->summary().elapsed, took);
        }
        EXPECT_EQ(activity.selectedRunID(), run.runID);
        drainEvents();
        QWidget* detail = shownDetail(windows.activity());
        ASSERT_NE(detail, nullptr);
        EXPECT_TRUE(RealRoadWindows::showsPart(*detail, "took " + durationText(took))) << durationText(took);
        saveScreenshot(windows.syncWindow(), QString("road-took-stopped-%1-sync-window").arg(c.name));
        saveScreenshot(windows.activity(), QString("road-took-stopped-%1-activity").arg(c.name));
    }
}

}  // namespace
}  // namespace tavo::testing
