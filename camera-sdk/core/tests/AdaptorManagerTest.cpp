/*
 * Tests the camera model table and LjSDKAdaptorManager against test plug-ins loaded by
 * dzsdk_test::PluginBundle. Each test builds a bundle first, so the manager sees only the plug-ins
 * added to it. They cover the table's row rules and the model filters, and enumeration across
 * plug-ins, including handing result arrays back. They also cover finding a plug-in's connect,
 * release and cancel entries by adaptor name, and the SSH fingerprint query through the network
 * plug-in.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "camera-sdk/core/CameraModelTable.hpp"
#include "camera-sdk/core/LjSDKAdaptorManager.hpp"
#include "camera-sdk/core/tests/TestSupport.hpp"
#include "camera-sdk/include/DZSDK/DzError.hpp"

namespace {

using namespace DZSDK;

constexpr std::uint8_t kMac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
constexpr std::uint32_t kAddress = 0x1401A8C0;  // 192.168.1.20

// Builds a zeroed record and copies the strings into its fixed arrays with strcpy, so each
// argument must fit its field. The adaptor name defaults to the network plug-in's.
CameraObjectInfo record(const char* type, const char* model, std::int16_t usbPid = 0,
                        const char* adaptor = "dodIz_PTP_IP") {
  CameraObjectInfo r{};
  std::strcpy(r.connectionTypeName, type);
  std::strcpy(r.model, model);
  std::strcpy(r.adaptorName, adaptor);
  r.usbPid = usbPid;
  return r;
}

// Each row's modelCode equals its index, and a zero row follows the last model as an end marker.
// FindCameraModel returns the row for 31 but null for 32.
TEST(CameraModelTable, RowsAndDerivedLists) {
  int ethernet = 0;
  int usb = 0;
  for (std::uint32_t code = 0; code < kCameraModelCount; ++code) {
    EXPECT_EQ(tblCameraModelInfo[code].modelCode, code);
    ethernet += tblCameraModelInfo[code].ethernetCapable ? 1 : 0;
    usb += tblCameraModelInfo[code].usbCapable ? 1 : 0;
  }
  EXPECT_EQ(ethernet, 28);
  EXPECT_EQ(usb, 24);
  EXPECT_EQ(tblCameraModelInfo[kCameraModelCount].modelName, nullptr) << "a row of zeros ends the table";
  EXPECT_EQ(FindCameraModel(32), nullptr);
  EXPECT_STREQ(FindCameraModel(31)->modelName, "VCE-7RM6");
  EXPECT_EQ(FindCameraModel(31)->usbPid, 0x0FCC);
}

// Model names must match exactly and with case, and null or empty names are refused. A listed
// model is also accepted with the Other type, so the answer does not rest on the network type
// alone.
TEST(AdaptorManager, ContentsTransferModels) {
  dzsdk_test::PluginBundle bundle;
  LjSDKAdaptorManager manager;
  EXPECT_FALSE(manager.IsSupportContentsTransferMode(VoDederorType_Network, "VCE-9M2"));
  EXPECT_FALSE(manager.IsSupportContentsTransferMode(VoDederorType_Network, "VME-FX6"));
  EXPECT_FALSE(manager.IsSupportContentsTransferMode(VoDederorType_Network, ""));
  EXPECT_FALSE(manager.IsSupportContentsTransferMode(VoDederorType_Network, nullptr));
  EXPECT_FALSE(manager.IsSupportContentsTransferMode(VoDederorType_Network, "vce-7m4"));
  EXPECT_TRUE(manager.IsSupportContentsTransferMode(VoDederorType_Network, "VCE-7M4"));
  EXPECT_TRUE(manager.IsSupportContentsTransferMode(VoDederorType_Other, "VCE-7RM6"));
}

// The USB plug-in count changes the result. When two USB plug-ins are loaded, an older model
// reported by the other plug-in is dropped so that only ours keeps it. With one plug-in it is
// kept. Connection types compare without case, model names with case, and types other than IP and
// USB are kept.
TEST(AdaptorManager, ModelFilterOfOneRecord) {
  dzsdk_test::PluginBundle bundle;
  LjSDKAdaptorManager manager;
  struct Case {
    CameraObjectInfo record;
    std::size_t usbPlugins;
    bool kept;
    const char* why;
  };
  const Case cases[] = {
      {record("IP", "VME-FX6V"), 1, true, "contains VME-FX6"},
      {record("IP", "VCE-7M4"), 1, true, "Ethernet model"},
      {record("ip", "VCE-7M4"), 1, true, "type without regard to case"},
      {record("IP", "vce-7m4"), 1, false, "model names compare with case"},
      {record("IP", "VCE-7RM4"), 1, false, "no Ethernet on this model"},
      {record("", "VCE-7M4"), 1, false, "empty connection type"},
      {record("USB", "VCE-7RM4", 0x0CCC, "dodIz_PTP_USB"), 2, true, "ours among two USB plug-ins"},
      {record("USB", "VCE-7RM4", 0x0CCC, "dodIz_Other_USB"), 2, false, "the other USB plug-in's old model"},
      {record("USB", "VCE-7RM4", 0x0CCC, "dodIz_Other_USB"), 1, true, "one USB plug-in alone"},
      {record("USB", "VCE-7M4", 0x0DA7, "dodIz_Other_USB"), 2, true, "newer models from either"},
      {record("USB", "unknown", 0x1234, "dodIz_PTP_USB"), 1, false, "product id not listed"},
      {record("Bluetooth", "anything"), 0, true, "other types are kept"},
  };
  // The why text is streamed into each failure message, so a failed case names itself.
  for (const Case& c : cases) EXPECT_EQ(manager.IsSupportedRecord(c.record, c.usbPlugins), c.kept) << c.why;
}

// With no plug-ins loaded, a search still succeeds with an empty list. A lookup by adaptor name
// fails with Generic_Unknown.
TEST(AdaptorManager, WithoutPluginsSearchFindsNothingAndNoPluginServes) {
  dzsdk_test::PluginBundle bundle;
  LjSDKAdaptorManager manager;
  CameraObjectInfoList found;
  EXPECT_EQ(manager.EnumCameraObjects(found, 3, false, true), DzErrorCode::None);
  EXPECT_TRUE(found.empty());
  auto descriptor = std::make_shared<DzCameraObjectInfo>("m", "VCE-7M4", 0, 2, 0, nullptr, "IP", "dodIz_PTP_IP",
                                                         "", 0);
  LjSDKAdaptorManager::ConnectFunctions functions;
  EXPECT_EQ(manager.FindConnectAndDisconnectFuncPointer(descriptor, functions), DzErrorCode::Generic_Unknown);
}

// Only the supported record survives the filter. The wait time reaches the plug-in unchanged, and
// the plug-in's array is handed back exactly once.
TEST(AdaptorManager, SearchKeepsSupportedCamerasAndHandsTheArrayBack) {
  dzsdk_test::PluginBundle bundle;
  TestPluginControl* ip = bundle.add(PLUGIN_PATH_DODIZTESTIP, "dodIzIP.so");
  ASSERT_NE(ip, nullptr);
  dzsdk_test::fillNetworkRecord(*ip, 0, "VCE-7M4", kAddress, kMac, 1);
  dzsdk_test::fillNetworkRecord(*ip, 1, "VCE-7RM4", kAddress, kMac, 1);  // not on Ethernet
  ip->recordCount = 2;

  LjSDKAdaptorManager manager;
  CameraObjectInfoList found;
  ASSERT_EQ(manager.EnumCameraObjects(found, 7, false, true), DzErrorCode::None);
  ASSERT_EQ(found.size(), 1U);
  EXPECT_STREQ(found[0]->GetModel(), "VCE-7M4");
  EXPECT_STREQ(found[0]->GetIPAddressChar(), "192.168.1.20");
  EXPECT_EQ(ip->lastWaitTime, 7);
  EXPECT_EQ(ip->lastFlag, 1);
  EXPECT_EQ(ip->releaseEnumCalls, 1);

  // When the plug-in returns no records, nothing is released, so releaseEnumCalls stays at 1.
  ip->recordCount = 0;
  found.clear();
  ASSERT_EQ(manager.EnumCameraObjects(found, 3, false, true), DzErrorCode::None);
  EXPECT_TRUE(found.empty());
  EXPECT_EQ(ip->releaseEnumCalls, 1) << "an empty answer is not handed back";
}

// Both plug-ins report the same older model with the same product id. Only the record from our USB
// plug-in survives, so the camera is listed once.
TEST(AdaptorManager, TwoUsbPluginsShareTheOldModels) {
  dzsdk_test::PluginBundle bundle;
  TestPluginControl* ours = bundle.add(PLUGIN_PATH_DODIZTESTUSB, "dodIzA_usb.so");
  TestPluginControl* other = bundle.add(PLUGIN_PATH_DODIZTESTOTHERUSB, "dodIzB_usb.so");
  ASSERT_TRUE(ours && other);
  dzsdk_test::fillUsbRecord(*ours, 0, "VCE-7RM4", 0x0CCC, "dodIz_PTP_USB");
  ours->recordCount = 1;
  dzsdk_test::fillUsbRecord(*other, 0, "VCE-7RM4", 0x0CCC, "dodIz_Other_USB");
  other->recordCount = 1;
  LjSDKAdaptorManager manager;
  CameraObjectInfoList found;
  ASSERT_EQ(manager.EnumCameraObjects(found, 1, false, true), DzErrorCode::None);
  ASSERT_EQ(found.size(), 1U);
  EXPECT_STREQ(found[0]->GetAdaptorName(), "dodIz_PTP_USB");
  EXPECT_EQ(found[0]->GetUsbPid(), 0x0CCC);
}

TEST(AdaptorManager, ConnectFunctionsOfTheMatchingPlugin) {
  dzsdk_test::PluginBundle bundle;
  bundle.add(PLUGIN_PATH_DODIZTESTUSB, "dodIzA_usb.so");
  bundle.add(PLUGIN_PATH_DODIZTESTIP, "dodIzB_ip.so");
  LjSDKAdaptorManager manager;
  // The adaptor name is matched without regard to case. The test plug-in used for the match must
  // answer IP as its connection type.
  auto descriptor = std::make_shared<DzCameraObjectInfo>("m", "VCE-7M4", 0, 2, 0, nullptr, "IP", "DODIZ_ptp_ip",
                                                         "", 0);
  LjSDKAdaptorManager::ConnectFunctions functions;
  ASSERT_EQ(manager.FindConnectAndDisconnectFuncPointer(descriptor, functions), DzErrorCode::None);
  EXPECT_NE(functions.connect, nullptr);
  EXPECT_NE(functions.release, nullptr);
  EXPECT_NE(functions.cancel, nullptr);
  EXPECT_EQ(functions.plugin->GetConnectionType(), "IP");

  // An adaptor name that no loaded plug-in carries gives Generic_Unknown.
  auto unknown = std::make_shared<DzCameraObjectInfo>("m", "VCE-7M4", 0, 2, 0, nullptr, "IP", "dodIz_Else", "", 0);
  EXPECT_EQ(manager.FindConnectAndDisconnectFuncPointer(unknown, functions), DzErrorCode::Generic_Unknown);
}

// A plug-in that loads but lacks the entry points fails differently from a missing plug-in. The
// lookup gives Connect_Unknown and the fingerprint query gives its own failure code. The search
// still succeeds but adds nothing.
TEST(AdaptorManager, PluginMissingConnectEntriesCannotServe) {
  dzsdk_test::PluginBundle bundle;
  bundle.add(PLUGIN_PATH_DODIZTESTNOEXPORTS, "dodIzBare.so");
  LjSDKAdaptorManager manager;
  auto descriptor = std::make_shared<DzCameraObjectInfo>("m", "VCE-7M4", 0, 2, 0, nullptr, "IP", "dodIz_PTP_IP",
                                                         "", 0);
  LjSDKAdaptorManager::ConnectFunctions functions;
  EXPECT_EQ(manager.FindConnectAndDisconnectFuncPointer(descriptor, functions), DzErrorCode::Connect_Unknown);
  char buffer[128];
  std::uint32_t length = 0;
  EXPECT_EQ(manager.GetSshFingerprint(kAddress, buffer, sizeof(buffer), &length, 22),
            DzErrorCode::Connect_SSH_GetFingerprintFailed);
  CameraObjectInfoList found;
  EXPECT_EQ(manager.EnumCameraObjects(found, 1, false, true), DzErrorCode::None) << "a plug-in without search adds nothing";
  EXPECT_TRUE(found.empty());
}

// The network plug-in is initialised once more for the fingerprint call and released once
// afterwards. The fingerprint text is copied with its length, and the address and port reach the
// plug-in unchanged.
TEST(AdaptorManager, FingerprintOpensTheNetworkPluginForTheCallOnly) {
  dzsdk_test::PluginBundle bundle;
  TestPluginControl* ip = bundle.add(PLUGIN_PATH_DODIZTESTIP, "dodIzIP.so");
  std::strcpy(ip->fingerprint, "SHA256:abc");
  LjSDKAdaptorManager manager;
  const int initsAfterLoad = ip->initCalls;
  char buffer[128] = {};
  std::uint32_t length = 0;
  ASSERT_EQ(manager.GetSshFingerprint(kAddress, buffer, sizeof(buffer), &length, 2222), DzErrorCode::None);
  EXPECT_EQ(std::string(buffer, length), "SHA256:abc");
  EXPECT_EQ(ip->lastIpv4, kAddress);
  EXPECT_EQ(ip->lastPort, 2222);
  EXPECT_EQ(ip->initCalls, initsAfterLoad + 1);
  EXPECT_EQ(ip->releaseCalls, 1) << "opened once more for the call and closed again";

  // A nonzero result from the plug-in is returned as the call's own result.
  ip->fingerprintResult = 0x8218;
  EXPECT_EQ(manager.GetSshFingerprint(kAddress, buffer, sizeof(buffer), &length, 22), 0x8218U);
}

}  // namespace
