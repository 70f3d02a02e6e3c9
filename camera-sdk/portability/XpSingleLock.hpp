#pragma once

#include "camera-sdk/portability/XpSyncObject.hpp"

class XpComboSyncObject;

// Scoped lock: locks in the constructor, unlocks in the destructor only when
// the lock succeeded. A null object is accepted and does nothing.
class XpSingleLock {
public:
    explicit XpSingleLock(XpSyncObject* object);
    XpSingleLock(XpComboSyncObject* object, unsigned int timeoutSeconds);
    ~XpSingleLock();

    XpSingleLock(const XpSingleLock&) = delete;
    XpSingleLock& operator=(const XpSingleLock&) = delete;

    XpResult GetError() const { return m_error; }

private:
    XpSyncObject* m_object;
    XpResult m_error = 0;
};
