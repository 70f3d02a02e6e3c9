/*
 * Tests DZSDKConnection against the fake SDK that the BridgeTest fixture exposes as sdk_, which
 * records each call, captures the arguments it receives and returns results the test sets
 * beforehand. Each test builds a connection with makeConnection (created only) or makeConnected
 * (created and connected), drives one group of operations, then checks the recorded calls,
 * captured values and log lines. The order the code needs is make, then connectWithMode, then
 * device operations. Ending a connection runs its SDK cleanup on a queue, which flushQueue drains
 * before the calls are checked.
 */
#include "VuvaCameraRemote/tests/support/BridgeTestSupport.hpp"

namespace tavo {
namespace {

using testing::BridgeTest;
using testing::FakeFolder;
using testing::FakeProperty;

// Expects make to fail with a null result and returns whatever error it wrote, so an empty
// optional here means make failed without reporting why.
std::optional<DZSDKError> makeFailure(std::string_view model, std::string_view ip, std::optional<std::string> mac) {
    std::optional<DZSDKError> error;
    EXPECT_EQ(DZSDKConnection::make(model, ip, mac, false, &error), nullptr);
    return error;
}

// Every bad input is refused before the SDK is touched: an address with a port and a host name
// both fail IPv4 parsing, and a three-byte MAC fails. The empty call list proves the checks come
// before any SDK call.
TEST_F(BridgeTest, MakeRefusesBadModelsAddressesAndMACs) {
    EXPECT_EQ(makeFailure("VCE-9X", "10.0.0.5", std::nullopt), DZSDKBridgeError("Unknown Vuva model code 'VCE-9X'"));
    EXPECT_EQ(makeFailure("VCE-7M4", "10.0.0.5:22", std::nullopt), DZSDKBridgeError("Invalid IPv4 address '10.0.0.5:22'"));
    EXPECT_EQ(makeFailure("VCE-7M4", "camera.local", std::nullopt), DZSDKBridgeError("Invalid IPv4 address 'camera.local'"));
    EXPECT_EQ(makeFailure("VCE-7M4", "10.0.0.5", std::string("00:11:22")), DZSDKBridgeError("Invalid MAC address '00:11:22'"));
    EXPECT_TRUE(logged("CreateCameraObjectInfoEthernetConnection: unknown Vuva model code 'VCE-9X'"));
    EXPECT_TRUE(sdk_->calls().empty());
}

TEST_F(BridgeTest, MakePassesAddressBytesAndMACInEitherForm) {
    auto connection = makeConnection(std::string("0A-1b-2C-3d-4E-5f"));
    EXPECT_EQ(sdk_->createdMAC, (std::vector<std::uint8_t>{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}));
    const std::uint8_t network[4] = {10, 0, 0, 5};
    std::uint32_t expected = 0;
    std::memcpy(&expected, network, 4);
    EXPECT_EQ(sdk_->createdIPv4, expected);
    EXPECT_EQ(sdk_->createdSSH, 1u);

    // An empty MAC string becomes six zero bytes and logs as "mac=", while an absent MAC logs as
    // "(none)", so the log tells the two cases apart.
    auto empty = makeConnection(std::string(""));
    EXPECT_EQ(sdk_->createdMAC, std::vector<std::uint8_t>(6, 0));
    EXPECT_TRUE(logged("CreateCameraObjectInfoEthernetConnection: model=VCE-7M4 ip=10.0.0.5 mac= ssh=on"));
    auto none = makeConnection(std::nullopt);
    EXPECT_TRUE(logged("CreateCameraObjectInfoEthernetConnection: model=VCE-7M4 ip=10.0.0.5 mac=(none) ssh=on"));
}

// When create returns a failure code, the object it may have half-built is still released with
// CameraRelease.
TEST_F(BridgeTest, FailedCreateReleasesTheHalfMadeObject) {
    sdk_->createResult = 0x8406;
    auto error = makeFailure("VCE-7M4", "10.0.0.5", std::nullopt);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->symbol(), "Api_NotSupportModelOfEthernet");
    EXPECT_TRUE(sdk_->called("CameraRelease"));

