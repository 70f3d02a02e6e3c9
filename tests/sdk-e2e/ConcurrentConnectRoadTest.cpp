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
#include <fstream>
#include <sstream>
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
#include "tests/sdk-e2e/SimulatedCameraRoad.hpp"

using ptpip::plugin::testing::SimulatedCamera;
using namespace DZSDK;
using namespace sdk_e2e;
namespace fs = std::filesystem;

namespace {

constexpr int kCallers = 8;
constexpr int kConnectsPerCaller = 20;

// The process's threads by kernel id.
std::set<std::string> processThreads() {
  std::set<std::string> threads;
  if (DIR* tasks = ::opendir("/proc/self/task")) {
    while (const dirent* entry = ::readdir(tasks)) {
      if (entry->d_name[0] != '.') threads.insert(entry->d_name);
    }
    ::closedir(tasks);
  }
  return threads;
}

// Whether the kernel has the thread in its exit path (PF_EXITING in the
// flags of its stat line): a thread that was joined may still be listed for
// the moment the kernel takes to reap it, but never without this flag.
bool threadIsExiting(const std::string& tid) {
  std::ifstream stat("/proc/self/task/" + tid + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;  // already reaped
  const auto afterName = line.rfind(')');
  if (afterName == std::string::npos) return false;
  std::istringstream fields(line.substr(afterName + 2));
  std::string state, ppid, pgrp, session, tty, tpgid;
  unsigned long flags = 0;
  fields >> state >> ppid >> pgrp >> session >> tty >> tpgid >> flags;
  constexpr unsigned long kPfExiting = 0x4;
  return (flags & kPfExiting) != 0 || state == "Z" || state == "X";
}

std::string threadName(const std::string& tid) {
  std::ifstream comm("/proc/self/task/" + tid + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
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

class ConcurrentConnectRoad : public SimulatedCameraRoad {
 protected:
  // A first thread makes the runtime's own helpers (ThreadSanitizer's
  // background thread) exist before the count is taken.
  void beforeInit() override {
    std::thread([] {}).join();
    threadsBefore_ = processThreads();
  }

  DzError connect(DzDeviceHandle& handle) { return connectNew(callback_, handle); }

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

  // The threads made since the fixture's start that are still alive right
  // after Release() returned, named; a thread the core joined may only be
  // in the kernel's exit path.
  std::vector<std::string> threadsLeftAfterRelease() const {
    std::vector<std::string> left;
    for (const std::string& tid : processThreads()) {
      if (!threadsBefore_.contains(tid) && !threadIsExiting(tid)) left.push_back(tid + " " + threadName(tid));
    }
    return left;
  }

  CountingCallback callback_;
  std::set<std::string> threadsBefore_;
};

bool isConnectOutcome(DzError code) {
  return code == DzErrorCode::None || code == DzWarningCode::Connect_Already || code == DzErrorCode::Connect_FailBusy;
}

bool isHandleValid(DzDeviceHandle handle) {
  // SetSaveInfo needs nothing but a valid handle.
  return SetSaveInfo(handle, "/tmp", "", -1) != DzErrorCode::Generic_InvalidHandle;
}

// The camera holds its answer to the first connect open until the test lets
// it go, so the second Connect meets a session that is still connecting.
class ConcurrentConnectRoadWithAHeldConnect : public ConcurrentConnectRoad {
 protected:
  std::vector<std::string> cameraOptions() const override {
    return {"--hold-open-session", (root_ / "open-session").string()};
  }
  void letTheConnectGo() { std::ofstream(root_ / "open-session").put('\n'); }
};

// A second Connect while the first session still connects answers busy and
// leaves the first session in place.
TEST_F(ConcurrentConnectRoadWithAHeldConnect, SecondConnectWhileTheFirstConnectsIsBusyAndReplacesNothing) {
  RecordingCallback firstCallback;
  DzDeviceHandle first = 0;
  ASSERT_EQ(connectNew(firstCallback, first), 0u);
  DzDeviceHandle second = 0;
  EXPECT_EQ(connect(second), DzErrorCode::Connect_FailBusy);
  EXPECT_EQ(second, 0);
  letTheConnectGo();
  ASSERT_TRUE(firstCallback.waitFor("connected")) << firstCallback.describe();
  EXPECT_TRUE(isHandleValid(first)) << "the first session was not replaced";
  EXPECT_EQ(Disconnect(first), 0u);
  EXPECT_EQ(ReleaseDevice(first), 0u);
  ASSERT_TRUE(Release());
  callback_.markReleased();
  EXPECT_EQ(threadsLeftAfterRelease(), std::vector<std::string>{});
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
  EXPECT_EQ(threadsLeftAfterRelease(), std::vector<std::string>{});
  EXPECT_EQ(callback_.afterRelease(), 0);
}

// The session a caller releases from inside its own callback ends too, and
// Release leaves none of its threads behind.
TEST_F(ConcurrentConnectRoad, ReleasingFromInsideACallbackLeavesNoThreadAfterRelease) {
  DzDeviceHandle handle = 0;
  // Releases the session from inside OnConnected, on its own worker thread.
  ActingOnConnect<DzError> releasing([&handle] { return ReleaseDevice(handle); });
  ASSERT_EQ(connectNew(releasing, handle), 0u);
  EXPECT_EQ(releasing.waitForResult(), std::optional<DzError>(DzErrorCode::None));
  EXPECT_FALSE(isHandleValid(handle));
  ASSERT_TRUE(Release());
  EXPECT_EQ(threadsLeftAfterRelease(), std::vector<std::string>{});
}

}  // namespace
