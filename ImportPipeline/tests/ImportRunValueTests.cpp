// Options, selections, day summaries and the run's report vocabulary, with
// every calendar decision made in a fixed zone that has daylight saving.

#include "ImportPipeline/DaySummary.hpp"
#include "ImportPipeline/GroupSkipReason.hpp"
#include "ImportPipeline/ImportCoordinatorError.hpp"
#include "ImportPipeline/ImportEvent.hpp"
#include "ImportPipeline/ImportRunHelpers.hpp"
#include "ImportPipeline/ImportRunOptions.hpp"
#include "ImportPipeline/ImportRunReport.hpp"
#include "ImportPipeline/ImportSelection.hpp"
#include "ImportPipeline/SkipReason.hpp"
#include "ImportPipeline/tests/PipelineTestSupport.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace tavo::testing {

namespace {

using namespace std::chrono_literals;

// Berlin: UTC+1 in winter, UTC+2 from 2024-03-31 02:00 local (01:00 UTC).
const Calendar& berlin() {
    // A function-local static, so the zone is loaded once and shared by every test here.
    static const Calendar calendar("Europe/Berlin");
    return calendar;
}

// Turns Berlin wall-clock fields into an instant.
Date berlinTime(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return *berlin().date({y, mo, d, h, mi, s, 0});
}

// Uses the name as both ID and filename; the size defaults to 100 bytes and may be left empty.
CameraAsset asset(std::string name, std::optional<Date> captured, std::optional<std::int64_t> bytes = 100) {
    return CameraAsset(CameraAsset::ID{name}, std::nullopt, name, bytes, captured, std::nullopt);
}

// A folder named and identified by name, with an optional date and an optional estimated file
// count.
AssetGroup group(std::string name, std::optional<Date> date, std::optional<std::int64_t> count) {
    return AssetGroup{AssetGroup::ID{name}, name, date, count};
}

}  // namespace

TEST(ImportRunOptionsTest, DefaultsAndEqualityOverAllSixFields) {
    const ImportRunOptions defaults;
    EXPECT_EQ(defaults.selection, std::nullopt);
    EXPECT_TRUE(defaults.includeVideos);
    EXPECT_EQ(defaults.pairing, PairingPolicy::combineRawWithCompanion);
    EXPECT_FALSE(defaults.deepScan);
    EXPECT_FALSE(defaults.dryRun);
    EXPECT_FALSE(defaults.planOnly);

    // The aggregate lists the fields in declaration order: selection, includeVideos, pairing,
    // deepScan, dryRun, planOnly.
    const ImportRunOptions same{std::nullopt, true, PairingPolicy::combineRawWithCompanion, false, false, false};
    EXPECT_EQ(defaults, same);
    // Equal options must hash equally so they can serve as keys.
    EXPECT_EQ(std::hash<ImportRunOptions>{}(defaults), std::hash<ImportRunOptions>{}(same));

    ImportRunOptions planOnly = defaults;
    planOnly.planOnly = true;
    EXPECT_NE(defaults, planOnly);
    ImportRunOptions selected = defaults;
    selected.selection = ImportSelection::everything();
    // Having no selection differs from an explicit everything selection.
    EXPECT_NE(defaults, selected);
}

TEST(ImportSelectionTest, IncludesDecidesByInstantOrByCalendarDay) {
    const Date t = berlinTime(2024, 5, 1, 12);
    const auto days = ImportSelection::days({DayKey{2024, 3, 30}});
    struct Case {
        const char* label;
        ImportSelection selection;
        std::optional<Date> date;
        bool expected;
    };
    // Each case tests one boundary. An absent date is always included. from includes its own
    // instant but not one a millisecond earlier. days covers midnight through 23:59 of the chosen
    // Berlin day.
    const Case cases[] = {
        {"absent date, everything", ImportSelection::everything(), std::nullopt, true},
        {"absent date, from", ImportSelection::from(t), std::nullopt, true},
        {"absent date, empty day set", ImportSelection::days({}), std::nullopt, true},
        {"from: the instant itself", ImportSelection::from(t), t, true},
        {"from: a millisecond earlier", ImportSelection::from(t), t - 1ms, false},
        {"days: 23:59 of the chosen day", days, berlinTime(2024, 3, 30, 23, 59), true},
        {"days: 00:01 of the next day", days, berlinTime(2024, 3, 31, 0, 1), false},
        {"days: 00:00 of the chosen day", days, berlinTime(2024, 3, 30), true},
        {"days: a moment before the chosen day", days, berlinTime(2024, 3, 30) - 1us, false},
        // 22:30 UTC on the 30th is already the 31st in Berlin.
        {"days: the zone decides, not UTC", ImportSelection::days({DayKey{2024, 3, 31}}), utcDate(2024, 3, 30, 23, 30), true},
    };
    // The calendar is passed in, so the process zone plays no part here.
    for (const Case& c : cases) EXPECT_EQ(c.selection.includes(c.date, berlin()), c.expected) << c.label;
}

