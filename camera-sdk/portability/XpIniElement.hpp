/*
 * Declares the typed value tree. An abstract element provides virtual accessors that default to an
 * error or an empty answer, and each leaf class overrides only the getter and setter that fit its
 * stored value. Containers override the size, lookup, add and remove members instead. Elements are
 * built on the heap and cannot be copied, so a tree is held through pointers, and the dictionary
 * owns the children it stores.
 */
#pragma once

#include "camera-sdk/portability/XpDateTime.hpp"
#include "camera-sdk/portability/XpErrors.hpp"
#include "camera-sdk/portability/XpMemoryFile.hpp"
#include "camera-sdk/portability/XpString.hpp"

// These numbers are the type tags that GetIniNodeType returns and that AddElement takes to choose
// the element it makes.
enum XpIniNodeType : int {
    XpIniNodeBool = 0,
    XpIniNodeInt = 1,
    XpIniNodeReal = 2,
    XpIniNodeString = 3,
    XpIniNodeMemChunk = 4,
    XpIniNodeDate = 5,
    XpIniNodeArray = 6,
    XpIniNodeDict = 7,
};

// One value of the typed dictionary tree. Every operation answers 0x8501
// unless the element's type gives it a meaning.
class XpIniElement {
public:
    virtual ~XpIniElement() = default;
    // Leaves report size 0 and have no children, so lookups give null. Only containers replace
    // these defaults.
    virtual int GetSize() const { return 0; }
    virtual XpIniElement* operator[](int) { return nullptr; }
    virtual XpIniElement* operator[](const XpStringT<char>&) { return nullptr; }
    virtual XpResult RemoveElement(int) { return xperr::Dict_NotApplicable; }
    virtual XpResult RemoveElement(const XpStringT<char>&) { return xperr::Dict_NotApplicable; }
    virtual XpResult LoadFromFile(const char*) { return xperr::Dict_NotApplicable; }
    virtual XpResult SaveToFile(const char*) { return xperr::Dict_NotApplicable; }
    virtual XpResult AddElement(int, XpIniNodeType, unsigned long long) { return xperr::Dict_NotApplicable; }
    virtual XpResult AddElement(const XpStringT<char>&, XpIniNodeType, unsigned long long) {
        return xperr::Dict_NotApplicable;
    }
    // This is the only pure member. Each concrete class must report its tag, which lets a caller
    // know which GetValue overload will succeed.
    virtual XpIniNodeType GetIniNodeType() const = 0;
    virtual XpResult GetValue(bool*) const { return xperr::Dict_NotApplicable; }
    virtual XpResult GetValue(int*) const { return xperr::Dict_NotApplicable; }
    virtual XpResult GetValue(long long*) const { return xperr::Dict_NotApplicable; }
    virtual XpResult GetValue(double*) const { return xperr::Dict_NotApplicable; }
    virtual XpResult GetValue(XpStringT<char>*) const { return xperr::Dict_NotApplicable; }
    virtual XpResult GetValue(XpDateTime*) const { return xperr::Dict_NotApplicable; }
    virtual XpResult GetValue(XpMemoryFile*) const { return xperr::Dict_NotApplicable; }
    virtual XpResult SetValue(long long) { return xperr::Dict_NotApplicable; }
    virtual XpResult SetValue(double) { return xperr::Dict_NotApplicable; }
    virtual XpResult SetValue(const char*) { return xperr::Dict_NotApplicable; }
    virtual XpResult SetValue(XpDateTime&) { return xperr::Dict_NotApplicable; }
    virtual XpResult SetValue(XpMemoryFile&) { return xperr::Dict_NotApplicable; }

protected:
    // Construction is protected and copying is deleted, so only subclasses make elements, and an
    // element is passed around by pointer rather than duplicated.
    XpIniElement() = default;
    XpIniElement(const XpIniElement&) = delete;
    XpIniElement& operator=(const XpIniElement&) = delete;
};

class XpIniBool : public XpIniElement {
public:
    using XpIniElement::GetValue;
    using XpIniElement::SetValue;
    XpIniNodeType GetIniNodeType() const override { return XpIniNodeBool; }
    XpResult GetValue(bool* out) const override;
    // A new overload rather than an override, since the base has no SetValue(int). It is reachable
    // only through an XpIniBool pointer or reference.
    virtual XpResult SetValue(int value);

private:
    bool m_value = false;
};

class XpIniInt : public XpIniElement {
public:
    using XpIniElement::GetValue;
    using XpIniElement::SetValue;
    XpIniNodeType GetIniNodeType() const override { return XpIniNodeInt; }
    XpResult GetValue(long long* out) const override;
    // The low 32 bits.
    XpResult GetValue(int* out) const override;
    XpResult SetValue(long long value) override;

private:
    long long m_value = 0;
};

class XpIniReal : public XpIniElement {
public:
    using XpIniElement::GetValue;
    using XpIniElement::SetValue;
    XpIniNodeType GetIniNodeType() const override { return XpIniNodeReal; }
    XpResult GetValue(double* out) const override;
    XpResult SetValue(double value) override;

private:
    double m_value = 0.0;
};

class XpIniString : public XpIniElement {
public:
    using XpIniElement::GetValue;
    using XpIniElement::SetValue;
    XpIniNodeType GetIniNodeType() const override { return XpIniNodeString; }
    XpResult GetValue(XpStringT<char>* out) const override;
    XpResult SetValue(const char* value) override;

private:
    XpStringT<char> m_value;
};

// The chunk's bytes live in a memory file that the element owns. Bytes and ByteCount expose that
// block directly, without copying it.
class XpIniMemChunk : public XpIniElement {
public:
    using XpIniElement::GetValue;
    using XpIniElement::SetValue;
    XpIniNodeType GetIniNodeType() const override { return XpIniNodeMemChunk; }
    // Empties the target, then writes the chunk's bytes into it.
    XpResult GetValue(XpMemoryFile* out) const override;
    // Empties the chunk, then copies the source's bytes.
    virtual XpResult SetValue(const XpMemoryFile& source);
    // The bytes, for the storage code.
    XpResult SetBytes(const void* data, long long size);
    const unsigned char* Bytes() const;
    long long ByteCount() const;

private:
    mutable XpMemoryFile m_value;
};

class XpIniDate : public XpIniElement {
public:
    using XpIniElement::GetValue;
    using XpIniElement::SetValue;
    XpIniNodeType GetIniNodeType() const override { return XpIniNodeDate; }
    XpResult GetValue(XpDateTime* out) const override;
    virtual XpResult SetValue(const XpDateTime& value);

private:
    XpDateTime m_value;
};
