/*
 * Tests the daychooser text and selection helpers: the explanation sentence for each purpose,
 * segment titles, "all days" and chosen counts, day titles and row contents. Every case runs with
 * the current zone pinned to New York, so "Today", "Yesterday" and the DST-crossing dates come out
 * the same on any machine. The fixture's at() builds a local Date from calendar fields and day()
 * builds a DaySummary, and the tests pass those to the helpers with the C locale.
 */
#include "Pictavo/Views/DayChooserContent.hpp"

#include <gtest/gtest.h>

namespace tavo {
namespace {

class DayChooserContentTest : public ::testing::Test {
protected:
    // TearDown passes nullopt to undo the pin after each test, so later suites do not run in this
    // zone.
    void SetUp() override { Calendar::setCurrentTimeZone("America/New_York"); }
    void TearDown() override { Calendar::setCurrentTimeZone(std::nullopt); }

    // Dereferences the optional from Calendar::date, so callers must pass fields that form a real
    // local time.
    static Date at(int y, int m, int d, int hour = 0) {
        DateComponents c;
        c.year = y;
        c.month = m;
        c.day = d;
        c.hour = hour;
        return *Calendar::current().date(c);
    }
    static DaySummary day(int y, int m, int d, std::int64_t count, std::int64_t bytes = 0,
                          std::vector<std::string> names = {}) {
        return DaySummary{DayKey{y, m, d}, count, bytes, std::move(names)};
    }
};

// Singular forms are used only for exactly 1. Two summaries of 2 and 1 give "3 items ... 2 days",
// an empty list still gives plural "0 ... 0 days", and 12345 is printed with no digit grouping. In
// sync mode the last argument never appears in the text.
TEST_F(DayChooserContentTest, SyncExplanationCountsItemsAndDaysWithTheirPlurals) {
    const std::string tail =
        " Anything already in Archive is recognised as it is checked and skipped. Days you leave out are remembered and "
        "never asked about again.";
    EXPECT_EQ(daychooser::explanation({day(2026, 1, 2, 1)}, SyncFlowPurpose::sync(), "Archive", "ignored"),
              "1 item on the camera across 1 day." + tail);
    EXPECT_EQ(daychooser::explanation({day(2026, 1, 2, 2), day(2026, 1, 1, 1)}, SyncFlowPurpose::sync(), "Archive", ""),
              "3 items on the camera across 2 days." + tail);
    EXPECT_EQ(daychooser::explanation({}, SyncFlowPurpose::sync(), "Archive", ""), "0 items on the camera across 0 days." + tail);
    EXPECT_EQ(daychooser::explanation({day(2026, 1, 2, 12345)}, SyncFlowPurpose::sync(), "Archive", ""),
              "12345 items on the camera across 1 day." + tail);
}

// Review mode swaps the count sentence for the keep-or-remove wording, names the destination
// inside it, and appends the destination's own sentence unchanged at the end.
TEST_F(DayChooserContentTest, ReviewExplanationEndsWithTheDestinationsOwnSentence) {
    EXPECT_EQ(daychooser::explanation({day(2026, 1, 2, 4)}, SyncFlowPurpose::review("run-1"), "Archive",
                                      "Removed files go to the Trash."),
              "Choose which days to keep. Everything else this import added to Archive is removed, and only that: nothing "
              "that was already there is touched, and anything you have deleted yourself is skipped. Removed files go to "
              "the Trash.");
}

// Only the first two sync titles are checked here; review titles all start with "Keep".
TEST_F(DayChooserContentTest, SegmentTitlesFollowThePurpose) {
    EXPECT_EQ(daychooser::segmentTitles(SyncFlowPurpose::review("r")),
              (std::array<std::string, 3>{"Keep everything", "Keep from a date", "Keep chosen days"}));
    EXPECT_EQ(daychooser::segmentTitles(SyncFlowPurpose::sync())[0], "Everything");
    EXPECT_EQ(daychooser::segmentTitles(SyncFlowPurpose::sync())[1], "From a date");
}

// Days are listed newest first, 5 March down to 1 March. chooseAll turns on all five, and the help
// text then offers the opposite action.
TEST_F(DayChooserContentTest, ChosenDaysRowCountsOnlyListedDays) {
    std::vector<DaySummary> days;
    for (int d = 5; d >= 1; --d) days.push_back(day(2026, 3, d, 1));
    DaySelection selection;
    daychooser::chooseAll(selection, days);
    EXPECT_TRUE(daychooser::allDaysOn(days, selection));
    EXPECT_EQ(daychooser::allDaysHelp(days, selection), "Turn every day off");
    EXPECT_EQ(daychooser::chosenCountText(days, selection), "5 of 5 chosen");

    daychooser::chooseNone(selection);
    daychooser::toggle(selection, DayKey{2026, 3, 5}, true);
    daychooser::toggle(selection, DayKey{2026, 3, 2}, true);
    daychooser::toggle(selection, DayKey{2020, 1, 1}, true);  // not listed: not counted
    EXPECT_FALSE(daychooser::allDaysOn(days, selection));
    EXPECT_EQ(daychooser::allDaysHelp(days, selection), "Turn every day on");
    EXPECT_EQ(daychooser::chosenCountText(days, selection), "2 of 5 chosen");

    // An empty list is never "all days".
    EXPECT_FALSE(daychooser::allDaysOn({}, selection));
    EXPECT_EQ(daychooser::chosenCountText({}, selection), "0 of 0 chosen");
}

// Midnight on 9 March follows the 23-hour day of 8 March, so stepping back 24 hours would land on
// 7 March 23:00. "Yesterday" must come from calendar days, not elapsed time. Days after now get a
// full weekday title rather than a relative word.
TEST_F(DayChooserContentTest, DayTitles) {
    const Date now = at(2026, 3, 9, 0);  // just after midnight, the day after the DST change
    const QLocale c = QLocale::c();
    EXPECT_EQ(daychooser::dayTitle(DayKey{1, 1, 1}, now, Calendar::current(), c), "Undated");
    EXPECT_EQ(daychooser::dayTitle(DayKey{2026, 3, 9}, now, Calendar::current(), c), "Today");
    EXPECT_EQ(daychooser::dayTitle(DayKey{2026, 3, 8}, now, Calendar::current(), c), "Yesterday");
    EXPECT_EQ(daychooser::dayTitle(DayKey{2026, 3, 7}, now, Calendar::current(), c), "Saturday, 7 March 2026");
    EXPECT_EQ(daychooser::dayTitle(DayKey{2026, 3, 10}, now, Calendar::current(), c), "Tuesday, 10 March 2026");
    // Yesterday across a year's end.
    EXPECT_EQ(daychooser::dayTitle(DayKey{2025, 12, 31}, at(2026, 1, 1, 23), Calendar::current(), c), "Yesterday");
}

// A default selection takes every day, so rows start included at full opacity.
TEST_F(DayChooserContentTest, RowTexts) {
    const Date now = at(2026, 3, 20, 12);
    DaySelection selection;
    const auto rowOf = [&](const DaySummary& d) { return daychooser::row(d, selection, now, Calendar::current(), QLocale::c()); };

    auto one = rowOf(day(2026, 3, 20, 1, 0, {}));
    EXPECT_EQ(one.title, "Today");
    EXPECT_EQ(one.countText, "1 item");
    EXPECT_FALSE(one.filenames.has_value());
    EXPECT_FALSE(one.bytesText.has_value());  // a byte total of 0 shows no line
    EXPECT_TRUE(one.included);
    EXPECT_EQ(one.opacity, 1.0);

    // 2,500,000 bytes shows as "2.5 MB", so sizes use decimal units.
    const auto four = rowOf(day(2026, 3, 2, 4, 2'500'000, {"A.JPG", "B.JPG", "C.ARW", "D.HIF"}));
    EXPECT_EQ(four.filenames, "A.JPG, B.JPG, C.ARW, D.HIF");
    EXPECT_EQ(four.countText, "4 items");
    EXPECT_EQ(four.bytesText, "2.5 MB");

    // From five names on, only the first four are listed, followed by an ellipsis.
    const auto five = rowOf(day(2026, 3, 2, 5, 1, {"A", "B", "C", "D", "E"}));
    EXPECT_EQ(five.filenames, "A, B, C, D, \u2026");
    EXPECT_EQ(five.bytesText, "1 byte");

    // In days mode with nothing chosen, a row is left out and dimmed to 0.55. Its count still
    // reads "0 items".
    selection.mode = DaySelection::Mode::days;
    const auto left = rowOf(day(2026, 3, 2, 0));
    EXPECT_EQ(left.countText, "0 items");
    EXPECT_FALSE(left.included);
    EXPECT_EQ(left.opacity, 0.55);
}

}  // namespace
}  // namespace tavo
