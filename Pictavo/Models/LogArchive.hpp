#pragma once

// Naming and building of a log archive: the gathered lines of a span plus
// "report.txt", zipped as one folder named like the archive file.

#include "TavoLogging/LogDuration.hpp"
#include "TavoRuntime/Date.hpp"

#include <cstdint>
#include <filesystem>
#include <string>

namespace tavo {

struct LogArchive {
    struct Built {
        std::int64_t bytes = 0;
        std::int64_t lines = 0;
        friend bool operator==(const Built&, const Built&) = default;
    };

    // "Pictavo Logs yyyy-MM-dd HH.mm.zip" in the local time zone, whatever the
    // user's locale (24-hour clock, a dot between hours and minutes).
    static std::string suggestedFileName(Date date);

    // Where the save panel for an archive opens: the Documents folder, or the
    // home folder when there is no such folder (never the process's own
    // working folder).
    static std::filesystem::path saveFolder(const std::filesystem::path& documents, const std::filesystem::path& home);

    // Gathers the span's lines from `logFolder` into an owner-only work folder
    // "Pictavo-export-<UUID>" under `temporaryFolder`, adds `report` as
    // "report.txt", zips it to `archive` (replacing a file there; the archive
    // is readable by the user only) and removes the work folder whatever
    // happens. Throws the gatherer's, the file system's or the archiver's
    // error. Blocking; any thread.
    static Built build(LogDuration span, const std::filesystem::path& logFolder, const std::string& report,
                       const std::filesystem::path& archive, Date now, const std::filesystem::path& temporaryFolder);
};

}  // namespace tavo
