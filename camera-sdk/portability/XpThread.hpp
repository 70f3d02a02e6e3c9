#pragma once

#include <pthread.h>

#include "camera-sdk/portability/XpErrors.hpp"

// A joinable thread started by XpThreadAllocAndBegin and ended by
// XpThreadJoinAndFree from another thread.
class XpThread {
public:
    explicit XpThread(pthread_t handle = pthread_t{}) : m_handle(handle) {}
    virtual ~XpThread() = default;

    bool IsCurrent() const;
    bool operator==(const XpThread& other) const;
    int GetPriority() const;
    XpResult SetPriority(int priority);
    XpResult RaisePriority();
    XpResult LowerPriority();

    pthread_t GetHandle() const { return m_handle; }

private:
    friend XpThread* XpThreadAllocAndBegin(void* (*fn)(void*), void* arg);
    pthread_t m_handle;
};

// One native thread handle, or none.
class XpThreadRecord {
public:
    void setThreadId(pthread_t handle) { m_handle = handle; m_set = true; }
    void clearThreadId() { m_set = false; }
    bool isEmpty() const { return !m_set; }
    bool isSameThread(pthread_t handle) const { return m_set && pthread_equal(m_handle, handle) != 0; }

private:
    pthread_t m_handle{};
    bool m_set = false;
};

pthread_t XpGetCurrentNativeThreadID();
// Starts a joinable thread running fn(arg); null when it cannot be started.
XpThread* XpThreadAllocAndBegin(void* (*fn)(void*), void* arg);
// Waits for the thread, frees it and gives fn's result as an integer code.
// Null gives 0x8206; the calling thread's own object gives 0x8205.
XpResult XpThreadJoinAndFree(XpThread* thread);
[[noreturn]] void XpThreadEnd(int result);
void XpThreadYield();
void XpThreadSleep(unsigned int milliseconds);
void XpCommonLibInit();
