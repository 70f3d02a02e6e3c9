#pragma once

#include <cstdio>

#include "camera-sdk/portability/XpAbstractFile.hpp"

// A buffered file on the C library's streams.
//   Open(1, 2): read an existing file.
//   Open(2, 2): create or empty a file for writing.
//   Open(3, 2): create when missing, then read and write it without emptying it.
class XpFile : public XpAbstractFile {
public:
    XpFile();
    explicit XpFile(const XpStringT<char>& path);
    explicit XpFile(int endian);
    XpFile(const XpStringT<char>& path, int endian);
    ~XpFile() override;

    XpFile(const XpFile&) = delete;
    XpFile& operator=(const XpFile&) = delete;

    using XpAbstractFile::Open;
    XpResult Open(const XpStringT<char>& path, int access, int share);
    XpResult Open(int access, int share) override;
    XpResult Close() override;
    XpResult Read(void* buffer, long long length, long long* done) override;
    XpResult Write(const void* data, long long length, long long* done) override;
    XpResult Flush() override;
    XpResult Seek(long long offset, seekmode mode) override;
    long long GetCurrentPosition() override;
    long long GetSize() override;
    XpResult SetSize(long long size) override;
    XpResult GetDateTime(XpDateTime* created, XpDateTime* modified, XpDateTime* accessed) override;
    XpStringT<char> GetVisibleName() const override;
    bool IsReadOnly() const override;
    bool IsHidden() const override;

    // Closes the file, then names the new path.
    XpResult SetPath(const XpStringT<char>& path);
    XpStringT<char> GetPath() const { return GetIdentifier(); }
    bool IsOpen() const { return m_stream != nullptr; }

    // The size of the file at the path; -1 for null or a path that cannot be examined.
    static long long GetSize(const char* path);
    // Creates the file when missing (read-write, mode 0666) without emptying it.
    static XpResult Touch(const XpStringT<char>& path);
    static XpResult GetRealFileCreationTime(const XpStringT<char>& path, XpDateTime& created);
    // Creation dates cannot be set here; answers 0 like the platform that ignores it.
    static XpResult SetFileCreationTime(const XpStringT<char>& path, const XpDateTime& created);

    // Maps the C error number of the last failed call, for a file opened with access.
    static XpResult getXpErr(int access);

private:
    std::FILE* m_stream = nullptr;
    char* m_streamBuffer = nullptr;
    int m_access = 0;
};
