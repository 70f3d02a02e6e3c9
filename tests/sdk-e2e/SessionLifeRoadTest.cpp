// The life of one camera's session through the SDK core's exported
// functions, against the simulated camera on loopback: a handle names one
// session and never another, a restart right after Disconnect connects, the
// connection a restart ended is heard before the restart returns and never
// after it, a Release() made from inside a callback ends nothing, and a
// restart that races ReleaseDevice (from inside a callback or from another
// thread) ends with the handle released and every thread ended once.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <latch>
#include <random>
#include <memory>
#include <mutex>
#include <optional>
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

class SessionLifeRoad : public SimulatedCameraRoad {
 protected:
  // A new session (handle 0) or the restart of the session `handle` names.
  DzError connect(DzDeviceHandle& handle, IDeviceCallback& callback, bool restart = false) {
    if (!restart) return connectNew(callback, handle);
    return Connect(nullptr, &callback, &handle, DzSdkControlMode_ContentsTransfer, 0, SimulatedCamera::kUser,
                   SimulatedCamera::kPassword, fingerprint_.data(), static_cast<std::uint32_t>(fingerprint_.size()),
                   nullptr);
  }

  // A callback object for each connection, kept until the core has ended.
  RecordingCallback& newCallback() { return *callbacks_.emplace_back(std::make_unique<RecordingCallback>()); }

  std::vector<std::unique_ptr<RecordingCallback>> callbacks_;
};

// What a handle that no session has any more answers, call by call: each
// must be refused as unknown, never reach the session that exists now.
struct StaleCall {
  const char* name;
  DzError (*call)(DzDeviceHandle handle, IDeviceCallback& callback);
};

const StaleCall kStaleCalls[] = {
    {"GetDeviceSetting",
     [](DzDeviceHandle h, IDeviceCallback&) {
       std::uint32_t value = 0;
       return GetDeviceSetting(h, DzSettingKey_PartialTransferSize, &value);
     }},
    {"SetSaveInfo", [](DzDeviceHandle h, IDeviceCallback&) { return SetSaveInfo(h, "/tmp", "", -1); }},
    {"GetDateFolderList",
     [](DzDeviceHandle h, IDeviceCallback&) {
       DzMtpFolderInfo* folders = nullptr;
       std::uint32_t count = 0;
       return GetDateFolderList(h, &folders, &count);
     }},
    {"Disconnect", [](DzDeviceHandle h, IDeviceCallback&) { return Disconnect(h); }},
    {"ReleaseDevice", [](DzDeviceHandle h, IDeviceCallback&) { return ReleaseDevice(h); }},
    {"Connect (restart)",
     [](DzDeviceHandle h, IDeviceCallback& callback) {
       return Connect(nullptr, &callback, &h, DzSdkControlMode_ContentsTransfer, 0, SimulatedCamera::kUser,
                      SimulatedCamera::kPassword, "SHA256:x", 8, nullptr);
     }},
};

TEST_F(SessionLifeRoad, AReleasedHandleIsNeverGivenOutAgainAndStaysUnknown) {
  std::vector<DzDeviceHandle> released;
  for (int round = 0; round < 20; ++round) {
    RecordingCallback& callback = newCallback();
    DzDeviceHandle handle = 0;
    ASSERT_EQ(connect(handle, callback), 0u) << "round " << round;
    ASSERT_NE(handle, 0);
    ASSERT_TRUE(callback.waitFor("connected")) << "round " << round << ": " << callback.describe();
    for (DzDeviceHandle earlier : released) {
      ASSERT_NE(handle, earlier) << "round " << round << " was given a released handle again";
    }
    // Every earlier handle is unknown, while a session lives that a reused
    // handle would reach.
    for (DzDeviceHandle stale : released) {
      for (const StaleCall& call : kStaleCalls) {
        EXPECT_EQ(call.call(stale, newCallback()), DzErrorCode::Generic_InvalidHandle)
            << "round " << round << ": " << call.name;
      }
    }
    EXPECT_EQ(SetSaveInfo(handle, "/tmp", "", -1), 0u) << "round " << round << ": the live session was ended";
    EXPECT_FALSE(callback.saw("disconnected")) << "round " << round << ": " << callback.describe();
    EXPECT_EQ(Disconnect(handle), 0u);
    ASSERT_TRUE(callback.waitFor("disconnected")) << "round " << round;
    EXPECT_EQ(ReleaseDevice(handle), 0u);
    released.push_back(handle);
  }
}

