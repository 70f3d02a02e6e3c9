/*
 * Builds queue entries and runs the session's command queue. Each CommandSendParameter owns the
 * one record its constructor received and takes its type from it. Entries are shared pointers, so
 * an entry read with front() stays valid after pop_front() or clear().
 */
#include "camera-sdk/core/LjSDKCommandQueue.hpp"

namespace DZSDK {

namespace {
bool isInternalCode(std::uint32_t code) {
  // Example: 0x8002 and 0x50D give Internal, while 0x8004 gives SetProperty.
  return (code >= kInternalContentsTransferMode && code <= kInternalTransferCancel) || code == kLiveViewProtocolCode;
}
}  // namespace

CommandSendParameter::CommandSendParameter(const DzDeviceProperty& property)
    : type_(isInternalCode(property.GetCode()) ? CommandSendType_Internal : CommandSendType_SetProperty),
      property_(std::make_unique<DzDeviceProperty>(property)) {}

CommandSendParameter::CommandSendParameter(tagSendCommandParameter command)
    : type_(CommandSendType_SendCommand), command_(std::make_unique<tagSendCommandParameter>(std::move(command))) {
  // The last unit of 0xFFFF text is overwritten with 0, so the text ends in a terminator; empty
  // text is left alone.
  if (command_->dataType == 0xFFFF && !command_->text.empty()) command_->text.back() = 0;
}

CommandSendParameter::CommandSendParameter(tagReqDeviceDataParameter request)
    : type_(CommandSendType_RequestData), request_(std::make_unique<tagReqDeviceDataParameter>(request)) {}

void LjSDKCommandQueue::push_back(std::shared_ptr<CommandSendParameter> command) {
  if (!command) return;
  std::lock_guard lock(lock_);
  queue_.push_back(std::move(command));
}

std::shared_ptr<CommandSendParameter> LjSDKCommandQueue::front() const {
  std::lock_guard lock(lock_);
  return queue_.empty() ? nullptr : queue_.front();
}

void LjSDKCommandQueue::pop_front() {
  // Declared before the guard, so the removed entry is destroyed after the lock is released and
  // its destructor never holds other threads back.
  std::shared_ptr<CommandSendParameter> removed;
  std::lock_guard lock(lock_);
  if (queue_.empty()) return;
  removed = std::move(queue_.front());
  queue_.pop_front();
}

void LjSDKCommandQueue::clear() {
  // The same order: every removed entry is destroyed after the lock is released.
  std::deque<std::shared_ptr<CommandSendParameter>> removed;
  std::lock_guard lock(lock_);
  removed.swap(queue_);
}

bool LjSDKCommandQueue::isEmpty() const {
  std::lock_guard lock(lock_);
  return queue_.empty();
}

std::uint32_t LjSDKCommandQueue::getCount() const {
  std::lock_guard lock(lock_);
  return static_cast<std::uint32_t>(queue_.size());
}

}  // namespace DZSDK
