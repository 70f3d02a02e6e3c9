/*
 * Implements file access on a C stdio stream with its own 64 KiB buffer, and maps each errno
 * failure to an XpResult through getXpErr. A constructor or SetPath sets the path. Open picks an
 * fopen mode from the access bits and may take an exclusive flock, and Read, Write, Flush, Seek
 * and the size calls then work on that stream. Close, or the destructor for a file still open,
 * releases both the stream and the buffer. Path-only queries such as dates, the static size and
 * the creation time use stat or statx and need no open stream.
 */
#include "camera-sdk/portability/XpFile.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "camera-sdk/portability/XpFileOperation.hpp"
#include "camera-sdk/portability/XpPathUtil.hpp"

namespace {
// 64 KiB, handed to setvbuf for each stream that is opened.
constexpr size_t kStreamBufferSize = 0x10000;
}

XpFile::XpFile() { CheckMyCPUEndian(); }

XpFile::XpFile(const XpStringT<char>& path) {
    CheckMyCPUEndian();
    SetIdentifier(path);
}

XpFile::XpFile(int endian) {
    CheckMyCPUEndian();
    SetFileEndian(endian);
}

XpFile::XpFile(const XpStringT<char>& path, int endian) {
    CheckMyCPUEndian();
    SetFileEndian(endian);
    SetIdentifier(path);
}

// The file is closed first because the stream may still flush from the buffer while closing, so
// the buffer is freed only after fclose.
XpFile::~XpFile() {
    if (m_stream != nullptr) Close();
    std::free(m_streamBuffer);
}

// Reads errno, so it must run right after the call that failed. A missing path maps to NotFound
// when the low two access bits equal AccessRead, and to CantWrite otherwise.
XpResult XpFile::getXpErr(int access) {
    switch (errno) {
    case ENOENT: return (access & 3) == AccessRead ? xperr::File_NotFound : xperr::File_CantWrite;
    case EBADF:
    case EACCES:
    case EROFS: return xperr::File_PermissionDenied;
    case EEXIST: return xperr::File_AlreadyExists;
    case ENOTDIR:
    case EISDIR:
    case ELOOP:
    case ENAMETOOLONG: return xperr::File_IllegalOperation;
    case EINVAL: return xperr::File_IllegalParameter;
    case EMFILE: return xperr::File_TooManyOpenedFiles;
    case ENOSPC: return xperr::File_StorageFull;
    default: return xperr::File_Unknown;
    }
}

XpResult XpFile::SetPath(const XpStringT<char>& path) {
    if (m_stream != nullptr) Close();
    return SetIdentifier(path);
}

XpResult XpFile::Open(const XpStringT<char>& path, int access, int share) {
    SetPath(path);
    return Open(access, share);
}

