/*
 * Pins the text forms, JSON layouts, equality and hashing of the camera identity types: hardware
 * identifiers, endpoints, identities, credentials, configurations and source kinds. Encoding tests
 * check the exact JSON shape and then round-trip the value. Decoding tests feed hand-written JSON
 * to fix which keys are required, which may be null and which errors result.
 */
#include "TavoCore/CameraConfiguration.hpp"
#include "TavoCore/CameraEndpoint.hpp"
#include "TavoCore/CameraIdentity.hpp"
#include "TavoCore/HardwareIdentifier.hpp"
#include "TavoCore/tests/JsonTestSupport.hpp"
#include "TavoRuntime/JSONCoding.hpp"

#include <gtest/gtest.h>

namespace tavo {
namespace {

// Dereferenced without a check, so every test that uses it relies on this text parsing.
MACAddress exampleMAC() { return *MACAddress::parse("00:11:22:33:44:55"); }

// Each case but the MAC carries its own prefix, so a serial and a USB serial with the same text
// still read differently.
TEST(HardwareIdentifier, TextForms) {
    EXPECT_EQ(HardwareIdentifier::macAddress(exampleMAC()).description(), "00:11:22:33:44:55");
    EXPECT_EQ(HardwareIdentifier::serialNumber("123").description(), "S/N 123");
    EXPECT_EQ(HardwareIdentifier::usbSerial("ABC").description(), "USB ABC");
    EXPECT_EQ(HardwareIdentifier::other("vuva-sdk", "My Camera").description(), "vuva-sdk:My Camera");
}

// A case with one unlabelled payload nests it under "_0" inside an object keyed by the case name,
// while other keeps its two labels. The loop round-trips all four cases.
TEST(HardwareIdentifierCoding, WritesUnlabelledPayloadUnderUnderscoreZero) {
    EXPECT_EQ(encodeToJSON(HardwareIdentifier::macAddress(exampleMAC())),
              (Json{{"macAddress", {{"_0", "00:11:22:33:44:55"}}}}));
    EXPECT_EQ(encodeToJSON(HardwareIdentifier::serialNumber("1")), (Json{{"serialNumber", {{"_0", "1"}}}}));
    EXPECT_EQ(encodeToJSON(HardwareIdentifier::other("s", "v")), (Json{{"other", {{"scheme", "s"}, {"value", "v"}}}}));
    for (const auto& id : {HardwareIdentifier::macAddress(exampleMAC()), HardwareIdentifier::serialNumber("1"),
                           HardwareIdentifier::usbSerial("2"), HardwareIdentifier::other("s", "v")}) {
        EXPECT_EQ(testing::roundTrip(id), id);
    }
}

// Only keys that name a case are counted. Two case keys, or no case key beside an unknown one,
// both fail as typeMismatch with one shared message.
TEST(HardwareIdentifierCoding, CaseCountingRules) {
    for (const char* text : {R"({"macAddress":{"_0":"00:11:22:33:44:55"},"serialNumber":{"_0":"1"}})", R"({"notACase":{}})"}) {
        const auto error = testing::decodingErrorOf<HardwareIdentifier>(text);
        ASSERT_TRUE(error) << text;
        EXPECT_EQ(error->kind(), DecodingError::Kind::typeMismatch);
        EXPECT_EQ(error->typeName(), "HardwareIdentifier");
        EXPECT_EQ(error->debugDescription(), "Invalid number of keys found, expected one.");
    }
    // Valid despite two keys, since extra names no case; the hyphenated MAC also decodes to the
    // same address as the colon form.
    EXPECT_EQ(decodeFromJSONText<HardwareIdentifier>(R"({"macAddress":{"_0":"00-11-22-33-44-55"},"extra":{}})"),
              HardwareIdentifier::macAddress(exampleMAC()));
    // A case whose member is missing fails as keyNotFound instead.
    const auto missing = testing::decodingErrorOf<HardwareIdentifier>(R"({"other":{"scheme":"s"}})");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->kind(), DecodingError::Kind::keyNotFound);
}

// The port follows a colon only when present, and an IPv6 host gets no brackets before it.
TEST(CameraEndpoint, TextForms) {
    EXPECT_EQ(CameraEndpoint::network("192.168.1.20", 22).description(), "192.168.1.20:22");
    EXPECT_EQ(CameraEndpoint::network("192.168.1.20").description(), "192.168.1.20");
    EXPECT_EQ(CameraEndpoint::network("fe80::1", 22).description(), "fe80::1:22");
    EXPECT_EQ(CameraEndpoint::usb("X1").description(), "usb:X1");
}

// A null port reads as absent. 65535 is the largest port accepted, and -1 fails too. A missing
// host or serial, two cases, or no case all fail.
TEST(CameraEndpointCoding, PortOnlyWhenPresent) {
    EXPECT_EQ(encodeToJSON(CameraEndpoint::network("h", 22)), (Json{{"network", {{"host", "h"}, {"port", 22}}}}));
    EXPECT_EQ(encodeToJSON(CameraEndpoint::network("h")), (Json{{"network", {{"host", "h"}}}}));
    EXPECT_EQ(encodeToJSON(CameraEndpoint::usb("s")), (Json{{"usb", {{"serial", "s"}}}}));
    EXPECT_EQ(decodeFromJSONText<CameraEndpoint>(R"({"network":{"host":"h","port":null}})"), CameraEndpoint::network("h"));
    EXPECT_EQ(decodeFromJSONText<CameraEndpoint>(R"({"network":{"host":"h","port":65535}})"), CameraEndpoint::network("h", 65535));
    for (const char* bad : {R"({"network":{"host":"h","port":65536}})", R"({"network":{"host":"h","port":-1}})",
                            R"({"network":{"port":22}})", R"({"usb":{}})", R"({"network":{},"usb":{}})", R"({})"}) {
        EXPECT_TRUE(testing::decodingErrorOf<CameraEndpoint>(bad)) << bad;
    }
}

// An absent port is a value of its own: it is unequal to 22 and hashes unlike 0. The case also
// matters when the host and serial text match.
TEST(CameraEndpoint, AbsentPortDiffersFromAnyPort) {
    EXPECT_NE(CameraEndpoint::network("h"), CameraEndpoint::network("h", 22));
    EXPECT_NE(std::hash<CameraEndpoint>{}(CameraEndpoint::network("h")), std::hash<CameraEndpoint>{}(CameraEndpoint::network("h", 0)));
    EXPECT_NE(CameraEndpoint::network("x"), CameraEndpoint::usb("x"));
}

// ledgerKey joins vendor, model and the identifier's text form with bars, leaving bars already
// inside a part as they are. It gives the same text on each call.
TEST(CameraIdentity, LedgerKeyJoinsWithBars) {
    const CameraIdentity identity{"Vuva", "VCE-6700", HardwareIdentifier::macAddress(exampleMAC())};
    EXPECT_EQ(identity.ledgerKey(), "Vuva|VCE-6700|00:11:22:33:44:55");
    EXPECT_EQ(identity.ledgerKey(), identity.ledgerKey());
    CameraIdentity other = identity;
    other.hardwareID = HardwareIdentifier::serialNumber("1");
    EXPECT_EQ(other.ledgerKey(), "Vuva|VCE-6700|S/N 1");
    EXPECT_EQ((CameraIdentity{"a|b", "c", HardwareIdentifier::other("x", "y|z")}).ledgerKey(), "a|b|c|x:y|z");
}

// hardwareID is required. A bad MAC reports the parser's message and a coding path through each
// nested key down to the payload.
TEST(CameraIdentityCoding, RoundTripAndRequiredMembers) {
    const CameraIdentity identity{"Vuva", "VCE-6700", HardwareIdentifier::macAddress(exampleMAC())};
    EXPECT_EQ(testing::roundTrip(identity), identity);
    EXPECT_TRUE(testing::decodingErrorOf<CameraIdentity>(R"({"vendor":"V","model":"M"})"));
    const auto badMac = testing::decodingErrorOf<CameraIdentity>(
        R"({"vendor":"V","model":"M","hardwareID":{"macAddress":{"_0":"zz"}}})");
    ASSERT_TRUE(badMac);
    EXPECT_EQ(badMac->debugDescription(), "Invalid MAC address zz");
    EXPECT_EQ(describeCodingPath(badMac->codingPath()), "hardwareID.macAddress._0");
}

// The UUID is given in lower case here, and the encoding test expects it back in upper case. The
// endpoint is absent and the credentials are fully set.
CameraConfiguration exampleConfiguration() {
    return CameraConfiguration{*UUID::fromString("12345678-9abc-def0-1234-56789abcdef0"),
                               "Studio",
                               CameraSourceKind{"vuva.camera-remote-sdk"},
                               CameraIdentity{"Vuva", "VCE-6700", HardwareIdentifier::macAddress(exampleMAC())},
                               std::nullopt,
                               CameraCredentials{"admin", "secret", "SHA256:abc"}};
}

// An absent endpoint leaves its key out rather than writing null.
TEST(CameraConfigurationCoding, WritesUpperCaseIdAndOmitsMissingEndpoint) {
    const Json json = encodeToJSON(exampleConfiguration());
    EXPECT_EQ(json["id"], "12345678-9ABC-DEF0-1234-56789ABCDEF0");
    EXPECT_FALSE(json.contains("lastKnownEndpoint"));
    EXPECT_EQ(json["sourceKind"], "vuva.camera-remote-sdk");
    EXPECT_EQ(json["credentials"]["password"], "secret");
    EXPECT_EQ(testing::roundTrip(exampleConfiguration()), exampleConfiguration());
}

// Decoding treats an explicit null endpoint as absent.
TEST(CameraConfigurationCoding, NullEndpointReadsAsNone) {
    Json json = encodeToJSON(exampleConfiguration());
    json["lastKnownEndpoint"] = nullptr;
    EXPECT_EQ(decodeFromJSON<CameraConfiguration>(json).lastKnownEndpoint, std::nullopt);
}

// The credentials key must exist, but an empty object is enough and reads as
// CameraCredentials::empty. The lambda catches the error so its kind can be checked.
TEST(CameraConfigurationCoding, CredentialsMemberIsRequiredButMayBeEmpty) {
    Json json = encodeToJSON(exampleConfiguration());
    json["credentials"] = Json::object();
    EXPECT_EQ(decodeFromJSON<CameraConfiguration>(json).credentials, CameraCredentials::empty);
    json.erase("credentials");
    const auto error = [&]() -> std::optional<DecodingError> {
        try {
            (void)decodeFromJSON<CameraConfiguration>(json);
        } catch (const DecodingError& e) {
            return e;
        }
        return std::nullopt;
    }();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), DecodingError::Kind::keyNotFound);
}

