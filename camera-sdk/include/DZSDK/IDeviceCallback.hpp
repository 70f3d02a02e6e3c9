#pragma once

#include <cstdint>

#include "camera-sdk/include/DZSDK/DzTypes.hpp"

namespace DZSDK {

// Implemented by the caller of Connect to hear from one camera's session.
// Called on the session's worker, message and transfer threads and on the
// plug-in's receiving thread, never on the caller's own thread.
//
// Slot order is binary contract (slot 0 OnConnected ... slot 21
// OnNotifyCommandExtResult); there is no virtual destructor and the core
// never deletes the object. Contents transfer needs slots 0-3 and 8-11;
// the others default to doing nothing.
class IDeviceCallback {
 public:
  // 0: a connect succeeded.
  virtual void OnConnected(DeviceConnectionVersioin version) = 0;
  // 1: the session ended: 0 after an orderly end, else the reason.
  virtual void OnDisconnected(std::uint32_t error) = 0;
  // 2
  virtual void OnPropertyChanged() = 0;
  // 3: the changed public property codes.
  virtual void OnPropertyChangedCodes(std::uint32_t count, std::uint32_t* codes) = 0;
  // 4
  virtual void OnLvPropertyChanged() {}
  // 5
  virtual void OnLvPropertyChangedCodes(std::uint32_t /*count*/, std::uint32_t* /*codes*/) {}
  // 6
  virtual void OnCompleteDownload(char* /*fileName*/, std::uint32_t /*type*/) {}
  // 7
  virtual void OnCompleteOperation(std::uint32_t /*operationCode*/, DzOperationResultData* /*data*/) {}
  // 8: a pull started, progressed, completed or failed.
  virtual void OnNotifyContentsTransfer(std::uint32_t notify, std::uint32_t contentHandle, char* fileName) = 0;
  // 9: a warning (0x2xxxx).
  virtual void OnWarning(std::uint32_t warning) = 0;
  // 10: an extended warning (0x6xxxx).
  virtual void OnWarningExt(std::uint32_t warning, std::int32_t param1, std::int32_t param2,
                            std::int32_t param3) = 0;
  // 11: the worker or the transfer thread ended with an error.
  virtual void OnError(std::uint32_t error) = 0;
  // 12
  virtual void OnNotifyFTPTransferResult(std::uint32_t /*notify*/, std::uint32_t /*ok*/, std::uint32_t /*ng*/) {}
  // 13
  virtual void OnNotifyRemoteTransferResult(std::uint32_t /*notify*/, std::uint32_t /*per*/, char* /*fileName*/) {}
  // 14
  virtual void OnNotifyRemoteTransferResult(std::uint32_t /*notify*/, std::uint32_t /*per*/,
                                            std::uint8_t* /*data*/, std::uint64_t /*size*/) {}
  // 15
  virtual void OnNotifyRemoteTransferContentsListChanged(std::uint32_t /*notify*/, std::uint32_t /*slot*/,
                                                         std::uint32_t /*addSize*/) {}
  // 16
  virtual void OnNotifyRemoteFirmwareUpdateResult(std::uint32_t /*notify*/, const void* /*param*/) {}
  // 17
  virtual void OnReceivePlaybackTimeCode(std::uint32_t /*timeCode*/) {}
  // 18
  virtual void OnReceivePlaybackData(std::uint8_t /*mediaType*/, std::int32_t /*dataSize*/, std::uint8_t* /*data*/,
                                     std::int64_t /*pts*/, std::int64_t /*dts*/, std::int32_t /*param1*/,
                                     std::int32_t /*param2*/) {}
  // 19
  virtual void OnNotifyMonitorUpdated(std::uint32_t /*type*/, std::uint32_t /*frameNo*/) {}
  // 20
  virtual void OnNotifyPostViewImage(char* /*fileName*/, std::uint32_t /*size*/) {}
  // 21
  virtual void OnNotifyCommandExtResult(std::uint32_t /*command*/, std::int32_t /*result*/, std::uint64_t /*value*/) {}

 protected:
  IDeviceCallback() = default;
  IDeviceCallback(const IDeviceCallback&) = default;
  IDeviceCallback& operator=(const IDeviceCallback&) = default;
  ~IDeviceCallback() = default;
};

inline constexpr std::uint32_t kDeviceCallbackSlotCount = 22;

}  // namespace DZSDK
