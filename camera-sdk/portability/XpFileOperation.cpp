/*
 * Provides path-based file and folder operations on Linux. These cover existence and permission
 * checks, creating files and folders, deleting to the desktop trash or outright, copying, moving,
 * concatenating and recursive folder removal. Plain operations use POSIX calls and
 * std::filesystem, while the viaFinder variants hand whole lists to AskFinder. Byte copies run
 * through copyStream on XpFile objects in 256 KiB chunks. Progress goes to an optional observer,
 * and a true return from its NotifyProgress stops the work with File_NotYetCompleted. Several
 * operations first reserve a name with an exclusive CreateNewFile and delete what they made when a
 * later step fails.
 */
#include "camera-sdk/portability/XpFileOperation.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "camera-sdk/portability/AskFinder.hpp"
#include "camera-sdk/portability/XpDir.hpp"
#include "camera-sdk/portability/XpFile.hpp"
#include "camera-sdk/portability/XpPathUtil.hpp"

namespace {

namespace fs = std::filesystem;

// 256 KiB, the amount read and written in each step of copyStream.
constexpr long long kCopyChunk = 0x40000;

// Both helpers treat an empty path as missing. stat follows symbolic links, while lstat examines
// the link itself.
bool statPath(const XpStringT<char>& path, struct stat& info) {
    return !path.IsEmpty() && ::stat(path.GetBuffer(), &info) == 0;
}

bool lstatPath(const XpStringT<char>& path, struct stat& info) {
    return !path.IsEmpty() && ::lstat(path.GetBuffer(), &info) == 0;
}

// Copies a file or a whole folder; the destination must not exist yet.
bool copyItem(const XpStringT<char>& from, const XpStringT<char>& to) {
    std::error_code error;
    struct stat info {};
    // lstat is used so that a dangling link at the destination also counts as existing. info is
    // only scratch space for both checks.
    if (!lstatPath(from, info) || lstatPath(to, info)) return false;
    // The recursive option copies a folder with everything in it, and copy_symlinks recreates
    // links as links instead of copying their targets. Errors land in error instead of being
    // thrown.
    fs::copy(fs::path(from.GetBuffer()), fs::path(to.GetBuffer()),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    return !error;
}

// Moves an item, copying it across file systems; the destination must not exist yet.
bool moveItem(const XpStringT<char>& from, const XpStringT<char>& to) {
    struct stat info {};
    if (!lstatPath(from, info) || lstatPath(to, info)) return false;
    // rename works only within one file system, and EXDEV means the two paths are on different
    // ones. In that case the item is copied and the source removed. If the removal fails, the copy
    // stays and false is returned.
    if (::rename(from.GetBuffer(), to.GetBuffer()) == 0) return true;
    if (errno != EXDEV) return false;
    if (!copyItem(from, to)) return false;
    std::error_code error;
    fs::remove_all(fs::path(from.GetBuffer()), error);
    return !error;
}

// Records the percentage on the observer and returns true when the observer asks to stop. A null
// observer never stops anything.
bool notify(IXpFileOpProgressObserver* observer, double percent) {
    if (observer == nullptr) return false;
    observer->m_percent = percent;
    return observer->NotifyProgress(percent);
}

// Maps errno from an exclusive create; any value not listed becomes File_Unknown.
XpResult codeOfCreate(int err) {
    switch (err) {
    case EACCES: return xperr::File_PermissionDenied;
    case EEXIST: return xperr::File_AlreadyExists;
    case EINVAL: return xperr::File_IllegalParameter;
    case EMFILE: return xperr::File_TooManyOpenedFiles;
    case ENOSPC: return xperr::File_StorageFull;
    default: return xperr::File_Unknown;
    }
}

// Picks the user's trash folder. It uses XDG_DATA_HOME/Trash when that variable holds an absolute
// path, otherwise .local/share/Trash under the home folder. It returns an empty string when no
// home folder is known.
XpStringT<char> trashFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') return XpPathUtil::Concatenate(data, "Trash");
    const XpStringT<char> home = XpPathUtil::GetPath(XpPathUtil::Home, false);
    if (home.IsEmpty()) return home;
    return XpPathUtil::Concatenate(home, ".local/share/Trash");
}

// Creates the folder with all missing parents, then checks again. An error from MakeDirRecursively
// that still leaves a folder in place therefore counts as success.
bool ensureDir(const XpStringT<char>& dir) {
    if (XpFileOperation::IsDirAvailable(dir)) return true;
    XpFileOperation::MakeDirRecursively(dir);
    return XpFileOperation::IsDirAvailable(dir);
}

// Percent-encodes a path for a trash information file.
std::string encodePath(const char* path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const char* p = path; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        // Letters, digits and the characters / - _ . ~ are kept as they are. Every other byte
        // becomes %XX in upper-case hex; for example a space, 0x20, becomes %20.
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
    }
    return out;
}