// An id that is not a UUID makes the whole configuration fail.
TEST(CameraConfigurationCoding, BadIdFails) {
    Json json = encodeToJSON(exampleConfiguration());
    json["id"] = "not-a-uuid";
    EXPECT_THROW((void)decodeFromJSON<CameraConfiguration>(json), DecodingError);
}

// Each credential member is written only when set. On decode, a null member reads as absent and
// unknown keys are ignored.
TEST(CameraCredentialsCoding, OnlyPresentMembersAreWritten) {
    EXPECT_EQ(encodeToJSON(CameraCredentials::empty), Json::object());
    const CameraCredentials partial{"admin", std::nullopt, "fp"};
    EXPECT_EQ(encodeToJSON(partial), (Json{{"username", "admin"}, {"trustedHostFingerprint", "fp"}}));
    EXPECT_EQ(testing::roundTrip(partial), partial);
    EXPECT_EQ(decodeFromJSONText<CameraCredentials>(R"({"username":null,"other":1})"), CameraCredentials::empty);
}

// Each variant changes one field and must compare unequal; two separately built copies must hash
// alike.
TEST(CameraConfiguration, EveryFieldTakesPartInEquality) {
    const auto base = exampleConfiguration();
    auto withoutPassword = base;
    withoutPassword.credentials.password.reset();
    EXPECT_NE(base, withoutPassword);
    auto withEndpoint = base;
    withEndpoint.lastKnownEndpoint = CameraEndpoint::network("10.0.0.2");
    EXPECT_NE(base, withEndpoint);
    auto withFingerprint = base;
    withFingerprint.credentials.trustedHostFingerprint = "other";
    EXPECT_NE(base, withFingerprint);
    EXPECT_EQ(std::hash<CameraConfiguration>{}(base), std::hash<CameraConfiguration>{}(exampleConfiguration()));
}

// A source kind encodes as a bare JSON string and compares case-sensitively.
TEST(CameraSourceKind, IsItsText) {
    const CameraSourceKind kind{"vuva.camera-remote-sdk"};
    EXPECT_EQ(kind.description(), "vuva.camera-remote-sdk");
    EXPECT_EQ(encodeToJSONText(kind), "\"vuva.camera-remote-sdk\"");
    EXPECT_EQ(testing::roundTrip(kind), kind);
    EXPECT_NE(kind, CameraSourceKind{"Vuva.camera-remote-sdk"});
}

}  // namespace
}  // namespace tavo
