/*
 * Checks DayKey, a year/month/day value: how text parses into it, how it prints, orders, hashes
 * and codes to JSON, and how it maps to and from moments in a calendar. The parse table fixes
 * exactly which spellings are accepted and which are refused. The fixture near the end sets a
 * process-wide current time zone that each calendar test relies on, then clears it.
 */
#include "TavoCore/DayKey.hpp"
#include "TavoCore/tests/JsonTestSupport.hpp"
#include "TavoRuntime/JSONCoding.hpp"

#include "TavoRuntime/ISO8601.hpp"

#include <gtest/gtest.h>

#include <set>

namespace tavo {
namespace {

// One table row: the input text, and either the DayKey it must yield or nullopt when the text must
// be refused.
struct DayKeyParseCase {
    const char* text;
    std::optional<DayKey> expected;
};

class DayKeyParseTest : public ::testing::TestWithParam<DayKeyParseCase> {};

// Each failure streams the text, so the failing row is visible in the output.
TEST_P(DayKeyParseTest, ReadsOrRefuses) {
    const DayKeyParseCase& c = GetParam();
    EXPECT_EQ(DayKey::parse(c.text), c.expected) << "text: [" << c.text << "]";
}

// The accepted rows show several rules. Empty pieces between dashes are skipped, so a leading,
// trailing or doubled dash still gives 2024-03-07. A plus sign may precede each number. The day is
// checked only against 1–31, so 2023-02-31 is kept. Years reach INT64_MAX, and one past it is
// refused. Spaces, other separators, two or four pieces, a lone sign, an empty string, or a year
// spelled with non-ASCII code points are all refused.
INSTANTIATE_TEST_SUITE_P(Table, DayKeyParseTest,
                         ::testing::Values(DayKeyParseCase{"2024-03-07", DayKey{2024, 3, 7}},
                                           DayKeyParseCase{"2024-3-7", DayKey{2024, 3, 7}},
                                           DayKeyParseCase{"0024-03-07", DayKey{24, 3, 7}},
                                           DayKeyParseCase{"-2024-03-07", DayKey{2024, 3, 7}},
                                           DayKeyParseCase{"2024-03-07-", DayKey{2024, 3, 7}},
                                           DayKeyParseCase{"2024--03-07", DayKey{2024, 3, 7}},
                                           DayKeyParseCase{"+2024-+3-+7", DayKey{2024, 3, 7}},
                                           DayKeyParseCase{"2023-02-31", DayKey{2023, 2, 31}},
                                           DayKeyParseCase{"0-1-1", DayKey{0, 1, 1}},
                                           DayKeyParseCase{"123456-12-31", DayKey{123456, 12, 31}},
                                           DayKeyParseCase{"9223372036854775807-1-1", DayKey{INT64_MAX, 1, 1}},
                                           DayKeyParseCase{"9223372036854775808-1-1", std::nullopt},
                                           DayKeyParseCase{"+-03-07", std::nullopt},
                                           DayKeyParseCase{"2024-+-07", std::nullopt},
                                           DayKeyParseCase{" 2024-03-07", std::nullopt},
                                           DayKeyParseCase{"2024-03-07 ", std::nullopt},
                                           DayKeyParseCase{"2024/03/07", std::nullopt},
                                           DayKeyParseCase{"2024-03-0a", std::nullopt},
                                           DayKeyParseCase{"2024-03", std::nullopt},
                                           DayKeyParseCase{"2024-03-07-01", std::nullopt},
                                           DayKeyParseCase{"2024-00-07", std::nullopt},
                                           DayKeyParseCase{"2024-13-07", std::nullopt},
                                           DayKeyParseCase{"2024-03-00", std::nullopt},
                                           DayKeyParseCase{"2024-03-32", std::nullopt},
                                           DayKeyParseCase{"", std::nullopt},
                                           DayKeyParseCase{"\u0662\u0660\u0662\u0664-03-07", std::nullopt}));

// The year pads to at least four digits, and month and day pad to two; a longer year such as 12345
// prints in full.
TEST(DayKey, DescriptionPadsAndRoundTrips) {
    EXPECT_EQ((DayKey{2024, 3, 7}).description(), "2024-03-07");
    EXPECT_EQ((DayKey{24, 3, 7}).description(), "0024-03-07");
    EXPECT_EQ((DayKey{12345, 11, 30}).description(), "12345-11-30");
    // Each printed form must parse back to the same value, year 0 included.
    for (std::int64_t year : {0, 1, 999, 1970, 2024, 9999}) {
        const DayKey day{year, 12, 31};
        EXPECT_EQ(DayKey::parse(day.description()), day);
    }
}

// Order is by year, then month, then day, so 2023-12-31 sorts before any day of 2024 and std::set
// puts it first.
TEST(DayKey, OrdersByYearMonthDay) {
    EXPECT_LT((DayKey{2023, 12, 31}), (DayKey{2024, 1, 1}));
    EXPECT_LT((DayKey{2024, 1, 31}), (DayKey{2024, 2, 1}));
    EXPECT_GT((DayKey{2024, 2, 1}), (DayKey{2024, 1, 31}));
    EXPECT_LE((DayKey{2024, 2, 1}), (DayKey{2024, 2, 1}));
    const std::set<DayKey> ordered{{2024, 2, 1}, {2023, 12, 31}, {2024, 1, 31}};
    EXPECT_EQ(*ordered.begin(), (DayKey{2023, 12, 31}));
}

TEST(DayKey, EqualDaysHashAlike) {
    EXPECT_EQ(std::hash<DayKey>{}(DayKey{2024, 3, 7}), std::hash<DayKey>{}(DayKey{2024, 3, 7}));
    // Changing any single field makes the values unequal.
    EXPECT_NE((DayKey{2024, 3, 7}), (DayKey{2024, 3, 8}));
    EXPECT_NE((DayKey{2024, 3, 7}), (DayKey{2024, 4, 7}));
    EXPECT_NE((DayKey{2024, 3, 7}), (DayKey{2025, 3, 7}));
}

// JSON decoding does no range check, so month 13 is read as given. A missing day fails with
// keyNotFound, and a month sent as a string fails with typeMismatch.
TEST(DayKeyCoding, RequiresAllThreeIntegersAndNoRange) {
    EXPECT_EQ(decodeFromJSONText<DayKey>(R"({"year":2024,"month":13,"day":7})"), (DayKey{2024, 13, 7}));
    const auto missing = testing::decodingErrorOf<DayKey>(R"({"year":2024,"month":3})");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->kind(), DecodingError::Kind::keyNotFound);
    const auto text = testing::decodingErrorOf<DayKey>(R"({"year":2024,"month":"3","day":7})");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->kind(), DecodingError::Kind::typeMismatch);
    EXPECT_EQ(testing::roundTrip(DayKey{2024, 3, 7}), (DayKey{2024, 3, 7}));
}

