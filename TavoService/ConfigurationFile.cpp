#include "TavoService/ConfigurationFile.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tavo {

namespace fs = std::filesystem;

bool configurationFileExists(const fs::path& path) {
    std::error_code error;
    const bool exists = fs::exists(path, error);
    return exists || error;
}

std::string readConfigurationFile(const fs::path& path) {
    const auto fail = [&](const char* what) {
        throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("The file could not be opened");
    std::string contents;
    char buffer[16384];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count == 0) break;
        if (count < 0) {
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

}  // namespace tavo