// Copies the stream of an open file into the destination file, reporting progress.
XpResult copyStream(XpAbstractFile& source, long long sourceSize, XpFile& destination, long long& doneSoFar,
                    long long total, IXpFileOpProgressObserver* observer) {
    // The chunk is allocated without throwing, and a failed allocation reports Api_Insufficient.
    std::unique_ptr<unsigned char[]> chunk(new (std::nothrow) unsigned char[kCopyChunk]);
    if (!chunk) return xperr::Api_Insufficient;
    (void)sourceSize;
    for (;;) {
        long long got = 0;
        const XpResult readResult = source.Read(chunk.get(), kCopyChunk, &got);
        // File_EOF from a short read is normal at the end of the source, and the bytes that were
        // read are still written.
        if (readResult != 0 && readResult != xperr::File_EOF) return readResult;
        if (got > 0) {
            long long written = 0;
            const XpResult writeResult = destination.Write(chunk.get(), got, &written);
            if (writeResult != 0) return writeResult;
            // The caller may share doneSoFar across several sources, so progress is counted
            // against total rather than against this source alone.
            doneSoFar += got;
        }
        // For example, doneSoFar 1048576 of total 4194304 gives 25. A total of 0 reports 100.
        const double percent = total > 0 ? static_cast<double>(doneSoFar) * 100.0 / static_cast<double>(total) : 100.0;
        if (notify(observer, percent)) return xperr::File_NotYetCompleted;
        // A chunk shorter than 256 KiB marks the end. A file of exactly one chunk therefore needs
        // one more, empty read, which still reports progress.
        if (got < kCopyChunk) return 0;
    }
}

} // namespace

// A missing path and a folder both give false. stat follows links, so a link to a file counts as a
// file.
bool XpFileOperation::IsFileAvailable(const XpStringT<char>& path) {
    struct stat info {};
    return statPath(path, info) && !S_ISDIR(info.st_mode);
}

bool XpFileOperation::IsDirAvailable(const XpStringT<char>& path) {
    struct stat info {};
    return statPath(path, info) && S_ISDIR(info.st_mode);
}

// isDir is written only when the path exists.
bool XpFileOperation::IsPathAvailable(const XpStringT<char>& path, bool* isDir) {
    struct stat info {};
    if (!statPath(path, info)) return false;
    if (isDir != nullptr) *isDir = S_ISDIR(info.st_mode);
    return true;
}

XpResult XpFileOperation::MakeDir(const XpStringT<char>& path) {
    // The SDK's folders hold its identifiers and pairings: the user's only.
    if (::mkdir(path.GetBuffer(), 0700) == 0) return 0;
    // For errors without their own code, the parent decides. An existing parent means this folder
    // could not be made, and a missing parent gives DirNotFound.
    switch (errno) {
    case EEXIST: return xperr::File_AlreadyExists;
    case ENOENT: return xperr::File_DirNotFound;
    case EROFS:
    case EACCES: return xperr::File_PermissionDenied;
    default: return IsDirAvailable(XpPathUtil::GetFileDir(path)) ? xperr::File_CantCreateDir : xperr::File_DirNotFound;
    }
}

