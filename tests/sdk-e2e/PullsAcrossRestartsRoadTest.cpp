// Pulls and the end of the connection that carries them, through the SDK
// core's exported functions against the simulated camera on loopback: every
// pull the core accepted ends with exactly one end report, whether its
// connection is restarted from outside, from inside a transfer callback, or
// its session is released; and a pull asked after a restart runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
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

constexpr std::uint32_t kContentsTransferStatus = 0x0726;
constexpr int kWaitSeconds = 120;

bool isEndReport(std::uint32_t code) {
  return code != DzWarningCode::ContentsTransfer_Start;
}

// Records the transfer reports per content handle, and the connections'
// reports, and runs the test's act from inside a transfer report.
class PullRecorder final : public IDeviceCallback {
 public:
  void OnConnected(DeviceConnectionVersioin) override { note([&] { ++connected_; }); }
  void OnDisconnected(std::uint32_t) override {}
  void OnPropertyChanged() override {}
  void OnPropertyChangedCodes(std::uint32_t count, std::uint32_t* codes) override {
    if (std::find(codes, codes + count, kContentsTransferStatus) != codes + count) note([&] { ++statusChanges_; });
  }
  void OnNotifyContentsTransfer(std::uint32_t notify, std::uint32_t content, char*) override {
    std::function<void()> act;
    note([&] {
      reports_[content].push_back(notify);
      if (actOn_ && actOn_(notify, content)) {
        act = std::move(act_);
        actOn_ = nullptr;
      }
    });
    if (act) act();
  }
  void OnWarning(std::uint32_t) override {}
  void OnWarningExt(std::uint32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  void OnError(std::uint32_t) override {}

  // Runs act once, from inside the first transfer report that `when` picks.
  void actOnce(std::function<bool(std::uint32_t notify, std::uint32_t content)> when, std::function<void()> act) {
    std::lock_guard lock(mutex_);
    actOn_ = std::move(when);
    act_ = std::move(act);
  }
  bool waitForConnections(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(kWaitSeconds), [&] { return connected_ >= count; });
  }
  // Waits until the session's contents-transfer status is 1 (pulls accepted).
  bool waitUntilReady(DzDeviceHandle handle) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
    for (;;) {
      int seen = 0;
      {
        std::lock_guard lock(mutex_);
        seen = statusChanges_;
      }
      if (status(handle) == 1) return true;
      std::unique_lock lock(mutex_);
      if (!changed_.wait_until(lock, deadline, [&] { return statusChanges_ != seen; })) return false;
    }
  }
  bool waitForReport(std::uint32_t content, std::function<bool(std::uint32_t)> which) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(kWaitSeconds), [&] {
      const auto& list = reports_[content];
      return std::any_of(list.begin(), list.end(), which);
    });
  }
  bool waitForEnd(std::uint32_t content) { return waitForReport(content, isEndReport); }
  std::vector<std::uint32_t> reportsOf(std::uint32_t content) {
    std::lock_guard lock(mutex_);
    return reports_[content];
  }
  int endReportsOf(std::uint32_t content) {
    const auto list = reportsOf(content);
    return static_cast<int>(std::count_if(list.begin(), list.end(), isEndReport));
  }
  void forget() {
    std::lock_guard lock(mutex_);
    reports_.clear();
  }

 private:
  static std::uint64_t status(DzDeviceHandle handle) {
    const std::uint32_t codes[] = {kContentsTransferStatus};
    DzDeviceProperty* properties = nullptr;
    std::int32_t count = 0;
    std::uint64_t value = 0;
    if (GetSelectDeviceProperties(handle, 1, codes, &properties, &count) == 0 && count == 1) {
      value = properties[0].GetCurrentValue();
    }
    if (properties) ReleaseDeviceProperties(handle, properties);
    return value;
  }
  template <class Fn>
  void note(Fn&& fn) {
    std::lock_guard lock(mutex_);
    fn();
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  int connected_ = 0;
  int statusChanges_ = 0;
  std::map<std::uint32_t, std::vector<std::uint32_t>> reports_;
  std::function<bool(std::uint32_t, std::uint32_t)> actOn_;
  std::function<void()> act_;
};

