/*
 * Keeps the set flag under the object's mutex. Setting the flag wakes the waiters, and while it
 * stays set their wait condition is true, so they pass at once.
 */
#include "camera-sdk/portability/XpManualEvent.hpp"

XpManualEvent::XpManualEvent(bool signalled) : m_signalled(signalled) {}

XpResult XpManualEvent::Lock(unsigned int timeoutSeconds) {
    Guard guard(m_mutex);
    return waitFor(guard, timeoutSeconds, [this] { return m_signalled; });
}

XpResult XpManualEvent::Unlock() {
    const Guard guard(m_mutex);
    m_signalled = true;
    signal();
    return 0;
}

void XpManualEvent::SetOk(bool signalled) {
    const Guard guard(m_mutex);
    m_signalled = signalled;
    // Resetting wakes no one, so waiters keep waiting for the next set.
    if (signalled) signal();
}

bool XpManualEvent::IsSet() {
    const Guard guard(m_mutex);
    return m_signalled;
}
