#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camera-sdk/core/LjClock.hpp"
#include "camera-sdk/core/LjSDKDevice.hpp"
#include "camera-sdk/include/DZSDK/DzAdaptorPlugin.hpp"
#include "camera-sdk/include/DZSDK/IDeviceConnection.hpp"
#include "plugins/ptp-ip/wire/PtpDatasets.hpp"
#include "tests/support/Eventually.hpp"

namespace dzsdk_test {

// One content of the scripted card.
struct ScriptedContent {
  std::uint32_t handle = 0;
  std::string name;
  std::uint64_t size = 0;
  // Writes bytes [offset, offset + length) of the content; none: zeros.
  std::function<void(std::uint64_t offset, std::uint32_t length, std::uint8_t* out)> fill;
};

// How one plug-in connect answers.
struct ConnectOutcome {
  bool connects = true;
  std::uint32_t error = 0;
  std::uint32_t accepted = 1;
  std::uint32_t rejectReason = 0;
  std::uint32_t proxyVersion = 300;
};

// A camera behind a scripted plug-in connection: the session's plug-in
// entry points reach it through Functions(). Thread-safe: the session calls
// it from its worker, transfer and caller threads.
class ScriptedCamera {
 public:
  ScriptedCamera();
  ~ScriptedCamera();

  // Plug-in entry points bound to the current camera.
  static DZSDK::LjSDKAdaptorManager::ConnectFunctions Functions();
  DZSDK::LjSDKDeviceSetup Setup(std::uint32_t mode, const char* connectionType = "IP", const char* pairing = "",
                                std::uint32_t ssh = 0);

  // Scripts.
  std::mutex mutex;
  std::deque<ConnectOutcome> connectScript;  // empty: connects
  ConnectOutcome defaultOutcome;
  std::vector<ptpip::PropertyRecord> properties;
  std::uint32_t propertyError = 0;  // non-zero: property reads fail with it
  int failingPropertyReads = -1;    // reads left to fail; -1 without limit
  std::vector<std::pair<std::uint32_t, std::u16string>> folders;
  std::map<std::uint32_t, std::vector<std::uint32_t>> folderContents;
  std::map<std::uint32_t, ScriptedContent> contents;
  std::uint32_t bodyError = 0;
  std::uint64_t failBodyAtOffset = ~0ull;  // a read at or past this offset fails
  std::function<void(std::uint64_t offset)> onBodyRead;  // runs before each read
  // Set: answers reads in place of the fill, as a network plug-in does: puts
  // bytes [offset, offset + length) in out bit by bit, publishing each count
  // in *arrived (release order), and returns the read's result.
  std::function<DZSDK::DzError(std::uint64_t offset, std::uint32_t length, std::uint8_t* out, std::uint32_t* arrived)>
      deliverBody;
  std::vector<std::uint8_t> thumbnail;
  std::uint32_t reportedThumbnailSize = 0;  // non-zero: claimed size
  bool storeAddedOnModeSwitch = true;
  std::map<std::uint16_t, std::uint32_t> commandResults;
  std::vector<std::uint16_t> controlCodes = {0xD301};
  std::uint16_t forwardedPort2 = 0;  // non-zero: SSH forwarding answers

  // Observations.
  std::vector<std::pair<std::uint16_t, std::uint64_t>> sentCommands;
  std::vector<std::uint32_t> modeSwitches;
  std::vector<std::uint16_t> portOffsets;
  std::vector<std::u16string> hostNames;
  int connectCalls = 0;
  int folderListings = 0;
  int bodyReads = 0;
  std::vector<std::uint64_t> bodyOffsets;
  std::atomic<int> liveConnections{0};

  // Sends a camera event to the session, as the plug-in's receiving thread.
  void fire(std::uint16_t code, std::uint32_t p1 = 0, std::uint32_t p2 = 0, std::uint32_t p3 = 0);
  bool hasEventSink();

  std::vector<std::uint8_t> propertyDataset();
  void addContent(std::uint32_t folder, ScriptedContent content);

  // Installed by the connection.
  std::mutex sinkMutex;
  void* sinkContext = nullptr;
  DZSDK::DzEventHandler sink = nullptr;
};

// A clock that only moves when a session thread sleeps; sleeps return at
// once (after yielding), so schedules run without real waiting.
class ManualClock final : public DZSDK::LjClock {
 public:
  std::uint64_t NowMs() override { return now_.load(); }
  bool Sleep(std::uint64_t milliseconds, DZSDK::LjCancelSignal* cancel) override;
  void Advance(std::uint64_t milliseconds) { now_.fetch_add(milliseconds); }

 private:
  std::atomic<std::uint64_t> now_{1000000};
};

// Puts a clock in place for a test's life.
class ScopedClock {
 public:
  explicit ScopedClock(DZSDK::LjClock* clock) { DZSDK::LjClock::SetForTesting(clock); }
  ~ScopedClock() { DZSDK::LjClock::SetForTesting(nullptr); }
};

// Records every callback in arrival order and lets a test wait for one.
class RecordingCallback final : public DZSDK::IDeviceCallback {
 public:
  struct Entry {
    std::string kind;
    std::uint32_t code = 0;
    std::uint32_t handle = 0;
    std::string text;
    std::vector<std::uint32_t> codes;
  };

  void OnConnected(DZSDK::DeviceConnectionVersioin version) override { add("connected", version); }
  void OnDisconnected(std::uint32_t error) override { add("disconnected", error); }
  void OnPropertyChanged() override { add("property"); }
  void OnPropertyChangedCodes(std::uint32_t count, std::uint32_t* codes) override {
    add("codes", count, 0, {}, std::vector<std::uint32_t>(codes, codes + count));
  }
  void OnNotifyContentsTransfer(std::uint32_t notify, std::uint32_t handle, char* fileName) override {
    add("transfer", notify, handle, fileName ? fileName : "");
  }
  void OnWarning(std::uint32_t warning) override { add("warning", warning); }
  void OnWarningExt(std::uint32_t warning, std::int32_t p1, std::int32_t p2, std::int32_t p3) override {
    add("warningExt", warning, 0, {},
        {static_cast<std::uint32_t>(p1), static_cast<std::uint32_t>(p2), static_cast<std::uint32_t>(p3)});
  }
  void OnError(std::uint32_t error) override { add("error", error); }

  // Waits (real time, bounded) until an entry matches; true when one did.
  bool waitFor(const std::function<bool(const Entry&)>& match, int seconds = 20);
  bool waitFor(const std::string& kind, std::uint32_t code, int seconds = 20);
  std::vector<Entry> entries();
  std::vector<Entry> entriesOf(const std::string& kind);
  bool has(const std::string& kind, std::uint32_t code);

 private:
  void add(std::string kind, std::uint32_t code = 0, std::uint32_t handle = 0, std::string text = {},
           std::vector<std::uint32_t> codes = {});
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Entry> entries_;
};

using test_support::eventually;

}  // namespace dzsdk_test
