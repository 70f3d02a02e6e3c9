/*
 * Tests LjSDKDevicePropertyCore, the property store of a session. Properties go in as batches
 * through LoadDeviceProperties, whose flags say whether anything changed, and come back by code,
 * as lists of changed codes, or as arrays the caller frees with delete[]. Further tests cover the
 * public-code filter, the polling worker's interval settings, session settings against
 * SessionFixture's fake camera, LjCriticalSection locking and waiting, value-type sizes and range
 * checks, and the 40-unit limit on pairing names.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include <cstring>
#include <filesystem>

#include "camera-sdk/core/LjSDKDevicePollingThread.hpp"
#include "camera-sdk/core/LjSDKDevicePropertyCore.hpp"
#include "camera-sdk/core/tests/SessionFixture.hpp"

using namespace DZSDK;

namespace {

// Value type 2 is used for every property; flag defaults to 1, and the force-enable test passes
// other flags to see how they are rewritten.
std::shared_ptr<DzDeviceProperty> property(std::uint32_t code, std::uint64_t value, std::int16_t flag = 1) {
  auto p = std::make_shared<DzDeviceProperty>();
  p->SetCode(code);
  p->SetValueType(2);
  p->SetCurrentValue(value);
  p->SetPropertyEnableFlag(flag);
  return p;
}

// LoadDeviceProperties reports through an out-parameter; returning it lets tests compare the flags
// in one expression, with force and exempt passed straight through.
std::uint32_t load(LjSDKDevicePropertyCore& store, const LjPropertyList& list, bool force = false,
                   const std::set<std::uint16_t>* exempt = nullptr) {
  std::uint32_t flags = 0;
  store.LoadDeviceProperties(list, flags, force, exempt);
  return flags;
}

// After InitialDevPropList(1) both loaded codes are stored, but only 0x0702 appears among the
// changed codes. GetSelectDeviceProperties answers only codes in this mode's set: 0x0751 and
// 0x8001 are dropped, 0x0726 is returned with enable flag 0 although it was never loaded, and a
// code asked twice comes back twice.
TEST(PropertyStore, ContentsTransferModeRecordsAndHandsOutOnlyItsSet) {
  LjSDKDevicePropertyCore store;
  store.InitialDevPropList(1);
  EXPECT_EQ(load(store, {property(0x0702, 80), property(0x0751, 5)}), LjSDKDevicePropertyCore::kDevicePropertiesChanged);
  EXPECT_EQ(store.GetDiffPropertyCodes(), std::vector<std::uint32_t>{0x0702});
  EXPECT_TRUE(store.IsExistDeviceProperty(0x0751)) << "kept, though not handed out";

  const std::uint32_t codes[] = {0x0751, 0x0702, 0x0726, 0x0702, 0x8001};
  DzDeviceProperty* out = nullptr;
  std::int32_t count = 0;
  // Of five codes asked, three come back in request order; out is a new array the caller owns and
  // frees with delete[].
  ASSERT_EQ(store.GetSelectDeviceProperties(5, codes, &out, &count), 0u);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(out[0].GetCode(), 0x0702u);
  EXPECT_EQ(out[1].GetCode(), 0x0726u);
  EXPECT_EQ(out[1].GetPropertyEnableFlag(), 0);
  EXPECT_EQ(out[2].GetCode(), 0x0702u) << "a code asked twice comes twice";
  delete[] out;
  // Asking only 0x0751, which is outside the set, or asking nothing would return no property, and
  // both calls fail with Api_InvalidCalled.
  EXPECT_EQ(store.GetSelectDeviceProperties(1, codes, &out, &count), DzErrorCode::Api_InvalidCalled);
  EXPECT_EQ(store.GetSelectDeviceProperties(0, codes, &out, &count), DzErrorCode::Api_InvalidCalled);
}

// Loading the same battery object again reports no change and leaves the changed-code list empty.
// A copy that differs only in its display values counts as a change, and so does replacing the
// text {2,'a','b'} with {0}, after which the stored property holds the {0} text.
TEST(PropertyStore, ChangeDetection) {
  LjSDKDevicePropertyCore store;
  store.InitialDevPropList(0);
  auto battery = property(0x0702, 80);
  load(store, {battery});
  EXPECT_EQ(load(store, {battery}), 0u) << "unchanged";
  EXPECT_TRUE(store.GetDiffPropertyCodes().empty());

  auto display = std::make_shared<DzDeviceProperty>(*battery);
  // After Alloc(0, 2, 0) the copy has display values to write into; setting the first to 1 is its
  // only difference from the stored property.
  display->Alloc(0, 2, 0);
  display->GetDisplayValues()[0] = 1;
  EXPECT_EQ(load(store, {display}), LjSDKDevicePropertyCore::kDevicePropertiesChanged) << "display values count";

  const std::uint16_t text[] = {2, 'a', 'b'};
  auto named = property(0x0751, 0);
  named->SetCurrentStr(text);
  load(store, {named});
  auto empty = property(0x0751, 0);
  const std::uint16_t none[] = {0};
  empty->SetCurrentStr(none);
  EXPECT_EQ(load(store, {empty}), LjSDKDevicePropertyCore::kDevicePropertiesChanged) << "a dropped text is a change";
  DzDeviceProperty latest;
  ASSERT_TRUE(store.GetLatestProperty(0x0751, latest));
  EXPECT_EQ(latest.GetCurrentStr()[0], 0);

  // An unknown code makes GetLatestProperty answer false and leave the output untouched, still
  // with code 77.
  DzDeviceProperty untouched;
  untouched.SetCode(77);
  EXPECT_FALSE(store.GetLatestProperty(0x0999, untouched));
  EXPECT_EQ(untouched.GetCode(), 77u);
}

// With force set, each loaded flag is rewritten except those in exempt: 0x0702 keeps 1, 0x0103
// goes from 1 to 2, and 0x0104 from 3 to 0.
TEST(PropertyStore, ForceEnableMakesAllButTheExemptReadOnly) {
  LjSDKDevicePropertyCore store;
  store.InitialDevPropList(0);
  const std::set<std::uint16_t> exempt = {0x0702};
  load(store, {property(0x0702, 1, 1), property(0x0103, 1, 1), property(0x0104, 1, 3)}, true, &exempt);
  EXPECT_EQ(store.GetPropertiesEnableFlag(0x0702), 1);
  EXPECT_EQ(store.GetPropertiesEnableFlag(0x0103), 2);
  EXPECT_EQ(store.GetPropertiesEnableFlag(0x0104), 0);
  // The session's own mode property always reads the session mode.
  load(store, {property(kPropSdkControlMode, 9, 2)});
  // The 9 placed in mode beforehand proves the call overwrote it; the 0 read back matches
  // InitialDevPropList(0), not the 9 that was loaded.
  std::uint64_t mode = 9;
  ASSERT_TRUE(store.GetPropertiesCurrentValue(kPropSdkControlMode, mode));
  EXPECT_EQ(mode, 0u);
}

// 0x0600, 0x0604, 0x0F00, 0x0F11, 0x8000 and 0x8004 must not be public, while 0x0605 and 0x8005,
// each one above a refused code, and 0x0702 and 0x0726 are public.
TEST(PropertyStore, PublicCodes) {
  for (std::uint32_t code : {0x0600u, 0x0604u, 0x0F00u, 0x0F11u, 0x8000u, 0x8004u}) {
    EXPECT_FALSE(DPCodesFilter::IsPublic(code)) << code;
  }
  for (std::uint32_t code : {0x0702u, 0x0605u, 0x0726u, 0x8005u}) EXPECT_TRUE(DPCodesFilter::IsPublic(code)) << code;
}

// The worker is built with a null session, which is enough to call its settings methods. A preset
// built from KeepAllPollingIntervalSettings and then edited takes errorGrace and propertyInterval
// as given, while the asked 5 and 7 come out as 299000 for reconnectTimeout and 30000 for
// keepAliveInterval and reservedInterval.
TEST(WorkerSettings, KeepPresetsAndFixedFields) {
  DZSDK::LjSDKDevicePollingThread worker(nullptr, 1, 0);
  const LjPollingIntervalSettings before = worker.GetPollingIntervalSettings();
  worker.SetPollingIntervalSettings(KeepAllPollingIntervalSettings());
  const LjPollingIntervalSettings kept = worker.GetPollingIntervalSettings();
  // memcmp compares every byte, padding included, so applying the keep-all preset must return the
  // struct exactly as it was.
  EXPECT_EQ(std::memcmp(&before, &kept, sizeof before), 0);

  LjPollingIntervalSettings preset = KeepAllPollingIntervalSettings();
  preset.errorGrace = 1000;
  preset.reconnectTimeout = 5;
  preset.keepAliveInterval = 7;
  preset.reservedInterval = 7;
  preset.propertyInterval = 250;
  worker.SetPollingIntervalSettings(preset);
  const LjPollingIntervalSettings after = worker.GetPollingIntervalSettings();
  EXPECT_EQ(after.errorGrace, 1000u);
  EXPECT_EQ(after.reconnectTimeout, 299000u);
  EXPECT_EQ(after.keepAliveInterval, 30000u);
  EXPECT_EQ(after.reservedInterval, 30000u);
  EXPECT_EQ(after.propertyInterval, 250u);
}

class SessionSettingsTest : public dzsdk_test::SessionFixture {};

// A new session reports kPartialBufferUnset until SetPartialBufferSize records a request, which
// GetReqPartialBufferSize then returns.
TEST_F(SessionSettingsTest, SettingsOfASession) {
  session_ = std::make_shared<LjSDKDevice>(camera_.Setup(1));
  std::uint32_t partial = 0;
  session_->GetPartialBufferSize(&partial);
  EXPECT_EQ(partial, LjSDKDevice::kPartialBufferUnset);
  session_->SetPartialBufferSize(16);
  EXPECT_EQ(session_->GetReqPartialBufferSize(), 16u);

  dzsdk_test::TempDir writable;
  dzsdk_test::TempDir locked;
  // locked allows its owner only reading and searching, so SetSaveInfo must refuse it with
  // File_ReadOnly; root passes permission checks, hence the geteuid guard around that check.
  std::filesystem::permissions(locked.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  EXPECT_EQ(session_->SetSaveInfo("", "", -1), DzErrorCode::File_IllegalParameter);
  EXPECT_EQ(session_->SetSaveInfo(writable.path().c_str(), "", -1), 0u);
  if (::geteuid() != 0) {
    EXPECT_EQ(session_->SetSaveInfo(locked.path().c_str(), "", -1), DzErrorCode::File_ReadOnly);
  }
  std::filesystem::permissions(locked.path(), std::filesystem::perms::owner_all);

  // Interval pairs (1, 1) and (8, 3) get Polling_InvalidVal_Intervals, while (5, 0) gets
  // File_IllegalParameter; (8, 1) is the pair the next test sets successfully.
  EXPECT_EQ(session_->SetPollingTimeIntervals(1, 1), DzErrorCode::Polling_InvalidVal_Intervals);
  EXPECT_EQ(session_->SetPollingTimeIntervals(8, 3), DzErrorCode::Polling_InvalidVal_Intervals);
  EXPECT_EQ(session_->SetPollingTimeIntervals(5, 0), DzErrorCode::File_IllegalParameter);
}

// The session must first report connected; setting (8, 1) and reading kind 8 back gives 500, so
// the value read back is not the 1 that was passed.
TEST_F(SessionSettingsTest, PollingPresetReachesTheWorker) {
  start(DzSdkControlMode_RemoteControl);
  ASSERT_TRUE(callback_.waitFor("connected", 300));
  ASSERT_EQ(session_->SetPollingTimeIntervals(8, 1), 0u);
  std::uint32_t osd = 0;
  ASSERT_EQ(session_->GetPollingTimeIntervals(8, &osd), 0u);
  EXPECT_EQ(osd, 500u);
}

}  // namespace

namespace {

// The owner may TryLock a section it already holds, and needs one Unlock per lock taken. MapError
// turns errno values into SDK codes, with EBUSY and ETIMEDOUT sharing one code.
TEST(LjCriticalSection, RecursiveLocksAndMappedErrors) {
  DZSDK::LjCriticalSection section;
  EXPECT_EQ(section.Lock(), 0u);
  EXPECT_EQ(section.TryLock(), 0u) << "the owner may lock again";
  EXPECT_EQ(section.Unlock(), 0u);
  EXPECT_EQ(section.Unlock(), 0u);
  EXPECT_EQ(DZSDK::LjCriticalSection::MapError(EPERM), 0x8202u);
  EXPECT_EQ(DZSDK::LjCriticalSection::MapError(EBUSY), 0x8201u);
  EXPECT_EQ(DZSDK::LjCriticalSection::MapError(ETIMEDOUT), 0x8201u);
  EXPECT_EQ(DZSDK::LjCriticalSection::MapError(EINVAL), 0x8206u);
  EXPECT_EQ(DZSDK::LjCriticalSection::MapError(ENOMEM), 0x8200u);
}

// A zero timeout returns false at once, since nothing wakes the condition. For the second wait the
// waker spins until the flag is set, but it can only take the section after
// LjWaitConditionVariable has released it, so WakeUp cannot come before the wait has begun, and
// the wait must return true.
TEST(LjCriticalSection, WaitEndsByWakeUpOrTimeOut) {
  DZSDK::LjCriticalSection section;
  DZSDK::LjConditionVariable condition;
  section.Lock();
  EXPECT_FALSE(DZSDK::LjWaitConditionVariable(&condition, &section, 0));
  std::atomic<bool> waiting{false};
  std::thread waker([&] {
    while (!waiting.load()) std::this_thread::yield();
    section.Lock();  // the waiter has released the section inside its wait
    condition.WakeUp();
    section.Unlock();
  });
  waiting = true;
  EXPECT_TRUE(DZSDK::LjWaitConditionVariable(&condition, &section, -1));
  section.Unlock();
  waker.join();
}

}  // namespace

namespace {

// GetDataTypeSize maps each type code to a byte size; 0x1002 and 0x12002 both give 2, 0xFFFF gives
// 0xFFFFFFFF, and codes 5, 0x6001 and 0 give 0.
TEST(SessionValueChecks, DataTypeSizes) {
  struct Case {
    std::uint32_t type;
    std::uint32_t size;
  };
  for (const Case c : {Case{1, 1}, Case{4, 8}, Case{0x1002, 2}, Case{0x2003, 4}, Case{0x5004, 8}, Case{0xFFFF, 0xFFFFFFFF},
                       Case{0x12002, 2}, Case{5, 0}, Case{0x6001, 0}, Case{0, 0}}) {
    EXPECT_EQ(DZSDK::LjSDKDevice::GetDataTypeSize(c.type), c.size) << std::hex << c.type;
  }
}

// range holds -30, 30 and 1, and candidates holds 1, 4 and 9; the sizes passed, 6 and 3, are the
// arrays' byte sizes. -30, passed as a two's-complement uint64, sits on the lower bound and is
// accepted, while 31 is refused. 4 is a candidate and 5 is not, and a candidate size of 0 accepts
// nothing. Type 0xFFFF is refused with a code of its own, and type 0x0001 refuses 5.
TEST(SessionValueChecks, CandidatesAndRanges) {
  const std::int16_t range[] = {-30, 30, 1};
  const std::uint8_t candidates[] = {1, 4, 9};
  using DZSDK::LjSDKDevice;
  EXPECT_EQ(LjSDKDevice::CheckAvailabilityOfValue(0, static_cast<std::uint64_t>(-30), 0x5002, 6, range), 0u);
  EXPECT_EQ(LjSDKDevice::CheckAvailabilityOfValue(0, 31, 0x5002, 6, range), 0x8006u);
  EXPECT_EQ(LjSDKDevice::CheckAvailabilityOfValue(0, 4, 0x2001, 3, candidates), 0u);
  EXPECT_EQ(LjSDKDevice::CheckAvailabilityOfValue(0, 5, 0x2001, 3, candidates), 0x8006u);
  EXPECT_EQ(LjSDKDevice::CheckAvailabilityOfValue(0, 5, 0x2001, 0, candidates), 0x8006u);
  EXPECT_EQ(LjSDKDevice::CheckAvailabilityOfValue(0, 5, 0xFFFF, 3, candidates), 0x8302u);
  EXPECT_EQ(LjSDKDevice::CheckAvailabilityOfValue(0, 5, 0x0001, 3, candidates), 0x8006u);
}

class PairingNameTest : public dzsdk_test::SessionFixture {};

// A 40-unit host name in the setup and a 40-unit display name are both ignored, while a 39-unit
// name is kept: once connected, the fake camera's first recorded host name is the 39 x's. The
// u16string buffers are passed as zero-terminated uint16_t arrays. The mode-0 session accepts mode
// 0x1 but not 0x6.
TEST_F(PairingNameTest, NamesOfFortyUnitsAreIgnored) {
  const std::u16string thirtyNine(39, u'x');
  const std::u16string forty(40, u'y');
  auto setup = camera_.Setup(0);
  setup.hostName = reinterpret_cast<const std::uint16_t*>(forty.c_str());
  DZSDK::LjSDKDevice session(std::move(setup));
  session.SetPairingDisplayName(reinterpret_cast<const std::uint16_t*>(thirtyNine.c_str()));
  session.SetPairingDisplayName(reinterpret_cast<const std::uint16_t*>(forty.c_str()));
  EXPECT_TRUE(session.ValidSdkModeSupported(0x1));
  EXPECT_FALSE(session.ValidSdkModeSupported(0x6));
  session_ = std::make_shared<DZSDK::LjSDKDevice>(camera_.Setup(1));
  session_->SetPairingDisplayName(reinterpret_cast<const std::uint16_t*>(thirtyNine.c_str()));
  session_->StartThreadForConnect(&callback_, 1, 0, "a", "b", "c", 1);
  ASSERT_TRUE(callback_.waitFor("connected", 300));
  // The fake camera's mutex is held while hostNames is read, since the list is filled during the
  // connection.
  std::lock_guard lock(camera_.mutex);
  EXPECT_EQ(camera_.hostNames.front(), thirtyNine);
}

}  // namespace
