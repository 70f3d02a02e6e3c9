// The public headers are a binary contract with plug-ins and callers: the
// slot of every virtual operation is checked here through the Itanium
// representation of a pointer to a virtual member (1 + byte offset in the
// vtable).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "camera-sdk/include/DZSDK/DzAdaptorPlugin.hpp"
#include "camera-sdk/include/DZSDK/DzSDK.hpp"
#include "camera-sdk/include/DZSDK/IDzCameraObjectInfo.hpp"
#include "camera-sdk/include/DZSDK/IDzEnumCameraObjectInfo.hpp"
#include "camera-sdk/include/DZSDK/IDeviceCallback.hpp"
#include "camera-sdk/include/DZSDK/IDeviceConnection.hpp"

namespace {

// On the Itanium ABI the first word of a pointer to a virtual member is odd, and (word - 1) /
// sizeof(void*) gives the slot: on a 64-bit build byte offset 16 is stored as 17 and becomes slot
// 2. The second word, the this-adjustment, is not used.
template <typename Member>
std::uint64_t slotOf(Member member) {
  // A different size would mean another representation, so the build fails instead of reading the
  // wrong bytes.
  static_assert(sizeof(Member) == 2 * sizeof(std::uintptr_t));
  std::uintptr_t words[2];
  std::memcpy(words, &member, sizeof(words));
  // Virtual: odd value, 1 + offset into the vtable.
  EXPECT_EQ(words[0] & 1U, 1U);
  return (words[0] - 1) / sizeof(void*);
}

using DZSDK::IDeviceConnection;

// Terminate sits at slot 2, so two entries that are not checked here come first; from there each
// operation on the contents path takes the next slot, up to GetThumbnailOrScreennail at 31.
TEST(PublicLayout, DeviceConnectionSlotsOnTheContentsRoad) {
  EXPECT_EQ(slotOf(&IDeviceConnection::Terminate), 2U);
  EXPECT_EQ(slotOf(&IDeviceConnection::GetForwardingPortNumbersArray), 3U);
  EXPECT_EQ(slotOf(&IDeviceConnection::RefProxyVersion), 4U);
  EXPECT_EQ(slotOf(&IDeviceConnection::RefVenderCodeVersion), 5U);
  EXPECT_EQ(slotOf(&IDeviceConnection::RefDeviceInfo), 6U);
  EXPECT_EQ(slotOf(&IDeviceConnection::GetProperty), 7U);
  EXPECT_EQ(slotOf(&IDeviceConnection::GetAllProperties), 8U);
  EXPECT_EQ(slotOf(&IDeviceConnection::SetProperty), 9U);
  EXPECT_EQ(slotOf(&IDeviceConnection::SetPropertySTR), 10U);
  EXPECT_EQ(slotOf(&IDeviceConnection::SendCommand), 11U);
  EXPECT_EQ(slotOf(&IDeviceConnection::SendCommandSTR), 12U);
  EXPECT_EQ(slotOf(&IDeviceConnection::GetFtpDisplayNameList), 13U);
  EXPECT_EQ(slotOf(&IDeviceConnection::GetImageInfo), 14U);
  EXPECT_EQ(slotOf(&IDeviceConnection::GetImage), 15U);
  EXPECT_EQ(slotOf(&IDeviceConnection::GetImageAndInfo), 16U);
  EXPECT_EQ(slotOf(&IDeviceConnection::ReleaseImageMemoryBlock), 17U);
  EXPECT_EQ(slotOf(&IDeviceConnection::SetPartialBlockSize), 18U);
  EXPECT_EQ(slotOf(&IDeviceConnection::GetPartialImage), 19U);
  EXPECT_EQ(slotOf(&IDeviceConnection::GetLiveViewImageSize), 20U);
  EXPECT_EQ(slotOf(&IDeviceConnection::GetLiveViewImage), 21U);
  EXPECT_EQ(slotOf(&IDeviceConnection::SetEventHandler), 22U);
  EXPECT_EQ(slotOf(&IDeviceConnection::SetCancelReceiveRetry), 23U);
  EXPECT_EQ(slotOf(&IDeviceConnection::SetRemoteSDKInfo), 24U);
  EXPECT_EQ(slotOf(&IDeviceConnection::SetContentsTransferMode), 25U);
  EXPECT_EQ(slotOf(&IDeviceConnection::GetStorageIDs), 26U);
  EXPECT_EQ(slotOf(&IDeviceConnection::GetObjectHandles), 27U);
  EXPECT_EQ(slotOf(&IDeviceConnection::GetObjectPropValue), 28U);
  EXPECT_EQ(slotOf(&IDeviceConnection::GetObjectPropList), 29U);
  EXPECT_EQ(slotOf(&IDeviceConnection::GetContentsBody), 30U);
  EXPECT_EQ(slotOf(&IDeviceConnection::GetThumbnailOrScreennail), 31U);
}

// Only chosen operations are pinned here, and the gaps between their slots hold operations that
// are not checked. The last check ties kDeviceConnectionSlotCount to the final slot, 87 + 1 = 88,
// so adding an operation after GetMediaServerSupport without raising the count fails.
TEST(PublicLayout, DeviceConnectionSlotsOfOtherFeatures) {
  EXPECT_EQ(slotOf(&IDeviceConnection::GetSetupFileInfo), 32U);
  EXPECT_EQ(slotOf(&IDeviceConnection::GetDisplayStringList), 37U);
  EXPECT_EQ(slotOf(&IDeviceConnection::ControlMonitoring), 49U);
  EXPECT_EQ(slotOf(&IDeviceConnection::GetOSDImage), 51U);
  EXPECT_EQ(slotOf(&IDeviceConnection::GetRestrictionInfo), 53U);
  EXPECT_EQ(slotOf(&IDeviceConnection::ControlPlayback), 59U);
  EXPECT_EQ(slotOf(&IDeviceConnection::ControlPTZF), 65U);
  EXPECT_EQ(slotOf(&IDeviceConnection::DeleteRemoteTransferContentsFile), 69U);
  EXPECT_EQ(slotOf(&IDeviceConnection::DownloadData), 70U);
  EXPECT_EQ(slotOf(&IDeviceConnection::ExecuteEframing), 71U);
  EXPECT_EQ(slotOf(&IDeviceConnection::GetAltLiveViewImage), 77U);
  EXPECT_EQ(slotOf(&IDeviceConnection::GetControlGeneralSettingResultFile), 81U);
  EXPECT_EQ(slotOf(&IDeviceConnection::GetFurtherList), 82U);
  EXPECT_EQ(slotOf(&IDeviceConnection::RefExtDeviceInfo), 83U);
  EXPECT_EQ(slotOf(&IDeviceConnection::IsSupportOpeCode), 84U);
  EXPECT_EQ(slotOf(&IDeviceConnection::GetCoreSettings), 85U);
  EXPECT_EQ(slotOf(&IDeviceConnection::GetContentsTransferSupport), 86U);
  EXPECT_EQ(slotOf(&IDeviceConnection::GetMediaServerSupport), 87U);
  EXPECT_EQ(slotOf(&IDeviceConnection::GetMediaServerSupport) + 1, DZSDK::kDeviceConnectionSlotCount);
}

// OnNotifyRemoteTransferResult is overloaded, so each overload is chosen by a cast to Remote1 or
// Remote2 before its address is taken; they hold slots 13 and 14. OnConnected is at slot 0, so no
// entry comes before it.
TEST(PublicLayout, DeviceCallbackSlots) {
  using DZSDK::IDeviceCallback;
  using Remote1 = void (IDeviceCallback::*)(std::uint32_t, std::uint32_t, char*);
  using Remote2 = void (IDeviceCallback::*)(std::uint32_t, std::uint32_t, std::uint8_t*, std::uint64_t);
  EXPECT_EQ(slotOf(&IDeviceCallback::OnConnected), 0U);
  EXPECT_EQ(slotOf(&IDeviceCallback::OnDisconnected), 1U);
  EXPECT_EQ(slotOf(&IDeviceCallback::OnPropertyChanged), 2U);
  EXPECT_EQ(slotOf(&IDeviceCallback::OnPropertyChangedCodes), 3U);
  EXPECT_EQ(slotOf(&IDeviceCallback::OnLvPropertyChanged), 4U);
  EXPECT_EQ(slotOf(&IDeviceCallback::OnLvPropertyChangedCodes), 5U);
  EXPECT_EQ(slotOf(&IDeviceCallback::OnCompleteDownload), 6U);
  EXPECT_EQ(slotOf(&IDeviceCallback::OnCompleteOperation), 7U);
  EXPECT_EQ(slotOf(&IDeviceCallback::OnNotifyContentsTransfer), 8U);
  EXPECT_EQ(slotOf(&IDeviceCallback::OnWarning), 9U);
  EXPECT_EQ(slotOf(&IDeviceCallback::OnWarningExt), 10U);
  EXPECT_EQ(slotOf(&IDeviceCallback::OnError), 11U);
  EXPECT_EQ(slotOf(&IDeviceCallback::OnNotifyFTPTransferResult), 12U);
  EXPECT_EQ(slotOf(static_cast<Remote1>(&IDeviceCallback::OnNotifyRemoteTransferResult)), 13U);
  EXPECT_EQ(slotOf(static_cast<Remote2>(&IDeviceCallback::OnNotifyRemoteTransferResult)), 14U);
  EXPECT_EQ(slotOf(&IDeviceCallback::OnNotifyRemoteTransferContentsListChanged), 15U);
  EXPECT_EQ(slotOf(&IDeviceCallback::OnNotifyRemoteFirmwareUpdateResult), 16U);
  EXPECT_EQ(slotOf(&IDeviceCallback::OnReceivePlaybackTimeCode), 17U);
  EXPECT_EQ(slotOf(&IDeviceCallback::OnReceivePlaybackData), 18U);
  EXPECT_EQ(slotOf(&IDeviceCallback::OnNotifyMonitorUpdated), 19U);
  EXPECT_EQ(slotOf(&IDeviceCallback::OnNotifyPostViewImage), 20U);
  EXPECT_EQ(slotOf(&IDeviceCallback::OnNotifyCommandExtResult), 21U);
}

// Release is at slot 0 here, and the numbers skipped between the checked methods belong to methods
// not pinned by this test.
TEST(PublicLayout, CameraObjectInfoSlots) {
  using DZSDK::IDzCameraObjectInfo;
  EXPECT_EQ(slotOf(&IDzCameraObjectInfo::Release), 0U);
  EXPECT_EQ(slotOf(&IDzCameraObjectInfo::GetName), 1U);
  EXPECT_EQ(slotOf(&IDzCameraObjectInfo::GetModelSize), 4U);
  EXPECT_EQ(slotOf(&IDzCameraObjectInfo::GetUsbPid), 5U);
  EXPECT_EQ(slotOf(&IDzCameraObjectInfo::GetIdType), 8U);
  EXPECT_EQ(slotOf(&IDzCameraObjectInfo::GetConnectionStatus), 9U);
  EXPECT_EQ(slotOf(&IDzCameraObjectInfo::GetConnectionTypeName), 10U);
  EXPECT_EQ(slotOf(&IDzCameraObjectInfo::GetPairingNecessity), 13U);
  EXPECT_EQ(slotOf(&IDzCameraObjectInfo::GetAuthenticationState), 14U);
  EXPECT_EQ(slotOf(&IDzCameraObjectInfo::GetSSHsupport), 15U);
  EXPECT_EQ(slotOf(&IDzCameraObjectInfo::GetIPAddress), 16U);
  EXPECT_EQ(slotOf(&IDzCameraObjectInfo::GetMACAddressCharSize), 22U);
  EXPECT_EQ(slotOf(&IDzCameraObjectInfo::GetWakeOnLanSupport), 24U);
  EXPECT_EQ(slotOf(&IDzCameraObjectInfo::SetDestinationPortNumbersArray), 25U);
  EXPECT_EQ(slotOf(&IDzCameraObjectInfo::GetDestinationPortNumber), 28U);
  EXPECT_EQ(slotOf(&IDzCameraObjectInfo::SetIPAddress), 29U);
}

// Release comes last in this interface, at slot 2, unlike IDzCameraObjectInfo, where it is slot 0.
TEST(PublicLayout, EnumerationSlots) {
  using DZSDK::IDzEnumCameraObjectInfo;
  EXPECT_EQ(slotOf(&IDzEnumCameraObjectInfo::GetCount), 0U);
  EXPECT_EQ(slotOf(&IDzEnumCameraObjectInfo::GetCameraObjectInfo), 1U);
  EXPECT_EQ(slotOf(&IDzEnumCameraObjectInfo::Release), 2U);
}

}  // namespace