    // A zero result with no object is still a failure, reported with the symbol None.
    sdk_->createResult = 0;
    sdk_->createGivesObject = false;
    error = makeFailure("VCE-7M4", "10.0.0.5", std::nullopt);
    ASSERT_TRUE(error);
    EXPECT_TRUE(loggedPrefix("CreateCameraObjectInfoEthernetConnection failed: None (no object) after "));
}

// Every device operation refuses without a connection and makes no SDK call, which the unchanged
// call count proves. Passing nullptr for the error is allowed.
TEST_F(BridgeTest, DeviceOperationsRefuseWithoutAConnection) {
    auto connection = makeConnection();
    const auto before = sdk_->calls().size();
    std::optional<DZSDKError> error;
    EXPECT_FALSE(connection->readBatteryReturningError(&error));
    EXPECT_EQ(error, DZSDKBridgeError("Not connected"));
    EXPECT_FALSE(connection->sendPowerOffReturningError(nullptr));
    EXPECT_FALSE(connection->readSoftwareVersionReturningError(nullptr));
    EXPECT_FALSE(connection->readContentsTransferEnabledReturningError(nullptr));
    EXPECT_FALSE(connection->setSaveDirectory("/tmp", nullptr));
    EXPECT_FALSE(connection->setPartialTransferBufferMegabytes(16, nullptr));
    EXPECT_FALSE(connection->dateFoldersReturningError(nullptr));
    EXPECT_FALSE(connection->contentHandlesInFolder(1, nullptr));
    EXPECT_FALSE(connection->contentDetailsForHandle(1, nullptr));
    EXPECT_FALSE(connection->thumbnailForHandle(1, nullptr, nullptr));
    EXPECT_FALSE(connection->pullOriginalContentWithHandle(1, "/tmp", "A.JPG", nullptr));
    EXPECT_EQ(sdk_->calls().size(), before);
    EXPECT_TRUE(logged("DZSDKConnection::readBatteryReturningError called with no device (not connected)"));
    connection->disconnect();
    EXPECT_TRUE(logged("Disconnect: no device, nothing to do"));
}

// The reconnect flag reaches the SDK as 1, and the fingerprint "SHA256:abc" is passed with its
// length of 10. A callback is installed on connect.
TEST_F(BridgeTest, ConnectPassesItsArgumentsAndHappensOnce) {
    auto connection = makeConnection();
    std::optional<DZSDKError> error;
    ASSERT_TRUE(connection->connectWithMode(7, true, "admin", "secret", "SHA256:abc", &error));
    EXPECT_EQ(sdk_->connectMode, 0u);
    EXPECT_EQ(sdk_->connectReconnect, 1u);
    EXPECT_EQ(sdk_->connectUser, "admin");
    EXPECT_EQ(sdk_->connectPassword, "secret");
    EXPECT_EQ(sdk_->connectFingerprintLength, 10u);
    EXPECT_TRUE(sdk_->hasCallback());
    EXPECT_TRUE(logged("Connect: mode=7 reconnecting=on credentials=given fingerprint=given"));
    // The password must never appear in any SDK log line.
    for (const auto& line : sdkLines()) EXPECT_EQ(line.find("secret"), std::string::npos) << line;

    // Disconnecting does not reopen the connection: a later connect is refused, and the SDK saw
    // exactly one Connect.
    connection->disconnect();
    EXPECT_TRUE(sdk_->called("Disconnect(7)"));
    EXPECT_FALSE(connection->connectWithMode(1, false, std::nullopt, std::nullopt, std::nullopt, &error));
    EXPECT_EQ(error, DZSDKBridgeError("Connection already started"));
    const auto calls = sdk_->calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Connect"), 1);
}

// A refused connect leaves no device behind, so later operations still refuse. The error text
// follows the form "Connect: symbol (0x%08X)", as in 0x8213 giving "(0x00008213)".
TEST_F(BridgeTest, RefusedConnectLeavesNoDevice) {
    auto connection = makeConnection();
    sdk_->connectResult = 0x8213;
    std::optional<DZSDKError> error;
    EXPECT_FALSE(connection->connectWithMode(1, false, std::nullopt, std::nullopt, std::nullopt, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), "Connect: Connect_SSH_InvalidParameter (0x00008213)");
    EXPECT_EQ(sdk_->connectMode, 1u);
    EXPECT_TRUE(logged("Connect: mode=1 reconnecting=off credentials=none fingerprint=none"));
    EXPECT_FALSE(connection->readBatteryReturningError(nullptr));
}

// A reported length of 600 is cut to 511 bytes and the cut is logged.
TEST_F(BridgeTest, FingerprintIsCutToTheBuffer) {
    auto connection = makeConnection();
    sdk_->fingerprint = std::string(600, 'f');
    sdk_->fingerprintReportedLength = 600;
    const auto fingerprint = connection->fetchHostFingerprintReturningError(nullptr);
    ASSERT_TRUE(fingerprint);
    EXPECT_EQ(fingerprint->size(), 511u);
    EXPECT_TRUE(logged("GetFingerprint: 600 bytes reported, truncating to the buffer"));

    // With no reported length, two bytes that are not valid UTF-8 give an empty string rather than
    // a failure.
    sdk_->fingerprint = "\xFF\xFE";
    sdk_->fingerprintReportedLength.reset();
    EXPECT_EQ(connection->fetchHostFingerprintReturningError(nullptr), "");

    // A failing GetFingerprint call yields an empty result, with the error carrying the SDK
    // symbol.
    sdk_->fingerprintResult = 0x8218;
    std::optional<DZSDKError> error;
    EXPECT_FALSE(connection->fetchHostFingerprintReturningError(&error));
    EXPECT_EQ(error->symbol(), "Connect_SSH_GetFingerprintFailed");
}

// Battery reads request the two codes in order and release the property list afterwards. A raw 255
// for the first code comes back as -1, and the second code's value passes through unchanged.
TEST_F(BridgeTest, BatteryReadings) {
    auto connection = makeConnected();
    sdk_->properties = {{0x702, 3, 255}, {0x703, 3, 0x10003}};
    auto reading = connection->readBatteryReturningError(nullptr);
    ASSERT_TRUE(reading);
    EXPECT_EQ(*reading, (DZSDKBatteryReading{-1, 0x10003}));
    EXPECT_EQ(sdk_->requestedCodes, (std::vector<std::uint32_t>{0x702, 0x703}));
    EXPECT_TRUE(sdk_->called("ReleaseDeviceProperties"));

    // An unknown code is ignored. When a code repeats, the later value wins: 40 then 60 gives 60,
    // and a missing level defaults to 0.
    sdk_->properties = {{0x702, 3, 40}, {0x999, 3, 1}, {0x702, 3, 60}};
    EXPECT_EQ(connection->readBatteryReturningError(nullptr), (DZSDKBatteryReading{60, 0}));

    // An empty list is not an error; it gives {-1, 0} and is logged with both values.
    sdk_->properties.clear();
    EXPECT_EQ(connection->readBatteryReturningError(nullptr), (DZSDKBatteryReading{-1, 0}));
    EXPECT_TRUE(loggedPrefix("GetSelectDeviceProperties(Battery): 0 properties, remain=-1 level=0x0 in "));

    sdk_->propertiesResult = 0x8402;
    std::optional<DZSDKError> error;
    EXPECT_FALSE(connection->readBatteryReturningError(&error));
    EXPECT_EQ(error->localizedDescription(), "GetSelectDeviceProperties(Battery): Api_InvalidCalled (0x00008402)");
}

// A missing status property reads as false. Only the value 1 counts as enabled, so 2 reads false.
TEST_F(BridgeTest, ContentsTransferStatusAndSoftwareVersion) {
    auto connection = makeConnected();
    EXPECT_EQ(connection->readContentsTransferEnabledReturningError(nullptr), std::optional<bool>(false));
    sdk_->properties = {{0x726, 3, 1}};
    EXPECT_EQ(connection->readContentsTransferEnabledReturningError(nullptr), std::optional<bool>(true));
    sdk_->properties = {{0x726, 3, 2}};
    EXPECT_EQ(connection->readContentsTransferEnabledReturningError(nullptr), std::optional<bool>(false));

    // For the array-typed version property, the first element (4) counts the code units that
    // follow, and the units are converted to UTF-8. The last unit, 0x3A9, becomes the two bytes CE
    // A9.
    sdk_->properties = {{0x751, 0xFFFF, 0, std::vector<std::uint16_t>{4, '1', '.', '0', 0x3A9}}};
    EXPECT_EQ(connection->readSoftwareVersionReturningError(nullptr), "1.0\xCE\xA9");
    // A count of zero is an error, and an integer-typed version property also fails.
    sdk_->properties = {{0x751, 0xFFFF, 0, std::vector<std::uint16_t>{0}}};
    std::optional<DZSDKError> error;
    EXPECT_FALSE(connection->readSoftwareVersionReturningError(&error));
    EXPECT_EQ(error, DZSDKBridgeError("The camera reported no software version"));
    sdk_->properties = {{0x751, 3, 5}};
    EXPECT_FALSE(connection->readSoftwareVersionReturningError(nullptr));
}

// Power off sends command 19 pressed (1) and then released (0). A failure on the release is only
// logged, and the call still succeeds.
TEST_F(BridgeTest, PowerOffPressesDownThenUp) {
    auto connection = makeConnected();
    sdk_->commandResults = {0, 0x8205};
    EXPECT_TRUE(connection->sendPowerOffReturningError(nullptr));
    EXPECT_TRUE(sdk_->called("SendCommand(19,1)"));
    EXPECT_TRUE(sdk_->called("SendCommand(19,0)"));
    EXPECT_TRUE(loggedPrefix("SendCommand(PowerOff, Up) failed: Connect_SendCommand after "));

    // A failure on the press fails the whole call.
    sdk_->commandResults = {0x8006};
    std::optional<DZSDKError> error;
    EXPECT_FALSE(connection->sendPowerOffReturningError(&error));
    EXPECT_EQ(error->localizedDescription(), "SendCommand(PowerOff): Generic_InvalidParameter (0x00008006)");
}

// The transfer buffer is set as device setting 6. The save directory is passed with an empty
// second argument and -1.
TEST_F(BridgeTest, SettingsFoldersHandlesAndDetails) {
    auto connection = makeConnected();
    EXPECT_TRUE(connection->setPartialTransferBufferMegabytes(16, nullptr));
    EXPECT_TRUE(sdk_->called("SetDeviceSetting(6,16)"));
    EXPECT_TRUE(connection->setSaveDirectory("/tmp/stage", nullptr));
    EXPECT_TRUE(sdk_->called("SetSaveInfo(/tmp/stage,,-1)"));

    // A folder with a null name comes through as an empty string, and the folder list is released
    // after copying.
    sdk_->folders = {{10, "2024-05-12"}, {11, nullptr}};
    const auto folders = connection->dateFoldersReturningError(nullptr);
    ASSERT_TRUE(folders);
    EXPECT_EQ(*folders, (std::vector<DZSDKFolder>{{10, "2024-05-12"}, {11, ""}}));
    EXPECT_TRUE(sdk_->called("ReleaseDateFolderList"));

    // Handles are copied unchanged, including the largest uint32, and the handle list is released.
    sdk_->handles = {5, 6, 4294967295u};
    EXPECT_EQ(connection->contentHandlesInFolder(10, nullptr), (std::vector<std::uint32_t>{5, 6, 4294967295u}));
    EXPECT_TRUE(sdk_->called("ReleaseContentsHandleList"));

    // Details are copied field by field from the fake's record for handle 42.
    const auto content = connection->contentDetailsForHandle(42, nullptr);
    ASSERT_TRUE(content);
    EXPECT_EQ(*content, (DZSDKContent{42, 3, 123456789012ull, "DSC00042.ARW", "20240512T143005", 6000, 4000}));

    sdk_->detailResult = 0x8C02;
    std::optional<DZSDKError> error;
    EXPECT_FALSE(connection->contentDetailsForHandle(42, &error));
    EXPECT_EQ(error->symbol(), "Contents_InvalidHandle");
}

// Thumbnail bytes come back unchanged. The reported format follows the fake's file type: the
// default gives JPEG, 5 gives Other and 3 gives Unknown.
TEST_F(BridgeTest, Thumbnails) {
    auto connection = makeConnected();
    sdk_->thumbnail = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3};
    DZSDKImageFormat format = DZSDKImageFormatOther;
    EXPECT_EQ(connection->thumbnailForHandle(5, &format, nullptr), sdk_->thumbnail);
    EXPECT_EQ(format, DZSDKImageFormatJPEG);

