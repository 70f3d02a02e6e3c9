#pragma once

#include <pthread.h>

#include <cstdint>

#include "camera-sdk/include/DZSDK/DzError.hpp"

namespace DZSDK {

// The session's recursive mutex. Lock results are SDK codes: 0, or the
// POSIX error mapped (EPERM 0x8202, EBUSY and ETIMEDOUT 0x8201, EINVAL
// 0x8206, others 0x8200). lock()/unlock() let it stand in std guards.
class LjCriticalSection {
 public:
  LjCriticalSection();
  ~LjCriticalSection();
  LjCriticalSection(const LjCriticalSection&) = delete;
  LjCriticalSection& operator=(const LjCriticalSection&) = delete;

  DzError Lock();
  DzError Unlock();
  DzError TryLock();
  void lock() { Lock(); }
  void unlock() { Unlock(); }

  static DzError MapError(int error) noexcept;
  pthread_mutex_t* Native() noexcept { return &mutex_; }

 private:
  pthread_mutex_t mutex_;
};

// One condition variable, woken one waiter at a time.
class LjConditionVariable {
 public:
  LjConditionVariable();
  ~LjConditionVariable();
  LjConditionVariable(const LjConditionVariable&) = delete;
  LjConditionVariable& operator=(const LjConditionVariable&) = delete;

  int WakeUp();
  pthread_cond_t* Native() noexcept { return &condition_; }

 private:
  pthread_cond_t condition_;
};

// Waits on the condition with the section held by the caller: a negative
// time-out waits without limit. True when woken, false on time-out or error.
bool LjWaitConditionVariable(LjConditionVariable* condition, LjCriticalSection* section, int timeoutMs);

}  // namespace DZSDK
