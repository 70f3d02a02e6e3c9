/*
 * Resolves and creates the per-user folders the application keeps files in, following the XDG base
 * folder variables with home-relative defaults. Most paths go through createPrivateFolder, which
 * makes missing folders with mode 0700, refuses a folder owned by another user and sets the
 * folder's mode to 0700. preferences() leaves an existing folder as it is. orPrivateTemporary
 * falls back to the system's temporary folder when the preferred folder cannot be made.
 */
#include "TavoRuntime/ApplicationFolders.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <pwd.h>
#include <system_error>
#include <vector>

namespace tavo {
namespace fs = std::filesystem;

namespace {

// Uses HOME when it is set and non-empty, else the password entry's home, else the working folder
// as a last resort.
fs::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return fs::current_path();
}

// An XDG base folder: the variable when set to an absolute path, else the default.
fs::path xdgFolder(const char* variable, const fs::path& fallback) {
    // A relative value is ignored, so the fallback under home applies.
    if (const char* value = std::getenv(variable); value && *value) {
        fs::path path(value);
        if (path.is_absolute()) return path;
    }
    return homeFolder() / fallback;
}

}  // namespace

void ApplicationFolders::createPrivateFolder(const fs::path& folder) {
    std::vector<fs::path> missing;
    // Walks up from folder to the first ancestor that exists, collecting each missing one; for
    // example "/h/a/b/c" with only "/h" present collects c, then b, then a.
    for (fs::path p = folder; !p.empty() && !fs::exists(p); p = p.parent_path()) {
        missing.push_back(p);
        // At the root the parent equals the path, so the walk would never end without this stop.
        if (p == p.parent_path()) break;
    }
    // Creates the outermost folder first, so each mkdir finds its parent. EEXIST is accepted for a
    // folder that another process made in the meantime.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
            throw fs::filesystem_error("Cannot create folder", *it, std::error_code(errno, std::generic_category()));
        }
    }
    struct stat info {};
    // The checks below apply whether the folder was just made or already existed.
    if (::stat(folder.c_str(), &info) != 0) {
        throw fs::filesystem_error("Cannot read folder", folder, std::error_code(errno, std::generic_category()));
    }
    if (!S_ISDIR(info.st_mode)) {
        throw fs::filesystem_error("Not a folder", folder, std::make_error_code(std::errc::not_a_directory));
    }
    // Compared with the effective uid, the owner that new files get.
    if (info.st_uid != ::geteuid()) {
        throw fs::filesystem_error("Folder belongs to another user", folder,
                                   std::make_error_code(std::errc::permission_denied));
    }
    // Makes the mode exactly 0700, whatever mkdir and the umask gave or the folder had before.
    if (::chmod(folder.c_str(), 0700) != 0) {
        throw fs::filesystem_error("Cannot restrict folder", folder, std::error_code(errno, std::generic_category()));
    }
}

fs::path ApplicationFolders::applicationSupport() {
    const fs::path folder = xdgFolder("XDG_DATA_HOME", ".local/share") / "Pictavo";
    createPrivateFolder(folder);
    return folder;
}

fs::path ApplicationFolders::preferences() {
    const fs::path folder = xdgFolder("XDG_CONFIG_HOME", ".config");
    // An existing folder is used as is, so its mode and owner are not checked.
    if (!fs::exists(folder)) createPrivateFolder(folder);
    return folder;
}

fs::path ApplicationFolders::temporary() {
    fs::path base;
    // The runtime folder is used only when set to an absolute path; otherwise the cache folder is
    // used.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime && fs::path(runtime).is_absolute()) {
        base = runtime;
    } else {
        base = xdgFolder("XDG_CACHE_HOME", ".cache");
    }
    const fs::path folder = base / "Pictavo";
    createPrivateFolder(folder);
    return folder;
}

fs::path ApplicationFolders::orPrivateTemporary(fs::path (*preferred)()) {
    try {
        // A filesystem_error from the preferred folder moves on to the next choice; other
        // exceptions propagate.
        return preferred();
    } catch (const fs::filesystem_error&) {
    }
    std::error_code ignored;
    const fs::path temporary = fs::temp_directory_path(ignored);
    try {
        // The euid in the name gives each user one stable folder, reused across runs, which
        // createPrivateFolder refuses if another user made it first.
        const fs::path own = temporary / ("Pictavo-" + std::to_string(::geteuid()));
        createPrivateFolder(own);
        return own;
    } catch (const fs::filesystem_error&) {
    }
    // As the last choice, mkdtemp makes a new, uniquely named folder with mode 0700 for this
    // process alone.
    std::string pattern = (temporary / "Pictavo-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw fs::filesystem_error("Cannot create folder", pattern, std::error_code(errno, std::generic_category()));
    }
    // pattern now holds the name that mkdtemp filled in.
    return pattern;
}

fs::path ApplicationFolders::configuration() {
    const fs::path folder = preferences() / "Pictavo";
    createPrivateFolder(folder);
    return folder;
}

}  // namespace tavo
