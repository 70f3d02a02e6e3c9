#pragma once

#include <vector>

#include "camera-sdk/portability/XpComboSyncObject.hpp"
#include "camera-sdk/portability/XpSemaphore.hpp"

// A waiter registered with several objects; each signal of any of them
// posts the caller's semaphore, which starts another round of tries.
class XpMultiWaiterBase {
public:
    virtual ~XpMultiWaiterBase() = default;
    void WakeUp() { m_semaphore.Unlock(); }
    XpResult GetError() const { return m_error; }

protected:
    XpMultiWaiterBase(bool autoUnlock, XpSemaphore& semaphore) : m_semaphore(semaphore), m_autoUnlock(autoUnlock) {}

    XpSemaphore& m_semaphore;
    XpResult m_error = 0;
    bool m_autoUnlock;
};

// Locks the first of the objects that can be locked, waiting up to the time-out.
class XpMultiLockOne : public XpMultiWaiterBase {
public:
    XpMultiLockOne(bool autoUnlock, std::vector<XpComboSyncObject*>& objects, XpSemaphore& semaphore,
                   unsigned int timeoutSeconds);
    XpMultiLockOne(bool autoUnlock, XpComboSyncObject* first, XpComboSyncObject* second, XpSemaphore& semaphore,
                   unsigned int timeoutSeconds);
    ~XpMultiLockOne() override;

    int GetLockedIndex() const { return m_lockedIndex; }

private:
    void run(const std::vector<XpComboSyncObject*>& objects, unsigned int timeoutSeconds);

    XpComboSyncObject* m_locked = nullptr;
    int m_lockedIndex = -1;
};

// Locks every one of the objects, waiting up to the time-out. Objects locked
// before a failed wait stay locked.
class XpMultiLockAll : public XpMultiWaiterBase {
public:
    XpMultiLockAll(bool autoUnlock, std::vector<XpComboSyncObject*>& objects, XpSemaphore& semaphore,
                   unsigned int timeoutSeconds);
    XpMultiLockAll(bool autoUnlock, XpComboSyncObject* first, XpComboSyncObject* second, XpSemaphore& semaphore,
                   unsigned int timeoutSeconds);
    ~XpMultiLockAll() override;

    const std::vector<int>& GetLockedIndice() const { return m_lockedIndices; }

private:
    void run(const std::vector<XpComboSyncObject*>& objects, unsigned int timeoutSeconds);

    std::vector<XpComboSyncObject*> m_locked;
    std::vector<int> m_lockedIndices;
};
