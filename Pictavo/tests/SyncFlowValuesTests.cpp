// The sync flow's values: stage, purpose and summary equality and texts, the
// phase line of each import event, the text of a day choice, and the task handle.

#include "Pictavo/Models/SelectionDescription.hpp"
#include "Pictavo/Models/SyncFlowPhase.hpp"
#include "Pictavo/Models/SyncFlowPurpose.hpp"
#include "Pictavo/Models/SyncFlowStage.hpp"
#include "Pictavo/Models/SyncFlowSummary.hpp"
#include "Pictavo/Models/SyncFlowTask.hpp"

#include "tests/support/TestValues.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tavo {
namespace {

using testing::makeAsset;
using testing::makeDayGroup;
using Stage = SyncFlowStage;

// Equality needs both the case and the text to match. failed("") still differs from idle, so an
// empty message does not merge cases. The two "café" spellings, a precomposed é against e plus a
// combining accent, must be equal and must also hash alike, since equal values have to share a
// hash.
TEST(SyncFlowStageTests, EqualityComparesCaseAndText) {
    EXPECT_EQ(Stage::failed("A"), Stage::failed("A"));
    EXPECT_NE(Stage::failed("A"), Stage::failed("B"));
    EXPECT_NE(Stage::failed("A"), Stage::trustRequired("A"));
    EXPECT_EQ(Stage::idle(), Stage::idle());
    EXPECT_NE(Stage::idle(), Stage::finished());
    EXPECT_NE(Stage::failed(""), Stage::idle());
    // Canonically equal texts are the same message.
    EXPECT_EQ(Stage::failed("caf\u00e9"), Stage::failed("cafe\u0301"));
    EXPECT_EQ(std::hash<Stage>{}(Stage::failed("caf\u00e9")), std::hash<Stage>{}(Stage::failed("cafe\u0301")));
}

// description() names the case and quotes its text, and trustRequired labels its text as the
// fingerprint. For trustRequired the text is read through fingerprint(), while message() stays
// empty.
TEST(SyncFlowStageTests, PrintedFormsForLogLines) {
    const std::vector<std::pair<Stage, std::string>> cases = {
        {Stage::idle(), "idle"},
        {Stage::destinationRequired(), "destinationRequired"},
        {Stage::loadingReview(), "loadingReview"},
        {Stage::failed("Camera is off"), "failed(\"Camera is off\")"},
        {Stage::trustRequired("SHA256:abc"), "trustRequired(fingerprint: \"SHA256:abc\")"},
    };
    for (const auto& [stage, text] : cases) EXPECT_EQ(stage.description(), text);
    EXPECT_EQ(Stage::failed("x").caseName(), "failed");
    EXPECT_EQ(Stage::trustRequired("fp").fingerprint(), "fp");
    EXPECT_EQ(Stage::trustRequired("fp").message(), "");
}

// A review purpose carries its run id, so reviews of two runs differ. review("") is still not
// sync.
TEST(SyncFlowPurposeTests, ReviewsOfDifferentRunsDiffer) {
    EXPECT_EQ(SyncFlowPurpose::review("x"), SyncFlowPurpose::review("x"));
    EXPECT_NE(SyncFlowPurpose::review("x"), SyncFlowPurpose::review("y"));
    EXPECT_NE(SyncFlowPurpose::review(""), SyncFlowPurpose::sync());
    EXPECT_EQ(SyncFlowPurpose::sync(), SyncFlowPurpose::sync());
}

// Each change sets one field away from its default. Every one must make the summary unequal, so no
// field can be left out of the comparison.
TEST(SyncFlowSummaryTests, EveryFieldTakesPartInEquality) {
    const SyncFlowSummary base;
    const std::vector<std::function<void(SyncFlowSummary&)>> changes = {
        [](auto& s) { s.elapsed = Microseconds(1); },
        [](auto& s) { s.nothingToDo = true; },
        [](auto& s) { s.wasCancelled = true; },
        [](auto& s) { s.cameraPowerOff = CameraPowerOff::turnedOff(); },
        [](auto& s) { s.leftAlone = 1; },
        [](auto& s) { s.bytesTransferred = 1; },
    };
    for (const auto& change : changes) {
        SyncFlowSummary other = base;
        change(other);
        EXPECT_NE(other, base);
    }
    // A failed power-off compares by its reason: the same text is equal and hashes alike, while
    // another text differs.
    SyncFlowSummary failedOff;
    failedOff.cameraPowerOff = CameraPowerOff::failed("busy");
    SyncFlowSummary failedOffAgain = failedOff;
    EXPECT_EQ(failedOff, failedOffAgain);
    EXPECT_EQ(std::hash<SyncFlowSummary>{}(failedOff), std::hash<SyncFlowSummary>{}(failedOffAgain));
    failedOffAgain.cameraPowerOff = CameraPowerOff::failed("low battery");
    EXPECT_NE(failedOff, failedOffAgain);
}

// An empty day list is described as "0 chosen day(s)", not as everything. A start date is printed
// as a full UTC timestamp.
TEST(SelectionDescriptionTests, OneLinePerChoice) {
    EXPECT_EQ(describeSelection(ImportSelection::everything()), "everything");
    EXPECT_EQ(describeSelection(ImportSelection::from(dateFromSecondsSince1970(1'714'521'600))),
              "captures from 2024-05-01 00:00:00 +0000");
    EXPECT_EQ(describeSelection(ImportSelection::days({DayKey{2024, 5, 1}, DayKey{2024, 5, 2}, DayKey{2024, 5, 3}})),
              "3 chosen day(s)");
    EXPECT_EQ(describeSelection(ImportSelection::days({})), "0 chosen day(s)");
}

// planning picks plan wording over import wording for the same event. An expected value of
// std::nullopt means the event sets no phase line at all.
struct PhaseCase {
    std::string label;
    ImportEvent event;
    bool planning;
    std::optional<SyncFlowPhase> expected;
};

// Fractions are done/total: 1 of 4 gives 0.25. With a total of 0 or an unknown total there is no
// fraction, and "?" stands in for the total. 1,999,999 of 2,000,000 gives 0.99 rather than being
// rounded up to 1.0, and 3000 of 2000 is capped at 1.0. A found-folder count starts the fraction
// at 0.0.
TEST(SyncFlowPhaseTests, TextAndOwnFractionOfEachEvent) {
    const auto group = makeDayGroup(DayKey{2024, 5, 1}, 4);
    const auto asset = makeAsset("IMG_0001.ARW", group);
    const auto transfer = [](std::int64_t done, std::optional<std::int64_t> total) { return TransferProgress{done, total}; };
    const std::vector<PhaseCase> cases = {
        {"listing started", ImportEvent::listingGroups(ListingProgress::started()), true,
         SyncFlowPhase{"Asking Studio for its folders…", {}}},
        {"no folders", ImportEvent::listingGroups(ListingProgress::groupsFound(0)), true,
         SyncFlowPhase{"0 days on the camera; counting each one…", 0.0}},
        {"one folder", ImportEvent::listingGroups(ListingProgress::groupsFound(1)), true,
         SyncFlowPhase{"1 day on the camera; counting each one…", 0.0}},
        {"two folders", ImportEvent::listingGroups(ListingProgress::groupsFound(2)), true,
         SyncFlowPhase{"2 days on the camera; counting each one…", 0.0}},
        {"folder counted", ImportEvent::listingGroups(ListingProgress::groupCounted("2024-05-01", 1, 4)), true,
         SyncFlowPhase{"Counting 2024-05-01 (1 of 4)…", 0.25}},
        {"folder counted of none", ImportEvent::listingGroups(ListingProgress::groupCounted("x", 1, 0)), true,
         SyncFlowPhase{"Counting x (1 of 0)…", {}}},
        {"scanning in a plan", ImportEvent::scanningGroup(group, 2, 3), true, SyncFlowPhase{"Checking 2024-05-01 (2 of 3)…", {}}},
        {"scanning in an import", ImportEvent::scanningGroup(group, 2, 3), false,
         SyncFlowPhase{"Looking at 2024-05-01 (2 of 3)…", {}}},
        {"skipped folder", ImportEvent::groupSkipped(group, GroupSkipReason::notSelected), false,
         SyncFlowPhase{"2024-05-01: not chosen this time", {}}},
        {"settled folder", ImportEvent::groupSkipped(group, GroupSkipReason::settled), false,
         SyncFlowPhase{"2024-05-01: nothing new", {}}},
        {"checking with a total", ImportEvent::checkingItem(group, 1, 4), true, SyncFlowPhase{"Checking 2024-05-01: 1 of 4…", 0.25}},
        {"checking without a total", ImportEvent::checkingItem(group, 3, std::nullopt), true,
         SyncFlowPhase{"Checking 2024-05-01: 3 of ?…", {}}},
        {"unreadable folder", ImportEvent::groupFailed(group, "I/O"), false,
         SyncFlowPhase{"Part of 2024-05-01 could not be read; carrying on", {}}},
        {"preparing", ImportEvent::preparingDestination(), false, SyncFlowPhase{"Preparing Test Destination…", {}}},
        {"download nearly done", ImportEvent::downloading(asset, transfer(1'999'999, 2'000'000)), false,
         SyncFlowPhase{"IMG_0001.ARW", 0.99}},
        {"download over its size", ImportEvent::downloading(asset, transfer(3000, 2000)), false,
         SyncFlowPhase{"IMG_0001.ARW", 1.0}},
        {"download of unknown size", ImportEvent::downloading(asset, transfer(3000, std::nullopt)), false,
         SyncFlowPhase{"IMG_0001.ARW", {}}},
        {"download starting", ImportEvent::downloading(asset, std::nullopt), false, SyncFlowPhase{"IMG_0001.ARW", {}}},
        {"powering off", ImportEvent::poweringOffCamera(), false, SyncFlowPhase{"Turning Studio off…", {}}},
        {"overall progress", ImportEvent::overallProgress(1, 2, 0), false, std::nullopt},
        {"warning", ImportEvent::warning(ImportWarning{UUID::random(), asset, "odd"}), false, std::nullopt},
        {"power-off result", ImportEvent::cameraPowerOff(CameraPowerOff::turnedOff()), false, std::nullopt},
    };
    // The camera name "Studio" and the destination name are passed in here and fill the "Asking…",
    // "Preparing…" and "Turning … off" lines.
    for (const auto& c : cases) {
        EXPECT_EQ(SyncFlowPhase::forEvent(c.event, c.planning, "Studio", "Test Destination"), c.expected) << c.label;
    }
}

// finish runs the waiting callbacks once, in the order they were registered. A second finish adds
// nothing, and a callback registered after finishing runs at once.
TEST(SyncFlowTaskTests, AwaitersRunOnceInOrderAndLateAwaitersAtOnce) {
    SyncFlowTask task;
    std::vector<int> order;
    task.whenFinished([&] { order.push_back(1); });
    task.whenFinished([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty());
    task.finish();
    task.finish();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    task.whenFinished([&] { order.push_back(3); });
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// A token taken before cancel still sees the stop request, so work already handed a token learns
// of the cancellation.
TEST(SyncFlowTaskTests, CancellingFiresTheStopToken) {
    SyncFlowTask task;
    const auto token = task.stopToken();
    EXPECT_FALSE(task.isCancelled());
    task.cancel();
    EXPECT_TRUE(task.isCancelled());
    EXPECT_TRUE(token.stop_requested());
}

}  // namespace
}  // namespace tavo
