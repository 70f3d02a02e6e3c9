/*
 * Implements the memory file over one block from the C allocator. Write and SetSize grow the block
 * through reserve, which reallocates an owned block or copies a borrowed one into a new owned
 * block; Read and Seek only move the position. The size counts the valid bytes, the capacity is
 * the block length, and the position may lie past the size until a write fills the gap with zeros.
 * Every constructor runs initMembers before Attach, because Attach begins by detaching whatever
 * the fields hold.
 */
#include "camera-sdk/portability/XpMemoryFile.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

XpMemoryFile::XpMemoryFile() {
    CheckMyCPUEndian();
    initMembers();
}

XpMemoryFile::XpMemoryFile(void* data, long long size, bool own) {
    CheckMyCPUEndian();
    initMembers();
    Attach(data, size, own);
}

XpMemoryFile::XpMemoryFile(int endian) {
    CheckMyCPUEndian();
    SetFileEndian(endian);
    initMembers();
}

XpMemoryFile::XpMemoryFile(void* data, long long size, int endian, bool own) {
    CheckMyCPUEndian();
    SetFileEndian(endian);
    initMembers();
    Attach(data, size, own);
}

XpMemoryFile::~XpMemoryFile() { Detach(); }

// Rounds up to a multiple of 64 KiB and always adds room: 100 gives 65536, and exactly 65536 gives
// 131072.
long long XpMemoryFile::ceilMemSize(long long size) { return (size / 65536) * 65536 + 65536; }

void XpMemoryFile::initMembers() {
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
    m_position = 0;
    m_owned = false;
    const XpDateTime now = XpDateTime::GetNow();
    m_times.created = now;
    m_times.modified = now;
    m_times.accessed = now;
}

void XpMemoryFile::Attach(void* data, long long size, bool own) {
    Detach();
    // A null block or a negative size gives an empty file, and a null block is never marked as
    // owned.
    if (data == nullptr || size < 0) size = 0;
    m_data = static_cast<unsigned char*>(data);
    m_size = size;
    m_capacity = size;
    m_owned = own && data != nullptr;
}

void* XpMemoryFile::Detach() {
    void* handedBack = nullptr;
    if (m_owned) std::free(m_data);
    else handedBack = m_data;
    // initMembers also restamps all three times, so a detached file looks newly made.
    initMembers();
    return handedBack;
}

bool XpMemoryFile::reserve(long long needed) {
    // An owned block that is already large enough needs nothing. A borrowed block always takes the
    // copy path, even when it is big enough, so a write never lands in the caller's memory.
    if (needed <= m_capacity && (m_owned || m_data == nullptr)) return true;
    // Keeps the rounding in ceilMemSize from overflowing.
    if (needed > std::numeric_limits<long long>::max() - 65536) return false;
    // A borrowed block that is already large enough is copied at its present capacity. Otherwise
    // the need is rounded up, so a need of 70000 gives 131072.
    const long long capacity = needed <= m_capacity ? m_capacity : ceilMemSize(needed);
    unsigned char* block = nullptr;
    if (m_owned) {
        block = static_cast<unsigned char*>(std::realloc(m_data, static_cast<size_t>(capacity)));
        if (block == nullptr) return false;
    } else {
        // A borrowed block is the caller's: copy it into one of our own instead of resizing it.
        block = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(capacity)));
        if (block == nullptr) return false;
        if (m_data != nullptr && m_size > 0) std::memcpy(block, m_data, static_cast<size_t>(m_size));
    }
    // Zeroes every byte past the size, so growth within the capacity later reads zeros.
    std::memset(block + m_size, 0, static_cast<size_t>(capacity - m_size));
    m_data = block;
    m_capacity = capacity;
    m_owned = true;
    return true;
}

XpResult XpMemoryFile::Open(int access, int) {
    const XpDateTime now = XpDateTime::GetNow();
    m_times.created = now;
    m_times.modified = now;
    m_times.accessed = now;
    // Opening for writing truncates existing data, and SetSize(0) also pulls the position back to
    // 0. Without a block, only the position is reset.
    if ((access & AccessWrite) != 0 && m_data != nullptr) return SetSize(0);
    if ((access & AccessWrite) != 0) m_position = 0;
    return 0;
}

