#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

class XpThread;

namespace DZSDK {

// One thread of a device session, owned by the object that starts it. The
// owner joins it (Join or the destructor) before anything the thread uses
// goes away; nothing is ever detached. A thread never joins itself: Join
// called on the thread itself only reports false and leaves the thread to
// the owner's next Join from another thread, or to its destructor. The
// destructor must therefore not run on the thread it owns (the device
// manager keeps a session until every thread of it has been joined; see
// docs/architecture.md, "The SDK core's threads"). Two callers may stop the
// same thread at once (a restart racing ReleaseDevice): one of them joins it,
// the other waits until that join is done, so a thread is joined exactly once.
class LjSessionThread {
 public:
  LjSessionThread() = default;
  ~LjSessionThread();
  LjSessionThread(const LjSessionThread&) = delete;
  LjSessionThread& operator=(const LjSessionThread&) = delete;

  // Starts body on a new thread (XpThreadAllocAndBegin); false when one runs
  // already (or is being joined) or none could be made.
  bool Start(std::function<void()> body);
  // Waits for the thread's end (joining it, or waiting for the caller that
  // joins it); false, without waiting, on the thread itself.
  bool Join();
  bool IsStarted() const;
  bool IsCurrent() const noexcept;

  // Whether the calling thread is a thread of some session: a call from it
  // comes from inside a callback and must not join session threads.
  static bool OnAnySessionThread() noexcept;

 private:
  static void* begin(void* self);

  std::function<void()> body_;  // written before the start, read by the thread
  mutable std::mutex lock_;
  std::condition_variable joined_;
  XpThread* thread_ = nullptr;  // under lock_; cleared once joined
  bool joining_ = false;        // under lock_: a caller is joining thread_
};

}  // namespace DZSDK