XpResult XpFile::Touch(const XpStringT<char>& path) {
    // Without O_TRUNC an existing file keeps its contents; only a missing file is created, and it
    // is created empty.
    const int fd = ::open(path.GetBuffer(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd == -1) return getXpErr(AccessReadWrite);
    ::close(fd);
    return 0;
}

XpResult XpFile::Open(int access, int share) {
    // A file can be opened only once; Close must come before another Open.
    if (m_stream != nullptr) return xperr::File_AlreadyOpened;
    m_access = access;
    std::string mode;
    const bool read = (access & AccessRead) != 0;
    const bool write = (access & AccessWrite) != 0;
    if (read && !write) {
        mode = "r";
    } else if (write && !read) {
        mode = "w";
    } else if (read && write) {
        // The r+ mode keeps existing contents but fails on a missing file, so Touch creates the
        // file first.
        const XpResult touched = Touch(m_identifier);
        if (touched != 0) return touched;
        mode = "r+";
    } else {
        // Access with neither the read bit nor the write bit is rejected before anything is
        // opened.
        return xperr::File_IllegalParameter;
    }
    // The file opens in binary mode unless AccessText is set.
    if ((access & AccessText) == 0) mode += "b";
    mode += "e";  // close on exec: plug-ins may start processes
    m_stream = std::fopen(m_identifier.GetBuffer(), mode.c_str());
    if (m_stream == nullptr) {
        // Failures that have no specific mapping become CantOpen.
        const XpResult result = getXpErr(access);
        return result == xperr::File_Unknown ? xperr::File_CantOpen : result;
    }
    // setvbuf must come before any I/O on the stream, which is why it runs right after fopen. If
    // malloc or setvbuf fails, the stream keeps the library's default buffer.
    std::free(m_streamBuffer);
    m_streamBuffer = static_cast<char*>(std::malloc(kStreamBufferSize));
    if (m_streamBuffer != nullptr && std::setvbuf(m_stream, m_streamBuffer, _IOFBF, kStreamBufferSize) != 0) {
        std::free(m_streamBuffer);
        m_streamBuffer = nullptr;
    }
    // Share 0 asks for exclusive use. flock blocks until any other holder releases the file, and
    // the wait is retried when a signal interrupts it. The lock lasts until the stream's
    // descriptor is closed, and a failure of flock itself is not reported.
    if (share == 0) {
        int rc = 0;
        do {
            rc = ::flock(fileno(m_stream), LOCK_EX);
        } while (rc == -1 && errno == EINTR);
    }
    return 0;
}

XpResult XpFile::Close() {
    if (m_stream == nullptr) return xperr::File_CantClose;
    const int rc = std::fclose(m_stream);
    // The stream is dropped even when fclose fails, so a failed Close cannot be retried.
    m_stream = nullptr;
    XpResult result = 0;
    if (rc == -1) result = getXpErr(m_access);
    else if (rc != 0) result = xperr::File_Unknown;
    std::free(m_streamBuffer);
    m_streamBuffer = nullptr;
    return result;
}

XpResult XpFile::Read(void* buffer, long long length, long long* done) {
    if (done != nullptr) *done = 0;
    // done is zeroed first so callers see 0 on every early return.
    if (buffer == nullptr || length <= 0) return xperr::File_IllegalParameter;
    if (m_stream == nullptr) return xperr::File_IllegalOperation;
    if ((m_access & 3) == AccessReadWrite) std::fseek(m_stream, 0, SEEK_CUR);  // lets reads follow writes
    errno = 0;
    const size_t got = std::fread(buffer, 1, static_cast<size_t>(length), m_stream);
    if (done != nullptr) *done = static_cast<long long>(got);
    if (got == static_cast<size_t>(length)) return 0;
    // A short read counts as File_EOF only when the end was reached without a stream error. For
    // example, asking for 100 bytes with 40 left gives done 40 and File_EOF.
    const bool atEnd = std::feof(m_stream) != 0 && std::ferror(m_stream) == 0;
    XpResult result = atEnd ? xperr::File_EOF : getXpErr(m_access);
    if (result == xperr::File_Unknown) result = xperr::File_CantRead;
    // Clearing the end and error flags lets a later Read, after a Seek or further writes, start
    // fresh instead of reporting the old state.
    std::clearerr(m_stream);
    return result;
}

XpResult XpFile::Write(const void* data, long long length, long long* done) {
    if (done != nullptr) *done = 0;
    if (data == nullptr || length <= 0) return xperr::File_IllegalParameter;
    if (m_stream == nullptr) return xperr::File_IllegalOperation;
    if ((m_access & 3) == AccessReadWrite) std::fseek(m_stream, 0, SEEK_CUR);  // lets writes follow reads
    errno = 0;
    const size_t put = std::fwrite(data, 1, static_cast<size_t>(length), m_stream);
    if (done != nullptr) *done = static_cast<long long>(put);
    if (put == static_cast<size_t>(length)) return 0;
    // Any short write is an error. errno decides which code is returned, with CantWrite when it
    // maps to nothing specific.
    XpResult result = getXpErr(m_access);
    if (result == xperr::File_Unknown) result = xperr::File_CantWrite;
    std::clearerr(m_stream);
    return result;
}

XpResult XpFile::Flush() {
    if (m_stream == nullptr) return xperr::File_IllegalOperation;
    if (std::fflush(m_stream) != 0) {
        const XpResult result = getXpErr(m_access);
        return result == xperr::File_Unknown ? xperr::File_CantWrite : result;
    }
    return 0;
}

XpResult XpFile::Seek(long long offset, seekmode mode) {
    if (m_stream == nullptr) return xperr::File_IllegalOperation;
    int origin = SEEK_SET;
    if (mode == current) origin = SEEK_CUR;
    else if (mode == end) origin = SEEK_END;
    else if (mode != begin) return xperr::File_IllegalParameter;
    // fseeko with off_t allows offsets beyond 2 GiB when off_t is 64 bits wide.
    if (::fseeko(m_stream, static_cast<off_t>(offset), origin) != 0) return getXpErr(m_access);
    return 0;
}

long long XpFile::GetCurrentPosition() {
    // -1 means no file is open, which matches ftello's own failure value.
    if (m_stream == nullptr) return -1;
    return static_cast<long long>(::ftello(m_stream));
}

long long XpFile::GetSize() {
    // Without an open stream, the size comes from stat on the path.
    if (m_stream == nullptr) return GetSize(m_identifier.GetBuffer());
    // The position is saved and restored around the seek to the end, so measuring the size does
    // not move the read/write position. Seeking also writes out pending buffered data, so those
    // bytes are counted.
    const off_t here = ::ftello(m_stream);
    if (here < 0 || ::fseeko(m_stream, 0, SEEK_END) != 0) return -1;
    const off_t size = ::ftello(m_stream);
    ::fseeko(m_stream, here, SEEK_SET);
    return static_cast<long long>(size);
}

long long XpFile::GetSize(const char* path) {
    if (path == nullptr) return -1;
    struct stat info {};
    if (::stat(path, &info) != 0) return -1;
    return static_cast<long long>(info.st_size);
}

XpResult XpFile::SetSize(long long size) {
    if (m_stream != nullptr) std::fflush(m_stream);  // buffered bytes first, or they land past the new end
    // Truncation works on the path, so it also works on a closed file. Growing the size pads the
    // file with zero bytes.
    if (::truncate(m_identifier.GetBuffer(), static_cast<off_t>(size)) != 0) return getXpErr(m_access);
    return 0;
}

XpResult XpFile::GetDateTime(XpDateTime* created, XpDateTime* modified, XpDateTime* accessed) {
    struct stat info {};
    // created reports st_ctime, the status-change time, because stat has no birth time.
    if (m_identifier.IsEmpty() || ::stat(m_identifier.GetBuffer(), &info) != 0) return xperr::File_NotFound;
    if (created != nullptr) *created = XpDateTime(static_cast<long>(info.st_ctime));
    if (modified != nullptr) *modified = XpDateTime(static_cast<long>(info.st_mtime));
    if (accessed != nullptr) *accessed = XpDateTime(static_cast<long>(info.st_atime));
    return 0;
}

XpStringT<char> XpFile::GetVisibleName() const { return XpPathUtil::GetFileName(m_identifier); }

bool XpFile::IsReadOnly() const { return XpFileOperation::IsReadOnly(m_identifier); }

bool XpFile::IsHidden() const { return XpFileOperation::IsHidden(m_identifier); }

XpResult XpFile::GetRealFileCreationTime(const XpStringT<char>& path, XpDateTime& created) {
    struct statx info {};
    // statx is asked for both times, and stx_mask then says which ones the file system actually
    // filled in.
    if (path.IsEmpty() || ::statx(AT_FDCWD, path.GetBuffer(), 0, STATX_BTIME | STATX_CTIME, &info) != 0) {
        return xperr::File_NotFound;
    }
    // File systems without a birth time give the status-change time instead.
    const long seconds = (info.stx_mask & STATX_BTIME) != 0 ? static_cast<long>(info.stx_btime.tv_sec)
                                                            : static_cast<long>(info.stx_ctime.tv_sec);
    created = XpDateTime(seconds);
    return 0;
}

// Ignores both arguments and always succeeds.
XpResult XpFile::SetFileCreationTime(const XpStringT<char>&, const XpDateTime&) { return 0; }
