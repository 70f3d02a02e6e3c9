#pragma once

#include <vector>

#include "camera-sdk/portability/XpComboSyncObject.hpp"
#include "camera-sdk/portability/XpThread.hpp"

// Read-write lock that records its readers per thread: a reader may read
// again, the writer may read, and a thread that only reads may become the writer.
class XpRwLockEx : public XpComboSyncObject {
public:
    using XpComboSyncObject::Lock;
    XpResult Lock(unsigned int timeoutSeconds) override;
    XpResult Unlock() override;
    virtual XpResult RdLock(unsigned int timeoutSeconds);
    virtual XpResult TryRdLock() { return RdLock(0); }

private:
    struct ReaderRecord {
        XpThreadRecord thread;
        int count = 0;
    };
    ReaderRecord* findReader(pthread_t self);

    int m_waitingWriters = 0;
    std::vector<ReaderRecord> m_readers;
    XpThreadRecord m_writer;
    int m_writerCount = 0;
};
