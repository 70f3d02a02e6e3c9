// The application's road through the SDK core's exported functions: connect
// in contents-transfer mode to the simulated camera, list the card and pull
// a file, which must arrive byte for byte.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "camera-sdk/include/DZSDK/DzSDK.hpp"
#include "plugins/ptp-ip/tests/SimulatedCamera.hpp"
#include "tests/sdk-e2e/SdkTestSupport.hpp"

using ptpip::plugin::testing::SimulatedCamera;
namespace fs = std::filesystem;
using namespace DZSDK;

namespace {

using sdk_e2e::kLoopback;
using sdk_e2e::kModelCodeOfSimulatedCamera;
using sdk_e2e::kSimulatedMac;
using Callback = sdk_e2e::RecordingCallback;

// Drives the SDK core's exported functions against a simulated camera process started per test in
// a fresh temporary directory. Each test builds camera info for loopback, points it at the
// camera's SSH port, fetches the fingerprint and connects. The first test lists the card and pulls
// the one file, checking it byte for byte against what SetUp wrote. The others turn the camera off
// over a remote-control session, and release a handle while three threads keep calling on it.
std::vector<char> readAll(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class ContentsTransferRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/sdk-e2e-XXXXXX";
    root_ = ::mkdtemp(pattern);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    fs::create_directories(root_ / "card" / "2024-05-01");
    // A fixed seed makes the file's bytes the same on every run.
    std::mt19937 random(7);
    // 3 MiB plus 17 bytes gives 3145745 bytes, a size that is not a whole number of MiB.
    original_.resize(3 * 1024 * 1024 + 17);
    for (char& c : original_) c = static_cast<char>(random());
    std::ofstream(root_ / "card" / "2024-05-01" / "DSC00001.JPG", std::ios::binary)
        .write(original_.data(), static_cast<std::streamsize>(original_.size()));
    // The camera serves the card directory written above, so it must be created after the file
    // exists.
    camera_ = std::make_unique<SimulatedCamera>(VUVA_CAMERA_SIM_PATH, root_ / "state",
                                                std::vector<std::string>{"--card", (root_ / "card").string()});
    ASSERT_TRUE(camera_->ready());
    // Init runs only once the camera answers, so no test connects to a camera that is still
    // starting.
    ASSERT_TRUE(Init(0));
  }
  void TearDown() override {
    // The SDK is released before the camera stops, and the root is removed last; the error_code
    // overload keeps a failed removal from throwing.
    Release();
    camera_.reset();
    std::error_code error;
    fs::remove_all(root_, error);
  }

  std::uint64_t contentsTransferStatus(DzDeviceHandle handle) {
    const std::uint32_t codes[] = {0x0726};
    DzDeviceProperty* properties = nullptr;
    std::int32_t count = 0;
    std::uint64_t value = 0;
    // The value is read only when the call succeeds and returns exactly one property; otherwise 0
    // is returned, which the polling loops treat as not ready.
    if (GetSelectDeviceProperties(handle, 1, codes, &properties, &count) == 0 && count == 1) {
      value = properties[0].GetCurrentValue();
    }
    ReleaseDeviceProperties(handle, properties);
    return value;
  }

  fs::path root_;
  std::vector<char> original_;
  std::unique_ptr<SimulatedCamera> camera_;
};

TEST_F(ContentsTransferRoad, ListsTheCardAndPullsAFileByteForByte) {
  IDzCameraObjectInfo* info = nullptr;
  ASSERT_EQ(CreateCameraObjectInfoEthernetConnection(&info, kModelCodeOfSimulatedCamera, kLoopback, kSimulatedMac, 1),
            0u);
  // Port slot 0 gets the camera's SSH port, which differs on each run.
  info->SetDestinationPortNumber(0, camera_->sshPort());
  char fingerprint[128] = {};
  std::uint32_t fingerprintSize = 0;
  // The fingerprint is read into a 128-byte buffer and passed back to Connect with its size.
  ASSERT_EQ(GetFingerprint(info, fingerprint, &fingerprintSize), 0u);

  Callback callback;
  DzDeviceHandle handle = 0;
  ASSERT_EQ(Connect(info, &callback, &handle, DzSdkControlMode_ContentsTransfer, 0, SimulatedCamera::kUser,
                    SimulatedCamera::kPassword, fingerprint, fingerprintSize, nullptr),
            0u);
  ASSERT_NE(handle, 0);
  ASSERT_TRUE(callback.waitFor("connected")) << callback.describe();

  // The same camera again: its connected session answers.
  DzDeviceHandle again = 0;
  // The same info while the session is connected answers Connect_Already and gives back the
  // existing handle instead of opening a second session.
  EXPECT_EQ(Connect(info, &callback, &again, DzSdkControlMode_ContentsTransfer, 0, SimulatedCamera::kUser,
                    SimulatedCamera::kPassword, fingerprint, fingerprintSize, nullptr),
            DzWarningCode::Connect_Already);
  EXPECT_EQ(again, handle);

  // Polls every 20 ms for up to 30 s until the status property reads 1; the assertion after the
  // loop reads it again, so a timeout fails with the callback's record.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (contentsTransferStatus(handle) != 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(contentsTransferStatus(handle), 1u) << callback.describe();

  DzMtpFolderInfo* folders = nullptr;
  std::uint32_t folderCount = 0;
  ASSERT_EQ(GetDateFolderList(handle, &folders, &folderCount), 0u);
  ASSERT_EQ(folderCount, 1u);
  EXPECT_STREQ(folders[0].GetFolderName(), "2024-05-01");
  const std::uint32_t folder = folders[0].GetHandle();
  // The folder handle is copied out before the list is released.
  ReleaseDateFolderList(handle, folders);

  std::uint32_t* contents = nullptr;
  std::uint32_t contentCount = 0;
  ASSERT_EQ(GetContentsHandleList(handle, folder, &contents, &contentCount), 0u);
  ASSERT_EQ(contentCount, 1u);
  const std::uint32_t content = contents[0];
  ReleaseContentsHandleList(handle, contents);

  DzMtpContentsInfo details;
  ASSERT_EQ(GetContentsDetailInfo(handle, content, &details), 0u);
  EXPECT_STREQ(details.GetFileName(), "DSC00001.JPG");
  EXPECT_EQ(details.GetContentSize(), original_.size());

  // With partial transfer size 1 the 3 MiB file is fetched in pieces.
  ASSERT_EQ(SetDeviceSetting(handle, DzSettingKey_PartialTransferSize, 1), 0u);
  const fs::path staging = root_ / "staging";
  fs::create_directories(staging);
  ASSERT_EQ(PullContentsFile(handle, content, 0, staging.c_str(), nullptr), 0u);
  // PullContentsFile only queues the pull; completion comes through the callback, which is given
  // up to 60 s.
  ASSERT_TRUE(callback.waitFor("transfer", DzWarningCode::ContentsTransfer_Complete, 60)) << callback.describe();
  EXPECT_EQ(callback.path(), (staging / "DSC00001.JPG").string());
  EXPECT_TRUE(readAll(callback.path()) == original_);

  EXPECT_EQ(Disconnect(handle), 0u);
  EXPECT_TRUE(callback.waitFor("disconnected")) << callback.describe();
  EXPECT_EQ(ReleaseDevice(handle), 0u);
  // After one successful release the same handle no longer names a session.
  EXPECT_EQ(ReleaseDevice(handle), DzErrorCode::Generic_InvalidHandle);
  info->Release();
}

