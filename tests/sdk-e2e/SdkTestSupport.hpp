#pragma once
// Shared pieces of the SDK end-to-end tests: a callback that records what a
// session reports, and the simulated camera's fixed identity.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "camera-sdk/include/DZSDK/DzSDK.hpp"

namespace sdk_e2e {

inline constexpr std::uint32_t kLoopback = 0x0100007F;
inline constexpr std::uint32_t kModelCodeOfSimulatedCamera = 7;  // VCE-7M4
inline constexpr std::uint8_t kSimulatedMac[6] = {0x02, 0x00, 0x5E, 0x10, 0x00, 0x01};

// Ends the test program when what it guards has not finished long after it
// should have: a call that hangs must fail the run, not hold it for ever.
class Watchdog {
 public:
  explicit Watchdog(std::string what, int seconds = 120)
      : what_(std::move(what)), thread_([this, seconds] {
          std::unique_lock lock(mutex_);
          if (done_.wait_for(lock, std::chrono::seconds(seconds), [this] { return finished_; })) return;
          std::fprintf(stderr, "Watchdog: %s did not finish within %d s\n", what_.c_str(), seconds);
          std::abort();
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    done_.notify_all();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  const std::string what_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread thread_;  // last: starts once the rest is ready
};

// Records what the session reports; waits are bounded in real time.
class RecordingCallback final : public DZSDK::IDeviceCallback {
 public:
  void OnConnected(DZSDK::DeviceConnectionVersioin) override {
    note("connected", 0);
    std::function<void()> act;
    {
      std::lock_guard lock(mutex_);
      if (actsLeft_ > 0) {
        --actsLeft_;
        act = act_;
      }
    }
    if (act) act();
  }
  void OnDisconnected(std::uint32_t error) override { note("disconnected", error); }
  void OnPropertyChanged() override {}
  void OnPropertyChangedCodes(std::uint32_t, std::uint32_t*) override {}
  void OnNotifyContentsTransfer(std::uint32_t notify, std::uint32_t, char* fileName) override {
    std::lock_guard lock(mutex_);
    if (fileName) path_ = fileName;
    events_.emplace_back("transfer", notify);
    changed_.notify_all();
  }
  void OnWarning(std::uint32_t warning) override { note("warning", warning); }
  void OnWarningExt(std::uint32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  void OnError(std::uint32_t error) override { note("error", error); }

  // kind "" matches any kind; code ~0u any code.
  bool waitFor(const std::string& kind, std::uint32_t code = ~0u, int seconds = 30) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(seconds), [&] { return seen(kind, code); });
  }
  // Waits until the pull under way ends one way or the other (completed,
  // failed or cancelled, or the session went away) and answers how: a failed
  // pull fails its test at once instead of at the deadline.
  std::optional<std::uint32_t> waitForTransferEnd(int seconds) {
    std::unique_lock lock(mutex_);
    std::optional<std::uint32_t> end;
    changed_.wait_for(lock, std::chrono::seconds(seconds), [&] {
      for (const auto& [k, c] : events_) {
        const bool ended = (k == "transfer" && (c == DZSDK::DzWarningCode::ContentsTransfer_Complete ||
                                                c == DZSDK::DzErrorCode::Contents_Transfer_Unsuccess ||
                                                c == DZSDK::DzErrorCode::Contents_Transfer_Cancel)) ||
                           k == "disconnected";
        if (ended) {
          end = c;
          return true;
        }
      }
      return false;
    });
    return end;
  }
  bool saw(const std::string& kind, std::uint32_t code = ~0u) {
    std::lock_guard lock(mutex_);
    return seen(kind, code);
  }
  // Runs act from inside each of the next `times` OnConnected, on the core's
  // thread that reports it.
  void actOnConnected(int times, std::function<void()> act) {
    std::lock_guard lock(mutex_);
    actsLeft_ = times;
    act_ = std::move(act);
  }
  // Puts the caller's own note among the reports (say, "a call returned
  // here") and answers its place.
  std::size_t mark(const char* kind) {
    std::lock_guard lock(mutex_);
    events_.emplace_back(kind, 0);
    return events_.size() - 1;
  }
  // Waits for a report of kind after place `from`.
  bool waitForAfter(std::size_t from, const std::string& kind, int seconds = 30) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(seconds), [&] {
      for (std::size_t i = from + 1; i < events_.size(); ++i) {
        if (events_[i].first == kind) return true;
      }
      return false;
    });
  }
  // The reports from place `from` on, in the order they came.
  std::vector<std::pair<std::string, std::uint32_t>> eventsFrom(std::size_t from) {
    std::lock_guard lock(mutex_);
    if (from >= events_.size()) return {};
    return {events_.begin() + static_cast<std::ptrdiff_t>(from), events_.end()};
  }
  std::string path() {
    std::lock_guard lock(mutex_);
    return path_;
  }
  std::string describe() {
    std::lock_guard lock(mutex_);
    std::string text;
    for (const auto& [k, c] : events_) text += k + ":" + std::to_string(c) + " ";
    return text;
  }

 private:
  bool seen(const std::string& kind, std::uint32_t code) const {
    for (const auto& [k, c] : events_) {
      if ((kind.empty() || k == kind) && (code == ~0u || c == code)) return true;
    }
    return false;
  }
  void note(const char* kind, std::uint32_t code) {
    std::lock_guard lock(mutex_);
    events_.emplace_back(kind, code);
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, std::uint32_t>> events_;
  std::string path_;
  int actsLeft_ = 0;
  std::function<void()> act_;
};

// Runs one call from inside OnConnected, on one of the core's own threads,
// and keeps what it answered for the test to wait for.
template <class Result>
class ActingOnConnect final : public DZSDK::IDeviceCallback {
 public:
  explicit ActingOnConnect(std::function<Result()> act) : act_(std::move(act)) {}
  void OnConnected(DZSDK::DeviceConnectionVersioin) override {
    const Result result = act_();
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

  std::optional<Result> waitForResult() {
    std::unique_lock lock(mutex_);
    done_.wait_for(lock, std::chrono::seconds(30), [&] { return result_.has_value(); });
    return result_;
  }

 private:
  const std::function<Result()> act_;
  std::mutex mutex_;
  std::condition_variable done_;
  std::optional<Result> result_;
};

}  // namespace sdk_e2e
