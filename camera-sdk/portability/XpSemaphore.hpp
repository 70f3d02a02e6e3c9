#pragma once

#include "camera-sdk/portability/XpComboSyncObject.hpp"

// Counting semaphore; a maximum of 0xFFFFFFFF means no limit.
class XpSemaphore : public XpComboSyncObject {
public:
    XpSemaphore(unsigned int count = 0, unsigned int maximum = 0xFFFFFFFFu);

    using XpComboSyncObject::Lock;
    XpResult Lock(unsigned int timeoutSeconds) override;
    XpResult Unlock() override;
    unsigned int GetCount();

private:
    unsigned int m_count;
    unsigned int m_maximum;
};
