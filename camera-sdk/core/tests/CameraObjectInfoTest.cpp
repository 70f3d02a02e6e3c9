/*
 * Tests the camera descriptor behind IDzCameraObjectInfo. Descriptors come from the Ethernet and
 * USB builders, from CreateCameraObjectInfo, or from a plug-in record. The tests check every
 * accessor and the byte layout of the network identifier record built by LjSDKDeviceManager. They
 * also check the refusal codes, the four-slot port array, copying and converting back to a record,
 * the pairing-based authentication state, and how the enumeration list owns its descriptors.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "camera-sdk/core/DzCameraObjectInfo.hpp"
#include "camera-sdk/core/DzEnumCameraObjectInfo.hpp"
#include "camera-sdk/core/LjSDKDeviceManager.hpp"
#include "camera-sdk/core/LjSDKPreferenceManager.hpp"
#include "camera-sdk/core/tests/TestSupport.hpp"
#include "camera-sdk/include/DZSDK/DzSDK.hpp"
#include "camera-sdk/include/DZSDK/NetworkIdentifierRecord.hpp"

namespace {

using namespace DZSDK;

// 192.168.1.20 as its network-order bytes read in host order.
constexpr std::uint32_t kAddress = 192U | (168U << 8) | (1U << 16) | (20U << 24);
constexpr std::uint8_t kMac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
// The model code under which the builders report the model name checked below.
constexpr std::uint32_t kModelVce7M4 = 7;

// Descriptors are freed through Release rather than delete, so the unique_ptr alias uses this
// deleter.
struct Released {
  void operator()(IDzCameraObjectInfo* info) const { info->Release(); }
};
using Descriptor = std::unique_ptr<IDzCameraObjectInfo, Released>;

// EXPECT_EQ only records a failure, so the returned Descriptor may be empty. Callers check it
// before use.
Descriptor ethernetDescriptor(std::uint32_t ssh = 1) {
  IDzCameraObjectInfo* info = nullptr;
  EXPECT_EQ(CreateCameraObjectInfoEthernetConnection(&info, kModelVce7M4, kAddress, kMac, ssh), DzErrorCode::None);
  return Descriptor(info);
}

// The text sizes leave out the terminator: 12 for the address and 17 for the MAC text. The name
// size of 8 counts one for the seven-character name. Ports 0 to 2 default to 22, 64321 and 15740.
// The GUID is the MAC in lower-case hex, then the model code, then zeros.
TEST(CameraDescriptor, EthernetBuilderFillsEveryAccessor) {
  Descriptor info = ethernetDescriptor();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->GetIPAddress() & 0xFF, 192U);
  EXPECT_EQ(info->GetIPAddress() >> 24, 20U);
  EXPECT_STREQ(info->GetIPAddressChar(), "192.168.1.20");
  EXPECT_EQ(info->GetIPAddressCharSize(), 12U);
  EXPECT_STREQ(info->GetMACAddressChar(), "00:1A:2B:3C:4D:5E");
  EXPECT_EQ(info->GetMACAddressCharSize(), 17U);
  EXPECT_EQ(info->GetMACAddressSize(), 6U);
  EXPECT_EQ(std::memcmp(info->GetMACAddress(), kMac, 6), 0);
  EXPECT_STREQ(info->GetConnectionTypeName(), "IP");
  EXPECT_STREQ(info->GetAdaptorName(), "dodIz_PTP_IP");
  EXPECT_STREQ(info->GetPairingNecessity(), "Necessary");
  EXPECT_STREQ(info->GetModel(), "VCE-7M4");
  EXPECT_STREQ(info->GetName(), "VCE-7M4");
  EXPECT_EQ(info->GetNameSize(), 8U);
  EXPECT_EQ(info->GetUsbPid(), 0);
  EXPECT_EQ(info->GetIdType(), 2U);
  EXPECT_EQ(info->GetIdSize(), 696U);
  EXPECT_EQ(info->GetSSHsupport(), 1U);
  EXPECT_EQ(info->GetDestinationPortNumber(0), 22);
  EXPECT_EQ(info->GetDestinationPortNumber(1), 64321);
  EXPECT_EQ(info->GetDestinationPortNumber(2), 15740);
  EXPECT_EQ(info->GetMediaServerSupport(), 0U);
  EXPECT_EQ(info->GetWakeOnLanSupport(), 0U);
  EXPECT_STREQ(info->GetGuid(), "001a2b3c-4d5e-0007-0000-000000000000");
}

TEST(CameraDescriptor, NetworkIdentifierRecordLayout) {
  std::unique_ptr<std::uint8_t[]> bytes;
  // The builder fills the buffer and returns its size, 696, which also equals the recordSize field
  // inside it.
  ASSERT_EQ(LjSDKDeviceManager::CreateCameraObjectInfo_Ether(bytes, "VCE-7M4", kMac, kAddress, 7, 1), 696U);
  NetworkIdentifierRecord record;
  std::memcpy(&record, bytes.get(), sizeof(record));
  EXPECT_EQ(record.recordSize, 696U);
  EXPECT_EQ(record.ipv4, kAddress);
  EXPECT_STREQ(record.name, "VCE-7M4");
  EXPECT_STREQ(record.model, "VCE-7M4");
  EXPECT_STREQ(record.guid, "001a2b3c-4d5e-0007-0000-000000000000");
  EXPECT_STREQ(record.pairingNecessity, "Necessary");
  EXPECT_STREQ(record.version, "1.00");
  EXPECT_STREQ(record.mediaServer, "Disable");
  // The text field is compared over eight bytes only, because it need not end with a terminator.
  EXPECT_EQ(std::string(record.text, 8), "00000000");
  EXPECT_EQ(record.sshSupport, 1U);
  EXPECT_EQ(record.wakeOnLanSupport, 0U);

  char guid[37];
  const std::uint8_t mac[6] = {0xAB, 0xCD, 0xEF, 0x01, 0x02, 0x03};
  // The model code is written as decimal digits: 31 becomes "0031", just as 7 becomes "0007" in
  // the Ethernet GUID.
  LjSDKDeviceManager::MakeCameraUUID(guid, 31, mac);
  EXPECT_STREQ(guid, "abcdef01-0203-0031-0000-000000000000");
}

// The product id comes from the model table row of code 0. A USB descriptor has no address or MAC,
// so SetIPAddress leaves it at 0. The id size of 26 is the serial buffer's size.
TEST(CameraDescriptor, UsbDescriptorHasNoAddress) {
  IDzCameraObjectInfo* raw = nullptr;
  const std::uint8_t serial[26] = "0123456789ABCDEFGHIJKLMNO";
  ASSERT_EQ(CreateCameraObjectInfoUSBConnection(&raw, 0, serial), DzErrorCode::None);
  Descriptor info(raw);
  EXPECT_EQ(info->GetUsbPid(), 0x0CCC);
  EXPECT_EQ(info->GetIPAddress(), 0U);
  EXPECT_EQ(info->GetIPAddressChar(), nullptr);
  EXPECT_EQ(info->GetIPAddressCharSize(), 0U);
  EXPECT_EQ(info->GetMACAddress(), nullptr);
  EXPECT_EQ(info->GetMACAddressSize(), 0U);
  EXPECT_EQ(info->GetMACAddressChar(), nullptr);
  EXPECT_EQ(info->GetAuthenticationState(), 0U);
  EXPECT_STREQ(info->GetPairingNecessity(), "");
  EXPECT_STREQ(info->GetGuid(), "");
  EXPECT_EQ(info->GetIdSize(), 26U);
  info->SetIPAddress(kAddress);  // ignored
  EXPECT_EQ(info->GetIPAddress(), 0U);
}

// The checks run in order. An address of 0 is reported before the missing MAC. Model 0 is refused
// as not Ethernet-capable, and 32 and 100 are outside the list. A null output pointer gives
// InvalidParameter, and the output stays null on every refusal.
TEST(CameraDescriptor, BuilderRefusals) {
  IDzCameraObjectInfo* info = nullptr;
  EXPECT_EQ(CreateCameraObjectInfoEthernetConnection(&info, kModelVce7M4, 0, nullptr, 1), DzErrorCode::Api_InvalidIpAddress);
  EXPECT_EQ(CreateCameraObjectInfoEthernetConnection(&info, kModelVce7M4, kAddress, nullptr, 1),
            DzErrorCode::Api_InvalidMacAddress);
  EXPECT_EQ(CreateCameraObjectInfoEthernetConnection(&info, 0, kAddress, kMac, 1),
            DzErrorCode::Api_NotSupportModelOfEthernet);
  EXPECT_EQ(CreateCameraObjectInfoEthernetConnection(&info, 32, kAddress, kMac, 1), DzErrorCode::Api_OutOfModelList);
  EXPECT_EQ(CreateCameraObjectInfoEthernetConnection(&info, 100, kAddress, kMac, 1), DzErrorCode::Api_OutOfModelList);
  EXPECT_EQ(CreateCameraObjectInfoEthernetConnection(nullptr, kModelVce7M4, kAddress, kMac, 1),
            DzErrorCode::Generic_InvalidParameter);
  EXPECT_EQ(info, nullptr);

  const std::uint8_t serial[26] = {};
  EXPECT_EQ(CreateCameraObjectInfoUSBConnection(&info, 0, nullptr), DzErrorCode::Api_InvalidSerialNumber);
  EXPECT_EQ(CreateCameraObjectInfoUSBConnection(&info, 32, serial), DzErrorCode::Api_OutOfModelList);
  EXPECT_EQ(CreateCameraObjectInfoUSBConnection(&info, 10, serial), DzErrorCode::Api_NotSupportModelOfUSB);
  EXPECT_EQ(info, nullptr);
}

// Only four port slots exist. Reading slot 4 gives 0 and writing it does nothing. An array of six
// sets only the first four.
TEST(CameraDescriptor, PortsOutsideTheFourAreIgnored) {
  Descriptor info = ethernetDescriptor();
  EXPECT_EQ(info->GetDestinationPortNumber(4), 0);
  info->SetDestinationPortNumber(4, 80);
  std::uint16_t ports[4] = {};
  std::uint32_t count = 0;
  info->GetDestinationPortNumbersArray(ports, &count);
  EXPECT_EQ(count, 4U);
  EXPECT_EQ(ports[0], 22);
  EXPECT_EQ(ports[3], 0);

  const std::uint16_t six[6] = {1, 2, 3, 4, 5, 6};
  info->SetDestinationPortNumbersArray(six, 6);
  info->GetDestinationPortNumbersArray(ports, &count);
  EXPECT_EQ(ports[0], 1);
  EXPECT_EQ(ports[3], 4);
}

// Zero ports in the record keep the defaults, while port 3 takes the low 16 bits: 0x10000 | 8080
// becomes 8080. A name that fills its field unterminated is cut at the field's end. The address
// text is read from the attached identifier record.
TEST(CameraDescriptor, RecordWithZeroPortsKeepsDefaultsAndCopiesFields) {
  CameraObjectInfo record{};
  std::strcpy(record.connectionTypeName, "IP");
  std::strcpy(record.model, "VCE-7M4");
  std::strcpy(record.adaptorName, "dodIz_PTP_IP");
  std::strcpy(record.guid, "guid-text");
  std::memset(record.name, 'N', sizeof(record.name));  // unterminated: cut at the field's end
  record.mediaServerSupport = 1;
  record.wakeOnLanSupport = 1;
  record.sshSupport = 1;
  record.destinationPorts[3] = 0x10000 | 8080;  // only the low 16 bits count
  std::unique_ptr<std::uint8_t[]> id;
  const std::uint32_t idSize = LjSDKDeviceManager::CreateCameraObjectInfo_Ether(id, "VCE-7M4", kMac, kAddress, 7, 1);
  record.id = id.get();
  record.idSize = idSize;
  record.idType = 2;

  DzCameraObjectInfo info(record, 0);
  EXPECT_EQ(info.GetDestinationPortNumber(0), 22);
  EXPECT_EQ(info.GetDestinationPortNumber(1), 64321);
  EXPECT_EQ(info.GetDestinationPortNumber(2), 15740);
  EXPECT_EQ(info.GetDestinationPortNumber(3), 8080);
  EXPECT_EQ(std::strlen(info.GetName()), sizeof(record.name));
  EXPECT_STREQ(info.GetGuid(), "guid-text");
  EXPECT_EQ(info.GetMediaServerSupport(), 1U);
  EXPECT_EQ(info.GetWakeOnLanSupport(), 1U);
  EXPECT_STREQ(info.GetIPAddressChar(), "192.168.1.20");
  EXPECT_EQ(info.GetConnectionStatus(), 0U);

  // A copy through the interface is independent of the original.
  DzCameraObjectInfo copy(static_cast<const IDzCameraObjectInfo&>(info));
  // The copy holds its own id buffer, not the original's pointer.
  EXPECT_NE(copy.GetId(), info.GetId());
  EXPECT_STREQ(copy.GetMACAddressChar(), "00:1A:2B:3C:4D:5E");
  EXPECT_EQ(copy.GetDestinationPortNumber(3), 8080);

  // The record handed back to a plug-in carries the same values.
  const CameraObjectInfo back = copy.ToRecord();
  EXPECT_STREQ(back.model, "VCE-7M4");
  EXPECT_EQ(back.idSize, 696U);
  EXPECT_EQ(back.destinationPorts[2], 15740U);
}

// The id is 16 bytes, shorter than the full identifier record, so no address, MAC or GUID is read
// from it, even though it holds address bytes.
TEST(CameraDescriptor, ShortNetworkIdentifierHasNoAddress) {
  const std::uint8_t id[16] = {16, 0, 0, 0, 192, 168, 1, 20};
  Descriptor info(CreateCameraObjectInfo("cam", "VCE-7M4", 0, 2, sizeof(id), id, "IP", "dodIz_PTP_IP", "", 1));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->GetIPAddress(), 0U);
  EXPECT_EQ(info->GetIPAddressChar(), nullptr);
  EXPECT_EQ(info->GetMACAddress(), nullptr);
  EXPECT_STREQ(info->GetGuid(), "");
}

TEST(CameraDescriptor, SetIPAddressRewritesTheText) {
  Descriptor info = ethernetDescriptor();
  info->SetIPAddress(10U | (0U << 8) | (0U << 16) | (7U << 24));
  EXPECT_STREQ(info->GetIPAddressChar(), "10.0.0.7");
  EXPECT_EQ(info->GetIPAddressCharSize(), 8U);
}

// ScopedConfigHome isolates the preference store. An unpaired Ethernet descriptor marked Necessary
// reads 2, and after its GUID is stored it reads 3. Optional reads 1 and an empty value reads 0. A
// USB type reads 0 even when marked Necessary.
TEST(CameraDescriptor, AuthenticationStateFollowsPairing) {
  dzsdk_test::ScopedConfigHome home;
  Descriptor info = ethernetDescriptor();
  EXPECT_EQ(info->GetAuthenticationState(), 2U);
  LjSDKPreferenceManager preferences;
  ASSERT_EQ(preferences.InsertCameraGUID(info->GetGuid()), DzErrorCode::None);
  EXPECT_EQ(info->GetAuthenticationState(), 3U);

  Descriptor other(CreateCameraObjectInfo("c", "m", 0, 2, 0, nullptr, "IP", "dodIz_PTP_IP", "Optional", 0));
  EXPECT_EQ(other->GetAuthenticationState(), 1U);
  Descriptor none(CreateCameraObjectInfo("c", "m", 0, 2, 0, nullptr, "IP", "dodIz_PTP_IP", "", 0));
  EXPECT_EQ(none->GetAuthenticationState(), 0U);
  Descriptor usb(CreateCameraObjectInfo("c", "m", 0, 0, 0, nullptr, "usb", "dodIz_PTP_USB", "Necessary", 0));
  EXPECT_EQ(usb->GetAuthenticationState(), 0U);
}

// The enumeration keeps its own shared pointers, so clearing the list leaves both descriptors
// alive. An index equal to the count, or 0xFFFFFFFF, returns null.
TEST(CameraDescriptor, EnumerationListOwnsItsDescriptors) {
  CameraObjectInfoList list;
  list.push_back(std::make_shared<DzCameraObjectInfo>());
  list.push_back(std::make_shared<DzCameraObjectInfo>());
  auto* enumeration = new DzEnumCameraObjectInfo(list);
  list.clear();
  EXPECT_EQ(enumeration->GetCount(), 2U);
  EXPECT_NE(enumeration->GetCameraObjectInfo(1), nullptr);
  EXPECT_EQ(enumeration->GetCameraObjectInfo(enumeration->GetCount()), nullptr);
  EXPECT_EQ(enumeration->GetCameraObjectInfo(0xFFFFFFFF), nullptr);
  enumeration->Release();
}

}  // namespace
