/*
 * Checks the symbol, tone, headline, count cells and explanation that SummaryContent::make builds
 * from a SyncFlowSummary, with "Archive" as the destination and "Kitchen" as the camera. Each test
 * starts from a summary with only the elapsed time set, fills in the counters under test, and
 * compares the result exactly or by prefix, suffix or substring. Together the cases show the
 * precedence the content follows: nothing to do, then stopped, then failures, then plain success.
 * They also show that a review ignores cancellation and carries no power-off sentence.
 */
#include "Pictavo/Views/SummaryContent.hpp"

#include <gtest/gtest.h>

namespace tavo {
namespace {

using Cells = std::vector<CountCell>;

// The two builders differ only in purpose; the review's run identifier "run-7" is never asserted
// on.
SummaryContent sync(const SyncFlowSummary& s) { return SummaryContent::make(SyncFlowPurpose::sync(), s, "Archive", "Kitchen"); }
SummaryContent review(const SyncFlowSummary& s) {
    return SummaryContent::make(SyncFlowPurpose::review("run-7"), s, "Archive", "Kitchen");
}
// Every other field keeps its default, so a test sees only the counts it sets itself.
SyncFlowSummary took(std::int64_t seconds) {
    SyncFlowSummary s;
    s.elapsed = std::chrono::seconds(seconds);
    return s;
}

TEST(SummaryContent, OneImportedItem) {
    auto s = took(3);
    s.imported = 1;
    // Expected as "4.2 MB": 4,200,000 bytes divided by 1,000,000, shown with one decimal.
    s.bytesTransferred = 4'200'000;
    const auto c = sync(s);
    EXPECT_EQ(c.symbol, "checkmark.circle.fill");
    EXPECT_EQ(c.tone, SummaryContent::Tone::success);
    EXPECT_EQ(c.headline, "1 item added to Archive");
    // With failures, already-present and warnings all zero, their cells are absent here, while the
    // next test shows Added and Transferred listed even at zero.
    EXPECT_EQ(c.counts, (Cells{{"Added", "1"}, {"Transferred", "4.2 MB"}, {"Took", "3 s"}}));
    EXPECT_EQ(c.explanation, "From now on, Sync in the system tray brings over anything new. Remember to turn Kitchen off.");
}

TEST(SummaryContent, FailuresWarningsAndAlreadyPresent) {
    // 125 seconds is expected as "2 min 5 s".
    auto s = took(125);
    s.imported = 0;
    s.failures = 2;
    s.alreadyPresent = 3;
    s.warnings = 1;
    const auto c = sync(s);
    EXPECT_EQ(c.symbol, "exclamationmark.triangle.fill");
    EXPECT_EQ(c.tone, SummaryContent::Tone::warning);
    // Any failure switches to the "N added, M failed" headline and the warning tone, even when
    // nothing was added.
    EXPECT_EQ(c.headline, "0 added, 2 failed");
    EXPECT_EQ(c.counts, (Cells{{"Added", "0"},
                               {"Transferred", "Zero KB"},
                               {"Already there", "3"},
                               {"Failed", "2"},
                               {"To check", "1"},
                               {"Took", "2 min 5 s"}}));
    // The warning sentence and the retry sentence sit between the tray sentence and the camera
    // reminder.
    EXPECT_EQ(c.explanation,
              "From now on, Sync in the system tray brings over anything new. 1 item may be a duplicate; Activity lists it. "
              "Failed items are retried on the next sync. Remember to turn Kitchen off.");

    // Raising warnings to 2 checks the plural wording of the same sentence.
    s.warnings = 2;
    EXPECT_NE(sync(s).explanation.find("2 items may be a duplicate; Activity lists them."), std::string::npos);
}

TEST(SummaryContent, StoppedSyncShowsItsCounts) {
    // Zero elapsed seconds is still expected to show as "1 s" in the last cell.
    auto s = took(0);
    s.wasCancelled = true;
    s.failures = 4;  // the stop outranks the failures
    const auto c = sync(s);
    EXPECT_EQ(c.symbol, "stop.circle.fill");
    EXPECT_EQ(c.tone, SummaryContent::Tone::warning);
    EXPECT_EQ(c.headline, "Stopped after 0 items");
    EXPECT_FALSE(c.counts.empty());
    EXPECT_EQ(c.counts.back(), (CountCell{"Took", "1 s"}));
    // rfind with position 0 is a prefix test, so the stop sentence must open the explanation and
    // the camera reminder must close it.
    EXPECT_EQ(c.explanation.rfind("What was added stays; the rest will be picked up next time.", 0), 0u);
    EXPECT_EQ(c.explanation.substr(c.explanation.size() - std::string("Remember to turn Kitchen off.").size()),
              "Remember to turn Kitchen off.");

    s.imported = 1;
    s.failures = 0;
    // One item gives the singular "item".
    EXPECT_EQ(sync(s).headline, "Stopped after 1 item");
}

TEST(SummaryContent, NothingNewToImport) {
    // The already-present count picks the opening sentence; at 0 the sentence names only the
    // camera, not the destination.
    const struct {
        std::int64_t alreadyPresent;
        const char* first;
    } cases[] = {
        {0, "Everything on Kitchen has been imported or was left out before."},
        {1, "Everything on Kitchen is already in Archive: 1 item was recognised there."},
        {3, "Everything on Kitchen is already in Archive: 3 items were recognised there."},
    };
    for (const auto& c : cases) {
        auto s = took(9);
        s.nothingToDo = true;
        s.alreadyPresent = c.alreadyPresent;
        const auto content = sync(s);
        EXPECT_EQ(content.headline, "Nothing new to import");
        EXPECT_EQ(content.symbol, "checkmark.circle.fill");
        // A pass with nothing to do lists no count cells, even though 9 seconds elapsed.
        EXPECT_TRUE(content.counts.empty());
        EXPECT_EQ(content.explanation, std::string(c.first) + " Remember to turn Kitchen off.");
    }
}

TEST(SummaryContent, PowerOffSentence) {
    auto s = took(1);
    s.imported = 2;
    // A known power-off outcome replaces the "Remember to turn Kitchen off." reminder.
    s.cameraPowerOff = CameraPowerOff::turnedOff();
    EXPECT_EQ(sync(s).explanation,
              "From now on, Sync in the system tray brings over anything new. Kitchen has been turned off.");
    // The failure reason is quoted in parentheses inside the sentence.
    s.cameraPowerOff = CameraPowerOff::failed("The camera is busy.");
    EXPECT_EQ(sync(s).explanation,
              "From now on, Sync in the system tray brings over anything new. Kitchen could not be turned off (The camera is "
              "busy.); remember to turn it off.");
}

TEST(SummaryContent, Reviews) {
    auto nothing = took(0);
    nothing.nothingToDo = true;
    const auto n = review(nothing);
    EXPECT_EQ(n.headline, "Nothing to review");
    EXPECT_EQ(n.symbol, "checkmark.circle.fill");
    EXPECT_TRUE(n.counts.empty());
    EXPECT_EQ(n.explanation, "This import added nothing that could be reviewed.");

    // 61 seconds is expected as "1 min 1 s".
    auto plain = took(61);
    plain.removed = 5;
    plain.kept = 7;
    const auto p = review(plain);
    EXPECT_EQ(p.headline, "5 removed, 7 kept");
    EXPECT_EQ(p.counts, (Cells{{"Removed", "5"}, {"Kept", "7"}, {"Took", "1 min 1 s"}}));
    EXPECT_EQ(p.explanation, "The removed items stay out of the way: they will not be imported again.");

    auto partly = took(2);
    partly.alreadyGone = 2;
    partly.leftAlone = 1;
    // Each non-zero count of already-gone and left-alone items adds its own sentence, in that
    // order.
    EXPECT_EQ(review(partly).explanation,
              "2 had already been removed by you. 1 was left alone because it could not be verified.");
    // With alreadyGone at 0 its sentence is dropped, and leftAlone of 3 takes the plural form.
    partly.alreadyGone = 0;
    partly.leftAlone = 3;
    EXPECT_EQ(review(partly).explanation, "3 were left alone because they could not be verified.");

    // A review never reads as stopped, and has no power-off sentence.
    plain.wasCancelled = true;
    EXPECT_EQ(review(plain).headline, "5 removed, 7 kept");
    EXPECT_EQ(review(plain).explanation.find("turn"), std::string::npos);
}

// 12345 is written with no thousands separator in both the headline and the Added cell.
TEST(SummaryContent, CountsAreWrittenWithoutGrouping) {
    auto s = took(5);
    s.imported = 12345;
    EXPECT_EQ(sync(s).headline, "12345 items added to Archive");
    EXPECT_EQ(sync(s).counts.front(), (CountCell{"Added", "12345"}));
}

}  // namespace
}  // namespace tavo