XpResult XpFileOperation::MakeDirRecursively(const XpStringT<char>& path) {
    // Only absolute paths are accepted. Each prefix ending just before a slash is made in turn,
    // and prefixes that already exist are tolerated; for example, /a/b/c makes /a, then /a/b, then
    // /a/b/c. The result of the final MakeDir is returned, including AlreadyExists.
    if (path.IsEmpty() || path[0] != '/') return xperr::File_CantCreateDir;
    for (int i = 1; i < path.Length(); ++i) {
        if (path[i] != '/') continue;
        const XpResult result = MakeDir(path.Left(i));
        if (result != 0 && result != xperr::File_AlreadyExists) return result;
    }
    return MakeDir(path);
}

XpResult XpFileOperation::CreateNewFile(const XpStringT<char>& path) {
    // O_EXCL makes the create fail with EEXIST when the name is taken, so success means this call
    // made the file. The new file is left empty.
    const int fd = ::open(path.GetBuffer(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd == -1) return codeOfCreate(errno);
    ::close(fd);
    return 0;
}

bool XpFileOperation::IsEnableReadWrite(const XpStringT<char>& path) {
    if (!IsFileAvailable(path) || IsReadOnly(path)) return false;
    XpFile file(path);
    // Opening for read-write does not empty the file, and share 2 takes no lock.
    if (file.Open(XpAbstractFile::AccessReadWrite, 2) != 0) return false;
    return file.Close() == 0;
}

bool XpFileOperation::IsDirWritable(const XpStringT<char>& dir) {
    if (!IsDirAvailable(dir)) return false;
    // Probe names run .00000000.tmp, .00000001.tmp and so on. A name already taken by a
    // read-writable file answers true without creating anything. A newly made probe is tested and
    // then removed. Any create error other than a taken name answers false.
    for (unsigned int i = 0; i < 0xFFFFFFFFu; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, ".%08x.tmp", i);
        const XpStringT<char> probe = XpPathUtil::Concatenate(dir, name);
        const XpResult created = CreateNewFile(probe);
        if (created == xperr::File_AlreadyExists) {
            if (IsEnableReadWrite(probe)) return true;
            continue;
        }
        if (created != 0) return false;
        const bool writable = IsEnableReadWrite(probe);
        removeFile(probe);
        return writable;
    }
    return false;
}

XpResult XpFileOperation::RenameFile(const char* from, const char* to) {
    if (from == nullptr || to == nullptr) return xperr::File_IllegalParameter;
    // rename replaces an existing destination file. Only permission errors and a missing source
    // get their own codes.
    if (::rename(from, to) == 0) return 0;
    switch (errno) {
    case EPERM:
    case EACCES: return xperr::File_PermissionDenied;
    case ENOENT: return xperr::File_NotFound;
    default: return xperr::File_UnsupportedOperation;
    }
}

XpResult XpFileOperation::removeFile(const XpStringT<char>& path) {
    // unlink removes a file or a link but not a folder. A missing path gives NotFound, and every
    // other error gives CantDelete.
    if (::unlink(path.GetBuffer()) == 0) return 0;
    return errno == ENOENT ? xperr::File_NotFound : xperr::File_CantDelete;
}

XpResult XpFileOperation::removeDir(const XpStringT<char>& path) {
    // rmdir removes only an empty folder.
    if (::rmdir(path.GetBuffer()) == 0) return 0;
    switch (errno) {
    case EACCES:
    case EROFS: return xperr::File_PermissionDenied;
    case ENOTEMPTY: return xperr::File_StorageNotExist;
    default: return xperr::File_CantDelete;
    }
}

XpResult XpFileOperation::removeFileWithoutUI(const XpStringT<char>& path, bool toTrash) {
    return toTrash ? removeFileToRecycleBin(path) : removeFile(path);
}

