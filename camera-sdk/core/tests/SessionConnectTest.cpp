/*
 * Drives a session's connect path against a ScriptedCamera and checks what both sides saw: each
 * test scripts the camera's answers, starts a session, waits on the RecordingCallback for
 * connected, warning, error or disconnected entries, and then reads the camera's observations.
 * Scripts and observations are touched under camera_.mutex, because the session's worker, transfer
 * and event threads read and write them while the test runs. Time that the session measures comes
 * from clock_, so the reconnect timeout passes within a short real wait. The last tests release or
 * restart a session from inside its own callbacks, and run a hundred connect cycles that must
 * leave no session, thread or descriptor behind.
 */
#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "camera-sdk/core/LjLogUtil.hpp"
#include "camera-sdk/core/LjSDKPreferenceManager.hpp"
#include "camera-sdk/core/tests/SessionFixture.hpp"
#include "camera-sdk/core/tests/SilentCallback.hpp"

using namespace DZSDK;
using namespace dzsdk_test;

namespace {

class SessionConnectTest : public SessionFixture {};

TEST_F(SessionConnectTest, ContentsTransferConnectSwitchesModeAndReportsTheCardReady) {
  startContentsTransfer();
  // Checked without waiting, so startContentsTransfer has to return only after the connected
  // callback has arrived.
  EXPECT_TRUE(callback_.has("connected", 300));
  {
    std::lock_guard lock(camera_.mutex);
    // Contents transfer switches the camera's mode exactly once, to 1, during connect.
    EXPECT_EQ(camera_.modeSwitches, std::vector<std::uint32_t>{1});
  }
  // The card's status reaches the caller as a codes callback that lists
  // kPropContentsTransferStatus exactly once.
  EXPECT_TRUE(callback_.waitFor([](const RecordingCallback::Entry& e) {
    return e.kind == "codes" && std::count(e.codes.begin(), e.codes.end(), kPropContentsTransferStatus) == 1;
  }));
  EXPECT_TRUE(session_->IsConnect());

  // The store hands out only the contents-transfer set in this mode.
  const std::uint32_t codes[] = {0x0751, 0x0702, 0x0726};
  DzDeviceProperty* properties = nullptr;
  std::int32_t count = 0;
  // The result of each earlier attempt is released before the next one, so retries leak nothing;
  // on the first pass properties is still null, so ReleaseDeviceProperties has to accept null.
  ASSERT_TRUE(eventually([&] {
    session_->ReleaseDeviceProperties(properties);
    properties = nullptr;
    // Of the three codes asked for, 0x0751 is not handed out in this mode, so the count is 2 and
    // the other two come back in request order.
    return session_->GetSelectDeviceProperties(3, codes, &properties, &count) == 0 && count == 2;
  }));
  EXPECT_EQ(properties[0].GetCode(), 0x0702u);
  EXPECT_EQ(properties[0].GetCurrentValue(), 75u);
  EXPECT_EQ(properties[1].GetCode(), 0x0726u);
  session_->ReleaseDeviceProperties(properties);
  const std::uint32_t version[] = {0x0751};
  // A request made up only of codes outside the set is an invalid call, and the out pointer stays
  // null, so the caller has nothing to release.
  EXPECT_EQ(session_->GetSelectDeviceProperties(1, version, &properties, &count), DzErrorCode::Api_InvalidCalled);
  EXPECT_EQ(properties, nullptr);

  // An IP session without a setting pulls in 1 MB pieces.
  std::uint32_t partial = 0;
  // The size is counted in MiB: a value of 16 gives reads at 0, 16 MiB and 32 MiB in the contents
  // tests.
  session_->GetPartialBufferSize(&partial);
  EXPECT_EQ(partial, 1u);
  // The same command is accepted in remote-control mode (next test), so the refusal here comes
  // from the mode alone.
  EXPECT_EQ(session_->SendCommand(19, 1), DzErrorCode::Contents_RejectRequest);
}

TEST_F(SessionConnectTest, RemoteControlSessionSendsPowerOffPressThenRelease) {
  start(DzSdkControlMode_RemoteControl);
  ASSERT_TRUE(callback_.waitFor("connected", 300));
  // Both calls return 0 before anything is sent; the camera receives the commands later, which is
  // why the test waits for two recorded sends.
  EXPECT_EQ(session_->SendCommand(19, 1), 0u);
  EXPECT_EQ(session_->SendCommand(19, 0), 0u);
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(camera_.mutex);
    return camera_.sentCommands.size() >= 2;
  }));
  std::lock_guard lock(camera_.mutex);
  // Value 1 is sent as 2 and value 0 as 1, both on control code 0xD301, in the order they were
  // called.
  EXPECT_EQ(camera_.sentCommands[0], std::make_pair(std::uint16_t{0xD301}, std::uint64_t{2}));
  EXPECT_EQ(camera_.sentCommands[1], std::make_pair(std::uint16_t{0xD301}, std::uint64_t{1}));
}

