/*
 * Backs the logging settings: it switches file logging through the writer, tracks the log files'
 * count and size, and exports or sends an archive of a chosen span. Each setter stores its value
 * and emits changed() only when that value differs. exportLogs and send copy the span and model
 * facts up front, then build the report and archive in a background task run through tasks_. A
 * completion callback then stores the result, logs it, clears the busy flag and calls done. While
 * isExporting_ or isSending_ is set, a further request of the same kind returns at once.
 */
#include "Pictavo/Models/LoggingModel.hpp"

#include "Pictavo/Models/LogArchive.hpp"
#include "Pictavo/Models/LogExportReport.hpp"
#include "Pictavo/Models/LoggingTexts.hpp"
#include "TavoBackend/DeviceIdentity.hpp"
#include "TavoLogging/AppLogger.hpp"
#include "TavoLogging/FileLogWriter.hpp"
#include "TavoRuntime/ApplicationFolders.hpp"
#include "TavoRuntime/UUID.hpp"
#include "TavoService/SyncEngine.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace tavo {
namespace fs = std::filesystem;
namespace {

const AppLogger& loggingLog() {
    // Allocated once and never deleted, so the logger outlives every other static object.
    static const auto* l = new AppLogger("logging");
    return *l;
}

std::string lowerCaseTitle(std::string_view text) {
    std::string out(text);
    // Each byte goes through std::tolower, so outside the C locale's rules nothing but ASCII
    // letters is expected to change.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string describe(const std::exception& error) { return error.what(); }

// Removes a folder and everything in it when it goes out of scope, whatever
// ended the work inside it.
class RemovedAtExit {
public:
    explicit RemovedAtExit(fs::path folder) : folder_(std::move(folder)) {}
    ~RemovedAtExit() {
        // Removal errors are ignored, so the destructor never throws.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    RemovedAtExit(const RemovedAtExit&) = delete;
    RemovedAtExit& operator=(const RemovedAtExit&) = delete;

private:
    fs::path folder_;
};

}  // namespace

fs::path LoggingModel::workFolder() const {
    // Without a configured temporary folder, the application's temporary folder is used as it is;
    // a configured one is created as a private folder on every call.
    if (temporaryFolder_.empty()) return ApplicationFolders::temporary();
    ApplicationFolders::createPrivateFolder(temporaryFolder_);
    return temporaryFolder_;
}

LoggingModel::LoggingModel(SyncEngine& engine, BackendClient client, std::shared_ptr<RunHistory> history,
                           QObject* parent)
    : LoggingModel(engine, std::move(client), std::move(history), Options{}, parent) {}

LoggingModel::LoggingModel(SyncEngine& engine, BackendClient client, std::shared_ptr<RunHistory> history,
                           Options options, QObject* parent)
    : QObject(parent),
      engine_(engine),
      client_(std::move(client)),
      history_(std::move(history)),
      writer_(options.writer != nullptr ? options.writer : &FileLogWriter::shared()),
      clock_(options.clock ? std::move(options.clock) : Clock::system()),
      temporaryFolder_(std::move(options.temporaryFolder)),
      device_(options.device ? std::move(options.device)
                             : DeviceDescriber([](const std::string& bundleID) { return DeviceIdentity::current(bundleID); })) {
    // The switch state starts from the writer's own state, not from a stored preference.
    isEnabled_ = writer().isEnabled();
    enabledAt_ = writer().enabledAt();
}

LoggingModel::~LoggingModel() = default;

void LoggingModel::setDuration(LogDuration duration) {
    if (duration_ == duration) return;
    duration_ = duration;
    emit changed();
}

void LoggingModel::setSendResult(std::optional<SendResult> result) {
    if (sendResult_ == result) return;
    sendResult_ = std::move(result);
    emit changed();
}

void LoggingModel::setIsExporting(bool value) {
    if (isExporting_ == value) return;
    isExporting_ = value;
    emit changed();
}

void LoggingModel::setIsSending(bool value) {
    if (isSending_ == value) return;
    isSending_ = value;
    emit changed();
}

void LoggingModel::setUsage(std::int64_t files, std::int64_t bytes) {
    if (fileCount_ == files && diskUsage_ == bytes) return;
    fileCount_ = files;
    diskUsage_ = bytes;
    emit changed();
}

void LoggingModel::setEnabled(bool enabled) {
    // Asking for the state already held returns at once, so nothing is logged or emitted twice.
    if (enabled == isEnabled_) return;
    if (enabled) {
        writer().setEnabled(true);
        isEnabled_ = true;
        enabledAt_ = writer().enabledAt();
        // Logged after the switch, so these are the first lines of the new file.
        TAVO_LOG_NOTICE(loggingLog(), "setEnabled(_:)", "File logging turned on by the user");
        TAVO_LOG_INFO(loggingLog(), "setEnabled(_:)", systemSummary());
        // The new file exists only once its first lines are written; the usage
        // below should count it.
        writer().flush();
    } else {
        // Logged before the switch, so the line still reaches the file.
        TAVO_LOG_NOTICE(loggingLog(), "setEnabled(_:)", "File logging turned off by the user");
        writer().setEnabled(false);
        isEnabled_ = false;
        enabledAt_.reset();
    }
    // changed() fires for the switch first; refreshUsage then emits again only if the file count
    // or size differ.
    emit changed();
    refreshUsage();
}

void LoggingModel::refreshUsage() {
    setUsage(static_cast<std::int64_t>(writer().logFiles().size()), writer().totalByteCount());
}

void LoggingModel::deleteLogs() {
    TAVO_LOG_NOTICE(loggingLog(), "deleteLogs()", "Deleting all log files at the user's request");
    writer().deleteAll();
    // A previous export result is dropped along with the files.
    if (exportResult_) {
        exportResult_.reset();
        emit changed();
    }
    refreshUsage();
}

void LoggingModel::revealInFinder() {
    const auto folder = writer().directory();
    // Nothing happens when there is no log folder or no revealer has been set.
    if (!folder || !revealer_) return;
    revealer_(*folder);
}

// done is called right away when an export is already running, when there is no log folder or when
// the save panel is cancelled; otherwise it is called from the completion callback.
void LoggingModel::exportLogs(std::function<void()> done) {
    const auto finish = [&done] {
        if (done) done();
    };
    if (isExporting_) return finish();
    const auto folder = writer().directory();
    if (!folder) return finish();

    std::optional<fs::path> chosen;
    // With no save panel set, chosen stays empty and the export counts as cancelled.
    if (savePanel_) chosen = savePanel_(suggestedFileName(clock_->now()));
    if (!chosen || chosen->empty()) {
        TAVO_LOG_INFO(loggingLog(), "export()", "Export cancelled at the save panel");
        return finish();
    }

    setIsExporting(true);
    // The span and facts are copied now, so changes made during the export do not reach this
    // archive.
    const LogDuration span = duration_;
    TAVO_LOG_NOTICE(loggingLog(), "export()",
                    "Exporting " + lowerCaseTitle(title(span)) + " of logs to " + chosen->filename().string());
    const LogExportReport::ModelFacts facts{enabledAt_, fileCount_, diskUsage_};

    tasks_.run<ExportResult>(
        this,
        [this, span, facts, logFolder = *folder, archive = *chosen](std::stop_token) -> ExportResult {
            try {
                // Flushing first lets the newest lines reach the files before they are gathered.
                writer().flush();
                const Date now = clock_->now();
                const std::string report = LogExportReport::text(span, facts, engine_, history_.get(), now);
                const auto built = LogArchive::build(span, logFolder, report, archive, now, workFolder());
                return ExportResult::saved(archive, built.bytes, built.lines);
            } catch (const std::exception& error) {
                return ExportResult::failed(describe(error));
            }
        },
        [this, done = std::move(done)](ExportResult result) {
            exportResult_ = result;  // every outcome is news, even an equal one
            emit changed();
            if (result.caseOf == ExportResult::Case::saved) {
                TAVO_LOG_NOTICE(loggingLog(), "export()",
                                fmt::format("Exported {} log lines, {} bytes, to {}", result.lines, result.bytes,
                                            result.url.string()));
            } else {
                TAVO_LOG_ERROR(loggingLog(), "export()", "Export failed: " + result.message);
            }
            // The busy flag is cleared only after the result is stored and logged, just before
            // done.
            setIsExporting(false);
            if (done) done();
        });
}

void LoggingModel::send(const std::string& description, const std::string& email, std::function<void(bool)> done) {
    // When busy or without a log folder, done(false) is called at once and nothing runs.
    if (isSending_ || !writer().directory()) {
        if (done) done(false);
        return;
    }
    const fs::path logFolder = *writer().directory();

    setIsSending(true);
    const LogDuration span = duration_;
    TAVO_LOG_NOTICE(loggingLog(), "send(description:email:)",
                    "Sending " + lowerCaseTitle(title(span)) + " of logs to support");
    const LogExportReport::ModelFacts facts{enabledAt_, fileCount_, diskUsage_};

    tasks_.run<SendOutcome>(
        this,
        [this, span, facts, logFolder, description, email](std::stop_token stop) -> SendOutcome {
            // The archive names cameras, addresses, paths and this computer:
            // it is built where only the user can read it, and is gone after
            // the send, whatever its outcome.
            SendOutcome outcome;
            std::optional<RemovedAtExit> removal;
            try {
                const fs::path work = workFolder();
                const fs::path sendFolder = work / ("Pictavo-send-" + UUID::random().uuidString());
                ApplicationFolders::createPrivateFolder(sendFolder);
                // Emplaced only once the send folder exists; from here on the folder and its
                // archive are removed when the task returns, normally or by exception.
                removal.emplace(sendFolder);
                writer().flush();
                const Date now = clock_->now();
                const std::string report = LogExportReport::text(span, facts, engine_, history_.get(), now);
                const fs::path archive = sendFolder / suggestedFileName(now);
                // The archive lives in the send folder, while build gets its own work folder under
                // work beside it.
                const auto built = LogArchive::build(span, logFolder, report, archive, now, work);
                TAVO_LOG_INFO(loggingLog(), "send(description:email:)",
                              fmt::format("Archive built for sending: {} lines, {} bytes", built.lines, built.bytes));

                // The description is trimmed and cut to maximumDescriptionCharacters; the address
                // is only trimmed, and an empty one means no reply address.
                const std::string cleanDescription =
                    LoggingTexts::prefixCharacters(LoggingTexts::trimmed(description), maximumDescriptionCharacters);
                const std::string cleanEmail = LoggingTexts::trimmed(email);

                const DeviceDescription device = device_(client_.identity.bundleID);
                TAVO_LOG_NOTICE(loggingLog(), "send(description:email:)",
                                "Sending a diagnostic archive: device " + device.shortID() +
                                    ", reply address given = " + (cleanEmail.empty() ? "false" : "true"));
                // The stop token is handed on, so a stopped task can end the upload.
                const DiagnosticReceipt receipt =
                    client_.submitDiagnostics(archive, cleanDescription, cleanEmail, device, stop);
                TAVO_LOG_NOTICE(loggingLog(), "send(description:email:)",
                                "Diagnostic archive received by the service: reference " + receipt.reference);
                outcome.result = SendResult::sent(receipt.reference, built.bytes);
                outcome.sent = true;
            } catch (const std::exception& error) {
                outcome.result = SendResult::failed(describe(error));
            }
            return outcome;
        },
        [this, done = std::move(done)](SendOutcome outcome) {
            const SendResult& result = outcome.result;
            // Unlike an export, an equal send result emits nothing.
            if (sendResult_ != result) {
                sendResult_ = result;
                emit changed();
            }
            if (outcome.sent) {
                TAVO_LOG_NOTICE(loggingLog(), "send(description:email:)",
                                fmt::format("Logs sent to support: reference {}, {} bytes", result.reference, result.bytes));
            } else {
                TAVO_LOG_ERROR(loggingLog(), "send(description:email:)", "Sending logs to support failed: " + result.message);
            }
            setIsSending(false);
            // done receives whether the service acknowledged the archive.
            if (done) done(outcome.sent);
        });
}

void LoggingModel::reportText(LogDuration span, std::function<void(std::string)> done) {
    const LogExportReport::ModelFacts facts{enabledAt_, fileCount_, diskUsage_};
    // A failure still yields text, beginning with the report's own heading, so done always gets a
    // string.
    tasks_.run<std::string>(
        this,
        [this, span, facts](std::stop_token) {
            try {
                return LogExportReport::text(span, facts, engine_, history_.get(), clock_->now());
            } catch (const std::exception& error) {
                return std::string("Pictavo log export\nReport failed: ") + error.what() + "\n";
            }
        },
        std::move(done));
}

// These three forward to LogArchive, LogExportReport and LoggingTexts unchanged.
std::string LoggingModel::suggestedFileName(Date date) { return LogArchive::suggestedFileName(date); }

std::string LoggingModel::systemSummary() { return LogExportReport::systemSummary(); }

std::string LoggingModel::durationText(double seconds) { return LoggingTexts::durationText(seconds); }

}  // namespace tavo
