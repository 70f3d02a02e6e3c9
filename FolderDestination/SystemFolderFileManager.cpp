/*
 * Carries out the folder destination's file operations with POSIX calls, OpenSSL's SHA-256 and the
 * Trash it was given. Failures are thrown as FileManagerError, holding an errno code and a message
 * that names the item in curly quotes and adds the system's text for that code. Bookmark failures
 * become ENOENT and trash failures become EIO. Queries such as itemKind, fileSize and importKey
 * answer none instead of throwing. Writes are flushed with fsync before they count as done, and a
 * no-replace rename syncs the folder it lands in.
 */
#include "FolderDestination/SystemFolderFileManager.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include <openssl/evp.h>

namespace tavo {
namespace fs = std::filesystem;

namespace {

// Only the last path component goes into messages: "/a/b/DSC.ARW" becomes “DSC.ARW”.
std::string quoted(const fs::path& path) { return "“" + path.filename().string() + "”"; }

// Never returns; fail(ENOENT, "x") throws with the text "x: " followed by the system's text for
// ENOENT.
[[noreturn]] void fail(int code, const std::string& what) { throw FileManagerError(code, what + ": " + std::strerror(code)); }

// Owns a descriptor.
class Descriptor {
public:
    // Takes ownership of fd; a negative value owns nothing, and the destructor then closes
    // nothing.
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes now so the caller sees close(2)'s result, which can report a write error; the -1 left
    // behind keeps the destructor from closing the number again.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

// Syncs a folder so that a rename inside it survives a crash; best effort.
void syncFolder(const fs::path& folder) {
    // A bare file name has an empty parent path, so the current folder is synced then; a folder
    // that cannot be opened is passed over.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Copies from in's current offset to the end of input; returns 0, or the errno of the first
// failure so the caller can build the message.
int copyContents(int in, int out) {
    // copy_file_range keeps the data in the kernel (and shares extents where
    // the file system can); plain reads and writes are the fallback.
    for (;;) {
        // Null offsets use and advance both descriptors' own offsets, so the read/write loop below
        // resumes wherever this one stopped; each call asks for up to 1 GiB.
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n == 0) return 0;
        if (n > 0) continue;
        if (errno == EINTR) continue;
        // These codes mean the call cannot serve this pair of files (another file system, no
        // kernel support, an unsuitable file), so the plain loop takes over.
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) break;
        return errno;
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) return 0;
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        ssize_t written = 0;
        // write may accept fewer bytes than offered, so this loop resumes after the last accepted
        // byte until all n bytes are written.
        while (written < n) {
            const ssize_t w = ::write(out, buffer + written, static_cast<std::size_t>(n - written));
            if (w < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            written += w;
        }
    }
}

// Drops digits below a microsecond: tv_sec 10 and tv_nsec 1,500,999 give 10,001,500 µs.
Date modificationDateOf(const struct stat& status) {
    return Date(std::chrono::microseconds(static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000 +
                                          status.st_mtim.tv_nsec / 1000));
}

// The process's umask, read without changing it (umask(2) would, for every
// thread at once); the common 022 when the kernel does not say.
mode_t processUmask() {
    // The file holds a line such as "Umask:\t0022"; if the file cannot be read or the line cannot
    // be parsed, the result falls back to 022.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (!line.starts_with("Umask:")) continue;
        const auto value = line.substr(6);
        const auto first = value.find_first_not_of(" \t");
        if (first == std::string::npos) break;
        unsigned mask = 0;
        const char* begin = value.data() + first;
        const char* end = value.data() + value.size();
        // The digits are read in base 8 and kept to the permission bits, so "0022" gives 022.
        if (std::from_chars(begin, end, mask, 8).ec == std::errc()) return static_cast<mode_t>(mask & 0777);
        break;
    }
    return 022;
}

constexpr std::string_view kPartialSuffix = ".pictavo-partial";

// Appends each item under folder whose name does not start with a dot, depth first: names are
// sorted bytewise within a folder, and a folder comes before its contents. A folder that cannot be
// opened adds nothing.
void listFolder(const fs::path& folder, std::vector<FolderItem>& items) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || name.front() == '.') continue;  // hidden items, "." and ".."
        names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const fs::path path = folder / name;
        // lstat does not follow links, so a symbolic link counts as neither a regular file nor a
        // folder, and a linked folder is not entered.
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) continue;  // vanished or unreadable: passed over
        // Only regular files get a size and a modification date; other kinds leave both empty.
        FolderItem item{path, S_ISREG(status.st_mode), std::nullopt, std::nullopt};
        if (item.isRegularFile) {
            item.fileSize = static_cast<std::int64_t>(status.st_size);
            item.modificationDate = modificationDateOf(status);
        }
        items.push_back(item);
        if (S_ISDIR(status.st_mode)) listFolder(path, items);
    }
}

}  // namespace