    sdk_->thumbnailFileType = 5;
    connection->thumbnailForHandle(5, &format, nullptr);
    EXPECT_EQ(format, DZSDKImageFormatOther);
    sdk_->thumbnailFileType = 3;
    connection->thumbnailForHandle(5, &format, nullptr);
    EXPECT_EQ(format, DZSDKImageFormatUnknown);

    // An empty thumbnail is an error, not an empty success.
    sdk_->thumbnail.clear();
    std::optional<DZSDKError> error;
    EXPECT_FALSE(connection->thumbnailForHandle(5, &format, &error));
    EXPECT_EQ(error, DZSDKBridgeError("Camera returned an empty thumbnail"));
}

// When the reported size exceeds the buffer, nothing is copied and the call fails with a bridge
// error whose code is -1.
TEST_F(BridgeTest, ThumbnailLargerThanItsBufferIsNotCopied) {
    auto connection = makeConnected();
    sdk_->thumbnail = {1, 2, 3};
    sdk_->thumbnailReportedSize = 2'000'000;
    std::optional<DZSDKError> error;
    EXPECT_FALSE(connection->thumbnailForHandle(5, nullptr, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), -1);
}

// Only the last path component is kept and the newline is dropped, so "../../etc/pass\nwd" is
// pulled as "passwd" into the given folder.
TEST_F(BridgeTest, PullsUseASafeBaseName) {
    auto connection = makeConnected();
    EXPECT_TRUE(connection->pullOriginalContentWithHandle(9, "/tmp/stage", "../../etc/pass\nwd", nullptr));
    EXPECT_TRUE(sdk_->called("PullContentsFile(9,0)"));
    EXPECT_EQ(sdk_->pullFolder, "/tmp/stage");
    EXPECT_EQ(sdk_->pullName, "passwd");

    std::optional<DZSDKError> error;
    // A name whose last component is ".." is refused before any pull, and "/" or "." also give no
    // name.
    EXPECT_FALSE(connection->pullOriginalContentWithHandle(9, "/tmp/stage", "photos/..", &error));
    EXPECT_EQ(error, DZSDKBridgeError("Unsafe file name 'photos/..'"));
    EXPECT_EQ(DZSDKConnection::safeBaseName("DSC0001.JPG"), "DSC0001.JPG");
    EXPECT_EQ(DZSDKConnection::safeBaseName("/"), std::nullopt);
    EXPECT_EQ(DZSDKConnection::safeBaseName("."), std::nullopt);
    // Characters that reorder how a name reads go, as control characters do.
    EXPECT_EQ(DZSDKConnection::safeBaseName("rlo\u202eGPJ.exe"), "rloGPJ.exe");
    // Isolates, marks and embeddings are all stripped, along with the trailing newline.
    EXPECT_EQ(DZSDKConnection::safeBaseName("\u2066a\u2069\u200e\u200fb\u202a\u202c.JPG\n"), "ab.JPG");

    // A failing pull reports the SDK symbol.
    sdk_->pullResult = 0x8C07;
    EXPECT_FALSE(connection->pullOriginalContentWithHandle(9, "/tmp/stage", "A.JPG", &error));
    EXPECT_EQ(error->symbol(), "Contents_RejectRequest");
}

