/*
 * Replaces a file's contents so that readers see either the old file or the complete new one.
 * writeFileAtomically writes into a hidden temporary file beside the target, sets its permissions,
 * syncs and closes it, renames it over the target and then syncs the folder. TemporaryFile removes
 * the temporary file if any step throws before the rename. createPrivateFileIfMissing makes an
 * empty owner-only file and leaves an existing one untouched.
 */
#include "TavoRuntime/AtomicFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

namespace tavo {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& step, const fs::path& path, int error) {
    throw fs::filesystem_error(step, path, std::error_code(error, std::generic_category()));
}

// Closes the descriptor and removes the temporary file unless released.
class TemporaryFile {
public:
    TemporaryFile(int fd, fs::path path) : fd_(fd), path_(std::move(path)) {}
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return fd_; }
    const fs::path& path() const { return path_; }

    // Marks the descriptor gone so the destructor does not close it a second time.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }
    void keep() { path_.clear(); }

private:
    int fd_;
    fs::path path_;
};

}  // namespace

void writeFileAtomically(const fs::path& path, std::string_view contents, fs::perms permissions) {
    // A bare file name uses the current folder, so the temporary file, the rename and the folder
    // sync all stay in one folder.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    // For example, "/a/prefs.json" gives "/a/.prefs.json.XXXXXX", whose X's mkostemp replaces to
    // make a unique name.
    std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    // mkostemp rewrites the name in place, so it needs a writable, NUL-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) fail("Cannot create a temporary file", path, errno);
    TemporaryFile temporary(fd, fs::path(name.data()));

    // Sets the final mode explicitly, unaffected by the umask.
    if (::fchmod(fd, static_cast<mode_t>(permissions)) != 0) fail("Cannot set permissions", temporary.path(), errno);

    const char* data = contents.data();
    std::size_t remaining = contents.size();
    // write may store fewer bytes than asked or be interrupted, so the loop advances by what was
    // written and retries on EINTR.
    while (remaining > 0) {
        const ssize_t written = ::write(fd, data, remaining);
        if (written < 0) {
            if (errno == EINTR) continue;
            fail("Cannot write", temporary.path(), errno);
        }
        data += written;
        remaining -= static_cast<std::size_t>(written);
    }
    // Syncing before the rename keeps the name from ever pointing at data that is not yet on disk.
    if (::fsync(fd) != 0) fail("Cannot synchronise", temporary.path(), errno);
    if (temporary.close() != 0) fail("Cannot close", temporary.path(), errno);
    // Both names are in the same folder, so the rename replaces the target in one step.
    if (::rename(temporary.path().c_str(), path.c_str()) != 0) fail("Cannot replace", path, errno);
    // After the rename the temporary name no longer exists, so the destructor must not unlink it.
    temporary.keep();

    // The rename is durable only once the folder's entry is on disk.
    const int folderFD = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFD < 0) fail("Cannot open folder", folder, errno);
    const int synced = ::fsync(folderFD);
    // errno is saved before close can change it.
    const int syncError = errno;
    ::close(folderFD);
    // EINVAL, which fsync returns for a descriptor that cannot be synced, is tolerated.
    if (synced != 0 && syncError != EINVAL) fail("Cannot synchronise folder", folder, syncError);
}

void createPrivateFileIfMissing(const fs::path& path) {
    // O_EXCL leaves an existing file untouched and O_NOFOLLOW refuses a symbolic link as the last
    // component; any failure is ignored.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) ::close(fd);
}

}  // namespace tavo