XpResult XpFileOperation::removeFileToRecycleBin(const XpStringT<char>& path) {
    struct stat info {};
    // lstat is used so that a dangling link can still be moved to the trash.
    if (!lstatPath(path, info)) return xperr::File_CantDelete;
    const XpStringT<char> trash = trashFolder();
    if (trash.IsEmpty()) return xperr::File_CantDelete;
    const XpStringT<char> files = XpPathUtil::Concatenate(trash, "files");
    const XpStringT<char> infos = XpPathUtil::Concatenate(trash, "info");
    if (!ensureDir(files) || !ensureDir(infos)) return xperr::File_CantDelete;

    const XpStringT<char> fullName = XpPathUtil::GetFileFullName(path);
    XpStringT<char> targetName(fullName.GetBuffer());
    XpStringT<char> name;
    XpStringT<char> ext;
    XpPathUtil::SplitPath(fullName, nullptr, &name, &ext);
    // Looks for a name that is free in both files and info. It tries the full name first, then
    // name(1) plus ext, name(2) plus ext and so on, with name and ext as SplitPath returns them.
    // It gives up past 99999.
    for (int i = 1; lstatPath(XpPathUtil::Concatenate(files, targetName), info) ||
                    lstatPath(XpPathUtil::Concatenate(infos, targetName + ".trashinfo"), info);
         ++i) {
        if (i > 99999) return xperr::File_CantDelete;
        targetName.Format("%s(%d)%s", name.GetBuffer(), i, ext.GetBuffer());
    }

    // The information file tells the desktop's trash where the item came from.
    std::error_code error;
    // The information file needs the absolute original path. fs::absolute only prefixes the
    // working folder and does not resolve links.
    const fs::path absolute = fs::absolute(fs::path(path.GetBuffer()), error);
    if (error) return xperr::File_CantDelete;
    const XpStringT<char> infoPath = XpPathUtil::Concatenate(infos, targetName + ".trashinfo");
    // Creating the information file exclusively reserves the chosen name first. The item is moved
    // only after that file has been written.
    if (CreateNewFile(infoPath) != 0) return xperr::File_CantDelete;
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    // Uses local time with no zone offset, in the form year-month-day T hours:minutes:seconds.
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
    const std::string infoText =
        "[Trash Info]\nPath=" + encodePath(absolute.c_str()) + "\nDeletionDate=" + stamp + "\n";
    XpFile infoFile(infoPath);
    long long written = 0;
    const bool infoWritten = infoFile.Open(XpAbstractFile::AccessWrite, 2) == 0 &&
                             infoFile.Write(infoText.data(), static_cast<long long>(infoText.size()), &written) == 0 &&
                             infoFile.Close() == 0;
    // On any failure the information file is removed again, so no entry is left pointing at an
    // item that was not moved.
    if (!infoWritten || !moveItem(path, XpPathUtil::Concatenate(files, targetName))) {
        removeFile(infoPath);
        return xperr::File_CantDelete;
    }
    return 0;
}

XpResult XpFileOperation::removeFiles(const XpPathList& paths, bool toTrash) {
    for (const XpStringT<char>& path : paths) {
        const XpResult result = removeFileWithoutUI(path, toTrash);
        // Stops at the first failure, and items before it stay deleted. In trash mode every
        // failure is reported as CantDelete.
        if (result != 0) return toTrash ? xperr::File_CantDelete : result;
    }
    return 0;
}

bool XpFileOperation::IsReadOnly(const XpStringT<char>& path) {
    struct stat info {};
    if (!statPath(path, info)) return false;
    const bool mine = info.st_uid == ::getuid();
    const bool myGroup = info.st_gid == ::getgid();
    const mode_t mode = info.st_mode;
    // Any write bit that applies to the caller makes the file writable, so the answer is false;
    // for example, mode 0644 owned by the caller is not read-only. Otherwise the answer is true
    // only if some applicable read bit is set: 0444 gives true and 0000 gives false. Only the
    // primary group is compared, and a failed stat gives false.
    if ((mode & S_IWOTH) || (myGroup && (mode & S_IWGRP)) || (mine && (mode & S_IWUSR))) return false;
    return (mode & S_IROTH) || (myGroup && (mode & S_IRGRP)) || (mine && (mode & S_IRUSR));
}

bool XpFileOperation::IsHidden(const XpStringT<char>& path) {
    const XpStringT<char> name = XpPathUtil::GetFileFullName(path);
    // A leading dot in the last name component is what marks the item as hidden.
    return name.Length() > 0 && name[0] == '.';
}

