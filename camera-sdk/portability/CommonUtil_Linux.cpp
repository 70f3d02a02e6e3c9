/*
 * Linux versions of the path, file, library, log and thread helpers, built on POSIX calls.
 * parentOf trims trailing slashes and cuts at the last slash. It serves both the bundle lookup,
 * which climbs up from the executable, and GetFreeDisk, which climbs until a path exists. Folder
 * scans keep only entries that XpFileOperation::IsFileAvailable accepts. Libraries are opened with
 * local symbol binding.
 */
#include <dirent.h>
#include <dlfcn.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <syslog.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "camera-sdk/portability/CommonUtil.hpp"
#include "camera-sdk/portability/XpFileOperation.hpp"
#include "camera-sdk/portability/XpPathUtil.hpp"

namespace CommonUtil {

namespace {

// Returns "" for a path with no slash and "/" for a path directly under the root. E.g. "/a/b/"
// becomes "/a/b", then "/a". A lone "/" is kept, so parentOf("/") is "/".
XpStringT<char> parentOf(const XpStringT<char>& path) {
    XpStringT<char> working(path.GetBuffer());
    while (working.Length() > 1 && working[working.Length() - 1] == '/') working = working.Left(working.Length() - 1);
    const int slash = working.ReverseFind('/');
    if (slash < 0) return XpStringT<char>("");
    if (slash == 0) return XpStringT<char>("/");
    return working.Left(slash);
}

// An empty path counts as missing without calling stat.
bool exists(const XpStringT<char>& path) {
    struct stat info {};
    return !path.IsEmpty() && ::stat(path.GetBuffer(), &info) == 0;
}

} // namespace

// E.g. /opt/App/Contents/Linux/app gives /opt/App, while /usr/bin/app gives /usr/bin.
XpStringT<char> BundlePathForExecutable(const XpStringT<char>& executable) {
    // <bundle>/Contents/Linux/<executable>
    const XpStringT<char> folder = parentOf(executable);
    const XpStringT<char> contents = parentOf(folder);
    if (XpPathUtil::GetFileFullName(folder) == "Linux" && XpPathUtil::GetFileFullName(contents) == "Contents") {
        return parentOf(contents);
    }
    return folder;
}

XpStringT<char> GetAppDirPath() {
    char buffer[PATH_MAX];
    // readlink writes no terminator, so one byte is held back for the NUL set below. A failure or
    // an empty result gives an empty path.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return XpStringT<char>("");
    buffer[length] = '\0';
    return BundlePathForExecutable(XpStringT<char>(buffer));
}

void EnumFiles(const XpStringT<char>& dir, std::vector<XpStringT<char>>& out) {
    DIR* stream = dir.IsEmpty() ? nullptr : ::opendir(dir.GetBuffer());
    if (stream == nullptr) return;
    while (const dirent* entry = ::readdir(stream)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (std::strncmp(name, "libusb", 6) == 0) continue;
        const XpStringT<char> path = XpPathUtil::Concatenate(dir, name);
        if (XpFileOperation::IsFileAvailable(path)) out.push_back(path);
    }
    ::closedir(stream);
}

long long GetFreeDisk(XpStringT<char> path) {
    if (path.IsEmpty()) return -1;
    // The loop stops when parentOf returns its input, as for "/". A relative name with no slash
    // climbs to "", which then answers 0.
    while (!exists(path)) {
        const XpStringT<char> parent = parentOf(path);
        if (parent == path) break;
        path = parent;
    }
    struct statvfs info {};
    if (path.IsEmpty() || ::statvfs(path.GetBuffer(), &info) != 0) return 0;
    // Multiplies the blocks free to unprivileged callers (f_bavail) by the fragment size.
    return static_cast<long long>(info.f_bavail) * static_cast<long long>(info.f_frsize);
}

// Compares XpPathUtil::GetFileName of each accepted entry with that of path; the first match ends
// the scan.
bool IsFileAvailableNoExt(const XpStringT<char>& path) {
    const XpStringT<char> dir = XpPathUtil::GetFileDir(path);
    const XpStringT<char> stem = XpPathUtil::GetFileName(path);
    DIR* stream = ::opendir(dir.IsEmpty() ? "." : dir.GetBuffer());
    if (stream == nullptr) return false;
    bool found = false;
    while (const dirent* entry = ::readdir(stream)) {
        const XpStringT<char> entryPath = XpPathUtil::Concatenate(dir, entry->d_name);
        if (!XpFileOperation::IsFileAvailable(entryPath)) continue;
        if (XpPathUtil::GetFileName(XpStringT<char>(entry->d_name)) == stem) {
            found = true;
            break;
        }
    }
    ::closedir(stream);
    return found;
}

void* LoadDll(const XpStringT<char>& path) {
    if (path.IsEmpty()) return nullptr;
    // Every symbol stays in the library's own scope: the core and its plug-ins
    // export functions of the same names.
    return ::dlopen(path.GetBuffer(), RTLD_NOW | RTLD_LOCAL);
}

// On failure, handle is null and the result is File_NotFound, whatever the reason dlopen failed.
XpResult LoadDllUnderAppDir(const XpStringT<char>& relative, void*& handle) {
    handle = LoadDll(XpPathUtil::Concatenate(GetAppDirPath(), relative));
    return handle != nullptr ? 0 : xperr::File_NotFound;
}

// handle keeps its value after dlclose.
void FreeDll(void*& handle) {
    if (handle != nullptr) ::dlclose(handle);
}

// text goes in as an argument to a fixed "%s" format, so percent signs in it are printed as
// written.
void OutputDebugString(const std::string& text) { ::syslog(LOG_NOTICE, "%s", text.c_str()); }

// Returns an empty string when pthread_getname_np fails.
std::string GetCurrentThreadId() {
    char name[64] = {};
    if (::pthread_getname_np(::pthread_self(), name, sizeof name) != 0) return std::string();
    return std::string(name);
}

} // namespace CommonUtil
