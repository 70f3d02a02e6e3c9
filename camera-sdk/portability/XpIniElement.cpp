/*
 * Implements the value accessors of the leaf element types. Each getter answers the
 * invalid-parameter error for a null out pointer, and otherwise copies the stored value and
 * returns 0. Each setter stores its value and returns 0. The chunk type keeps its bytes in a
 * memory file, so reading or writing it first empties the target and rewinds to the start, then
 * copies.
 */
#include "camera-sdk/portability/XpIniElement.hpp"

XpResult XpIniBool::GetValue(bool* out) const {
    if (out == nullptr) return xperr::Generic_InvalidParameter;
    *out = m_value;
    return 0;
}

XpResult XpIniBool::SetValue(int value) {
    // Any nonzero int, for example 2 or -1, stores true.
    m_value = value != 0;
    return 0;
}

XpResult XpIniInt::GetValue(long long* out) const {
    if (out == nullptr) return xperr::Generic_InvalidParameter;
    *out = m_value;
    return 0;
}

XpResult XpIniInt::GetValue(int* out) const {
    if (out == nullptr) return xperr::Generic_InvalidParameter;
    *out = static_cast<int>(static_cast<unsigned long long>(m_value) & 0xFFFFFFFFull);
    return 0;
}

XpResult XpIniInt::SetValue(long long value) {
    m_value = value;
    return 0;
}

XpResult XpIniReal::GetValue(double* out) const {
    if (out == nullptr) return xperr::Generic_InvalidParameter;
    *out = m_value;
    return 0;
}

XpResult XpIniReal::SetValue(double value) {
    m_value = value;
    return 0;
}

XpResult XpIniString::GetValue(XpStringT<char>* out) const {
    if (out == nullptr) return xperr::Generic_InvalidParameter;
    *out = m_value;
    return 0;
}

XpResult XpIniString::SetValue(const char* value) {
    m_value = value;
    return 0;
}

XpResult XpIniMemChunk::GetValue(XpMemoryFile* out) const {
    if (out == nullptr) return xperr::Generic_InvalidParameter;
    // Only a target that already has a block is shrunk, because SetSize on a memory file without a
    // block fails.
    if (out->GetBuffer() != nullptr) out->SetSize(0);
    out->Seek(0, XpAbstractFile::begin);
    const long long size = m_value.GetDataSize();
    // An empty chunk leaves the target empty and still succeeds. Calling Write with a zero length
    // would instead report an illegal parameter.
    if (size == 0) return 0;
    return out->Write(m_value.GetBuffer(), size, nullptr);
}

XpResult XpIniMemChunk::SetValue(const XpMemoryFile& source) {
    return SetBytes(source.GetBuffer(), source.GetDataSize());
}

XpResult XpIniMemChunk::SetBytes(const void* data, long long size) {
    if (m_value.GetBuffer() != nullptr) m_value.SetSize(0);
    m_value.Seek(0, XpAbstractFile::begin);
    // Null data or a size of zero or less leaves the chunk empty and still answers 0.
    if (data == nullptr || size <= 0) return 0;
    return m_value.Write(data, size, nullptr);
}

const unsigned char* XpIniMemChunk::Bytes() const { return static_cast<const unsigned char*>(m_value.GetBuffer()); }

long long XpIniMemChunk::ByteCount() const { return m_value.GetDataSize(); }

XpResult XpIniDate::GetValue(XpDateTime* out) const {
    if (out == nullptr) return xperr::Generic_InvalidParameter;
    *out = m_value;
    return 0;
}

XpResult XpIniDate::SetValue(const XpDateTime& value) {
    m_value = value;
    return 0;
}
