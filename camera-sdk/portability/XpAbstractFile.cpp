/*
 * Shared behaviour of file-system objects, built on calls each subclass supplies. The date getters
 * call GetDateTime with one out-pointer set. Files add flush-after-write and byte-order-aware
 * integer reads and writes on top of Read and Write. Directories compute totals, counts and name
 * filtering from the StartEnum, EnumNext, FinishEnum cycle, and a walk must run in that order. The
 * integer helpers compare m_fileEndian, which each multi-byte call may change, with m_cpuEndian,
 * which only CheckMyCPUEndian sets. Until that call every multi-byte value is byte-swapped.
 */
#include "camera-sdk/portability/XpAbstractFile.hpp"

#include <algorithm>
#include <cstring>

XpResult XpAbstractFSObj::SetIdentifier(const XpStringT<char>& identifier) {
    m_identifier = identifier;
    return 0;
}

XpStringT<char> XpAbstractFSObj::GetIdentifier() const { return m_identifier; }

// Each date getter passes null for the two dates it does not want and ignores GetDateTime's
// result. If nothing is filled, the value stays default: invalid, day 0.
XpDateTime XpAbstractFSObj::GetCreationDateTime() {
    XpDateTime value;
    GetDateTime(&value, nullptr, nullptr);
    return value;
}

XpDateTime XpAbstractFSObj::GetLastModifiedDateTime() {
    XpDateTime value;
    GetDateTime(nullptr, &value, nullptr);
    return value;
}

XpDateTime XpAbstractFSObj::GetLastAccessDateTime() {
    XpDateTime value;
    GetDateTime(nullptr, nullptr, &value);
    return value;
}

XpResult XpAbstractFSObj::SetDateTime(const XpDateTime*, const XpDateTime*, const XpDateTime*) {
    return xperr::File_Invalid;
}

// Flush runs only when Write returned 0; a failed write returns Write's code unflushed.
XpResult XpAbstractFile::WriteFlush(const void* data, long long length, long long* done) {
    const XpResult result = Write(data, length, done);
    return result == 0 ? Flush() : result;
}

// Big and Little become the order for later calls. Keep succeeds and leaves the current order,
// even NotSet. Any other value, NotSet included, fails and changes nothing.
XpResult XpAbstractFile::SetFileEndian(int endian) {
    switch (endian) {
    case XpEndianBig:
    case XpEndianLittle: m_fileEndian = endian; return 0;
    case XpEndianKeep: return 0;
    default: return xperr::Generic_Unknown;
    }
}

void XpAbstractFile::CheckMyCPUEndian() { m_cpuEndian = XpEndianLittle; }

namespace {
// Reverses the object's bytes in place: a uint16 held as bytes 34 12 becomes 12 34.
template <typename V>
void reverseBytes(V& value) {
    auto* bytes = reinterpret_cast<unsigned char*>(&value);
    std::reverse(bytes, bytes + sizeof(V));
}
} // namespace

template <typename V>
XpResult XpAbstractFile::readValue(V& value, int endian) {
    // Single-byte values have no order, so the endian argument is neither checked nor applied.
    if constexpr (sizeof(V) > 1) {
        const XpResult set = SetFileEndian(endian);
        // A rejected endian code returns before Read, so the file position does not move.
        if (set != 0) return set;
    }
    V raw{};
    const XpResult result = Read(&raw, sizeof(V), nullptr);
    if constexpr (sizeof(V) > 1) {
        // With a Big file and a Little processor, bytes 12 34 load as 0x3412 and the swap gives
        // 0x1234.
        if (m_fileEndian != m_cpuEndian || m_fileEndian == XpEndianNotSet) reverseBytes(raw);
    }
    value = raw;
    return result;
}

template <typename V>
XpResult XpAbstractFile::writeValue(V value, int endian) {
    if constexpr (sizeof(V) > 1) {
        const XpResult set = SetFileEndian(endian);
        if (set != 0) return set;
        // Swapping the local copy puts the bytes in the file's order: 0x1234 to a Big file writes
        // 12 34.
        if (m_fileEndian != m_cpuEndian || m_fileEndian == XpEndianNotSet) reverseBytes(value);
    }
    return Write(&value, sizeof(V), nullptr);
}

