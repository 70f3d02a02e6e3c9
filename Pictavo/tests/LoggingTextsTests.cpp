/*
 * Tests the text helpers for log sizes, durations, user-visible character counts, trimming, the
 * usage line and relative dates, plus how LogArchive picks a save folder and names an archive.
 * Each test builds its inputs and compares exact strings, or only a prefix where the wording
 * depends on the locale. Dates come from localDate, so "today" and the times in file names are
 * read on the test machine's own clock. The file-name test swaps the process-wide default QLocale
 * and puts the old one back before it returns.
 */
#include "Pictavo/Models/LogArchive.hpp"
#include "Pictavo/Models/LoggingTexts.hpp"
#include "Pictavo/tests/support/AppTestSupport.hpp"

#include <QDateTime>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace tavo::testing {
namespace {

// Builds the instant from local wall-clock fields, so localDate(2026, 3, 2, 9, 7) is 09:07 on this
// machine in any time zone.
Date localDate(int y, int m, int d, int hh, int mm, int ss = 0) {
    const QDateTime dt(QDate(y, m, d), QTime(hh, mm, ss), Qt::LocalTime);
    return Date(std::chrono::milliseconds(dt.toMSecsSinceEpoch()));
}

TEST(LoggingTexts, ByteCountsUseDecimalUnitsLikeAFileBrowser) {
    const struct {
        std::int64_t bytes;
        const char* text;
    } cases[] = {{0, "Zero KB"},       {1, "1 byte"},           {999, "999 bytes"},
                 {1000, "1 KB"},        {12'345, "12 KB"},       {3'400'000, "3.4 MB"},
                 {1'250'000'000, "1.25 GB"}};
    for (const auto& c : cases) EXPECT_EQ(byteCountText(c.bytes), c.text) << c.bytes;
}

// Seconds are cut, not rounded: 89.6 gives "89 s", not "90 s". From 90 on, minutes show one
// decimal, so 90/60 = "1.5 min" and 600/60 = "10.0 min". Negative input reads as under a second.
TEST(LoggingTexts, DurationTextSwitchesAtOneSecondAndNinetySeconds) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{-3, "under a second"}, {0.4, "under a second"}, {1, "1 s"},       {30, "30 s"},
                 {89.6, "89 s"},          {90, "1.5 min"},          {600, "10.0 min"}};
    for (const auto& c : cases) EXPECT_EQ(LoggingTexts::durationText(c.seconds), c.text) << c.seconds;
}

TEST(LoggingTexts, CharactersAreCountedAsTheUserSeesThem) {
    EXPECT_EQ(LoggingTexts::characterCount("abc"), 3);
    // A base letter plus a combining mark is three bytes and two code points but counts as one
    // character.
    EXPECT_EQ(LoggingTexts::characterCount("e\xCC\x81"), 1);                   // e + combining acute
    EXPECT_EQ(LoggingTexts::characterCount("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"), 1);  // thumbs up + skin tone
    EXPECT_EQ(LoggingTexts::characterCount(""), 0);

    const std::string long5000(5000, 'x');
    // A string shorter than the limit comes back whole.
    EXPECT_EQ(LoggingTexts::prefixCharacters(long5000, 4000), std::string(4000, 'x'));
    EXPECT_EQ(LoggingTexts::prefixCharacters("short", 4000), "short");
    // A cut never splits a character made of several code points.
    EXPECT_EQ(LoggingTexts::prefixCharacters("ae\xCC\x81z", 2), "ae\xCC\x81");
}

TEST(LoggingTexts, TrimmingRemovesSpacesAndLineBreaksAtBothEndsOnly) {
    // Only the ends are stripped: a string of only whitespace becomes empty, while the inner
    // newline in "two\nlines" stays.
    EXPECT_EQ(LoggingTexts::trimmed("  \n\t \r\n"), "");
    EXPECT_EQ(LoggingTexts::trimmed("\n  two\nlines  \n"), "two\nlines");
}

TEST(LoggingTexts, UsageLineFollowsSwitchStartTimeAndFileCount) {
    const Date now = localDate(2026, 12, 13, 16, 0);
    const Date today = localDate(2026, 12, 13, 9, 7);
    // The separator is a middle dot with a space on each side.
    const std::string dot = " \u00B7 ";
    EXPECT_EQ(LoggingTexts::usageLine(false, std::nullopt, 0, 0, now), "No log files on this computer");
    EXPECT_EQ(LoggingTexts::usageLine(false, std::nullopt, 1, 2048, now), "Logging is off" + dot + "2 KB in 1 file");
    // On but with no known start time reads as off.
    EXPECT_EQ(LoggingTexts::usageLine(true, std::nullopt, 3, 0, now), "Logging is off" + dot + "Zero KB in 3 files");
    // Only the prefix and the tail are checked, because the time between them follows the locale.
    const std::string on = LoggingTexts::usageLine(true, today, 0, 0, now);
    EXPECT_EQ(on.rfind("Logging since today at ", 0), 0u) << on;
    EXPECT_NE(on.find(dot + "Zero KB in 0 files"), std::string::npos) << on;
}

TEST(LoggingTexts, RelativeDatesNameTodayAndYesterdayInTheChosenCase) {
    const Date now = localDate(2026, 3, 2, 10, 0);
    // The flag chooses the case: false gives "today", true gives "Yesterday". 23:10 on the
    // previous day counts as yesterday even though it is under eleven hours before now.
    EXPECT_EQ(LoggingTexts::relativeDate(localDate(2026, 3, 2, 9, 7), now, false).rfind("today at ", 0), 0u);
    EXPECT_EQ(LoggingTexts::relativeDate(localDate(2026, 3, 1, 23, 10), now, true).rfind("Yesterday at ", 0), 0u);
    const std::string older = LoggingTexts::relativeDate(localDate(2026, 2, 20, 8, 0), now, false);
    // Searching for "oday" rules out both "Today" and "today". An older date falls back to a form
    // that includes the year.
    EXPECT_EQ(older.find("oday"), std::string::npos);
    EXPECT_NE(older.find("2026"), std::string::npos) << older;
}

TEST(LogArchiveName, TheSavePanelOpensInDocumentsOrElseInHome) {
    namespace fs = std::filesystem;
    const fs::path home = testHome() / "save-panel-home";
    fs::create_directories(home);
    const fs::path documents = home / "Documents";
    // Documents is used only if it exists as a folder; a path that is missing or empty falls back
    // to home.
    EXPECT_EQ(LogArchive::saveFolder(documents, home), home) << "no Documents folder";
    EXPECT_EQ(LogArchive::saveFolder({}, home), home) << "no Documents location at all";
    // A regular file at the Documents path must not count as a folder.
    std::ofstream(documents) << "a file, not a folder";
    EXPECT_EQ(LogArchive::saveFolder(documents, home), home);
    // The file has to go before a folder can be made at the same path.
    fs::remove(documents);
    fs::create_directories(documents);
    EXPECT_EQ(LogArchive::saveFolder(documents, home), documents);
    fs::remove_all(home);
}

TEST(LogArchiveName, UsesTwentyFourHourLocalTimeWithADotWhateverTheLocale) {
    // Keeps the current default so later tests in the process get their locale back.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));  // a 12-hour locale
    // Seconds are dropped, not rounded: 09:07:59 gives "09.07". The dot and the 24-hour clock stay
    // the same even under this 12-hour locale.
    EXPECT_EQ(LogArchive::suggestedFileName(localDate(2026, 3, 1, 9, 7, 59)), "Pictavo Logs 2026-03-01 09.07.zip");
    EXPECT_EQ(LogArchive::suggestedFileName(localDate(2026, 11, 30, 21, 45)), "Pictavo Logs 2026-11-30 21.45.zip");
    QLocale::setDefault(previous);
}

}  // namespace
}  // namespace tavo::testing
