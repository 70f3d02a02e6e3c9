/*
 * Tests LogGatherer, which copies dated log files from a logs folder into an output folder and
 * keeps either everything or only the entries stamped inside a span that ends at a given time. It
 * also reports the files written, the count of non-empty lines and the byte count. Each fixture
 * test gets a fresh "Logs" folder and an "out" folder under LoggingFixture's temporary root, and
 * reads the gatherer's progress lines back from the recording system log. The free tests cover
 * timestamp finding and the LogDuration helpers.
 */
#include "TavoLogging/LogGatherer.hpp"
#include "LoggingTestSupport.hpp"

namespace tavo {
namespace {
using namespace tavo::testing;

class LogGathererTest : public LoggingFixture {
protected:
    void SetUp() override {
        LoggingFixture::SetUp();
        logs_ = root_ / "Logs";
        out_ = root_ / "out";
        fs::create_directories(logs_);
    }

    // Names the file "pictavo-<day>.log" as the gatherer expects; the day part is what picks files
    // for a span.
    void logFile(std::string_view day, std::string_view contents) {
        writeFile(logs_ / ("pictavo-" + std::string(day) + ".log"), contents);
    }

    std::vector<std::string> gatheringLogLines() const {
        std::vector<std::string> lines;
        // Keeps only the text after the marker and the space that follows it (four bytes in all),
        // dropping the prefix put before each message.
        for (const auto& message : systemLog_->messages()) lines.push_back(message.line.substr(message.line.find("\xE2\x86\x92 ") + 4));
        return lines;
    }

