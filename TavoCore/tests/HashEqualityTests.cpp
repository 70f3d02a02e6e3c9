// Equal values hash alike, for every coded and compared type, including values
// whose texts are canonically equivalent but spelled with different code points.

#include "TavoCore/AuthorizationState.hpp"
#include "TavoCore/CameraAsset.hpp"
#include "TavoCore/CameraConfiguration.hpp"
#include "TavoCore/CameraPowerOff.hpp"
#include "TavoCore/CameraSighting.hpp"
#include "TavoCore/CameraSourceError.hpp"
#include "TavoCore/DeliveryReceipt.hpp"
#include "TavoCore/DestinationConfiguration.hpp"
#include "TavoCore/DestinationItemReference.hpp"
#include "TavoCore/DestinationMatch.hpp"
#include "TavoCore/GroupScanState.hpp"
#include "TavoCore/ImportDestinationError.hpp"
#include "TavoCore/LedgerRecord.hpp"
#include "TavoCore/RunItem.hpp"
#include "TavoCore/RunRecord.hpp"
#include "TavoCore/ScanState.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tavo {
namespace {

// "café" precomposed and decomposed.
const std::string kComposed = "caf\u00E9";
const std::string kDecomposed = "cafe\u0301";

// Equal values must also give equal hashes, so both are checked.
template <class T>
void expectEqualWithEqualHash(const T& a, const T& b) {
    EXPECT_TRUE(a == b);
    EXPECT_EQ(std::hash<T>{}(a), std::hash<T>{}(b));
}

// Only inequality is checked, since unequal values may share a hash.
template <class T>
void expectUnequal(const T& a, const T& b) {
    EXPECT_FALSE(a == b);
}

// make builds a value from one text. The two café spellings must give equal values with equal
// hashes, but the capital-C spelling must not, so comparison ignores code-point spelling but not
// letter case.
template <class Make>
void checkSpellings(Make make) {
    expectEqualWithEqualHash(make(kComposed), make(kDecomposed));
    expectUnequal(make(kComposed), make("Caf\u00E9"));
}

// A fixed moment, so every value built within one check carries the same time.
const Date kWhen = Date(std::chrono::seconds(1'700'000'000));

// Each lambda puts the text into different fields (file name, group id and name, asset id),
// spreading the check across the asset types' text fields.
TEST(HashAgreesWithEquality, AssetValues) {
    checkSpellings([](const std::string& s) { return AssetFingerprint{s + ".JPG", 1, kWhen}; });
    checkSpellings([](const std::string& s) { return AssetGroup{AssetGroup::ID{s}, s, kWhen, 3}; });
    checkSpellings([](const std::string& s) { return CameraAsset({s}, AssetGroup::ID{s}, s + ".ARW", 1, kWhen, PixelSize{1, 2}); });
    checkSpellings([](const std::string& s) { return CameraAsset::ID{s}; });
}

// Here the text lands in hardware identifiers, endpoint hosts and device paths, credentials, a
// configuration's name and model, and a sighting's source kind.
TEST(HashAgreesWithEquality, IdentityAndConfiguration) {
    checkSpellings([](const std::string& s) { return HardwareIdentifier::other(s, s); });
    checkSpellings([](const std::string& s) { return HardwareIdentifier::serialNumber(s); });
    checkSpellings([](const std::string& s) { return CameraEndpoint::network(s, 22); });
    checkSpellings([](const std::string& s) { return CameraIdentity{s, "M", HardwareIdentifier::usbSerial(s)}; });
    checkSpellings([](const std::string& s) { return CameraCredentials{s, s, std::nullopt}; });
    checkSpellings([](const std::string& s) {
        return CameraConfiguration{UUID(), s, CameraSourceKind{"k"}, CameraIdentity{"V", s, HardwareIdentifier::serialNumber("1")},
                                   CameraEndpoint::usb(s), CameraCredentials{std::nullopt, s, std::nullopt}};
    });
    checkSpellings([](const std::string& s) {
        return CameraSighting{std::nullopt, CameraEndpoint::network("h"), CameraSourceKind{s}, kWhen, "ssdp"};
    });
}

// Reasons, names and endpoints carried inside error cases follow the same rule.
TEST(HashAgreesWithEquality, Errors) {
    checkSpellings([](const std::string& s) { return CameraSourceError::transferFailed(s, s); });
    checkSpellings([](const std::string& s) { return CameraSourceError::unreachable(CameraEndpoint::network(s), "r"); });
    checkSpellings([](const std::string& s) { return CameraSourceError::listingIncomplete(s, 1, 2); });
    checkSpellings([](const std::string& s) { return ImportDestinationError::deliveryFailed(s, "r"); });
    checkSpellings([](const std::string& s) { return AuthorizationState::unavailable(s); });
}

TEST(HashAgreesWithEquality, Destinations) {
    checkSpellings([](const std::string& s) {
        // For a destination, the text appears both in the directory path and in an option's key
        // and value.
        return DestinationConfiguration{ImportDestinationKind{"k"}, "n", DestinationLocation::directory({1}, "/p/" + s), {{s, s}}};
    });
    checkSpellings([](const std::string& s) { return DeliveryReceipt{ImportDestinationKind{"k"}, s, {s}, kWhen}; });
    checkSpellings([](const std::string& s) { return DestinationMatch{DestinationMatch::Confidence::probable, s, s}; });
    checkSpellings([](const std::string& s) { return DestinationItemReference{s, s}; });
}

TEST(HashAgreesWithEquality, LedgerAndRuns) {
    // Ledger records, scan states, run records, run items and power-off results each get the
    // spelling in several text fields at once.
    checkSpellings([](const std::string& s) {
        LedgerRecord r;
        r.cameraKey = s;
        r.destinationKey = "d";
        r.fingerprint = AssetFingerprint{s, 1, std::nullopt};
        r.note = s;
        r.recordedAt = kWhen;
        return r;
    });
    checkSpellings([](const std::string& s) { return ScanState{s, "d", kWhen, std::nullopt, {DayKey{2024, 1, 1}}}; });
    checkSpellings([](const std::string& s) { return GroupScanState{"c", "d", s, 1, 0, kWhen}; });
    checkSpellings([](const std::string& s) {
        RunRecord run(s, RunRecord::Kind::sync, "c", s, "d", "n", kWhen, kWhen, RunRecord::Outcome::failed(s));
        run.cameraPowerOff = CameraPowerOff::failed(s);
        return run;
    });
    checkSpellings([](const std::string& s) { return RunItem{"r", 0, RunItem::Kind::failure, s, s}; });
    checkSpellings([](const std::string& s) { return CameraPowerOff::failed(s); });
}

// An absent field differs from an empty or zero one, and for fingerprints the hashes differ as
// well.
TEST(HashAgreesWithEquality, AbsentDiffersFromPresent) {
    expectUnequal(CameraCredentials{std::nullopt, std::nullopt, std::nullopt}, CameraCredentials{"", std::nullopt, std::nullopt});
    expectUnequal(AssetFingerprint{"A", std::nullopt, std::nullopt}, AssetFingerprint{"A", 0, std::nullopt});
    EXPECT_NE(std::hash<AssetFingerprint>{}(AssetFingerprint{"A", std::nullopt, std::nullopt}),
              std::hash<AssetFingerprint>{}(AssetFingerprint{"A", 0, std::nullopt}));
}

}  // namespace
}  // namespace tavo
