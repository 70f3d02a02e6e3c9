/*
 * Tests FileLogWriter: lines are dropped until it is configured and enabled, go to the UTC day's
 * file, roll over to a new day and prune old day files. It also covers persisting the on/off
 * switch in UserDefaults, listing and deleting files, and retrying a failed open. The fixture
 * clock starts at 12:00 UTC on 7 March 2025, and writers share one defaults file under the test
 * root.
 */
#include "TavoLogging/FileLogWriter.hpp"
#include "LoggingTestSupport.hpp"

#include <nlohmann/json.hpp>

namespace tavo {
namespace {
using namespace tavo::testing;
using std::chrono::seconds;

class FileLogWriterTest : public LoggingFixture {
protected:
    void SetUp() override {
        LoggingFixture::SetUp();
        clock_ = std::make_shared<ManualClock>(utcDate(2025, 3, 7, 12));
        defaults_ = std::make_shared<UserDefaults>(root_ / "defaults.json");
        logs_ = root_ / "Logs";
    }

    std::unique_ptr<FileLogWriter> makeWriter() { return std::make_unique<FileLogWriter>(defaults_, clock_); }
    // Day files are named pictavo-<day>.log inside the logs folder.
    fs::path dayFile(std::string_view day) const { return logs_ / ("pictavo-" + std::string(day) + ".log"); }

