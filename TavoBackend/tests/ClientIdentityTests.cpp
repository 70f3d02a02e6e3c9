/*
 * Checks how ClientIdentity is read from a bundle's information dictionary, how
 * DistributionChannel maps to and from its text form, and that BackendConfiguration::standard()
 * gives one value however many threads read it first. fromBundle takes an optional bundle
 * identifier and a Json dictionary, so the tests can feed it any shape of value.
 */
#include "TavoBackend/BackendConfiguration.hpp"
#include "TavoBackend/ClientIdentity.hpp"
#include "TavoBackend/MainBundle.hpp"
#include "TavoRuntime/JSONCoding.hpp"

#include <gtest/gtest.h>

#include <future>
#include <vector>

namespace tavo {
namespace {

// Builds an information dictionary with fixed version and build numbers and whatever value the
// test puts under the channel key.
Json infoWithChannel(Json channel) {
    return Json{{"CFBundleShortVersionString", "2.4.1"}, {"CFBundleVersion", "417"}, {"PictavoDistributionChannel", channel}};
}

TEST(ClientIdentity, ReadsTheBundlesInformation) {
    EXPECT_EQ(ClientIdentity::fromBundle("com.kelstra.Pictavo", infoWithChannel("direct")),
              (ClientIdentity{"com.kelstra.Pictavo", "2.4.1", "417", DistributionChannel::direct}));
}

// Only the exact string "direct" selects the direct channel; wrong case, surrounding spaces, empty
// text, a number, null, an array or a missing key all fall back to appStore.
TEST(ClientIdentity, ChannelIsDirectOnlyForExactlyDirect) {
    const Json values[] = {"app-store", "Direct", " direct", "direct ", "", 1, nullptr, Json::array({"direct"})};
    for (const Json& value : values) {
        EXPECT_EQ(ClientIdentity::fromBundle("b", infoWithChannel(value)).channel, DistributionChannel::appStore) << value.dump();
    }
    Json withoutKey = infoWithChannel("direct");
    withoutKey.erase("PictavoDistributionChannel");
    EXPECT_EQ(ClientIdentity::fromBundle("b", withoutKey).channel, DistributionChannel::appStore);
}

TEST(ClientIdentity, MissingOrNonTextValuesBecomeEmpty) {
    // A missing bundle identifier and a version that is a number, not text, both become empty
    // strings.
    const auto identity = ClientIdentity::fromBundle(std::nullopt, Json{{"CFBundleShortVersionString", 2}});
    EXPECT_EQ(identity, (ClientIdentity{"", "", "", DistributionChannel::appStore}));
    // A null dictionary still keeps the bundle identifier that was passed in.
    EXPECT_EQ(ClientIdentity::fromBundle("b", Json()).bundleID, "b");
}

TEST(ClientIdentity, ThisBuildIdentifiesItself) {
    const auto identity = ClientIdentity::current();
    EXPECT_EQ(identity.bundleID, MainBundle::bundleIdentifier().value_or(""));
    EXPECT_FALSE(identity.version.empty());
    EXPECT_EQ(identity, ClientIdentity::current());
}

TEST(DistributionChannel, RawValuesAndCoding) {
    EXPECT_EQ(rawValue(DistributionChannel::appStore), "app-store");
    EXPECT_EQ(rawValue(DistributionChannel::direct), "direct");
    EXPECT_EQ(distributionChannel("direct"), DistributionChannel::direct);
    EXPECT_EQ(distributionChannel("app-store"), DistributionChannel::appStore);
    // The text form is hyphenated, so the enumerator's own spelling is not accepted.
    EXPECT_EQ(distributionChannel("appStore"), std::nullopt);
    EXPECT_EQ(encodeToJSON(DistributionChannel::direct), Json("direct"));
    EXPECT_EQ(decodeFromJSON<DistributionChannel>(Json("app-store")), DistributionChannel::appStore);
    EXPECT_THROW(decodeFromJSON<DistributionChannel>(Json("store")), DecodingError);
}

// Eight threads call standard() at once alongside the main thread; each must see a value equal to
// the main thread's.
TEST(BackendConfiguration, StandardIsOneHTTPSValueEvenUnderConcurrentFirstReads) {
    std::vector<std::future<BackendConfiguration>> reads;
    for (int i = 0; i < 8; ++i) reads.push_back(std::async(std::launch::async, [] { return BackendConfiguration::standard(); }));
    const BackendConfiguration first = BackendConfiguration::standard();
    for (auto& read : reads) EXPECT_EQ(read.get(), first);
    EXPECT_EQ(first.headerPrefix, "X-Pictavo");
    EXPECT_EQ(first.baseURL.rfind("https://", 0), 0u);
}

}  // namespace
}  // namespace tavo
