// Included first: it names a method `emit`, which Qt's headers define away.
#include "TavoBackend/tests/support/ServiceFixture.hpp"

#include "Pictavo/Models/LogExportReport.hpp"
#include "Pictavo/Models/LoggingModel.hpp"
#include "Pictavo/tests/support/AppTestSupport.hpp"
#include "TavoLogging/AppLogger.hpp"
#include "TavoLogging/FileLogWriter.hpp"
#include "TavoRuntime/ApplicationFolders.hpp"
#include "TavoRuntime/UUID.hpp"
#include "TavoService/tests/EngineTestSupport.hpp"

#include <QSignalSpy>

#include <nlohmann/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tavo::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Scripted service replies. The first answers the announcement of a send with a reference and an
// upload token; the second acknowledges the uploaded archive. Later checks look only at the
// reference.
const char* kTicket = R"({"id":"T-9","reference":"PIC-77","uploadToken":"tok"})";
const char* kReceipt = R"({"id":"T-9","reference":"PIC-77","receivedAt":"2026-12-13T10:00:00Z"})";

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Splits on '\n'. A trailing newline adds no empty last line, and any '\r' stays inside its line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The model over a real engine (fakes behind it), a file writer of its own in
// a private folder, and the loopback HTTPS service of the backend's tests.
class LoggingModelTest : public ServiceFixture {
protected:
    // Each fixture gets a private root under the test home and a temporary folder for the model.
    // It also gets a FileLogWriter with its own defaults file and log folder, installed as
    // AppLogger's writer so that TAVO_LOG lines reach these files.
    LoggingModelTest() {
        root_ = testHome() / ("logging-" + UUID::random().uuidString());
        fs::create_directories(root_ / "tmp");
        writer_ = std::make_unique<FileLogWriter>(std::make_shared<UserDefaults>(root_ / "defaults.json"), Clock::system());
        writer_->configure(root_ / "Logs");
        AppLogger::setFileWriter(writer_.get());
    }
    // Teardown runs in reverse order: first the model, which holds the writer's raw pointer, then
    // the logger's hook, then the writer itself, so nothing logs into a writer that is gone.
    // Errors from removing the root are ignored.
    ~LoggingModelTest() override {
        model_.reset();
        AppLogger::setFileWriter(nullptr);
        writer_.reset();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // The model is built on first use, so a test can change the writer before the model reads it.
    // The device callback returns a fixed description; its first eight characters appear in the
    // send log line.
    LoggingModel& model() {
        if (!model_) {
            LoggingModel::Options options;
            options.writer = writer_.get();
            options.temporaryFolder = root_ / "tmp";
            options.device = [](const std::string&) {
                return DeviceDescription{"AbCdEfGh1234567890", "Test Machine", "12", "en_US"};
            };
            model_ = std::make_unique<LoggingModel>(*engine_.engine, client(), engine_.history, options);
        }
        return *model_;
    }

    // The lines of the log files, as written.
    std::vector<std::string> fileLines() {
        // Flushing first puts any lines still buffered in the writer on disk before the files are
        // read.
        writer_->flush();
        std::vector<std::string> out;
        for (const auto& file : writer_->logFiles()) {
            for (auto& line : lines(readFile(file))) out.push_back(std::move(line));
        }
        return out;
    }

    bool fileHasLine(const std::string& message) {
        for (const auto& line : fileLines()) {
            // Matches the message after the marker that the writer puts in front of it, so the
            // same text elsewhere in a line does not count.
            if (line.find("\u2192 " + message) != std::string::npos) return true;
        }
        return false;
    }

    // Folders left in the model's temporary folder.
    std::vector<std::string> leftovers() {
        std::vector<std::string> names;
        // Only names, and not recursive; the export and send tests expect this list to be empty
        // once they end.
        for (const auto& entry : fs::directory_iterator(root_ / "tmp")) names.push_back(entry.path().filename().string());
        return names;
    }

    // The save panel answers with the given path at once; the result is false if the export never
    // calls back within the loop's time.
    bool exportTo(const fs::path& file) {
        bool done = false;
        model().setSavePanel([file](const std::string&) { return std::optional<fs::path>(file); });
        model().exportLogs([&done] { done = true; });
        return processEventsUntil([&] { return done; });
    }

    // Waits for the send's callback. The return value says whether it came; when sent is given, it
    // receives the callback's value.
    bool sendLogs(const std::string& description, const std::string& email, bool* sent = nullptr) {
        std::optional<bool> answer;
        model().send(description, email, [&answer](bool ok) { answer = ok; });
        const bool finished = processEventsUntil([&] { return answer.has_value(); });
        if (sent != nullptr && answer) *sent = *answer;
        return finished;
    }

    fs::path root_;
    std::unique_ptr<FileLogWriter> writer_;
    EngineFixture engine_;
    std::unique_ptr<LoggingModel> model_;
};

// The model takes its enabled state and enabledAt from the writer when it is built. It counts
// files only on refreshUsage, so the file written before stays uncounted until then.
TEST_F(LoggingModelTest, StartsFromTheWriterWithoutReadingTheDisk) {
    writer_->setEnabled(true);
    TAVO_LOG_NOTICE(AppLogger("test"), "t()", "a line so that a file exists");
    writer_->flush();

    auto& m = model();
    EXPECT_TRUE(m.isEnabled());
    EXPECT_EQ(m.enabledAt(), writer_->enabledAt());
    EXPECT_EQ(m.fileCount(), 0);
    EXPECT_EQ(m.diskUsage(), 0);
    EXPECT_EQ(m.duration(), LogDuration::last2Hours);
    EXPECT_FALSE(m.isExporting());
    EXPECT_FALSE(m.isSending());
    EXPECT_FALSE(m.exportResult());
    EXPECT_FALSE(m.sendResult());

    m.refreshUsage();
    EXPECT_EQ(m.fileCount(), 1);
    EXPECT_GT(m.diskUsage(), 0);
}

// Setting the state the model already has fires no changed signal and logs no switch line.
// Enabling the writer afterwards only lets fileHasLine read the files, and the off line must not
// be in them.
TEST_F(LoggingModelTest, SwitchingToTheCurrentStateChangesAndLogsNothing) {
    auto& m = model();
    QSignalSpy spy(&m, &LoggingModel::changed);
    m.setEnabled(false);
    EXPECT_EQ(spy.count(), 0);
    writer_->setEnabled(true);  // only to look at what was logged
    EXPECT_FALSE(fileHasLine("File logging turned off by the user"));
}

TEST_F(LoggingModelTest, TurningOnWritesTheSwitchAndTheSystemLineFirstAndTurningOffWritesTheLastLine) {
    auto& m = model();
    m.setEnabled(true);
    EXPECT_TRUE(m.isEnabled());
    ASSERT_TRUE(m.enabledAt());
    EXPECT_EQ(m.fileCount(), 1);

    auto written = fileLines();
    ASSERT_GE(written.size(), 2u);
    // The switch line comes first, then the system line, both in the file just created, so turning
    // logging on records itself before anything else.
    EXPECT_THAT(written[0], HasSubstr("setEnabled(_:) \u2192 File logging turned on by the user"));
    EXPECT_THAT(written[1], HasSubstr("\u2192 Pictavo "));
    EXPECT_THAT(written[1], HasSubstr(" on Linux "));
    EXPECT_THAT(written[0], HasSubstr("[logging]"));

    m.setEnabled(false);
    EXPECT_FALSE(m.isEnabled());
    EXPECT_FALSE(m.enabledAt());
    // This line is logged while off, so the off line must still be the last line written.
    TAVO_LOG_NOTICE(AppLogger("test"), "t()", "logged while off");
    written = fileLines();
    EXPECT_THAT(written.back(), HasSubstr("File logging turned off by the user"));
}

TEST_F(LoggingModelTest, DeletingLogsEmptiesTheUsageAndClearsTheExportResult) {
    auto& m = model();
    m.setEnabled(true);
    ASSERT_TRUE(exportTo(root_ / "out.zip"));
    ASSERT_TRUE(m.exportResult());

    // Logging is turned off first because turning off writes a line of its own. After deleteLogs
    // no file remains and the earlier export result is cleared.
    m.setEnabled(false);  // so nothing is logged after the deletion
    m.deleteLogs();
    EXPECT_EQ(m.fileCount(), 0);
    EXPECT_EQ(m.diskUsage(), 0);
    EXPECT_FALSE(m.exportResult());
}

TEST_F(LoggingModelTest, ExportWritesTheZipWithReportAndReplacesAnExistingFile) {
    auto& m = model();
    m.setEnabled(true);
    const fs::path target = root_ / "Pictavo Logs.zip";
    // A file already at the target must be replaced by the zip; it must not make the export fail.
    std::ofstream(target) << "an older file";

    ASSERT_TRUE(exportTo(target));
    ASSERT_TRUE(m.exportResult());
    const auto& result = *m.exportResult();
    ASSERT_EQ(result.caseOf, LoggingModel::ExportResult::Case::saved) << result.message;
    EXPECT_EQ(result.url, target);
    EXPECT_EQ(result.bytes, static_cast<std::int64_t>(fs::file_size(target)));
    // At least the switch line, the system line and the export line were logged before the logs
    // were gathered.
    EXPECT_GE(result.lines, 3);  // switch, system line, export line
    const std::string zip = readFile(target);
    // Zip archives begin with the bytes PK; the report sits inside a folder named for the export.
    EXPECT_EQ(zip.substr(0, 2), "PK");
    EXPECT_THAT(zip, HasSubstr("Pictavo Logs/report.txt"));
    EXPECT_FALSE(m.isExporting());
    // The work folder used to build the zip is removed after saving.
    EXPECT_TRUE(leftovers().empty());
    EXPECT_TRUE(fileHasLine("Exporting last 2 hours of logs to Pictavo Logs.zip"));
    EXPECT_TRUE(fileHasLine("Exported " + std::to_string(result.lines) + " log lines, " + std::to_string(result.bytes) +
                            " bytes, to " + target.string()));
}

// Logging was never turned on, so the span holds no entry. The gatherer's message becomes the
// failure, no file is written, and the work folder is removed.
TEST_F(LoggingModelTest, AnEmptySpanFailsWithTheGatherersTextAndLeavesNoWorkFolder) {
    auto& m = model();
    ASSERT_TRUE(exportTo(root_ / "empty.zip"));
    ASSERT_TRUE(m.exportResult());
    EXPECT_EQ(*m.exportResult(), LoggingModel::ExportResult::failed("There are no log entries in that span."));
    EXPECT_FALSE(fs::exists(root_ / "empty.zip"));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(LoggingModelTest, CancelAtThePanelChangesNothingAndASecondExportShowsNoPanel) {
    auto& m = model();
    m.setEnabled(true);
    int panels = 0;
    // The panel is offered a suggested name that starts with "Pictavo Logs "; returning no path
    // stands for cancel.
    m.setSavePanel([&panels](const std::string& name) {
        ++panels;
        EXPECT_EQ(name.rfind("Pictavo Logs ", 0), 0u);
        return std::optional<fs::path>();
    });
    bool done = false;
    m.exportLogs([&done] { done = true; });
    // A cancel ends without waiting: done is already set before any events are processed, nothing
    // is exporting, no result is stored, and only a log line is left.
    EXPECT_TRUE(done);
    EXPECT_EQ(panels, 1);
    EXPECT_FALSE(m.isExporting());
    EXPECT_FALSE(m.exportResult());
    EXPECT_TRUE(fileHasLine("Export cancelled at the save panel"));

    const fs::path target = root_ / "one.zip";
    m.setSavePanel([&panels, target](const std::string&) {
        ++panels;
        return std::optional<fs::path>(target);
    });
    bool first = false;
    m.exportLogs([&first] { first = true; });
    ASSERT_TRUE(m.isExporting());
    // A second call while an export runs returns at once without showing a panel, so panels stays
    // at two.
    m.exportLogs();  // returns at once while the first one runs
    EXPECT_EQ(panels, 2);
    ASSERT_TRUE(processEventsUntil([&] { return first; }));
}

// This writer was never configured, so there is no log folder. Export, reveal and send each return
// without acting, and send answers false at once.
TEST_F(LoggingModelTest, ExportWithoutALogFolderDoesNothing) {
    FileLogWriter unconfigured(std::make_shared<UserDefaults>(root_ / "other.json"), Clock::system());
    LoggingModel::Options options;
    options.writer = &unconfigured;
    LoggingModel m(*engine_.engine, client(), engine_.history, options);
    int panels = 0;
    m.setSavePanel([&panels](const std::string&) {
        ++panels;
        return std::optional<fs::path>();
    });
    bool revealed = false;
    m.setFolderRevealer([&revealed](const fs::path&) { revealed = true; });
    m.exportLogs();
    m.revealInFinder();
    std::optional<bool> sent;
    m.send("x", "", [&sent](bool ok) { sent = ok; });
    EXPECT_EQ(panels, 0);
    EXPECT_FALSE(revealed);
    EXPECT_EQ(sent, false);
    EXPECT_FALSE(m.isSending());
}

TEST_F(LoggingModelTest, SendTrimsAndCutsTheDescriptionAndReportsTheReference) {
    // Two scripted replies, given in order, one for each request the send makes.
    server.script({Reply::json(201, kTicket), Reply::json(200, kReceipt)});
    auto& m = model();
    m.setEnabled(true);
    // 5000 characters wrapped in whitespace: the model trims them and cuts the text to 4000. An
    // address made only of whitespace counts as no address.
    const std::string description = " \n" + std::string(5000, 'd') + "\n ";
    bool sent = false;
    ASSERT_TRUE(sendLogs(description, "  \n ", &sent));
    EXPECT_TRUE(sent);
    ASSERT_TRUE(m.sendResult());
    EXPECT_EQ(m.sendResult()->caseOf, LoggingModel::SendResult::Case::sent) << m.sendResult()->message;
    EXPECT_EQ(m.sendResult()->reference, "PIC-77");
    EXPECT_GT(m.sendResult()->bytes, 0);
    EXPECT_FALSE(m.isSending());

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const auto announced = nlohmann::json::parse(requests[0].body);
    EXPECT_EQ(announced.at("description").get<std::string>(), std::string(4000, 'd'));
    EXPECT_TRUE(!announced.contains("email") || announced.at("email").get<std::string>().empty());
    // The second request's body is the archive upload; its length is the byte count reported in
    // the result.
    EXPECT_EQ(static_cast<std::int64_t>(requests[1].bodyLength), m.sendResult()->bytes);

    EXPECT_TRUE(leftovers().empty());
    EXPECT_TRUE(fileHasLine("Sending last 2 hours of logs to support"));
    // The device id is logged cut to its first eight characters, and the log says only whether a
    // reply address was given.
    EXPECT_TRUE(fileHasLine("Sending a diagnostic archive: device AbCdEfGh, reply address given = false"));
    EXPECT_TRUE(fileHasLine("Diagnostic archive received by the service: reference PIC-77"));
    EXPECT_TRUE(fileHasLine("Logs sent to support: reference PIC-77, " + std::to_string(m.sendResult()->bytes) + " bytes"));
}

TEST_F(LoggingModelTest, ABlankDescriptionIsSentEmptyAndAnAddressIsTrimmed) {
    server.script({Reply::json(201, kTicket), Reply::json(200, kReceipt)});
    model().setEnabled(true);
    bool sent = false;
    // A description made only of whitespace trims to empty and is still sent; the address loses
    // the whitespace around it.
    ASSERT_TRUE(sendLogs(" \n\t\n ", "  me@example.org\n", &sent));
    EXPECT_TRUE(sent);
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    const auto announced = nlohmann::json::parse(requests[0].body);
    EXPECT_EQ(announced.at("description").get<std::string>(), "");
    EXPECT_EQ(announced.at("email").get<std::string>(), "me@example.org");
    EXPECT_TRUE(fileHasLine("Sending a diagnostic archive: device AbCdEfGh, reply address given = true"));
}

TEST_F(LoggingModelTest, ASendWithNothingToSendFailsBeforeAnyRequest) {
    auto& m = model();
    bool sent = true;
    // Logging was never on, so there is nothing to gather. The send fails with the gatherer's
    // message before any request and leaves no work folder.
    ASSERT_TRUE(sendLogs("It broke", "me@example.org", &sent));
    EXPECT_FALSE(sent);
    EXPECT_EQ(m.sendResult(), LoggingModel::SendResult::failed("There are no log entries in that span."));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(LoggingModelTest, AServiceRefusalIsReportedAndASecondSendWhileOneRunsIsRefused) {
    // A single 500 reply refuses the announcement, so only one request is made.
    server.script({Reply::json(500, R"({"error":"down"})")});
    auto& m = model();
    m.setEnabled(true);
    // A stale result stays visible while a new send runs; it is replaced only when that send ends.
    m.setSendResult(LoggingModel::SendResult::sent("OLD", 1));

    std::optional<bool> first, second;
    m.send("first", "", [&first](bool ok) { first = ok; });
    ASSERT_TRUE(m.isSending());
    // The duration is read when a send starts; the log line checked below still says last 2 hours.
    m.setDuration(LogDuration::everything);  // does not change the running send
    // A second send while one is running answers false at once and does not disturb the first.
    m.send("second", "", [&second](bool ok) { second = ok; });
    EXPECT_EQ(second, false);
    EXPECT_EQ(m.sendResult(), LoggingModel::SendResult::sent("OLD", 1));  // not cleared at the start

    ASSERT_TRUE(processEventsUntil([&] { return first.has_value(); }));
    EXPECT_FALSE(*first);
    ASSERT_TRUE(m.sendResult());
    EXPECT_EQ(m.sendResult()->caseOf, LoggingModel::SendResult::Case::failed);
    EXPECT_FALSE(m.sendResult()->message.empty());
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(fileHasLine("Sending last 2 hours of logs to support"));
    EXPECT_TRUE(fileHasLine("Sending logs to support failed: " + m.sendResult()->message));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(LoggingModelTest, TheArchiveToSendIsPrivateWhileItExistsAndGoneAfterEveryOutcome) {
    // The application's own temporary folder, not the shared one.
    const fs::path work = ApplicationFolders::temporary();
    // The test expects XDG_RUNTIME_DIR to be set; the application's temporary folder is a Pictavo
    // folder inside it.
    ASSERT_EQ(work, fs::path(std::getenv("XDG_RUNTIME_DIR")) / "Pictavo");
    // Masks the permission bits down to the read, write and execute bits, dropping set-id and
    // sticky bits, so the comparisons see only the mode.
    const auto modeOf = [](const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; };
    const auto ownerOnlyFolder = fs::perms::owner_all;
    const auto ownerOnlyFile = fs::perms::owner_read | fs::perms::owner_write;

    const struct {
        const char* name;
        std::vector<Reply> replies;
        bool sent;
    } cases[] = {
        {"received", {Reply::json(201, kTicket), Reply::json(200, kReceipt)}, true},
        {"refused", {Reply::json(500, R"({"error":"down"})")}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.script(c.replies);
        // The device is described after the archive is built and before it is sent.
        std::vector<std::pair<fs::path, fs::perms>> seen;
        LoggingModel::Options options;
        options.writer = writer_.get();
        // The device callback runs between building the archive and sending it, so it records
        // every entry under the work folder, with its mode, at that moment.
        options.device = [&](const std::string&) {
            for (const auto& entry : fs::recursive_directory_iterator(work)) seen.emplace_back(entry.path(), modeOf(entry.path()));
            return DeviceDescription{"AbCdEfGh1234567890", "Test Machine", "12", "en_US"};
        };
        LoggingModel model(*engine_.engine, client(), engine_.history, options);
        model.setEnabled(true);
        std::optional<bool> answer;
        model.send("It broke", "", [&answer](bool ok) { answer = ok; });
        ASSERT_TRUE(processEventsUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, c.sent);

        EXPECT_EQ(modeOf(work), ownerOnlyFolder);
        // Exactly two entries existed: the send's own folder, open only to its owner, and its zip,
        // readable and writable only by its owner.
        ASSERT_EQ(seen.size(), 2u) << "the send's folder and its archive";
        EXPECT_EQ(seen[0].second, ownerOnlyFolder) << seen[0].first;
        EXPECT_EQ(seen[1].first.extension(), ".zip");
        EXPECT_EQ(seen[1].second, ownerOnlyFile) << seen[1].first;
        // Whether the service takes the archive or refuses it, the work folder ends up empty and
        // keeps its owner-only mode.
        EXPECT_TRUE(fs::is_empty(work)) << "removed after the send";
        // Turning logging off here makes the next case's setEnabled(true) a real switch again.
        model.setEnabled(false);
    }
}

// No cameras and the built-in destination; the engine is off because this fixture never enables
// it. The indexes pin the layout: a header, an empty line, the system and logging lines, the
// engine and destination lines, the cameras section, then the recent runs; two of the lines are
// left unchecked. The text ends with a newline and has no carriage return.
TEST_F(LoggingModelTest, ReportWithNoCamerasAndTheBuiltInDestination) {
    std::optional<std::string> report;
    model().reportText(LogDuration::last24Hours, [&report](std::string text) { report = std::move(text); });
    ASSERT_TRUE(processEventsUntil([&] { return report.has_value(); }));
    const auto l = lines(*report);
    ASSERT_GE(l.size(), 17u);
    EXPECT_EQ(l[0], "Pictavo log export");
    EXPECT_EQ(l[1].rfind("Exported: ", 0), 0u);
    EXPECT_EQ(l[2], "Span: Last 24 hours");
    EXPECT_EQ(l[3], "");
    EXPECT_EQ(l[4], LoggingModel::systemSummary());
    EXPECT_EQ(l[5], "File logging on since: off");
    EXPECT_EQ(l[6], "Log files on disk: 0, Zero KB");
    EXPECT_EQ(l[8], "Engine: off");
    EXPECT_EQ(l[9], "Destination: Test Destination [test.destination|default] (built-in default, not chosen)");
    EXPECT_EQ(l[10].rfind("Destination state: ", 0), 0u);
    EXPECT_EQ(l[12], "Cameras:");
    EXPECT_EQ(l[13], "  none");
    EXPECT_EQ(l[14], "");
    EXPECT_EQ(l[15], "Recent runs (newest first):");
    EXPECT_EQ(l[16], "  none");
    EXPECT_EQ(report->back(), '\n');
    EXPECT_EQ(report->find('\r'), std::string::npos);
}

TEST_F(LoggingModelTest, ReportCameraBlockSaysOnlyWhetherSecretsAreSet) {
    auto configuration = makeCameraConfiguration("Garden Cam");
    // Credentials with a username and an empty password. The report states only whether each
    // secret is set, and it must never contain the word secret.
    configuration.credentials = CameraCredentials{"user", "", ""};
    engine_.store->add(ConfiguredCamera{configuration, SyncSettings{}, Date{}});

    std::optional<std::string> report;
    model().reportText(LogDuration::everything, [&report](std::string text) { report = std::move(text); });
    ASSERT_TRUE(processEventsUntil([&] { return report.has_value(); }));
    EXPECT_THAT(*report, HasSubstr("Cameras:\n  Garden Cam\n    identity: " + configuration.identity.ledgerKey() +
                                   "\n    last known endpoint: " + configuration.lastKnownEndpoint->description() +
                                   "\n    include videos: true, pairing: combineRawWithCompanion, review before import: "
                                   "true, sync automatically: false, turn off after import: false\n"
                                   "    trusted host fingerprint set: true, username set: true, password set: false\n\n"
                                   "Recent runs (newest first):\n"));
    EXPECT_THAT(*report, ::testing::Not(HasSubstr("secret")));
}

TEST_F(LoggingModelTest, ReportAddsAStatusLineOnlyForACameraTheEngineHasRead) {
    auto reporting = engine_.registerCamera("Studio");
    engine_.store->add(ConfiguredCamera{makeCameraConfiguration("Attic", "00:11:22:33:44:66"), SyncSettings{}, Date{}});
    CameraStatus status{CameraStatus::Battery{80, std::nullopt, std::nullopt, false, false}, Clock::system()->now()};
    reporting->setStatus(status);
    engine_.engine->setEnabled(true);
    const UUID studio = engine_.store->cameras()[0].id();
    engine_.engine->connect(studio);
    // Waits until the engine has read a status for the connected camera; only that camera gets a
    // last status line.
    ASSERT_TRUE(processEventsUntil([&] { return engine_.engine->cameraStatus(studio).has_value(); }));

    std::optional<std::string> report;
    model().reportText(LogDuration::everything, [&report](std::string text) { report = std::move(text); });
    ASSERT_TRUE(processEventsUntil([&] { return report.has_value(); }));
    const auto l = lines(*report);
    const auto at = [&l](const std::string& line) {
        return static_cast<std::size_t>(std::find(l.begin(), l.end(), line) - l.begin());
    };
    const std::size_t studioAt = at("  Studio");
    const std::size_t atticAt = at("  Attic");
    const std::size_t runsAt = at("Recent runs (newest first):");
    ASSERT_LT(studioAt, atticAt);
    ASSERT_LT(atticAt, runsAt);
    // Studio takes six lines: name, identity, endpoint, settings, secrets, then the status. Attic
    // has no status, so its five lines are followed by the empty line before the runs.
    EXPECT_EQ(atticAt - studioAt, 6u);  // six lines for the camera with a status
    EXPECT_EQ(runsAt - atticAt, 6u);    // five lines, then the empty line
    EXPECT_EQ(l[studioAt + 5].rfind("    last status: " + status.description() + ", read ", 0), 0u) << l[studioAt + 5];
    EXPECT_THAT(*report, HasSubstr("Engine: on\n"));
}

TEST(LogExportReportRuns, RunBlockWritesKindOutcomeCountsAndDuration) {
    // A fixed start; each case sets its end that many seconds later, converted to microseconds.
    const Date start = dateFromSecondsSince1970(1'765'000'000);
    // The durations show how they are rounded: 89.6 s is cut to 89 s, 90 s switches to minutes as
    // 1.5 min, and 0.4 s reads as under a second. stoppedEarly adds its own suffix.
    const struct {
        RunRecord::Kind kind;
        RunRecord::Outcome outcome;
        double seconds;
        bool stoppedEarly;
        const char* firstEnd;
        const char* secondEnd;
    } cases[] = {
        {RunRecord::Kind::import, RunRecord::Outcome::finished(), 30, false, "  import  Cam \u2192 Dest  finished", ", took 30 s"},
        {RunRecord::Kind::sync, RunRecord::Outcome::cancelled(), 89.6, true, "  sync  Cam \u2192 Dest  cancelled",
         ", took 89 s, stopped early"},
        {RunRecord::Kind::revert, RunRecord::Outcome::failed("Disk full"), 90, false,
         "  revert  Cam \u2192 Dest  failed: Disk full", ", took 1.5 min"},
        {RunRecord::Kind::sync, RunRecord::Outcome::finished(), 0.4, false, "  sync  Cam \u2192 Dest  finished",
         ", took under a second"},
    };
    for (const auto& c : cases) {
        RunRecord run("r", c.kind, "k", "Cam", "d", "Dest", start,
                      start + std::chrono::microseconds(static_cast<std::int64_t>(c.seconds * 1e6)), c.outcome);
        run.imported = 3;
        run.alreadyPresent = 1;
        run.alreadyRecorded = 2;
        run.excluded = 4;
        run.kept = 9;
        run.removed = 8;
        run.warnings = 5;
        run.failures = 6;
        run.bytesTransferred = 2'000'000;
        run.stoppedEarly = c.stoppedEarly;
        // The block has two lines. The first ends with the kind, camera, destination and outcome.
        // The second lists the counts in a fixed order, then the bytes in MB (2,000,000 shows as 2
        // MB), then the duration. The kept and removed counts are set but do not appear in the
        // checked line.
        const auto l = lines(LogExportReport::runBlock(run));
        ASSERT_EQ(l.size(), 2u);
        // Only the end of the first line is fixed; whatever comes before it is not checked.
        EXPECT_EQ(l[0].substr(l[0].size() - std::string(c.firstEnd).size()), c.firstEnd);
        EXPECT_EQ(l[1], std::string("    imported 3, already present 1, previously recorded 2, excluded 4, warnings 5, "
                                    "failures 6, 2 MB") + c.secondEnd);
    }
}

}  // namespace
}  // namespace tavo::testing
