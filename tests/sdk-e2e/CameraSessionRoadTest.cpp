// The whole road through the SDK core's exported functions against the
// simulated camera on loopback: discovery, host-key trust, login, a
// contents-transfer session with listing, thumbnails, battery and pulls; and
// how each of those fails.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "camera-sdk/include/DZSDK/DzSDK.hpp"
#include "plugins/ptp-ip/tests/SimulatedCamera.hpp"
#include "tests/sdk-e2e/SdkTestSupport.hpp"
#include "tools/camera-sim/Card.hpp"
#include "tools/camera-sim/ThumbnailJpeg.hpp"

using ptpip::plugin::testing::SimulatedCamera;
using namespace DZSDK;
using namespace sdk_e2e;
namespace fs = std::filesystem;

namespace {

// Property code read through property(); the first test starts the simulator with "--battery 63"
// and expects 63 back from it.
constexpr std::uint32_t kBatteryRemain = 0x0702;
// Property code that openContentsTransfer polls until it reads 1 before any listing or pull is
// attempted.
constexpr std::uint32_t kContentsTransferStatus = 0x0726;
// Command number handed to SendCommand to cancel a running pull in the stalled-pull case.
constexpr std::uint32_t kCommandCancelContentsTransfer = 8;
// One mebibyte; the piece sizes, stall thresholds, read chunk and the 4 GiB + 12345 file size are
// all built from it.
constexpr std::uint64_t kMiB = 1024 * 1024;

// True when the file holds exactly the generated body of the card file.
::testing::AssertionResult sameAsGeneratedBody(const fs::path& path, const camsim::CardFile& expected) {
  // Opened in binary mode so the byte comparison below sees the file exactly as the pull wrote it.
  std::ifstream file(path, std::ios::binary);
  if (!file) return ::testing::AssertionFailure() << "cannot open " << path;
  // The size is checked first, so a truncated or overlong file fails with both sizes named instead
  // of a later short-read or mismatch message.
  if (fs::file_size(path) != expected.bodySize) {
    return ::testing::AssertionFailure() << path << " has " << fs::file_size(path) << " bytes, not "
                                         << expected.bodySize;
  }
  // The file is compared in 8 MiB chunks rather than loaded whole; the 4 GiB + 12345 file takes
  // 512 full chunks and a last one of 12345 bytes.
  std::vector<std::uint8_t> got(8 * kMiB), want(8 * kMiB);
  for (std::uint64_t offset = 0; offset < expected.bodySize;) {
    // The chunk length is the smaller of the buffer and what is left, so the last chunk never
    // reads past bodySize.
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(got.size(), expected.bodySize - offset));
    file.read(reinterpret_cast<char*>(got.data()), static_cast<std::streamsize>(n));
    // A read that returns fewer bytes than asked means the file ended early even though file_size
    // matched when checked.
    if (static_cast<std::size_t>(file.gcount()) != n) return ::testing::AssertionFailure() << "short read at " << offset;
    // The expected bytes are regenerated from the file name and offset, so no copy of the card is
    // needed to compare against.
    camsim::generateBody(expected.name, offset, std::span(want.data(), n));
    if (std::memcmp(got.data(), want.data(), n) != 0) {
      return ::testing::AssertionFailure() << path << " differs within bytes " << offset << ".." << offset + n;
    }
    offset += n;
  }
  return ::testing::AssertionSuccess();
}