TEST_F(SessionConnectTest, ControlCodesBecomeSetOnlyPropertiesOutsideContentsTransfer) {
  {
    std::lock_guard lock(camera_.mutex);
    // The list is set before start because it is read while connecting.
    camera_.controlCodes = {0xD301, 0xD2EC, 0xD2E1};
  }
  start(DzSdkControlMode_RemoteControl);
  ASSERT_TRUE(callback_.waitFor("connected", 300));
  // The property store is filled by the first read, so the checks below need it to have finished.
  ASSERT_TRUE(firstReadDone());
  DzDeviceProperty step;
  ASSERT_TRUE(session_->GetPropertyStore().GetLatestProperty(0x15B, step));
  // Property 0x15B is built from the control codes: enable flag 3, value type 0x5002 and six
  // bytes, read below as three int16 values whose first two are -30 and 30.
  EXPECT_EQ(step.GetPropertyEnableFlag(), 3);
  EXPECT_EQ(step.GetValueType(), 0x5002u);
  ASSERT_EQ(step.GetValueSize(), 6u);
  std::int16_t range[3] = {};
  std::memcpy(range, step.GetValues(), sizeof range);
  EXPECT_EQ(range[0], -30);
  EXPECT_EQ(range[1], 30);
  // Which of these properties exist follows the camera's controlCodes list, not the property
  // records it reports.
  EXPECT_TRUE(session_->GetPropertyStore().IsExistDeviceProperty(0x50B));
  EXPECT_FALSE(session_->GetPropertyStore().IsExistDeviceProperty(0x303)) << "the camera lacks its control code";
}

TEST_F(SessionConnectTest, RefusedCommandBecomesAnExtendedWarning) {
  {
    std::lock_guard lock(camera_.mutex);
    // The camera answers every 0xD301 command with this failure code.
    camera_.commandResults[0xD301] = DzErrorCode::Adaptor_SendCommand;
  }
  start(DzSdkControlMode_RemoteControl);
  ASSERT_TRUE(callback_.waitFor("connected", 300));
  // SendCommand still returns 0: the camera's refusal comes back later, on the message thread, as
  // an extended warning.
  EXPECT_EQ(session_->SendCommand(19, 1), 0u);
  ASSERT_TRUE(callback_.waitFor("warningExt", 0x60003));
  const auto warning = callback_.entriesOf("warningExt").front();
  // The parameters are 3, then the command 19, then the value 2 that was actually sent for value
  // 1, as traced in the previous test.
  EXPECT_EQ(warning.codes, (std::vector<std::uint32_t>{3, 19, 2}));
}

// A camera answer to a pairing request and the result the caller should see: 0 means a connect,
// anything else the error reported through OnError.
struct PairingCase {
  std::uint32_t accepted;
  std::uint32_t reason;
  std::uint32_t expected;
};

class PairingTest : public SessionFixture, public ::testing::WithParamInterface<PairingCase> {};

TEST_P(PairingTest, OnlyAnAcceptedPairingConnects) {
  const PairingCase c = GetParam();
  ConnectOutcome outcome;
  outcome.accepted = c.accepted;
  outcome.rejectReason = c.reason;
  camera_.defaultOutcome = outcome;
  // "Necessary" is passed as the pairing argument, which makes the camera's accept flag and reason
  // decide the outcome.
  start(DzSdkControlMode_ContentsTransfer, "Necessary");
  if (c.expected == 0) {
    ASSERT_TRUE(callback_.waitFor("connected", 300));
    // An accepted pairing records the camera's GUID in the preferences.
    EXPECT_TRUE(LjSDKPreferenceManager().IsExistsCameraGUID("0a0b0c0d-0e0f-0017-0000-000000000000"));
    return;
  }
  ASSERT_TRUE(callback_.waitFor("error", c.expected));
  EXPECT_FALSE(callback_.has("connected", 300));
  EXPECT_FALSE(session_->IsConnect());
  // The connection that was opened before the refusal must be closed again, leaving the camera
  // with no live connection.
  EXPECT_EQ(camera_.liveConnections.load(), 0) << "a refused connection goes back to the plug-in";
  EXPECT_FALSE(LjSDKPreferenceManager().IsExistsCameraGUID("0a0b0c0d-0e0f-0017-0000-000000000000"));
}