SystemFolderFileManager::SystemFolderFileManager() : trash_() {}

SystemFolderFileManager::SystemFolderFileManager(Trash trash) : trash_(std::move(trash)) {}

std::shared_ptr<FolderFileManager> SystemFolderFileManager::shared() {
    // The pointer on the heap is never deleted, so the instance outlives static destruction; the
    // local static is set up once, even with concurrent first calls.
    static const auto* instance = new std::shared_ptr<FolderFileManager>(std::make_shared<SystemFolderFileManager>());
    return *instance;
}

Bytes SystemFolderFileManager::bookmarkData(const fs::path& folder) {
    try {
        return FolderBookmark::make(folder);
    } catch (const BookmarkError& error) {
        throw FileManagerError(ENOENT, error.what());
    }
}

ResolvedBookmark SystemFolderFileManager::resolveBookmarkData(const Bytes& bookmark) {
    try {
        return FolderBookmark::resolve(bookmark);
    } catch (const BookmarkError& error) {
        throw FileManagerError(ENOENT, error.what());
    }
}

bool SystemFolderFileManager::startAccessingSecurityScopedResource(const fs::path&) {
    // Plain file permissions govern access here; there is no scope to open.
    return false;
}

bool SystemFolderFileManager::fileExists(const fs::path& path) { return itemKind(path) != ItemKind::none; }

// stat follows links: a link to a folder reports folder, a dangling link reports none, and any
// other existing item reports other.
ItemKind SystemFolderFileManager::itemKind(const fs::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return ItemKind::none;
    return S_ISDIR(status.st_mode) ? ItemKind::folder : ItemKind::other;
}

bool SystemFolderFileManager::isWritableFile(const fs::path& path) { return ::access(path.c_str(), W_OK) == 0; }

std::optional<fs::path> SystemFolderFileManager::resolvingSymlinks(const fs::path& path) {
    // With a null buffer, realpath allocates the result with malloc, hence the free; a path that
    // does not exist gives nullopt.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return std::nullopt;
    fs::path result(resolved);
    std::free(resolved);
    return result;
}

std::optional<std::vector<FolderItem>> SystemFolderFileManager::enumerate(const fs::path& root) {
    // Opening the root first tells a missing or unreadable root (nullopt) apart from an empty one
    // (an empty list), since listFolder passes over both silently.
    DIR* dir = ::opendir(root.c_str());
    if (dir == nullptr) return std::nullopt;
    ::closedir(dir);
    std::vector<FolderItem> items;
    listFolder(root, items);
    return items;
}

void SystemFolderFileManager::createDirectory(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) throw FileManagerError(error.value(), "The folder " + quoted(folder) + " could not be created: " + error.message());
    // Whatever create_directories reported, if no folder stands at the path afterwards the call
    // fails with ENOTDIR.
    if (itemKind(folder) != ItemKind::folder) fail(ENOTDIR, "The folder " + quoted(folder) + " could not be created");
}

void SystemFolderFileManager::removeItem(const fs::path& path) {
    // For a folder, Linux answers unlink with EISDIR and POSIX allows EPERM; only then is rmdir
    // tried, which removes empty folders only.
    if (::unlink(path.c_str()) == 0) return;
    if (errno == EISDIR || errno == EPERM) {
        if (::rmdir(path.c_str()) == 0) return;
    }
    fail(errno, quoted(path) + " could not be removed");
}

void SystemFolderFileManager::renameNoReplace(const fs::path& from, const fs::path& to) {
    // RENAME_NOREPLACE fails with EEXIST when the target name is taken, instead of replacing the
    // file there.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        int code = errno;
        if (code == EINVAL || code == ENOSYS) {
            // File systems without the no-replace flag: a hard link fails on a
            // taken name just the same, then the old name goes.
            if (::link(from.c_str(), to.c_str()) == 0) {
                ::unlink(from.c_str());
                code = 0;
            } else {
                code = errno;
            }
        }
        if (code != 0) fail(code, quoted(from) + " could not be moved to " + quoted(to));
    }
    // Syncs the folder of the new name, so the rename is on disk there.
    syncFolder(to.parent_path());
}

void SystemFolderFileManager::copyItem(const fs::path& from, const fs::path& to) {
    Descriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) fail(errno, quoted(from) + " could not be copied");
    struct stat status {};
    if (::fstat(in.get(), &status) != 0) fail(errno, quoted(from) + " could not be copied");
    // Only regular files are copied; folders, devices and the like fail with EINVAL.
    if (!S_ISREG(status.st_mode)) fail(EINVAL, quoted(from) + " could not be copied");
    // O_EXCL refuses a target name that already exists, even as a link; the new file takes the
    // source's permission bits, reduced by the umask.
    Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, status.st_mode & 0777));
    if (out.get() < 0) fail(errno, quoted(from) + " could not be copied to " + quoted(to));
    int code = copyContents(in.get(), out.get());
    // The code of the first failing step, whether copy, fsync or close, is the one reported.
    if (code == 0 && ::fsync(out.get()) != 0) code = errno;
    if (out.close() != 0 && code == 0) code = errno;
    // On any failure the incomplete target is removed before the throw.
    if (code != 0) {
        ::unlink(to.c_str());
        fail(code, quoted(from) + " could not be copied to " + quoted(to));
    }
}

