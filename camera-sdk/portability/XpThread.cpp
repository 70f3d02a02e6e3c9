/*
 * Wraps POSIX threads for starting, joining, exiting, yielding, sleeping and setting priority. A
 * started thread receives its function and argument through a heap record that the new thread
 * frees. The XpThread returned by XpThreadAllocAndBegin is released by XpThreadJoinAndFree, which
 * joins and then deletes it. A thread's integer result travels through the pthread result pointer:
 * XpThreadEnd widens it, and the join narrows it back. Priority changes keep the thread's current
 * scheduling policy.
 */
#include "camera-sdk/portability/XpThread.hpp"

#include <sched.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <new>

#include "camera-sdk/portability/XpSyncObject.hpp"

namespace {

// Carries the start function and its argument to the new thread; that thread owns and deletes it.
struct StartRecord {
    void* (*fn)(void*);
    void* arg;
};

void* BeginThreadProxy(void* raw) {
    StartRecord* record = static_cast<StartRecord*>(raw);
    void* (*fn)(void*) = record->fn;
    void* arg = record->arg;
    // Freed before fn runs, so it is not lost when fn ends the thread with XpThreadEnd instead of
    // returning.
    delete record;
    return fn(arg);
}

// Maps scheduling error numbers to result codes; any number not listed gets Connect_HandlePlugin.
XpResult priorityError(int err) {
    if (err == 0) return 0;
    if (err == EINVAL || err == ENOTSUP) return xperr::Connect_Disconnected;
    if (err == ENOSYS) return xperr::Connect_Release;
    return xperr::Connect_HandlePlugin;
}

} // namespace

pthread_t XpGetCurrentNativeThreadID() { return pthread_self(); }

XpThread* XpThreadAllocAndBegin(void* (*fn)(void*), void* arg) {
    if (fn == nullptr) return nullptr;
    auto* thread = new (std::nothrow) XpThread();
    auto* record = new (std::nothrow) StartRecord{fn, arg};
    if (thread == nullptr || record == nullptr) {
        delete thread;
        delete record;
        return nullptr;
    }
    pthread_t handle;
    // Once creation succeeds, the record belongs to the new thread; when it fails, both
    // allocations are freed here.
    if (pthread_create(&handle, nullptr, BeginThreadProxy, record) != 0) {
        delete thread;
        delete record;
        return nullptr;
    }
    thread->m_handle = handle;
    return thread;
}

XpResult XpThreadJoinAndFree(XpThread* thread) {
    if (thread == nullptr) return xperr::Connect_HandlePlugin;
    // Joining the calling thread could never finish, so it is refused and the object is not freed.
    if (thread->IsCurrent()) return xperr::Connect_SendCommand;
    void* result = nullptr;
    const int err = pthread_join(thread->GetHandle(), &result);
    // The object is deleted whether or not the join succeeded.
    delete thread;
    if (err != 0) return xperrFromPthreadErr(err);
    return static_cast<XpResult>(reinterpret_cast<std::uintptr_t>(result));
}

void XpThreadEnd(int result) {
    pthread_exit(reinterpret_cast<void*>(static_cast<std::intptr_t>(result)));
}

void XpThreadYield() { sched_yield(); }

void XpThreadSleep(unsigned int milliseconds) {
    const unsigned int micros = milliseconds * 1000u;  // unsigned 32-bit, as callers expect
    // Example: 1500 ms gives 1,500,000 µs, which is 1 s plus 500,000,000 ns.
    timespec remaining{static_cast<time_t>(micros / 1000000u), static_cast<long>(micros % 1000000u) * 1000L};
    // A signal interrupts the sleep, and the loop resumes with the time that remains.
    while (nanosleep(&remaining, &remaining) == -1 && errno == EINTR) {
    }
}

void XpCommonLibInit() {}

bool XpThread::IsCurrent() const { return pthread_equal(m_handle, pthread_self()) != 0; }

// pthread_t is opaque, so handles are compared only through pthread_equal.
bool XpThread::operator==(const XpThread& other) const { return pthread_equal(m_handle, other.m_handle) != 0; }

int XpThread::GetPriority() const {
    int policy = 0;
    sched_param parameters{};
    // A failed query answers 0, a value that is also a real priority.
    if (pthread_getschedparam(m_handle, &policy, &parameters) != 0) return 0;
    return parameters.sched_priority;
}

XpResult XpThread::SetPriority(int priority) {
    int policy = 0;
    sched_param parameters{};
    const int err = pthread_getschedparam(m_handle, &policy, &parameters);
    if (err != 0) return priorityError(err);
    parameters.sched_priority = priority;
    // Keeps the policy read above and changes only the priority.
    return priorityError(pthread_setschedparam(m_handle, policy, &parameters));
}

// Builds on GetPriority: if the query fails, that reads as 0, and the raise sets priority 1.
XpResult XpThread::RaisePriority() { return SetPriority(GetPriority() + 1); }

XpResult XpThread::LowerPriority() { return SetPriority(GetPriority() - 1); }