// Disconnect and, on the same thread and at once, a restart of the same
// session: the restart takes its credentials only once the session's
// earlier threads have ended, so it connects every time, and the restarted
// session counts as connected.
TEST_F(SessionLifeRoad, ARestartRightAfterDisconnectConnectsEveryTime) {
  DzDeviceHandle handle = 0;
  RecordingCallback& first = newCallback();
  ASSERT_EQ(connect(handle, first), 0u);
  ASSERT_TRUE(first.waitFor("connected")) << first.describe();
  const DzDeviceHandle original = handle;
  for (int round = 0; round < 50; ++round) {
    RecordingCallback& callback = newCallback();
    ASSERT_EQ(Disconnect(handle), 0u) << "round " << round;
    ASSERT_EQ(connect(handle, callback, /*restart=*/true), 0u) << "round " << round;
    EXPECT_EQ(handle, original);
    ASSERT_TRUE(callback.waitFor("connected")) << "round " << round << ": " << callback.describe();
    EXPECT_FALSE(callback.saw("error")) << "round " << round << ": " << callback.describe();
    // Connected means connected: a further restart is told so.
    RecordingCallback& spare = newCallback();
    DzDeviceHandle again = handle;
    EXPECT_EQ(connect(again, spare, /*restart=*/true), DzWarningCode::Connect_Already) << "round " << round;
  }
  EXPECT_EQ(ReleaseDevice(handle), 0u);
}

// One callback object across a session's connections, as an application
// keeps it: the connection that Disconnect ended reports its end before the
// restart returns, and never after, so the first report that follows the
// restart is the new connection's own.
TEST_F(SessionLifeRoad, TheEndedConnectionIsHeardBeforeTheRestartReturnsAndNeverAfter) {
  using Reports = std::vector<std::pair<std::string, std::uint32_t>>;
  auto text = [](const Reports& reports) {
    std::string out;
    for (const auto& [kind, code] : reports) out += kind + ":" + std::to_string(code) + " ";
    return out;
  };
  auto endReports = [](const Reports& reports) {
    int count = 0;
    for (const auto& report : reports) count += report.first == "error" || report.first == "disconnected";
    return count;
  };

  RecordingCallback& callback = newCallback();
  DzDeviceHandle handle = 0;
  ASSERT_EQ(connect(handle, callback), 0u);
  std::size_t connectedSince = callback.mark("Connect returned");
  ASSERT_TRUE(callback.waitForAfter(connectedSince, "connected")) << callback.describe();
  constexpr int kRounds = 100;
  int wrongRounds = 0;
  std::string firstWrong;
  for (int round = 0; round < kRounds; ++round) {
    const std::size_t disconnectAt = callback.mark("Disconnect called");
    ASSERT_EQ(Disconnect(handle), 0u) << "round " << round;
    ASSERT_EQ(connect(handle, callback, /*restart=*/true), 0u) << "round " << round;
    const std::size_t returnedAt = callback.mark("Connect returned");
    ASSERT_TRUE(callback.waitForAfter(returnedAt, "connected")) << "round " << round << ": " << callback.describe();

    // While it was connected, the connection before spoke of no end;
    // between Disconnect and the restart's return it reported its end
    // exactly once, an error (if any) before the disconnection; after the
    // return the new connection's OnConnected came first.
    const Reports live = callback.eventsFrom(connectedSince);
    const auto at = [&](std::size_t place) { return live.begin() + static_cast<std::ptrdiff_t>(place - connectedSince); };
    const Reports whileLive(live.begin(), at(disconnectAt));
    const Reports ending(at(disconnectAt), at(returnedAt));
    const Reports after(at(returnedAt), live.end());
    bool wrong = endReports(whileLive) != 0;
    int disconnections = 0;
    for (const auto& [kind, code] : ending) {
      wrong = wrong || kind == "connected" || (kind == "error" && disconnections > 0);
      disconnections += kind == "disconnected";
    }
    wrong = wrong || disconnections != 1;
    for (const auto& [kind, code] : after) {
      if (kind == "connected") break;
      wrong = wrong || kind == "error" || kind == "disconnected";
    }
    if (wrong) {
      ++wrongRounds;
      if (firstWrong.empty()) firstWrong = "round " + std::to_string(round) + ": " + text(live);
    }
    connectedSince = returnedAt;
  }
  const std::size_t disconnectAt = callback.mark("Disconnect called");
  ASSERT_EQ(Disconnect(handle), 0u);
  ASSERT_TRUE(callback.waitForAfter(disconnectAt, "disconnected")) << callback.describe();
  EXPECT_EQ(ReleaseDevice(handle), 0u);
  const Reports last = callback.eventsFrom(connectedSince);
  const Reports whileLive(last.begin(), last.begin() + static_cast<std::ptrdiff_t>(disconnectAt - connectedSince));
  EXPECT_EQ(endReports(whileLive), 0) << "last round, before Disconnect: " << text(whileLive);
  EXPECT_EQ(wrongRounds, 0) << "of " << kRounds << " restarts; the first: " << firstWrong;
}