void SystemFolderFileManager::applyNewFileMode(const fs::path& path) {
    // Gives the mode a newly created file would get: with umask 022 that is 0644.
    if (::chmod(path.c_str(), 0666 & ~processUmask()) != 0) fail(errno, "The mode of " + quoted(path) + " could not be set");
}

void SystemFolderFileManager::setDates(const fs::path& path, Date date) {
    const auto micros = date.time_since_epoch().count();
    // Floor division keeps the remainder non-negative: -1,500,000 µs gives seconds -2 and rest
    // 500,000, so tv_nsec is 500,000,000.
    const auto seconds = micros >= 0 ? micros / 1'000'000 : -((-micros + 999'999) / 1'000'000);
    const auto rest = micros - seconds * 1'000'000;
    timespec times[2];
    // Access and modification times both get the date; flag 0 makes utimensat follow a link at
    // path.
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(rest * 1000);
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) fail(errno, "The dates of " + quoted(path) + " could not be set");
}

void SystemFolderFileManager::synchronizeFile(const fs::path& path) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) fail(errno, quoted(path) + " could not be saved to disk");
    if (::fsync(file.get()) != 0) fail(errno, quoted(path) + " could not be saved to disk");
}

std::vector<fs::path> SystemFolderFileManager::partialFiles(const fs::path& folder) {
    std::vector<fs::path> found;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        // Keeps names of the form "." + at least one byte + the 16-byte suffix, so at least 18
        // bytes; ".pictavo-partial" on its own does not count.
        if (name.size() <= kPartialSuffix.size() + 1 || name.front() != '.' || !name.ends_with(kPartialSuffix)) continue;
        const fs::path path = folder / std::string(name);
        struct stat status {};
        // Searches this folder only, and leaves out links and folders.
        if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) found.push_back(path);
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

std::string SystemFolderFileManager::contentDigest(const fs::path& path) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) fail(errno, quoted(path) + " could not be read");
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // A context that cannot be made or started is reported as ENOMEM.
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) fail(ENOMEM, quoted(path) + " could not be read");
    std::vector<unsigned char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer.data(), buffer.size());
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno, quoted(path) + " could not be read");
        }
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(n));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // SHA-256 gives 32 bytes, written below as 64 lowercase hex digits, high nibble first.
    EVP_DigestFinal_ex(context.get(), digest, &length);
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text.push_back(hex[digest[i] >> 4]);
        text.push_back(hex[digest[i] & 0x0F]);
    }
    return text;
}

std::optional<std::int64_t> SystemFolderFileManager::fileSize(const fs::path& path) {
    struct stat status {};
    // Follows links as itemKind does; a missing or unreadable path gives no size.
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return static_cast<std::int64_t>(status.st_size);
}

std::optional<std::string> SystemFolderFileManager::importKey(const fs::path& path) {
    // The value may change between asking its size and reading it; a second
    // try settles that, and a value that keeps changing counts as none.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A null buffer asks only for the value's current size.
        const ssize_t size = ::lgetxattr(path.c_str(), importKeyAttribute, nullptr, 0);
        if (size < 0) return std::nullopt;  // none kept (ENODATA), or no attributes on this file system
        std::string value(static_cast<std::size_t>(size), '\0');
        const ssize_t read = ::lgetxattr(path.c_str(), importKeyAttribute, value.data(), value.size());
        if (read >= 0) {
            value.resize(static_cast<std::size_t>(read));
            return value;
        }
        // ERANGE means the value grew between the two calls, so the loop tries again; any other
        // error counts as no key.
        if (errno != ERANGE) return std::nullopt;
    }
    return std::nullopt;
}

bool SystemFolderFileManager::setImportKey(const fs::path& path, const std::string& key) {
    // Flag 0 creates the attribute or replaces its value; the l-variant acts on a link itself, not
    // on its target.
    if (::lsetxattr(path.c_str(), importKeyAttribute, key.data(), key.size(), 0) == 0) return true;
    // A file system without extended attributes is reported by false instead of a throw.
    if (errno == ENOTSUP) return false;
    fail(errno, "The import key of " + quoted(path) + " could not be kept");
}

void SystemFolderFileManager::trashItem(const fs::path& path) {
    try {
        trash_.trashItem(path);
    } catch (const TrashError& error) {
        throw FileManagerError(EIO, error.what());
    }
}

}  // namespace tavo
