/*
 * Implements the dictionary node of the INI element tree and its persistence: a map from key
 * strings to owned element pointers, with path access that splits at the first '/' and forwards
 * the rest to the child node. allocIniNode builds a fresh node of any XpIniNodeType and is also
 * used by XpIniArray. Loading clears the map, parses property-list text into a temporary
 * dictionary through XpPropertyList::Parse, and swaps its elements in. Saving serializes through
 * XpPropertyList::Serialize, then writes either to a file by way of a temporary and a rename, or
 * into an XpMemoryFile that the dictionary keeps in m_savedData.
 */
#include "camera-sdk/portability/XpIniDict.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "camera-sdk/portability/XpFile.hpp"
#include "camera-sdk/portability/XpIniArray.hpp"
#include "camera-sdk/portability/XpPathUtil.hpp"
#include "camera-sdk/portability/XpPropertyList.hpp"

namespace {

// This is the same split as in the array code: "a/b/c" gives head "a" and rest "b/c", while "a"
// gives an empty rest and hasRest false.
void splitPath(const XpStringT<char>& path, XpStringT<char>& head, XpStringT<char>& rest, bool& hasRest) {
    const int slash = path.Find('/', 0);
    hasRest = slash >= 0;
    head = hasRest ? path.Left(slash) : path;
    rest = hasRest ? XpStringT<char>(path.GetBuffer() + slash + 1) : XpStringT<char>("");
}

bool writeAll(int fd, const std::string& text) {
    size_t written = 0;
    while (written < text.size()) {
        // write may accept fewer bytes than asked, so the loop resumes from the count written so
        // far.
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        // A signal interrupted the call before it wrote anything, so it is retried rather than
        // treated as failure.
        if (n < 0 && errno == EINTR) continue;
        // A zero return would otherwise loop forever, so it counts as failure just like an error.
        if (n <= 0) return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

// Writes beside the target, then renames over it: a reader sees the old file or the new one.
bool writeAtomically(const char* path, const std::string& text) {
    std::string temporary = std::string(path) + ".XXXXXX";
    // mkstemp makes the file 0600, and so it stays: the dictionary holds the
    // SDK's identifiers and pairings. (Reading the umask would also mean
    // setting it, for a moment, for every thread of the process.)
    const int fd = ::mkstemp(temporary.data());
    if (fd == -1) return false;
    // fsync runs before the rename so the data reaches disk before the target name points at it.
    bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
    // close runs even after a failed write so the descriptor is not leaked, and its own failure
    // also fails the save.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), path) == 0;
    // Any failure removes the temporary, so no stray file with the random suffix is left beside
    // the target.
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

// Why a write failed: whether the path can be opened for writing, found
// without altering a file that is there (no truncation; a file made by the
// check itself is removed again).
XpResult writeFailureCode(const char* path) {
    struct stat info {};
    // Whether the file existed decides both the open flags and whether the probe must delete it
    // afterwards.
    const bool existed = ::stat(path, &info) == 0;
    // An existing file is opened without O_TRUNC, so its content stays. For a missing path, O_EXCL
    // creates the file only if nothing appeared there in between.
    const int fd = existed ? ::open(path, O_WRONLY | O_CLOEXEC) : ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd == -1) {
        // The path cannot be opened for writing, so the failure is mapped to an access error for
        // write access.
        const XpResult code = XpFile::getXpErr(XpAbstractFile::AccessWrite);
        return code;
    }
    ::close(fd);
    if (!existed) ::unlink(path);
    // The path opens fine, so the cause lies elsewhere and is reported as a generic write failure.
    return xperr::Dict_WriteFailed;
}

} // namespace

XpIniDict::~XpIniDict() {
    // clear deletes every child, and m_savedData is deleted separately because it is not in the
    // map.
    clear();
    delete m_savedData;
}

void XpIniDict::clear() {
    for (auto& entry : m_elements) delete entry.second;
    m_elements.clear();
}

XpIniElement* XpIniDict::operator[](const XpStringT<char>& path) {
    XpStringT<char> head, rest;
    bool hasRest = false;
    splitPath(path, head, rest, hasRest);
    // Only the head is looked up here; deeper parts are resolved by the child's own operator[],
    // whether that child is an array or a dictionary.
    const auto found = m_elements.find(head);
    if (found == m_elements.end()) return nullptr;
    if (!hasRest) return found->second;
    return (*found->second)[rest];
}

XpResult XpIniDict::RemoveElement(const XpStringT<char>& path) {
    XpStringT<char> head, rest;
    bool hasRest = false;
    splitPath(path, head, rest, hasRest);
    const auto found = m_elements.find(head);
    if (found == m_elements.end()) return xperr::Dict_OutOfRange;
    // With a rest, the removal happens inside the child, and the child itself stays even if it
    // becomes empty.
    if (hasRest) return found->second->RemoveElement(rest);
    delete found->second;
    m_elements.erase(found);
    return 0;
}

XpResult XpIniDict::AddElement(const XpStringT<char>& path, XpIniNodeType type, unsigned long long value) {
    XpStringT<char> head, rest;
    bool hasRest = false;
    splitPath(path, head, rest, hasRest);
    if (hasRest) {
        const auto found = m_elements.find(head);
        if (found == m_elements.end()) return xperr::Dict_OutOfRange;
        return found->second->AddElement(rest, type, value);
    }
    // A duplicate key at the last level is refused rather than replaced, so an existing subtree is
    // never dropped.
    if (m_elements.find(head) != m_elements.end()) return xperr::Dict_KeyExists;
    XpIniElement* element = nullptr;
    const XpResult made = allocIniNode(type, &element, value);
    if (made != 0) return made;
    // adopt returns false on a duplicate key or when allocation fails; the key was checked above,
    // so here a false means memory. The element is deleted because the map never took it.
    if (!adopt(head, element)) {
        delete element;
        return xperr::Api_Insufficient;
    }
    return 0;
}

bool XpIniDict::adopt(const XpStringT<char>& key, XpIniElement* element) {
    try {
        // The key gets a buffer of its own: keys outlive the caller's strings and threads.
        return m_elements.emplace(XpStringT<char>(key.GetBuffer()), element).second;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

XpIniElement* XpIniDict::elementForKey(const XpStringT<char>& key) const {
    const auto found = m_elements.find(key);
    return found == m_elements.end() ? nullptr : found->second;
}

void XpIniDict::eraseKey(const XpStringT<char>& key) {
    const auto found = m_elements.find(key);
    if (found == m_elements.end()) return;
    delete found->second;
    m_elements.erase(found);
}

// Elements already here are deleted first, then the maps swap, which leaves other empty so its
// destructor frees nothing that moved over.
void XpIniDict::takeElements(XpIniDict& other) {
    clear();
    m_elements.swap(other.m_elements);
}

std::vector<XpStringT<char>> XpIniDict::GetAllKey() const {
    std::vector<XpStringT<char>> keys;
    keys.reserve(m_elements.size());
    for (const auto& entry : m_elements) keys.push_back(entry.first);
    return keys;
}

XpResult XpIniDict::allocIniNode(XpIniNodeType type, XpIniElement** out, unsigned long long value) {
    if (out == nullptr) return xperr::Generic_InvalidParameter;
    *out = nullptr;
    try {
        switch (type) {
        case XpIniNodeBool: {
            auto* element = new XpIniBool();
            // Any nonzero value becomes 1, so 1 and 2 both store true.
            element->SetValue(value != 0 ? 1 : 0);
            *out = element;
            return 0;
        }
        case XpIniNodeInt: {
            auto* element = new XpIniInt();
            // The value is reinterpreted as signed, so 0xFFFFFFFFFFFFFFFF stores -1.
            element->SetValue(static_cast<long long>(value));
            *out = element;
            return 0;
        }
        // Real, memory-chunk, date, array and dictionary nodes ignore value and start at their
        // defaults.
        case XpIniNodeReal: *out = new XpIniReal(); return 0;
        case XpIniNodeString: {
            auto* element = new XpIniString();
            // For strings, value carries a const char* cast to an integer, and 0 gives an empty
            // string instead of a null pointer.
            element->SetValue(value != 0 ? reinterpret_cast<const char*>(static_cast<std::uintptr_t>(value)) : "");
            *out = element;
            return 0;
        }
        case XpIniNodeMemChunk: *out = new XpIniMemChunk(); return 0;
        case XpIniNodeDate: *out = new XpIniDate(); return 0;
        case XpIniNodeArray: *out = new XpIniArray(); return 0;
        case XpIniNodeDict: *out = new XpIniDict(); return 0;
        }
    } catch (const std::bad_alloc&) {
        return xperr::Api_Insufficient;
    }
    // Reached only for a type outside the switch's cases.
    return xperr::Dict_UnknownType;
}

namespace {

// Loads parsed property-list text into the (cleared) dictionary. A document
// that is no dictionary leaves it empty; a failed conversion keeps what was
// converted before it.
XpResult loadText(XpIniDict& dict, const char* data, size_t size) {
    XpIniDict parsed;
    const XpResult result = XpPropertyList::Parse(data, size, parsed);
    if (result == xperr::Dict_NotADictionary) return result;
    dict.takeElements(parsed);  // moves the tree over without copying it
    return result;
}

} // namespace

XpResult XpIniDict::LoadFromFile(const char* path) {
    // The map is cleared first, so every failure below, including a null path, leaves the
    // dictionary empty rather than holding old data.
    clear();
    if (path == nullptr) return xperr::File_NotFound;
    XpFile file{XpStringT<char>(path)};
    const XpResult opened = file.Open(XpAbstractFile::AccessRead, 2);
    if (opened != 0) return opened;
    const long long size = file.GetSize();
    // The size is checked before the buffer is allocated, so a negative or oversized length never
    // reaches std::string.
    if (size < 0 || static_cast<unsigned long long>(size) > XpPropertyList::kMaxDocumentBytes) {
        return xperr::Dict_NotADictionary;
    }
    std::string text(static_cast<size_t>(size), '\0');
    long long got = 0;
    if (size > 0) {
        const XpResult read = file.Read(text.data(), size, &got);
        // EOF is accepted, and the text is cut to the got bytes actually read, so only real data
        // is parsed.
        if (read != 0 && read != xperr::File_EOF) return read;
        text.resize(static_cast<size_t>(got));
    }
    file.Close();
    return loadText(*this, text.data(), text.size());
}

XpResult XpIniDict::SaveToFile(const char* path) {
    if (path == nullptr || path[0] == '\0') return xperr::File_IllegalParameter;
    std::string text;
    const XpResult serialized = XpPropertyList::Serialize(*this, text);
    if (serialized != 0) return serialized;
    // The path is probed only after the atomic write fails, and only to choose an error code.
    if (writeAtomically(path, text)) return 0;
    return writeFailureCode(path);
}

XpResult XpIniDict::LoadFromClipboard(void*) {
    return xperr::Generic_Unknown;  // no pasteboard holds data of any type here
}

XpResult XpIniDict::SaveToClipboard(void*) { return xperr::Generic_Notimpl; }

XpResult XpIniDict::LoadFromMemFile(void* data) {
    clear();
    auto* file = static_cast<XpMemoryFile*>(data);
    if (file == nullptr) return xperr::File_NotFound;
    const auto* bytes = static_cast<const char*>(file->GetBuffer());
    const long long size = file->GetDataSize();
    // An empty memory file is rejected as not a dictionary, whereas an empty disk file is handed
    // to the parser.
    if (bytes == nullptr || size <= 0) return xperr::Dict_NotADictionary;
    return loadText(*this, bytes, static_cast<size_t>(size));
}

XpResult XpIniDict::SaveToMemFile(void** data) {
    if (data == nullptr) return xperr::Api_Insufficient;
    *data = nullptr;
    std::string text;
    const XpResult serialized = XpPropertyList::Serialize(*this, text);
    // A serialization failure is also reported as Api_Insufficient, not as the code Serialize
    // returned.
    if (serialized != 0) return xperr::Api_Insufficient;
    auto* file = new (std::nothrow) XpMemoryFile();
    if (file == nullptr) return xperr::Api_Insufficient;
    if (file->Write(text.data(), static_cast<long long>(text.size()), nullptr) != 0) {
        delete file;
        return xperr::Api_Insufficient;
    }
    // The file is rewound so the caller reads from the first byte.
    file->Seek(0, XpAbstractFile::begin);
    // Each save deletes the previous saved file, so a pointer from an earlier call becomes
    // invalid. The dictionary owns the returned file and deletes it in its destructor.
    delete m_savedData;
    m_savedData = file;
    *data = file;
    return 0;
}

XpIniDict* XpIniDictAlloc() {
    auto* dict = new (std::nothrow) XpIniDict();
    // m_freeFlag is set only on dictionaries made by this function, which is what XpIniDictFree
    // checks.
    if (dict != nullptr) dict->m_freeFlag = true;
    return dict;
}

void XpIniDictFree(XpIniDict* dict) {
    // A dictionary without m_freeFlag is left alone by this call, even when it is not null.
    if (dict != nullptr && dict->m_freeFlag) delete dict;
}