TEST(ImportSelectionTest, IncludesUsesTheCurrentZoneAtTheCall) {
    const auto days = ImportSelection::days({DayKey{2024, 3, 31}});
    const Date moment = utcDate(2024, 3, 30, 23, 30);
    Calendar::setCurrentTimeZone("Europe/Berlin");
    // Without a calendar argument, includes reads the current zone at each call. 23:30 UTC on the
    // 30th is the 31st in Berlin but still the 30th in UTC.
    EXPECT_TRUE(days.includes(moment));
    Calendar::setCurrentTimeZone("UTC");
    EXPECT_FALSE(days.includes(moment));
    // Resets to the default zone for later tests.
    Calendar::setCurrentTimeZone(std::nullopt);
}

TEST(ImportSelectionTest, LastDaysCountsCalendarDaysAcrossDaylightSaving) {
    struct Case {
        const char* label;
        Date now;
        std::int64_t n;
        Date expectedStart;
    };
    const Case cases[] = {
        {"0 days: start of today", berlinTime(2024, 3, 31, 12), 0, berlinTime(2024, 3, 31)},
        {"1 day: start of yesterday", berlinTime(2024, 3, 31, 12), 1, berlinTime(2024, 3, 30)},
        {"7 days", berlinTime(2024, 3, 31, 12), 7, berlinTime(2024, 3, 24)},
        // The 31st has only 23 hours; day arithmetic still lands on its midnight.
        {"over the short day", berlinTime(2024, 4, 1, 0, 30), 1, berlinTime(2024, 3, 31)},
        {"over the long day", berlinTime(2024, 10, 28, 0, 30), 1, berlinTime(2024, 10, 27)},
        {"exactly at midnight", berlinTime(2024, 4, 2), 0, berlinTime(2024, 4, 2)},
        {"a microsecond before midnight", berlinTime(2024, 4, 2) - 1us, 0, berlinTime(2024, 4, 1)},
        {"across a month end", berlinTime(2024, 3, 1, 8), 1, berlinTime(2024, 2, 29)},
    };
    // lastDays always gives a from selection that starts at local midnight n calendar days before
    // now's day. For example, 00:30 on April 1 with n of 1 starts at March 31 00:00, which is only
    // 23.5 hours earlier.
    for (const Case& c : cases) {
        ManualClock clock(c.now);
        const ImportSelection selection = ImportSelection::lastDays(c.n, clock, berlin());
        EXPECT_EQ(selection.caseOf(), ImportSelection::Case::from) << c.label;
        EXPECT_EQ(selection.startDate(), c.expectedStart) << c.label;
    }
    // Checks the fixture's premise that only the 31st is short.
    EXPECT_EQ(berlinTime(2024, 3, 31) - berlinTime(2024, 3, 30), 24h);
    EXPECT_EQ(berlinTime(2024, 4, 1) - berlinTime(2024, 3, 31), 23h);
}

TEST(ImportSelectionTest, StartDateOnlyForFromAndEqualityByPayload) {
    const Date t = utcDate(2024, 5, 1);
    EXPECT_EQ(ImportSelection::from(t).startDate(), t);
    EXPECT_EQ(ImportSelection::everything().startDate(), std::nullopt);
    EXPECT_EQ(ImportSelection::days({DayKey{2024, 5, 1}}).startDate(), std::nullopt);

    // Day sets compare as sets, so insertion order does not matter.
    EXPECT_EQ(ImportSelection::days({DayKey{2024, 5, 1}, DayKey{2024, 5, 2}}),
              ImportSelection::days({DayKey{2024, 5, 2}, DayKey{2024, 5, 1}}));
    EXPECT_NE(ImportSelection::from(t), ImportSelection::from(t + 1us));
    // An empty day set differs from everything, although both include undated files.
    EXPECT_NE(ImportSelection::everything(), ImportSelection::days({}));
    std::unordered_set<ImportSelection> set{ImportSelection::everything(), ImportSelection::everything(),
                                            ImportSelection::from(t)};
    // Equal selections collapse in a hash set, leaving two distinct values.
    EXPECT_EQ(set.size(), 2u);
}

