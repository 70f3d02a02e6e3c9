#pragma once

#include <cstdint>

#include "camera-sdk/portability/XpDateTime.hpp"
#include "camera-sdk/portability/XpErrors.hpp"
#include "camera-sdk/portability/XpSharedPtr.hpp"
#include "camera-sdk/portability/XpString.hpp"

// Byte orders of a file and of the processor.
enum XpEndian : int { XpEndianNotSet = 0, XpEndianBig = 1, XpEndianLittle = 2, XpEndianKeep = 3 };

// A file or folder named by a path (its identifier).
class XpAbstractFSObj {
public:
    virtual ~XpAbstractFSObj() = default;
    virtual XpResult SetIdentifier(const XpStringT<char>& identifier);
    virtual XpStringT<char> GetIdentifier() const;
    virtual XpStringT<char> GetVisibleName() const = 0;
    virtual long long GetSize() = 0;
    virtual XpResult GetDateTime(XpDateTime* created, XpDateTime* modified, XpDateTime* accessed) = 0;
    virtual XpDateTime GetCreationDateTime();
    virtual XpDateTime GetLastModifiedDateTime();
    virtual XpDateTime GetLastAccessDateTime();
    // Dates of files cannot be set on this platform.
    virtual XpResult SetDateTime(const XpDateTime* created, const XpDateTime* modified, const XpDateTime* accessed);
    virtual bool IsReadOnly() const = 0;
    virtual bool IsHidden() const = 0;
    virtual bool IsFile() const = 0;
    virtual bool IsDir() const = 0;

protected:
    XpStringT<char> m_identifier;
};

class XpAbstractFile : public XpAbstractFSObj {
public:
    enum seekmode { begin = 0, current = 1, end = 2 };
    // Access bits of Open: 0x1 read, 0x2 write, 0x10 text mode. Share 0 takes
    // an exclusive advisory lock; any other value takes none.
    enum { AccessRead = 0x1, AccessWrite = 0x2, AccessReadWrite = 0x3, AccessText = 0x10 };

    bool IsFile() const override { return true; }
    bool IsDir() const override { return false; }

    virtual XpResult Open(int access, int share) = 0;
    virtual XpResult Close() = 0;
    virtual XpResult Read(void* buffer, long long length, long long* done) = 0;
    virtual XpResult Write(const void* data, long long length, long long* done) = 0;
    virtual XpResult WriteFlush(const void* data, long long length, long long* done);
    virtual XpResult Flush() = 0;
    virtual XpResult Seek(long long offset, seekmode mode) = 0;
    virtual long long GetCurrentPosition() = 0;
    virtual XpResult SetSize(long long size) = 0;

    virtual XpResult ReadInt(std::int8_t& value, int endian);
    virtual XpResult ReadInt(std::uint8_t& value, int endian);
    virtual XpResult ReadInt(std::int16_t& value, int endian);
    virtual XpResult ReadInt(std::uint16_t& value, int endian);
    virtual XpResult ReadInt(std::int32_t& value, int endian);
    virtual XpResult ReadInt(std::uint32_t& value, int endian);
    virtual XpResult ReadInt(std::int64_t& value, int endian);
    virtual XpResult ReadInt(std::uint64_t& value, int endian);
    virtual XpResult WriteInt(std::int8_t value, int endian);
    virtual XpResult WriteInt(std::uint8_t value, int endian);
    virtual XpResult WriteInt(std::int16_t value, int endian);
    virtual XpResult WriteInt(std::uint16_t value, int endian);
    virtual XpResult WriteInt(std::int32_t value, int endian);
    virtual XpResult WriteInt(std::uint32_t value, int endian);
    virtual XpResult WriteInt(std::int64_t value, int endian);
    virtual XpResult WriteInt(std::uint64_t value, int endian);
    virtual XpResult SetFileEndian(int endian);
    virtual void CheckMyCPUEndian();

protected:
    template <typename V>
    XpResult readValue(V& value, int endian);
    template <typename V>
    XpResult writeValue(V value, int endian);

    int m_fileEndian = XpEndianNotSet;
    int m_cpuEndian = XpEndianNotSet;
};

class XpAbstractDir : public XpAbstractFSObj {
public:
    // Enumeration type bits: what is listed, and how names match the pattern
    // (case counts). Without a mode bit every name matches.
    enum enumType {
        EnumDirs = 0x1,
        EnumFiles = 0x2,
        EnumAll = 0x3,
        MatchEquals = 0x100,
        MatchPrefix = 0x200,
        MatchSuffix = 0x400,
    };

    bool IsFile() const override { return false; }
    bool IsDir() const override { return true; }
    // The sum of the positive sizes of the entries (folders add their contents).
    long long GetSize() override;

    virtual XpResult StartEnum(int type, const XpStringT<char>& pattern) = 0;
    // The next entry, or an empty pointer at the end.
    virtual XpSharedPtr<XpAbstractFSObj> EnumNext() = 0;
    virtual XpResult FinishEnum() = 0;
    virtual long long GetCountOfObjects(bool recursive);
    virtual bool isMatchEnumCondition(bool isDir, const char* name) const;

protected:
    int m_enumType = EnumAll;
    XpStringT<char> m_pattern;
    int m_patternLength = 0;
};
