/*
 * Reference-counted, copy-on-write strings of narrow or wide code units. Each string points at a
 * heap buffer whose atomic count tracks the strings sharing it. setText, appendText and clone
 * first make sure that count is 1, allocating a fresh buffer otherwise, so a change never shows
 * through other copies. Blocks are sized by fitCapacity in 64-unit steps through realloc.
 * Formatting tries a stack area first and then growing heap areas. UTF-8 conversion replaces
 * invalid input with U+FFFD.
 */
#include "camera-sdk/portability/XpString.hpp"

#include <strings.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <locale.h>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>

#include "camera-sdk/portability/CommonUtil.hpp"
#include "camera-sdk/portability/XpThread.hpp"

// The one-unit empty text that _xpText substitutes for a null pointer; released strings also
// restart from it.
template <>
const char _XpStringFunctions<char>::NULL_STRING[1] = {'\0'};
template <>
const wchar_t _XpStringFunctions<wchar_t>::NULL_STRING[1] = {L'\0'};

namespace {

// Units tried on the stack before formatting moves to the heap.
constexpr int kFormatStackUnits = 256;
// Heap areas for formatting grow in steps of this many units.
constexpr int kFormatHeapStep = 512;

// Per-character-type helpers over the C library.
template <typename T>
struct Traits;

template <>
struct Traits<char> {
    static int length(const char* s) { return static_cast<int>(std::strlen(s)); }
    static int compare(const char* a, const char* b) { return std::strcmp(a, b); }
    static int compareNoCase(const char* a, const char* b) { return ::strcasecmp(a, b); }
    static const char* findChar(const char* s, char c) { return std::strchr(s, c); }
    static const char* findText(const char* s, const char* t) { return std::strstr(s, t); }
    static const char* findLast(const char* s, char c) { return std::strrchr(s, c); }
    static int vformat(char* out, size_t size, const char* fmt, va_list args) {
        return std::vsnprintf(out, size, fmt, args);
    }
};

template <>
struct Traits<wchar_t> {
    static int length(const wchar_t* s) { return static_cast<int>(std::wcslen(s)); }
    static int compare(const wchar_t* a, const wchar_t* b) { return std::wcscmp(a, b); }
    // Wide strings compare with case.
    static int compareNoCase(const wchar_t* a, const wchar_t* b) { return std::wcscmp(a, b); }
    static const wchar_t* findChar(const wchar_t* s, wchar_t c) { return std::wcschr(s, c); }
    static const wchar_t* findText(const wchar_t* s, const wchar_t* t) { return std::wcsstr(s, t); }
    static const wchar_t* findLast(const wchar_t* s, wchar_t c) { return std::wcsrchr(s, c); }
    static int vformat(wchar_t* out, size_t size, const wchar_t* fmt, va_list args) {
        return std::vswprintf(out, size, fmt, args);
    }
};

// Always leaves room for the terminator: length 0 and 63 give 64, and length 64 gives 128.
int neededCapacity(int length) { return (length / 64) * 64 + 64; }

template <typename T>
_XpStringBuffer<T>* newBuffer() {
    return new _XpStringBuffer<T>();
}

// Makes the buffer's block fit n code units plus the terminator. Reallocates
// when too small, or when a large block would be less than half used.
template <typename T>
bool fitCapacity(_XpStringBuffer<T>* buffer, int n) {
    // Example: capacity 512 and n 100 give need 128. Since 128 is less than half of 512, the block
    // shrinks to 128. A block of 128 or less never shrinks.
    const int need = neededCapacity(n);
    const bool grow = buffer->capacity < need;
    const bool shrink = buffer->capacity > 128 && need < buffer->capacity / 2;
    // A null text forces the first allocation even when the capacity would already fit.
    if (buffer->text != nullptr && !grow && !shrink) return true;
    void* block = std::realloc(buffer->text, static_cast<size_t>(need) * sizeof(T));
    // When realloc fails, the old block stays valid and the buffer is left unchanged.
    if (block == nullptr) return false;
    buffer->text = static_cast<T*>(block);
    buffer->capacity = need;
    return true;
}

template <typename T>
void dropReference(_XpStringBuffer<T>* buffer) {
    if (buffer == nullptr) return;
    // fetch_sub returns the count before the decrement, so 1 means this was the last user.
    if (buffer->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        std::free(buffer->text);
        delete buffer;
    }
}

// Per-thread empty strings: every default-constructed string of one thread
// shares one empty buffer. Entries live until process exit.
template <typename T>
struct EmptyStrings {
    // Guards the map, which every thread reaches through one shared instance.
    std::mutex lock;
    std::map<pthread_t, _XpStringBuffer<T>*> byThread;

