/*
 * Tests DaySelection and the daychooser edit helpers with the current zone pinned to Berlin, where
 * summer time begins inside the late-March dates used. They cover the defaults, moving a date back
 * by whole days, the ImportSelection made for each mode, equality and hashing, which listed days
 * each mode takes (including the undated day), and the edits that change a single field each. at()
 * builds a local Date to the minute, and day() builds a DaySummary with no bytes or names.
 */
#include "Pictavo/Views/DayChooserContent.hpp"
#include "Pictavo/Views/DaySelection.hpp"

#include <gtest/gtest.h>

namespace tavo {
namespace {

// Every calendar decision here runs in one fixed zone, with a DST change in range.
class DaySelectionTest : public ::testing::Test {
protected:
    void SetUp() override { Calendar::setCurrentTimeZone("Europe/Berlin"); }
    void TearDown() override { Calendar::setCurrentTimeZone(std::nullopt); }

    static Date at(int y, int m, int d, int hour = 0, int minute = 0) {
        DateComponents c;
        c.year = y;
        c.month = m;
        c.day = d;
        c.hour = hour;
        c.minute = minute;
        return *Calendar::current().date(c);
    }
    static DaySummary day(int y, int m, int d, std::int64_t count = 1) { return DaySummary{DayKey{y, m, d}, count, 0, {}}; }
};

// 31 March minus six calendar days is 25 March, taken at 00:00, so the default range covers today
// plus the six days before it.
TEST_F(DaySelectionTest, DefaultsTakeEverythingFromTheStartOfTheDaySixDaysAgo) {
    const auto selection = DaySelection::defaults(at(2026, 3, 31, 15, 42));
    EXPECT_EQ(selection.mode, DaySelection::Mode::everything);
    // Back across the change to summer time: still the start of that day.
    EXPECT_EQ(selection.fromDate, at(2026, 3, 25));
    EXPECT_TRUE(selection.chosenDays.empty());
}

TEST_F(DaySelectionTest, MovedBackKeepsTheTimeOfDayAndCrossesMonths) {
    // 2026 is not a leap year, so 3 March minus 6 steps through 28 February to 25 February. 15
    // January minus 29 steps through 31 December to 17 December. Zero returns the same instant.
    EXPECT_EQ(DaySelection::movedBack(at(2026, 3, 3, 9, 30), 6), at(2026, 2, 25, 9, 30));
    EXPECT_EQ(DaySelection::movedBack(at(2026, 1, 15, 9, 30), 29), at(2025, 12, 17, 9, 30));
    EXPECT_EQ(DaySelection::movedBack(at(2026, 1, 15, 9, 30), 0), at(2026, 1, 15, 9, 30));
}

// The 23:59 time and the chosen set are both stored, but each mode's import reads only its own
// field.
TEST_F(DaySelectionTest, ImportSelectionByMode) {
    DaySelection selection;
    selection.fromDate = at(2026, 5, 10, 23, 59);
    selection.chosenDays = {DayKey{2026, 5, 1}};
    EXPECT_EQ(selection.importSelection(), ImportSelection::everything());
    selection.mode = DaySelection::Mode::fromDate;
    // Only the calendar day counts: the start of that day.
    EXPECT_EQ(selection.importSelection(), ImportSelection::from(at(2026, 5, 10)));
    selection.mode = DaySelection::Mode::days;
    EXPECT_EQ(selection.importSelection(), ImportSelection::days({DayKey{2026, 5, 1}}));
}

// Equality does not ignore fields the current mode leaves unused. A copy must hash equal to its
// source.
TEST_F(DaySelectionTest, EqualityComparesEveryFieldWhateverTheMode) {
    DaySelection a;
    DaySelection b;
    EXPECT_EQ(a, b);
    b.chosenDays = {DayKey{2026, 1, 1}};
    EXPECT_NE(a, b);  // mode everything, yet the chosen days differ
    b = a;
    b.fromDate = at(2020, 1, 1);
    EXPECT_NE(a, b);
    EXPECT_EQ(std::hash<DaySelection>()(a), std::hash<DaySelection>()(DaySelection(a)));
}

// DayKey{1,1,1} is the undated key. In fromDate mode it fails because its date lies before 10 May
// 2026, while days mode takes it whenever it is in the chosen set.
TEST_F(DaySelectionTest, WhichListedDaysAreTaken) {
    const DayKey undated{1, 1, 1};
    DaySelection selection;
    selection.fromDate = at(2026, 5, 10, 23, 59);
    selection.chosenDays = {DayKey{2026, 5, 9}, undated};
    const struct {
        DaySelection::Mode mode;
        DayKey day;
        bool taken;
    } cases[] = {
        {DaySelection::Mode::everything, DayKey{2026, 5, 9}, true},
        {DaySelection::Mode::everything, undated, true},
        {DaySelection::Mode::fromDate, DayKey{2026, 5, 10}, true},  // 23:59 still takes its whole day
        {DaySelection::Mode::fromDate, DayKey{2026, 5, 11}, true},
        {DaySelection::Mode::fromDate, DayKey{2026, 5, 9}, false},
        {DaySelection::Mode::fromDate, undated, false},
        {DaySelection::Mode::days, DayKey{2026, 5, 9}, true},
        {DaySelection::Mode::days, DayKey{2026, 5, 10}, false},
        {DaySelection::Mode::days, undated, true},
    };
    for (const auto& c : cases) {
        selection.mode = c.mode;
        EXPECT_EQ(selection.includes(c.day), c.taken) << static_cast<int>(c.mode) << " " << c.day.description();
    }
}

// 1 January 2000 is later than the undated day's date, so that day is excluded. Setting fromDate
// to exactly the undated date lets it in.
TEST_F(DaySelectionTest, UndatedDayIsTakenFromADateOnlyWhenThatDateIsNoLater) {
    DaySelection selection;
    selection.mode = DaySelection::Mode::fromDate;
    selection.fromDate = at(2000, 1, 1);
    EXPECT_FALSE(selection.includes(DaySummary::undatedDay));
    selection.fromDate = DaySummary::undatedDay.date(Calendar::current());
    EXPECT_TRUE(selection.includes(DaySummary::undatedDay));
}

// chooseAll replaces the chosen set with the listed days, dropping the unlisted 1 January 2025.
// chooseNone empties the set but keeps the mode and fromDate.
TEST_F(DaySelectionTest, EditsTouchOnlyTheirFields) {
    const std::vector<DaySummary> days{day(2026, 5, 3), day(2026, 5, 2), day(2026, 5, 1)};
    DaySelection selection;
    selection.mode = DaySelection::Mode::days;
    selection.fromDate = at(2026, 4, 1);
    selection.chosenDays = {DayKey{2025, 1, 1}};

    daychooser::chooseAll(selection, days);
    EXPECT_EQ(selection.chosenDays, (std::set<DayKey>{{2026, 5, 3}, {2026, 5, 2}, {2026, 5, 1}}));
    daychooser::toggle(selection, DayKey{2026, 5, 2}, false);
    daychooser::toggle(selection, DayKey{2026, 5, 2}, false);  // twice is still once
    EXPECT_EQ(selection.chosenDays, (std::set<DayKey>{{2026, 5, 3}, {2026, 5, 1}}));
    daychooser::toggle(selection, DayKey{2026, 5, 2}, true);
    EXPECT_EQ(selection.chosenDays.size(), 3u);
    daychooser::chooseNone(selection);
    EXPECT_TRUE(selection.chosenDays.empty());
    EXPECT_EQ(selection.mode, DaySelection::Mode::days);
    EXPECT_EQ(selection.fromDate, at(2026, 4, 1));

    const Date now = at(2026, 5, 20, 14, 5);
    // applyPreset moves now back n days and keeps 14:05. 20 May minus 29 days reaches 21 April,
    // and minus 6 reaches 14 May.
    daychooser::applyPreset(selection, 0, now);
    EXPECT_EQ(selection.fromDate, now);
    daychooser::applyPreset(selection, 6, now);
    EXPECT_EQ(selection.fromDate, at(2026, 5, 14, 14, 5));
    daychooser::applyPreset(selection, 29, now);
    EXPECT_EQ(selection.fromDate, at(2026, 4, 21, 14, 5));
    EXPECT_EQ(selection.mode, DaySelection::Mode::days);  // presets leave the mode

    // pickDate sets fromDate to the start of the given day.
    daychooser::pickDate(selection, 2026, 2, 28);
    EXPECT_EQ(selection.fromDate, at(2026, 2, 28));
}

// Preset 6 sets fromDate to 14 May 08:00, and since whole calendar days count, 14 May is taken and
// 13 May is not: seven days in all.
TEST_F(DaySelectionTest, PresetsTakeTodayAndTheDaysBefore) {
    const std::vector<DayKey> listed{{2026, 5, 20}, {2026, 5, 19}, {2026, 5, 14}, {2026, 5, 13}};
    const Date now = at(2026, 5, 20, 8, 0);
    DaySelection selection;
    selection.mode = DaySelection::Mode::fromDate;
    const auto taken = [&] {
        std::vector<DayKey> days;
        for (const auto& d : listed) {
            if (selection.includes(d)) days.push_back(d);
        }
        return days;
    };
    daychooser::applyPreset(selection, 0, now);
    EXPECT_EQ(taken(), (std::vector<DayKey>{{2026, 5, 20}}));
    daychooser::applyPreset(selection, 6, now);
    EXPECT_EQ(taken(), (std::vector<DayKey>{{2026, 5, 20}, {2026, 5, 19}, {2026, 5, 14}}));
}

}  // namespace
}  // namespace tavo