XpResult XpMemoryFile::Close() {
    m_times.accessed = XpDateTime::GetNow();
    return 0;
}

XpResult XpMemoryFile::Read(void* buffer, long long length, long long* done) {
    if (done != nullptr) *done = 0;
    if (buffer == nullptr || length <= 0) return xperr::File_IllegalParameter;
    // Reading at or past the end, including from a position seeked beyond the size, reports end of
    // file and copies nothing.
    if (m_position >= m_size) return xperr::File_EOF;
    // Copies at most what remains: with size 10, position 8 and length 5, two bytes are read.
    const long long count = length < m_size - m_position ? length : m_size - m_position;
    std::memcpy(buffer, m_data + m_position, static_cast<size_t>(count));
    m_position += count;
    if (done != nullptr) *done = count;
    m_times.accessed = XpDateTime::GetNow();
    return 0;
}

XpResult XpMemoryFile::Write(const void* data, long long length, long long* done) {
    if (done != nullptr) *done = 0;
    if (data == nullptr || length <= 0) return xperr::File_IllegalParameter;
    // Rejects a write whose end offset would overflow.
    if (m_position > std::numeric_limits<long long>::max() - length) return xperr::File_StorageFull;
    const long long end = m_position + length;
    if (!reserve(end)) {
        if (done != nullptr) *done = length;
        return xperr::File_StorageFull;
    }
    // A gap left by seeking past the end reads as zeros (reserve zeroes new room;
    // a shrunk file may still hold old bytes there).
    if (m_position > m_size) std::memset(m_data + m_size, 0, static_cast<size_t>(m_position - m_size));
    std::memcpy(m_data + m_position, data, static_cast<size_t>(length));
    m_position = end;
    if (m_size < m_position) m_size = m_position;
    if (done != nullptr) *done = length;
    const XpDateTime now = XpDateTime::GetNow();
    m_times.modified = now;
    m_times.accessed = now;
    return 0;
}

XpResult XpMemoryFile::Seek(long long offset, seekmode mode) {
    long long base = 0;
    if (mode == current) base = m_position;
    else if (mode == end) base = m_size;
    else if (mode != begin) return xperr::File_IllegalParameter;
    // The new position must be a reachable offset: not before the start, no overflow.
    if ((offset > 0 && base > std::numeric_limits<long long>::max() - offset) || base + offset < 0) {
        return xperr::File_IllegalParameter;
    }
    m_position = base + offset;
    m_times.accessed = XpDateTime::GetNow();
    return 0;
}

XpResult XpMemoryFile::SetSize(long long size) {
    // A file without a block cannot be resized, not even to grow it, which is why callers check
    // GetBuffer first.
    if (m_data == nullptr) return xperr::File_IllegalOperation;
    if (size < 0) return xperr::File_IllegalParameter;
    // Growing goes through reserve, and the newly exposed bytes are zeroed.
    if (size > m_size) {
        if (!reserve(size)) return xperr::Api_Insufficient;
        std::memset(m_data + m_size, 0, static_cast<size_t>(size - m_size));
    } else if (m_owned) {
        const long long capacity = ceilMemSize(size);
        if (capacity != m_capacity) {
            auto* block = static_cast<unsigned char*>(std::realloc(m_data, static_cast<size_t>(capacity)));
            if (block == nullptr) return xperr::Api_Insufficient;
            m_data = block;
            m_capacity = capacity;
        }
    }
    m_size = size;
    // Pulls the position back inside the new size.
    if (m_position > m_size) m_position = m_size;
    const XpDateTime now = XpDateTime::GetNow();
    m_times.modified = now;
    m_times.accessed = now;
    return 0;
}

XpResult XpMemoryFile::GetDateTime(XpDateTime* created, XpDateTime* modified, XpDateTime* accessed) {
    if (created != nullptr) *created = m_times.created;
    if (modified != nullptr) *modified = m_times.modified;
    if (accessed != nullptr) *accessed = m_times.accessed;
    return 0;
}

XpStringT<char> XpMemoryFile::GetVisibleName() const {
    XpStringT<char> name;
    // The name shows the block address, so it changes whenever the block moves or is replaced.
    name.Format("Memory File(%32p)", static_cast<const void*>(m_data));
    return name;
}