// The same from inside the callback: OnConnected disconnects and restarts
// its own session. The connection it ends cannot report its end before the
// restart returns (the report would come from the very thread that waits),
// so it reports nothing more: after each restart returned, the next report
// is the new connection's OnConnected.
TEST_F(SessionLifeRoad, ARestartFromInsideACallbackHearsNothingMoreOfTheEndedConnection) {
  constexpr int kRounds = 100;
  RecordingCallback& callback = newCallback();
  DzDeviceHandle handle = 0;
  std::promise<DzDeviceHandle> given;
  std::shared_future<DzDeviceHandle> session = given.get_future().share();
  std::atomic<int> refused{0};
  callback.actOnConnected(kRounds, [&] {
    DzDeviceHandle restarted = session.get();
    callback.mark("Disconnect called");
    if (Disconnect(restarted) != 0) refused.fetch_add(1);
    if (connect(restarted, callback, /*restart=*/true) != 0) refused.fetch_add(1);
    callback.mark("Connect returned");
  });
  ASSERT_EQ(connect(handle, callback), 0u);
  given.set_value(handle);
  // Every restart has returned, and the last one's connection is up.
  std::size_t lastReturn = 0;
  for (int round = 0; round < kRounds; ++round) {
    ASSERT_TRUE(callback.waitForAfter(lastReturn, "Connect returned")) << "round " << round << ": "
                                                                       << callback.describe();
    const auto reports = callback.eventsFrom(lastReturn + 1);
    const auto next = std::find_if(reports.begin(), reports.end(),
                                   [](const auto& report) { return report.first == "Connect returned"; });
    lastReturn += 1 + static_cast<std::size_t>(next - reports.begin());
  }
  ASSERT_TRUE(callback.waitForAfter(lastReturn, "connected")) << callback.describe();
  EXPECT_EQ(refused.load(), 0);

  // From the first report on: after each restart returned, the first report
  // is the new OnConnected, and no ended connection reports anything.
  const auto reports = callback.eventsFrom(0);
  std::string text;
  for (const auto& [kind, code] : reports) text += kind + ":" + std::to_string(code) + " ";
  int spokeAfterRestart = 0;
  for (std::size_t i = 0; i < reports.size(); ++i) {
    if (reports[i].first != "Connect returned") continue;
    for (std::size_t j = i + 1; j < reports.size() && reports[j].first != "connected"; ++j) {
      if (reports[j].first == "error" || reports[j].first == "disconnected") {
        ++spokeAfterRestart;
        break;
      }
    }
  }
  EXPECT_EQ(spokeAfterRestart, 0) << "of " << kRounds << " restarts, the ended connection spoke after these: " << text;
  int endReports = 0;
  for (const auto& report : reports) endReports += report.first == "error" || report.first == "disconnected";
  EXPECT_EQ(endReports, 0) << text;

  // Disconnected from outside, the last connection reports its end.
  const std::size_t disconnectAt = callback.mark("Disconnect called");
  ASSERT_EQ(Disconnect(handle), 0u);
  ASSERT_TRUE(callback.waitForAfter(disconnectAt, "disconnected")) << callback.describe();
  EXPECT_EQ(ReleaseDevice(handle), 0u);
}

// Spins for a while that sweeps 0 to 3 ms over the rounds, so that two racing
// calls meet at every point of each other's work, on fast and slow builds.
void jitter(int round, int rounds, std::minstd_rand& random) {
  const int step = 3000 / rounds + 1;
  const auto until = std::chrono::steady_clock::now() +
                     std::chrono::microseconds(round * 3000 / rounds + static_cast<int>(random() % step));
  while (std::chrono::steady_clock::now() < until) std::this_thread::yield();
}

