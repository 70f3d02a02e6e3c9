#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "camera-sdk/core/LjSDKCommandQueue.hpp"
#include "camera-sdk/include/DZSDK/DzDeviceProperty.hpp"
#include "camera-sdk/include/DZSDK/DzError.hpp"

namespace DZSDK {

using LjPropertyList = std::vector<std::shared_ptr<DzDeviceProperty>>;

// Codes of the session's own status properties.
inline constexpr std::uint32_t kPropSdkControlMode = 0x0725;
inline constexpr std::uint32_t kPropContentsTransferStatus = 0x0726;
inline constexpr std::uint32_t kPropContentsTransferCancelEnableStatus = 0x0727;
inline constexpr std::uint32_t kPropContentsTransferProgress = 0x0728;

// The property store of one device session: the latest copy of every
// property the camera reported, the session's own status properties, and
// the codes that changed in the last load. Every answer handed out is a deep
// copy made under the property lock.
class LjSDKDevicePropertyCore {
 public:
  // Change flags of a load.
  static constexpr std::uint32_t kDevicePropertiesChanged = 0x1;
  static constexpr std::uint32_t kLiveViewPropertiesChanged = 0x2;

  LjSDKDevicePropertyCore() = default;
  LjSDKDevicePropertyCore(const LjSDKDevicePropertyCore&) = delete;
  LjSDKDevicePropertyCore& operator=(const LjSDKDevicePropertyCore&) = delete;

  // Drops every property and adds the four of the session itself.
  void InitialDevPropList(std::uint32_t mode);

  // Takes properties just read; records the changed codes.
  std::uint32_t LoadDeviceProperties(const LjPropertyList& loaded, std::uint32_t& changeFlags, bool forceEnable,
                                     const std::set<std::uint16_t>* exempt);
  // The changed codes of the last load (at most as many as are held).
  std::vector<std::uint32_t> GetDiffPropertyCodes() const;

  void PushDevPropList(const std::shared_ptr<DzDeviceProperty>& property);
  void UpdateSdkProperty(std::uint32_t code, std::int16_t enableFlag, std::uint64_t value);
  std::uint32_t SetDisableOnDeviceProperties(bool append, const std::set<std::uint16_t>* exempt);

  // Exported answers.
  DzError GetSelectDeviceProperties(std::uint32_t count, const std::uint32_t* codes, DzDeviceProperty** out,
                                    std::int32_t* outCount) const;
  DzError GetDeviceProperties(DzDeviceProperty** out, std::int32_t* outCount) const;

  // Queries inside the core.
  bool GetLatestProperty(std::uint32_t code, DzDeviceProperty& out) const;
  bool GetPropertiesCurrentValue(std::uint32_t code, std::uint64_t& value) const;
  std::int32_t GetPropertiesEnableFlag(std::uint32_t code) const;
  bool IsExistDeviceProperty(std::uint32_t code) const;
  std::size_t GetPropertyCount() const;

  // A property made from a camera control code: set only, value 0, and for
  // a range type (bit 0x4000) the minimum, maximum and step as its values.
  void CreateVirtualDevicePropertyCommon(std::uint32_t code, std::uint32_t dataType, std::int64_t minimum,
                                         std::int64_t maximum, std::int64_t step);

  // Command hooks.
  void SpecificProcessOnSetProperty(const DzDeviceProperty& property, LjSDKCommandQueue& queue) const;
  void SpecificProcessOnSendCommand(std::uint32_t command);

  static bool IsContentsTransferCode(std::uint32_t code) noexcept;
  static bool IsInternalCode(std::uint32_t code) noexcept;

 private:
  std::shared_ptr<DzDeviceProperty> findLocked(std::uint32_t code) const;
  bool handedOut(std::uint32_t code) const noexcept;
  void convertSpecialPropertiesOnLoad(DzDeviceProperty& property, bool forceEnable,
                                      const std::set<std::uint16_t>* exempt);
  static bool copyDeviceProperty(const DzDeviceProperty& from, DzDeviceProperty& to);

  mutable std::recursive_mutex lock_;
  LjPropertyList properties_;
  std::vector<std::uint32_t> changed_;
  bool movieExposure_ = false;
  std::uint32_t mode_ = 0;

  std::mutex recordingLock_;
  std::uint64_t recordingTrigger_ = 0;
  std::int16_t lastRecordingState_ = 0;
};

}  // namespace DZSDK