// Each case gets a fresh temporary root holding the SDK's config folder, the staging folder and
// the simulator's state, and starts and releases the SDK around itself.
class CameraSessionRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in this array in place and answers the same buffer, from which
    // root_ is made.
    char pattern[] = "/tmp/sdk-road-XXXXXX";
    root_ = ::mkdtemp(pattern);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    staging_ = root_ / "staging";
    fs::create_directories(staging_);
    // Init must succeed before any other SDK call; TearDown's Release pairs with it.
    ASSERT_TRUE(Init(0));
  }
  void TearDown() override {
    // handle_ stays 0 unless Connect filled it, so a case that never connected releases no device.
    if (handle_ != 0) ReleaseDevice(handle_);
    if (info_) info_->Release();
    Release();
    ::unsetenv("DODIZ_PTPIP_SSDP_TARGET");
    // The simulator goes before its folder: its state (host keys, auth.log) lives under root_.
    camera_.reset();
    std::error_code error;
    fs::remove_all(root_, error);
  }

  void startCamera(std::vector<std::string> args) {
    // The simulator keeps its state in root_/state, so a restarted camera, as in the host-key
    // case, finds the same folder.
    camera_ = std::make_unique<SimulatedCamera>(VUVA_CAMERA_SIM_PATH, root_ / "state", args);
    // On failure the simulator's ready line is printed as the reason.
    ASSERT_TRUE(camera_->ready()) << camera_->readyLine();
  }

  // The registered camera, aimed at the simulator's SSH port.
  void registerCamera() {
    // Any earlier camera info is released first, so registerCamera can be called again after the
    // camera was replaced.
    if (info_) info_->Release();
    info_ = nullptr;
    ASSERT_EQ(CreateCameraObjectInfoEthernetConnection(&info_, kModelCodeOfSimulatedCamera, kLoopback, kSimulatedMac, 1),
              0u);
    // Connection port index 0 is pointed at the port the simulator reports instead of a fixed one.
    info_->SetDestinationPortNumber(0, camera_->sshPort());
  }

  std::string readFingerprint() {
    // GetFingerprint reports the length through size; the string is built from that length, not
    // from a terminating NUL.
    char buffer[128] = {};
    std::uint32_t size = 0;
    EXPECT_EQ(GetFingerprint(info_, buffer, &size), 0u);
    return std::string(buffer, size);
  }

  DzError connect(std::uint32_t mode, const char* password, const std::string& fingerprint) {
    // Connect only starts the connection; whether it came up or failed arrives later through
    // callback_.
    return Connect(info_, &callback_, &handle_, mode, 0, SimulatedCamera::kUser, password, fingerprint.data(),
                   static_cast<std::uint32_t>(fingerprint.size()), nullptr);
  }

  // Answers ~0 when the query fails or yields anything but exactly one property, a value no poll
  // for 1 mistakes for success.
  std::uint64_t property(std::uint32_t code) {
    DzDeviceProperty* properties = nullptr;
    std::int32_t count = 0;
    std::uint64_t value = ~0ull;
    if (GetSelectDeviceProperties(handle_, 1, &code, &properties, &count) == 0 && count == 1) {
      value = properties[0].GetCurrentValue();
    }
    // The property list is released on every path, including the failed query.
    ReleaseDeviceProperties(handle_, properties);
    return value;
  }

  // Connects in contents-transfer mode and waits until the camera allows it.
  void openContentsTransfer() {
    // Checking the SDK's fingerprint against the simulator's own before connecting is the host-key
    // trust step the later cases rely on.
    const std::string fingerprint = readFingerprint();
    ASSERT_EQ(fingerprint, camera_->fingerprint());
    ASSERT_EQ(connect(DzSdkControlMode_ContentsTransfer, SimulatedCamera::kPassword, fingerprint), 0u);
    // The "connected" callback is required, since a zero return from connect only means the
    // attempt started.
    ASSERT_TRUE(callback_.waitFor("connected")) << callback_.describe();
    // Polls every 20 ms for up to 30 s; the assertion after the loop reports a timeout with the
    // callback history.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (property(kContentsTransferStatus) != 1 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(property(kContentsTransferStatus), 1u) << callback_.describe();
    // Piece size 1, the size the stalled-pull cancel case describes as whole pieces of 1 MiB;
    // other cases raise it to 16 afterwards.
    ASSERT_EQ(SetDeviceSetting(handle_, DzSettingKey_PartialTransferSize, 1), 0u);
  }

  std::vector<std::uint32_t> contentsOf(std::uint32_t folder) {
    std::uint32_t* handles = nullptr;
    std::uint32_t count = 0;
    EXPECT_EQ(GetContentsHandleList(handle_, folder, &handles, &count), 0u);
    // The handles are copied out before the SDK's list is released; a count of 0 yields an empty
    // vector.
    std::vector<std::uint32_t> out(handles, handles + count);
    ReleaseContentsHandleList(handle_, handles);
    return out;
  }

  // The handle the camera gives the named file, through the listing.
  std::uint32_t contentNamed(const std::string& name) {
    DzMtpFolderInfo* folders = nullptr;
    std::uint32_t folderCount = 0;
    EXPECT_EQ(GetDateFolderList(handle_, &folders, &folderCount), 0u);
    // Folder handles are copied before the folder list is released, since the loop below keeps
    // calling the SDK.
    std::vector<std::uint32_t> folderHandles;
    for (std::uint32_t i = 0; i < folderCount; ++i) folderHandles.push_back(folders[i].GetHandle());
    ReleaseDateFolderList(handle_, folders);
    for (const std::uint32_t folder : folderHandles) {
      for (const std::uint32_t content : contentsOf(folder)) {
        DzMtpContentsInfo details;
        if (GetContentsDetailInfo(handle_, content, &details) == 0 && name == details.GetFileName()) return content;
      }
    }
    // 0 when no listed file has the name; every caller asserts the handle is non-zero.
    return 0;
  }

  // Waits until the pull has written part of its file.
  bool partlyWritten() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      // Any staged file with bytes counts; a size error is ignored because the pull may rename or
      // remove the file meanwhile.
      for (const auto& entry : fs::directory_iterator(staging_)) {
        std::error_code error;
        if (fs::file_size(entry.path(), error) > 0 && !error) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Waits until the staged file holds at least the given bytes and then stops
  // growing: the camera has gone silent.
  bool stalledAfter(std::uint64_t bytes) {
    // The largest staged file is tracked, and since is reset on every change in its size.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::uint64_t last = 0;
    auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline) {
      std::uint64_t size = 0;
      for (const auto& entry : fs::directory_iterator(staging_)) {
        std::error_code error;
        const auto n = fs::file_size(entry.path(), error);
        if (!error) size = std::max<std::uint64_t>(size, n);
      }
      const auto now = std::chrono::steady_clock::now();
      if (size != last) {
        last = size;
        since = now;
      } else if (size >= bytes && now - since > std::chrono::milliseconds(300)) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::vector<std::string> auditLog() {
    // The simulator's audit log of password logins; a missing file reads as no lines, which the
    // host-key case takes as no password having arrived.
    std::ifstream file(root_ / "state" / "auth.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }

  fs::path root_;
  fs::path staging_;
  std::unique_ptr<SimulatedCamera> camera_;
  // Released in TearDown and whenever registerCamera replaces it.
  IDzCameraObjectInfo* info_ = nullptr;
  RecordingCallback callback_;
  // 0 until Connect fills it.
  DzDeviceHandle handle_ = 0;
};

TEST_F(CameraSessionRoad, FindsTheCameraListsItsCardAndPullsFilesAndThumbnails) {
  // The card arguments are kept apart from --battery so the same numbers can regenerate the card
  // locally below.
  const std::vector<std::string> cardArgs = {"--generate", "3", "--files-per-day", "2", "--file-size", "3000017"};
  std::vector<std::string> args = cardArgs;
  args.insert(args.end(), {"--battery", "63"});
  ASSERT_NO_FATAL_FAILURE(startCamera(args));
  // Generating the card with the simulator's numbers (3, 2, 3000017) gives the expected folder
  // names, file names and bodies.
  const camsim::Card card = camsim::Card::generate({3, 2, 3000017, std::nullopt});

  ::setenv("DODIZ_PTPIP_SSDP_TARGET", ("127.0.0.1:" + std::to_string(camera_->ssdpPort())).c_str(), 1);
  // Discovery goes through the SSDP target set just above, the simulator's SSDP port on loopback.
  IDzEnumCameraObjectInfo* found = nullptr;
  ASSERT_EQ(EnumCameraObjects(&found, 1), 0u);
  ASSERT_NE(found, nullptr);
  ASSERT_EQ(found->GetCount(), 1u);
  IDzCameraObjectInfo* camera = found->GetCameraObjectInfo(0);
  EXPECT_STREQ(camera->GetModel(), "VCE-7M4");
  EXPECT_STREQ(camera->GetIPAddressChar(), "127.0.0.1");
  // The camera info is built from what discovery returned (address, MAC, SSH support) rather than
  // from the fixture's constants.
  ASSERT_EQ(CreateCameraObjectInfoEthernetConnection(&info_, kModelCodeOfSimulatedCamera, camera->GetIPAddress(),
                                                     camera->GetMACAddress(), camera->GetSSHsupport()),
            0u);
  // found is released once info_ is made; camera points into it and is not used after this.
  found->Release();
  info_->SetDestinationPortNumber(0, camera_->sshPort());

  ASSERT_NO_FATAL_FAILURE(openContentsTransfer());
  EXPECT_EQ(property(kBatteryRemain), 63u);

  DzMtpFolderInfo* folders = nullptr;
  std::uint32_t folderCount = 0;
  ASSERT_EQ(GetDateFolderList(handle_, &folders, &folderCount), 0u);
  ASSERT_EQ(folderCount, card.folders().size());
  std::vector<std::pair<std::string, std::uint32_t>> listed;
  for (std::uint32_t i = 0; i < folderCount; ++i) listed.emplace_back(folders[i].GetFolderName(), folders[i].GetHandle());
  ReleaseDateFolderList(handle_, folders);
  // Sorted by name so that index f lines up with card.folders()[f] in the comparison below.
  std::sort(listed.begin(), listed.end());

  std::vector<std::string> names;
  std::uint32_t jpeg = 0;
  for (std::size_t f = 0; f < listed.size(); ++f) {
    EXPECT_EQ(listed[f].first, card.folders()[f].name);
    for (const std::uint32_t content : contentsOf(listed[f].second)) {
      DzMtpContentsInfo details;
      ASSERT_EQ(GetContentsDetailInfo(handle_, content, &details), 0u);
      names.emplace_back(details.GetFileName());
      EXPECT_EQ(details.GetContentSize(), 3000017u) << details.GetFileName();
      // The first JPEG handle is kept for the thumbnail and pull checks.
      if (names.back().ends_with(".JPG") && jpeg == 0) jpeg = content;
    }
  }
  std::vector<std::string> expectedNames;
  for (const auto& file : card.files()) expectedNames.push_back(file.name);
  // Both name lists are sorted, so only the set of files matters, not the listing order.
  std::sort(names.begin(), names.end());
  std::sort(expectedNames.begin(), expectedNames.end());
  EXPECT_EQ(names, expectedNames);
  ASSERT_NE(jpeg, 0u);

  std::vector<std::uint8_t> buffer(1024 * 1024);
  DzImageDataBlock block;
  // The SDK gets a 1 MiB buffer; GetImageSize then reports how much of it the thumbnail filled.
  block.SetSize(static_cast<std::uint32_t>(buffer.size()));
  block.SetData(buffer.data());
  DzFileType type{};
  ASSERT_EQ(GetContentsThumbnailImage(handle_, jpeg, &block, &type), 0u);
  const auto thumbnail = camsim::thumbnailJpeg();
  ASSERT_EQ(block.GetImageSize(), thumbnail.size());
  EXPECT_TRUE(std::equal(thumbnail.begin(), thumbnail.end(), block.GetImageData()));
  // FF D8 is the JPEG start-of-image marker.
  EXPECT_EQ(block.GetImageData()[0], 0xFF);
  EXPECT_EQ(block.GetImageData()[1], 0xD8);

  DzMtpContentsInfo details;
  ASSERT_EQ(GetContentsDetailInfo(handle_, jpeg, &details), 0u);
  const std::string name = details.GetFileName();
  // The pull is asynchronous; completion and the written path come through callback_.
  ASSERT_EQ(PullContentsFile(handle_, jpeg, 0, staging_.c_str(), nullptr), 0u);
  ASSERT_TRUE(callback_.waitFor("transfer", DzWarningCode::ContentsTransfer_Complete, 60)) << callback_.describe();
  EXPECT_EQ(callback_.path(), (staging_ / name).string());
  // The card file with the pulled name is looked up so the body is compared against the right
  // generator input.
  const auto* expected = &card.files().front();
  for (const auto& file : card.files())
    if (file.name == name) expected = &file;
  EXPECT_TRUE(sameAsGeneratedBody(callback_.path(), *expected));

  EXPECT_EQ(Disconnect(handle_), 0u);
  EXPECT_TRUE(callback_.waitFor("disconnected")) << callback_.describe();
}

// Offsets and sizes past 32 bits: the file must still arrive whole.
TEST_F(CameraSessionRoad, PullsAFileLargerThanFourGibibytesByteForByte) {
  // 4 GiB plus 12345 bytes, so both the size and the late offsets need more than 32 bits.
  const std::uint64_t size = 4 * 1024 * kMiB + 12345;
  ASSERT_NO_FATAL_FAILURE(startCamera({"--generate", "1", "--big-file", std::to_string(size)}));
  // Mirrors "--generate 1 --big-file"; the big file is the card's last one.
  const camsim::Card card = camsim::Card::generate({1, 10, std::nullopt, size});
  const camsim::CardFile& big = card.files().back();
  ASSERT_NO_FATAL_FAILURE(registerCamera());
  ASSERT_NO_FATAL_FAILURE(openContentsTransfer());
  const std::uint32_t content = contentNamed(big.name);
  ASSERT_NE(content, 0u);
  DzMtpContentsInfo details;
  ASSERT_EQ(GetContentsDetailInfo(handle_, content, &details), 0u);
  EXPECT_EQ(details.GetContentSize(), size);

  // Pieces of 16 MiB, and up to 600 s for the whole transfer to end.
  ASSERT_EQ(SetDeviceSetting(handle_, DzSettingKey_PartialTransferSize, 16), 0u);
  ASSERT_EQ(PullContentsFile(handle_, content, 0, staging_.c_str(), nullptr), 0u);
  // waitForTransferEnd answers the code the transfer ended with, so any other ending fails with
  // that code shown.
  ASSERT_EQ(callback_.waitForTransferEnd(600), std::optional<std::uint32_t>(DzWarningCode::ContentsTransfer_Complete))
      << callback_.describe();
  EXPECT_TRUE(sameAsGeneratedBody(callback_.path(), big));
}

TEST_F(CameraSessionRoad, AWrongPasswordIsRefusedAndReported) {
  ASSERT_NO_FATAL_FAILURE(startCamera({"--generate", "1"}));
  ASSERT_NO_FATAL_FAILURE(registerCamera());
  const std::string fingerprint = readFingerprint();
  // A wrong password still returns 0 here; the refusal arrives as a callback error.
  ASSERT_EQ(connect(DzSdkControlMode_ContentsTransfer, "not-the-password", fingerprint), 0u);
  EXPECT_TRUE(callback_.waitFor("", DzErrorCode::Connect_SSH_UserAuthenticationFailed)) << callback_.describe();
  EXPECT_FALSE(callback_.saw("connected"));
  const auto log = auditLog();
  ASSERT_FALSE(log.empty());
  // The first audit line shows the simulator received the password and refused it.
  EXPECT_EQ(log.front(), "password refused");
}

TEST_F(CameraSessionRoad, AChangedHostKeyIsRefusedBeforeAnyPasswordIsSent) {
  ASSERT_NO_FATAL_FAILURE(startCamera({"--generate", "1"}));
  ASSERT_NO_FATAL_FAILURE(registerCamera());
  const std::string trusted = readFingerprint();
  ASSERT_EQ(trusted, camera_->fingerprint());
  // The first simulator is ended; the next one starts on the same state folder.
  camera_.reset();

  // The same camera comes back presenting another key.
  ASSERT_NO_FATAL_FAILURE(startCamera({"--generate", "1", "--change-host-key"}));
  ASSERT_NE(camera_->fingerprint(), trusted);
  ASSERT_NO_FATAL_FAILURE(registerCamera());
  // The stale fingerprint is offered as the trusted one, so the key check must fail before
  // authentication.
  ASSERT_EQ(connect(DzSdkControlMode_ContentsTransfer, SimulatedCamera::kPassword, trusted), 0u);
  EXPECT_TRUE(callback_.waitFor("", DzErrorCode::Connect_SSH_ServerAuthenticationFailed)) << callback_.describe();
  EXPECT_FALSE(callback_.saw("connected"));
  // An empty audit log shows the password never reached the camera.
  EXPECT_TRUE(auditLog().empty()) << "the camera received a password";
}

TEST_F(CameraSessionRoad, ACameraThatDiesMidPullLeavesNoPartialFile) {
  // Stalling after 8 MiB keeps the link open, so partlyWritten sees bytes before the camera is
  // killed.
  ASSERT_NO_FATAL_FAILURE(startCamera({"--generate", "1", "--file-size", std::to_string(64 * kMiB),
                                       "--stall-after-bytes", std::to_string(8 * kMiB)}));
  ASSERT_NO_FATAL_FAILURE(registerCamera());
  ASSERT_NO_FATAL_FAILURE(openContentsTransfer());
  const std::uint32_t content = contentNamed("DSC00001.JPG");
  ASSERT_NE(content, 0u);
  ASSERT_EQ(PullContentsFile(handle_, content, 0, staging_.c_str(), nullptr), 0u);
  ASSERT_TRUE(partlyWritten()) << callback_.describe();

  // Killing the simulator mid-transfer makes the pull fail, and the staging folder must then be
  // emptied of the partial file.
  camera_->kill();
  ASSERT_TRUE(callback_.waitFor("transfer", DzErrorCode::Contents_Transfer_Unsuccess, 60)) << callback_.describe();
  EXPECT_FALSE(callback_.saw("transfer", DzWarningCode::ContentsTransfer_Complete));
  EXPECT_TRUE(fs::is_empty(staging_)) << "a partial file was left behind";
}

// A camera that goes silent in the middle of a large piece: what came of the
// piece is already on disk, the link still gives up on the silent camera
// (its receive deadline, about 30 s), and the pull fails leaving nothing.
TEST_F(CameraSessionRoad, AStallInTheMiddleOfALargePieceStillFailsThePullAndLeavesNoFile) {
  ASSERT_NO_FATAL_FAILURE(startCamera({"--generate", "1", "--file-size", std::to_string(64 * kMiB),
                                       "--stall-after-bytes", std::to_string(8 * kMiB)}));
  ASSERT_NO_FATAL_FAILURE(registerCamera());
  ASSERT_NO_FATAL_FAILURE(openContentsTransfer());
  // With 16 MiB pieces the 8 MiB stall falls inside the first piece.
  ASSERT_EQ(SetDeviceSetting(handle_, DzSettingKey_PartialTransferSize, 16), 0u);
  const std::uint32_t content = contentNamed("DSC00001.JPG");
  ASSERT_NE(content, 0u);
  ASSERT_EQ(PullContentsFile(handle_, content, 0, staging_.c_str(), nullptr), 0u);
  // The first piece is 16 MiB; the camera stops half way through it.
  ASSERT_TRUE(stalledAfter(7 * kMiB)) << callback_.describe();
  ASSERT_TRUE(callback_.waitFor("transfer", DzErrorCode::Contents_Transfer_Unsuccess, 120)) << callback_.describe();
  EXPECT_FALSE(callback_.saw("transfer", DzWarningCode::ContentsTransfer_Complete));
  EXPECT_TRUE(fs::is_empty(staging_)) << "a partial file was left behind";
}

// A camera that stops sending mid-file: the user cancels; the pull ends as
// cancelled once the link gives up on the silent camera (its receive
// deadline, about 30 s), and leaves nothing.
TEST_F(CameraSessionRoad, CancellingAStalledPullLeavesNoPartialFile) {
  ASSERT_NO_FATAL_FAILURE(startCamera({"--generate", "1", "--file-size", std::to_string(64 * kMiB),
                                       "--stall-after-bytes", std::to_string(8 * kMiB)}));
  ASSERT_NO_FATAL_FAILURE(registerCamera());
  ASSERT_NO_FATAL_FAILURE(openContentsTransfer());
  const std::uint32_t content = contentNamed("DSC00001.JPG");
  ASSERT_NE(content, 0u);
  ASSERT_EQ(PullContentsFile(handle_, content, 0, staging_.c_str(), nullptr), 0u);
  // Whole pieces of 1 MiB reach the file; the camera stops within the eighth.
  ASSERT_TRUE(stalledAfter(7 * kMiB)) << callback_.describe();
  // The pull must still be running when the cancel is sent, or the case would test a failure
  // rather than a cancel.
  EXPECT_FALSE(callback_.saw("transfer", DzErrorCode::Contents_Transfer_Unsuccess)) << callback_.describe();

  // The cancel is sent while the camera is silent; the pull ends as cancelled only once the link
  // gives up.
  EXPECT_EQ(SendCommand(handle_, kCommandCancelContentsTransfer, 0), 0u);
  ASSERT_TRUE(callback_.waitFor("transfer", DzErrorCode::Contents_Transfer_Cancel, 120)) << callback_.describe();
  EXPECT_TRUE(callback_.saw("warning", DzWarningCode::ContentsTransferCancel_Success)) << callback_.describe();
  EXPECT_FALSE(callback_.saw("transfer", DzWarningCode::ContentsTransfer_Complete));
  EXPECT_TRUE(fs::is_empty(staging_)) << "a partial file was left behind";
}

}  // namespace
