/*
 * Names log archives and builds them in a throwaway work folder. build gathers the span's lines,
 * writes the report beside them and zips the gathering folder. That folder is named after the
 * archive's stem, so the zip holds one folder named like the file. The work folder is removed on
 * the success path and on the error path, where the error is rethrown after cleanup.
 */
#include "Pictavo/Models/LogArchive.hpp"

#include "TavoLogging/LogArchiver.hpp"
#include "TavoLogging/LogGatherer.hpp"
#include "TavoRuntime/ApplicationFolders.hpp"
#include "TavoRuntime/AtomicFile.hpp"
#include "TavoRuntime/UUID.hpp"

#include <QDateTime>
#include <QLocale>

namespace tavo {
namespace fs = std::filesystem;

std::filesystem::path LogArchive::saveFolder(const std::filesystem::path& documents, const std::filesystem::path& home) {
    std::error_code ignored;
    // An error from is_directory is ignored and counts as no such folder.
    if (!documents.empty() && std::filesystem::is_directory(documents, ignored)) return documents;
    return home;
}

std::string LogArchive::suggestedFileName(Date date) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    return "Pictavo Logs " + QLocale::c().toString(local, QStringLiteral("yyyy-MM-dd HH.mm")).toStdString() + ".zip";
}

LogArchive::Built LogArchive::build(LogDuration span, const fs::path& logFolder, const std::string& report,
                                    const fs::path& archive, Date now, const fs::path& temporaryFolder) {
    const fs::path work = temporaryFolder / ("Pictavo-export-" + UUID::random().uuidString());
    const fs::path gathering = work / archive.stem();
    const auto removeWork = [&work] {
        std::error_code ignored;
        fs::remove_all(work, ignored);
    };

    std::int64_t lines = 0;
    try {
        ApplicationFolders::createPrivateFolder(work);
        lines = LogGatherer::gather(span, logFolder, gathering, now).lineCount;
        writeFileAtomically(gathering / "report.txt", report);
        LogArchiver::zip(gathering, archive);
    } catch (...) {
        removeWork();
        throw;
    }

    std::error_code sizeError;
    // An unreadable size reports 0 bytes instead of failing a build whose archive was already
    // written.
    const auto size = fs::file_size(archive, sizeError);
    removeWork();
    return Built{sizeError ? 0 : static_cast<std::int64_t>(size), lines};
}

}  // namespace tavo