    static EmptyStrings& instance() {
        static EmptyStrings* strings = new EmptyStrings();  // never destroyed: strings may outlive statics
        return *strings;
    }

    _XpStringBuffer<T>* forCurrentThread() {
        const std::lock_guard<std::mutex> guard(lock);
        const pthread_t self = XpGetCurrentNativeThreadID();
        auto found = byThread.find(self);
        if (found != byThread.end()) return found->second;
        auto* buffer = newBuffer<T>();
        // The map's reference keeps this buffer's count at 2 or more while strings use it. clone
        // and setText therefore always copy away from it, and the shared empty text is never
        // written.
        fitCapacity(buffer, 0);
        buffer->text[0] = T(0);
        byThread.emplace(self, buffer);  // the map's own reference
        return buffer;
    }
};

// The user's locale, for LocalizedFormat.
locale_t userLocale() {
    // Built once, on first use. If the user's environment locale cannot be made, the "C" locale is
    // used instead.
    static locale_t locale = [] {
        locale_t made = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
        if (made == static_cast<locale_t>(nullptr)) made = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        return made;
    }();
    return locale;
}

constexpr char32_t kReplacement = 0xFFFD;

// Decodes UTF-8 into code points; each byte that starts no valid sequence
// (and each surrogate or value beyond Unicode) becomes U+FFFD.
std::wstring decodeUtf8(const char* text, int length) {
    std::wstring out;
    out.reserve(static_cast<size_t>(length));
    int i = 0;
    while (i < length) {
        // The count comes from the lead byte. A sequence that would run past length fails below.
        const int count = CommonUtil::GetU8ByteCount(text[i]);
        std::array<char, 4> seq{};
        char32_t cp = 0;
        // When a sequence is not accepted, only its lead byte is consumed and decoding resumes at
        // the next byte.
        bool ok = count > 0 && i + count <= length;
        if (ok) {
            for (int k = 0; k < count; ++k) seq[static_cast<size_t>(k)] = text[i + k];
            ok = CommonUtil::ConvChU8ToU32(seq, cp) && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        }
        if (!ok) {
            out.push_back(static_cast<wchar_t>(kReplacement));
            ++i;
            continue;
        }
        out.push_back(static_cast<wchar_t>(cp));
        i += count;
    }
    return out;
}

// Encodes code points as UTF-8; a surrogate or a value beyond Unicode becomes U+FFFD.
std::string encodeUtf8(const wchar_t* text, int length) {
    std::string out;
    out.reserve(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) {
        // Goes through the unsigned type so that a negative wchar_t becomes a large value, which
        // is then replaced.
        auto cp = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(text[i]));
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

} // namespace

template <typename T>
XpStringT<T>::XpStringT() {
    _XpStringBuffer<T>* empty = EmptyStrings<T>::instance().forCurrentThread();
    empty->refCount.fetch_add(1, std::memory_order_relaxed);
    m_buffer = empty;
    m_text = empty->text;
}

template <typename T>
XpStringT<T>::XpStringT(const T* text) {
    m_buffer = newBuffer<T>();
    const T* source = _xpText(text);
    setText(source, Traits<T>::length(source));
}

template <typename T>
XpStringT<T>::XpStringT(const XpStringT& other) {
    if (other.m_buffer == nullptr) {  // a released string reads as empty
        setText(_XpStringFunctions<T>::NULL_STRING, 0);
        return;
    }
    // The new owner is counted before the buffer is shared.
    other.m_buffer->refCount.fetch_add(1, std::memory_order_relaxed);
    m_buffer = other.m_buffer;
    m_text = other.m_text;
}

template <typename T>
XpStringT<T>::~XpStringT() {
    release();
}

template <typename T>
void XpStringT<T>::release() {
    // After this call both pointers are null; Length and Capacity then read 0, and copying the
    // string yields an empty one.
    dropReference(m_buffer);
    m_buffer = nullptr;
    m_text = nullptr;
}

template <typename T>
void XpStringT<T>::shareBuffer(_XpStringBuffer<T>* buffer) {
    // Assigning a string to a copy of itself is a no-op. Otherwise the new buffer is counted
    // before the old one is dropped.
    if (buffer == m_buffer) return;
    buffer->refCount.fetch_add(1, std::memory_order_relaxed);
    dropReference(m_buffer);
    m_buffer = buffer;
    m_text = buffer->text;
}

template <typename T>
XpStringT<T>& XpStringT<T>::Assign(const XpStringT& other) {
    if (other.m_buffer == nullptr) {
        setText(_XpStringFunctions<T>::NULL_STRING, 0);
        return *this;
    }
    shareBuffer(other.m_buffer);
    return *this;
}

template <typename T>
void XpStringT<T>::clone() {
    // A sole owner writes in place; any shared buffer, the thread's empty one included, is copied
    // first.
    if (m_buffer != nullptr && m_buffer->refCount.load(std::memory_order_acquire) == 1) return;
    auto* fresh = newBuffer<T>();
    const T* source = m_text != nullptr ? m_text : _XpStringFunctions<T>::NULL_STRING;
    const int length = m_buffer != nullptr ? m_buffer->length : 0;
    // On failure the string keeps its old shared buffer, because the drop happens only after the
    // copy.
    if (!fitCapacity(fresh, length)) throw std::bad_alloc();
    std::memcpy(fresh->text, source, static_cast<size_t>(length) * sizeof(T));
    fresh->text[length] = T(0);
    fresh->length = length;
    dropReference(m_buffer);
    m_buffer = fresh;
    m_text = fresh->text;
}

template <typename T>
void XpStringT<T>::setText(const T* text, int length) {
    // The text may live in this very buffer (a substring of itself): copy it first.
    std::basic_string<T> copy(text, static_cast<size_t>(length));
    // Only a buffer with one user may be reused; otherwise this string takes a fresh, private one.
    if (m_buffer == nullptr || m_buffer->refCount.load(std::memory_order_acquire) != 1) {
        dropReference(m_buffer);
        m_buffer = newBuffer<T>();
    }
    if (!fitCapacity(m_buffer, length)) throw std::bad_alloc();
    std::memcpy(m_buffer->text, copy.data(), static_cast<size_t>(length) * sizeof(T));
    m_buffer->text[length] = T(0);
    m_buffer->length = length;
    m_text = m_buffer->text;
}

template <typename T>
void XpStringT<T>::appendText(const T* text, int length) {
    if (length == 0) return;
    std::basic_string<T> copy(text, static_cast<size_t>(length));  // may be our own text
    clone();
    // clone has already made the buffer private, so growing it cannot change other strings.
    const int total = m_buffer->length + length;
    if (!fitCapacity(m_buffer, total)) throw std::bad_alloc();
    std::memcpy(m_buffer->text + m_buffer->length, copy.data(), static_cast<size_t>(length) * sizeof(T));
    m_buffer->text[total] = T(0);
    m_buffer->length = total;
    m_text = m_buffer->text;
}

template <typename T>
XpStringT<T>& XpStringT<T>::Assign(const T* text) {
    const T* source = _xpText(text);
    setText(source, Traits<T>::length(source));
    return *this;
}

template <typename T>
T* XpStringT<T>::copy(const T* text) {
    Assign(text);
    return m_text;
}

template <typename T>
int XpStringT<T>::Length() const {
    return m_buffer != nullptr ? m_buffer->length : 0;
}

template <typename T>
int XpStringT<T>::Capacity() const {
    return m_buffer != nullptr ? m_buffer->capacity : 0;
}

template <typename T>
XpStringT<T>& XpStringT<T>::Append(const T* text) {
    const T* source = _xpText(text);
    appendText(source, Traits<T>::length(source));
    return *this;
}

template <typename T>
T* XpStringT<T>::concatenate(const T* text) {
    Append(text);
    return m_text;
}

template <typename T>
int XpStringT<T>::Compare(const T* text) const {
    return Traits<T>::compare(_xpText(m_text), _xpText(text));
}

template <typename T>
int XpStringT<T>::CompareNoCase(const T* text) const {
    return Traits<T>::compareNoCase(_xpText(m_text), _xpText(text));
}

template <typename T>
int XpStringT<T>::Find(T ch, int start) const {
    if (start < 0 || start > Length()) return -1;  // a start outside the text would read past it
    const T* base = _xpText(m_text);
    const T* hit = Traits<T>::findChar(base + start, ch);
    // The result is a position from the start of the text, not from start.
    return hit != nullptr ? static_cast<int>(hit - base) : -1;
}

template <typename T>
int XpStringT<T>::Find(const T* text, int start) const {
    if (start < 0 || start > Length()) return -1;
    const T* base = _xpText(m_text);
    const T* hit = Traits<T>::findText(base + start, _xpText(text));
    return hit != nullptr ? static_cast<int>(hit - base) : -1;
}

template <typename T>
int XpStringT<T>::ReverseFind(T ch) const {
    const T* base = _xpText(m_text);
    // Answers the last match, or -1 when there is none.
    const T* hit = Traits<T>::findLast(base, ch);
    return hit != nullptr ? static_cast<int>(hit - base) : -1;
}

template <typename T>
XpStringT<T> XpStringT<T>::Left(int count) const {
    // Example: Left(0) of "abc" yields an empty new string, and Left(5) shares the buffer of
    // "abc".
    if (count < 1) count = 0;
    if (count >= Length()) return *this;
    XpStringT<T> result(_XpStringFunctions<T>::NULL_STRING);
    result.setText(m_text, count);
    return result;
}

template <typename T>
XpStringT<T> XpStringT<T>::Right(int count) const {
    if (count <= 0) count = 0;
    if (count >= Length()) return *this;
    XpStringT<T> result(_XpStringFunctions<T>::NULL_STRING);
    // Example: Right(2) of "abcde" copies from offset 5 - 2 = 3, giving "de".
    result.setText(m_text + (Length() - count), count);
    return result;
}

template <typename T>
XpStringT<T> XpStringT<T>::Mid(int first, int count) const {
    if (first < 0) first = 0;
    if (first >= Length()) return *this;
    // Example: Mid(1, 2) of "abcde" takes Right(4) = "bcde", then Left(2) = "bc".
    return Right(Length() - first).Left(count);
}

template <typename T>
bool XpStringT<T>::formatV(bool append, const T* fmt, va_list args) {
    const T* format = _xpText(fmt);
    T stackArea[kFormatStackUnits];
    va_list attempt;
    // Each attempt gets its own copy because vformat consumes the list; args stays reusable for
    // the heap tries.
    va_copy(attempt, args);
    int written = Traits<T>::vformat(stackArea, kFormatStackUnits, format, attempt);
    va_end(attempt);
    if (written >= 0 && written < kFormatStackUnits) {
        if (append) appendText(stackArea, written);
        else setText(stackArea, written);
        return true;
    }
    // The narrow formatter tells the needed length; the wide one only fails,
    // so the area grows in steps until the result fits.
    size_t size = kFormatHeapStep;
    // Example: a narrow result of 600 units sets size to (600 / 512 + 1) * 512 = 1024 for the
    // first heap try.
    if (written > 0 && sizeof(T) == 1) size = (static_cast<size_t>(written) / kFormatHeapStep + 1) * kFormatHeapStep;
    constexpr size_t kLimit = size_t{1} << 28;  // a formatting error, not a length, past this
    // Steps of 512 units; past 64 Ki units the area doubles, so that a wide format
    // that fails for another reason than length gives up after a few tries.
    for (; size <= kLimit; size += (size < 65536 ? kFormatHeapStep : size)) {
        std::unique_ptr<T[]> area(new (std::nothrow) T[size]);
        // When the allocation fails, the string is left as it was. Format and AppendFormat ignore
        // the result.
        if (!area) return false;
        va_copy(attempt, args);
        written = Traits<T>::vformat(area.get(), size, format, attempt);
        va_end(attempt);
        if (written >= 0 && static_cast<size_t>(written) < size) {
            if (append) appendText(area.get(), written);
            else setText(area.get(), written);
            return true;
        }
        if (written < 0 && sizeof(T) == 1) return false;  // an encoding error: no size will do
    }
    return false;
}

template <typename T>
void XpStringT<T>::Format(const T* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    formatV(false, fmt, args);
    va_end(args);
}

template <typename T>
void XpStringT<T>::AppendFormat(const T* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    formatV(true, fmt, args);
    va_end(args);
}

template <typename T>
void XpStringT<T>::LocalizedFormat(const char* fmt, ...) {
    if constexpr (std::is_same_v<T, char>) {
        // uselocale switches only the calling thread's locale; the old one is restored after
        // formatting. For wide strings the call does nothing.
        const locale_t previous = uselocale(userLocale());
        va_list args;
        va_start(args, fmt);
        formatV(false, fmt, args);
        va_end(args);
        uselocale(previous);
    }
}

template <typename T>
unsigned int XpStringT<T>::Replace(const T* pattern, const T* replacement) {
    const T* patternText = _xpText(pattern);
    const T* replacementText = _xpText(replacement);
    const int patternLength = Traits<T>::length(patternText);
    // An empty pattern would match everywhere, so it replaces nothing.
    if (patternLength == 0 || Length() == 0) return 0;
    const int replacementLength = Traits<T>::length(replacementText);
    try {
        std::basic_string<T> result;
        // An upper bound of the result plus room for the terminator.
        const long long current = Length();
        // Example: length 10, pattern 2 and replacement 5 give at most 10 * 5 / 2 = 25 units.
        const long long bound = replacementLength > patternLength
                                    ? current * replacementLength / patternLength
                                    : current;
        // A result that could exceed the int lengths used here is refused, and the text is left
        // unchanged.
        if (bound >= 0x7FFFFFFF) return 0;
        result.reserve(static_cast<size_t>(bound) + 1);
        unsigned int count = 0;
        const T* cursor = m_text;
        // The scan moves left to right past each match without overlap: replacing "aa" with "b" in
        // "aaa" gives "ba" and a count of 1.
        while (const T* hit = Traits<T>::findText(cursor, patternText)) {
            result.append(cursor, static_cast<size_t>(hit - cursor));
            result.append(replacementText, static_cast<size_t>(replacementLength));
            cursor = hit + patternLength;
            ++count;
        }
        // With no match, the buffer stays shared and nothing is copied.
        if (count == 0) return 0;
        // Adds the text after the last match.
        result.append(cursor);
        setText(result.data(), static_cast<int>(result.size()));
        return count;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

template <typename T>
XpStringT<char> XpStringT<T>::GetAnsiString() const {
    if constexpr (std::is_same_v<T, char>) {
        // Narrow strings are already UTF-8, so they return a copy that shares the buffer.
        return *this;
    } else {
        const std::string narrow = encodeUtf8(_xpText(m_text), Length());
        return XpStringT<char>(narrow.c_str());
    }
}

template <typename T>
XpStringT<wchar_t> XpStringT<T>::GetUnicodeString() const {
    if constexpr (std::is_same_v<T, wchar_t>) {
        return *this;
    } else {
        // Each wide unit holds one code point of the decoded UTF-8.
        const std::wstring wide = decodeUtf8(_xpText(m_text), Length());
        return XpStringT<wchar_t>(wide.c_str());
    }
}

// Both unit types are built here once; the header declares them extern, so other files do not
// instantiate them.
template class XpStringT<char>;
template class XpStringT<wchar_t>;
