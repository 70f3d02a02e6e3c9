/*
 * Checks the destination side of the program. It covers how DestinationConfiguration and its
 * location encode to JSON and compare, and the user-facing text of each ImportDestinationError
 * case. It also covers how ImportDestinationRegistry picks a provider by kind, and the fixed
 * answers UnavailableDestination gives in place of a working destination. Two builder functions
 * supply a fully filled folder configuration and a bare built-in one, and most tests start from
 * these. Smaller value types such as DeliveryReceipt, RemovalReport, PartialRemovalError,
 * AuthorizationState and DestinationMatch get equality, hashing and coding checks at the end.
 */
#include "TavoCore/DestinationConfiguration.hpp"
#include "TavoCore/ImportDestinationRegistry.hpp"
#include "TavoCore/PartialRemovalError.hpp"
#include "TavoCore/UnavailableDestination.hpp"
#include "TavoCore/tests/JsonTestSupport.hpp"
#include "tests/support/TestValues.hpp"
#include "TavoRuntime/JSONCoding.hpp"

#include "TavoRuntime/ISO8601.hpp"

#include <gtest/gtest.h>

namespace tavo {
namespace {

// A directory destination with a four-byte bookmark, a path and one option, used where a test
// needs every field filled.
DestinationConfiguration folderConfiguration() {
    return DestinationConfiguration{ImportDestinationKind{"filesystem.directory"}, "Pictures",
                                    DestinationLocation::directory(Bytes{0x00, 0xFF, 0x10, 0x20}, "/home/me/Pictures"),
                                    {{"layout", "byCaptureDay"}}};
}

// A built-in destination with no options, the smallest configuration that still encodes every key.
DestinationConfiguration photosConfiguration() {
    return DestinationConfiguration{ImportDestinationKind{"apple.photos"}, "Apple Photos", DestinationLocation::builtIn(), {}};
}

// Pins the exact JSON. A location encodes as an object with one key naming its case, and builtIn
// carries an empty object. Options are written as an empty object rather than left out.
TEST(DestinationConfigurationCoding, FormAndRoundTrip) {
    const Json json = encodeToJSON(photosConfiguration());
    EXPECT_EQ(json, (Json{{"kind", "apple.photos"},
                          {"displayName", "Apple Photos"},
                          {"location", {{"builtIn", Json::object()}}},
                          {"options", Json::object()}}));
    EXPECT_EQ(testing::roundTrip(photosConfiguration()), photosConfiguration());
    EXPECT_EQ(testing::roundTrip(folderConfiguration()), folderConfiguration());
    // The bookmark bytes appear in the JSON as encoded text, not as a number array.
    EXPECT_EQ(encodeToJSON(folderConfiguration())["location"]["directory"]["bookmark"], "AP8QIA==");
    // An empty bookmark must also survive the round trip.
    auto empty = folderConfiguration();
    empty.location = DestinationLocation::directory({}, "/x");
    EXPECT_EQ(testing::roundTrip(empty), empty);
}

// Leaving out options and sending null both decode to an empty map. Either way, re-encoding writes
// {} rather than null.
TEST(DestinationConfigurationCoding, MissingOrNullOptionsReadAsEmpty) {
    for (const char* text : {R"({"kind":"apple.photos","displayName":"P","location":{"builtIn":{}}})",
                             R"({"kind":"apple.photos","displayName":"P","location":{"builtIn":{}},"options":null})"}) {
        const auto config = decodeFromJSONText<DestinationConfiguration>(text);
        EXPECT_TRUE(config.options.empty());
        EXPECT_EQ(encodeToJSON(config)["options"], Json::object());
    }
}

TEST(DestinationConfigurationCoding, Failures) {
    // Each text breaks one rule: no kind, a location naming two cases, a bookmark that does not
    // decode, a directory without a bookmark, an option value that is not a string, or a kind that
    // is a number.
    const char* bad[] = {
        R"({"displayName":"P","location":{"builtIn":{}}})",
        R"({"kind":"k","displayName":"P","location":{"builtIn":{},"directory":{"bookmark":"","path":"/"}}})",
        R"({"kind":"k","displayName":"P","location":{"directory":{"bookmark":"not base64!","path":"/"}}})",
        R"({"kind":"k","displayName":"P","location":{"directory":{"path":"/"}}})",
        R"({"kind":"k","displayName":"P","location":{"builtIn":{}},"options":{"a":1}})",
        R"({"kind":1,"displayName":"P","location":{"builtIn":{}}})",
    };
    for (const char* text : bad) EXPECT_TRUE(testing::decodingErrorOf<DestinationConfiguration>(text)) << text;
    // A location with two known case keys is refused with this exact message.
    const auto both = testing::decodingErrorOf<DestinationLocation>(R"({"builtIn":{},"directory":{}})");
    ASSERT_TRUE(both);
    EXPECT_EQ(both->debugDescription(), "Invalid number of keys found, expected one.");
    // An unknown key next to one known key is ignored, so the location still decodes as builtIn.
    EXPECT_EQ(decodeFromJSONText<DestinationLocation>(R"({"builtIn":{},"unknown":{}})"), DestinationLocation::builtIn());
    // An empty kind string is accepted and written back unchanged.
    EXPECT_EQ(decodeFromJSONText<ImportDestinationKind>(R"("")"), ImportDestinationKind{""});
    EXPECT_EQ(encodeToJSONText(ImportDestinationKind{""}), "\"\"");
}

// Options are compared as maps, so entries inserted in different orders give equal values and
// equal hashes. A changed option value, or a bookmark one byte shorter, makes the configurations
// unequal.
TEST(DestinationConfiguration, OptionsCompareAsMaps) {
    DestinationConfiguration a = folderConfiguration();
    DestinationConfiguration b = folderConfiguration();
    a.options = {};
    a.options.emplace("z", "1");
    a.options.emplace("a", "2");
    b.options = {};
    b.options.emplace("a", "2");
    b.options.emplace("z", "1");
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<DestinationConfiguration>{}(a), std::hash<DestinationConfiguration>{}(b));
    b.options["z"] = "2";
    EXPECT_NE(a, b);
    b = a;
    b.location = DestinationLocation::directory(Bytes{0x00, 0xFF, 0x10}, "/home/me/Pictures");
    EXPECT_NE(a, b);
}

// Pairs an error value with the exact text its what() must return.
struct ErrorCase {
    ImportDestinationError error;
    const char* text;
};

class ImportDestinationErrorTextTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ImportDestinationErrorTextTest, UserFacingText) { EXPECT_STREQ(GetParam().error.what(), GetParam().text); }

