#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace DZSDK {

// A one-way signal that ends the interruptible waits of a session thread.
class LjCancelSignal {
 public:
  void Set();
  bool IsSet() const noexcept { return set_.load(); }
  // Waits on the real monotonic clock; true when the signal ended the wait.
  bool WaitFor(std::uint64_t milliseconds);

 private:
  std::atomic<bool> set_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
};

// The time source of the session threads: monotonic milliseconds and
// interruptible sleeps. Tests put a manual clock in its place, so that
// intervals and deadlines pass without real waiting.
class LjClock {
 public:
  virtual ~LjClock() = default;
  virtual std::uint64_t NowMs() = 0;
  // Sleeps for the time or until the signal is set; true when interrupted.
  virtual bool Sleep(std::uint64_t milliseconds, LjCancelSignal* cancel) = 0;

  // The process-wide clock (the steady clock unless a test set another).
  static LjClock& Get();
  // null restores the steady clock. The clock must outlive every session.
  static void SetForTesting(LjClock* clock) noexcept;
};

class LjSteadyClock final : public LjClock {
 public:
  std::uint64_t NowMs() override;
  bool Sleep(std::uint64_t milliseconds, LjCancelSignal* cancel) override;
};

}  // namespace DZSDK
