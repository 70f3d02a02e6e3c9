/*
 * Checks LiveRun, the in-memory model of one job while it runs: its identity from camera and kind,
 * the phase text each import event maps to, download percentages, and when its changed signal
 * fires. A run starts in a phase set by its kind. It is then attached to a SyncJob, marked
 * started, fed events through apply, and ended with finish. Cancelling freezes the phase while the
 * tallies go on counting. The helpers build one camera, one day group and one download event,
 * which the tests reuse.
 */
#include "Pictavo/Models/LiveRun.hpp"

#include "tests/support/TestValues.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tavo {
namespace {

using testing::makeAsset;
using testing::makeCameraConfiguration;
using testing::makeDayGroup;
using Phase = LiveRun::Phase;

// Most phase texts end with this suffix, so expected texts are built by concatenating it.
const std::string kEllipsis = "\xE2\x80\xA6";

ConfiguredCamera camera(const std::string& name = "Studio") {
    return ConfiguredCamera{makeCameraConfiguration(name), SyncSettings{}, Date{}};
}

// One day group whose key prints as 2025-03-07 in the phase texts checked below.
const AssetGroup kDay = makeDayGroup(DayKey{2025, 3, 7}, 4);

ImportEvent download(std::int64_t done, std::optional<std::int64_t> total) {
    return ImportEvent::downloading(makeAsset("DSC0001.ARW", kDay), TransferProgress{done, total});
}

TEST(LiveRunTest, IdentityAndStartingState) {
    const auto cam = camera();
    // A sync run starts as connecting and can be cancelled; import and revert runs start out
    // waiting for another job, as the loop below shows.
    const LiveRun sync(cam, "Photos", RunRecord::Kind::sync, Date{std::chrono::seconds(5)});
    EXPECT_EQ(sync.id(), "live-sync-" + cam.configuration.id.uuidString());
    EXPECT_EQ(sync.cameraKey(), cam.configuration.identity.ledgerKey());
    EXPECT_EQ(sync.cameraName(), "Studio");
    EXPECT_EQ(sync.destinationName(), "Photos");
    EXPECT_EQ(sync.startedAt(), Date{std::chrono::seconds(5)});
    EXPECT_EQ(sync.phase().text(), "Connecting" + kEllipsis);
    EXPECT_FALSE(sync.jobID());
    EXPECT_TRUE(sync.canCancel());

    // A second run of the same camera and kind has the same id.
    const LiveRun again(cam, "Photos", RunRecord::Kind::sync, Date{});
    // The id holds only the kind and the camera id, not the start time, so two runs of one camera
    // and kind share it.
    EXPECT_EQ(again.id(), sync.id());

    for (auto kind : {RunRecord::Kind::import, RunRecord::Kind::revert}) {
        const LiveRun run(cam, "Photos", kind, Date{});
        EXPECT_EQ(run.phase().text(), "Waiting for another job to finish" + kEllipsis);
        EXPECT_EQ(run.id(), "live-" + kindWord(kind) + "-" + cam.configuration.id.uuidString());
    }
}

TEST(LiveRunTest, PhaseOfEachImportEvent) {
    struct Case {
        ImportEvent event;
        std::optional<std::string> text;
    };
    // Events with no phase of their own map to nullopt and leave the phase as it was: warnings,
    // skips, overall progress, stopped early and the power-off result. A download's phase text is
    // just the file name. Counting says "day" only for exactly one, and an unknown total shows as
    // "?".
    const std::vector<Case> cases = {
        {ImportEvent::listingGroups(ListingProgress::started()), "Reading the camera's folders" + kEllipsis},
        {ImportEvent::listingGroups(ListingProgress::groupsFound(1)), "Counting 1 day" + kEllipsis},
        {ImportEvent::listingGroups(ListingProgress::groupsFound(0)), "Counting 0 days" + kEllipsis},
        {ImportEvent::listingGroups(ListingProgress::groupsFound(12)), "Counting 12 days" + kEllipsis},
        {ImportEvent::listingGroups(ListingProgress::groupCounted("2025-03-07", 2, 5)),
         "Counting 2025-03-07 (2 of 5)" + kEllipsis},
        {ImportEvent::scanningGroup(kDay, 3, 9), "Looking at 2025-03-07 (3 of 9)" + kEllipsis},
        {ImportEvent::checkingItem(kDay, 3, std::nullopt), "Checking 2025-03-07 (3 of ?)" + kEllipsis},
        {ImportEvent::checkingItem(kDay, 1000, 1200), "Checking 2025-03-07 (1000 of 1200)" + kEllipsis},
        {download(1, 2), "DSC0001.ARW"},
        {ImportEvent::finished(ImportRunReport("run", Date{})), "Finishing" + kEllipsis},
        {ImportEvent::preparingDestination(), "Preparing" + kEllipsis},
        {ImportEvent::poweringOffCamera(), "Turning off the camera" + kEllipsis},
        {ImportEvent::warning(ImportWarning{UUID::random(), makeAsset("A.JPG", kDay), "odd"}), std::nullopt},
        {ImportEvent::skipped(makeAsset("A.JPG", kDay), SkipReason::excludedByBackfill()), std::nullopt},
        {ImportEvent::overallProgress(1, 4, 0), std::nullopt},
        {ImportEvent::stoppedEarly(kDay), std::nullopt},
        {ImportEvent::cameraPowerOff(CameraPowerOff::turnedOff()), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto phase = Phase::fromEvent(c.event);
        ASSERT_EQ(phase.has_value(), c.text.has_value()) << (c.text ? *c.text : "no phase");
        if (phase) {
            EXPECT_EQ(phase->text(), *c.text);
        }
    }
}

TEST(LiveRunTest, DownloadPercent) {
    struct Case {
        std::optional<TransferProgress> progress;
        std::optional<int> percent;
    };
    // No progress, no total or a zero total give no percent; otherwise the percent rounds down and
    // is capped at 100, so 1023 of 1024 gives 99 and 2048 of 1024 gives 100.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt},
        {TransferProgress{100, std::nullopt}, std::nullopt},
        {TransferProgress{100, 0}, std::nullopt},
        {TransferProgress{512, 1024}, 50},
        {TransferProgress{1023, 1024}, 99},
        {TransferProgress{2048, 1024}, 100},
        {TransferProgress{0, 1024}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(downloadPercent(c.progress), c.percent);
    EXPECT_EQ(Phase::fromEvent(download(512, 1024))->percent(), 50);
    // Two absent percents are equal; an absent and a present one are not.
    EXPECT_EQ(Phase::downloading("A", std::nullopt), Phase::downloading("A", std::nullopt));
    EXPECT_NE(Phase::downloading("A", std::nullopt), Phase::downloading("A", 0));
}

TEST(LiveRunTest, JobStartAndEventsMoveThePhaseOnlyOnRealChanges) {
    LiveRun run(camera(), "Photos", RunRecord::Kind::import, Date{});
    QSignalSpy spy(&run, &LiveRun::changed);
    const auto job = SyncJob::make(run.cameraID(), SyncJob::Kind::import, Date{});
    run.attach(job);
    EXPECT_EQ(run.jobID(), job.id);
    // changed fires once for the job id; the phase was already waiting, so it does not fire a
    // second time.
    EXPECT_EQ(spy.count(), 1);  // the job id; the phase was already waiting
    run.markStarted();
    EXPECT_EQ(run.phase().caseOf(), Phase::Case::starting);
    EXPECT_EQ(spy.count(), 2);
    run.apply(ImportEvent::scanningGroup(kDay, 1, 2));
    EXPECT_EQ(spy.count(), 3);
    // Repeating the same scanning event changes nothing and sends no signal; the warning after it
    // leaves the phase alone but raises the tally, and that does signal.
    run.apply(ImportEvent::scanningGroup(kDay, 1, 2));  // same phase, no tally change
    EXPECT_EQ(spy.count(), 3);
    run.apply(ImportEvent::warning(ImportWarning{UUID::random(), makeAsset("A.JPG", kDay), "odd"}));
    EXPECT_EQ(run.phase(), Phase::scanning("2025-03-07", 1, 2));  // a warning leaves the phase alone
    EXPECT_EQ(run.progress().warnings(), 1);
    EXPECT_EQ(spy.count(), 4);

    LiveRun revert(camera(), "Photos", RunRecord::Kind::revert, Date{});
    revert.markStarted();
    // A revert run moves to removing when it starts, and from then on it cannot be cancelled.
    EXPECT_EQ(revert.phase().caseOf(), Phase::Case::removing);
    EXPECT_FALSE(revert.canCancel());
}

TEST(LiveRunTest, CancelFreezesThePhaseButNotTheTallyUntilTheRunEnds) {
    LiveRun run(camera(), "Photos", RunRecord::Kind::sync, Date{});
    // Cancelling works before any job is attached; after it, events still count into progress, but
    // the phase stays stopping.
    run.markCancelling();
    EXPECT_TRUE(run.isCancelling());
    EXPECT_FALSE(run.canCancel());
    EXPECT_EQ(run.phase().text(), "Stopping" + kEllipsis);

    const auto job = SyncJob::make(run.cameraID(), SyncJob::Kind::sync, Date{});
    run.attach(job);
    EXPECT_EQ(run.jobID(), job.id);  // attached even while cancelling
    run.markStarted();
    run.apply(ImportEvent::delivered(makeAsset("A.JPG", kDay, 2048), DeliveryReceipt{}));
    EXPECT_EQ(run.phase().caseOf(), Phase::Case::stopping);
    EXPECT_EQ(run.progress().imported, 1);
    EXPECT_EQ(run.progress().bytesTransferred, 2048);

    // finish clears the cancelling flag and stores the outcome and end time, while the phase stays
    // stopping.
    run.finish(RunRecord::Outcome::cancelled(), Date{std::chrono::seconds(9)});
    EXPECT_FALSE(run.isCancelling());
    EXPECT_FALSE(run.canCancel());
    EXPECT_EQ(run.outcome(), RunRecord::Outcome::cancelled());
    EXPECT_EQ(run.finishedAt(), Date{std::chrono::seconds(9)});
    EXPECT_EQ(run.phase().caseOf(), Phase::Case::stopping);
}

}  // namespace
}  // namespace tavo
