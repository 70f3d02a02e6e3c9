/*
 * Implements a writer-preferring read-write lock on XpComboSyncObject's mutex, wait and signal
 * helpers. RdLock admits a reader only when no writer holds the lock or waits for it. Lock counts
 * itself as waiting, which holds back new readers, and enters once readers have drained and no
 * other thread writes. Unlock releases whichever role the calling thread holds and wakes the
 * waiters.
 */
#include "camera-sdk/portability/XpRwLock.hpp"

XpResult XpRwLock::RdLock(unsigned int timeoutSeconds) {
    Guard guard(m_mutex);
    const XpResult result =
        waitFor(guard, timeoutSeconds, [this] { return m_writerCount == 0 && m_waitingWriters == 0; });
    if (result == 0) ++m_readers;
    return result;
}

XpResult XpRwLock::Lock(unsigned int timeoutSeconds) {
    Guard guard(m_mutex);
    const pthread_t self = XpGetCurrentNativeThreadID();
    ++m_waitingWriters;
    const XpResult result = waitFor(guard, timeoutSeconds, [&] {
        return m_readers == 0 && (m_writerCount == 0 || m_writer.isSameThread(self));
    });
    --m_waitingWriters;
    if (result != 0) {
        signal();  // readers held back by this writer may go on
        return result;
    }
    ++m_writerCount;
    m_writer.setThreadId(self);
    return 0;
}

XpResult XpRwLock::Unlock() {
    const Guard guard(m_mutex);
    // A thread recorded as the writer releases one write level; any other caller is counted as a
    // reader.
    if (m_writer.isSameThread(XpGetCurrentNativeThreadID())) {
        if (m_writerCount > 0) --m_writerCount;
        if (m_writerCount == 0) m_writer.clearThreadId();
    } else if (m_readers > 0) {
        --m_readers;
    }
    if (m_readers == 0 || m_writerCount == 0) signal();
    return 0;
}

XpReadLock::XpReadLock(XpRwLock* lock, unsigned int timeoutSeconds) : m_lock(lock) {
    if (m_lock != nullptr) m_error = m_lock->RdLock(timeoutSeconds);
}

XpReadLock::~XpReadLock() {
    // Unlocks only when RdLock succeeded, so a timed-out read lock is never released.
    if (m_lock != nullptr && m_error == 0) m_lock->Unlock();
}
