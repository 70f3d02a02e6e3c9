#pragma once

#include "Pictavo/Models/MainThread.hpp"
#include "TavoBackend/BackendClient.hpp"
#include "TavoBackend/DeviceDescription.hpp"
#include "TavoCore/RunHistory.hpp"
#include "TavoLogging/LogDuration.hpp"
#include "TavoRuntime/Clock.hpp"
#include "TavoRuntime/Date.hpp"

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tavo {

class FileLogWriter;
class SyncEngine;

// The model behind the Logging pane and the send-logs sheet: switches file
// logging, measures and deletes the log files, exports a span of the log with
// a report as a zip the user places, and sends the same archive to support.
// Main thread only; archives are built and uploaded on worker threads.
class LoggingModel : public QObject {
    Q_OBJECT

public:
    struct ExportResult {
        enum class Case { saved, failed };
        Case caseOf = Case::failed;
        std::filesystem::path url;  // saved
        std::int64_t bytes = 0;     // saved
        std::int64_t lines = 0;     // saved
        std::string message;        // failed

        static ExportResult saved(std::filesystem::path url, std::int64_t bytes, std::int64_t lines) {
            return {Case::saved, std::move(url), bytes, lines, {}};
        }
        static ExportResult failed(std::string message) { return {Case::failed, {}, 0, 0, std::move(message)}; }
        friend bool operator==(const ExportResult&, const ExportResult&) = default;
    };

    struct SendResult {
        enum class Case { sent, failed };
        Case caseOf = Case::failed;
        std::string reference;  // sent
        std::int64_t bytes = 0;  // sent
        std::string message;    // failed

        static SendResult sent(std::string reference, std::int64_t bytes) { return {Case::sent, std::move(reference), bytes, {}}; }
        static SendResult failed(std::string message) { return {Case::failed, {}, 0, std::move(message)}; }
        friend bool operator==(const SendResult&, const SendResult&) = default;
    };

    // The save panel: proposes a file name, answers the chosen file or none
    // when the user cancelled. Filled by the view layer.
    using SavePanel = std::function<std::optional<std::filesystem::path>(const std::string& suggestedName)>;
    // Shows a folder in the file manager.
    using FolderRevealer = std::function<void(const std::filesystem::path&)>;
    // The description of this computer for the service (called off the main thread).
    using DeviceDescriber = std::function<DeviceDescription(const std::string& bundleID)>;

    struct Options {
        FileLogWriter* writer = nullptr;  // none: FileLogWriter::shared()
        std::shared_ptr<Clock> clock;     // none: the system clock
        std::filesystem::path temporaryFolder;  // empty: ApplicationFolders::temporary(), made when needed
        DeviceDescriber device;  // none: DeviceIdentity::current
    };

    // The description of a problem keeps at most this many characters.
    static constexpr std::int64_t maximumDescriptionCharacters = 4000;

    // `history` is the run history the report lists (may be null).
    LoggingModel(SyncEngine& engine, BackendClient client, std::shared_ptr<RunHistory> history, QObject* parent = nullptr);
    LoggingModel(SyncEngine& engine, BackendClient client, std::shared_ptr<RunHistory> history, Options options,
                 QObject* parent = nullptr);
    ~LoggingModel() override;

    bool isEnabled() const { return isEnabled_; }
    std::optional<Date> enabledAt() const { return enabledAt_; }
    std::int64_t diskUsage() const { return diskUsage_; }
    std::int64_t fileCount() const { return fileCount_; }
    LogDuration duration() const { return duration_; }
    bool isExporting() const { return isExporting_; }
    const std::optional<ExportResult>& exportResult() const { return exportResult_; }
    bool isSending() const { return isSending_; }
    const std::optional<SendResult>& sendResult() const { return sendResult_; }

    void setDuration(LogDuration duration);
    void setSendResult(std::optional<SendResult> result);

    void setSavePanel(SavePanel panel) { savePanel_ = std::move(panel); }
    void setFolderRevealer(FolderRevealer revealer) { revealer_ = std::move(revealer); }

    void setEnabled(bool enabled);
    void refreshUsage();
    void deleteLogs();
    // Shows the log folder in the file manager; nothing without a log folder.
    void revealInFinder();
    // Asks for a file and writes the archive there; `done` runs on the main
    // thread when the whole flow has ended (also when it refused or was cancelled).
    void exportLogs(std::function<void()> done = {});
    // Builds the archive in a temporary folder and uploads it; `done` gets
    // true when the service took it.
    void send(const std::string& description, const std::string& email, std::function<void(bool)> done = {});
    // The text of "report.txt", delivered on the main thread.
    void reportText(LogDuration span, std::function<void(std::string)> done);

    static std::string suggestedFileName(Date date);
    static std::string systemSummary();
    static std::string durationText(double seconds);

signals:
    void changed();

private:
    struct SendOutcome {
        SendResult result;
        bool sent = false;
    };

    FileLogWriter& writer() const { return *writer_; }
    void setIsExporting(bool value);
    void setIsSending(bool value);
    void setUsage(std::int64_t files, std::int64_t bytes);

    SyncEngine& engine_;
    BackendClient client_;
    std::shared_ptr<RunHistory> history_;
    FileLogWriter* writer_;
    std::shared_ptr<Clock> clock_;
    // The private folder that archives are built in (always made owner-only).
    std::filesystem::path workFolder() const;

    std::filesystem::path temporaryFolder_;
    DeviceDescriber device_;
    SavePanel savePanel_;
    FolderRevealer revealer_;

    bool isEnabled_ = false;
    std::optional<Date> enabledAt_;
    std::int64_t diskUsage_ = 0;
    std::int64_t fileCount_ = 0;
    LogDuration duration_ = LogDuration::last2Hours;
    bool isExporting_ = false;
    std::optional<ExportResult> exportResult_;
    bool isSending_ = false;
    std::optional<SendResult> sendResult_;

    // Declared last: its destructor joins the workers while the rest lives.
    BackgroundTasks tasks_;
};

}  // namespace tavo
