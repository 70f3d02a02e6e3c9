/*
 * Checks the observed helpers that turn a live run's phase and RunProgress into what the sync
 * window shows: a progress fraction, the working texts and counts, a finished summary, a tint and
 * fixed sentences. Every test calls the functions directly with values it builds, and no widgets
 * are made.
 */
#include "Pictavo/Views/ObservedSyncContent.hpp"

#include <gtest/gtest.h>

namespace tavo {
namespace {

using Phase = LiveRunPhase;

// The tally comes first: a positive itemsToCheck gives finished over total, so 1 of 4 is 0.25.
// Otherwise a download's percent over 100 is used, so 40 gives 0.4, and otherwise there is none.
TEST(ObservedSyncContent, FractionPrefersTheTallyThenTheDownload) {
    RunProgress progress;
    const auto downloading = Phase::downloading("IMG_0001.ARW", 40);
    // Unknown total: the download's percentage, else a spinner.
    EXPECT_EQ(observed::fraction(downloading, progress), 0.4);
    EXPECT_EQ(observed::fraction(Phase::downloading("IMG_0001.ARW", std::nullopt), progress), std::nullopt);
    EXPECT_EQ(observed::fraction(Phase::plain(Phase::Case::connecting), progress), std::nullopt);
    // A total of 0 gives no fraction from the tally either.
    progress.itemsToCheck = 0;
    EXPECT_EQ(observed::fraction(downloading, progress), 0.4);
    EXPECT_EQ(observed::fraction(Phase::plain(Phase::Case::finishing), progress), std::nullopt);
    // A known total wins even while a file downloads.
    progress.itemsToCheck = 4;
    progress.itemsFinished = 1;
    EXPECT_EQ(observed::fraction(downloading, progress), 0.25);
}

TEST(ObservedSyncContent, WorkingValues) {
    RunProgress progress;
    progress.imported = 2;
    const auto unknown = observed::working(Phase::plain(Phase::Case::connecting), progress);
    EXPECT_EQ(unknown.text, "Connecting\u2026");
    EXPECT_FALSE(unknown.detail.has_value());
    // The count list holds three entries even when only imported is set.
    EXPECT_EQ(unknown.counts->size(), 3u);
    EXPECT_EQ(unknown.hint, "You can close this window. The sync carries on, and Activity keeps the result.");

    // Unlike fraction, a total of 0 still yields a "0 of 0" detail, while with no total set there
    // is no detail at all.
    progress.itemsToCheck = 0;
    EXPECT_EQ(observed::working(Phase::plain(Phase::Case::connecting), progress).detail, "0 of 0");
    progress.itemsToCheck = 40;
    progress.itemsFinished = 12;
    EXPECT_EQ(observed::working(Phase::added("IMG_0002.JPG"), progress).detail, "12 of 40");
    EXPECT_EQ(observed::working(Phase::added("IMG_0002.JPG"), progress).text, "IMG_0002.JPG");
}

// Failures and warnings are counted from the items by kind, one and two here. The elapsed time is
// the end minus the start, 90 seconds.
TEST(ObservedSyncContent, SummaryFromTheLiveTally) {
    RunProgress progress;
    progress.imported = 0;
    progress.alreadyPresent = 4;
    progress.bytesTransferred = 77;
    progress.items = {{RunItem::Kind::failure, "a", "x"}, {RunItem::Kind::warning, "b", "y"}, {RunItem::Kind::warning, "c", "z"}};
    progress.cameraPowerOff = CameraPowerOff::turnedOff();
    const Date start = dateFromSecondsSince1970(1000);
    const auto finished =
        observed::summary(progress, RunRecord::Outcome::finished(), start, start + std::chrono::seconds(90), start);
    EXPECT_EQ(finished.imported, 0);
    EXPECT_EQ(finished.alreadyPresent, 4);
    EXPECT_EQ(finished.failures, 1);
    EXPECT_EQ(finished.warnings, 2);
    EXPECT_EQ(finished.bytesTransferred, 77);
    EXPECT_EQ(finished.elapsed, std::chrono::seconds(90));
    EXPECT_FALSE(finished.wasCancelled);
    EXPECT_FALSE(finished.nothingToDo);             // never "Nothing new to import"
    EXPECT_FALSE(finished.cameraPowerOff.has_value());  // so the reminder always shows

    // Without an end, the time runs to now, from when the run started.
    const auto cancelled =
        observed::summary(progress, RunRecord::Outcome::cancelled(), start, std::nullopt, start + std::chrono::milliseconds(2500));
    EXPECT_TRUE(cancelled.wasCancelled);
    EXPECT_EQ(cancelled.elapsed, std::chrono::milliseconds(2500));
}

// Blue while no outcome exists, then green, orange or red for finished, cancelled or failed.
TEST(ObservedSyncContent, TintFollowsTheOutcomeAlone) {
    EXPECT_EQ(observed::tint(std::nullopt), syncwindow::Tint::blue);
    EXPECT_EQ(observed::tint(RunRecord::Outcome::finished()), syncwindow::Tint::green);
    EXPECT_EQ(observed::tint(RunRecord::Outcome::cancelled()), syncwindow::Tint::orange);
    EXPECT_EQ(observed::tint(RunRecord::Outcome::failed("x")), syncwindow::Tint::red);
}

TEST(ObservedSyncContent, Texts) {
    // The camera and library names are joined by an arrow with two spaces on each side.
    EXPECT_EQ(observed::subtitle("Kitchen", "Archive"), "Kitchen  \u2192  Archive");
    EXPECT_EQ(observed::stopMessage("Archive"),
              "What has already been added to Archive stays there. To leave the sync running, close the window instead.");
}

}  // namespace
}  // namespace tavo
