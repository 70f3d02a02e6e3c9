#pragma once

#include "TavoLogging/LogDuration.hpp"
#include "TavoRuntime/Date.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace tavo {

// What a gathering wrote into its output folder.
struct GatheredLogs {
    std::vector<std::filesystem::path> files;  // in the order of their source files
    std::int64_t lineCount = 0;
    std::int64_t byteCount = 0;

    friend bool operator==(const GatheredLogs&, const GatheredLogs&) = default;
};

class LogGathererError : public std::exception {
public:
    enum class Case { notConfigured, nothingToExport };

    explicit LogGathererError(Case which) : case_(which) {}
    Case which() const { return case_; }
    // "Logging has not been set up." / "There are no log entries in that span."
    const char* what() const noexcept override;

    friend bool operator==(const LogGathererError& a, const LogGathererError& b) { return a.case_ == b.case_; }

private:
    Case case_;
};

// Collects the log lines of a span from the daily log files.
struct LogGatherer {
    // Writes, for each log file of `logFolder` that may hold lines of the span,
    // a file of the same name into `outputFolder` (created when missing): a
    // verbatim copy for everything, otherwise only the lines stamped at or after
    // now - span, with the untimed continuation lines that follow them.
    // Throws LogGathererError(nothingToExport) when no line was taken, and
    // std::filesystem::filesystem_error when a file cannot be made, copied, read
    // as UTF-8 or written (files written before stay in place).
    static GatheredLogs gather(LogDuration span, const std::filesystem::path& logFolder,
                               const std::filesystem::path& outputFolder, Date now);

    // The position and text of the first line timestamp in `line`
    // ("yyyy-MM-dd HH:mm:ss.SSSSSS+hhmm"), or an empty view when there is none.
    static std::string_view findTimestamp(std::string_view line);
};

}  // namespace tavo
