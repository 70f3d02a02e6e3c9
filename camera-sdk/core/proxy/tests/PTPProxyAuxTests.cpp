/*
 * Exercises PTPProxyAux against a FakeDeviceConnection that records each call and can be told to
 * fail for a given control code. The fixture initializes the aux object with the fake and creates
 * both button properties before any test runs, because the Set and Get calls answer 0x8401 until
 * those properties exist. Each test drives the button states through SetS1, SetS2 or the
 * release-command helpers. It then compares the recorded SendCommand pairs of control code and
 * value with the expected sequence, and reads the kept state back through S1State and S2State.
 */
#include <gtest/gtest.h>

#include "camera-sdk/core/proxy/PTPProxyAux.hpp"
#include "camera-sdk/core/proxy/tests/FakeDeviceConnection.hpp"

using namespace DZSDK;

namespace {

struct AuxFixture {
    FakeDeviceConnection connection;
    PTPProxyAux aux;
    // Initialize takes the fake's address, so the connection must outlive aux; declaring it first
    // builds it before aux and destroys it after.
    AuxFixture() {
        aux.Initialize(&connection, nullptr);
        aux.CreateDevicePropertyS1();
        aux.CreateDevicePropertyS2();
    }
    // Reduces the fake's recorded SendCommand calls to (first parameter, value) pairs in call
    // order, so a test can compare a whole sequence in one assertion.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> sent() const {
        std::vector<std::pair<std::uint32_t, std::uint64_t>> out;
        for (const auto& call : connection.callsOf("SendCommand")) out.emplace_back(call.params[0], call.value);
        return out;
    }
};

// Only the current value matters to SetS1 and SetS2 here: 2 presses and 1 releases, as the
// expected sends and state readings show.
DzDeviceProperty buttonValue(std::uint64_t value) {
    DzDeviceProperty p;
    p.SetCurrentValue(value);
    return p;
}

using Sends = std::vector<std::pair<std::uint32_t, std::uint64_t>>;

TEST(PTPProxyAux, PressingTheHalfButtonTwiceSendsOnce) {
    AuxFixture f;
    const auto press = buttonValue(2);
    EXPECT_EQ(f.aux.SetS1(&press), 0u);
    // The second identical press sends nothing, so only one {0xD2C1, 2} is recorded and the state
    // stays 2.
    EXPECT_EQ(f.aux.SetS1(&press), 0u);
    EXPECT_EQ(f.sent(), (Sends{{0xD2C1, 2}}));
    EXPECT_EQ(f.aux.S1State(), 2u);
}

TEST(PTPProxyAux, ReleasingTheHalfButtonReleasesTheFullButtonFirst) {
    AuxFixture f;
    const auto press = buttonValue(2);
    const auto release = buttonValue(1);
    ASSERT_EQ(f.aux.SetS1(&press), 0u);
    ASSERT_EQ(f.aux.SetS2(&press), 0u);
    // Releasing S1 while S2 is held first sends the S2 release {0xD2C2, 1} and only then the S1
    // release, so both states end at 1.
    ASSERT_EQ(f.aux.SetS1(&release), 0u);
    EXPECT_EQ(f.sent(), (Sends{{0xD2C1, 2}, {0xD2C2, 2}, {0xD2C2, 1}, {0xD2C1, 1}}));
    EXPECT_EQ(f.aux.S1State(), 1u);
    EXPECT_EQ(f.aux.S2State(), 1u);
}

TEST(PTPProxyAux, FullButtonNeedsTheHalfButtonHeld) {
    AuxFixture f;
    const auto press = buttonValue(2);
    // S2 is refused with 0x8402 while S1 is not pressed, before anything reaches the connection; a
    // null value is refused with 0x8401 by both setters.
    EXPECT_EQ(f.aux.SetS2(&press), 0x8402u);
    EXPECT_TRUE(f.connection.calls.empty());
    EXPECT_EQ(f.aux.SetS1(nullptr), 0x8401u);
    EXPECT_EQ(f.aux.SetS2(nullptr), 0x8401u);
}

TEST(PTPProxyAux, FailedSendsLeaveTheState) {
    AuxFixture f;
    // A failing send returns the connection's result unchanged and leaves the state at its
    // previous 1.
    f.connection.sendResults[0xD2C1] = 0x8205;
    const auto press = buttonValue(2);
    EXPECT_EQ(f.aux.SetS1(&press), 0x8205u);
    EXPECT_EQ(f.aux.S1State(), 1u);

    f.connection.sendResults.clear();
    ASSERT_EQ(f.aux.SetS1(&press), 0u);
    ASSERT_EQ(f.aux.SetS2(&press), 0u);
    // When the S2 release fails during an S1 release, the call answers 0x8400 rather than the
    // connection's 0x8205, and both states stay at 2.
    f.connection.sendResults[0xD2C2] = 0x8205;
    const auto release = buttonValue(1);
    EXPECT_EQ(f.aux.SetS1(&release), 0x8400u);  // the full button would not let go
    EXPECT_EQ(f.aux.S1State(), 2u);
    EXPECT_EQ(f.aux.S2State(), 2u);
}

