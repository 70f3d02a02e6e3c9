#pragma once

#include <pthread.h>

#include "camera-sdk/portability/XpSyncObject.hpp"

// Recursive mutex: the owning thread may lock it again, and each lock needs
// its own unlock. Unlocking from a thread that does not own it gives 0x8202.
class XpCriticalSection : public XpSyncObject {
public:
    XpCriticalSection();
    ~XpCriticalSection() override;

    XpResult Lock() override;
    XpResult Unlock() override;
    XpResult TryLock() override;

private:
    pthread_mutex_t m_mutex;
};
