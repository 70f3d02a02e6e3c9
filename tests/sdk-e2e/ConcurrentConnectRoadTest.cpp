// Many callers of the SDK core's exported functions at once, all aimed at one
// simulated camera on loopback: whatever the interleaving, a camera has at
// most one session, every Connect answers one of its three outcomes, and
// Release leaves no thread of the core running and no callback to come.

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "camera-sdk/include/DZSDK/DzSDK.hpp"
#include "plugins/ptp-ip/tests/SimulatedCamera.hpp"
#include "tests/sdk-e2e/SdkTestSupport.hpp"

using ptpip::plugin::testing::SimulatedCamera;
using namespace DZSDK;
using namespace sdk_e2e;
namespace fs = std::filesystem;

namespace {

constexpr int kCallers = 8;
constexpr int kConnectsPerCaller = 20;

std::size_t processThreadCount() {
  std::size_t count = 0;
  if (DIR* tasks = ::opendir("/proc/self/task")) {
    while (const dirent* entry = ::readdir(tasks)) {
      if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(tasks);
  }
  return count;
}

// Counts every callback, and those that arrive once the SDK was released.
class CountingCallback final : public IDeviceCallback {
 public:
  void OnConnected(DeviceConnectionVersioin) override { note(); }
  void OnDisconnected(std::uint32_t) override { note(); }
  void OnPropertyChanged() override { note(); }
  void OnPropertyChangedCodes(std::uint32_t, std::uint32_t*) override { note(); }
  void OnNotifyContentsTransfer(std::uint32_t, std::uint32_t, char*) override { note(); }
  void OnWarning(std::uint32_t) override { note(); }
  void OnWarningExt(std::uint32_t, std::int32_t, std::int32_t, std::int32_t) override { note(); }
  void OnError(std::uint32_t) override { note(); }

  void markReleased() { released_.store(true); }
  int afterRelease() const { return afterRelease_.load(); }

 private:
  void note() {
    if (released_.load()) afterRelease_.fetch_add(1);
  }
  std::atomic<bool> released_{false};
  std::atomic<int> afterRelease_{0};
};

// Releases the session it hears of from inside OnConnected, on the session's
// own worker thread.
class ReleasingOnConnect final : public IDeviceCallback {
 public:
  explicit ReleasingOnConnect(const DzDeviceHandle* handle) : handle_(handle) {}
  void OnConnected(DeviceConnectionVersioin) override {
    const DzError result = ReleaseDevice(*handle_);
    std::lock_guard lock(mutex_);
    result_ = result;
    done_.notify_all();
  }
  void OnDisconnected(std::uint32_t) override {}
  void OnPropertyChanged() override {}
  void OnPropertyChangedCodes(std::uint32_t, std::uint32_t*) override {}
  void OnNotifyContentsTransfer(std::uint32_t, std::uint32_t, char*) override {}
  void OnWarning(std::uint32_t) override {}
  void OnWarningExt(std::uint32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  void OnError(std::uint32_t) override {}

  std::optional<DzError> waitForRelease() {
    std::unique_lock lock(mutex_);
    done_.wait_for(lock, std::chrono::seconds(30), [&] { return result_.has_value(); });
    return result_;
  }

 private:
  const DzDeviceHandle* handle_;
  std::mutex mutex_;
  std::condition_variable done_;
  std::optional<DzError> result_;
};

class ConcurrentConnectRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sdk-concurrent-XXXXXX";
    root_ = ::mkdtemp(pattern);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    camera_ = std::make_unique<SimulatedCamera>(VUVA_CAMERA_SIM_PATH, root_ / "state", std::vector<std::string>{"--generate", "4"});
    ASSERT_TRUE(camera_->ready()) << camera_->readyLine();
    // A first thread makes the runtime's own helpers (ThreadSanitizer's
    // background thread) exist before the count is taken.
    std::thread([] {}).join();
    threadsBefore_ = processThreadCount();
    ASSERT_TRUE(Init(0));
    ASSERT_EQ(CreateCameraObjectInfoEthernetConnection(&info_, kModelCodeOfSimulatedCamera, kLoopback, kSimulatedMac, 1),
              0u);
    info_->SetDestinationPortNumber(0, camera_->sshPort());
    char buffer[128] = {};
    std::uint32_t size = 0;
    ASSERT_EQ(GetFingerprint(info_, buffer, &size), 0u);
    fingerprint_.assign(buffer, size);
  }
  void TearDown() override {
    if (info_) info_->Release();
    Release();
    camera_.reset();
    std::error_code error;
    fs::remove_all(root_, error);
  }

  DzError connect(DzDeviceHandle& handle) {
    handle = 0;
    return Connect(info_, &callback_, &handle, DzSdkControlMode_ContentsTransfer, 0, SimulatedCamera::kUser,
                   SimulatedCamera::kPassword, fingerprint_.data(), static_cast<std::uint32_t>(fingerprint_.size()),
                   nullptr);
  }

  // Runs body(caller) on kCallers threads released at the same instant.
  template <typename Body>
  void onAllCallersAtOnce(Body body) {
    std::latch start(kCallers);
    std::vector<std::thread> callers;
    for (int caller = 0; caller < kCallers; ++caller) {
      callers.emplace_back([&, caller] {
        start.arrive_and_wait();
        body(caller);
      });
    }
    for (auto& thread : callers) thread.join();
  }

  // Waits until the process is back to the threads it had before Init, or
  // the deadline passes; answers the last count seen.
  std::size_t threadsAfterRelease() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::size_t count = processThreadCount();
    while (count > threadsBefore_ && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
      count = processThreadCount();
    }
    return count;
  }

