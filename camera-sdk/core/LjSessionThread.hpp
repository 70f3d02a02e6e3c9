#pragma once

#include <atomic>
#include <functional>

class XpThread;

namespace DZSDK {

// One thread of a device session, owned by the object that starts it. The
// owner joins it (Join or the destructor) before anything the thread uses
// goes away; nothing is ever detached. A thread never joins itself: Join
// called on the thread itself only reports false and leaves the thread to
// the owner's next Join from another thread, or to its destructor. The
// destructor must therefore not run on the thread it owns (the device
// manager keeps a session until every thread of it has been joined; see
// docs/architecture.md, "The SDK core's threads").
class LjSessionThread {
 public:
  LjSessionThread() = default;
  ~LjSessionThread();
  LjSessionThread(const LjSessionThread&) = delete;
  LjSessionThread& operator=(const LjSessionThread&) = delete;

  // Starts body on a new thread (XpThreadAllocAndBegin); false when one runs
  // already or none could be made.
  bool Start(std::function<void()> body);
  // Waits for the thread's end; false, without waiting, on the thread itself.
  bool Join();
  bool IsStarted() const noexcept { return thread_.load() != nullptr; }
  bool IsCurrent() const noexcept;

  // Whether the calling thread is a thread of some session: a call from it
  // comes from inside a callback and must not join session threads.
  static bool OnAnySessionThread() noexcept;

 private:
  static void* begin(void* self);

  std::function<void()> body_;           // written before the start, read by the thread
  std::atomic<XpThread*> thread_{nullptr};  // owner's; read by the thread itself in IsCurrent
};

}  // namespace DZSDK