    fs::path logs_;
    fs::path out_;
};

// now = 2025-03-07 12:00 UTC; lastHour cutoff = 11:00 UTC.
const Date kNow = utcDate(2025, 3, 7, 12);

TEST_F(LogGathererTest, SpanKeepsStampedLinesAndTheirContinuations) {
    logFile("2025-03-07",
            "orphan continuation before any stamp\n"
            "another untimed line\n"
            "[INFO] [app] 2025-03-07 10:59:59.999999+0000 [a.cpp:1] f() \xE2\x86\x92 too old\n"
            "  its continuation\n"
            "[INFO] [app] 2025-03-07 11:00:00.000000+0000 [a.cpp:2] f() \xE2\x86\x92 exactly at the cutoff\n"
            "  continuation kept\n"
            "\n"
            "[INFO] [app] 2025-03-07 20:30:00.000000+0900 [a.cpp:3] f() \xE2\x86\x92 other zone, 11:30 UTC\n"
            "[INFO] [app] 2025-13-40 10:00:00.000000+0000 [a.cpp:4] f() \xE2\x86\x92 bad stamp follows the line before\n"
            "[INFO] [app] 2025-03-07 19:59:00.000000+0900 [a.cpp:5] f() \xE2\x86\x92 other zone, 10:59 UTC\n"
            "[INFO] [app] 2025-13-40 10:00:00.000000+0000 [a.cpp:6] f() \xE2\x86\x92 dropped with it\n");
    const GatheredLogs gathered = LogGatherer::gather(LogDuration::lastHour, logs_, out_, kNow);
    const fs::path output = out_ / "pictavo-2025-03-07.log";
    EXPECT_EQ(gathered.files, std::vector<fs::path>{output});
    EXPECT_EQ(readFile(output),
              "[INFO] [app] 2025-03-07 11:00:00.000000+0000 [a.cpp:2] f() \xE2\x86\x92 exactly at the cutoff\n"
              "  continuation kept\n"
              "[INFO] [app] 2025-03-07 20:30:00.000000+0900 [a.cpp:3] f() \xE2\x86\x92 other zone, 11:30 UTC\n"
              "[INFO] [app] 2025-13-40 10:00:00.000000+0000 [a.cpp:4] f() \xE2\x86\x92 bad stamp follows the line before\n");
    // The four kept lines.
    EXPECT_EQ(gathered.lineCount, 4);
    EXPECT_EQ(gathered.byteCount, static_cast<std::int64_t>(fs::file_size(output)));
}

// In everything mode the file is copied byte for byte, blank line included, but only its three
// non-empty lines are counted. The empty source yields no output file, yet it still counts among
// the files looked at ("2 of 2").
TEST_F(LogGathererTest, EverythingCopiesVerbatimAndCountsNonEmptyLines) {
    const std::string contents = "untimed first\n\nuntimed second\n[INFO] [app] 2020-01-01 00:00:00.000000+0000 x\n";
    logFile("2020-01-01", contents);
    logFile("2025-03-07", "");
    const GatheredLogs gathered = LogGatherer::gather(LogDuration::everything, logs_, out_, kNow);
    EXPECT_EQ(gathered.files, std::vector<fs::path>{out_ / "pictavo-2020-01-01.log"});
    EXPECT_EQ(readFile(out_ / "pictavo-2020-01-01.log"), contents);
    EXPECT_EQ(gathered.lineCount, 3);
    EXPECT_FALSE(fs::exists(out_ / "pictavo-2025-03-07.log"));  // empty copy removed again
    EXPECT_EQ(gatheringLogLines(), (std::vector<std::string>{"Gathering everything from 2 of 2 log files",
                                                             "Gathered 3 lines, " + std::to_string(contents.size()) + " bytes, in 1 files"}));
}

// At 00:20 the cutoff is 23:20 on 2025-03-06, and one day's margin before that day reads files
// from 2025-03-05 on. So 2025-03-04 is skipped even though its line falls inside the span.
TEST_F(LogGathererTest, FilesAreChosenByDayWithOneDaysMargin) {
    // lastHour at 2025-03-07 00:20 UTC: the floor day is 2025-03-05.
    const Date now = utcDate(2025, 3, 7, 0, 20);
    for (const char* day : {"2025-03-04", "2025-03-05", "2025-03-06", "2025-03-07"}) {
        logFile(day, "[INFO] [app] 2025-03-06 23:50:00.000000+0000 x\n");
    }
    const GatheredLogs gathered = LogGatherer::gather(LogDuration::lastHour, logs_, out_, now);
    EXPECT_EQ(gathered.files.size(), 3u);
    EXPECT_FALSE(fs::exists(out_ / "pictavo-2025-03-04.log"));
    EXPECT_EQ(gatheringLogLines().front(), "Gathering last hour from 3 of 4 log files");
}

TEST_F(LogGathererTest, NothingToExport) {
    // An empty logs folder has nothing to export.
    EXPECT_THROW(LogGatherer::gather(LogDuration::everything, logs_, out_, kNow), LogGathererError);
    logFile("2025-03-07", "[INFO] [app] 2025-03-07 09:00:00.000000+0000 old\n");
    try {
        LogGatherer::gather(LogDuration::lastHour, logs_, out_, kNow);
        FAIL() << "expected nothingToExport";
    } catch (const LogGathererError& error) {
        EXPECT_EQ(error.which(), LogGathererError::Case::nothingToExport);
        EXPECT_STREQ(error.what(), "There are no log entries in that span.");
    }
    EXPECT_FALSE(fs::exists(out_ / "pictavo-2025-03-07.log"));
    // An empty result still logs its zero summary and leaves no output file behind.
    EXPECT_EQ(gatheringLogLines().back(), "Gathered 0 lines, 0 bytes, in 0 files");
    // A logs folder that does not exist also throws LogGathererError.
    EXPECT_THROW(LogGatherer::gather(LogDuration::everything, root_ / "missing", out_, kNow), LogGathererError);
    EXPECT_STREQ(LogGathererError(LogGathererError::Case::notConfigured).what(), "Logging has not been set up.");
}

TEST_F(LogGathererTest, GatheringTwiceFailsForEverythingButReplacesInASpan) {
    logFile("2025-03-07", "[INFO] [app] 2025-03-07 11:30:00.000000+0000 x\n");
    LogGatherer::gather(LogDuration::everything, logs_, out_, kNow);
    // A second everything export into the same folder throws because its output already exists,
    // while a span export replaces that output.
    EXPECT_THROW(LogGatherer::gather(LogDuration::everything, logs_, out_, kNow), fs::filesystem_error);
    EXPECT_EQ(LogGatherer::gather(LogDuration::lastHour, logs_, out_, kNow).lineCount, 1);
}

TEST_F(LogGathererTest, FileThatIsNotUTF8Fails) {
    logFile("2025-03-07", "[INFO] [app] 2025-03-07 11:30:00.000000+0000 \xC3\x28\n");
    // Bad bytes in a line surface as filesystem_error, not as LogGathererError.
    EXPECT_THROW(LogGatherer::gather(LogDuration::lastHour, logs_, out_, kNow), fs::filesystem_error);
}

TEST_F(LogGathererTest, OutputFolderThatCannotBeMadeFails) {
    writeFile(root_ / "blocker", "x");
    // "blocker" is a regular file, so the output folder beneath it cannot be created.
    EXPECT_THROW(LogGatherer::gather(LogDuration::everything, logs_, root_ / "blocker" / "out", kNow), fs::filesystem_error);
}

TEST(LogGathererTimestampTest, FindsTheFirstTimestampAnywhereInTheLine) {
    EXPECT_EQ(LogGatherer::findTimestamp("[INFO] [app] 2025-03-07 11:30:00.123456-0130 [x] 2025-01-01 00:00:00.000000+0000"),
              "2025-03-07 11:30:00.123456-0130");
    // Five fractional digits are not enough to match, so the result is empty.
    EXPECT_EQ(LogGatherer::findTimestamp("2025-03-07 11:30:00.12345+0000"), "");
    EXPECT_EQ(LogGatherer::findTimestamp("short"), "");
}

TEST(LogDurationTest, TitlesIntervalsAndRawValues) {
    EXPECT_EQ(title(LogDuration::last15Minutes), "Last 15 minutes");
    EXPECT_EQ(title(LogDuration::everything), "Everything");
    // 604800 seconds is 7 × 24 × 3600.
    EXPECT_EQ(interval(LogDuration::last7Days), std::chrono::seconds{604800});
    EXPECT_EQ(interval(LogDuration::everything), std::nullopt);
    for (const LogDuration duration : kAllLogDurations) EXPECT_EQ(logDurationFromRawValue(rawValue(duration)), duration);
    // A display-style string such as "Last hour" is not a raw value.
    EXPECT_EQ(logDurationFromRawValue("Last hour"), std::nullopt);
}

}  // namespace
}  // namespace tavo