std::string text(const std::vector<std::uint32_t>& codes) {
  std::string out;
  char hex[16];
  for (std::uint32_t code : codes) {
    std::snprintf(hex, sizeof hex, "0x%X ", code);
    out += hex;
  }
  return out;
}

class PullsAcrossRestartsRoad : public SimulatedCameraRoad {
 protected:
  // Files of several pieces, so that a pull is still running when the test
  // acts on it.
  std::vector<std::string> cameraOptions() const override { return {"--file-size", "6291456"}; }

  // Connects a new session and waits until it accepts pulls.
  void open() {
    callback_ = recorders_.emplace_back(std::make_unique<PullRecorder>()).get();
    ASSERT_EQ(connectNew(*callback_, handle_), 0u);
    ASSERT_TRUE(callback_->waitForConnections(1));
    ASSERT_NO_FATAL_FAILURE(ready());
  }
  // Waits until the connection accepts pulls and lists the card as the
  // application does before pulling; the content handles are in contents_.
  void ready() {
    ASSERT_TRUE(callback_->waitUntilReady(handle_));
    DzMtpFolderInfo* folders = nullptr;
    std::uint32_t folderCount = 0;
    ASSERT_EQ(GetDateFolderList(handle_, &folders, &folderCount), 0u);
    ASSERT_GE(folderCount, 1u);
    const std::uint32_t folder = folders[0].GetHandle();
    ReleaseDateFolderList(handle_, folders);
    std::uint32_t* handles = nullptr;
    std::uint32_t count = 0;
    ASSERT_EQ(GetContentsHandleList(handle_, folder, &handles, &count), 0u);
    contents_.assign(handles, handles + count);
    ReleaseContentsHandleList(handle_, handles);
    ASSERT_GE(contents_.size(), 2u);
    for (std::uint32_t content : contents_) {
      DzMtpContentsInfo details;
      ASSERT_EQ(GetContentsDetailInfo(handle_, content, &details), 0u);
    }
    ASSERT_EQ(SetDeviceSetting(handle_, DzSettingKey_PartialTransferSize, 1), 0u);
  }
  // Exactly one end report; a pull that never started was cancelled.
  ::testing::AssertionResult endedOnce(std::uint32_t content) {
    const auto reports = callback_->reportsOf(content);
    const bool started = !reports.empty() && reports.front() == DzWarningCode::ContentsTransfer_Start;
    const bool once = callback_->endReportsOf(content) == 1;
    const bool cancelled = reports == std::vector<std::uint32_t>{DzErrorCode::Contents_Transfer_Cancel};
    if (once && (started || cancelled)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "content " << content << ": " << text(reports);
  }
  DzError restart() {
    return Connect(nullptr, callback_, &handle_, DzSdkControlMode_ContentsTransfer, 0, SimulatedCamera::kUser,
                   SimulatedCamera::kPassword, fingerprint_.data(), static_cast<std::uint32_t>(fingerprint_.size()),
                   nullptr);
  }
  // The transfer thread restarts the session from inside the first report
  // `notify` of the pull of `content`.
  void restartFromInsideTheReport(std::uint32_t content, std::uint32_t notify) {
    callback_->actOnce(
        [content, notify](std::uint32_t reported, std::uint32_t of) { return of == content && reported == notify; },
        [this] {
          Disconnect(handle_);
          restart();
        });
  }
  DzError pull(std::uint32_t content) {
    const fs::path folder = root_ / "pulled";
    return PullContentsFile(handle_, content, 0, folder.c_str(), nullptr);
  }

  // Each session's callback object, kept until the core has ended.
  std::vector<std::unique_ptr<PullRecorder>> recorders_;
  PullRecorder* callback_ = nullptr;
  DzDeviceHandle handle_ = 0;
  std::vector<std::uint32_t> contents_;
};

// A pull under way and one queued behind it, then the connection ends: each
// of the two ends with exactly one end report, the queued one (unless it had
// started) as cancelled; from outside the callbacks, before the call returns.
enum class Ending { RestartFromOutside, RestartFromTheCompleteReport, ReleaseDevice };

struct EndingCase {
  const char* name;
  Ending ending;
  int rounds;
};

const EndingCase kEndingCases[] = {
    {"a restart from outside", Ending::RestartFromOutside, 12},
    {"a restart from inside the first pull's Complete report", Ending::RestartFromTheCompleteReport, 12},
    {"ReleaseDevice", Ending::ReleaseDevice, 8},
};

TEST_F(PullsAcrossRestartsRoad, EveryAcceptedPullEndsWithExactlyOneReport) {
  for (const EndingCase& ending : kEndingCases) {
    SCOPED_TRACE(ending.name);
    ASSERT_NO_FATAL_FAILURE(open());
    int connections = 1;
    for (int round = 0; round < ending.rounds; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      callback_->forget();
      const std::uint32_t running = contents_[0];
      const std::uint32_t queued = contents_[1];
      if (ending.ending == Ending::RestartFromTheCompleteReport) {
        restartFromInsideTheReport(running, DzWarningCode::ContentsTransfer_Complete);
      }
      ASSERT_EQ(pull(running), 0u);
      ASSERT_EQ(pull(queued), 0u);
      if (ending.ending == Ending::RestartFromTheCompleteReport) {
        ASSERT_TRUE(callback_->waitForEnd(queued)) << text(callback_->reportsOf(queued));
      } else {
        ASSERT_TRUE(callback_->waitForReport(
            running, [](std::uint32_t code) { return code == DzWarningCode::ContentsTransfer_Start; }));
        if (ending.ending == Ending::RestartFromOutside) {
          ASSERT_EQ(Disconnect(handle_), 0u);
          ASSERT_EQ(restart(), 0u);
        } else {
          ASSERT_EQ(ReleaseDevice(handle_), 0u);
        }
        // The ended connection's pulls were heard before the call returned.
        EXPECT_TRUE(endedOnce(running));
        EXPECT_TRUE(endedOnce(queued));
      }
      if (ending.ending == Ending::ReleaseDevice) {
        EXPECT_EQ(ReleaseDevice(handle_), DzErrorCode::Generic_InvalidHandle);
        ASSERT_NO_FATAL_FAILURE(open());
        connections = 1;
        continue;
      }
      ASSERT_TRUE(callback_->waitForConnections(++connections));
      ASSERT_TRUE(callback_->waitForEnd(running));
      EXPECT_TRUE(endedOnce(running));
      EXPECT_TRUE(endedOnce(queued));
      ASSERT_NO_FATAL_FAILURE(ready());
      if (HasFailure()) break;
    }
    ASSERT_EQ(ReleaseDevice(handle_), 0u);
  }
}

// The transfer thread restarts its own session from the Start report of a
// pull: that pull carries on over the new connection and ends with one end
// report, and the pull the application asks for next runs (it is not
// answered as cancelled by what became of the carried-on one).
TEST_F(PullsAcrossRestartsRoad, APullAskedAfterARestartFromATransferReportRuns) {
  constexpr int kRounds = 12;
  ASSERT_NO_FATAL_FAILURE(open());
  int spoiled = 0;
  std::string firstSpoiled;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    callback_->forget();
    const std::uint32_t carried = contents_[round % 2];
    const std::uint32_t next = contents_[1 - round % 2];
    restartFromInsideTheReport(carried, DzWarningCode::ContentsTransfer_Start);
    ASSERT_EQ(pull(carried), 0u);
    ASSERT_TRUE(callback_->waitForConnections(round + 2));
    ASSERT_TRUE(callback_->waitForEnd(carried)) << text(callback_->reportsOf(carried));
    ASSERT_NO_FATAL_FAILURE(ready());
    EXPECT_EQ(callback_->endReportsOf(carried), 1) << text(callback_->reportsOf(carried));

    ASSERT_EQ(pull(next), 0u);
    ASSERT_TRUE(callback_->waitForEnd(next));
    const auto reports = callback_->reportsOf(next);
    if (reports != std::vector<std::uint32_t>{DzWarningCode::ContentsTransfer_Start,
                                              DzWarningCode::ContentsTransfer_Complete}) {
      ++spoiled;
      if (firstSpoiled.empty()) {
        firstSpoiled = "round " + std::to_string(round) + ": carried " + text(callback_->reportsOf(carried)) +
                       "next " + text(reports);
      }
    }
  }
  EXPECT_EQ(spoiled, 0) << "of " << kRounds << " rounds; the first: " << firstSpoiled;
  EXPECT_EQ(ReleaseDevice(handle_), 0u);
}

}  // namespace
