/*
 * Copies the log lines of a span from the daily log files into an output folder, with one output
 * file per source file. gather works out a cutoff from the span and lets candidateFiles drop files
 * whose UTC day is too early. It then either copies each candidate whole or runs filter, which
 * keeps lines whose first stamp from findTimestamp is at or after the cutoff, along with the
 * untimed lines after them. Output files that end up with no lines are removed. A gathering that
 * keeps no line at all throws nothingToExport once every file has been handled.
 */
#include "TavoLogging/LogGatherer.hpp"

#include "TavoLogging/AppLogger.hpp"
#include "TavoLogging/FileLogWriter.hpp"
#include "TavoLogging/TavoLoggingLog.hpp"
#include "TavoRuntime/AtomicFile.hpp"
#include "TavoRuntime/Calendar.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <fmt/format.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

namespace tavo {
namespace fs = std::filesystem;

namespace {

// The function name given to both progress messages of gather.
constexpr std::string_view kGatherFunction = "gather(_:from:into:now:)";

// "yyyy-MM-dd HH:mm:ss.SSSSSS+hhmm": 'd' is a digit, other characters literal, 's' a sign.
constexpr std::string_view kTimestampShape = "dddd-dd-dd dd:dd:dd.dddddds"
                                             "dddd";

// Checks the 31 characters of line starting at `at` against kTimestampShape; there is no bounds
// check here, so the caller must leave that many characters after `at`.
bool matchesShapeAt(std::string_view line, std::size_t at) {
    for (std::size_t i = 0; i < kTimestampShape.size(); ++i) {
        const char c = line[at + i];
        switch (kTimestampShape[i]) {
            case 'd':
                if (c < '0' || c > '9') return false;
                break;
            case 's':
                if (c != '+' && c != '-') return false;
                break;
            default:
                if (c != kTimestampShape[i]) return false;
        }
    }
    return true;
}

// Reads a whole file as UTF-8 text; failures are the file system's errors.
std::string readUTF8(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw fs::filesystem_error("Cannot open log file", file, std::error_code(errno, std::generic_category()));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw fs::filesystem_error("Cannot read log file", file, std::make_error_code(std::errc::io_error));
    std::string contents = std::move(text).str();
    // Rejects bytes that are not UTF-8, so filtering and line counts work only on text; the error
    // carries illegal_byte_sequence.
    if (!isValidUTF8(contents)) {
        throw fs::filesystem_error("Log file is not UTF-8 text", file, std::make_error_code(std::errc::illegal_byte_sequence));
    }
    return contents;
}

// The non-empty pieces of `text` split at "\n".
std::vector<std::string_view> nonEmptyLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // The `<=` lets the piece after the last newline be seen, and a trailing newline yields an
    // empty piece that is dropped. Example: "a\n\nb" gives "a" and "b", and "" gives nothing.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::int64_t sizeOrZero(const fs::path& file) {
    std::error_code error;
    const auto size = fs::file_size(file, error);
    // A missing or unreadable output counts as zero bytes instead of failing the gathering.
    return error ? 0 : static_cast<std::int64_t>(size);
}

// Keeps the lines stamped at or after the cutoff and their continuation lines.
std::int64_t filter(const fs::path& source, const fs::path& output, Date cutoff) {
    const std::string text = readUTF8(source);
    std::string kept;
    std::int64_t count = 0;
    // Starts false, so untimed lines at the top of a file, before any stamped line, are dropped.
    bool previousTaken = false;
    for (const std::string_view line : nonEmptyLines(text)) {
        bool taken = previousTaken;  // untimed lines follow the record before them
        const std::string_view stamp = LogGatherer::findTimestamp(line);
        if (!stamp.empty()) {
            // A stamp that does not parse leaves `taken` as inherited from the line before, just
            // as for an untimed line.
            if (const std::optional<Date> instant = parseLogTimestamp(stamp)) taken = *instant >= cutoff;
        }
        previousTaken = taken;
        if (!taken) continue;
        kept += line;
        kept += '\n';
        ++count;
    }
    // Nothing is written when no line is kept, so no empty output file is created.
    if (count > 0) writeFileAtomically(output, kept);
    return count;
}

std::vector<fs::path> candidateFiles(const fs::path& logFolder, const std::optional<Date>& cutoff) {
    std::vector<fs::path> files = FileLogWriter::logFiles(logFolder);
    if (!cutoff) return files;
    // A day's margin: a record whose local stamp lies in the span may sit in
    // the file of the UTC day before.
    const std::string floorDay = FileLogWriter::utcDay(*cutoff - std::chrono::seconds{86400});
    std::vector<fs::path> candidates;
    for (const fs::path& file : files) {
        // Days compare as strings, which orders yyyy-MM-dd names by date. A name with no day
        // becomes "" and falls below any floor, while a day such as "backup" sorts above digits
        // and passes.
        if (FileLogWriter::day(file).value_or("") >= floorDay) candidates.push_back(file);
    }
    return candidates;
}

}  // namespace