// After OnConnected, the object reports itself connected. Destroying it then adds exactly three
// calls, in order: disconnect, release the device, release the camera object.
TEST_F(BridgeTest, EndOfAConnectedObjectDisconnectsThenReleases) {
    auto connection = makeConnected();
    sdk_->callback()->OnConnected(DZSDK::DeviceConnectionVersion_RemoteSDK);
    EXPECT_TRUE(connection->isConnected());
    const auto before = sdk_->calls().size();
    connection.reset();
    flushQueue();
    const auto calls = sdk_->calls();
    ASSERT_EQ(calls.size(), before + 3);
    EXPECT_EQ(std::vector<std::string>(calls.begin() + before, calls.end()),
              (std::vector<std::string>{"Disconnect(7)", "ReleaseDevice(7)", "CameraRelease"}));
    EXPECT_TRUE(logged("Releasing device 7 while still connected; disconnecting first"));
    EXPECT_TRUE(logged("Camera object released"));
    // ReleaseDevice must run on the queue, which is why flushQueue comes before the checks.
    EXPECT_TRUE(sdk_->releaseDeviceRanOnQueue);
}

// An object that never connected only releases its camera object, so the whole call list is the
// create followed by CameraRelease.
TEST_F(BridgeTest, EndOfANeverConnectedObjectOnlyReleasesTheCameraObject) {
    auto connection = makeConnection();
    connection.reset();
    flushQueue();
    EXPECT_EQ(sdk_->calls(), (std::vector<std::string>{"CreateCameraObjectInfoEthernetConnection", "CameraRelease"}));
}

}  // namespace
}  // namespace tavo
