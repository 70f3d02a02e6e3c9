/*
 * Tests the static DZSDKLibrary bridge against the fake SDK that the BridgeTest fixture installs
 * as sdk_, checking both the fake's call list and the lines logged under the SDK category. Start
 * and shutdown are reference-free one-shot switches: repeats are logged and skipped, and a failed
 * start leaves the library stopped so a later start retries. A scan copies each filled camera slot
 * into a DZSDKCameraDescription and releases the SDK's list. Failures come back through the
 * optional DZSDKError out-parameter.
 */
#include "VuvaCameraRemote/tests/support/BridgeTestSupport.hpp"

namespace tavo {
namespace {

using testing::BridgeTest;
using testing::FakeCameraTexts;

TEST_F(BridgeTest, StartOnceShutdownOnce) {
    // Shut down first so the test begins uninitialised whatever earlier tests left, then clear the
    // log so only this test's lines are checked.
    DZSDKLibrary::shutdown();
    log_->clear();
    EXPECT_TRUE(DZSDKLibrary::startReturningError(nullptr));
    // The second start still succeeds but only logs; the call list below shows a single Init(0).
    EXPECT_TRUE(DZSDKLibrary::startReturningError(nullptr));
    EXPECT_TRUE(logged("Init: already initialised, SDK 2.2.0"));
    EXPECT_TRUE(loggedPrefix("Init: SDK 2.2.0 initialised in "));
    DZSDKLibrary::shutdown();
    // The second shutdown reaches no Release, so the fake records exactly one.
    DZSDKLibrary::shutdown();
    EXPECT_TRUE(logged("Release: SDK was not initialised, nothing to do"));
    EXPECT_EQ(sdk_->calls(), (std::vector<std::string>{"Init(0)", "Release"}));
}

TEST_F(BridgeTest, FailedStartIsRetried) {
    DZSDKLibrary::shutdown();
    sdk_->initResult = false;
    std::optional<DZSDKError> error;
    // A refused Init leaves the library uninitialised, so the next start calls Init again, giving
    // two Init(0) calls.
    EXPECT_FALSE(DZSDKLibrary::startReturningError(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, DZSDKBridgeError("Ziroro Raruze ZUD Init() failed"));
    EXPECT_TRUE(loggedPrefix("Init failed after "));
    sdk_->initResult = true;
    EXPECT_TRUE(DZSDKLibrary::startReturningError(nullptr));
    EXPECT_EQ(sdk_->calls(), (std::vector<std::string>{"Init(0)", "Init(0)"}));
    DZSDKLibrary::shutdown();
}

TEST_F(BridgeTest, ScanCopiesEveryCameraAndSkipsEmptySlots) {
    FakeCameraTexts noMac;
    noMac.macAddress = nullptr;
    noMac.name = "Garden";
    noMac.ssh = 0;
    // Three slots with the middle one empty: the scan yields two descriptions. A null MAC becomes
    // an empty string and ssh 0 becomes false.
    sdk_->enumCameras = {FakeCameraTexts{}, std::nullopt, noMac};
    const auto cameras = DZSDKLibrary::enumerateCamerasReturningError(nullptr);
    ASSERT_TRUE(cameras);
    ASSERT_EQ(cameras->size(), 2u);
    EXPECT_EQ((*cameras)[0], (DZSDKCameraDescription{"VCE-7M4", "Camera", "IP", "10.0.0.5", "00:11:22:33:44:55", "NotNeeded", true}));
    EXPECT_EQ((*cameras)[1].macAddress, "");
    EXPECT_FALSE((*cameras)[1].sshRequired);
    // The count passed to the enumeration is the slot count including the empty one, and the list
    // is released after copying.
    EXPECT_EQ(sdk_->calls(), (std::vector<std::string>{"EnumCameraObjects(3)", "EnumRelease"}));
    EXPECT_TRUE(logged("EnumCameraObjects: found VCE-7M4 'Camera' via IP ip=10.0.0.5 mac=00:11:22:33:44:55 pairing=NotNeeded ssh=on"));
    EXPECT_TRUE(loggedPrefix("EnumCameraObjects: 2 camera(s) in "));
}

TEST_F(BridgeTest, ScanWithoutCamerasAndFailedScan) {
    // A scan that finds no list is an empty success, not an error.
    sdk_->enumFindsList = false;
    const auto none = DZSDKLibrary::enumerateCamerasReturningError(nullptr);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_TRUE(loggedPrefix("EnumCameraObjects: 0 camera(s) in "));

    sdk_->enumResult = 0x8707;
    std::optional<DZSDKError> error;
    EXPECT_FALSE(DZSDKLibrary::enumerateCamerasReturningError(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 0x8707);
    // The SDK's code is kept as the error code, and the description pads it to eight hex digits.
    EXPECT_EQ(error->localizedDescription(), "EnumCameraObjects: Adaptor_EnumDevice (0x00008707)");
    EXPECT_TRUE(loggedPrefix("EnumCameraObjects failed: Adaptor_EnumDevice after "));
}

TEST_F(BridgeTest, ModelCheckIsExact) {
    EXPECT_TRUE(DZSDKLibrary::isModelSupported("VCE-7M4"));
    // The model match is case-sensitive, and an empty name is rejected but still logged.
    EXPECT_FALSE(DZSDKLibrary::isModelSupported("vce-7m4"));
    EXPECT_FALSE(DZSDKLibrary::isModelSupported(""));
    EXPECT_TRUE(logged("isModelSupported '': no"));
    EXPECT_TRUE(logged("isModelSupported 'VCE-7M4': yes"));
}

TEST_F(BridgeTest, LinesAreDroppedWithoutAHandler) {
    DZSDKLibrary::setLogHandler(nullptr);
    DZSDKLibrary::isModelSupported("VCE-7M4");
    // With a null handler the bridge's lines never reach sdkLines().
    EXPECT_TRUE(sdkLines().empty());
}

}  // namespace
}  // namespace tavo
