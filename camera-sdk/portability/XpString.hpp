#pragma once

#include <atomic>
#include <cstdarg>

// The SDK core's string: reference-counted, copy-on-write, over a heap buffer.
// XpStringT<char> holds UTF-8 bytes (never validated on entry); XpStringT<wchar_t>
// holds one code point per unit. Lengths and positions are code units.
//
// Strings that share a buffer may be copied, assigned and destroyed on
// different threads at once; one string object belongs to one thread at a time.

template <typename T>
struct _XpStringBuffer {
    T* text = nullptr;  // C allocator block, always terminated
    int length = 0;     // code units without the terminator
    int capacity = 0;   // code units, a multiple of 64; 0 before the first allocation
    std::atomic<int> refCount{1};
};

template <typename T>
struct _XpStringFunctions {
    static const T NULL_STRING[1];
};

template <typename T>
class XpStringT {
public:
    XpStringT();
    XpStringT(const T* text);  // NOLINT: stands where a C text is expected
    XpStringT(const XpStringT& other);
    ~XpStringT();

    void release();

    XpStringT& Assign(const XpStringT& other);
    XpStringT& operator=(const XpStringT& other) { return Assign(other); }
    XpStringT& Assign(const T* text);
    XpStringT& operator=(const T* text) { return Assign(text); }
    T* copy(const T* text);

    T* GetBuffer() { return m_text; }
    const T* GetBuffer() const { return m_text; }
    operator T*() { return m_text; }
    operator const T*() const { return m_text; }

    int Length() const;
    T& At(int pos) { return m_text[pos]; }
    const T& At(int pos) const { return m_text[pos]; }
    T& operator[](int pos) { return m_text[pos]; }
    const T& operator[](int pos) const { return m_text[pos]; }
    bool IsEmpty() const { return Length() == 0; }

    XpStringT& Append(const T* text);
    XpStringT& operator+=(const T* text) { return Append(text); }
    T* concatenate(const T* text);

    int Compare(const T* text) const;
    int CompareNoCase(const T* text) const;

    int Find(T ch, int start = 0) const;
    int Find(const T* text, int start = 0) const;
    int ReverseFind(T ch) const;

    XpStringT Left(int count) const;
    XpStringT Right(int count) const;
    XpStringT Mid(int first, int count) const;

    void Format(const T* fmt, ...);
    void AppendFormat(const T* fmt, ...);
    // Narrow strings only: formats with the user's locale (decimal point, digits).
    void LocalizedFormat(const char* fmt, ...);

    unsigned int Replace(const T* pattern, const T* replacement);

    XpStringT<char> GetAnsiString() const;
    XpStringT<char> GetString() const { return GetAnsiString(); }
    XpStringT<wchar_t> GetUnicodeString() const;

    // Unshares the buffer: afterwards this string is its buffer's only user.
    void clone();

    // Allocated code units of the buffer, for diagnostics.
    int Capacity() const;

private:
    void shareBuffer(_XpStringBuffer<T>* buffer);
    void setText(const T* text, int length);
    void appendText(const T* text, int length);
    bool formatV(bool append, const T* fmt, va_list args);

    T* m_text = nullptr;
    _XpStringBuffer<T>* m_buffer = nullptr;
};

extern template class XpStringT<char>;
extern template class XpStringT<wchar_t>;

using XpString = XpStringT<char>;
using XpWString = XpStringT<wchar_t>;

template <typename T>
inline const T* _xpText(const T* text) { return text ? text : _XpStringFunctions<T>::NULL_STRING; }

// Relational operators compare by code-unit value, as Compare does.
#define XP_STRING_RELATION(op)                                                                        \
    template <typename T>                                                                             \
    inline bool operator op(const XpStringT<T>& a, const XpStringT<T>& b) { return a.Compare(b) op 0; } \
    template <typename T>                                                                             \
    inline bool operator op(const XpStringT<T>& a, const T* b) { return a.Compare(b) op 0; }           \
    template <typename T>                                                                             \
    inline bool operator op(const T* a, const XpStringT<T>& b) { return 0 op b.Compare(a); }
XP_STRING_RELATION(==)
XP_STRING_RELATION(!=)
XP_STRING_RELATION(<)
XP_STRING_RELATION(<=)
XP_STRING_RELATION(>)
XP_STRING_RELATION(>=)
#undef XP_STRING_RELATION

template <typename T>
inline XpStringT<T> operator+(const XpStringT<T>& a, const XpStringT<T>& b) {
    XpStringT<T> result(a.GetBuffer());
    result.Append(b.GetBuffer());
    return result;
}
template <typename T>
inline XpStringT<T> operator+(const XpStringT<T>& a, const T* b) {
    XpStringT<T> result(a.GetBuffer());
    result.Append(b);
    return result;
}
template <typename T>
inline XpStringT<T> operator+(const T* a, const XpStringT<T>& b) {
    XpStringT<T> result(a);
    result.Append(b.GetBuffer());
    return result;
}
