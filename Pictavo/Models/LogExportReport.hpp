#pragma once

// "report.txt" of every log archive: a plain-text snapshot of this build, the
// system, file logging, the engine, the destination, the registered cameras
// and the newest runs. Camera secrets never appear: for the user name, the
// password and the trusted host fingerprint it says only whether one is set.

#include "TavoCore/RunHistory.hpp"
#include "TavoLogging/LogDuration.hpp"
#include "TavoRuntime/Date.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tavo {

class SyncEngine;

struct LogExportReport {
    // What the logging model itself holds at the start of the report.
    struct ModelFacts {
        std::optional<Date> enabledAt;
        std::int64_t fileCount = 0;
        std::int64_t diskUsage = 0;
    };

    // The whole report. Blocks on the engine, the destination and the run
    // history (call it off the main thread); never fails. `history` may be
    // null, which reads as an empty history.
    static std::string text(LogDuration span, const ModelFacts& facts, SyncEngine& engine, RunHistory* history, Date now);

    // "Pictavo <version> (<build>) Release on Linux <system>, <model>, locale <id>, time zone <id>".
    static std::string systemSummary();
    // The machine's model name, or "unknown computer".
    static std::string hardwareModel(const std::filesystem::path& modelFile);
    // The running system's name and kernel ("Debian GNU/Linux 12 (bookworm), kernel 6.1.0-18-amd64").
    static std::string operatingSystemVersionString();

    // The two lines of one run (without their final line feed).
    static std::string runBlock(const RunRecord& run);
};

}  // namespace tavo
