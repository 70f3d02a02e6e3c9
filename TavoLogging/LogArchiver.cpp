#include "TavoLogging/LogArchiver.hpp"

#include "TavoLogging/AppLogger.hpp"
#include "TavoLogging/Duration.hpp"
#include "TavoLogging/TavoLoggingLog.hpp"
#include "TavoRuntime/UUID.hpp"

#include <fmt/format.h>
#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

namespace tavo {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kZipFunction = "zip(folder:to:)";

struct Entry {
    fs::path source;
    std::string name;  // inside the archive
    bool isFolder;
};

// Lists the folder's files and sub-folders, sorted by their archive names.
// Symbolic links are left out rather than followed.
std::vector<Entry> listEntries(const fs::path& folder) {
    const std::string top = folder.filename().empty() ? folder.parent_path().filename().string() : folder.filename().string();
    std::vector<Entry> entries{{folder, top + "/", true}};
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, error);
    if (error) throw fs::filesystem_error("Cannot read folder", folder, error);
    for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
        if (error) throw fs::filesystem_error("Cannot read folder", folder, error);
        const fs::file_status status = it->symlink_status();
        const std::string relative = top + "/" + fs::relative(it->path(), folder).generic_string();
        if (fs::is_directory(status)) {
            entries.push_back({it->path(), relative + "/", true});
        } else if (fs::is_regular_file(status)) {
            entries.push_back({it->path(), relative, false});
        }
    }
    if (error) throw fs::filesystem_error("Cannot read folder", folder, error);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

std::string zipErrorText(zip_error_t* error) {
    const char* text = zip_error_strerror(error);
    return text ? text : "unknown zip error";
}

// Builds the archive at `path`, readable by the user only: the logs name
// cameras, addresses and paths. LogArchiverError on failure (the file may remain).
void buildArchive(const std::vector<Entry>& entries, const fs::path& path) {
    // libzip writes a temporary file and renames it over `path`, giving it the
    // mode of the file it replaces: an empty owner-only file is created first,
    // so no moment exists at which the archive is readable by others.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw LogArchiverError(LogArchiverError::Case::copy, std::error_code(errno, std::generic_category()).message());
    ::close(fd);
    int openError = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &openError);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, openError);
        const std::string text = zipErrorText(&error);
        zip_error_fini(&error);
        throw LogArchiverError(LogArchiverError::Case::copy, text);
    }
    auto fail = [&](LogArchiverError::Case which) {
        const std::string text = zipErrorText(zip_get_error(archive));
        zip_discard(archive);
        throw LogArchiverError(which, text);
    };
    for (const Entry& entry : entries) {
        if (entry.isFolder) {
            if (zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8) < 0) fail(LogArchiverError::Case::coordination);
            continue;
        }
        zip_source_t* source = zip_source_file(archive, entry.source.c_str(), 0, -1);  // -1: to the end of the file
        if (!source) fail(LogArchiverError::Case::coordination);
        if (zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            fail(LogArchiverError::Case::coordination);
        }
    }
    if (zip_close(archive) < 0) {
        // Reading a source file failed: the folder is at fault; anything else is writing.
        const int code = zip_error_code_zip(zip_get_error(archive));
        const bool readingFailed = code == ZIP_ER_READ || code == ZIP_ER_OPEN || code == ZIP_ER_NOENT || code == ZIP_ER_CHANGED;
        fail(readingFailed ? LogArchiverError::Case::coordination : LogArchiverError::Case::copy);
    }
    if (::chmod(path.c_str(), 0600) != 0) {
        throw LogArchiverError(LogArchiverError::Case::copy, std::error_code(errno, std::generic_category()).message());
    }
}

}  // namespace

LogArchiverError::LogArchiverError(Case which, std::string description)
    : case_(which),
      description_(std::move(description)),
      text_((which == Case::coordination ? "Could not build the zip file: " : "Could not save the zip file: ") + description_) {}

void LogArchiver::zip(const fs::path& folder, const fs::path& destination) {
    const auto start = std::chrono::steady_clock::now();
    const std::string folderName = folder.filename().string();

    std::vector<Entry> entries;
    try {
        if (!fs::is_directory(folder)) throw fs::filesystem_error("Not a folder", folder, std::make_error_code(std::errc::not_a_directory));
        entries = listEntries(folder);
    } catch (const fs::filesystem_error& error) {
        const std::string description = error.code().message();
        TAVO_LOG_ERROR(loggingLog(), kZipFunction, fmt::format("Zip of {} failed: {}", folderName, description));
        throw LogArchiverError(LogArchiverError::Case::coordination, description);
    }

    // Built beside the destination and renamed over it only when complete, so an
    // existing archive is never lost to a failed export.
    const fs::path folderOfDestination = destination.has_parent_path() ? destination.parent_path() : fs::path(".");
    const fs::path partial = folderOfDestination / ("." + destination.filename().string() + "." + UUID::random().uuidString() + ".partial");
    try {
        buildArchive(entries, partial);
        std::error_code renameError;
        fs::rename(partial, destination, renameError);
        if (renameError) throw LogArchiverError(LogArchiverError::Case::copy, renameError.message());
    } catch (const LogArchiverError& error) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        if (error.which() == LogArchiverError::Case::coordination) {
            TAVO_LOG_ERROR(loggingLog(), kZipFunction, fmt::format("Zip of {} failed: {}", folderName, error.description()));
        } else {
            TAVO_LOG_ERROR(loggingLog(), kZipFunction, fmt::format("Saving zip to {} failed: {}", destination.string(), error.description()));
        }
        throw;
    }

    std::error_code sizeError;
    const auto size = fs::file_size(destination, sizeError);
    TAVO_LOG_INFO(loggingLog(), kZipFunction,
                  fmt::format("Zipped {} to {}: {} bytes in {}", folderName, destination.filename().string(),
                              sizeError ? 0 : size, logDescription(std::chrono::steady_clock::now() - start)));
}

}  // namespace tavo