// Sets the current zone to New York before each test and clears it afterward, so the zone does not
// leak into later tests.
class DayKeyCalendarTest : public ::testing::Test {
protected:
    void SetUp() override { Calendar::setCurrentTimeZone("America/New_York"); }
    void TearDown() override { Calendar::setCurrentTimeZone(std::nullopt); }
};

// 03:30Z on the 8th is 22:30 on the 7th in New York (UTC−5 in early March) but 12:30 on the 8th in
// Tokyo (UTC+9). The same moment therefore falls on different days.
TEST_F(DayKeyCalendarTest, LateEveningFallsOnTheCalendarsDay) {
    const Date lateEvening = *parseISO8601("2024-03-08T03:30:00Z");  // 22:30 on the 7th in New York
    EXPECT_EQ(DayKey::from(lateEvening, Calendar::current()), (DayKey{2024, 3, 7}));
    EXPECT_EQ(DayKey::from(lateEvening, Calendar("Asia/Tokyo")), (DayKey{2024, 3, 8}));
}

// date() uses the current zone: midnight on 7 March in New York is 05:00Z.
TEST_F(DayKeyCalendarTest, FirstMomentIsTheStartOfTheDayInTheCurrentZone) {
    const DayKey day{2024, 3, 7};
    const Date start = day.date();
    EXPECT_EQ(start, *parseISO8601("2024-03-07T05:00:00Z"));
    EXPECT_EQ(DayKey::from(start, Calendar::current()), day);
}

TEST_F(DayKeyCalendarTest, ImpossibleDayFallsBackWithoutFailing) {
    // 31 February rolls over by the calendar's own rule; it is passed through.
    EXPECT_EQ(DayKey::from((DayKey{2023, 2, 31}).date(), Calendar::current()), (DayKey{2023, 3, 3}));
    // A year too large for the calendar makes date() return distantPast() instead of throwing.
    EXPECT_EQ((DayKey{INT64_MAX, 1, 1}).date(), distantPast());
}

}  // namespace
}  // namespace tavo