TEST(ImportSelectionTest, TotalsTakeDaysByTheirStart) {
    const std::vector<DaySummary> rows = {
        {DayKey{2024, 3, 31}, 3, 300, {}},  // the short day
        {DayKey{2024, 3, 30}, 2, 200, {}},
        {DaySummary::undatedDay, 1, 10, {}},
    };
    using Totals = std::pair<std::int64_t, std::int64_t>;
    // Everything adds up every row: 3+2+1 files and 300+200+10 bytes.
    EXPECT_EQ(ImportSelection::everything().totals(rows, berlin()), (Totals{6, 510}));
    EXPECT_EQ(ImportSelection::days({}).totals(rows, berlin()), (Totals{0, 0}));
    EXPECT_EQ(ImportSelection::days({DayKey{2024, 3, 30}}).totals(rows, berlin()), (Totals{2, 200}));
    // From noon of the 30th: the 30th is represented by its midnight and is left out.
    EXPECT_EQ(ImportSelection::from(berlinTime(2024, 3, 30, 12)).totals(rows, berlin()), (Totals{3, 300}));
    // From exactly midnight of the 30th takes both dated days, giving 5 files and 500 bytes; one
    // microsecond later drops the 30th.
    EXPECT_EQ(ImportSelection::from(berlinTime(2024, 3, 30)).totals(rows, berlin()), (Totals{5, 500}));
    EXPECT_EQ(ImportSelection::from(berlinTime(2024, 3, 30) + 1us).totals(rows, berlin()), (Totals{3, 300}));
    // The undated row starts in the distant past: only everything and its own day take it.
    EXPECT_EQ(ImportSelection::days({DaySummary::undatedDay}).totals(rows, berlin()), (Totals{1, 10}));
}

TEST(DaySummaryTest, AssetsGroupByCalendarDayNewestFirstUndatedLast) {
    const std::vector<CameraAsset> assets = {
        asset("A.JPG", berlinTime(2024, 3, 30, 23, 59, 59), 100),
        asset("NODATE.JPG", std::nullopt, 7),
        asset("B.JPG", berlinTime(2024, 3, 31, 0, 0, 0), 200),
        asset("C.ARW", berlinTime(2024, 3, 30, 8), std::nullopt),
        asset("D.JPG", berlinTime(2023, 12, 31, 23), 5),
        asset("E.JPG", berlinTime(2024, 2, 29, 12), 6),
    };
    // Rows come newest day first, with the undated row last under DayKey 1-1-1. A missing size
    // adds nothing to bytes, so the 30th counts two files, A and C, but only A's 100 bytes. Within
    // a day, filenames keep their input order.
    const auto rows = DaySummary::summarize(assets, berlin());
    const std::vector<DaySummary> expected = {
        {DayKey{2024, 3, 31}, 1, 200, {"B.JPG"}},
        {DayKey{2024, 3, 30}, 2, 100, {"A.JPG", "C.ARW"}},
        {DayKey{2024, 2, 29}, 1, 6, {"E.JPG"}},
        {DayKey{2023, 12, 31}, 1, 5, {"D.JPG"}},
        {DayKey{1, 1, 1}, 1, 7, {"NODATE.JPG"}},
    };
    EXPECT_EQ(rows, expected);
    // No assets give no rows.
    EXPECT_TRUE(DaySummary::summarize(std::vector<CameraAsset>{}, berlin()).empty());
}

TEST(DaySummaryTest, UtcMidnightIsNotTheZonesMidnight) {
    // 23:30 UTC on the 30th is 00:30 on the 31st in Berlin (summer time already).
    const std::vector<CameraAsset> assets = {asset("X.JPG", utcDate(2024, 3, 30, 23, 30))};
    // The same instant falls on different days depending on the calendar passed.
    EXPECT_EQ(DaySummary::summarize(assets, berlin()).front().day, (DayKey{2024, 3, 31}));
    EXPECT_EQ(DaySummary::summarize(assets, Calendar::utc()).front().day, (DayKey{2024, 3, 30}));
}