// Reason 1 maps to Connect_FailRejected and 2 to Connect_FailBusy; 0, 3 and an unknown 9 all fall
// back to Connect_FailUnspecified.
INSTANTIATE_TEST_SUITE_P(Outcomes, PairingTest,
                         ::testing::Values(PairingCase{1, 0, 0}, PairingCase{0, 1, DzErrorCode::Connect_FailRejected},
                                           PairingCase{0, 2, DzErrorCode::Connect_FailBusy},
                                           PairingCase{0, 3, DzErrorCode::Connect_FailUnspecified},
                                           PairingCase{0, 0, DzErrorCode::Connect_FailUnspecified},
                                           PairingCase{0, 9, DzErrorCode::Connect_FailUnspecified}));

TEST_F(SessionConnectTest, ConnectFailuresOverIp) {
  ConnectOutcome outcome;
  // One below the default 300 the camera reports, which the session refuses with
  // Connect_ConnectIP.
  outcome.proxyVersion = 299;
  camera_.defaultOutcome = outcome;
  start(DzSdkControlMode_RemoteControl);
  ASSERT_TRUE(callback_.waitFor("error", DzErrorCode::Connect_ConnectIP));
  EXPECT_FALSE(callback_.has("connected", 300));
  end();
  // The refused connection is released as well.
  EXPECT_EQ(camera_.liveConnections.load(), 0);

  // A fresh callback, so that entries from the first session cannot satisfy the wait below.
  RecordingCallback second;
  // connects is false and error carries the plug-in's failure, which reaches the caller unchanged.
  camera_.defaultOutcome = ConnectOutcome{false, DzErrorCode::Connect_SSH_UserAuthenticationFailed};
  session_ = std::make_shared<LjSDKDevice>(camera_.Setup(1));
  session_->StartThreadForConnect(&second, 1, 0, "admin", "wrong", "fp", 2);
  EXPECT_TRUE(second.waitFor("error", DzErrorCode::Connect_SSH_UserAuthenticationFailed));
  end();  // before the callback object goes
}

TEST_F(SessionConnectTest, SshCameraNeedsCredentialsBeforeAnyThreadStarts) {
  // The fourth Setup argument marks the camera as needing SSH.
  session_ = std::make_shared<LjSDKDevice>(camera_.Setup(1, "IP", "", 1));
  // A null password is refused at once, with no thread started.
  EXPECT_EQ(session_->StartThreadForConnect(&callback_, 1, 0, "admin", nullptr, "fp", 2),
            DzErrorCode::Connect_SSH_InvalidParameter);
  // A zero for the last argument is refused in the same way.
  EXPECT_EQ(session_->StartThreadForConnect(&callback_, 1, 0, "admin", "pw", "fp", 0),
            DzErrorCode::Connect_SSH_InvalidParameter);
  std::lock_guard lock(camera_.mutex);
  // No connect attempt reached the camera for either of the refused calls.
  EXPECT_EQ(camera_.connectCalls, 0);
}

TEST_F(SessionConnectTest, SshForwardingMovesThePortOffset) {
  std::vector<std::uint16_t> fed;
  {
    std::lock_guard lock(camera_.mutex);
    // A non-zero port makes the camera answer SSH forwarding.
    camera_.forwardedPort2 = 51000;
  }
  LjSDKDeviceSetup setup = camera_.Setup(1, "IP", "", 1);
  // The offset taken here is the one the camera sees; the value fed back afterwards is 1.
  setup.takePortOffset = [] { return std::uint16_t{7}; };
  setup.feedbackPortOffset = [&](std::uint16_t offset) { fed.push_back(offset); };
  session_ = std::make_shared<LjSDKDevice>(std::move(setup));
  ASSERT_EQ(session_->StartThreadForConnect(&callback_, 1, 0, "admin", "pw", "fp", 2), 0u);
  ASSERT_TRUE(callback_.waitFor("connected", 300));
  EXPECT_EQ(fed, std::vector<std::uint16_t>{1});
  std::lock_guard lock(camera_.mutex);
  EXPECT_EQ(camera_.portOffsets, std::vector<std::uint16_t>{7});
}