bool XpFileOperation::IsProtected(const XpStringT<char>& path) {
    if (path.IsEmpty()) return false;
    // O_NONBLOCK stops the open from waiting on devices or FIFOs. The immutable flag read through
    // FS_IOC_GETFLAGS is the only protection checked. A file system without that ioctl gives
    // false.
    const int fd = ::open(path.GetBuffer(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd == -1) return false;
    int flags = 0;
    const bool known = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    return known && (flags & FS_IMMUTABLE_FL) != 0;
}

bool XpFileOperation::IsFileLocked(const XpStringT<char>& path) { return IsProtected(path); }

bool XpFileOperation::IsFileReadable(const XpStringT<char>& path) {
    if (!IsFileAvailable(path)) return false;
    std::FILE* stream = std::fopen(path.GetBuffer(), "rb");
    if (stream == nullptr) return false;
    std::fclose(stream);
    return true;
}

bool XpFileOperation::IsFileCanModify(const XpStringT<char>& path) {
    // A missing file counts as modifiable when its folder is writable. An existing file is opened
    // for appending, which changes nothing but needs write permission.
    if (!IsFileAvailable(path)) return IsDirWritable(XpPathUtil::GetFileDir(path));
    std::FILE* stream = std::fopen(path.GetBuffer(), "ab");
    if (stream == nullptr) return false;
    std::fclose(stream);
    return true;
}

bool XpFileOperation::IsDirReadable(const XpStringT<char>& path) {
    return IsDirAvailable(path) && ::access(path.GetBuffer(), R_OK) == 0;
}

bool XpFileOperation::IsFileAvailableNoExt(const XpStringT<char>& path) {
    const XpStringT<char> dir = XpPathUtil::GetFileDir(path);
    // Matches entries whose names begin with GetFileName of the path followed by a dot; for
    // example, for path dir/report it matches report.txt. The first match that is not a folder
    // answers true.
    XpStringT<char> prefix = XpPathUtil::GetFileName(path);
    prefix.Append(".");
    DIR* stream = ::opendir(dir.IsEmpty() ? "." : dir.GetBuffer());
    if (stream == nullptr) return false;
    bool found = false;
    while (const dirent* entry = ::readdir(stream)) {
        const XpStringT<char> name(entry->d_name);
        if (name.Length() < prefix.Length() || name.Left(prefix.Length()) != prefix) continue;
        if (!IsDirAvailable(XpPathUtil::Concatenate(dir, name))) {
            found = true;
            break;
        }
    }
    ::closedir(stream);
    return found;
}

XpResult XpFileOperation::SetReadOnly(const XpStringT<char>&, bool) { return xperr::Generic_Notimpl; }

XpResult XpFileOperation::SetHidden(const XpStringT<char>&, bool) { return xperr::File_Invalid; }

XpStringT<char> XpFileOperation::CreateTempFile(const XpStringT<char>& dir, const char* prefix, int digits,
                                                const char* infix, const char* suffix) {
    // digits must be positive; otherwise an empty string is returned.
    if (digits <= 0) return XpStringT<char>("");
    XpStringT<char> name;
    for (int counter = 0; counter < INT_MAX; ++counter) {
        // %0*d pads the counter to digits places; for example, digits 8, counter 3 and suffix .tmp
        // give 00000003.tmp. Counters wider than digits are printed in full. The created file
        // stays on disk for the caller.
        name.Format("%s%0*d%s%s", prefix != nullptr ? prefix : "", digits, counter, infix != nullptr ? infix : "",
                    suffix != nullptr ? suffix : "");
        const XpStringT<char> candidate = XpPathUtil::Concatenate(dir, name);
        const XpResult created = CreateNewFile(candidate);
        if (created == 0) return candidate;
        // Only a taken name is worth another try; any other failure repeats for every name.
        if (created != xperr::File_AlreadyExists) break;
    }
    return XpStringT<char>("");
}

XpResult XpFileOperation::copyFileWithoutUI(const XpStringT<char>& from, const XpStringT<char>& to,
                                            IXpFileOpProgressObserver* observer) {
    if (observer != nullptr) {
        observer->m_srcPath = from;
        observer->m_dstPath = to;
        // An observer that returns true at 0 percent stops the operation before anything is
        // copied.
        if (notify(observer, 0.0)) return xperr::File_NotYetCompleted;
    }
    const bool copied = copyItem(from, to);
    if (notify(observer, 100.0)) return xperr::File_NotYetCompleted;
    // Any copy failure is reported as File_OperationAbortedByUser. A stop request at 100 percent
    // returns NotYetCompleted even though the copy has already run.
    return copied ? 0 : xperr::File_OperationAbortedByUser;
}

XpResult XpFileOperation::moveFileWithoutUI(const XpStringT<char>& from, const XpStringT<char>& to,
                                            IXpFileOpProgressObserver* observer) {
    if (observer != nullptr) {
        observer->m_srcPath = from;
        observer->m_dstPath = to;
        if (notify(observer, 0.0)) return xperr::File_NotYetCompleted;
    }
    const bool moved = moveItem(from, to);
    if (notify(observer, 100.0)) return xperr::File_NotYetCompleted;
    return moved ? 0 : xperr::File_OperationAbortedByUser;
}

XpResult XpFileOperation::CopyFile(const XpStringT<char>& from, const XpStringT<char>& to, bool viaFinder,
                                   IXpFileOpProgressObserver* observer) {
    if (!viaFinder) return copyFileWithoutUI(from, to, observer);
    // Only the folder of to is passed on; the file name part of to is not used.
    return copyFiles(XpPathList{from}, XpPathUtil::GetFileDir(to));
}

XpResult XpFileOperation::MoveFile(const XpStringT<char>& from, const XpStringT<char>& to, bool viaFinder,
                                   IXpFileOpProgressObserver* observer) {
    if (!viaFinder) return moveFileWithoutUI(from, to, observer);
    return moveFiles(XpPathList{from}, XpPathUtil::GetFileDir(to));
}

XpResult XpFileOperation::CopyFiles(const XpPathList& list, const XpStringT<char>& dir, bool viaFinder,
                                    IXpFileOpProgressObserver* observer) {
    if (viaFinder) return copyFiles(list, dir);
    for (const XpStringT<char>& item : list) {
        // Each item lands under its own full name in dir. The first failure stops the rest, and
        // earlier copies stay.
        const XpResult result = copyFileWithoutUI(item, XpPathUtil::Concatenate(dir, XpPathUtil::GetFileFullName(item)),
                                                  observer);
        if (result != 0) return result;
    }
    return 0;
}

XpResult XpFileOperation::MoveFiles(const XpPathList& list, const XpStringT<char>& dir, bool viaFinder,
                                    IXpFileOpProgressObserver* observer) {
    if (viaFinder) return moveFiles(list, dir);
    for (const XpStringT<char>& item : list) {
        const XpResult result = moveFileWithoutUI(item, XpPathUtil::Concatenate(dir, XpPathUtil::GetFileFullName(item)),
                                                  observer);
        if (result != 0) return result;
    }
    return 0;
}

XpResult XpFileOperation::CopyFileSafely(const XpStringT<char>& from, const XpStringT<char>& to, bool viaFinder,
                                         IXpFileOpProgressObserver* observer) {
    (void)viaFinder;  // the copy goes through a temporary file of our own either way
    // The bytes first go to a new numbered .tmp file in the destination folder, which replaces to
    // only through the final rename. As a result, to never holds a partial copy.
    const XpStringT<char> temporary = CreateTempFile(XpPathUtil::GetFileDir(to), nullptr, 8, nullptr, ".tmp");
    if (temporary.IsEmpty()) return xperr::File_Unknown;
    const bool existed = IsPathAvailable(to, nullptr);
    // Making an empty to up front reserves the name. existed records whether to was already there,
    // so only a file made here is deleted on failure.
    const XpResult created = CreateNewFile(to);
    XpResult result = (created == 0 || created == xperr::File_AlreadyExists) ? 0 : created;
    if (result == 0) {
        XpFile source(from);
        XpFile target(temporary);
        result = source.Open(XpAbstractFile::AccessRead, 2);
        if (result == 0) result = target.Open(XpAbstractFile::AccessWrite, 2);
        long long done = 0;
        if (result == 0) {
            if (observer != nullptr) {
                observer->m_srcPath = from;
                observer->m_dstPath = to;
            }
            // copyStream gets the source size as its total, so progress runs to 100 for this one
            // file.
            result = copyStream(source, source.GetSize(), target, done, source.GetSize(), observer);
        }
        if (target.IsOpen() && target.Close() != 0 && result == 0) result = xperr::File_CantWrite;
        // Every failure except a stop request becomes File_OperationAbortedByUser.
        if (result != 0 && result != xperr::File_NotYetCompleted) result = xperr::File_OperationAbortedByUser;
        if (result == 0) result = RenameFile(temporary.GetBuffer(), to.GetBuffer());
    }
    if (result != 0 && !existed) removeFile(to);
    // The temporary file is removed in every case. After a successful rename that name no longer
    // exists, so the call finds nothing to delete.
    removeFile(temporary);
    return result;
}

XpResult XpFileOperation::CopyFile(XpSharedPtr<XpAbstractFile> src, const XpStringT<char>& to,
                                   IXpFileOpProgressObserver* observer) {
    if (!src) return xperr::File_IllegalParameter;
    XpFile destination(to);
    // Write access empties an existing to, and share 2 takes no lock.
    XpResult result = destination.Open(XpAbstractFile::AccessWrite, 2);
    if (result != 0) return result;
    long long done = 0;
    const long long size = src->GetSize();
    result = copyStream(*src, size, destination, done, size, observer);
    const XpResult closed = destination.Close();
    // A failed close counts only when the copy itself succeeded, so the first error is the one
    // kept.
    if (result == 0) result = closed;
    if (result == 0) {
        // Dates cannot be set on this platform; the copy stands without them.
        XpDateTime created = src->GetCreationDateTime();
        XpDateTime modified = src->GetLastModifiedDateTime();
        destination.SetDateTime(&created, &modified, nullptr);
    }
    // On any failure the partial destination is deleted.
    if (result != 0) removeFile(to);
    return result;
}

XpResult XpFileOperation::CopyFile(XpSharedPtr<XpAbstractFile> src, const XpStringT<char>& dir, bool rename,
                                   IXpFileOpProgressObserver* observer, XpStringT<char>* madePath) {
    if (!src) return xperr::File_IllegalParameter;
    const XpStringT<char> fullName = XpPathUtil::GetFileFullName(src->GetIdentifier());
    XpStringT<char> target = XpPathUtil::Concatenate(dir, fullName);
    // When the name is taken, the loop tries name (2) plus ext, then name (3) plus ext and so on.
    // It reserves the first free name with an exclusive create, and the copy then writes into that
    // reserved file.
    if (rename && IsPathAvailable(target, nullptr)) {
        XpStringT<char> name;
        XpStringT<char> ext;
        XpPathUtil::SplitPath(fullName, nullptr, &name, &ext);
        for (unsigned int i = 2;; ++i) {
            // i returns to 0 only after the unsigned counter wraps around, which ends the search
            // with AlreadyExists.
            if (i == 0) return xperr::File_AlreadyExists;
            XpStringT<char> candidateName;
            candidateName.Format("%s (%u)%s", name.GetBuffer(), i, ext.GetBuffer());
            target = XpPathUtil::Concatenate(dir, candidateName);
            const XpResult created = CreateNewFile(target);
            if (created == 0) break;
            if (created != xperr::File_AlreadyExists) return created;
        }
    }
    const XpResult result = CopyFile(src, target, observer);
    if (result != 0) {
        // This also deletes a name reserved above when the copy fails.
        removeFile(target);
        return result;
    }
    if (madePath != nullptr) *madePath = target;
    return 0;
}

XpResult XpFileOperation::ConcatenateFiles(const XpPathList& list, const XpStringT<char>& to,
                                           IXpFileOpProgressObserver* observer) {
    XpFile destination(to);
    XpResult result = destination.Open(XpAbstractFile::AccessWrite, 2);
    if (result != 0) return result;
    // Progress is measured against the summed sizes of all sources, with done carried from one
    // source to the next.
    const long long total = getTotalSize(list);
    long long done = 0;
    for (const XpStringT<char>& item : list) {
        XpFile source(item);
        result = source.Open(XpAbstractFile::AccessRead, 2);
        // The first source that cannot be opened or copied stops the loop. What was already
        // written stays in to, and the close still runs.
        if (result != 0) break;
        if (observer != nullptr) {
            observer->m_srcPath = item;
            observer->m_dstPath = to;
        }
        result = copyStream(source, source.GetSize(), destination, done, total, observer);
        if (result != 0) break;
    }
    const XpResult closed = destination.Close();
    return result != 0 ? result : closed;
}

long long XpFileOperation::getTotalSize(const XpPathList& list) {
    long long total = 0;
    for (const XpStringT<char>& item : list) {
        const long long size = XpFile::GetSize(item.GetBuffer());
        if (size > 0) total += size;  // a missing file adds nothing rather than -1
    }
    return total;
}

XpResult XpFileOperation::RemoveDir(const XpStringT<char>& path, bool recursive, IXpFileOpProgressObserver* observer) {
    if (!recursive) {
        // Without recursion only an empty folder can be removed. Progress is reported at 0 before
        // and at 100 after, and only the first report can stop the removal.
        if (notify(observer, 0.0)) return xperr::File_NotYetCompleted;
        const XpResult result = removeDir(path);
        notify(observer, 100.0);
        return result;
    }
    XpDir dir(path);
    // The count is set only when it is still 0, to GetCountOfObjects(true) plus one for this
    // folder. Nested calls then share the observer and its index; for example, 3 removed of 12
    // reports 25.
    if (observer != nullptr && observer->m_itemCount == 0) observer->m_itemCount = dir.GetCountOfObjects(true) + 1;
    XpResult result = dir.StartEnum(XpAbstractDir::EnumAll, XpStringT<char>(""));
    if (result != 0) return result;
    // XpDir types entries with lstat, so a link to a folder arrives as a file and is unlinked,
    // never followed.
    while (XpSharedPtr<XpAbstractFSObj> entry = dir.EnumNext()) {
        const XpStringT<char> entryPath = entry->GetIdentifier();
        if (entry->IsDir()) {
            // Sub-folders are emptied and removed through recursion before this folder.
            result = RemoveDir(entryPath, true, observer);
        } else {
            if (observer != nullptr) {
                observer->m_srcPath = entryPath;
                const double percent = observer->m_itemCount > 0
                                           ? static_cast<double>(observer->m_itemIndex) * 100.0 /
                                                 static_cast<double>(observer->m_itemCount)
                                           : 0.0;
                if (notify(observer, percent)) result = xperr::File_NotYetCompleted;
            }
            if (result == 0) result = removeFile(entryPath);
            if (observer != nullptr) ++observer->m_itemIndex;
        }
        if (result != 0) break;
    }
    // The enumeration is closed before rmdir runs, and the folder must be empty by then.
    dir.FinishEnum();
    if (result != 0) return result;
    result = removeDir(path);
    if (observer != nullptr) ++observer->m_itemIndex;
    return result;
}

XpResult XpFileOperation::copyFiles(const XpPathList& list, const XpStringT<char>& dir) {
    // Any failure from AskFinder collapses into a single result code.
    return AskFinder::DuplicateItem(list, dir, true) ? 0 : xperr::File_OperationAbortedByUser;
}

XpResult XpFileOperation::moveFiles(const XpPathList& list, const XpStringT<char>& dir) {
    return AskFinder::MoveItem(list, dir, true) ? 0 : xperr::File_UnsupportedOperation;
}

XpResult XpFileOperation::copyMoveFiles(const XpPathList&, const XpPathList&, bool) { return xperr::Generic_Notimpl; }
