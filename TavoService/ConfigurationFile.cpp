/*
 * Reads a store's file at start-up. It decides whether anything is at the path, reads the whole
 * file through a POSIX descriptor, and hands the text to the store's decoder, logging each outcome
 * under the caller's function name. A missing path or missing file returns false. A read or
 * decoding failure is logged and then rethrown.
 */
#include "TavoService/ConfigurationFile.hpp"

#include "TavoLogging/AppLogger.hpp"
#include "TavoRuntime/DecodingError.hpp"
#include "TavoService/TavoServiceLog.hpp"

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tavo {

namespace fs = std::filesystem;

namespace {

std::string capitalized(std::string_view word) {
    std::string text(word);
    if (!text.empty()) text.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(text.front())));
    return text;
}

}  // namespace

bool configurationFileExists(const fs::path& path) {
    std::error_code error;
    const bool exists = fs::exists(path, error);
    // When fs::exists fails it returns false and sets error, so this returns true in that case.
    return exists || error;
}

std::string readConfigurationFile(const fs::path& path) {
    // The exception takes errno at the moment of the call, so errno must still hold the failing
    // call's code when fail runs.
    const auto fail = [&](const char* what) {
        throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("The file could not be opened");
    std::string contents;
    char buffer[16384];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        // A read of zero bytes is end of file, so an empty file yields an empty string.
        if (count == 0) break;
        if (count < 0) {
            // A read interrupted by a signal is retried. Any other failure closes the descriptor
            // first and restores errno, because close may overwrite it.
            if (errno == EINTR) continue;
            const int saved = errno;
            ::close(fd);
            errno = saved;
            fail("The file could not be read");
        }
        contents.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return contents;
}

bool loadConfigurationFile(const std::optional<fs::path>& path, const ConfigurationFileWording& wording,
                           const char* function, const std::function<void(std::string_view contents)>& decode) {
    const std::string subject(wording.subject);
    const std::string capitalSubject = capitalized(wording.subject);
    if (!path) {
        TAVO_LOG_INFO(storeLog(), function, capitalSubject + " store kept in memory only");
        return false;
    }
    const std::string where = path->string();
    if (!configurationFileExists(*path)) {
        TAVO_LOG_INFO(storeLog(), function, "No " + subject + " file at " + where + "; " + std::string(wording.whenNoFile));
        return false;
    }

    std::string contents;
    try {
        contents = readConfigurationFile(*path);
    } catch (const std::exception& error) {
        TAVO_LOG_ERROR(storeLog(), function, capitalSubject + " file at " + where + " could not be read: " + error.what());
        throw;
    }

    try {
        decode(contents);
    } catch (const DecodingError& error) {
        TAVO_LOG_ERROR(storeLog(), function,
                       capitalSubject + " file at " + where + " (" + std::to_string(contents.size()) +
                           " bytes) could not be decoded: " + error.detailedDescription());
        throw;
    }
    return true;
}

}  // namespace tavo