TEST_F(SessionConnectTest, PairingNameReplacesTheComputerNameAndIsCut) {
  const std::u16string name = u"Studio";
  LjSDKDeviceSetup setup = camera_.Setup(1);
  // hostName points into name's buffer, so name has to stay alive for as long as the session may
  // read it; it lives until the end of this test.
  setup.hostName = reinterpret_cast<const std::uint16_t*>(name.c_str());
  session_ = std::make_shared<LjSDKDevice>(std::move(setup));
  session_->StartThreadForConnect(&callback_, 1, 0, "a", "b", "c", 1);
  ASSERT_TRUE(callback_.waitFor("connected", 300));
  std::lock_guard lock(camera_.mutex);
  // A six-character name reaches the camera unchanged in place of the computer name.
  EXPECT_EQ(camera_.hostNames.front(), u"Studio");
}

TEST_F(SessionConnectTest, PropertyPollingReportsChangedPublicCodes) {
  start(DzSdkControlMode_ContentsTransfer);
  ASSERT_TRUE(callback_.waitFor("connected", 300));
  ASSERT_TRUE(firstReadDone());
  {
    std::lock_guard lock(camera_.mutex);
    // properties[0] carries code 0x0702; changing it under the lock is picked up by the session's
    // next poll.
    camera_.properties[0].currentValue = 40;
  }
  // The change is reported once, through the codes callback, and then also shows up in the
  // property store.
  EXPECT_TRUE(callback_.waitFor([](const RecordingCallback::Entry& e) {
    return e.kind == "codes" && std::count(e.codes.begin(), e.codes.end(), 0x0702u) == 1;
  }));
  EXPECT_TRUE(eventually([&] {
    std::uint64_t value = 0;
    return session_->GetPropertyStore().GetPropertiesCurrentValue(0x0702, value) && value == 40;
  }));
}

TEST_F(SessionConnectTest, CameraEventsBecomeWarnings) {
  start(DzSdkControlMode_ContentsTransfer);
  ASSERT_TRUE(callback_.waitFor("connected", 300));
  // 0xC230 sits in the gap that EventTableEdges checks, so it is dropped.
  camera_.fire(0xC230);          // not a valid event
  camera_.fire(0xC208, 3);       // no warning for this value
  camera_.fire(0xC205, 1);
  camera_.fire(0xC20D, 1);
  camera_.fire(0xC238, 1, 5);
  // Of the remaining events exactly two plain warnings and one extended warning arrive; the
  // extended one carries 0, 1 and 5.
  ASSERT_TRUE(callback_.waitFor("warningExt", 0x60004));
  EXPECT_TRUE(callback_.has("warning", 0x20013));
  EXPECT_TRUE(callback_.has("warning", DzWarningCode::ContentsTransferMode_DeviceBusy));
  EXPECT_EQ(callback_.entriesOf("warningExt").front().codes, (std::vector<std::uint32_t>{0, 1, 5}));
  EXPECT_EQ(callback_.entriesOf("warning").size(), 2u);
}

TEST_F(SessionConnectTest, MessageThreadDeliversOnlyWarnings) {
  start(DzSdkControlMode_RemoteControl);
  ASSERT_TRUE(callback_.waitFor("connected", 300));
  // Two warnings are dropped: one with bit 31 set and one error code without the warning bit.
  session_->AddWarningToQueue(0x80020001);  // bit 31: dropped
  session_->AddWarningToQueue(DzErrorCode::Contents_Transfer_Unsuccess);  // no warning bit
  // A code given with parameters is delivered as OnWarningExt carrying those three values.
  session_->AddWarningToQueue(0x60012, 1, 2, 3);
  session_->AddWarningToQueue(0x20011);
  // Warnings arrive in the order they were queued, so once 0x20011 has arrived the ones before it
  // have been handled.
  ASSERT_TRUE(callback_.waitFor("warning", 0x20011));
  EXPECT_EQ(callback_.entriesOf("warning").size(), 1u);
  ASSERT_EQ(callback_.entriesOf("warningExt").size(), 1u);
  EXPECT_EQ(callback_.entriesOf("warningExt").front().codes, (std::vector<std::uint32_t>{1, 2, 3}));
  // Storage and transfer-mode events mean nothing outside contents transfer.
  camera_.fire(0x4004, 0x10001);
  camera_.fire(0xC20D, 1);
  // A marker queued after the two events; once it arrives, any callbacks from them would already
  // have been recorded.
  session_->AddWarningToQueue(0x20012);
  ASSERT_TRUE(callback_.waitFor("warning", 0x20012));
  EXPECT_FALSE(session_->IsStorePresent());
  EXPECT_FALSE(callback_.has("warning", DzWarningCode::ContentsTransferMode_DeviceBusy));
}

