// Gathers a span of log lines from one log file of arbitrary bytes. The first
// byte chooses the span. A file that is not UTF-8 text may be refused; any
// other failure is a fault. What is written must be the file itself (for
// everything) or its non-empty lines in order, taking every line stamped in
// the span and no line stamped before it, and the counts must say what was
// written.

#include "TavoLogging/LogDuration.hpp"
#include "TavoLogging/LogGatherer.hpp"
#include "TavoLogging/SystemLog.hpp"
#include "TavoRuntime/Calendar.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Silent final : tavo::SystemLog {
    bool isEnabled(std::string_view, tavo::SystemLogType) override { return false; }
    void write(std::string_view, tavo::SystemLogType, std::string_view) override {}
};

const fs::path& root() {
    static const fs::path path = [] {
        tavo::SystemLog::setShared(std::make_shared<Silent>());
        std::string pattern = (fs::temp_directory_path() / "fuzz-log-gatherer-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        fs::create_directories(fs::path(pattern) / "Logs");
        return fs::path(pattern);
    }();
    return path;
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string_view> nonEmptyLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The stamp of a line, when it has one that names an instant.
std::optional<tavo::Date> stampOf(std::string_view line) {
    const std::string_view stamp = tavo::LogGatherer::findTimestamp(line);
    if (stamp.empty()) return std::nullopt;
    if (stamp.size() != 31 || stamp.data() < line.data() || stamp.data() + stamp.size() > line.data() + line.size()) {
        std::abort();
    }
    return tavo::parseLogTimestamp(stamp);
}

void checkFiltered(std::string_view source, std::string_view written, tavo::Date cutoff) {
    if (!written.empty() && written.back() != '\n') std::abort();
    const std::vector<std::string_view> kept = nonEmptyLines(written);
    std::size_t next = 0;
    for (const std::string_view line : nonEmptyLines(source)) {
        const bool taken = next < kept.size() && kept[next] == line;
        if (taken) ++next;
        if (const auto stamp = stampOf(line)) {
            if (taken != (*stamp >= cutoff)) std::abort();
        }
    }
    if (next != kept.size()) std::abort();  // a written line that is no line of the file, or out of order
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const tavo::LogDuration span = tavo::kAllLogDurations[data[0] % tavo::kAllLogDurations.size()];
    const std::string_view contents(reinterpret_cast<const char*>(data + 1), size - 1);

    const fs::path logs = root() / "Logs";
    const fs::path output = root() / "out";
    fs::remove_all(output);
    const std::string name = "pictavo-2025-03-07.log";
    {
        std::ofstream out(logs / name, std::ios::binary | std::ios::trunc);
        out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
        if (!out) std::abort();
    }
    const tavo::Date now = *tavo::Calendar::utc().date({2025, 3, 7, 12, 0, 0, 0});

    tavo::GatheredLogs gathered;
    try {
        gathered = tavo::LogGatherer::gather(span, logs, output, now);
    } catch (const tavo::LogGathererError& error) {
        if (error.which() != tavo::LogGathererError::Case::nothingToExport) std::abort();
        if (fs::exists(output / name)) std::abort();
        return 0;
    } catch (const fs::filesystem_error&) {
        if (tavo::isValidUTF8(contents)) std::abort();
        return 0;
    }

    if (gathered.files != std::vector<fs::path>{output / name}) std::abort();
    const std::string written = readFile(output / name);
    if (gathered.byteCount != static_cast<std::int64_t>(written.size())) std::abort();
    if (gathered.lineCount != static_cast<std::int64_t>(nonEmptyLines(written).size()) || gathered.lineCount == 0) {
        std::abort();
    }
    if (const auto length = tavo::interval(span)) {
        checkFiltered(contents, written, now - *length);
    } else if (written != contents) {
        std::abort();
    }
    return 0;
}
