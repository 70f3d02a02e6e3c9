#include "camera-sdk/core/LjSessionThread.hpp"

#include <exception>

#include "camera-sdk/portability/XpThread.hpp"

namespace DZSDK {

namespace {
thread_local bool t_onSessionThread = false;
}  // namespace

LjSessionThread::~LjSessionThread() {
  // Ending an object whose thread still runs in it would leave that thread
  // behind; the ownership rules above make this unreachable.
  if (!Join()) std::terminate();
}

bool LjSessionThread::Start(std::function<void()> body) {
  if (thread_.load() != nullptr) return false;
  body_ = std::move(body);
  XpThread* thread = XpThreadAllocAndBegin(&LjSessionThread::begin, this);
  thread_.store(thread);
  return thread != nullptr;
}

void* LjSessionThread::begin(void* self) {
  t_onSessionThread = true;
  static_cast<LjSessionThread*>(self)->body_();
  return nullptr;
}

bool LjSessionThread::Join() {
  XpThread* thread = thread_.load();
  if (thread == nullptr) return true;
  if (thread->IsCurrent()) return false;
  XpThreadJoinAndFree(thread);
  thread_.store(nullptr);
  return true;
}

bool LjSessionThread::IsCurrent() const noexcept {
  XpThread* thread = thread_.load();
  return thread != nullptr && thread->IsCurrent();
}

bool LjSessionThread::OnAnySessionThread() noexcept { return t_onSessionThread; }

}  // namespace DZSDK