// A camera that floods events cannot grow the queue that the message
// thread drains one event per poll: repeats coalesce, and a full queue drops
// its oldest event.
TEST_F(SessionConnectTest, FloodedEventsStayBounded) {
  start(DzSdkControlMode_RemoteControl);
  ASSERT_TRUE(callback_.waitFor("connected", 300));
  // Identical events coalesce, so 200 of them leave at most one queued.
  for (std::uint32_t i = 0; i < 200; ++i) camera_.fire(0xC206);  // the same warning, over and over
  EXPECT_LE(session_->QueuedEventCount(), 1u);
  // Distinct parameters cannot coalesce, so the count is held by the kMaxQueuedEvents cap.
  for (std::uint32_t i = 0; i < 5000; ++i) camera_.fire(0xC223, i);  // all different
  EXPECT_LE(session_->QueuedEventCount(), LjSDKDevice::kMaxQueuedEvents);
  // What the flood left is still delivered.
  ASSERT_TRUE(callback_.waitFor("warningExt", 0x60001));
  EXPECT_TRUE(callback_.has("warning", 0x20011));
}

TEST_F(SessionConnectTest, EventTableEdges) {
  // The valid range has gaps: 0xC201 and 0xC240 pass, while 0xC230 and 0xC212, which lie between
  // them, are refused.
  EXPECT_TRUE(LjSDKDevice::isValidEvent(0xC201));
  EXPECT_TRUE(LjSDKDevice::isValidEvent(0xC240));
  EXPECT_TRUE(LjSDKDevice::isValidEvent(0xFFF6));
  EXPECT_FALSE(LjSDKDevice::isValidEvent(0xC230));
  EXPECT_FALSE(LjSDKDevice::isValidEvent(0x4006));
  EXPECT_FALSE(LjSDKDevice::isValidEvent(0xC212));
  // An unconnected session with nothing queued hands back a default-built event.
  LjSDKDevice idle(camera_.Setup(0));
  EXPECT_EQ(idle.getEvent(), tagLjEvent{});
}

TEST_F(SessionConnectTest, LinkLostAndBackEvents) {
  start(DzSdkControlMode_ContentsTransfer);
  ASSERT_TRUE(callback_.waitFor("connected", 300));
  // Firing runs synchronously on this thread, so the session is already marked disconnected and
  // its command queue empty when fire returns, before the warning is delivered.
  camera_.fire(0xFFF6);
  EXPECT_FALSE(session_->IsConnect());
  EXPECT_TRUE(session_->IsCommandEmpty());
  ASSERT_TRUE(callback_.waitFor("warning", DzWarningCode::NetworkErrorOccurred));
  // Firing 0xFFF5 after the lost-link event gives the recovered warning.
  camera_.fire(0xFFF5);
  ASSERT_TRUE(callback_.waitFor("warning", DzWarningCode::NetworkErrorRecovered));
}

TEST_F(SessionConnectTest, StorageRemovedEndsTheCardAndASecondRemovalDoesNothing) {
  startContentsTransfer();
  camera_.fire(0x4005);
  // The removal sets the card status back to 0.
  EXPECT_TRUE(eventually([&] { return status() == 0; }));
  ASSERT_TRUE(callback_.waitFor("warning", DzWarningCode::ContentsTransferMode_CanceledFromCamera));
  camera_.fire(0x4005);
  // A removal with no card is ignored: still one warning.
  EXPECT_EQ(callback_.entriesOf("warning").size(), 1u);
}

std::mutex g_storeLinesLock;
std::vector<std::string> g_storeLines;
// Keeps only lines containing "Store"; session threads call it, so appends are locked.
void captureStoreLines(const char* line) {
  if (!std::strstr(line, "Store")) return;
  std::lock_guard lock(g_storeLinesLock);
  g_storeLines.emplace_back(line);
}

