#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "camera-sdk/include/DZSDK/DzDeviceProperty.hpp"

namespace DZSDK {

// Kinds of queued command.
enum CommandSendType : std::uint32_t {
  CommandSendType_SetProperty = 0,
  CommandSendType_SendCommand = 1,
  CommandSendType_Internal = 2,
  CommandSendType_RequestData = 3,
  CommandSendType_Extended = 4,
};

// Codes of the session's own commands, carried as property records.
inline constexpr std::uint32_t kInternalContentsTransferMode = 0x8001;
inline constexpr std::uint32_t kInternalStorageStatus = 0x8002;
inline constexpr std::uint32_t kInternalTransferCancel = 0x8003;
inline constexpr std::uint32_t kLiveViewProtocolCode = 0x50D;

struct tagSendCommandParameter {
  static constexpr std::uint32_t kKindSendCommand = 3;
  static constexpr std::uint32_t kKindControlCode = 0x9207;

  std::uint32_t kind = kKindSendCommand;
  std::uint32_t commandId = 0;
  std::uint64_t parameter = 0;
  std::uint32_t enableStatusCode = 0;
  std::uint32_t dataType = 0;
  std::vector<std::uint16_t> text;  // data type 0xFFFF only; last unit 0
};

struct tagReqDeviceDataParameter {
  std::uint32_t operationCode = 0;
  std::uint32_t subKind = 0;
  std::uint64_t argument = 0;
  std::uint64_t secondArgument = 0;
};

// One queued command: its type and the parameter record it owns.
class CommandSendParameter {
 public:
  // A property write; codes 0x8001..0x8003 and 0x50D are the session's own.
  explicit CommandSendParameter(const DzDeviceProperty& property);
  explicit CommandSendParameter(tagSendCommandParameter command);
  explicit CommandSendParameter(tagReqDeviceDataParameter request);

  std::uint32_t GetType() const noexcept { return type_; }
  const DzDeviceProperty* GetProperty() const noexcept { return property_.get(); }
  const tagSendCommandParameter* GetSendCommand() const noexcept { return command_.get(); }
  const tagReqDeviceDataParameter* GetRequest() const noexcept { return request_.get(); }

 private:
  std::uint32_t type_;
  std::unique_ptr<DzDeviceProperty> property_;
  std::unique_ptr<tagSendCommandParameter> command_;
  std::unique_ptr<tagReqDeviceDataParameter> request_;
};

// The session's first-in-first-out command queue. Every operation takes the
// queue's own lock and holds it only for the operation.
class LjSDKCommandQueue {
 public:
  void push_back(std::shared_ptr<CommandSendParameter> command);
  std::shared_ptr<CommandSendParameter> front() const;
  void pop_front();
  void clear();
  bool isEmpty() const;
  std::uint32_t getCount() const;

 private:
  mutable std::recursive_mutex lock_;
  std::deque<std::shared_ptr<CommandSendParameter>> queue_;
};

}  // namespace DZSDK