TEST_F(ContentsTransferRoad, RemoteControlSessionTurnsTheCameraOff) {
  IDzCameraObjectInfo* info = nullptr;
  ASSERT_EQ(CreateCameraObjectInfoEthernetConnection(&info, kModelCodeOfSimulatedCamera, kLoopback, kSimulatedMac, 1),
            0u);
  info->SetDestinationPortNumber(0, camera_->sshPort());
  char fingerprint[128] = {};
  std::uint32_t fingerprintSize = 0;
  ASSERT_EQ(GetFingerprint(info, fingerprint, &fingerprintSize), 0u);
  Callback callback;
  DzDeviceHandle handle = 0;
  ASSERT_EQ(Connect(info, &callback, &handle, DzSdkControlMode_RemoteControl, 0, SimulatedCamera::kUser,
                    SimulatedCamera::kPassword, fingerprint, fingerprintSize, nullptr),
            0u);
  ASSERT_TRUE(callback.waitFor("connected")) << callback.describe();
  // Command 19 is sent with 1, then 0 after 50 ms; the test then expects the camera to go away.
  EXPECT_EQ(SendCommand(handle, 19, 1), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(SendCommand(handle, 19, 0), 0u);
  // The camera goes away; without reconnection the session ends.
  EXPECT_TRUE(callback.waitFor("disconnected", DzErrorCode::Connect_Disconnected, 60)) << callback.describe();
  EXPECT_EQ(ReleaseDevice(handle), 0u);
  info->Release();
}

TEST_F(ContentsTransferRoad, ReleaseRacingOtherCallsOnTheHandleIsSafe) {
  IDzCameraObjectInfo* info = nullptr;
  ASSERT_EQ(CreateCameraObjectInfoEthernetConnection(&info, kModelCodeOfSimulatedCamera, kLoopback, kSimulatedMac, 1),
            0u);
  info->SetDestinationPortNumber(0, camera_->sshPort());
  char fingerprint[128] = {};
  std::uint32_t fingerprintSize = 0;
  ASSERT_EQ(GetFingerprint(info, fingerprint, &fingerprintSize), 0u);
  Callback callback;
  DzDeviceHandle handle = 0;
  ASSERT_EQ(Connect(info, &callback, &handle, DzSdkControlMode_ContentsTransfer, 0, SimulatedCamera::kUser,
                    SimulatedCamera::kPassword, fingerprint, fingerprintSize, nullptr),
            0u);
  ASSERT_TRUE(callback.waitFor("connected")) << callback.describe();

  std::atomic<bool> stop{false};
  std::atomic<int> invalid{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < 3; ++i) {
    // Each of the three threads repeats a folder list and a setting read; only the list result is
    // counted when the handle is invalid.
    callers.emplace_back([&] {
      while (!stop.load()) {
        DzMtpFolderInfo* folders = nullptr;
        std::uint32_t count = 0;
        const std::uint32_t result = GetDateFolderList(handle, &folders, &count);
        if (result == 0) ReleaseDateFolderList(handle, folders);
        std::uint32_t partial = 0;
        GetDeviceSetting(handle, DzSettingKey_PartialTransferSize, &partial);
        if (result == DzErrorCode::Generic_InvalidHandle) ++invalid;
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(ReleaseDevice(handle), 0u);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Waits up to 10 s for three invalid-handle answers from any of the threads; for example, one
  // thread answered invalid three times already meets the count.
  while (invalid.load() < 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Threads are stopped and joined before info is released, so no call runs on a handle after the
  // test ends.
  stop = true;
  for (auto& caller : callers) caller.join();
  EXPECT_GE(invalid.load(), 3) << "a released handle names nothing";
  info->Release();
}

}  // namespace
