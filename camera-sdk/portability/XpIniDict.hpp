#pragma once

#include <map>
#include <vector>

#include "camera-sdk/portability/XpIniElement.hpp"

// Map from key to owned element, ordered by the keys' bytes, stored as an XML
// property list. In a path "a/b/2" each part addresses one level.
class XpIniDict : public XpIniElement {
public:
    XpIniDict() = default;
    ~XpIniDict() override;

    XpIniNodeType GetIniNodeType() const override { return XpIniNodeDict; }
    int GetSize() const override { return static_cast<int>(m_elements.size()); }
    using XpIniElement::operator[];
    XpIniElement* operator[](const XpStringT<char>& path) override;
    using XpIniElement::RemoveElement;
    XpResult RemoveElement(const XpStringT<char>& path) override;
    using XpIniElement::AddElement;
    // A key that exists gives 0x8508 and changes nothing.
    XpResult AddElement(const XpStringT<char>& path, XpIniNodeType type, unsigned long long value) override;
    // Clears the dictionary, then reads the property-list file. 0x8105 for a
    // missing file, 0x8504 for a file that holds no dictionary property list.
    XpResult LoadFromFile(const char* path) override;
    // Writes the property list atomically: a reader never sees a half-written file.
    XpResult SaveToFile(const char* path) override;

    // There is no general pasteboard on this platform: loading finds no data
    // of the type (0x8000) and saving is not available (0x8001).
    virtual XpResult LoadFromClipboard(void* type);
    virtual XpResult SaveToClipboard(void* type);
    // data is an XpMemoryFile* holding property-list XML.
    virtual XpResult LoadFromMemFile(void* data);
    // *data receives an XpMemoryFile* owned by this dictionary, valid until the
    // next save to memory or the dictionary's end.
    virtual XpResult SaveToMemFile(void** data);

    std::vector<XpStringT<char>> GetAllKey() const;
    void clear();

    // Makes one element: bool from value != 0, int from value, real 0.0, string
    // from value as a C text (empty for 0), empty chunk, invalid date, empty
    // array or dictionary.
    static XpResult allocIniNode(XpIniNodeType type, XpIniElement** out, unsigned long long value);

    // Takes ownership of an element made elsewhere; false when the key exists.
    bool adopt(const XpStringT<char>& key, XpIniElement* element);
    // The element stored under exactly `key`, or null. Unlike a path, a key
    // read from a file may hold "/", which here is part of the key.
    XpIniElement* elementForKey(const XpStringT<char>& key) const;
    // Deletes the element stored under exactly `key`, if there is one.
    void eraseKey(const XpStringT<char>& key);
    // Replaces this dictionary's elements by the other's, leaving the other empty.
    void takeElements(XpIniDict& other);

    bool m_freeFlag = false;

private:
    struct KeyLess {
        bool operator()(const XpStringT<char>& a, const XpStringT<char>& b) const { return a.Compare(b) < 0; }
    };
    std::map<XpStringT<char>, XpIniElement*, KeyLess> m_elements;
    XpMemoryFile* m_savedData = nullptr;
};

XpIniDict* XpIniDictAlloc();
// Deletes only dictionaries made by XpIniDictAlloc.
void XpIniDictFree(XpIniDict* dict);
