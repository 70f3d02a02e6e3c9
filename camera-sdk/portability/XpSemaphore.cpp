/*
 * Counting semaphore on XpComboSyncObject's mutex and wait helpers. Lock waits for a positive
 * count and takes one; Unlock gives one back, up to the maximum.
 */
#include "camera-sdk/portability/XpSemaphore.hpp"

XpSemaphore::XpSemaphore(unsigned int count, unsigned int maximum) : m_count(count), m_maximum(maximum) {}

XpResult XpSemaphore::Lock(unsigned int timeoutSeconds) {
    Guard guard(m_mutex);
    const XpResult result = waitFor(guard, timeoutSeconds, [this] { return m_count > 0; });
    if (result == 0) --m_count;
    return result;
}

XpResult XpSemaphore::Unlock() {
    const Guard guard(m_mutex);
    // A release at the maximum is dropped: with a maximum of 2 and a count of 2, Unlock leaves the
    // count at 2.
    if (m_count < m_maximum) ++m_count;
    if (m_count > 0) signal();
    return 0;
}

unsigned int XpSemaphore::GetCount() {
    const Guard guard(m_mutex);
    return m_count;
}