TEST(DaySummaryTest, FoldersAddEstimatedCountsWithoutBytesOrNames) {
    const std::vector<AssetGroup> groups = {
        group("100_0301", berlinTime(2024, 3, 1, 10), 4),
        group("101_0301", berlinTime(2024, 3, 1, 18), 3),
        group("102_0302", berlinTime(2024, 3, 2), std::nullopt),
        group("UNDATED", std::nullopt, 2),
    };
    // Folders carry only estimated counts. Two folders on March 1 add up to 7. A folder with no
    // count still makes a row with 0. Bytes and filenames stay empty.
    const std::vector<DaySummary> expected = {
        {DayKey{2024, 3, 2}, 0, 0, {}},
        {DayKey{2024, 3, 1}, 7, 0, {}},
        {DayKey{1, 1, 1}, 2, 0, {}},
    };
    EXPECT_EQ(DaySummary::summarize(groups, berlin()), expected);
    EXPECT_TRUE(DaySummary::summarize(std::vector<AssetGroup>{}, berlin()).empty());
}

TEST(DaySummaryTest, RecordsSummariseTheirFingerprints) {
    // makeLedgerRecord's own date is overwritten; only the fingerprints are summarised.
    LedgerRecord first = makeLedgerRecord("DSC1.ARW", utcDate(2024, 6, 1));
    first.fingerprint = AssetFingerprint{"DSC1.ARW", 1000, berlinTime(2024, 10, 27, 2, 30)};  // the long day
    LedgerRecord second = first;
    second.fingerprint = AssetFingerprint{"DSC1.JPG", std::nullopt, berlinTime(2024, 10, 27, 23, 59)};
    LedgerRecord undated = first;
    undated.fingerprint = AssetFingerprint{"DSC2.JPG", 5, std::nullopt};
    // Both DSC1 files fall on the long day; the JPG has no size, so bytes stay at 1000.
    const std::vector<DaySummary> expected = {
        {DayKey{2024, 10, 27}, 2, 1000, {"DSC1.ARW", "DSC1.JPG"}},
        {DayKey{1, 1, 1}, 1, 5, {"DSC2.JPG"}},
    };
    EXPECT_EQ(DaySummary::summarize(std::vector<LedgerRecord>{first, second, undated}, berlin()), expected);
}

TEST(DaySummaryTest, EqualityAndHashCoverEveryField) {
    const DaySummary row{DayKey{2024, 5, 1}, 2, 300, {"A.JPG", "B.JPG"}};
    DaySummary reordered = row;
    std::swap(reordered.filenames[0], reordered.filenames[1]);
    DaySummary moreBytes = row;
    moreBytes.bytes = 301;
    // Filename order is part of equality, and hashing agrees, so the row and its reordered copy
    // are two set entries.
    EXPECT_NE(row, reordered);
    EXPECT_NE(row, moreBytes);
    std::unordered_set<DaySummary> set{row, row, reordered};
    EXPECT_EQ(set.size(), 2u);
}

TEST(PairingPolicyTest, OnlyTheExactWordsMakeACase) {
    // Parsing is exact and case-sensitive; anything else gives nullopt.
    EXPECT_EQ(pairingPolicyFromRawValue("separate"), PairingPolicy::separate);
    EXPECT_EQ(pairingPolicyFromRawValue("combineRawWithCompanion"), PairingPolicy::combineRawWithCompanion);
    EXPECT_EQ(pairingPolicyFromRawValue("Separate"), std::nullopt);
    EXPECT_EQ(pairingPolicyFromRawValue("combine"), std::nullopt);
}

TEST(RunVocabularyTest, PhrasesAndErrorTexts) {
    EXPECT_EQ(phrase(GroupSkipReason::excludedDay), "left out when syncing was set up");
    EXPECT_EQ(phrase(GroupSkipReason::beforeCutoff), "before the chosen start");
    EXPECT_EQ(phrase(GroupSkipReason::notSelected), "not chosen this time");
    EXPECT_EQ(phrase(GroupSkipReason::settled), "nothing new");

    // The two errors differ from each other, and what() returns the message even through a
    // std::exception reference.
    EXPECT_EQ(ImportCoordinatorError::sourceNotConnected().errorDescription(), "Connect to the camera before importing.");
    EXPECT_STREQ(ImportCoordinatorError::selectionRequired().what(),
                 "Choose what to import before the first import to this destination.");
    EXPECT_NE(ImportCoordinatorError::sourceNotConnected(), ImportCoordinatorError::selectionRequired());
    try {
        throw ImportCoordinatorError::selectionRequired();
    } catch (const std::exception& error) {
        EXPECT_EQ(std::string(error.what()), "Choose what to import before the first import to this destination.");
    }
}

