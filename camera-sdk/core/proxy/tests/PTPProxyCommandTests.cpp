/*
 * Tests how the proxy turns SDK command identifiers into PTP control-code sends, and how
 * SetProperty dispatches by property code. Each test builds a fresh ProxyFixture whose
 * FakeDeviceConnection records every call. The sent helper reduces SendCommand calls to code and
 * value, and also checks that each send used UInt16. A press is sent with value 2 and a release
 * with 1, and a command must pass the remote-control restriction, an optional check property and
 * the identifier's parameter rules. The restriction is switched on by feeding a property dataset
 * through GetAllProperties.
 */
#include <gtest/gtest.h>

#include "camera-sdk/core/proxy/tests/PTPDatasetBuilder.hpp"
#include "camera-sdk/core/proxy/tests/TestCoreSupport.hpp"

using namespace DZSDK;

namespace {

struct Sent {
    std::uint32_t code;
    std::uint64_t value;
    bool operator==(const Sent&) const = default;
};

std::vector<Sent> sent(const FakeDeviceConnection& connection) {
    std::vector<Sent> out;
    for (const auto& call : connection.callsOf("SendCommand")) {
        EXPECT_EQ(call.type, DzDataType_UInt16);
        out.push_back({call.params[0], call.value});
    }
    return out;
}

// Lets gtest print a mismatched Sent as {0xcode, value} in hex.
std::ostream& operator<<(std::ostream& os, const Sent& s) {
    return os << std::hex << "{0x" << s.code << ", " << s.value << "}";
}

// The camera turns its remote-control restriction on.
void restrict(ProxyFixture& f) {
    // A one-element property dataset for 0xD264; reading it through GetAllProperties must turn the
    // proxy's force-enable flag on, which the restricted-command test relies on.
    PTPDatasetBuilder d;
    d.u32(1).u32(0).u16(0xD264).u16(2).u8(1).u8(1).u8(0).u8(1).u8(0);
    f.connection.propertyDataset = d.bytes();
    PTPPropertyList list;
    ASSERT_EQ(f.proxy->GetAllProperties(1, &list, nullptr), 0u);
    ASSERT_TRUE(f.proxy->GetForceEnableFlag());
}

// Builds the check property passed as SendCommand's third argument; enable defaults to 1, and a
// case with 3 is refused even with a passing value.
DzDeviceProperty checkProperty(std::uint32_t code, std::uint64_t value, std::int16_t enable = 1) {
    DzDeviceProperty p;
    p.SetCode(code);
    p.SetCurrentValue(value);
    p.SetPropertyEnableFlag(enable);
    return p;
}

TEST(PTPProxyCommands, PowerOffPressesThenReleases) {
    ProxyFixture f;
    // Identifier 19 maps to 0xD301: parameter 1 presses with value 2 and parameter 0 releases with
    // value 1, each sent with a single parameter.
    EXPECT_EQ(f.proxy->SendCommand(19, 1, nullptr), 0u);
    EXPECT_EQ(f.proxy->SendCommand(19, 0, nullptr), 0u);
    EXPECT_EQ(sent(f.connection), (std::vector<Sent>{{0xD301, 2}, {0xD301, 1}}));
    for (const auto& call : f.connection.calls) EXPECT_EQ(call.count, 1u);

    // Parameter 2 is refused with 0x8401 and sends nothing, so the call count stays at 2.
    EXPECT_EQ(f.proxy->SendCommand(19, 2, nullptr), 0x8401u);
    EXPECT_EQ(f.connection.calls.size(), 2u);
}

TEST(PTPProxyCommands, PowerOffCarriesTheSecondParameterFromVersion310) {
    ProxyFixture f;
    f.proxy->SetVenderCodeVersion(310);
    ASSERT_EQ(f.proxy->SendCommand(19, 1, nullptr), 0u);
    const auto call = f.connection.calls.at(0);
    EXPECT_EQ(call.params, (std::vector<std::uint32_t>{0xD301, 1}));
    EXPECT_EQ(call.count, 2u);
}

TEST(PTPProxyCommands, ConnectionRefusalIsReturned) {
    ProxyFixture f;
    // The fake answers 0x8205 for 0xD301, and SendCommand passes it through unchanged.
    f.connection.sendResults[0xD301] = 0x8205;
    EXPECT_EQ(f.proxy->SendCommand(19, 1, nullptr), 0x8205u);
}

TEST(PTPProxyCommands, RestrictedRemoteControlRefusesAllButAllowedCodes) {
    ProxyFixture f;
    restrict(f);
    // With the flag on, 0xD301 is refused with 0x8402 before any send.
    EXPECT_EQ(f.proxy->SendCommand(19, 1, nullptr), 0x8402u);
    EXPECT_TRUE(sent(f.connection).empty());

    // Cancelling a format is never held back by the restriction.
    const auto cancelFormat = checkProperty(0x723, 1);
    EXPECT_EQ(f.proxy->SendCommand(6, 1, const_cast<DzDeviceProperty*>(&cancelFormat)), 0u);
    EXPECT_EQ(sent(f.connection), (std::vector<Sent>{{0xD2E7, 2}}));

    // Adding 0xD301 to the allowed control codes lets it through, and clearing the list restores
    // the refusal.
    f.proxy->AddControlCodeRestrictionInfo(0xD301);
    EXPECT_EQ(f.proxy->SendCommand(19, 1, nullptr), 0u);
    f.proxy->ClearControlCodeRestrictionInfo();
    EXPECT_EQ(f.proxy->SendCommand(19, 0, nullptr), 0x8402u);
}

TEST(PTPProxyCommands, CheckPropertiesDecideWhetherACommandMaySend) {
    struct Case {
        const char* what;
        std::uint32_t id;
        std::optional<DzDeviceProperty> check;
        std::uint32_t parameter;
        DzError expected;
        std::uint32_t code;  // sent when expected is 0
    };
    // Each case runs in a fresh fixture. Identifier 6 needs a check value whose low byte is 1, so
    // 0x101 passes, and identifier 22 needs 2. An enable flag of 3 fails, and so does a missing
    // check: 0x8402 for 6, but 0x8401 for 14. A valid check followed by a bad parameter gives
    // 0x8401, and 15 with a value of 0 gives 0x8401.
    const std::vector<Case> cases = {
        {"cancel format allowed", 6, checkProperty(0x723, 1), 1, 0, 0xD2E7},
        {"cancel format not now", 6, checkProperty(0x723, 0), 1, 0x8402, 0},
        {"cancel format unreadable", 6, checkProperty(0x723, 1, 3), 1, 0x8402, 0},
        {"cancel format unknown", 6, std::nullopt, 1, 0x8402, 0},
        {"low byte counts", 6, checkProperty(0x723, 0x101), 1, 0, 0xD2E7},
        {"invalid parameter after the check", 6, checkProperty(0x723, 1), 2, 0x8401, 0},
        {"spot boost wants 2", 22, checkProperty(0x790, 2), 1, 0, 0xD2F6},
        {"spot boost with 1", 22, checkProperty(0x790, 1), 1, 0x8402, 0},
        {"time code reset refuses as insufficient", 14, std::nullopt, 1, 0x8401, 0},
        {"user bit reset refuses as insufficient", 15, checkProperty(0x75B, 0), 1, 0x8401, 0},
        {"user bit reset allowed", 15, checkProperty(0x75B, 1), 0, 0, 0xD303},
    };
    for (auto c : cases) {
        ProxyFixture f;
        // c is taken by copy so that a non-const pointer into its optional can be passed; a
        // missing check passes null.
        DzDeviceProperty* check = c.check ? &*c.check : nullptr;
        EXPECT_EQ(f.proxy->SendCommand(c.id, c.parameter, check), c.expected) << c.what;
        const auto s = sent(f.connection);
        if (c.expected == 0) {
            ASSERT_EQ(s.size(), 1u) << c.what;
            EXPECT_EQ(s[0].code, c.code) << c.what;
        } else {
            EXPECT_TRUE(s.empty()) << c.what;
        }
    }
}

TEST(PTPProxyCommands, IdentifierRules) {
    struct Case {
        std::uint32_t id;
        std::uint32_t parameter;
        DzError expected;
        std::vector<Sent> sends;
    };
    // Identifier 2 accepts any parameter, so 5 presses. Identifier 3 sends a press and a release
    // even for parameter 0. Identifier 5 shares 0xD2E2 with 4 but sends 0x12 and 0x11 instead of 2
    // and 1. Identifier 42 sends 1 for parameter 0. 0x8001 is accepted while 0x8002 and 0x8003
    // refuse these parameters, and 43 and 0xFFF are refused.
    const std::vector<Case> cases = {
        {1, 1, 0, {{0xD2C8, 2}}},
        {2, 5, 0, {{0xD2D3, 2}}},  // not checked
        {3, 0, 0, {{0xD2DB, 2}, {0xD2DB, 1}}},
        {4, 1, 0, {{0xD2E2, 2}}},
        {4, 0, 0, {{0xD2E2, 1}}},
        {4, 2, 0x8401, {}},
        {5, 1, 0, {{0xD2E2, 0x12}}},
        {5, 0, 0, {{0xD2E2, 0x11}}},
        {8, 0, 0x8401, {}},
        {10, 1, 0, {{0xD2EB, 2}}},
        {42, 0, 0, {{0xD2FF, 1}}},
        {0x8001, 1, 0, {{0xD312, 2}}},
        {0x8002, 2, 0x8401, {}},
        {0x8003, 1, 0x8401, {}},
        {43, 1, 0x8401, {}},
        {0xFFF, 1, 0x8401, {}},
    };
    for (const auto& c : cases) {
        ProxyFixture f;
        EXPECT_EQ(f.proxy->SendCommand(c.id, c.parameter, nullptr), c.expected) << "id " << c.id;
        EXPECT_EQ(sent(f.connection), c.sends) << "id " << c.id;
    }
}

TEST(PTPProxyCommands, ShutterReleaseNeedsTheButtons) {
    ProxyFixture f;
    // Identifiers 0 and 7 answer 0x8402 until both button properties have been created.
    EXPECT_EQ(f.proxy->SendCommand(0, 1, nullptr), 0x8402u);
    EXPECT_EQ(f.proxy->SendCommand(7, 1, nullptr), 0x8402u);
    EXPECT_TRUE(sent(f.connection).empty());

    f.proxy->CreateDevicePropertyS1();
    f.proxy->CreateDevicePropertyS2();
    // Identifier 0 with parameter 1 presses both buttons in order, and with 0 releases them in
    // reverse order.
    EXPECT_EQ(f.proxy->SendCommand(0, 1, nullptr), 0u);
    EXPECT_EQ(f.proxy->SendCommand(0, 0, nullptr), 0u);
    EXPECT_EQ(sent(f.connection), (std::vector<Sent>{{0xD2C1, 2}, {0xD2C2, 2}, {0xD2C2, 1}, {0xD2C1, 1}}));

    f.connection.calls.clear();
    // Identifier 7 has the same precondition but sends its own code, 0xD2E6, as a press and a
    // release.
    EXPECT_EQ(f.proxy->SendCommand(7, 1, nullptr), 0u);
    EXPECT_EQ(f.proxy->SendCommand(7, 0, nullptr), 0u);
    EXPECT_EQ(sent(f.connection), (std::vector<Sent>{{0xD2E6, 2}, {0xD2E6, 1}}));
}

TEST(PTPProxyCommands, CommandTableLookups) {
    ProxyFixture f;
    std::uint16_t code = 7;
    // The lookup overwrites the output even on failure: identifier 2 returns false and sets 0.
    // 0xFFF maps to 0xD2C1 although SendCommand refuses it, and 43 has no entry.
    EXPECT_TRUE(f.proxy->ConvertDZSDKCommandIdToPTPSDIControlCode(static_cast<DzCommandId>(19), code));
    EXPECT_EQ(code, 0xD301);
    EXPECT_FALSE(f.proxy->ConvertDZSDKCommandIdToPTPSDIControlCode(static_cast<DzCommandId>(2), code));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(f.proxy->ConvertDZSDKCommandIdToPTPSDIControlCode(static_cast<DzCommandId>(0xFFF), code));
    EXPECT_EQ(code, 0xD2C1);
    EXPECT_TRUE(f.proxy->ConvertDZSDKCommandIdToPTPSDIControlCode(static_cast<DzCommandId>(0x8002), code));
    EXPECT_EQ(code, 0xD313);
    EXPECT_FALSE(f.proxy->ConvertDZSDKCommandIdToPTPSDIControlCode(static_cast<DzCommandId>(43), code));

    // The check property code an identifier needs: 0 for none, as with 19 and 3, or 0x500, 0x723
    // and 0x727 for 0, 6 and 8.
    EXPECT_EQ(f.proxy->GetCheckEnableStatusForSendCommand(static_cast<DzCommandId>(19)), 0u);
    EXPECT_EQ(f.proxy->GetCheckEnableStatusForSendCommand(static_cast<DzCommandId>(0)), 0x500u);
    EXPECT_EQ(f.proxy->GetCheckEnableStatusForSendCommand(static_cast<DzCommandId>(6)), 0x723u);
    EXPECT_EQ(f.proxy->GetCheckEnableStatusForSendCommand(static_cast<DzCommandId>(8)), 0x727u);
    EXPECT_EQ(f.proxy->GetCheckEnableStatusForSendCommand(static_cast<DzCommandId>(3)), 0u);
}

TEST(PTPProxyCommands, OneShotAndStringCommands) {
    ProxyFixture f;
    // A one-shot command sends a single 0xD2C7 press with no release.
    EXPECT_EQ(f.proxy->SendOneShotCommand(), 0u);
    EXPECT_EQ(sent(f.connection), (std::vector<Sent>{{0xD2C7, 2}}));
    std::uint8_t text[3] = {1, 'A', 0};
    EXPECT_EQ(f.proxy->SendCommandDeviceStr(0xD314, 3, text), 0u);
    // A string command goes through SendCommandSTR, with its code as the first parameter.
    EXPECT_EQ(f.connection.callsOf("SendCommandSTR").at(0).params[0], 0xD314u);
}

TEST(PTPProxySetProperty, DispatchesByCode) {
    ProxyFixture f;
    DzDeviceProperty latest;
    // A null value answers 0x8401, and a null latest-value output answers 0x8000 even for a code
    // from the table.
    EXPECT_EQ(f.proxy->SetProperty(nullptr, &latest), 0x8401u);
    auto value = checkProperty(0x703, 5);
    EXPECT_EQ(f.proxy->SetProperty(&value, nullptr), 0x8000u);

    // Codes handled without the camera.
    for (std::uint32_t code : {0x0u, 0x504u, 0x707u, 0x716u, 0x726u}) {
        auto v = checkProperty(code, 1);
        EXPECT_EQ(f.proxy->SetProperty(&v, &latest), 0u) << code;
    }
    EXPECT_TRUE(f.connection.calls.empty());

    // A code of the table goes to the camera under its PTP code.
    auto level = checkProperty(0x703, 5);
    // The range bit is dropped from the value type, so the value goes out as UInt32 under PTP code
    // 0xD20E.
    level.SetValueType(DzDataType_UInt32 | DzDataType_RangeBit);
    EXPECT_EQ(f.proxy->SetProperty(&level, &latest), 0u);
    const auto call = f.connection.callsOf("SetProperty").at(0);
    EXPECT_EQ(call.params[0], 0xD20Eu);
    EXPECT_EQ(call.type, DzDataType_UInt32);
    EXPECT_EQ(call.value, 5u);

    // The half press goes to the shutter-button state.
    f.proxy->CreateDevicePropertyS1();
    // Code 0x1 goes to the button handling and sends the 0xD2C1 press.
    auto press = checkProperty(0x1, 2);
    EXPECT_EQ(f.proxy->SetProperty(&press, &latest), 0u);
    EXPECT_EQ(sent(f.connection), (std::vector<Sent>{{0xD2C1, 2}}));
}

}  // namespace