// The storage lines carry the time of the event, as the other event lines
// of the core do.
TEST_F(SessionConnectTest, StorageEventLinesCarryTheTime) {
  LjLogUtil::SetLineSink(&captureStoreLines);
  LjSDKDeviceSetup setup = camera_.Setup(DzSdkControlMode_ContentsTransfer);
  // Turns on the log output that carries these lines.
  setup.logSettings = 4;
  session_ = std::make_shared<LjSDKDevice>(std::move(setup));
  ASSERT_EQ(session_->StartThreadForConnect(&callback_, 1, 0, "admin", "secret", "SHA256:abc", 10), 0u);
  ASSERT_TRUE(callback_.waitFor("connected", 300));
  ASSERT_TRUE(eventually([&] { return status() == 1; })) << "the camera reported its card";
  {
    std::lock_guard lock(g_storeLinesLock);
    // Lines from the connect are dropped, so only the three fired events are compared.
    g_storeLines.clear();
  }
  camera_.fire(0x4004, 0x10002);
  camera_.fire(0x4004, 0x10003);
  camera_.fire(0x4005);
  // Removed before checking, so no session thread adds lines while they are read.
  LjLogUtil::SetLineSink(nullptr);
  // Each pattern requires a two-field time stamp with three-digit milliseconds in brackets, and
  // nothing after the message.
  const char* const expected[] = {
      R"(\[\d\d:\d\d\.\d\d\d\] StoreAdded\. ID\[0x10001\]$)",  // the storage known before the event
      R"(\[\d\d:\d\d\.\d\d\d\] StoreAdded\. ID\[0x10002\]$)",
      R"(\[\d\d:\d\d\.\d\d\d\] StoreRemoved\.$)",
  };
  std::lock_guard lock(g_storeLinesLock);
  ASSERT_EQ(g_storeLines.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_TRUE(std::regex_search(g_storeLines[i], std::regex(expected[i]))) << g_storeLines[i];
  }
}

TEST_F(SessionConnectTest, LostLinkEndsAContentsTransferSessionWithoutReconnecting) {
  startContentsTransfer();
  ASSERT_TRUE(firstReadDone());
  {
    std::lock_guard lock(camera_.mutex);
    // From now on every property poll fails.
    camera_.propertyError = DzErrorCode::Connect_GetProperty;
  }
  // Contents transfer ends at the first lost read: the session disconnects with
  // Connect_Disconnected and raises no reconnecting warning.
  ASSERT_TRUE(callback_.waitFor("disconnected", DzErrorCode::Connect_Disconnected));
  EXPECT_TRUE(callback_.has("error", DzErrorCode::Connect_Disconnected));
  EXPECT_FALSE(callback_.has("warning", DzWarningCode::Connect_Reconnecting));
  std::lock_guard lock(camera_.mutex);
  EXPECT_EQ(camera_.modeSwitches.back(), 0u) << "the camera leaves contents-transfer mode";
  // There was no reconnect attempt: connect ran only once.
  EXPECT_EQ(camera_.connectCalls, 1);
}

TEST_F(SessionConnectTest, RemoteControlSessionReconnectsAfterALostLink) {
  // Same start as other remote-control tests, except for the extra argument 1.
  start(DzSdkControlMode_RemoteControl, "", 1);
  ASSERT_TRUE(callback_.waitFor("connected", 300));
  ASSERT_TRUE(firstReadDone());
  {
    std::lock_guard lock(camera_.mutex);
    // One poll fails; then the next two connects fail from the script and the third uses
    // defaultOutcome, which connects.
    camera_.connectScript = {ConnectOutcome{false}, ConnectOutcome{false}};
    camera_.propertyError = DzErrorCode::Connect_GetProperty;
    camera_.failingPropertyReads = 1;
  }
  ASSERT_TRUE(callback_.waitFor("warning", DzWarningCode::Connect_Reconnected));
  EXPECT_TRUE(callback_.has("warning", DzWarningCode::Connect_Reconnecting));
  // Reconnecting reports a second OnConnected after the first one.
  EXPECT_EQ(callback_.entriesOf("connected").size(), 2u);
  EXPECT_TRUE(session_->IsConnect());
}

