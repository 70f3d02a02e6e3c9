#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "camera-sdk/portability/XpSyncObject.hpp"

class XpMultiWaiterBase;

// Base of the condition-variable objects (events, semaphores, named mutexes,
// read-write locks). All state of a subclass lives under the internal mutex;
// waiters sleep on the condition variable. Timed waits run on the monotonic
// clock so that a change of the wall clock neither shortens nor stretches them.
class XpComboSyncObject : public XpSyncObject {
public:
    XpResult Lock() override { return Lock(XP_INFINITE); }
    XpResult TryLock() override { return Lock(0); }
    ~XpComboSyncObject() override;
    virtual XpResult Lock(unsigned int timeoutSeconds) = 0;

    void AddListener(XpMultiWaiterBase* waiter);
    void RemoveListener(XpMultiWaiterBase* waiter);

protected:
    using Clock = std::chrono::steady_clock;
    using Guard = std::unique_lock<std::mutex>;

    XpComboSyncObject() = default;

    // The deadline of a wait that starts now: whole seconds of the clock plus the time-out.
    static Clock::time_point deadlineFor(unsigned int timeoutSeconds);
    // Waits (the caller holds the guard) until ready() holds: 0, or 0x8201 when
    // the time-out passes first. Time-out 0 does not wait; 0xFFFFFFFF waits
    // without limit. The deadline is fixed when the wait starts, so wake-ups
    // that find the condition unmet do not push it back.
    template <typename Ready>
    XpResult waitFor(Guard& guard, unsigned int timeoutSeconds, Ready ready) {
        if (ready()) return 0;
        if (timeoutSeconds == 0) return xperr::Connect_Connect;
        if (timeoutSeconds == XP_INFINITE) {
            m_condition.wait(guard, ready);
            return 0;
        }
        return m_condition.wait_until(guard, deadlineFor(timeoutSeconds), ready) ? 0 : xperr::Connect_Connect;
    }
    // Wakes every waiter and every registered multi-waiter (the caller holds the guard).
    void signal();

    std::mutex m_mutex;
    std::condition_variable m_condition;

private:
    std::vector<XpMultiWaiterBase*> m_listeners;
};
