/*
 * Walks one folder through a POSIX directory stream held in a private enumeration state. StartEnum
 * opens the stream, each EnumNext call returns the next matching entry as a new object, and
 * FinishEnum or the destructor closes the stream. Entries are typed with lstat, so the caller gets
 * an XpDir for a real folder and an XpFile for anything else. Date, name, read-only and hidden
 * queries work directly on the path held as the identifier.
 */
#include "camera-sdk/portability/XpDir.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <new>

#include "camera-sdk/portability/XpFile.hpp"
#include "camera-sdk/portability/XpFileOperation.hpp"
#include "camera-sdk/portability/XpPathUtil.hpp"

// Owns the open directory stream and closes it when destroyed, so resetting m_state is all the
// cleanup that is needed.
struct XpDir::EnumState {
    DIR* stream = nullptr;
    ~EnumState() {
        if (stream != nullptr) closedir(stream);
    }
};

XpDir::XpDir(const XpStringT<char>& path) { SetIdentifier(path); }

XpDir::~XpDir() = default;

XpResult XpDir::StartEnum(int type, const XpStringT<char>& pattern) {
    // A second StartEnum drops the previous stream first, so enumeration restarts from the first
    // entry.
    if (m_state) FinishEnum();
    m_enumType = type;
    m_pattern = pattern;
    m_patternLength = pattern.Length();
    auto state = std::unique_ptr<EnumState>(new (std::nothrow) EnumState());
    if (!state) return xperr::Api_Insufficient;
    // An empty identifier is treated like a folder that cannot be opened. Both report
    // Api_Insufficient and leave m_state empty, so EnumNext then returns null.
    state->stream = m_identifier.IsEmpty() ? nullptr : opendir(m_identifier.GetBuffer());
    if (state->stream == nullptr) return xperr::Api_Insufficient;
    m_state = std::move(state);
    return 0;
}

XpSharedPtr<XpAbstractFSObj> XpDir::EnumNext() {
    if (!m_state) return XpSharedPtr<XpAbstractFSObj>();
    // Entries come in the order readdir gives them. Once the stream is exhausted the loop ends,
    // and a null pointer marks the end.
    while (const dirent* entry = readdir(m_state->stream)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        const XpStringT<char> path = XpPathUtil::Concatenate(m_identifier, name);
        // A link to a folder is listed as an entry of its own, never entered.
        struct stat info {};
        if (lstat(path.GetBuffer(), &info) != 0) continue;
        const bool isFolder = S_ISDIR(info.st_mode);
        if (!isMatchEnumCondition(isFolder, name)) continue;
        if (isFolder) {
            auto* dir = new XpDir(path);
            // The child folder is set to list every kind of entry, whatever filter this
            // enumeration uses.
            dir->m_enumType = EnumAll;
            return XpSharedPtr<XpAbstractFSObj>(dir);
        }
        return XpSharedPtr<XpAbstractFSObj>(new XpFile(path));
    }
    return XpSharedPtr<XpAbstractFSObj>();
}

XpResult XpDir::FinishEnum() {
    if (!m_state) return xperr::File_IllegalOperation;
    m_state.reset();
    return 0;
}

XpResult XpDir::GetDateTime(XpDateTime* created, XpDateTime* modified, XpDateTime* accessed) {
    struct stat info {};
    if (m_identifier.IsEmpty() || stat(m_identifier.GetBuffer(), &info) != 0) return xperr::File_NotFound;
    if (created != nullptr) *created = XpDateTime(static_cast<long>(info.st_ctime));
    if (modified != nullptr) *modified = XpDateTime(static_cast<long>(info.st_mtime));
    if (accessed != nullptr) *accessed = XpDateTime(static_cast<long>(info.st_atime));
    return 0;
}

XpStringT<char> XpDir::GetVisibleName() const { return XpPathUtil::GetFileName(m_identifier); }

bool XpDir::IsReadOnly() const { return XpFileOperation::IsReadOnly(m_identifier); }

bool XpDir::IsHidden() const { return XpFileOperation::IsHidden(m_identifier); }
