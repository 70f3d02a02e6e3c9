/*
 * Tests how AppLogger composes a line and sends it both to the recording system log and to the
 * day's log file, and checks logDescription's duration text. The fixture pins the clock and time
 * zone and points the logger at an enabled FileLogWriter. TearDown detaches the writer before
 * destroying it.
 */
#include "TavoLogging/AppLogger.hpp"
#include "TavoLogging/Duration.hpp"
#include "LoggingTestSupport.hpp"

#include <clocale>

namespace tavo {
namespace {
using namespace tavo::testing;

class AppLoggerTest : public LoggingFixture {
protected:
    void SetUp() override {
        LoggingFixture::SetUp();
        // 14:05:09 UTC on 7 March is 15:05:09 in Berlin at +0100, the local stamp the golden line
        // expects.
        clock_ = std::make_shared<ManualClock>(utcDate(2025, 3, 7, 14, 5, 9, 123'456));
        AppLogger::setClock(clock_);
        Calendar::setCurrentTimeZone("Europe/Berlin");
        defaults_ = std::make_shared<UserDefaults>(root_ / "defaults.json");
        writer_ = std::make_unique<FileLogWriter>(defaults_, clock_);
        writer_->configure(root_ / "Logs");
        writer_->setEnabled(true);
        // The logger gets a raw pointer, so TearDown clears it before resetting writer_.
        AppLogger::setFileWriter(writer_.get());
    }
    void TearDown() override {
        AppLogger::setFileWriter(nullptr);
        writer_.reset();
        LoggingFixture::TearDown();
    }

    std::string fileContents() {
        // Flushes the writer's queue so the file holds every line logged so far.
        writer_->flush();
        return readFile(root_ / "Logs" / "pictavo-2025-03-07.log");
    }

    std::shared_ptr<ManualClock> clock_;
    std::shared_ptr<UserDefaults> defaults_;
    std::unique_ptr<FileLogWriter> writer_;
};

TEST_F(AppLoggerTest, GoldenLineByteForByte) {
    const AppLogger logger("store");
    logger.info("Loaded", "module/CameraStore.ext", "load()", 88);

    // The stamp is local time with its offset, the location keeps only the last path component and
    // the line number, and then come the function and the message.
    const std::string expected = "2025-03-07 15:05:09.123456+0100 [CameraStore.ext:88] load() \xE2\x86\x92 Loaded";
    const auto messages = systemLog_->messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].line, expected);
    EXPECT_EQ(messages[0].tag, "com.kelstra.Pictavo/store");
    EXPECT_EQ(messages[0].type, SystemLogType::info);
    // The file line is the same text behind the level label and the category, ending in a newline.
    EXPECT_EQ(fileContents(), "[INFO] [store] " + expected + "\n");
    // Position 10 is the space between the date and the time.
    EXPECT_EQ(expected.find(' ', 0), 10u);
    EXPECT_EQ(expected.substr(31, 2), " [");  // the timestamp is exactly 31 characters
}

TEST_F(AppLoggerTest, LevelsMapToSystemLogTypesAndFileLabels) {
    const AppLogger logger("sync");
    struct Case {
        LogLevel level;
        SystemLogType type;
        const char* label;
    };
    const Case cases[] = {
        {LogLevel::debug, SystemLogType::debug, "DEBUG"},         {LogLevel::info, SystemLogType::info, "INFO"},
        {LogLevel::notice, SystemLogType::defaultType, "NOTICE"}, {LogLevel::warning, SystemLogType::error, "WARNING"},
        {LogLevel::error, SystemLogType::error, "ERROR"},         {LogLevel::critical, SystemLogType::fault, "CRITICAL"},
        {LogLevel::fault, SystemLogType::fault, "FAULT"},
    };
    // log is given the label as the message, so each file line can be matched to its case.
    for (const Case& c : cases) logger.log(c.level, c.label, "f.cpp", "run()", 1);
    logger.warning("w", "f.cpp", "run()", 2);
    logger.critical("c", "f.cpp", "run()", 3);

    const auto messages = systemLog_->messages();
    ASSERT_EQ(messages.size(), std::size(cases) + 2);
    std::istringstream file(fileContents());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(messages[i].type, cases[i].type) << cases[i].label;
        std::string line;
        std::getline(file, line);
        EXPECT_TRUE(line.starts_with(std::string("[") + cases[i].label + "] [sync] ")) << line;
    }
    // The two convenience calls land after the seven cases: warning maps to error and critical to
    // fault.
    EXPECT_EQ(messages[7].type, SystemLogType::error);
    EXPECT_EQ(messages[8].type, SystemLogType::fault);
}

TEST_F(AppLoggerTest, DisabledSystemLogTypeStillReachesTheFile) {
    // Only the system log drops debug; the file writer applies no such filter.
    systemLog_->disable(SystemLogType::debug);
    AppLogger("sync").debug("quiet", "f.cpp", "run()", 1);
    EXPECT_TRUE(systemLog_->messages().empty());
    EXPECT_NE(fileContents().find("[DEBUG] [sync] "), std::string::npos);
}

TEST_F(AppLoggerTest, MultiLineMessageIsOneSystemLogMessageAndSeveralFileLines) {
    AppLogger("sync").error("first\nsecond", "f.cpp", "run()", 1);
    ASSERT_EQ(systemLog_->messages().size(), 1u);
    // The newline stays inside the single system-log message.
    EXPECT_TRUE(systemLog_->messages()[0].line.ends_with("first\nsecond"));
    const std::string contents = fileContents();
    // In the file, the second part becomes a line with no label or stamp, the kind of line
    // LogGatherer keeps with the record before it.
    EXPECT_TRUE(contents.ends_with(" \xE2\x86\x92 first\nsecond\n")) << contents;
}

TEST_F(AppLoggerTest, BytesThatAreNotUTF8AreRepairedInTheLine) {
    AppLogger("import").info("Pulled DSC\xFF.ARW", "f.cpp", "pull()", 1);
    // The invalid byte is replaced by U+FFFD, so the file stays valid UTF-8 for later reading.
    EXPECT_TRUE(fileContents().ends_with("Pulled DSC\uFFFD.ARW\n"));
}

TEST_F(AppLoggerTest, MacroSuppliesFileAndLine) {
    const AppLogger logger("app");
    // The macro sits on the next line, so its recorded line is one past this one.
    const int line = __LINE__ + 1;
    TAVO_LOG_NOTICE(logger, "start()", "Startup: ready");
    const std::string expected = "[AppLoggerTests.cpp:" + std::to_string(line) + "] start() \xE2\x86\x92 Startup: ready";
    EXPECT_NE(systemLog_->messages().at(0).line.find(expected), std::string::npos);
}

TEST_F(AppLoggerTest, CategoryFromTheFileIdentifier) {
    // With no category, the file's stem is used; an explicit category wins.
    EXPECT_EQ(AppLogger::forFile(std::nullopt, "module/AppServices.ext").category(), "AppServices");
    EXPECT_EQ(AppLogger::forFile("store", "module/AppServices.ext").category(), "store");
    EXPECT_EQ(AppLogger(AppLogger::subsystem, "menubar").category(), "menubar");
}

TEST(LogDescriptionTest, MillisecondsBelowASecondSecondsFromOne) {
    // Below one second the value is rounded to whole milliseconds, so 0.9996 s shows "1000 ms"
    // instead of switching to seconds. From one second up, seconds are shown with three decimals.
    const std::pair<double, const char*> cases[] = {
        {0.0, "0 ms"},      {0.0004, "0 ms"},        {0.25, "250 ms"},          {0.9996, "1000 ms"},
        {1.0, "1.000 s"},   {61.5, "61.500 s"},      {75.4321, "75.432 s"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(logDescription(seconds), text) << seconds;
    EXPECT_EQ(logDescription(std::chrono::milliseconds{1500}), "1.500 s");
    EXPECT_EQ(logDescription(std::chrono::microseconds{400}), "0 ms");
}

TEST(LogDescriptionTest, IndependentOfTheCLocale) {
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // Tries two locales that use a comma as the decimal separator, and skips when neither is
    // installed.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
        GTEST_SKIP() << "no locale with a decimal comma installed";
    }
    EXPECT_EQ(logDescription(61.5), "61.500 s");
    // Restores the saved numeric locale for later tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
}  // namespace tavo
