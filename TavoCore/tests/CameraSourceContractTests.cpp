/*
 * Checks what the CameraSource base class supplies to a source that overrides only the required
 * members, and the value types around it. MinimalSource answers with fixed values, so the tests
 * can compare the base class's defaults against it. They cover the progress listing form, the
 * unsupported-operation errors, capability bit sets, listing progress, connection state names, and
 * battery and status text.
 */
#include "TavoCore/CameraSource.hpp"
#include "TavoCore/CameraStatus.hpp"

#include <gtest/gtest.h>

namespace tavo {
namespace {

// A source that implements only what every source must.
class MinimalSource final : public CameraSource {
public:
    // Only the members a configuration needs are filled; the endpoint is absent and the
    // credentials are empty.
    CameraConfiguration configuration() const override {
        return CameraConfiguration{UUID(), "Minimal", CameraSourceKind{"test"},
                                   CameraIdentity{"V", "M", HardwareIdentifier::serialNumber("1")}, std::nullopt,
                                   CameraCredentials::empty};
    }
    CameraSourceCapabilities capabilities() const override { return {}; }
    ConnectionState connectionState() const override { return ConnectionState::disconnected; }
    void connect(const CameraEndpoint&, std::stop_token) override {}
    void disconnect() override {}
    // Two fixed groups, the second with its last member absent, so the comparison covers both
    // forms of that member.
    std::vector<AssetGroup> assetGroups(std::stop_token) override {
        return {AssetGroup{{"g1"}, "2024-03-07", std::nullopt, 3}, AssetGroup{{"g2"}, "2024-03-08", std::nullopt, std::nullopt}};
    }
    using CameraSource::assetGroups;
    // The continuation finishes before the stream is returned, so a consumer gets an empty
    // sequence.
    AsyncStream<CameraAsset> assets(const AssetGroup&, AssetOrder) override {
        auto [stream, continuation] = AsyncStream<CameraAsset>::makeStream();
        continuation.finish();
        return std::move(stream);
    }
    // Hands back the target path without writing anything.
    std::filesystem::path download(const CameraAsset&, const std::filesystem::path& into, const TransferProgressObserver&,
                                   std::stop_token) override {
        return into;
    }
};

// The default progress form must return what the plain form returns here, and it makes no observer
// calls for this source.
TEST(CameraSourceDefaults, ProgressListingGivesTheSameGroupsAndNeverCallsTheObserver) {
    MinimalSource source;
    int calls = 0;
    const auto groups = source.assetGroups([&](const ListingProgress&) { ++calls; }, {});
    EXPECT_EQ(groups, source.assetGroups(std::stop_token{}));
    EXPECT_EQ(calls, 0);
}

// Requires operation to throw a CameraSourceError equal to unsupportedOperation(phrase) whose
// what() text is exactly text. If nothing throws, FAIL records the failure; an exception of
// another type is not caught here and reaches the test framework.
template <class Operation>
void expectUnsupported(Operation operation, const char* phrase, const char* text) {
    try {
        operation();
        FAIL() << "expected unsupportedOperation(" << phrase << ")";
    } catch (const CameraSourceError& error) {
        EXPECT_EQ(error, CameraSourceError::unsupportedOperation(phrase));
        EXPECT_STREQ(error.what(), text);
    }
}

// Each optional operation that MinimalSource leaves alone throws by default, with its phrase
// placed in the sentence "This camera does not support …".
TEST(CameraSourceDefaults, OptionalOperationsFailAsUnsupported) {
    MinimalSource source;
    const CameraAsset asset({"a"}, std::nullopt, "A.JPG", std::nullopt, std::nullopt, std::nullopt);
    expectUnsupported([&] { (void)source.thumbnail(asset, {}); }, "thumbnails", "This camera does not support thumbnails.");
    expectUnsupported([&] { (void)source.status({}); }, "reporting its status",
                      "This camera does not support reporting its status.");
    expectUnsupported([&] { source.powerOff({}); }, "being turned off remotely",
                      "This camera does not support being turned off remotely.");
    expectUnsupported([&] { source.deleteAssets({asset}, {}); }, "delete", "This camera does not support delete.");
}

// These checks fix status at 0x40 and both together at 0x60. vendor 0x7D holds both, 0x7D minus
// 0x60 is 0x1D, and 0x60 xor 0x40 is 0x20.
TEST(CameraSourceCapabilities, SetOperations) {
    const CameraSourceCapabilities empty({});
    EXPECT_EQ(empty.rawValue, 0u);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.contains(CameraSourceCapabilities::powerOff()));

    const CameraSourceCapabilities vendor(0x7D);
    EXPECT_TRUE(vendor.contains(CameraSourceCapabilities::powerOff()));
    EXPECT_TRUE(vendor.contains(CameraSourceCapabilities::status()));
    EXPECT_FALSE(vendor.contains(CameraSourceCapabilities(0x02)));

