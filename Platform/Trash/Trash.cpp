#include "Platform/Trash/Trash.hpp"

#include "TavoRuntime/Calendar.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace tavo {
namespace fs = std::filesystem;

namespace {

// Enough attempts for any real trash; a loop without bound could spin forever
// on a trash whose "info" folder refuses every name.
constexpr int kMaximumNameAttempts = 10'000;

std::string describe(int error) { return std::strerror(error); }

fs::path defaultHomeTrash() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/') return fs::path(dataHome) / "Trash";
    const char* home = std::getenv("HOME");
    std::string homePath = home != nullptr ? home : "";
    if (homePath.empty()) {
        if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) homePath = entry->pw_dir;
    }
    // Without a home there is no home trash; items then go to their volume's.
    if (homePath.empty() || homePath.front() != '/') return {};
    return fs::path(homePath) / ".local" / "share" / "Trash";
}

std::optional<struct stat> statOf(const fs::path& path, bool followLinks = true) {
    struct stat status {};
    const int result = followLinks ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status);
    if (result != 0) return std::nullopt;
    return status;
}

// Makes `folder` owner-only when it does not exist; an existing one is kept.
bool makePrivateFolder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0700) == 0) return true;
    return errno == EEXIST;
}

// A folder of ours: a real folder (not a link), owned by this user.
bool isOwnFolder(const fs::path& folder) {
    const auto status = statOf(folder, false);
    return status && S_ISDIR(status->st_mode) && status->st_uid == ::getuid();
}

// The top of the file system that holds `folder`: the highest ancestor on the
// same device.
fs::path volumeTop(const fs::path& folder) {
    fs::path current = folder;
    const auto start = statOf(current);
    if (!start) return current;
    while (current.has_relative_path()) {
        const fs::path parent = current.parent_path();
        const auto above = statOf(parent);
        if (!above || above->st_dev != start->st_dev) break;
        current = parent;
    }
    return current;
}

// Makes "files" and "info" inside a trash folder.
void prepareTrashFolder(const fs::path& trash) {
    for (const char* sub : {"files", "info"}) {
        const fs::path folder = trash / sub;
        if (!makePrivateFolder(folder) || !isOwnFolder(folder)) {
            throw TrashError("The trash folder " + folder.string() + " cannot be used.");
        }
    }
}

std::string deletionDate(Date now) {
    const DateComponents c = Calendar::current().components(now);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld", static_cast<long long>(c.year.value_or(1970)),
                  static_cast<long long>(c.month.value_or(1)), static_cast<long long>(c.day.value_or(1)),
                  static_cast<long long>(c.hour.value_or(0)), static_cast<long long>(c.minute.value_or(0)),
                  static_cast<long long>(c.second.value_or(0)));
    return text;
}

bool writeAll(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// Renames without replacing; where the file system cannot promise that, the
// record already reserves the name, so a plain rename is the fallback.
int renameIntoTrash(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (statOf(to, false)) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

struct TrashPlace {
    fs::path folder;
    // What a record's Path= is relative to: nothing for the home trash.
    std::optional<fs::path> top;
};

TrashPlace placeFor(const fs::path& homeTrash, const fs::path& item) {
    const fs::path parent = item.parent_path();
    const auto parentStatus = statOf(parent);
    if (!parentStatus) throw TrashError("The folder of " + item.string() + " cannot be reached (" + describe(errno) + ").");

    std::error_code ignored;
    if (!homeTrash.empty() && !fs::exists(homeTrash, ignored)) {
        fs::create_directories(homeTrash.parent_path(), ignored);
        makePrivateFolder(homeTrash);
    }
    if (const auto homeStatus = homeTrash.empty() ? std::nullopt : statOf(homeTrash);
        homeStatus && homeStatus->st_dev == parentStatus->st_dev) {
        return {homeTrash, std::nullopt};
    }

    const fs::path top = volumeTop(parent);
    const std::string uid = std::to_string(::getuid());
    // A shared ".Trash" counts only when it is a real, sticky folder, so that no
    // other user can swap the per-user folder inside it.
    const fs::path shared = top / ".Trash";
    if (const auto status = statOf(shared, false); status && S_ISDIR(status->st_mode) && (status->st_mode & S_ISVTX) != 0) {
        const fs::path own = shared / uid;
        if (makePrivateFolder(own) && isOwnFolder(own)) return {own, top};
    }
    const fs::path own = top / (".Trash-" + uid);
    if (makePrivateFolder(own) && isOwnFolder(own)) return {own, top};
    throw TrashError("The volume of " + item.string() + " has no usable trash.");
}

}  // namespace

Trash::Trash() : Trash(defaultHomeTrash()) {}

Trash::Trash(fs::path homeTrash, std::shared_ptr<Clock> clock) : homeTrash_(std::move(homeTrash)), clock_(std::move(clock)) {
    if (!clock_) clock_ = Clock::system();
}

std::string Trash::encodePath(std::string_view path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool keep = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                          byte == '-' || byte == '_' || byte == '.' || byte == '~' || byte == '/';
        if (keep) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0xF];
        }
    }
    return encoded;
}

fs::path Trash::trashItem(const fs::path& item) const {
    fs::path absolute = fs::absolute(item).lexically_normal();
    if (!absolute.has_filename()) absolute = absolute.parent_path();
    const std::string name = absolute.filename().string();
    if (name.empty() || name == "." || name == ".." || !absolute.has_relative_path()) {
        throw TrashError(absolute.string() + " cannot be moved to the Trash.");
    }
    if (!statOf(absolute, false)) throw TrashError("“" + name + "” could not be moved to the Trash: " + describe(errno));
    // The folder's real place decides the volume and the recorded path; the
    // item itself stays unresolved, so a link is trashed as a link.
    std::error_code resolveError;
    const fs::path realFolder = fs::canonical(absolute.parent_path(), resolveError);
    if (!resolveError) absolute = realFolder / name;

    const TrashPlace place = placeFor(homeTrash_, absolute);
    prepareTrashFolder(place.folder);

    const std::string recordedPath =
        place.top ? absolute.lexically_relative(*place.top).string() : absolute.string();
    const std::string record = "[Trash Info]\nPath=" + encodePath(recordedPath) +
                               "\nDeletionDate=" + deletionDate(clock_->now()) + "\n";

    for (int attempt = 1; attempt <= kMaximumNameAttempts; ++attempt) {
        const std::string candidate = attempt == 1 ? name : name + "." + std::to_string(attempt);
        const fs::path info = place.folder / "info" / (candidate + ".trashinfo");
        const fs::path target = place.folder / "files" / candidate;
        // The record is made first and exclusively: it reserves the name.
        const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            throw TrashError("“" + name + "” could not be moved to the Trash: " + describe(errno));
        }
        if (statOf(target, false)) {
            ::close(fd);
            ::unlink(info.c_str());
            continue;
        }
        const bool recorded = writeAll(fd, record) && ::fsync(fd) == 0;
        const int writeError = errno;
        ::close(fd);
        if (!recorded) {
            ::unlink(info.c_str());
            throw TrashError("“" + name + "” could not be moved to the Trash: " + describe(writeError));
        }
        const int moveError = renameIntoTrash(absolute, target);
        if (moveError == EEXIST) {
            ::unlink(info.c_str());
            continue;
        }
        if (moveError != 0) {
            ::unlink(info.c_str());
            throw TrashError("“" + name + "” could not be moved to the Trash: " + describe(moveError));
        }
        return target;
    }
    throw TrashError("“" + name + "” could not be moved to the Trash: no free name in " + place.folder.string());
}

}  // namespace tavo
