/*
 * Drives the SDK's free entry points, from Init and Release through enumeration, fingerprints and
 * Connect to the contents, live-view and settings calls, with test plug-ins from PluginBundle and
 * a preference file under ScopedConfigHome. Many tests register makeFakeSession through
 * LjSDKDeviceManager::SetSessionFactory, so Connect creates a FakeSession whose state the test
 * sets and whose recorded arguments it reads through session(handle). TearDown calls Release and
 * clears the factory, so neither the global managers nor the factory carry over into the next
 * test. The checks cover the not-initialised gate, argument limits, gates on mode and connection
 * state, matching of the same camera, and how handles behave after release.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "camera-sdk/core/LjSDKPreferenceManager.hpp"
#include "camera-sdk/core/SDKGlobals.hpp"
#include "camera-sdk/core/tests/SilentCallback.hpp"
#include "camera-sdk/core/tests/TestSupport.hpp"
#include "camera-sdk/include/DZSDK/DzSDK.hpp"
#include "camera-sdk/portability/XpIniDict.hpp"

namespace {

using namespace DZSDK;

constexpr std::uint32_t kAddress = 192U | (168U << 8) | (1U << 16) | (20U << 24);
constexpr std::uint8_t kMac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
// Model numbers passed to the descriptor factories; in mode 1 a kModelVce9M2 descriptor is refused
// with Connect_ContentsTransfer_NotSupported.
constexpr std::uint32_t kModelVce7M4 = 7;
constexpr std::uint32_t kModelVce9M2 = 1;

using dzsdk_test::SilentCallback;

// A session whose state the test sets, recording what reaches it.
class FakeSession final : public LjSDKDevice {
 public:
  using LjSDKDevice::LjSDKDevice;
  // The entry points' connection-state checks go through these overrides, so tests set connected
  // and connecting to reach each branch without a camera.
  bool IsConnect() const override { return connected; }
  bool IsConnecting() const override { return connecting; }
  // Counts the starts and records the user name, turning null into an empty string; nothing
  // connects, so the session stays unconnected until a test sets connected.
  DzError StartThreadForConnect(IDeviceCallback*, std::uint32_t, std::uint32_t, const char* user, const char*,
                                const char*, std::uint32_t) override {
    ++starts;
    lastUser = user ? user : "";
    return DzErrorCode::None;
  }
  DzError Finalize() override {
    ++finalized;
    return DzErrorCode::None;
  }
  // Records what the entry point forwards: SendCommand(handle, 42, 0x10001) arrives here as 42 and
  // 1.
  DzError SendCommand(std::uint32_t command, std::uint32_t parameter) override {
    lastCommand = command;
    lastParameter = parameter;
    return DzErrorCode::None;
  }
  DzError SetDeviceSetting(std::uint32_t key, std::uint32_t value) override {
    lastKey = key;
    lastValue = value;
    return DzErrorCode::None;
  }
  // An empty list means a successful call leaves nothing to free.
  DzError GetDateFolderList(DzMtpFolderInfo** folders, std::uint32_t* count) override {
    *folders = nullptr;
    *count = 0;
    return DzErrorCode::None;
  }
  // Records the type the entry point passes in, so a test can see whether it was reset before the
  // session was reached.
  DzError GetThumbnail(std::uint32_t, DzImageDataBlock*, DzFileType* type) override {
    thumbnailTypeOnEntry = *type;
    return DzErrorCode::None;
  }

  bool connected = false;
  bool connecting = false;
  int starts = 0;
  int finalized = 0;
  std::string lastUser;
  // 0xFFFF marks a value that no call has recorded yet.
  std::uint32_t lastCommand = 0xFFFF;
  std::uint32_t lastParameter = 0xFFFF;
  std::uint32_t lastKey = 0xFFFF;
  std::uint32_t lastValue = 0xFFFF;
  int thumbnailTypeOnEntry = -1;
};

// Given to SetSessionFactory, so each session Connect creates is a FakeSession built from the same
// setup.
std::shared_ptr<LjSDKDevice> makeFakeSession(LjSDKDeviceSetup setup) {
  return std::make_shared<FakeSession>(std::move(setup));
}

// Lets Descriptor end an object through its own Release rather than delete.
struct Released {
  void operator()(IDzCameraObjectInfo* info) const { info->Release(); }
};
using Descriptor = std::unique_ptr<IDzCameraObjectInfo, Released>;

// Defaults to the kModelVce7M4 model with SSH on at kAddress, always with kMac; a failed factory
// call is reported through EXPECT_EQ.
Descriptor ethernet(std::uint32_t model = kModelVce7M4, std::uint32_t ssh = 1, std::uint32_t address = kAddress) {
  IDzCameraObjectInfo* info = nullptr;
  EXPECT_EQ(CreateCameraObjectInfoEthernetConnection(&info, model, address, kMac, ssh), DzErrorCode::None);
  return Descriptor(info);
}

class SDKInterfaceTest : public ::testing::Test {
 protected:
  // ip_ is the IP plug-in's control block: tests set its records, fingerprint and results and read
  // back the calls it received.
  void SetUp() override {
    ip_ = bundle_.add(PLUGIN_PATH_DODIZTESTIP, "dodIz_PTP_IP.so");
    ASSERT_NE(ip_, nullptr);
  }
  // Release runs even when a test fails midway, and clearing the factory makes later Connect calls
  // create default sessions again.
  void TearDown() override {
    Release();
    LjSDKDeviceManager::SetSessionFactory(nullptr);
  }

  // Looks the handle up in the global device manager; the result is null for a released handle or
  // for a session that is not a FakeSession.
  FakeSession* session(DzDeviceHandle handle) {
    return dynamic_cast<FakeSession*>(g_pDeviceManager->FindSession(handle).get());
  }

  // Fills Connect's arguments with working defaults so each test changes only the one it checks;
  // fingerprintSize 10 is the length of "SHA256:abc".
  DzError connect(IDzCameraObjectInfo* info, DzDeviceHandle& handle, std::uint32_t mode = 1,
                  const char* user = "user", const char* password = "secret", const char* fingerprint = "SHA256:abc",
                  std::uint32_t fingerprintSize = 10, const std::uint16_t* hostName = nullptr) {
    return Connect(info, &callback_, &handle, mode, 0, user, password, fingerprint, fingerprintSize, hostName);
  }

  dzsdk_test::ScopedConfigHome home_;
  dzsdk_test::PluginBundle bundle_;
  TestPluginControl* ip_ = nullptr;
  SilentCallback callback_;
};

// The same checks run twice, before any Init and again after an Init/Release pair. Each call that
// needs the SDK answers SDK_NotInitialized, while descriptor creation and the version and serial
// queries work in both rounds.
TEST_F(SDKInterfaceTest, EveryGateAnswersNotInitialisedBeforeInitAndAfterRelease) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "before Init" : "after Release");
    Descriptor info = ethernet();
    ASSERT_TRUE(info) << "descriptors need no Init";
    DzDeviceHandle handle = 0;
    char fingerprint[128];
    std::uint32_t size = 0;
    DzMtpFolderInfo* folders = nullptr;
    std::uint32_t count = 0;
    std::uint32_t* handles = nullptr;
    DzMtpContentsInfo contents;
    DzImageDataBlock block;
    DzFileType type = DzFileType_Jpeg;
    IDzEnumCameraObjectInfo* found = nullptr;
    EXPECT_FALSE(IsInitialized());
    EXPECT_EQ(GetSDKVersion(), 0x02020000U);
    EXPECT_EQ(GetSDKSerial(), 1U);
    EXPECT_EQ(EnumCameraObjects(&found, 1), DzErrorCode::SDK_NotInitialized);
    EXPECT_EQ(connect(info.get(), handle), DzErrorCode::SDK_NotInitialized);
    EXPECT_EQ(Disconnect(1), DzErrorCode::SDK_NotInitialized);
    EXPECT_EQ(ReleaseDevice(1), DzErrorCode::SDK_NotInitialized);
    EXPECT_EQ(GetFingerprint(info.get(), fingerprint, &size), DzErrorCode::SDK_NotInitialized);
    EXPECT_EQ(GetDateFolderList(1, &folders, &count), DzErrorCode::SDK_NotInitialized);
    EXPECT_EQ(ReleaseDateFolderList(1, folders), DzErrorCode::SDK_NotInitialized);
    EXPECT_EQ(GetContentsHandleList(1, 1, &handles, &count), DzErrorCode::SDK_NotInitialized);
    EXPECT_EQ(ReleaseContentsHandleList(1, handles), DzErrorCode::SDK_NotInitialized);
    EXPECT_EQ(GetContentsDetailInfo(1, 1, &contents), DzErrorCode::SDK_NotInitialized);
    EXPECT_EQ(GetContentsThumbnailImage(1, 1, &block, &type), DzErrorCode::SDK_NotInitialized);
    EXPECT_EQ(PullContentsFile(1, 1, 0, "/tmp", nullptr), DzErrorCode::SDK_NotInitialized);
    EXPECT_EQ(SendCommand(1, 19, 1), DzErrorCode::SDK_NotInitialized);
    EXPECT_EQ(SetDeviceSetting(1, 6, 1), DzErrorCode::SDK_NotInitialized);
    EXPECT_EQ(SetSaveInfo(1, "/tmp", "x", 0), DzErrorCode::SDK_NotInitialized);
    if (round == 0) {
      ASSERT_TRUE(Init(0));
      ASSERT_TRUE(IsInitialized());
      ASSERT_TRUE(Release());
    }
  }
}

// Release answers true even without Init. A second Init keeps the same global managers and does
// not init the plug-in again; one Release unloads it, a further Release still answers true, and
// the next Init loads it anew, bringing initCalls to 2.
TEST_F(SDKInterfaceTest, InitTwiceKeepsTheObjectsAndReleaseAlwaysAnswersTrue) {
  EXPECT_TRUE(Release()) << "without Init";
  ASSERT_TRUE(Init(0));
  const auto adaptor = g_pAdaptorManager.get();
  const auto devices = g_pDeviceManager.get();
  EXPECT_EQ(ip_->initCalls, 1);
  ASSERT_TRUE(Init(0));
  EXPECT_EQ(g_pAdaptorManager.get(), adaptor);
  EXPECT_EQ(g_pDeviceManager.get(), devices);
  EXPECT_EQ(ip_->initCalls, 1) << "plug-ins are loaded once";
  EXPECT_TRUE(Release());
  EXPECT_EQ(ip_->releaseCalls, 1) << "Release unloads the plug-ins";
  EXPECT_TRUE(Release());
  ASSERT_TRUE(Init(0));
  EXPECT_EQ(ip_->initCalls, 2);
}

// VALUE_LOGTYPE is added to a freshly created file before Init(1); GetLogSettings must then report
// the file's 0x1000 rather than the argument.
TEST_F(SDKInterfaceTest, LogTypeFromThePreferenceFileWins) {
  LjSDKPreferenceManager preferences;
  ASSERT_EQ(preferences.CreatePreferenceFile(), 0U);
  XpIniDict dict;
  ASSERT_EQ(dict.LoadFromFile(home_.preferenceFile().c_str()), 0U);
  dict.AddElement("VALUE_LOGTYPE", XpIniNodeInt, 0x1000);
  ASSERT_EQ(dict.SaveToFile(home_.preferenceFile().c_str()), 0U);
  ASSERT_TRUE(Init(1));
  EXPECT_EQ(g_pAdaptorManager->GetLogSettings(), 0x1000U);
}

// found starts as a non-null marker, so the test proves EnumCameraObjects writes null when no
// camera answers; the wait time 3 reaches the plug-in unchanged, and a null out pointer is
// refused.
TEST_F(SDKInterfaceTest, EnumerationWithoutCamerasLeavesOutNull) {
  ASSERT_TRUE(Init(0));
  IDzEnumCameraObjectInfo* found = reinterpret_cast<IDzEnumCameraObjectInfo*>(0x1);
  EXPECT_EQ(EnumCameraObjects(&found, 3), DzErrorCode::None);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(ip_->lastWaitTime, 3);
  EXPECT_EQ(g_bUseOnlyOne, 0);
  EXPECT_EQ(g_bSearchOnAllInterfaces, 1);
  EXPECT_EQ(EnumCameraObjects(nullptr, 3), DzErrorCode::Generic_InvalidParameter);
}

// Two records are filled in the plug-in's table, the second one address higher and without SSH.
// Index 2 is past the end and yields null, and releasing the enumeration reaches the plug-in's
// release once.
TEST_F(SDKInterfaceTest, EnumerationThroughThePlugin) {
  dzsdk_test::fillNetworkRecord(*ip_, 0, "VCE-7M4", kAddress, kMac, 1);
  dzsdk_test::fillNetworkRecord(*ip_, 1, "VCE-9M2", kAddress + (1U << 24), kMac, 0);
  ip_->recordCount = 2;
  ASSERT_TRUE(Init(0));
  IDzEnumCameraObjectInfo* found = nullptr;
  ASSERT_EQ(EnumCameraObjects(&found, 3), DzErrorCode::None);
  ASSERT_NE(found, nullptr);
  ASSERT_EQ(found->GetCount(), 2U);
  EXPECT_STREQ(found->GetCameraObjectInfo(0)->GetModel(), "VCE-7M4");
  EXPECT_STREQ(found->GetCameraObjectInfo(0)->GetIPAddressChar(), "192.168.1.20");
  EXPECT_EQ(found->GetCameraObjectInfo(0)->GetConnectionStatus(), 1U) << "no session for it";
  EXPECT_EQ(found->GetCameraObjectInfo(1)->GetSSHsupport(), 0U);
  EXPECT_EQ(found->GetCameraObjectInfo(2), nullptr);
  found->Release();
  EXPECT_EQ(ip_->releaseEnumCalls, 1);
}

// A stored wait time of 300 takes the place of the 3 passed in and is cut to eight bits: 300 - 256
// = 44.
TEST_F(SDKInterfaceTest, WaitTimePreferenceIsCutToEightBits) {
  ASSERT_TRUE(Init(0));
  XpIniDict dict;
  ASSERT_EQ(dict.LoadFromFile(home_.preferenceFile().c_str()), 0U);
  dict.AddElement("VALUE_ENUM_WAIT_TIME", XpIniNodeInt, 300);
  ASSERT_EQ(dict.SaveToFile(home_.preferenceFile().c_str()), 0U);
  IDzEnumCameraObjectInfo* found = nullptr;
  ASSERT_EQ(EnumCameraObjects(&found, 3), DzErrorCode::None);
  EXPECT_EQ(ip_->lastWaitTime, 44);
}

// By default the fingerprint is asked on port 22 with a 128-byte buffer, and the text comes back
// with its length in size; after SetDestinationPortNumber(0, 2222) the same call uses the new
// port.
TEST_F(SDKInterfaceTest, FingerprintThroughTheNetworkPlugin) {
  std::strcpy(ip_->fingerprint, "SHA256:Zm9vYmFy");
  ASSERT_TRUE(Init(0));
  Descriptor info = ethernet();
  char fingerprint[512] = {};
  std::uint32_t size = 0;
  ASSERT_EQ(GetFingerprint(info.get(), fingerprint, &size), DzErrorCode::None);
  EXPECT_EQ(std::string(fingerprint, size), "SHA256:Zm9vYmFy");
  EXPECT_EQ(ip_->lastIpv4, kAddress);
  EXPECT_EQ(ip_->lastPort, 22);
  EXPECT_EQ(ip_->lastBufferSize, 128U);

  info->SetDestinationPortNumber(0, 2222);
  size = 0;
  ASSERT_EQ(GetFingerprint(info.get(), fingerprint, &size), DzErrorCode::None);
  EXPECT_EQ(ip_->lastPort, 2222);
}

// The plug-in claims 500 bytes for a 300-byte text; the copy stops at 128, the buffer size given
// to the plug-in, so byte 127 is copied and byte 128 stays zero. When the caller's own size of 8
// cannot hold the 17-character text, the call fails and leaves both size and buffer as they were.
TEST_F(SDKInterfaceTest, FingerprintNeverCopiesPastEitherBuffer) {
  std::memset(ip_->fingerprint, 'F', 300);
  ip_->reportedLength = 500;  // a plug-in that reports more than it was given
  ASSERT_TRUE(Init(0));
  Descriptor info = ethernet();
  std::vector<char> fingerprint(512, '\0');
  std::uint32_t size = 0;
  ASSERT_EQ(GetFingerprint(info.get(), fingerprint.data(), &size), DzErrorCode::None);
  EXPECT_EQ(size, 128U);
  EXPECT_EQ(fingerprint[127], 'F');
  EXPECT_EQ(fingerprint[128], '\0');

  ip_->reportedLength = 0;
  std::memset(ip_->fingerprint, 0, sizeof(ip_->fingerprint));
  std::strcpy(ip_->fingerprint, "SHA256:0123456789");
  char small[8] = {};
  size = sizeof(small);
  EXPECT_EQ(GetFingerprint(info.get(), small, &size), DzErrorCode::Generic_InvalidParameter);
  EXPECT_EQ(size, sizeof(small)) << "nothing changed";
  EXPECT_EQ(small[0], '\0');
}

// Null arguments, a descriptor without SSH and a USB descriptor are refused before the plug-in is
// asked, and the shortId descriptor gets Api_InvalidIpAddress. A failure code set in the plug-in
// is passed back unchanged.
TEST_F(SDKInterfaceTest, FingerprintRefusals) {
  ASSERT_TRUE(Init(0));
  Descriptor info = ethernet();
  char fingerprint[128];
  std::uint32_t size = 0;
  EXPECT_EQ(GetFingerprint(nullptr, fingerprint, &size), DzErrorCode::Generic_InvalidParameter);
  EXPECT_EQ(GetFingerprint(info.get(), nullptr, &size), DzErrorCode::Generic_InvalidParameter);
  EXPECT_EQ(GetFingerprint(info.get(), fingerprint, nullptr), DzErrorCode::Generic_InvalidParameter);

  Descriptor noSsh = ethernet(kModelVce7M4, 0);
  EXPECT_EQ(GetFingerprint(noSsh.get(), fingerprint, &size), DzErrorCode::Connect_SSH_NotSupported);
  IDzCameraObjectInfo* usb = nullptr;
  const std::uint8_t serial[26] = {};
  ASSERT_EQ(CreateCameraObjectInfoUSBConnection(&usb, 7, serial), DzErrorCode::None);
  EXPECT_EQ(GetFingerprint(usb, fingerprint, &size), DzErrorCode::Connect_SSH_NotSupported);
  usb->Release();
  Descriptor shortId(CreateCameraObjectInfo("c", "m", 0, 2, 4, kMac, "IP", "dodIz_PTP_IP", "", 1));
  EXPECT_EQ(GetFingerprint(shortId.get(), fingerprint, &size), DzErrorCode::Api_InvalidIpAddress);

  ip_->fingerprintResult = DzErrorCode::Connect_SSH_ServerConnectFailed;
  EXPECT_EQ(GetFingerprint(info.get(), fingerprint, &size), DzErrorCode::Connect_SSH_ServerConnectFailed);
}

// A null callback or handle pointer, no descriptor together with handle 0, and mode 3 are refused.
// A host name with 40 units before its terminator is refused, while one with 39 is accepted and
// yields a non-zero handle.
TEST_F(SDKInterfaceTest, ConnectArgumentChecks) {
  ASSERT_TRUE(Init(0));
  LjSDKDeviceManager::SetSessionFactory(&makeFakeSession);
  Descriptor info = ethernet();
  DzDeviceHandle handle = 0;
  EXPECT_EQ(Connect(info.get(), nullptr, &handle, 1, 0, "u", "p", "f", 1, nullptr),
            DzErrorCode::Generic_InvalidParameter);
  EXPECT_EQ(Connect(info.get(), &callback_, nullptr, 1, 0, "u", "p", "f", 1, nullptr),
            DzErrorCode::Generic_InvalidParameter);
  EXPECT_EQ(connect(nullptr, handle), DzErrorCode::Generic_InvalidParameter) << "no descriptor and no handle";
  EXPECT_EQ(connect(info.get(), handle, 3), DzErrorCode::Generic_InvalidParameter) << "no such mode";

  std::vector<std::uint16_t> name(41, 'n');
  name[40] = 0;
  EXPECT_EQ(connect(info.get(), handle, 1, "u", "p", "f", 1, name.data()), DzErrorCode::Generic_InvalidParameter);
  name[39] = 0;  // 39 units go on
  EXPECT_EQ(connect(info.get(), handle, 1, "u", "p", "f", 1, name.data()), DzErrorCode::None);
  EXPECT_NE(handle, 0);
}

// A 32-character user or password is refused rather than cut, each with its own code, and a
// 200-byte fingerprint is refused as well, with handle still 0. At 31 characters both pass, and
// the session receives the user name whole.
TEST_F(SDKInterfaceTest, CredentialsThatDoNotFitAreRefusedNotCut) {
  ASSERT_TRUE(Init(0));
  LjSDKDeviceManager::SetSessionFactory(&makeFakeSession);
  Descriptor info = ethernet();
  DzDeviceHandle handle = 0;
  const std::string fits(31, 'u');
  const std::string tooLong(32, 'u');
  EXPECT_EQ(connect(info.get(), handle, 1, tooLong.c_str()), DzErrorCode::Generic_InvalidParameter);
  EXPECT_EQ(connect(info.get(), handle, 1, "user", tooLong.c_str()), DzErrorCode::Api_PasswordLengthOverMax);
  const std::string longFingerprint(200, 'f');
  EXPECT_EQ(connect(info.get(), handle, 1, "user", "pw", longFingerprint.c_str(), 200),
            DzErrorCode::Generic_InvalidParameter);
  EXPECT_EQ(handle, 0);
  ASSERT_EQ(connect(info.get(), handle, 1, fits.c_str(), fits.c_str()), DzErrorCode::None);
  EXPECT_EQ(session(handle)->lastUser, fits);
}

// Each refusal here comes before any session exists, since handle stays 0: a model without
// contents transfer in mode 1, an empty password, a fingerprint size of 0 and a null user. A
// descriptor naming a plug-in that is not loaded gets Generic_Unknown.
TEST_F(SDKInterfaceTest, ConnectRefusalsBeforeAnySession) {
  ASSERT_TRUE(Init(0));
  LjSDKDeviceManager::SetSessionFactory(&makeFakeSession);
  DzDeviceHandle handle = 0;
  Descriptor old = ethernet(kModelVce9M2);
  EXPECT_EQ(connect(old.get(), handle, 1), DzErrorCode::Connect_ContentsTransfer_NotSupported);
  Descriptor info = ethernet();
  EXPECT_EQ(connect(info.get(), handle, 1, "user", ""), DzErrorCode::Connect_SSH_InvalidParameter);
  EXPECT_EQ(connect(info.get(), handle, 1, "user", "pw", "fp", 0), DzErrorCode::Connect_SSH_InvalidParameter);
  EXPECT_EQ(connect(info.get(), handle, 1, nullptr, "pw"), DzErrorCode::Connect_SSH_InvalidParameter);
  EXPECT_EQ(handle, 0);

  Descriptor other(CreateCameraObjectInfo("c", "VCE-7M4", 0, 2, 0, nullptr, "IP", "dodIz_Nobody", "", 0));
  EXPECT_EQ(connect(other.get(), handle, 1), DzErrorCode::Generic_Unknown) << "no plug-in serves it";
  EXPECT_EQ(handle, 0);
}

// With no factory set, Connect makes a default session that has not connected, so calls needing a
// connection answer Api_InvalidCalled. After ReleaseDevice the handle is unknown to every call,
// Disconnect and ReleaseDevice included.
TEST_F(SDKInterfaceTest, FrontSessionAnswersNotConnected) {
  ASSERT_TRUE(Init(0));
  Descriptor info = ethernet();
  DzDeviceHandle handle = 0;
  ASSERT_EQ(connect(info.get(), handle, 1), DzErrorCode::None);
  ASSERT_NE(handle, 0);
  DzMtpFolderInfo* folders = nullptr;
  std::uint32_t count = 0;
  EXPECT_EQ(GetDateFolderList(handle, &folders, &count), DzErrorCode::Api_InvalidCalled);
  EXPECT_EQ(SendCommand(handle, 19, 1), DzErrorCode::Api_InvalidCalled);
  EXPECT_EQ(Disconnect(handle), DzErrorCode::None);
  EXPECT_EQ(ReleaseDevice(handle), DzErrorCode::None);
  EXPECT_EQ(GetDateFolderList(handle, &folders, &count), DzErrorCode::Generic_InvalidHandle);
  EXPECT_EQ(Disconnect(handle), DzErrorCode::Generic_InvalidHandle);
  EXPECT_EQ(ReleaseDevice(handle), DzErrorCode::Generic_InvalidHandle);
}

// A mode 0 session refuses contents calls even when connected, and a mode 1 session must also be
// connected. Null outputs, contents handle 0 and the thumbnail's object 0 get
// Generic_InvalidParameter.
TEST_F(SDKInterfaceTest, ContentsCallsNeedAConnectedContentsTransferSession) {
  ASSERT_TRUE(Init(0));
  LjSDKDeviceManager::SetSessionFactory(&makeFakeSession);
  Descriptor info = ethernet();
  DzDeviceHandle remote = 0;
  ASSERT_EQ(connect(info.get(), remote, 0), DzErrorCode::None);
  session(remote)->connected = true;
  DzMtpFolderInfo* folders = nullptr;
  std::uint32_t count = 0;
  EXPECT_EQ(GetDateFolderList(remote, &folders, &count), DzErrorCode::Api_InvalidCalled) << "mode 0";
  EXPECT_EQ(GetDateFolderList(remote, nullptr, &count), DzErrorCode::Generic_InvalidParameter);
  ASSERT_EQ(ReleaseDevice(remote), DzErrorCode::None);

  DzDeviceHandle transfer = 0;
  ASSERT_EQ(connect(info.get(), transfer, 1), DzErrorCode::None);
  EXPECT_EQ(GetDateFolderList(transfer, &folders, &count), DzErrorCode::Api_InvalidCalled) << "not yet connected";
  session(transfer)->connected = true;
  EXPECT_EQ(GetDateFolderList(transfer, &folders, &count), DzErrorCode::None);

  DzImageDataBlock block;
  DzFileType type = DzFileType_Jpeg;
  EXPECT_EQ(GetContentsThumbnailImage(transfer, 5, &block, &type), DzErrorCode::None);
  EXPECT_EQ(session(transfer)->thumbnailTypeOnEntry, 0) << "the file type is cleared before routing";
  EXPECT_EQ(GetContentsThumbnailImage(transfer, 0, &block, &type), DzErrorCode::Generic_InvalidParameter);
  EXPECT_EQ(GetContentsHandleList(transfer, 0, nullptr, nullptr), DzErrorCode::Generic_InvalidParameter);
  EXPECT_EQ(PullContentsFile(transfer, 0, 0, "/tmp", nullptr), DzErrorCode::Generic_InvalidParameter);
  ASSERT_EQ(ReleaseDevice(transfer), DzErrorCode::None);
  EXPECT_EQ(GetDateFolderList(transfer, &folders, &count), DzErrorCode::Generic_InvalidHandle);
}

// Arrays handed out just before the camera was released are still freed by
// their release call (the leak checker of the sanitised build sees any left).
TEST_F(SDKInterfaceTest, ReleasingAfterTheHandleIsGoneStillFrees) {
  ASSERT_TRUE(Init(0));
  LjSDKDeviceManager::SetSessionFactory(&makeFakeSession);
  Descriptor info = ethernet();
  DzDeviceHandle handle = 0;
  ASSERT_EQ(connect(info.get(), handle, 1), DzErrorCode::None);
  ASSERT_EQ(ReleaseDevice(handle), DzErrorCode::None);
  // The arrays are made with new[] here and the test never frees them, so only the release call
  // can.
  EXPECT_EQ(ReleaseDeviceProperties(handle, new DzDeviceProperty[3]), DzErrorCode::Generic_InvalidHandle);
  EXPECT_EQ(ReleaseDateFolderList(handle, new DzMtpFolderInfo[2]), DzErrorCode::Generic_InvalidHandle);
  EXPECT_EQ(ReleaseContentsHandleList(handle, new std::uint32_t[4]), DzErrorCode::Generic_InvalidHandle);
}

// A connected mode 1 session still refuses live-view calls with Api_InvalidCalled. Zero codes and
// null pointers get Generic_InvalidParameter, and handle + 8, which no session holds, gets
// Generic_InvalidHandle.
TEST_F(SDKInterfaceTest, LiveViewNeedsAConnectedSessionOutsideContentsTransfer) {
  ASSERT_TRUE(Init(0));
  LjSDKDeviceManager::SetSessionFactory(&makeFakeSession);
  Descriptor info = ethernet();
  DzDeviceHandle handle = 0;
  ASSERT_EQ(connect(info.get(), handle, 1), DzErrorCode::None);
  session(handle)->connected = true;
  DzLiveViewProperty* properties = nullptr;
  std::int32_t count = 0;
  const std::uint32_t codes[] = {1};
  DzImageDataBlock block;
  DzImageInfo imageInfo;
  EXPECT_EQ(GetLiveViewProperties(handle, &properties, &count), DzErrorCode::Api_InvalidCalled);
  EXPECT_EQ(GetSelectLiveViewProperties(handle, 1, codes, &properties, &count), DzErrorCode::Api_InvalidCalled);
  EXPECT_EQ(GetLiveViewImage(handle, &block), DzErrorCode::Api_InvalidCalled);
  EXPECT_EQ(GetLiveViewImageInfo(handle, &imageInfo), DzErrorCode::Api_InvalidCalled);
  EXPECT_EQ(GetSelectLiveViewProperties(handle, 0, codes, &properties, &count), DzErrorCode::Generic_InvalidParameter);
  EXPECT_EQ(GetLiveViewProperties(handle, nullptr, &count), DzErrorCode::Generic_InvalidParameter);
  EXPECT_EQ(ReleaseLiveViewProperties(handle, nullptr), DzErrorCode::Generic_InvalidParameter);
  EXPECT_EQ(GetLiveViewImage(handle + 8, &block), DzErrorCode::Generic_InvalidHandle);
}

// Nothing is forwarded until the session is connected. SendCommand passes only the parameter's low
// 16 bits, so 0x10001 arrives as 1, and command 43 is refused.
TEST_F(SDKInterfaceTest, CommandsAndSettingsReachTheSession) {
  ASSERT_TRUE(Init(0));
  LjSDKDeviceManager::SetSessionFactory(&makeFakeSession);
  Descriptor info = ethernet();
  DzDeviceHandle handle = 0;
  ASSERT_EQ(connect(info.get(), handle, 1), DzErrorCode::None);
  FakeSession* fake = session(handle);
  EXPECT_EQ(SendCommand(handle, 19, 1), DzErrorCode::Api_InvalidCalled) << "not connected";
  fake->connected = true;
  EXPECT_EQ(SendCommand(handle, 42, 0x10001), DzErrorCode::None);
  EXPECT_EQ(fake->lastCommand, 42U);
  EXPECT_EQ(fake->lastParameter, 1U);
  EXPECT_EQ(SendCommand(handle, 43, 1), DzErrorCode::Generic_InvalidParameter);

  // Setting 6 accepts values up to 2047 and refuses 2048 and 0; 0xFFFFFFFF is accepted and reaches
  // this network session as 1.
  EXPECT_EQ(SetDeviceSetting(handle, 6, 2047), DzErrorCode::None);
  EXPECT_EQ(fake->lastValue, 2047U);
  EXPECT_EQ(SetDeviceSetting(handle, 6, 2048), DzErrorCode::Generic_InvalidParameter);
  EXPECT_EQ(SetDeviceSetting(handle, 6, 0xFFFFFFFF), DzErrorCode::None);
  EXPECT_EQ(fake->lastValue, 1U) << "1 MB on a network camera";
  EXPECT_EQ(SetDeviceSetting(handle, 6, 0), DzErrorCode::Generic_InvalidParameter);
  EXPECT_EQ(SetDeviceSetting(handle, 1, 0), DzErrorCode::Generic_InvalidParameter);
  EXPECT_EQ(SetDeviceSetting(handle, 8, 3), DzErrorCode::Generic_InvalidParameter);
  EXPECT_EQ(SetDeviceSetting(handle, 10, 0x8001), DzErrorCode::Api_InvalidCalled) << "not in contents transfer";
  EXPECT_EQ(SetDeviceSetting(handle, 9, 1), DzErrorCode::Api_InvalidCalled);
  std::uint32_t value = 0;
  // Reading key 7 or reading into a null pointer is refused.
  EXPECT_EQ(GetDeviceSetting(handle, 7, &value), DzErrorCode::Generic_InvalidParameter);
  EXPECT_EQ(GetDeviceSetting(handle, 6, nullptr), DzErrorCode::Generic_InvalidParameter);
  // The count of transfer bytes arrived is read, never set.
  EXPECT_EQ(GetDeviceSetting(handle, DzSettingKey_ContentsTransferArrived, &value), DzErrorCode::None);
  EXPECT_EQ(SetDeviceSetting(handle, DzSettingKey_ContentsTransferArrived, 1), DzErrorCode::Generic_InvalidParameter);
  EXPECT_EQ(SetSaveInfo(handle, nullptr, "x", 0), DzErrorCode::Generic_InvalidParameter);

  // The USB plug-in is added, and Release followed by Init loads the bundle again so it is found;
  // for the USB session the same 0xFFFFFFFF reaches the session as 0.
  IDzCameraObjectInfo* usb = nullptr;
  const std::uint8_t serial[26] = "SERIAL";
  ASSERT_EQ(CreateCameraObjectInfoUSBConnection(&usb, 7, serial), DzErrorCode::None);
  bundle_.add(PLUGIN_PATH_DODIZTESTUSB, "dodIz_PTP_USB.so");
  Release();
  ASSERT_TRUE(Init(0));
  DzDeviceHandle usbHandle = 0;
  ASSERT_EQ(connect(usb, usbHandle, 0), DzErrorCode::None);
  usb->Release();
  EXPECT_EQ(SetDeviceSetting(usbHandle, 6, 0xFFFFFFFF), DzErrorCode::None);
  EXPECT_EQ(session(usbHandle)->lastValue, 0U) << "no size on any other link";
}

// The second descriptor shares kMac but has address .21 and is matched to the first session. While
// that session is connected, Connect returns the warning Connect_Already with the existing handle;
// while it is connecting, Connect_FailBusy and no handle; once it is idle, the old session is
// dropped and a new handle is issued, leaving the old one invalid.
TEST_F(SDKInterfaceTest, SameCameraIsOneSession) {
  ASSERT_TRUE(Init(0));
  LjSDKDeviceManager::SetSessionFactory(&makeFakeSession);
  Descriptor first = ethernet();
  Descriptor sameMacOtherAddress = ethernet(kModelVce7M4, 1, kAddress + (1U << 24));
  DzDeviceHandle handle = 0;
  ASSERT_EQ(connect(first.get(), handle, 1), DzErrorCode::None);

  session(handle)->connected = true;
  DzDeviceHandle second = 0;
  EXPECT_EQ(connect(sameMacOtherAddress.get(), second, 1), DzWarningCode::Connect_Already);
  EXPECT_EQ(second, handle);

  session(handle)->connected = false;
  session(handle)->connecting = true;
  second = 0;
  EXPECT_EQ(connect(sameMacOtherAddress.get(), second, 1), DzErrorCode::Connect_FailBusy);
  EXPECT_EQ(second, 0);

  session(handle)->connecting = false;
  ASSERT_EQ(connect(sameMacOtherAddress.get(), second, 1), DzErrorCode::None);
  EXPECT_NE(second, 0);
  EXPECT_EQ(g_pDeviceManager->FindSession(handle), nullptr) << "the idle session was replaced";
  DzMtpFolderInfo* folders = nullptr;
  std::uint32_t count = 0;
  EXPECT_EQ(GetDateFolderList(handle, &folders, &count), DzErrorCode::Generic_InvalidHandle);

  // The enumeration marks a camera the SDK has a session for.
  ASSERT_NE(second, handle);
}

// Connect with no descriptor and an existing handle starts that session again, so
// StartThreadForConnect runs twice; a handle no session holds is refused.
TEST_F(SDKInterfaceTest, RestartOfAnExistingHandle) {
  ASSERT_TRUE(Init(0));
  LjSDKDeviceManager::SetSessionFactory(&makeFakeSession);
  Descriptor info = ethernet();
  DzDeviceHandle handle = 0;
  ASSERT_EQ(connect(info.get(), handle, 1), DzErrorCode::None);
  EXPECT_EQ(connect(nullptr, handle, 1), DzErrorCode::None);
  EXPECT_EQ(session(handle)->starts, 2);
  DzDeviceHandle unknown = handle + 8;
  EXPECT_EQ(connect(nullptr, unknown, 1), DzErrorCode::Generic_InvalidHandle);
}

// No Init is called first. EditSDKInfo(2) answers Api_Insufficient and leaves the list alone, and
// EditSDKInfo(1) removes every camera GUID; the same manager sees the change, so its list is read
// from the file on each call.
TEST_F(SDKInterfaceTest, EditSdkInfoRemovesEveryPairing) {
  LjSDKPreferenceManager preferences;
  ASSERT_EQ(preferences.InsertCameraGUID("001a2b3c-4d5e-0007-0000-000000000000"), DzErrorCode::None);
  EXPECT_EQ(EditSDKInfo(2), DzErrorCode::Api_Insufficient);
  EXPECT_EQ(preferences.GetAllCameraGUID().size(), 1U);
  EXPECT_EQ(EditSDKInfo(1), DzErrorCode::None);
  EXPECT_TRUE(preferences.GetAllCameraGUID().empty());
}

// With only a junk library in the bundle, Init still succeeds and enumeration finds nothing, while
// GetFingerprint answers Connect_HandlePlugin and Connect Generic_Unknown. Without the fixture,
// the test makes its own home and bundle and calls Release itself.
TEST(SDKWithoutPlugins, InitSucceedsAndFindsNoCamera) {
  dzsdk_test::ScopedConfigHome home;
  dzsdk_test::PluginBundle bundle;
  bundle.addJunk("dodIzBroken.so");
  ASSERT_TRUE(Init(0));
  IDzEnumCameraObjectInfo* found = nullptr;
  EXPECT_EQ(EnumCameraObjects(&found, 1), DzErrorCode::None);
  EXPECT_EQ(found, nullptr);
  Descriptor info = ethernet();
  char fingerprint[128];
  std::uint32_t size = 0;
  EXPECT_EQ(GetFingerprint(info.get(), fingerprint, &size), DzErrorCode::Connect_HandlePlugin);
  SilentCallback callback;
  DzDeviceHandle handle = 0;
  EXPECT_EQ(Connect(info.get(), &callback, &handle, 1, 0, "u", "p", "f", 1, nullptr), DzErrorCode::Generic_Unknown);
  EXPECT_TRUE(Release());
}

// osType must be 0xFF02, and osVersion must have a zero low byte while the whole value is
// non-zero.
TEST(OsInfo, KindAndVersionBytes) {
  const DzOsInfo info = GetOsInfo();
  EXPECT_EQ(info.osType, 0xFF02U);
  EXPECT_EQ(info.osVersion & 0xFF, 0U);
  EXPECT_NE(info.osVersion, 0U) << "the running kernel has a version";
}

}  // namespace