TEST(RunVocabularyTest, SkipReasonsCompareByCaseAndPayload) {
    EXPECT_EQ(SkipReason::alreadyRecorded(LedgerStatus::excluded), SkipReason::alreadyRecorded(LedgerStatus::excluded));
    EXPECT_NE(SkipReason::alreadyRecorded(LedgerStatus::excluded), SkipReason::alreadyRecorded(LedgerStatus::imported));
    EXPECT_NE(SkipReason::alreadyInDestination("a"), SkipReason::alreadyInDestination("b"));
    EXPECT_NE(SkipReason::excludedByBackfill(), SkipReason::videoExcluded());
    EXPECT_EQ(SkipReason::videoExcluded().caseOf(), SkipReason::Case::videoExcluded);
    const std::unordered_set<SkipReason> set{SkipReason::alreadyRecorded(LedgerStatus::excluded),
                                             SkipReason::alreadyRecorded(LedgerStatus::excluded),
                                             SkipReason::alreadyInDestination("match"), SkipReason::excludedByBackfill()};
    // Equal reasons collapse in the set, leaving three distinct values.
    EXPECT_EQ(set.size(), 3u);
}

TEST(RunVocabularyTest, WarningsAndFailuresAreEqualOverAllThreeFields) {
    const CameraAsset file = asset("A.JPG", utcDate(2024, 5, 1));
    const ImportWarning a{UUID::random(), file, "Imported, but it may duplicate an existing item: A.JPG"};
    const ImportWarning b{UUID::random(), file, a.message};
    // Same file and message but different random IDs make the warnings differ, so the ID is part
    // of equality.
    EXPECT_NE(a, b);
    EXPECT_EQ(a, (ImportWarning{a.id, file, a.message}));
    const ImportFailure failure{a.id, file, "The download failed."};
    EXPECT_EQ(failure, (ImportFailure{a.id, file, "The download failed."}));
    EXPECT_NE(failure, (ImportFailure{a.id, file, "Another."}));
    EXPECT_EQ((GroupFailure{"100_0501", "gone"}), (GroupFailure{"100_0501", "gone"}));
    EXPECT_NE((GroupFailure{"100_0501", "gone"}), (GroupFailure{"100_0502", "gone"}));
}

TEST(ImportRunReportTest, FreshReportIsEmptyAndFinishesWhenMade) {
    const Date started = utcDate(2024, 5, 1, 10);
    ManualClock clock(started + 1500ms);
    // The clock is read at construction for finishedAt, so a new report already has a duration of
    // 1.5 s.
    const ImportRunReport report("5E0F0D0C-6B5A-4F3E-8D2C-1B0A99887766", started, clock);
    EXPECT_EQ(report.runID(), "5E0F0D0C-6B5A-4F3E-8D2C-1B0A99887766");
    EXPECT_EQ(report.startedAt, started);
    EXPECT_EQ(report.finishedAt, started + 1500ms);
    EXPECT_DOUBLE_EQ(report.duration(), 1.5);
    for (std::int64_t counter : {report.groupsScanned, report.groupsSkipped, report.itemsFinished, report.itemsSkipped,
                                 report.assetsSeen, report.alreadyRecorded, report.alreadyPresent, report.excluded,
                                 report.videosSkipped, report.bytesTransferred}) {
        EXPECT_EQ(counter, 0);
    }
    EXPECT_EQ(report.itemsToCheck, std::nullopt);
    EXPECT_TRUE(report.groups.empty() && report.imported.empty() && report.warnings.empty() &&
                report.failures.empty() && report.groupFailures.empty());
    EXPECT_FALSE(report.stoppedEarly || report.fullScanCompleted || report.dryRun || report.planOnly);

    ImportRunReport early = report;
    early.finishedAt = started - 250ms;
    // duration is finishedAt minus startedAt in seconds and can be negative.
    EXPECT_DOUBLE_EQ(early.duration(), -0.25);
}

