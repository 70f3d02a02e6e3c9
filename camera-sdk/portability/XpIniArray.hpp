#pragma once

#include <vector>

#include "camera-sdk/portability/XpIniElement.hpp"

// Ordered list of owned elements. In a path, its part is a decimal index.
class XpIniArray : public XpIniElement {
public:
    XpIniArray() = default;
    ~XpIniArray() override;

    XpIniNodeType GetIniNodeType() const override { return XpIniNodeArray; }
    int GetSize() const override { return static_cast<int>(m_elements.size()); }
    XpIniElement* operator[](int index) override;
    XpIniElement* operator[](const XpStringT<char>& path) override;
    XpResult RemoveElement(int index) override;
    XpResult RemoveElement(const XpStringT<char>& path) override;
    // Index -1 or the size appends; otherwise inserts before the index.
    XpResult AddElement(int index, XpIniNodeType type, unsigned long long value) override;
    XpResult AddElement(const XpStringT<char>& path, XpIniNodeType type, unsigned long long value) override;

    // Takes ownership of an element made elsewhere (appended).
    void adopt(XpIniElement* element) { m_elements.push_back(element); }

private:
    std::vector<XpIniElement*> m_elements;
};

XpIniArray* XpIniArrayAlloc();
void XpIniArrayFree(XpIniArray* array);