const char* LogGathererError::what() const noexcept {
    switch (case_) {
        case Case::notConfigured: return "Logging has not been set up.";
        // Falls through to the shared message below, which also answers any other value.
        case Case::nothingToExport: break;
    }
    return "There are no log entries in that span.";
}

std::string_view LogGatherer::findTimestamp(std::string_view line) {
    // Shorter lines cannot hold a stamp; returning here also keeps at + size within the line in
    // the loop.
    if (line.size() < kTimestampShape.size()) return {};
    for (std::size_t at = 0; at + kTimestampShape.size() <= line.size(); ++at) {
        // The first match wins, so a stamp quoted later in a message does not override one earlier
        // in the line.
        if (matchesShapeAt(line, at)) return line.substr(at, kTimestampShape.size());
    }
    return {};
}

GatheredLogs LogGatherer::gather(LogDuration span, const fs::path& logFolder, const fs::path& outputFolder, Date now) {
    fs::create_directories(outputFolder);  // throws; an existing folder is fine

    std::optional<Date> cutoff;
    // A span with no interval has no cutoff, and every log file is taken whole.
    if (const auto length = interval(span)) cutoff = now - *length;

    const std::vector<fs::path> candidates = candidateFiles(logFolder, cutoff);
    TAVO_LOG_INFO(loggingLog(), kGatherFunction,
                  fmt::format("Gathering {} from {} of {} log files", lowercased(title(span)), candidates.size(),
                              FileLogWriter::logFiles(logFolder).size()));

    GatheredLogs gathered;
    for (const fs::path& candidate : candidates) {
        const fs::path output = outputFolder / candidate.filename();
        std::int64_t count = 0;
        if (!cutoff) {
            fs::copy_file(candidate, output);  // throws, also when the output exists
            // The copy path counts lines by reading the copy as UTF-8. A source that is not UTF-8
            // fails here with filesystem_error and leaves the copy in place.
            count = static_cast<std::int64_t>(nonEmptyLines(readUTF8(output)).size());
        } else {
            count = filter(candidate, output, *cutoff);
        }
        if (count > 0) {
            gathered.files.push_back(output);
            gathered.lineCount += count;
            gathered.byteCount += sizeOrZero(output);
        } else {
            std::error_code ignored;
            // Removes a verbatim copy that held no non-empty line. After filter there is normally
            // no file to remove, and a failed removal is ignored.
            fs::remove(output, ignored);
        }
    }

    TAVO_LOG_INFO(loggingLog(), kGatherFunction,
                  fmt::format("Gathered {} lines, {} bytes, in {} files", gathered.lineCount, gathered.byteCount,
                              gathered.files.size()));
    // Thrown only after every candidate was handled; by then each output with no lines has been
    // removed.
    if (gathered.lineCount == 0) throw LogGathererError(LogGathererError::Case::nothingToExport);
    return gathered;
}

}  // namespace tavo