    const CameraSourceCapabilities both{CameraSourceCapabilities::powerOff(), CameraSourceCapabilities::status()};
    EXPECT_EQ(both.rawValue, 0x60u);
    EXPECT_TRUE(both.isSubset(vendor));
    EXPECT_TRUE(both.isDisjoint(CameraSourceCapabilities(0x1F)));
    EXPECT_EQ(vendor.subtracting(both).rawValue, 0x1Du);
    EXPECT_EQ(both.symmetricDifference(CameraSourceCapabilities(0x40)).rawValue, 0x20u);
    EXPECT_EQ(both.intersection(CameraSourceCapabilities(0x40)).rawValue, 0x40u);

    // A default set is empty. insert ORs in bits up to the top one, 0x80000000, and remove clears
    // only the named bits.
    CameraSourceCapabilities changing;
    changing.insert(CameraSourceCapabilities::status());
    changing.insert(CameraSourceCapabilities(0x80000000u));
    EXPECT_EQ(changing.rawValue, 0x80000040u);
    changing.remove(CameraSourceCapabilities::status());
    EXPECT_EQ(changing, CameraSourceCapabilities(0x80000000u));
}

// Equality covers the case and each payload number; started and groupsFound(0) differ by case
// alone.
TEST(ListingProgress, EqualityAndHash) {
    EXPECT_EQ(ListingProgress::groupCounted("D", 1, 3), ListingProgress::groupCounted("D", 1, 3));
    EXPECT_NE(ListingProgress::groupCounted("D", 1, 3), ListingProgress::groupCounted("D", 2, 3));
    EXPECT_NE(ListingProgress::started(), ListingProgress::groupsFound(0));
    EXPECT_EQ(std::hash<ListingProgress>{}(ListingProgress::groupsFound(4)), std::hash<ListingProgress>{}(ListingProgress::groupsFound(4)));
}

// caseName gives the enumerator's own spelling.
TEST(ConnectionState, TextIsTheCaseName) {
    EXPECT_EQ(caseName(ConnectionState::reconnecting), "reconnecting");
    EXPECT_EQ(caseName(ConnectionState::disconnected), "disconnected");
    EXPECT_EQ(caseName(AssetOrder::newestFirst), "newestFirst");
}

// One table row: a battery reading and the text it must describe itself with.
struct BatteryCase {
    CameraStatus::Battery battery;
    const char* text;
};

class BatteryTextTest : public ::testing::TestWithParam<BatteryCase> {};

TEST_P(BatteryTextTest, Text) { EXPECT_EQ(GetParam().battery.description(), GetParam().text); }

// The rows fix the rules. The fifth flag gives "no battery" over everything. A percentage wins
// over bars. Bars need both numbers, even with 0 as the total. The fourth flag adds ", on external
// power", or stands alone when nothing else is known. A negative percentage prints as is.
INSTANTIATE_TEST_SUITE_P(Table, BatteryTextTest,
                         ::testing::Values(BatteryCase{{80, 2, 4, false, true}, "no battery"},
                                           BatteryCase{{80, 2, 4, false, false}, "80%"},
                                           BatteryCase{{std::nullopt, 2, 4, false, false}, "2 of 4 bars"},
                                           BatteryCase{{std::nullopt, 2, 0, false, false}, "2 of 0 bars"},
                                           BatteryCase{{std::nullopt, 2, std::nullopt, false, false}, "unknown"},
                                           BatteryCase{{std::nullopt, std::nullopt, 4, false, false}, "unknown"},
                                           BatteryCase{{std::nullopt, 2, std::nullopt, true, false}, "on external power"},
                                           BatteryCase{{55, std::nullopt, std::nullopt, true, false}, "55%, on external power"},
                                           BatteryCase{{std::nullopt, 1, 3, true, false}, "1 of 3 bars, on external power"},
                                           BatteryCase{{-5, std::nullopt, std::nullopt, false, false}, "-5%"},
                                           BatteryCase{{}, "unknown"}));

// Status equality includes the time. An absent battery differs from a default one, which would
// describe itself as "unknown".
TEST(CameraStatus, TextAndEquality) {
    const Date t1 = Date(std::chrono::seconds(1000));
    const Date t2 = Date(std::chrono::seconds(2000));
    EXPECT_EQ((CameraStatus{std::nullopt, t1}).description(), "battery not reported");
    const CameraStatus::Battery reading{80, std::nullopt, std::nullopt, false, false};
    EXPECT_EQ((CameraStatus{reading, t1}).description(), "battery 80%");
    EXPECT_NE((CameraStatus{reading, t1}), (CameraStatus{reading, t2}));
    EXPECT_NE((CameraStatus{std::nullopt, t1}), (CameraStatus{CameraStatus::Battery{}, t1}));
    EXPECT_EQ(std::hash<CameraStatus>{}(CameraStatus{reading, t1}), std::hash<CameraStatus>{}(CameraStatus{reading, t1}));
}

}  // namespace
}  // namespace tavo