TEST(PTPProxyAux, ButtonsExistOnlyOnceCreated) {
    FakeDeviceConnection connection;
    PTPProxyAux aux;
    aux.Initialize(&connection, nullptr);
    auto out = std::make_shared<DzDeviceProperty>();
    EXPECT_EQ(aux.GetS1(out), 0x8401u);
    EXPECT_EQ(aux.GetS2(out), 0x8401u);
    std::shared_ptr<DzDeviceProperty> none;
    aux.CreateDevicePropertyS1();
    // Once the property exists, a null output still answers 0x8401.
    EXPECT_EQ(aux.GetS1(none), 0x8401u);
    ASSERT_EQ(aux.GetS1(out), 0u);
    // The created property reports code 0x1 and a four-byte value; Finalize removes it again, so
    // the getter is back to 0x8401.
    EXPECT_EQ(out->GetCode(), 0x1u);
    EXPECT_EQ(out->GetValueSize(), 4u);
    aux.Finalize();
    EXPECT_EQ(aux.GetS1(out), 0x8401u);
}

TEST(PTPProxyAux, ReleaseCommandBookkeeping) {
    AuxFixture f;
    // ProcessOnS2Cmd marks both states pressed but sends only the 0xD2C1 press, and
    // ProcessOffS2Cmd sends only its release, so no 0xD2C2 appears.
    EXPECT_EQ(f.aux.ProcessOnS2Cmd(), 0u);
    EXPECT_EQ(f.aux.S1State(), 2u);
    EXPECT_EQ(f.aux.S2State(), 2u);
    EXPECT_EQ(f.aux.ProcessOffS2Cmd(), 0u);
    EXPECT_EQ(f.aux.S1State(), 1u);
    EXPECT_EQ(f.aux.S2State(), 1u);
    EXPECT_EQ(f.sent(), (Sends{{0xD2C1, 2}, {0xD2C1, 1}}));

    f.connection.calls.clear();
    // The Lock and Unlock calls change the kept state without any call to the connection.
    f.aux.LockS1();
    f.aux.LockS2();
    EXPECT_EQ(f.aux.S2State(), 2u);
    f.aux.UnlockS1();
    f.aux.UnlockS2();
    EXPECT_EQ(f.aux.S1State(), 1u);
    EXPECT_TRUE(f.connection.calls.empty());
}

TEST(PTPProxyAux, ExposureModeChangeRepressesAHeldFocusHold) {
    AuxFixture f;
    EXPECT_EQ(f.aux.ParseExposureProgramModeAux(2), 0u);  // hold off: nothing
    // The first toggle returns true and turns the hold on; only then does a changed mode send a
    // 0xD2D2 release followed by a press.
    EXPECT_TRUE(f.aux.ToggleAFMFHoldState());
    EXPECT_EQ(f.aux.ParseExposureProgramModeAux(2), 0u);  // unchanged mode: nothing
    EXPECT_TRUE(f.connection.calls.empty());
    EXPECT_EQ(f.aux.ParseExposureProgramModeAux(3), 0u);
    EXPECT_EQ(f.sent(), (Sends{{0xD2D2, 1}, {0xD2D2, 2}}));

    // A failing 0xD2D2 send during the re-press makes ParseExposureProgramModeAux return the
    // connection's result.
    f.connection.sendResults[0xD2D2] = 0x8205;
    EXPECT_EQ(f.aux.ParseExposureProgramModeAux(4), 0x8205u);
}

TEST(PTPProxyAux, MonitoringCipherSettings) {
    AuxFixture f;
    std::vector<std::uint16_t> out;
    // Before any IV is set the getter returns false and leaves the output empty.
    EXPECT_FALSE(f.aux.GetMonitoringCipherIV(out));
    EXPECT_TRUE(out.empty());
    const std::uint16_t units[3] = {'k', 'e', 'y'};
    // The key is stored with its unit count first, so three units read back as four values: {3,
    // 'k', 'e', 'y'}.
    f.aux.SetMonitoringCipherKey(3, units);
    EXPECT_TRUE(f.aux.GetMonitoringCipherKey(out));
    EXPECT_EQ(out, (std::vector<std::uint16_t>{3, 'k', 'e', 'y'}));
    f.aux.SetMonitoringCipherType(2);
    EXPECT_EQ(f.aux.GetMonitoringCipherType(), 2);
}

TEST(PTPProxyAux, VendorCodeVersion310AddsTheSecondParameter) {
    AuxFixture f;
    // From vendor code version 310 each command carries a second parameter of 1 after the control
    // code.
    f.aux.SetVenderCodeVersion(310);
    const auto press = buttonValue(2);
    f.aux.SetS1(&press);
    EXPECT_EQ(f.connection.calls.at(0).params, (std::vector<std::uint32_t>{0xD2C1, 1}));
}

}  // namespace
