#pragma once

#include "camera-sdk/portability/XpComboSyncObject.hpp"

// Manual-reset event: once set it stays set, and every wait passes, until reset.
class XpManualEvent : public XpComboSyncObject {
public:
    explicit XpManualEvent(bool signalled = false);

    using XpComboSyncObject::Lock;
    // Waits until the event is set; 0x8201 when the time-out passes first.
    XpResult Lock(unsigned int timeoutSeconds) override;
    // Sets the event and wakes its waiters.
    XpResult Unlock() override;
    // Sets (and wakes) or resets the event.
    void SetOk(bool signalled);
    bool IsSet();

private:
    bool m_signalled;
};