  fs::path root_;
  std::unique_ptr<SimulatedCamera> camera_;
  IDzCameraObjectInfo* info_ = nullptr;
  std::string fingerprint_;
  CountingCallback callback_;
  std::size_t threadsBefore_ = 0;
};

bool isConnectOutcome(DzError code) {
  return code == DzErrorCode::None || code == DzWarningCode::Connect_Already || code == DzErrorCode::Connect_FailBusy;
}

bool isHandleValid(DzDeviceHandle handle) {
  // SetSaveInfo needs nothing but a valid handle.
  return SetSaveInfo(handle, "/tmp", "", -1) != DzErrorCode::Generic_InvalidHandle;
}

// A second Connect while the first session still connects answers busy and
// leaves the first session in place.
TEST_F(ConcurrentConnectRoad, SecondConnectWhileTheFirstConnectsIsBusyAndReplacesNothing) {
  DzDeviceHandle first = 0;
  ASSERT_EQ(connect(first), 0u);
  DzDeviceHandle second = 0;
  const DzError again = connect(second);
  EXPECT_TRUE(again == DzErrorCode::Connect_FailBusy || again == DzWarningCode::Connect_Already) << std::hex << again;
  if (again == DzWarningCode::Connect_Already) {
    EXPECT_EQ(second, first);
  }
  EXPECT_EQ(Disconnect(first), 0u);
  EXPECT_EQ(ReleaseDevice(first), 0u);
  ASSERT_TRUE(Release());
  callback_.markReleased();
  EXPECT_EQ(threadsAfterRelease(), threadsBefore_);
  EXPECT_EQ(callback_.afterRelease(), 0);
}

TEST_F(ConcurrentConnectRoad, ManyCallersConnectingToOneCameraShareOneSessionAndReleaseEndsEveryThread) {
  // All callers connect at once: one of them makes the session, the others
  // are told it is busy or already connected.
  std::mutex mutex;
  std::vector<DzError> outcomes;
  std::vector<std::vector<DzDeviceHandle>> handles(kCallers);
  onAllCallersAtOnce([&](int caller) {
    for (int i = 0; i < kConnectsPerCaller; ++i) {
      DzDeviceHandle handle = 0;
      const DzError result = connect(handle);
      if (handle != 0) handles[caller].push_back(handle);
      std::lock_guard lock(mutex);
      outcomes.push_back(result);
    }
  });
  std::set<DzDeviceHandle> distinct;
  for (const auto& mine : handles) distinct.insert(mine.begin(), mine.end());
  int valid = 0;
  for (DzDeviceHandle handle : distinct) valid += isHandleValid(handle) ? 1 : 0;
  EXPECT_LE(valid, 1) << "sessions made: " << distinct.size();
  for (DzError result : outcomes) EXPECT_TRUE(isConnectOutcome(result)) << std::hex << result;

  // Then each caller releases what it was given while the others connect and
  // release too.
  std::vector<DzError> releases;
  onAllCallersAtOnce([&](int caller) {
    for (DzDeviceHandle handle : handles[caller]) {
      const DzError released = ReleaseDevice(handle);
      DzDeviceHandle again = 0;
      const DzError result = connect(again);
      const DzError releasedAgain = again != 0 ? ReleaseDevice(again) : DzErrorCode::None;
      std::lock_guard lock(mutex);
      releases.push_back(released);
      releases.push_back(releasedAgain);
      outcomes.push_back(result);
    }
  });
  for (DzError result : outcomes) EXPECT_TRUE(isConnectOutcome(result)) << std::hex << result;
  for (DzError result : releases) {
    EXPECT_TRUE(result == DzErrorCode::None || result == DzErrorCode::Generic_InvalidHandle) << std::hex << result;
  }

  ASSERT_TRUE(Release());
  callback_.markReleased();
  EXPECT_EQ(threadsAfterRelease(), threadsBefore_);
  EXPECT_EQ(callback_.afterRelease(), 0);
}

// The session a caller releases from inside its own callback ends too, and
// Release leaves none of its threads behind.
TEST_F(ConcurrentConnectRoad, ReleasingFromInsideACallbackLeavesNoThreadAfterRelease) {
  DzDeviceHandle handle = 0;
  ReleasingOnConnect releasing(&handle);
  ASSERT_EQ(Connect(info_, &releasing, &handle, DzSdkControlMode_ContentsTransfer, 0, SimulatedCamera::kUser,
                    SimulatedCamera::kPassword, fingerprint_.data(), static_cast<std::uint32_t>(fingerprint_.size()),
                    nullptr),
            0u);
  EXPECT_EQ(releasing.waitForRelease(), std::optional<DzError>(DzErrorCode::None));
  EXPECT_FALSE(isHandleValid(handle));
  ASSERT_TRUE(Release());
  EXPECT_EQ(threadsAfterRelease(), threadsBefore_);
}

}  // namespace
