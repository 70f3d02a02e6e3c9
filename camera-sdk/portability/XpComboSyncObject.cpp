/*
 * Shared plumbing of the condition-variable objects. signal wakes condition waiters and every
 * registered multi-waiter under the caller's guard. The destructor wakes any waiters, and listener
 * changes take the mutex.
 */
#include "camera-sdk/portability/XpComboSyncObject.hpp"

#include <algorithm>

#include "camera-sdk/portability/XpMultiLock.hpp"

XpComboSyncObject::~XpComboSyncObject() {
    const Guard guard(m_mutex);
    m_condition.notify_all();
}

XpComboSyncObject::Clock::time_point XpComboSyncObject::deadlineFor(unsigned int timeoutSeconds) {
    // Flooring can shorten a wait by up to a second: started at 10.7 s with time-out 2, the
    // deadline is 12.0 s.
    const auto wholeSeconds = std::chrono::floor<std::chrono::seconds>(Clock::now());
    return wholeSeconds + std::chrono::seconds(timeoutSeconds);
}

void XpComboSyncObject::signal() {
    m_condition.notify_all();
    for (XpMultiWaiterBase* waiter : m_listeners) waiter->WakeUp();
}

void XpComboSyncObject::AddListener(XpMultiWaiterBase* waiter) {
    const Guard guard(m_mutex);
    if (std::find(m_listeners.begin(), m_listeners.end(), waiter) == m_listeners.end()) m_listeners.push_back(waiter);
}

void XpComboSyncObject::RemoveListener(XpMultiWaiterBase* waiter) {
    const Guard guard(m_mutex);
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), waiter), m_listeners.end());
}
