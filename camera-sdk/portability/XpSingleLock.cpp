/*
 * Locks a sync object for one scope and keeps the result, so the destructor unlocks only a lock
 * that was actually taken.
 */
#include "camera-sdk/portability/XpSingleLock.hpp"

#include "camera-sdk/portability/XpComboSyncObject.hpp"

XpSingleLock::XpSingleLock(XpSyncObject* object) : m_object(object) {
    if (m_object != nullptr) m_error = m_object->Lock();
}

XpSingleLock::XpSingleLock(XpComboSyncObject* object, unsigned int timeoutSeconds) : m_object(object) {
    if (object != nullptr) m_error = object->Lock(timeoutSeconds);
}

XpSingleLock::~XpSingleLock() {
    if (m_object != nullptr && m_error == 0) m_object->Unlock();
}