// There is one row per factory, so a new error case needs its own row here for its text to be
// checked.
INSTANTIATE_TEST_SUITE_P(
    EveryCase, ImportDestinationErrorTextTest,
    ::testing::Values(ErrorCase{ImportDestinationError::notAuthorized("no access"), "Not authorized: no access"},
                      ErrorCase{ImportDestinationError::unavailable("folder missing"), "The destination is unavailable: folder missing"},
                      ErrorCase{ImportDestinationError::deliveryFailed("A.JPG", "disk full"), "Could not add A.JPG: disk full"},
                      ErrorCase{ImportDestinationError::unsupportedMedia("A.XYZ"), "The destination cannot store A.XYZ."},
                      ErrorCase{ImportDestinationError::unsupportedOperation("removing items"),
                                "This destination does not support removing items."},
                      ErrorCase{ImportDestinationError::removalCancelled(), "Removal was cancelled; nothing was changed."}));

// Test provider for a kind that needs no setup. Any destination it makes is an
// UnavailableDestination whose reason names the kind, so a test can tell which provider built it.
class NoFolderProvider final : public ImportDestinationProvider {
public:
    explicit NoFolderProvider(std::string kind = "apple.photos") : kind_(std::move(kind)) {}
    ImportDestinationKind kind() const override { return ImportDestinationKind{kind_}; }
    std::string displayName() const override { return "Apple Photos"; }
    DestinationSetup setup() const override { return DestinationSetup::none; }
    std::shared_ptr<ImportDestination> makeDestination(const DestinationConfiguration& configuration) const override {
        return std::make_shared<UnavailableDestination>(configuration, "made by " + kind_);
    }

private:
    std::string kind_;
};

