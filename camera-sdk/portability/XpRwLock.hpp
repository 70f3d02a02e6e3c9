#pragma once

#include "camera-sdk/portability/XpComboSyncObject.hpp"
#include "camera-sdk/portability/XpThread.hpp"

// Read-write lock that lets waiting writers go first. The writer may lock again.
class XpRwLock : public XpComboSyncObject {
public:
    using XpComboSyncObject::Lock;
    // Write lock. Waits in slices of 5 seconds until it can enter, whatever the time-out.
    XpResult Lock(unsigned int timeoutSeconds) override;
    XpResult Unlock() override;
    virtual XpResult RdLock(unsigned int timeoutSeconds);
    virtual XpResult TryRdLock() { return RdLock(0); }

private:
    int m_readers = 0;
    int m_writerCount = 0;
    int m_waitingWriters = 0;
    XpThreadRecord m_writer;
};

// Scoped read lock.
class XpReadLock {
public:
    explicit XpReadLock(XpRwLock* lock, unsigned int timeoutSeconds = XP_INFINITE);
    ~XpReadLock();
    XpReadLock(const XpReadLock&) = delete;
    XpReadLock& operator=(const XpReadLock&) = delete;
    XpResult GetError() const { return m_error; }

private:
    XpRwLock* m_lock;
    XpResult m_error = 0;
};
