#pragma once

#include "camera-sdk/portability/XpComboSyncObject.hpp"
#include "camera-sdk/portability/XpThread.hpp"

// Recursive mutex shared between processes by name: a System V semaphore keyed
// from the name (an existing path) guards it across processes, the owner record
// and recursion count across the threads of this one.
class XpMutex : public XpComboSyncObject {
public:
    explicit XpMutex(const char* name);

    using XpComboSyncObject::Lock;
    // Only 0 (try) and 0xFFFFFFFF (wait) are accepted; other time-outs give 0x8206.
    XpResult Lock(unsigned int timeoutSeconds) override;
    XpResult Unlock() override;

    int GetSemaphoreId() const { return m_semId; }

private:
    XpThreadRecord m_owner;
    int m_recursion = 0;
    int m_semId = -1;
};