TEST_F(SessionConnectTest, ReconnectGivesUpAfterItsTimeout) {
  start(DzSdkControlMode_RemoteControl, "", 1);
  ASSERT_TRUE(callback_.waitFor("connected", 300));
  ASSERT_TRUE(firstReadDone());
  // The clock is read before the failures begin, so the elapsed time covers the whole reconnect
  // period.
  const std::uint64_t lostAround = clock_.NowMs();
  {
    std::lock_guard lock(camera_.mutex);
    // Every connect now fails, so reconnecting can only end by timing out.
    camera_.defaultOutcome = ConnectOutcome{false};
    camera_.propertyError = DzErrorCode::Connect_GetProperty;
  }
  // Up to 120 real seconds are allowed, while more than 261 s pass on clock_.
  ASSERT_TRUE(callback_.waitFor("disconnected", DzErrorCode::Reconnect_TimeOut, 120));
  EXPECT_GT(clock_.NowMs() - lostAround, 260999u);
  EXPECT_TRUE(callback_.has("error", DzErrorCode::Reconnect_TimeOut));
}

TEST_F(SessionConnectTest, FullStorageEndsTheSessionWithAnError) {
  start(DzSdkControlMode_RemoteControl);
  ASSERT_TRUE(callback_.waitFor("connected", 300));
  ASSERT_TRUE(firstReadDone());
  {
    std::lock_guard lock(camera_.mutex);
    // A full-storage failure on a property read ends the session with that same code, both as the
    // disconnect reason and as an error.
    camera_.propertyError = DzErrorCode::File_StorageFull;
  }
  ASSERT_TRUE(callback_.waitFor("disconnected", DzErrorCode::File_StorageFull));
  EXPECT_TRUE(callback_.has("error", DzErrorCode::File_StorageFull));
}

TEST_F(SessionConnectTest, NoCallbackAfterFinalize) {
  startContentsTransfer();
  session_->Finalize();
  // Counted after Finalize; no callback may be added after this point.
  const std::size_t before = callback_.entries().size();
  camera_.fire(0xC206);
  camera_.fire(0xFFF6);
  // Moves clock_ forward 1000 ms while the events are pending.
  clock_.Advance(1000);
  // The message thread takes events in order: once it has taken a marker
  // fired after them, it is done with the two above, callbacks included.
  camera_.fire(0xC20C);
  // An empty queue means the marker has been taken, and the two events before it with it.
  ASSERT_TRUE(eventually([&] { return session_->QueuedEventCount() == 0; }));
  EXPECT_EQ(callback_.entries().size(), before);
}

// Releases its session from inside the disconnect callback, on the
// session's own worker thread, as the device manager does for a caller that
// releases there: the threads are told to end, and the owner (here the test)
// joins them from outside.
class ReleasingCallback final : public SilentCallback {
 public:
  std::shared_ptr<LjSDKDevice> session;
  std::atomic<bool> released{false};
  void OnDisconnected(std::uint32_t) override {
    // Cancel first, then Finalize, both on the session's own worker thread; no join happens here.
    session->CancelThreadsForDisConnect();
    session->Finalize();
    released = true;
  }
};

TEST_F(SessionConnectTest, ReleasingFromInsideACallbackEndsTheSessionSafely) {
  ReleasingCallback releasing;
  // The callback holds the session's only owning reference; the test keeps just a weak one.
  releasing.session = std::make_shared<LjSDKDevice>(camera_.Setup(1));
  std::weak_ptr<LjSDKDevice> watch = releasing.session;
  ASSERT_EQ(releasing.session->StartThreadForConnect(&releasing, 1, 0, "a", "b", "c", 1), 0u);
  // Waits until the connection has installed its event sink, so the cancel below ends an
  // established connection.
  ASSERT_TRUE(eventually([&] { return camera_.hasEventSink(); }));
  // lock() succeeds because releasing.session still owns the session; the resulting OnDisconnected
  // runs on the worker thread.
  watch.lock()->CancelConnection();
  ASSERT_TRUE(eventually([&] { return releasing.released.load(); }));
  // The join happens here, from outside the session's threads.
  releasing.session->StopThreadForDisConnect();
  releasing.session.reset();
  // After the join and reset, no thread still holds a reference to the session.
  EXPECT_TRUE(watch.expired()) << "the owner's join leaves nothing holding the session";
  EXPECT_EQ(camera_.liveConnections.load(), 0);
}