// OnConnected disconnects and restarts its own session while the
// application's thread releases it. Whichever comes first, ReleaseDevice
// returns with the callback done, the handle unknown from then on, and
// nothing more heard of the session; the ended worker and the one the
// restart started never run side by side (the sanitizers see the camera
// connection released once, and the credentials handed over in order).
TEST_F(SessionLifeRoad, ReleaseDeviceWhileACallbackRestartsItsSessionEndsItOnce) {
  constexpr int kRounds = 120;
  std::minstd_rand random(57);
  std::vector<std::pair<RecordingCallback*, std::size_t>> released;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const Watchdog watchdog("round " + std::to_string(round) + " of ReleaseDevice during a restart from a callback");
    RecordingCallback& callback = newCallback();
    std::promise<DzDeviceHandle> given;
    std::shared_future<DzDeviceHandle> session = given.get_future().share();
    std::promise<void> restarting;
    std::future<void> restartBegun = restarting.get_future();
    std::atomic<DzError> restarted{~0u};
    callback.actOnConnected(1, [&] {
      DzDeviceHandle handle = session.get();
      restarting.set_value();
      Disconnect(handle);
      restarted.store(connect(handle, callback, /*restart=*/true));
    });
    DzDeviceHandle handle = 0;
    ASSERT_EQ(connect(handle, callback), 0u);
    given.set_value(handle);
    ASSERT_EQ(restartBegun.wait_for(std::chrono::seconds(120)), std::future_status::ready) << callback.describe();
    jitter(round, kRounds, random);
    EXPECT_EQ(ReleaseDevice(handle), 0u);
    released.emplace_back(&callback, callback.mark("ReleaseDevice returned"));
    const DzError answer = restarted.load();
    EXPECT_TRUE(answer == 0u || answer == DzErrorCode::Generic_InvalidHandle)
        << "the callback had not finished, or its restart answered " << answer;
    EXPECT_EQ(ReleaseDevice(handle), DzErrorCode::Generic_InvalidHandle);
    EXPECT_EQ(Disconnect(handle), DzErrorCode::Generic_InvalidHandle);
    if (HasFailure()) break;
  }
  // Every released session stayed silent, up to the last round's end.
  for (const auto& [callback, at] : released) {
    const auto after = callback->eventsFrom(at + 1);
    EXPECT_TRUE(after.empty()) << "heard after ReleaseDevice returned: " << callback->describe();
  }
}

// One thread disconnects and restarts a connected session while another
// releases it: each thread of the session is stopped and joined by one of
// them, the other waits or returns, so both return; the handle is released.
TEST_F(SessionLifeRoad, ARestartFromOutsideRacingReleaseDeviceEndsBoth) {
  constexpr int kRounds = 60;
  std::minstd_rand random(58);
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const Watchdog watchdog("round " + std::to_string(round) + " of a restart racing ReleaseDevice");
    RecordingCallback& callback = newCallback();
    DzDeviceHandle handle = 0;
    ASSERT_EQ(connect(handle, callback), 0u);
    ASSERT_TRUE(callback.waitFor("connected", ~0u, 120)) << callback.describe();
    std::latch start(2);
    DzError restarted = ~0u;
    std::thread restarter([&] {
      DzDeviceHandle same = handle;
      start.arrive_and_wait();
      Disconnect(same);
      restarted = connect(same, callback, /*restart=*/true);
    });
    start.arrive_and_wait();
    jitter(round, kRounds, random);
    EXPECT_EQ(ReleaseDevice(handle), 0u);
    restarter.join();
    EXPECT_TRUE(restarted == 0u || restarted == DzErrorCode::Generic_InvalidHandle) << restarted;
    EXPECT_EQ(ReleaseDevice(handle), DzErrorCode::Generic_InvalidHandle);
    if (HasFailure()) break;
  }
}

TEST_F(SessionLifeRoad, ReleaseFromInsideACallbackIsRefusedAndTheCoreGoesOn) {
  ActingOnConnect<bool> releasing([] { return Release(); });
  DzDeviceHandle handle = 0;
  ASSERT_EQ(connect(handle, releasing), 0u);
  EXPECT_EQ(releasing.waitForResult(), std::optional<bool>(false)) << "refused, and the process goes on";
  EXPECT_TRUE(IsInitialized());
  EXPECT_EQ(SetSaveInfo(handle, "/tmp", "", -1), 0u) << "nothing was released";

  // The core keeps working: another session connects.
  EXPECT_EQ(Disconnect(handle), 0u);
  EXPECT_EQ(ReleaseDevice(handle), 0u);
  RecordingCallback& callback = newCallback();
  DzDeviceHandle next = 0;
  ASSERT_EQ(connect(next, callback), 0u);
  ASSERT_TRUE(callback.waitFor("connected")) << callback.describe();

  // Release() from the application's thread ends the core.
  EXPECT_TRUE(Release());
  EXPECT_FALSE(IsInitialized());
  EXPECT_EQ(SetSaveInfo(next, "/tmp", "", -1), DzErrorCode::SDK_NotInitialized);
}

}  // namespace
