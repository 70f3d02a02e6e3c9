/*
 * Wraps a POSIX recursive mutex and a condition variable that runs on the monotonic clock, and
 * waits on the two with an optional time-out in milliseconds. The mutex calls return SDK error
 * codes through MapError, while WakeUp returns the raw pthread result. The wait helper needs the
 * section locked by the calling thread: pthread releases it during the wait and takes it back
 * before returning.
 */
#include "camera-sdk/core/LjCriticalSection.hpp"

#include <cerrno>
#include <ctime>

namespace DZSDK {

LjCriticalSection::LjCriticalSection() {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  // Recursive, so a thread that already holds the section can lock it again; each Lock needs a
  // matching Unlock.
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&mutex_, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

LjCriticalSection::~LjCriticalSection() { pthread_mutex_destroy(&mutex_); }

DzError LjCriticalSection::MapError(int error) noexcept {
  switch (error) {
    case 0: return DzErrorCode::None;
    case EPERM: return DzErrorCode::Connect_ConnectIP;
    case EBUSY:
    case ETIMEDOUT: return DzErrorCode::Connect_Connect;
    case EINVAL: return DzErrorCode::Connect_HandlePlugin;
    default: return DzErrorCode::Connect_Unknown;
  }
}

DzError LjCriticalSection::Lock() { return MapError(pthread_mutex_lock(&mutex_)); }
DzError LjCriticalSection::Unlock() { return MapError(pthread_mutex_unlock(&mutex_)); }
DzError LjCriticalSection::TryLock() { return MapError(pthread_mutex_trylock(&mutex_)); }

LjConditionVariable::LjConditionVariable() {
  pthread_condattr_t attributes;
  pthread_condattr_init(&attributes);
  // Deadlines on the monotonic clock: a wall-clock step changes no wait.
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  pthread_cond_init(&condition_, &attributes);
  pthread_condattr_destroy(&attributes);
}

LjConditionVariable::~LjConditionVariable() { pthread_cond_destroy(&condition_); }

int LjConditionVariable::WakeUp() { return pthread_cond_signal(&condition_); }

bool LjWaitConditionVariable(LjConditionVariable* condition, LjCriticalSection* section, int timeoutMs) {
  if (!condition || !section) return false;
  if (timeoutMs < 0) return pthread_cond_wait(condition->Native(), section->Native()) == 0;
  timespec deadline{};
  // The deadline is read on CLOCK_MONOTONIC, the clock the condition was built with; an absolute
  // deadline taken from another clock would be measured wrongly.
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += timeoutMs / 1000;
  // Both nanosecond parts stay under one second, so one carry is enough. Example: 2500 ms from 10
  // s + 700000000 ns gives 12 s + 1200000000 ns, which the carry turns into 13 s + 200000000 ns.
  deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  return pthread_cond_timedwait(condition->Native(), section->Native(), &deadline) == 0;
}

}  // namespace DZSDK