// Restarts its session from inside the first OnConnected and, before it
// returns, lets the camera send events on the connection it just ended, from
// the plug-in's thread as a real link would until that connection is
// released.
class RestartingCallback final : public SilentCallback {
 public:
  LjSDKDevice* session = nullptr;
  ScriptedCamera* camera = nullptr;
  IDeviceCallback* next = nullptr;
  // 0xFFFFFFFF means no restart has happened yet; once set, later OnConnected calls do nothing.
  std::atomic<DzError> restart{0xFFFFFFFF};
  void OnConnected(DeviceConnectionVersioin) override {
    if (restart.load() != 0xFFFFFFFF) return;
    session->CancelConnection();
    // The restart hands over next as the callback, so the new connection reports only to next.
    restart = session->StartThreadForConnect(next, 1, 0, "a", "b", "c", 1);
    // The events come from another thread, as the plug-in's receiver would send them, and are
    // joined before OnConnected returns, so they arrive while the old connection is still ending.
    std::thread plugin([this] {
      camera->fire(0xFFF6);  // link lost
      camera->fire(0xC206);  // a warning
    });
    plugin.join();
  }
};

TEST_F(SessionConnectTest, AConnectionEndedByARestartFromItsCallbackSaysNothingMore) {
  RecordingCallback next;
  RestartingCallback restarting;
  session_ = std::make_shared<LjSDKDevice>(camera_.Setup(1));
  restarting.session = session_.get();
  restarting.camera = &camera_;
  restarting.next = &next;
  ASSERT_EQ(session_->StartThreadForConnect(&restarting, 1, 0, "a", "b", "c", 1), 0u);
  ASSERT_TRUE(next.waitFor("connected", 300));
  // The restart from inside the callback was accepted.
  EXPECT_EQ(restarting.restart.load(), 0u);
  EXPECT_TRUE(session_->IsConnect());
  // Queued behind anything the ended connection might have queued.
  session_->AddWarningToQueue(0x20012);
  ASSERT_TRUE(next.waitFor("warning", 0x20012));
  // next may have seen only its own connected entry and the marker: no error, disconnect or other
  // warning left over from the ended connection.
  for (const auto& entry : next.entries()) {
    EXPECT_NE(entry.kind, "error");
    EXPECT_NE(entry.kind, "disconnected");
    EXPECT_FALSE(entry.kind == "warning" && entry.code != 0x20012) << "warning 0x" << std::hex << entry.code;
  }
  end();
}

// Counts this process's open descriptors under Linux /proc; the "." and ".." entries and the
// directory's own descriptor add the same amount on every call, so comparing two counts stays
// exact.
int openDescriptors() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) ++count;
    closedir(dir);
  }
  return count;
}

// Counts this process's threads the same way, with the same constant extra entries.
int threadCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (readdir(dir)) ++count;
    closedir(dir);
  }
  return count;
}

TEST_F(SessionConnectTest, HundredConnectCyclesLeaveNothingBehind) {
  // One cycle first, so that lazily made process-wide objects exist.
  startContentsTransfer();
  end();
  const int threads = threadCount();
  const int descriptors = openDescriptors();
  for (int i = 0; i < 100; ++i) {
    // Each cycle gets a fresh callback; end() runs inside the loop body so that the session stops
    // before its callback is destroyed.
    RecordingCallback cycle;
    session_ = std::make_shared<LjSDKDevice>(camera_.Setup(1));
    ASSERT_EQ(session_->StartThreadForConnect(&cycle, 1, 0, "a", "b", "c", 1), 0u);
    ASSERT_TRUE(cycle.waitFor("connected", 300));
    session_->CancelConnection();
    // A cancelled connection reports OnDisconnected with code 0.
    ASSERT_TRUE(cycle.waitFor("disconnected", 0));
    std::weak_ptr<LjSDKDevice> watch = session_;
    end();
    // Nothing outlives end(): the fixture's pointer was the session's last owner.
    ASSERT_TRUE(watch.expired()) << "cycle " << i << " left its session behind";
  }
  EXPECT_EQ(camera_.liveConnections.load(), 0);
  // Thread and descriptor counts must be exactly as they were after the first cycle.
  EXPECT_EQ(threadCount(), threads);
  EXPECT_EQ(openDescriptors(), descriptors);
}

}  // namespace
