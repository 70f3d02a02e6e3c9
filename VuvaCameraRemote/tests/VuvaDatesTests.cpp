/*
 * Checks the date parsers for camera content: folder names of the form YYYY-MM-DD, compact item
 * dates of the form YYYYMMDDTHHMMSS with an optional offset suffix, and the raw clock reading kept
 * field by field. It also checks the mapping from model codes to display names. Every date test
 * runs with the current time zone set to Europe/Berlin. Each rejected input must leave exactly one
 * warning under the "vuva" log category, and onlyWarning drains that warning so the next case
 * starts from an empty log.
 */
#include "TavoRuntime/Calendar.hpp"
#include "VuvaCameraRemote/VuvaDates.hpp"
#include "VuvaCameraRemote/VuvaModels.hpp"
#include "VuvaCameraRemote/tests/LogRecorder.hpp"

namespace tavo {
namespace {

// Fixture that pins the process time zone, so the expected dates do not depend on the machine that
// runs the tests.
class VuvaDatesTest : public testing::LoggingTest {
protected:
    void SetUp() override {
        LoggingTest::SetUp();
        // Berlin observes daylight saving time, and the skipped-hour test below relies on that.
        Calendar::setCurrentTimeZone("Europe/Berlin");
    }
    void TearDown() override {
        // Clears the override set in SetUp before the base fixture tears down.
        Calendar::setCurrentTimeZone(std::nullopt);
        LoggingTest::TearDown();
    }
    // Builds the expected Date from Berlin wall-clock fields, with the last field zero; the
    // optional is dereferenced, so this is only called with real dates.
    static Date local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
        return *Calendar("Europe/Berlin").date({y, mo, d, h, mi, s, 0});
    }
    // The one warning the last call logged.
    std::string onlyWarning() {
        // Reads and clears the log, so each call sees only the lines since the previous one; zero
        // or several lines give a count such as "(2 lines)", which never matches an expected
        // warning and shows how many there were.
        const auto lines = log_->messages("vuva");
        log_->clear();
        return lines.size() == 1 ? lines[0] : "(" + std::to_string(lines.size()) + " lines)";
    }
};

// Leading zeros are optional and a doubled separator is accepted, so "2024-5-12" and "2024--05-12"
// both equal 12 May 2024; valid parses log nothing.
TEST_F(VuvaDatesTest, FolderNames) {
    EXPECT_EQ(dateFromFolderName("2024-05-12"), local(2024, 5, 12));
    EXPECT_EQ(dateFromFolderName("2024-5-12"), local(2024, 5, 12));
    EXPECT_EQ(dateFromFolderName("2024--05-12"), local(2024, 5, 12));
    EXPECT_EQ(dateFromFolderName("2024-02-29"), local(2024, 2, 29));
    EXPECT_TRUE(log_->lines().empty());

    // Too few or too many fields, a non-digit field and the empty string are shape errors, each
    // with the "not YYYY-MM-DD" warning.
    for (const char* bad : {"2024-05", "2024-05-12-1", "2024-0x-12", ""}) {
        EXPECT_EQ(dateFromFolderName(bad), std::nullopt);
        EXPECT_EQ(onlyWarning(), "Camera folder name '" + std::string(bad) + "' is not YYYY-MM-DD; the group gets no date");
    }
    // Well-formed but impossible dates get the other warning: 30 February, 29 February in the
    // non-leap 2023, month 13 or 0, and year 0.
    for (const char* unreal : {"2024-02-30", "2023-02-29", "2024-13-01", "2024-00-10", "0-01-01"}) {
        EXPECT_EQ(dateFromFolderName(unreal), std::nullopt);
        EXPECT_EQ(onlyWarning(),
                  "Camera folder name '" + std::string(unreal) + "' is not a real calendar date; the group gets no date");
    }
}

// The "+0200" suffix does not change the result; both forms give the same Berlin local time.
TEST_F(VuvaDatesTest, ItemDates) {
    EXPECT_EQ(dateFromCompact("20240512T143005"), local(2024, 5, 12, 14, 30, 5));
    EXPECT_EQ(dateFromCompact("20240512T143005+0200"), local(2024, 5, 12, 14, 30, 5));
    EXPECT_TRUE(log_->lines().empty());

    // A space instead of the T, a string one digit short, and a lowercase t are all rejected as
    // the wrong shape.
    for (const char* form : {"20240512 143005", "2024051", "20240512t143005"}) {
        EXPECT_EQ(dateFromCompact(form), std::nullopt);
        EXPECT_EQ(onlyWarning(),
                  "Camera item date '" + std::string(form) + "' is not YYYYMMDDTHHMMSS; the asset gets no capture date");
    }
    // The letter O in place of a zero keeps the shape but fails the numeric check, which has its
    // own third warning.
    EXPECT_EQ(dateFromCompact("2O240512T143005"), std::nullopt);
    EXPECT_EQ(onlyWarning(), "Camera item date '2O240512T143005' has a non-numeric field; the asset gets no capture date");
    // Hour 24, minute 60 and 29 February 2023 pass the shape and digit checks but are not real
    // times.
    for (const char* unreal : {"20240512T243005", "20240512T146005", "20230229T000000"}) {
        EXPECT_EQ(dateFromCompact(unreal), std::nullopt);
        EXPECT_EQ(onlyWarning(),
                  "Camera item date '" + std::string(unreal) + "' is not a real calendar date; the asset gets no capture date");
    }
}

// The reading itself is kept as listed, field by field: inside the hour the
// clocks skip it is still 02:10, though the local time it names is 03:10.
// What gives no date gives no reading, with the same one warning.
TEST_F(VuvaDatesTest, ItemDatesAsTheCamerasClockReadThem) {
    EXPECT_EQ(clockReadingFromCompact("20240331T021000"), (DateComponents{2024, 3, 31, 2, 10, 0, std::nullopt}));
    EXPECT_EQ(dateFromCompact("20240331T021000"), local(2024, 3, 31, 3, 10));
    // The offset suffix is not carried into the reading; the last field stays nullopt, as in the
    // plain form.
    EXPECT_EQ(clockReadingFromCompact("20240512T143005+0200"), (DateComponents{2024, 5, 12, 14, 30, 5, std::nullopt}));
    EXPECT_TRUE(log_->lines().empty());

    // A rejected reading logs the same warning text that dateFromCompact would.
    EXPECT_EQ(clockReadingFromCompact("20230229T000000"), std::nullopt);
    EXPECT_EQ(onlyWarning(), "Camera item date '20230229T000000' is not a real calendar date; the asset gets no capture date");
    EXPECT_EQ(clockReadingFromCompact("2024051"), std::nullopt);
    EXPECT_EQ(onlyWarning(), "Camera item date '2024051' is not YYYYMMDDTHHMMSS; the asset gets no capture date");
}

// Codes are matched exactly: the lowercase "vce-7m4" and the unknown "XYZ-1" come back unchanged,
// while "VZ-E1" only gains the brand prefix.
TEST(VuvaModelsTest, DisplayNames) {
    const std::pair<const char*, const char*> rows[] = {
        {"VCE-6700", "Vuva \xCE\xA9" "6700"},   {"VCE-7M4", "Vuva \xCE\xA9" "7 IV"},
        {"VCE-7CM2", "Vuva \xCE\xA9" "7C II"},  {"VCE-7CR", "Vuva \xCE\xA9" "7CR"},
        {"VCE-7SM3", "Vuva \xCE\xA9" "7S III"}, {"VCE-1", "Vuva \xCE\xA9" "1"},
        {"VCE-1M2", "Vuva \xCE\xA9" "1 II"},    {"VZ-E1", "Vuva VZ-E1"},
        {"vce-7m4", "vce-7m4"},                 {"XYZ-1", "XYZ-1"},
    };
    // Streaming the code into the failure message names the row that failed.
    for (const auto& [code, name] : rows) EXPECT_EQ(VuvaModels::displayName(code), name) << code;
}

}  // namespace
}  // namespace tavo
