/*
 * Waits on several synchronization objects at once. Each constructor registers the waiter as a
 * listener on every object and then loops: it tries each object without waiting, and if the goal
 * is not yet met it blocks on the caller's semaphore, which a signal from any object releases, and
 * tries again. The listeners are removed before the constructor returns, whether it succeeded or
 * timed out. The outcome is then read through GetError and the locked index or indices.
 */
#include "camera-sdk/portability/XpMultiLock.hpp"

#include <algorithm>

XpMultiLockOne::XpMultiLockOne(bool autoUnlock, std::vector<XpComboSyncObject*>& objects, XpSemaphore& semaphore,
                               unsigned int timeoutSeconds)
    : XpMultiWaiterBase(autoUnlock, semaphore) {
    run(objects, timeoutSeconds);
}

XpMultiLockOne::XpMultiLockOne(bool autoUnlock, XpComboSyncObject* first, XpComboSyncObject* second,
                               XpSemaphore& semaphore, unsigned int timeoutSeconds)
    : XpMultiWaiterBase(autoUnlock, semaphore) {
    run({first, second}, timeoutSeconds);
}

void XpMultiLockOne::run(const std::vector<XpComboSyncObject*>& objects, unsigned int timeoutSeconds) {
    // Registering before the first try means a signal that arrives between a failed try and the
    // semaphore wait still posts the semaphore, so the next round sees it.
    for (XpComboSyncObject* object : objects) object->AddListener(this);
    for (;;) {
        for (size_t i = 0; i < objects.size(); ++i) {
            // Objects are tried in order, so the lowest index that can be taken wins.
            if (objects[i]->Lock(0) == 0) {
                m_locked = objects[i];
                m_lockedIndex = static_cast<int>(i);
                break;
            }
        }
        if (m_locked != nullptr) {
            m_error = 0;
            break;
        }
        // Each round waits the full time-out again, so the total wait can exceed it when wake-ups
        // bring no success.
        m_error = m_semaphore.Lock(timeoutSeconds);
        if (m_error != 0) break;
    }
    for (XpComboSyncObject* object : objects) object->RemoveListener(this);
}

XpMultiLockOne::~XpMultiLockOne() {
    if (m_autoUnlock && m_locked != nullptr) m_locked->Unlock();
}

XpMultiLockAll::XpMultiLockAll(bool autoUnlock, std::vector<XpComboSyncObject*>& objects, XpSemaphore& semaphore,
                               unsigned int timeoutSeconds)
    : XpMultiWaiterBase(autoUnlock, semaphore) {
    run(objects, timeoutSeconds);
}

XpMultiLockAll::XpMultiLockAll(bool autoUnlock, XpComboSyncObject* first, XpComboSyncObject* second,
                               XpSemaphore& semaphore, unsigned int timeoutSeconds)
    : XpMultiWaiterBase(autoUnlock, semaphore) {
    run({first, second}, timeoutSeconds);
}

void XpMultiLockAll::run(const std::vector<XpComboSyncObject*>& objects, unsigned int timeoutSeconds) {
    for (XpComboSyncObject* object : objects) object->AddListener(this);
    std::vector<int> pending;
    for (size_t i = 0; i < objects.size(); ++i) pending.push_back(static_cast<int>(i));
    for (;;) {
        // Walks the pending list from its end so that erasing the current entry leaves the
        // iterator usable. Erasing at the base of the next reverse iterator removes exactly this
        // entry.
        for (auto it = pending.rbegin(); it != pending.rend();) {
            const int index = *it;
            if (objects[static_cast<size_t>(index)]->Lock(0) == 0) {
                m_locked.push_back(objects[static_cast<size_t>(index)]);
                m_lockedIndices.push_back(index);
                it = std::make_reverse_iterator(pending.erase(std::next(it).base()));
            } else {
                ++it;
            }
        }
        if (pending.empty()) {
            m_error = 0;
            break;
        }
        m_error = m_semaphore.Lock(timeoutSeconds);
        if (m_error != 0) break;
    }
    for (XpComboSyncObject* object : objects) object->RemoveListener(this);
}

XpMultiLockAll::~XpMultiLockAll() {
    if (!m_autoUnlock) return;
    // Unlocks every object that was taken, including the ones kept after a timed-out wait.
    for (XpComboSyncObject* object : m_locked) object->Unlock();
}