// With no providers, makeDestination throws the unavailable case naming the configuration's kind.
// FAIL() runs only if nothing is thrown.
TEST(ImportDestinationRegistry, EmptyRegistryFailsWithUnavailable) {
    const ImportDestinationRegistry registry({});
    try {
        (void)registry.makeDestination(folderConfiguration());
        FAIL();
    } catch (const ImportDestinationError& error) {
        EXPECT_EQ(error, ImportDestinationError::unavailable("No destination of kind filesystem.directory is available in this build"));
        EXPECT_STREQ(error.what(),
                     "The destination is unavailable: No destination of kind filesystem.directory is available in this build");
    }
}

// Both providers share a kind, and lookup returns the first one registered. The match is
// case-sensitive, so a differently cased kind finds nothing.
TEST(ImportDestinationRegistry, FirstRegisteredProviderOfAKindWins) {
    auto first = std::make_shared<NoFolderProvider>();
    auto second = std::make_shared<NoFolderProvider>();
    const ImportDestinationRegistry registry({first, second});
    EXPECT_EQ(registry.provider(ImportDestinationKind{"apple.photos"}), first);
    EXPECT_EQ(registry.provider(ImportDestinationKind{"Apple.Photos"}), nullptr);
    // The destination made through the registry keeps the configuration's kind.
    EXPECT_EQ(registry.makeDestination(photosConfiguration())->kind(), ImportDestinationKind{"apple.photos"});
}

// A provider that does not override these has no default configuration. Asking it for a
// folder-based configuration throws text naming the provider's displayName.
TEST(ImportDestinationProvider, Defaults) {
    const NoFolderProvider provider;
    EXPECT_EQ(provider.defaultConfiguration(), std::nullopt);
    try {
        (void)provider.configuration("/tmp");
        FAIL();
    } catch (const ImportDestinationError& error) {
        EXPECT_STREQ(error.what(), "This destination does not support choosing a folder for Apple Photos.");
    }
}

TEST(UnavailableDestination, StandsInWithTheReason) {
    // UnavailableDestination takes its kind and display name from the configuration and uses
    // "unavailable" as its instance identifier. It reports the given reason as both its current
    // and its requested authorization.
    UnavailableDestination destination(folderConfiguration(), "the folder is gone");
    EXPECT_EQ(destination.kind(), ImportDestinationKind{"filesystem.directory"});
    EXPECT_EQ(destination.displayName(), "Pictures");
    EXPECT_EQ(destination.instanceIdentifier(), "unavailable");
    // The ledger key joins the kind and the instance identifier with a vertical bar.
    EXPECT_EQ(destination.ledgerKey(), "filesystem.directory|unavailable");
    EXPECT_EQ(destination.removalNote(), "Removed items are deleted from Pictures.");
    EXPECT_EQ(destination.authorizationState(), AuthorizationState::unavailable("the folder is gone"));
    EXPECT_EQ(destination.requestAuthorization(), AuthorizationState::unavailable("the folder is gone"));
    const CameraAsset asset({"1"}, std::nullopt, "A.JPG", std::nullopt, std::nullopt, std::nullopt);
    // It matches nothing and refuses prepare. Delivery fails with the stored reason, but removal
    // fails as unsupported rather than unavailable.
    EXPECT_TRUE(destination.reconcile({asset}, testing::testCameraIdentity(), {}).empty());
    EXPECT_THROW(destination.prepare({}), ImportDestinationError);
    try {
        (void)destination.deliver("/tmp/A.JPG", asset, {}, {});
        FAIL();
    } catch (const ImportDestinationError& error) {
        EXPECT_EQ(error, ImportDestinationError::unavailable("the folder is gone"));
    }
    try {
        (void)destination.remove({{"id", "A.JPG"}}, {});
        FAIL();
    } catch (const ImportDestinationError& error) {
        EXPECT_STREQ(error.what(), "This destination does not support removing items.");
    }
}

TEST(ImportDestination, LedgerKeyIsNotEscaped) {
    // A minimal destination that overrides only the required members shows the defaults: instance
    // identifier "default" and no authorization needed.
    class Photos final : public ImportDestination {
    public:
        ImportDestinationKind kind() const override { return ImportDestinationKind{"apple.photos"}; }
        std::string displayName() const override { return "Apple Photos"; }
        void prepare(std::stop_token) override {}
        DeliveryReceipt deliver(const std::filesystem::path&, const CameraAsset&, const DeliveryOptions&, std::stop_token) override {
            return {};
        }
    } photos;
    EXPECT_EQ(photos.ledgerKey(), "apple.photos|default");
    EXPECT_EQ(photos.authorizationState(), AuthorizationState::notRequired());
    // A bar inside the kind is kept as is in the ledger key.
    EXPECT_EQ((UnavailableDestination(DestinationConfiguration{ImportDestinationKind{"a|b"}, "X", DestinationLocation::builtIn(), {}}, "r")).ledgerKey(),
              "a|b|unavailable");
}