XpResult XpAbstractFile::ReadInt(std::int8_t& value, int endian) { return readValue(value, endian); }
XpResult XpAbstractFile::ReadInt(std::uint8_t& value, int endian) { return readValue(value, endian); }
XpResult XpAbstractFile::ReadInt(std::int16_t& value, int endian) { return readValue(value, endian); }
XpResult XpAbstractFile::ReadInt(std::uint16_t& value, int endian) { return readValue(value, endian); }
XpResult XpAbstractFile::ReadInt(std::int32_t& value, int endian) { return readValue(value, endian); }
XpResult XpAbstractFile::ReadInt(std::uint32_t& value, int endian) { return readValue(value, endian); }
XpResult XpAbstractFile::ReadInt(std::int64_t& value, int endian) { return readValue(value, endian); }
XpResult XpAbstractFile::ReadInt(std::uint64_t& value, int endian) { return readValue(value, endian); }
XpResult XpAbstractFile::WriteInt(std::int8_t value, int endian) { return writeValue(value, endian); }
XpResult XpAbstractFile::WriteInt(std::uint8_t value, int endian) { return writeValue(value, endian); }
XpResult XpAbstractFile::WriteInt(std::int16_t value, int endian) { return writeValue(value, endian); }
XpResult XpAbstractFile::WriteInt(std::uint16_t value, int endian) { return writeValue(value, endian); }
XpResult XpAbstractFile::WriteInt(std::int32_t value, int endian) { return writeValue(value, endian); }
XpResult XpAbstractFile::WriteInt(std::uint32_t value, int endian) { return writeValue(value, endian); }
XpResult XpAbstractFile::WriteInt(std::int64_t value, int endian) { return writeValue(value, endian); }
XpResult XpAbstractFile::WriteInt(std::uint64_t value, int endian) { return writeValue(value, endian); }

// A failed StartEnum gives -1. Entries reporting 0 or a negative size add nothing.
long long XpAbstractDir::GetSize() {
    if (StartEnum(EnumAll, XpStringT<char>("")) != 0) return -1;
    long long total = 0;
    while (XpSharedPtr<XpAbstractFSObj> entry = EnumNext()) {
        const long long size = entry->GetSize();
        if (size > 0) total += size;
    }
    FinishEnum();
    return total;
}

// A failed StartEnum counts as 0 rather than an error.
long long XpAbstractDir::GetCountOfObjects(bool recursive) {
    if (StartEnum(EnumAll, XpStringT<char>("")) != 0) return 0;
    long long count = 0;
    while (XpSharedPtr<XpAbstractFSObj> entry = EnumNext()) {
        ++count;
        // A folder holding a file and a subfolder with two files gives 2 + 2 = 4. The cast assumes
        // that any entry whose IsDir is true is an XpAbstractDir.
        if (recursive && entry->IsDir()) count += static_cast<XpAbstractDir*>(entry.get())->GetCountOfObjects(true);
    }
    FinishEnum();
    return count;
}

// The kind bits are tested first, then one match mode in the order Equals, Prefix, Suffix, so when
// several mode bits are set only the first applies.
bool XpAbstractDir::isMatchEnumCondition(bool isDir, const char* name) const {
    if (isDir && (m_enumType & EnumDirs) == 0) return false;
    if (!isDir && (m_enumType & EnumFiles) == 0) return false;
    if (name == nullptr) return false;
    const size_t nameLength = std::strlen(name);
    // The stored m_patternLength, not strlen of the pattern, sets how many characters Prefix and
    // Suffix compare.
    const auto patternLength = static_cast<size_t>(m_patternLength);
    const char* pattern = m_pattern.GetBuffer();
    if (m_enumType & MatchEquals) return std::strcmp(name, pattern) == 0;
    if (m_enumType & MatchPrefix) return nameLength >= patternLength && std::strncmp(name, pattern, patternLength) == 0;
    if (m_enumType & MatchSuffix) {
        // A name of 9 characters (photo.jpg) with pattern length 4 is compared from offset 5
        // against the whole pattern.
        return nameLength >= patternLength && std::strcmp(name + nameLength - patternLength, pattern) == 0;
    }
    return true;
}