TEST(ImportEventTest, CasesCarryTheirLabelledPayloads) {
    const AssetGroup day = group("100_0501", utcDate(2024, 5, 1), std::nullopt);
    // The folder's missing estimate passes through as an unknown total.
    const ImportEvent checking = ImportEvent::checkingItem(day, 1, day.estimatedAssetCount);
    ASSERT_EQ(checking.caseOf(), ImportEvent::Case::checkingItem);
    EXPECT_EQ(checking.getIf<ImportEvent::CheckingItem>()->total, std::nullopt);

    const CameraAsset file = asset("A.JPG", utcDate(2024, 5, 1));
    const ImportEvent started = ImportEvent::downloading(file, std::nullopt);
    const ImportEvent moving = ImportEvent::downloading(file, TransferProgress{512, 1024});
    EXPECT_EQ(started.getIf<ImportEvent::Downloading>()->progress, std::nullopt);
    EXPECT_EQ(moving.getIf<ImportEvent::Downloading>()->progress->bytesTransferred, 512);

    const ImportEvent skipped = ImportEvent::skipped(file, SkipReason::alreadyRecorded(LedgerStatus::excluded));
    EXPECT_EQ(skipped.getIf<ImportEvent::Skipped>()->reason, SkipReason::alreadyRecorded(LedgerStatus::excluded));

    const ImportEvent finished = ImportEvent::finished(ImportRunReport("run", utcDate(2024, 5, 1)));
    EXPECT_EQ(finished.getIf<ImportEvent::Finished>()->report.runID(), "run");

    // The cases keep their declared order, so a switch and the variant agree.
    EXPECT_EQ(ImportEvent::listingGroups(ListingProgress::started()).caseOf(), ImportEvent::Case::listingGroups);
    EXPECT_EQ(ImportEvent::overallProgress(1, 2, 0).caseOf(), ImportEvent::Case::overallProgress);
    EXPECT_EQ(ImportEvent::stoppedEarly(day).caseOf(), ImportEvent::Case::stoppedEarly);
    EXPECT_EQ(ImportEvent::cameraPowerOff(CameraPowerOff::turnedOff()).caseOf(), ImportEvent::Case::cameraPowerOff);
    EXPECT_EQ(ImportEvent::preparingDestination().caseOf(), ImportEvent::Case::preparingDestination);
    EXPECT_EQ(ImportEvent::poweringOffCamera().caseOf(), ImportEvent::Case::poweringOffCamera);
    // Seventeen alternatives; this fails whenever a case is added or removed.
    EXPECT_EQ(std::variant_size_v<ImportEvent::Value>, 17u);
}

}  // namespace tavo::testing