// identifier(i) returns the companion identifier at index i when one exists, otherwise the
// external identifier. Index 2 with two companions and index -1 both fall back to it. With neither
// present, the result is nullopt.
TEST(DeliveryReceipt, IdentifierForCompanion) {
    DeliveryReceipt receipt{ImportDestinationKind{"k"}, "main", {"c0", "c1"}, Date{}};
    EXPECT_EQ(receipt.identifier(0), "c0");
    EXPECT_EQ(receipt.identifier(1), "c1");
    EXPECT_EQ(receipt.identifier(2), "main");
    EXPECT_EQ(receipt.identifier(-1), "main");
    receipt.companionIdentifiers.clear();
    EXPECT_EQ(receipt.identifier(0), "main");
    receipt.externalIdentifier.reset();
    EXPECT_EQ(receipt.identifier(0), std::nullopt);
}

TEST(DeliveryReceiptCoding, ExternalIdentifierOnlyWhenPresent) {
    const DeliveryReceipt receipt{ImportDestinationKind{"k"}, std::nullopt, {"c0"}, *parseISO8601("2024-03-07T10:00:00Z")};
    const Json json = encodeToJSON(receipt);
    // An absent external identifier is left out of the JSON entirely rather than written as null.
    EXPECT_FALSE(json.contains("externalIdentifier"));
    EXPECT_EQ(json["destinationKind"], "k");
    EXPECT_EQ(testing::roundTrip(receipt), receipt);
    // This minimal text, holding only a kind and a numeric time, must fail to decode.
    EXPECT_TRUE(testing::decodingErrorOf<DeliveryReceipt>(R"({"destinationKind":"k","deliveredAt":0})"));
}

// A default report equals one built with three empty lists, and any entry makes it differ.
TEST(RemovalReport, DefaultHasThreeEmptyLists) {
    EXPECT_EQ(RemovalReport{}, (RemovalReport{{}, {}, {}}));
    EXPECT_NE(RemovalReport{}, (RemovalReport{{{"x", "y"}}, {}, {}}));
}

// Caught as the base error, a partial removal compares equal to unavailable with the same message,
// so its report plays no part in that equality. The report is reached only through a downcast.
TEST(PartialRemovalError, IsTheUnavailableErrorAndCarriesItsReport) {
    const RemovalReport report{{{"a", "a.jpg"}}, {{"b", "b.jpg"}}, {}};
    try {
        throw PartialRemovalError("1 of 3 files could not be removed.", report);
    } catch (const ImportDestinationError& error) {
        EXPECT_EQ(error.caseOf(), ImportDestinationError::Case::unavailable);
        EXPECT_EQ(error, ImportDestinationError::unavailable("1 of 3 files could not be removed."));
        EXPECT_STREQ(error.what(), "The destination is unavailable: 1 of 3 files could not be removed.");
        const auto* partial = dynamic_cast<const PartialRemovalError*>(&error);
        ASSERT_NE(partial, nullptr);
        EXPECT_EQ(partial->report(), report);
    }
}

// description() prints the case name and any reason in quotes, and the reason takes part in
// equality.
TEST(AuthorizationState, DescriptionAndEquality) {
    EXPECT_EQ(AuthorizationState::notRequired().description(), "notRequired");
    EXPECT_EQ(AuthorizationState::unavailable("gone").description(), "unavailable(\"gone\")");
    EXPECT_NE(AuthorizationState::unavailable("a"), AuthorizationState::unavailable("b"));
    EXPECT_NE(AuthorizationState::denied(), AuthorizationState::limited());
}

TEST(DestinationMatch, EqualityAndHash) {
    const DestinationMatch a{DestinationMatch::Confidence::probable, "id", "same name and date"};
    DestinationMatch b = a;
    EXPECT_EQ(std::hash<DestinationMatch>{}(a), std::hash<DestinationMatch>{}(b));
    // Changing only the confidence makes two matches unequal.
    b.confidence = DestinationMatch::Confidence::exact;
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace tavo
