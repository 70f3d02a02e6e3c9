/*
 * Implements the cancel signal as an atomic flag paired with a condition variable, the swappable
 * process clock, and the steady clock. The steady clock's Sleep either blocks plainly or waits on
 * a given signal.
 */
#include "camera-sdk/core/LjClock.hpp"

#include <chrono>
#include <thread>

namespace DZSDK {

void LjCancelSignal::Set() {
  {
    // Storing under the mutex means a waiter cannot check the flag, miss this store, and then
    // sleep through the notify.
    std::lock_guard lock(mutex_);
    set_.store(true);
  }
  wake_.notify_all();
}

bool LjCancelSignal::WaitFor(std::uint64_t milliseconds) {
  std::unique_lock lock(mutex_);
  // The predicate returns true at once if the flag is already set, and gives false only when the
  // time runs out.
  return wake_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return set_.load(); });
}

namespace {
LjSteadyClock g_steadyClock;
std::atomic<LjClock*> g_clock{&g_steadyClock};
}  // namespace

LjClock& LjClock::Get() { return *g_clock.load(); }

void LjClock::SetForTesting(LjClock* clock) noexcept { g_clock.store(clock ? clock : &g_steadyClock); }

std::uint64_t LjSteadyClock::NowMs() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

bool LjSteadyClock::Sleep(std::uint64_t milliseconds, LjCancelSignal* cancel) {
  if (cancel) return cancel->WaitFor(milliseconds);
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  // Without a signal the sleep cannot be interrupted, so the result is always false.
  return false;
}

}  // namespace DZSDK