namespace tavo::testing {

TEST(ImportRunHelpersTest, SelectionSummary) {
    // Builds a day selection of May 1 through May n.
    const auto days = [](int n) {
        std::set<DayKey> set;
        for (int i = 1; i <= n; ++i) set.insert(DayKey{2024, 5, i});
        return ImportSelection::days(set);
    };
    EXPECT_EQ(ImportRunHelpers::selectionSummary(std::nullopt), "none");
    EXPECT_EQ(ImportRunHelpers::selectionSummary(ImportSelection::everything()), "everything");
    EXPECT_EQ(ImportRunHelpers::selectionSummary(ImportSelection::from(utcDate(2024, 5, 1, 14, 30))),
              "from 2024-05-01 14:30:00 +0000");
    EXPECT_EQ(ImportRunHelpers::selectionSummary(days(1)), "1 day (2024-05-01)");
    EXPECT_EQ(ImportRunHelpers::selectionSummary(ImportSelection::days({})), "0 days ()");
    EXPECT_EQ(ImportRunHelpers::selectionSummary(days(5)),
              "5 days (2024-05-01, 2024-05-02, 2024-05-03, 2024-05-04, 2024-05-05)");
    // Beyond five days, only the first five are listed, followed by an ellipsis, while the count
    // stays exact.
    EXPECT_EQ(ImportRunHelpers::selectionSummary(days(6)),
              "6 days (2024-05-01, 2024-05-02, 2024-05-03, 2024-05-04, 2024-05-05, …)");
}

TEST(ImportRunHelpersTest, SortedNewestFirstOnlyWhenEveryFolderHasADate) {
    const auto g = [](const char* name, std::optional<Date> date) {
        return AssetGroup{AssetGroup::ID{name}, name, date, std::nullopt};
    };
    const std::vector<AssetGroup> dated = {g("a", utcDate(2024, 1, 1)), g("b", utcDate(2024, 3, 1)),
                                           g("c", utcDate(2024, 1, 1)), g("d", utcDate(2024, 2, 1))};
    std::vector<std::string> names;
    for (const auto& group : ImportRunHelpers::sortedNewestFirst(dated)) names.push_back(group.name);
    // Newest first; a and c share a date and keep their input order.
    EXPECT_EQ(names, (std::vector<std::string>{"b", "d", "a", "c"}));

    std::vector<AssetGroup> mixed = dated;
    mixed.push_back(g("undated", std::nullopt));
    // A single undated folder leaves the whole list in its input order.
    EXPECT_EQ(ImportRunHelpers::sortedNewestFirst(mixed), mixed);
}

TEST(ImportRunHelpersTest, IsWantedAppliesDaysCutoffAndSelection) {
    const Calendar berlinCalendar("Europe/Berlin");
    const AssetGroup folder{AssetGroup::ID{"f"}, "f", *berlinCalendar.date({2024, 3, 31, 0, 30, 0, 0}), 3};
    const AssetGroup undated{AssetGroup::ID{"u"}, "u", std::nullopt, 3};
    // excluding holds March 31 as an excluded day.
    const ScanState excluding{"c", "d", std::nullopt, std::nullopt, {DayKey{2024, 3, 31}}};
    // An undated folder is wanted despite an excluded day, a far cutoff and an empty day
    // selection.
    EXPECT_TRUE(ImportRunHelpers::isWanted(undated, excluding, utcDate(2030, 1, 1), ImportSelection::days({}), berlinCalendar));
    EXPECT_TRUE(ImportRunHelpers::isWanted(folder, std::nullopt, std::nullopt, std::nullopt, berlinCalendar));
    EXPECT_FALSE(ImportRunHelpers::isWanted(folder, excluding, std::nullopt, std::nullopt, berlinCalendar));
    // In UTC the folder falls on the 30th, which is not excluded.
    EXPECT_TRUE(ImportRunHelpers::isWanted(folder, excluding, std::nullopt, std::nullopt, Calendar::utc()));
    // A cutoff one microsecond after the folder's date rejects it; a cutoff equal to its date
    // accepts it.
    EXPECT_FALSE(ImportRunHelpers::isWanted(folder, std::nullopt, *folder.date + std::chrono::microseconds(1),
                                            std::nullopt, berlinCalendar));
    EXPECT_TRUE(ImportRunHelpers::isWanted(folder, std::nullopt, *folder.date, std::nullopt, berlinCalendar));
    // A day selection that does not name the folder's day rejects it.
    EXPECT_FALSE(ImportRunHelpers::isWanted(folder, std::nullopt, std::nullopt, ImportSelection::days({DayKey{2024, 3, 30}}),
                                            berlinCalendar));
}

TEST(ImportRunHelpersTest, AdvanceProgressCapsFinishedAtTheTotal) {
    ImportRunReport report("run", utcDate(2024, 5, 1));
    std::vector<ImportEvent::OverallProgress> emitted;
    const auto emit = [&](ImportEvent event) { emitted.push_back(*event.getIf<ImportEvent::OverallProgress>()); };

    // Without itemsToCheck the counter still advances, but nothing is emitted.
    ImportRunHelpers::advanceProgress(report, 2, false, emit);
    EXPECT_EQ(report.itemsFinished, 2);
    EXPECT_TRUE(emitted.empty()) << "no total known yet";

    report.itemsToCheck = 4;
    // Zero and negative steps change nothing and emit nothing, even when marked as skipped.
    ImportRunHelpers::advanceProgress(report, 0, true, emit);
    ImportRunHelpers::advanceProgress(report, -3, true, emit);
    EXPECT_TRUE(emitted.empty());
    ImportRunHelpers::advanceProgress(report, 1, true, emit);
    ImportRunHelpers::advanceProgress(report, 5, false, emit);
    ASSERT_EQ(emitted.size(), 2u);
    EXPECT_EQ(emitted[0].finished, 3);
    EXPECT_EQ(emitted[0].total, 4);
    EXPECT_EQ(emitted[0].skipped, 1);
    EXPECT_EQ(emitted[1].finished, 4);
    // Trace: 2 before any total, then 0 and -3 do nothing. A skipped step of 1 emits 3 of 4 with
    // one skip. A step of 5 brings the report to 8 but emits 4, capped at the total.
    EXPECT_EQ(report.itemsFinished, 8);
    EXPECT_EQ(report.itemsSkipped, 1);
}

}  // namespace tavo::testing
