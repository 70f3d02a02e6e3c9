/*
 * Implements a read-write lock that records its readers per thread in m_readers, each with a hold
 * count, on XpComboSyncObject's mutex, wait and signal helpers. Writers still go before new
 * readers. A thread that already reads, or that holds the write lock, enters as a reader at once.
 * A thread whose read is the only one outstanding may take the write lock, and Unlock releases a
 * thread's write level before any read level it holds.
 */
#include "camera-sdk/portability/XpRwLockEx.hpp"

#include <algorithm>

// The returned pointer is valid only until m_readers next changes, and callers hold m_mutex while
// using it.
XpRwLockEx::ReaderRecord* XpRwLockEx::findReader(pthread_t self) {
    for (ReaderRecord& record : m_readers) {
        if (record.thread.isSameThread(self)) return &record;
    }
    return nullptr;
}

XpResult XpRwLockEx::RdLock(unsigned int timeoutSeconds) {
    Guard guard(m_mutex);
    const pthread_t self = XpGetCurrentNativeThreadID();
    if (ReaderRecord* own = findReader(self)) {  // reading again never waits
        ++own->count;
        return 0;
    }
    const XpResult result = waitFor(guard, timeoutSeconds, [&] {
        // The writer may also read, even while other writers wait.
        if (m_writer.isSameThread(self)) return true;
        return m_writer.isEmpty() && m_waitingWriters == 0;
    });
    if (result != 0) return result;
    ReaderRecord record;
    record.thread.setThreadId(self);
    record.count = 1;
    m_readers.push_back(record);
    return 0;
}

XpResult XpRwLockEx::Lock(unsigned int timeoutSeconds) {
    Guard guard(m_mutex);
    const pthread_t self = XpGetCurrentNativeThreadID();
    ++m_waitingWriters;
    const XpResult result = waitFor(guard, timeoutSeconds, [&] {
        const bool noOtherWriter = m_writer.isEmpty() || m_writer.isSameThread(self);
        // This is the upgrade case: the only recorded reader is the caller itself.
        const bool noOtherReader = m_readers.empty() || (m_readers.size() == 1 && findReader(self) != nullptr);
        return noOtherWriter && noOtherReader;
    });
    --m_waitingWriters;
    if (result != 0) {
        signal();
        return result;
    }
    ++m_writerCount;
    m_writer.setThreadId(self);
    return 0;
}

XpResult XpRwLockEx::Unlock() {
    const Guard guard(m_mutex);
    const pthread_t self = XpGetCurrentNativeThreadID();
    // For a thread that holds both roles, the write level goes first. The sequence read, Lock,
    // Unlock, Unlock drops the write level and then the read.
    if (m_writer.isSameThread(self) && m_writerCount > 0) {
        if (--m_writerCount == 0) m_writer.clearThreadId();
    } else if (ReaderRecord* own = findReader(self)) {
        if (--own->count == 0) {
            m_readers.erase(std::find_if(m_readers.begin(), m_readers.end(),
                                         [&](const ReaderRecord& r) { return r.thread.isSameThread(self); }));
        }
    }
    // Every release wakes the waiters, since a reader or a writer may now be able to enter.
    signal();
    return 0;
}