    std::shared_ptr<ManualClock> clock_;
    std::shared_ptr<UserDefaults> defaults_;
    fs::path logs_;
};

TEST_F(FileLogWriterTest, LinesBeforeConfigurationOrWhileOffAreDropped) {
    auto writer = makeWriter();
    writer->setEnabled(true);
    // Dropped because no folder is configured yet; the line is not written later either.
    writer->write("INFO", "app", "before configure");
    writer->configure(logs_);
    writer->setEnabled(false);
    writer->write("INFO", "app", "while off");
    writer->setEnabled(true);
    writer->write("INFO", "app", "kept");
    writer->flush();
    // Only the line written while the writer was both configured and enabled reaches the file.
    EXPECT_EQ(readFile(dayFile("2025-03-07")), "[INFO] [app] kept\n");
}

TEST_F(FileLogWriterTest, FirstLineOfADayAppendsAfterTheExistingBytes) {
    fs::create_directories(logs_);
    writeFile(dayFile("2025-03-07"), "[INFO] [app] earlier\n");
    auto writer = makeWriter();
    writer->configure(logs_);
    writer->setEnabled(true);
    writer->write("NOTICE", "sync", "later");
    writer->flush();
    // The existing content is kept, and the new line follows it.
    EXPECT_EQ(readFile(dayFile("2025-03-07")), "[INFO] [app] earlier\n[NOTICE] [sync] later\n");
}

TEST_F(FileLogWriterTest, DayIsTheUTCDayAtHandOverAndRollsOver) {
    Calendar::setCurrentTimeZone("Asia/Tokyo");  // local time ahead of UTC
    auto writer = makeWriter();
    writer->configure(logs_);
    writer->setEnabled(true);
    // The local date is already the 8th, but the file is chosen by the UTC day.
    clock_->set(utcDate(2025, 3, 7, 15, 30));  // 8 March 00:30 in Tokyo
    writer->write("INFO", "app", "still the 7th in UTC");
    clock_->set(utcDate(2025, 3, 7, 23, 59, 59, 900'000));
    writer->write("INFO", "app", "last of the 7th");
    // One second into the UTC 8th, the writer switches to a new file.
    clock_->set(utcDate(2025, 3, 8, 0, 0, 1));
    writer->write("INFO", "app", "first of the 8th");
    writer->flush();
    EXPECT_EQ(readFile(dayFile("2025-03-07")), "[INFO] [app] still the 7th in UTC\n[INFO] [app] last of the 7th\n");
    EXPECT_EQ(readFile(dayFile("2025-03-08")), "[INFO] [app] first of the 8th\n");
}

TEST_F(FileLogWriterTest, PruningKeepsThirtyDaysAndOnlyTouchesLogFiles) {
    fs::create_directories(logs_);
    // Mixes real day files with names that only partly fit the pictavo-<day>.log pattern.
    for (const char* name : {"pictavo-2025-03-10.log", "pictavo-2025-03-11.log", "pictavo-2025-04-09.log", "pictavo-backup.log",
                             "pictavo-.log", "notes.log", "pictavo-2025-01-01.txt"}) {
        writeFile(logs_ / name, "x\n");
    }
    // Thirty days before 10 April is 11 March, so the file of 10 March is the only dated one that
    // is too old.
    clock_->set(utcDate(2025, 4, 10, 12));
    auto writer = makeWriter();
    writer->configure(logs_);
    writer->flush();  // configuration prunes on the queue

    std::set<std::string> remaining;
    for (const auto& entry : fs::directory_iterator(logs_)) remaining.insert(entry.path().filename().string());
    // pictavo-.log, whose day is empty, is removed as well, while pictavo-backup.log, notes.log
    // and the .txt file stay.
    EXPECT_EQ(remaining, (std::set<std::string>{"pictavo-2025-03-11.log", "pictavo-2025-04-09.log", "pictavo-backup.log",
                                                "notes.log", "pictavo-2025-01-01.txt"}));
}

TEST_F(FileLogWriterTest, DayChangePrunes) {
    auto writer = makeWriter();
    writer->configure(logs_);
    writer->setEnabled(true);
    writer->write("INFO", "app", "day one");
    // 31 days later is 7 April, and the first write of the new day prunes the 7 March file.
    clock_->advance(std::chrono::hours{24 * 31});
    writer->write("INFO", "app", "a month later");
    writer->flush();
    EXPECT_FALSE(fs::exists(dayFile("2025-03-07")));
    EXPECT_TRUE(fs::exists(dayFile("2025-04-07")));
}

TEST_F(FileLogWriterTest, SwitchPersistsWithTheReferenceDateEpoch) {
    auto writer = makeWriter();
    // A fresh defaults file means off, with no enable date.
    EXPECT_FALSE(writer->isEnabled());
    EXPECT_EQ(writer->enabledAt(), std::nullopt);
    writer->setEnabled(true);
    EXPECT_TRUE(defaults_->boolForKey("Pictavo.fileLoggingEnabled"));
    // The stored instant is seconds since 1970 minus 978,307,200, and a writer that rereads it
    // gets the same instant back.
    EXPECT_DOUBLE_EQ(defaults_->doubleForKey("Pictavo.fileLoggingEnabledAt"), secondsSince1970(clock_->now()) - 978'307'200.0);

    auto reread = makeWriter();
    EXPECT_TRUE(reread->isEnabled());
    EXPECT_EQ(reread->enabledAt(), clock_->now());

    writer->setEnabled(false);
    EXPECT_FALSE(defaults_->boolForKey("Pictavo.fileLoggingEnabled"));
    // Turning off removes the date key instead of storing zero.
    EXPECT_FALSE(defaults_->contains("Pictavo.fileLoggingEnabledAt"));
    EXPECT_EQ(writer->enabledAt(), std::nullopt);
}

TEST_F(FileLogWriterTest, StoredZeroDateReadsAsNone) {
    defaults_->set("Pictavo.fileLoggingEnabled", true);
    // A stored zero is treated like a missing date.
    defaults_->set("Pictavo.fileLoggingEnabledAt", 0.0);
    auto writer = makeWriter();
    EXPECT_TRUE(writer->isEnabled());
    EXPECT_EQ(writer->enabledAt(), std::nullopt);
}

TEST_F(FileLogWriterTest, TurningOffAndOnTheSameDayContinuesTheFile) {
    auto writer = makeWriter();
    writer->configure(logs_);
    writer->setEnabled(true);
    writer->write("INFO", "app", "one");
    writer->setEnabled(false);  // synchronises the open file before returning
    // Readable without a flush, because setEnabled(false) has already synchronised the file.
    EXPECT_EQ(readFile(dayFile("2025-03-07")), "[INFO] [app] one\n");
    writer->setEnabled(true);
    writer->write("INFO", "app", "two");
    writer->flush();
    // Turning back on during the same day appends to the file instead of truncating it.
    EXPECT_EQ(readFile(dayFile("2025-03-07")), "[INFO] [app] one\n[INFO] [app] two\n");
}

TEST_F(FileLogWriterTest, FlushWritesEveryEarlierLineInOrder) {
    auto writer = makeWriter();
    writer->configure(logs_);
    writer->setEnabled(true);
    std::string expected;
    for (int i = 0; i < 500; ++i) {
        writer->write("DEBUG", "import", "line " + std::to_string(i));
        expected += "[DEBUG] [import] line " + std::to_string(i) + "\n";
    }
    writer->flush();
    // All 500 lines arrive in the order of their write calls.
    EXPECT_EQ(readFile(dayFile("2025-03-07")), expected);
}

TEST_F(FileLogWriterTest, ListingSizesAndDeletion) {
    auto writer = makeWriter();
    EXPECT_TRUE(writer->logFiles().empty());
    EXPECT_EQ(writer->totalByteCount(), 0);
    // With no folder configured there is nothing to list or delete.
    writer->deleteAll();  // no folder: only closes

    fs::create_directories(logs_);
    writeFile(logs_ / "pictavo-2025-03-06.log", "12345");
    writeFile(logs_ / "notes.log", "not ours");
    writer->configure(logs_);
    writer->setEnabled(true);
    writer->write("INFO", "app", "x");
    writer->flush();
    // Only pictavo day files are listed, in day order.
    EXPECT_EQ(writer->logFiles(), (std::vector<fs::path>{dayFile("2025-03-06"), dayFile("2025-03-07")}));
    // 5 bytes from the older file plus 15 for "[INFO] [app] x\n", 20 in all.
    EXPECT_EQ(writer->totalByteCount(), 5 + static_cast<std::int64_t>(std::string("[INFO] [app] x\n").size()));

    writer->deleteAll();
    EXPECT_TRUE(writer->logFiles().empty());
    EXPECT_TRUE(fs::exists(logs_ / "notes.log"));
    // Deletion keeps the switch on, and the next write creates the day's file again.
    EXPECT_TRUE(writer->isEnabled());
    writer->write("INFO", "app", "again");
    writer->flush();
    EXPECT_EQ(readFile(dayFile("2025-03-07")), "[INFO] [app] again\n");
}

TEST_F(FileLogWriterTest, DayOfAFileName) {
    EXPECT_EQ(FileLogWriter::day("/x/pictavo-2025-03-07.log"), "2025-03-07");
    EXPECT_EQ(FileLogWriter::day("pictavo-.log"), "");
    EXPECT_EQ(FileLogWriter::day("pictavo-backup.log"), "backup");
    EXPECT_EQ(FileLogWriter::day("notes.log"), std::nullopt);
    EXPECT_EQ(FileLogWriter::day("pictavo-2025-01-01.txt"), std::nullopt);
}

TEST_F(FileLogWriterTest, FailedOpenIsRetriedLaterAndReportedOnce) {
    auto writer = makeWriter();
    writer->configure(logs_);
    writer->setEnabled(true);
    writer->flush();
    // A folder in place of the day file makes every open of it fail.
    fs::create_directory(dayFile("2025-03-07"));  // the day's file cannot be opened
    writer->write("INFO", "app", "lost 1");
    writer->write("INFO", "app", "lost 2");
    writer->flush();
    clock_->advance(seconds{61});
    writer->write("INFO", "app", "lost 3");
    writer->flush();
    const auto reports = systemLog_->messages();
    // Three failed writes spread over 61 seconds produce one error report, naming the file.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].type, SystemLogType::error);
    EXPECT_NE(reports[0].line.find("pictavo-2025-03-07.log"), std::string::npos);

    fs::remove(dayFile("2025-03-07"));
    // The last open attempt was at the current clock time, so this write does not retry the open
    // and its line is lost.
    writer->write("INFO", "app", "too soon");  // throttled: no new attempt yet
    writer->flush();
    clock_->advance(seconds{61});
    writer->write("INFO", "app", "back");
    writer->flush();
    // Lines written while the file could not be opened are not kept; only the line after a
    // successful open appears.
    EXPECT_EQ(readFile(dayFile("2025-03-07")), "[INFO] [app] back\n");
}

}  // namespace
}  // namespace tavo
