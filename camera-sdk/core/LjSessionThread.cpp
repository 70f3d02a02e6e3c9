#include "camera-sdk/core/LjSessionThread.hpp"

#include <exception>

#include "camera-sdk/portability/XpThread.hpp"

namespace DZSDK {

namespace {
// The object whose thread the calling thread is (none on other threads); set
// before its body runs, so it holds from the thread's first instruction on.
thread_local const LjSessionThread* t_currentThread = nullptr;
}  // namespace

LjSessionThread::~LjSessionThread() {
  // Ending an object whose thread still runs in it would leave that thread
  // behind; the ownership rules above make this unreachable.
  if (!Join()) std::terminate();
}

bool LjSessionThread::Start(std::function<void()> body) {
  std::lock_guard lock(lock_);
  if (thread_ != nullptr || joining_) return false;
  body_ = std::move(body);
  thread_ = XpThreadAllocAndBegin(&LjSessionThread::begin, this);
  return thread_ != nullptr;
}

void* LjSessionThread::begin(void* self) {
  auto* owner = static_cast<LjSessionThread*>(self);
  t_currentThread = owner;
  owner->body_();
  t_currentThread = nullptr;
  return nullptr;
}

bool LjSessionThread::Join() {
  if (IsCurrent()) return false;
  std::unique_lock lock(lock_);
  if (joining_) {
    joined_.wait(lock, [this] { return !joining_; });
    return true;
  }
  XpThread* thread = thread_;
  if (thread == nullptr) return true;
  joining_ = true;
  lock.unlock();
  XpThreadJoinAndFree(thread);
  lock.lock();
  thread_ = nullptr;
  joining_ = false;
  joined_.notify_all();
  return true;
}

bool LjSessionThread::IsStarted() const {
  std::lock_guard lock(lock_);
  return thread_ != nullptr;
}

bool LjSessionThread::IsCurrent() const noexcept { return t_currentThread == this; }

bool LjSessionThread::OnAnySessionThread() noexcept { return t_currentThread != nullptr; }

}  // namespace DZSDK
