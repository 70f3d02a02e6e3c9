/*
 * Implements the array node of the INI element tree: an ordered vector of element pointers that
 * the array owns and deletes on destruction or removal. The path-taking operations split off the
 * text before the first '/', turn it into an index with atoi, and either act on this array or
 * forward the remainder to the element at that index. A path like "2/name" therefore walks into
 * nested arrays and dictionaries. Indices outside the array give nullptr from lookups and
 * Dict_OutOfRange from removals and insertions.
 */
#include "camera-sdk/portability/XpIniArray.hpp"

#include <cstdlib>
#include <new>

#include "camera-sdk/portability/XpIniDict.hpp"

namespace {

// Splits "head/rest"; hasRest tells whether a "/" was there.
void splitPath(const XpStringT<char>& path, XpStringT<char>& head, XpStringT<char>& rest, bool& hasRest) {
    // Only the first slash splits: "3/a/b" gives slash 1, head "3" and rest "a/b", which later
    // levels split again.
    const int slash = path.Find('/', 0);
    hasRest = slash >= 0;
    head = hasRest ? path.Left(slash) : path;
    rest = hasRest ? XpStringT<char>(path.GetBuffer() + slash + 1) : XpStringT<char>("");
}

} // namespace

XpIniArray::~XpIniArray() {
    for (XpIniElement* element : m_elements) delete element;
}

XpIniElement* XpIniArray::operator[](int index) {
    if (index < 0 || index >= GetSize()) return nullptr;
    return m_elements[static_cast<size_t>(index)];
}

XpIniElement* XpIniArray::operator[](const XpStringT<char>& path) {
    XpStringT<char> head, rest;
    bool hasRest = false;
    splitPath(path, head, rest, hasRest);
    // atoi yields 0 for a non-numeric head, so "x/..." addresses element 0 instead of failing.
    XpIniElement* element = (*this)[std::atoi(head.GetBuffer())];
    if (!hasRest || element == nullptr) return element;
    return (*element)[rest];
}

XpResult XpIniArray::RemoveElement(int index) {
    if (index < 0 || index >= GetSize()) return xperr::Dict_OutOfRange;
    delete m_elements[static_cast<size_t>(index)];
    // erase shifts the later elements down, so each index after the removed one drops by one.
    m_elements.erase(m_elements.begin() + index);
    return 0;
}

XpResult XpIniArray::RemoveElement(const XpStringT<char>& path) {
    XpStringT<char> head, rest;
    bool hasRest = false;
    splitPath(path, head, rest, hasRest);
    const int index = std::atoi(head.GetBuffer());
    if (!hasRest) return RemoveElement(index);
    XpIniElement* element = (*this)[index];
    if (element == nullptr) return xperr::Dict_OutOfRange;
    return element->RemoveElement(rest);
}

XpResult XpIniArray::AddElement(int index, XpIniNodeType type, unsigned long long value) {
    // For an array of size 3, indices -1 through 3 pass; 3 and -1 both append.
    if (index < -1 || index > GetSize()) return xperr::Dict_OutOfRange;
    XpIniElement* element = nullptr;
    const XpResult made = XpIniDict::allocIniNode(type, &element, value);
    if (made != 0) return made;
    try {
        if (index == -1) m_elements.push_back(element);
        else m_elements.insert(m_elements.begin() + index, element);
    } catch (const std::bad_alloc&) {
        // If insertion throws, the vector never took the element, so it is deleted here to avoid a
        // leak.
        delete element;
        return xperr::Api_Insufficient;
    }
    return 0;
}

XpResult XpIniArray::AddElement(const XpStringT<char>& path, XpIniNodeType type, unsigned long long value) {
    XpStringT<char> head, rest;
    bool hasRest = false;
    splitPath(path, head, rest, hasRest);
    const int index = std::atoi(head.GetBuffer());
    if (!hasRest) return AddElement(index, type, value);
    XpIniElement* element = (*this)[index];
    if (element == nullptr) return xperr::Dict_OutOfRange;
    return element->AddElement(rest, type, value);
}

// nothrow new returns nullptr on allocation failure instead of throwing, so callers must check the
// result.
XpIniArray* XpIniArrayAlloc() { return new (std::nothrow) XpIniArray(); }

void XpIniArrayFree(XpIniArray* array) { delete array; }
