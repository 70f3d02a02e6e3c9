#pragma once

#include "camera-sdk/portability/XpAbstractFile.hpp"

// A growable file in memory. A block handed in by Attach may be owned (then it
// must come from the C allocator and is freed here) or borrowed (then it is
// never freed or reallocated here: growing copies it into an owned block).
class XpMemoryFile : public XpAbstractFile {
public:
    XpMemoryFile();
    XpMemoryFile(void* data, long long size, bool own);
    explicit XpMemoryFile(int endian);
    XpMemoryFile(void* data, long long size, int endian, bool own);
    ~XpMemoryFile() override;

    XpMemoryFile(const XpMemoryFile&) = delete;
    XpMemoryFile& operator=(const XpMemoryFile&) = delete;

    void* GetBuffer() const { return m_data; }
    void Attach(void* data, long long size, bool own);
    // Frees an owned block (returns null) or gives a borrowed one back; then empties.
    void* Detach();
    void initMembers();
    static long long ceilMemSize(long long size);
    long long GetCapacity() const { return m_capacity; }
    long long GetDataSize() const { return m_size; }

    XpResult Open(int access, int share) override;
    XpResult Close() override;
    XpResult Read(void* buffer, long long length, long long* done) override;
    XpResult Write(const void* data, long long length, long long* done) override;
    XpResult Flush() override { return 0; }
    XpResult Seek(long long offset, seekmode mode) override;
    long long GetCurrentPosition() override { return m_position; }
    long long GetSize() override { return m_size; }
    XpResult SetSize(long long size) override;
    XpResult GetDateTime(XpDateTime* created, XpDateTime* modified, XpDateTime* accessed) override;
    XpStringT<char> GetVisibleName() const override;
    bool IsReadOnly() const override { return false; }
    bool IsHidden() const override { return false; }

private:
    // Makes the block at least `needed` bytes, owned; bytes past the size are zeroed.
    bool reserve(long long needed);

    unsigned char* m_data = nullptr;
    long long m_size = 0;
    long long m_capacity = 0;
    long long m_position = 0;
    bool m_owned = false;
    XpFileTime m_times;
};
