#pragma once

#include <memory>
#include <utility>

// Shared ownership of file-system objects and dates handed out by
// enumerations. Copies may be made and dropped on several threads.
template <typename T>
class XpSharedPtr {
public:
    XpSharedPtr() = default;
    explicit XpSharedPtr(T* object) : m_ptr(object) {}
    template <typename U>
    XpSharedPtr(const XpSharedPtr<U>& other) : m_ptr(other.shared()) {}  // NOLINT: upcast like a raw pointer
    template <typename U>
    explicit XpSharedPtr(std::shared_ptr<U> other) : m_ptr(std::move(other)) {}

    T* _get() const { return m_ptr.get(); }
    T* get() const { return m_ptr.get(); }
    T* operator->() const { return m_ptr.get(); }
    T& operator*() const { return *m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }
    void release() { m_ptr.reset(); }
    long use_count() const { return m_ptr.use_count(); }

    const std::shared_ptr<T>& shared() const { return m_ptr; }

private:
    std::shared_ptr<T> m_ptr;
};
