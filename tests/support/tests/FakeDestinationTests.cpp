/*
 * Tests the fake import destination and the fake destination provider through the calls an import
 * makes: deliver, reconcile, prepare, remove, and making a destination through
 * ImportDestinationRegistry. Each test stages small text files in a temporary folder that SetUp
 * creates and TearDown removes. It hands these files to the fake and checks what the fake kept,
 * what it returned and which scripted errors it threw.
 */
#include "tests/support/FakeDestinationProvider.hpp"
#include "tests/support/FakeImportDestination.hpp"
#include "tests/support/TestValues.hpp"

#include "TavoCore/ImportDestinationRegistry.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace tavo::testing {
namespace {

class FakeDestinationTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / ("fake-destination-" + UUID::random().uuidString());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // The ofstream is a temporary, so the text is flushed and the file closed before the path is
    // returned.
    std::filesystem::path stage(const std::string& name, const std::string& text) {
        const auto file = folder / name;
        std::ofstream(file) << text;
        return file;
    }

    std::filesystem::path folder;
    AssetGroup day = makeDayGroup(DayKey{2024, 3, 7});
};

TEST_F(FakeDestinationTest, DeliversKeepsACopyAndMovesWhenAsked) {
    FakeImportDestination destination;
    const auto raw = makeAsset("A.ARW", day);
    const auto staged = stage("A.ARW", "raw");
    const auto companion = stage("A.JPG", "jpeg");
    // With the first option set to true and one companion, both staged files are gone afterwards.
    // The receipt numbers the delivery fake-1 and its companion 0 fake-1-c0.
    const auto receipt = destination.deliver(staged, raw, DeliveryOptions{true, {companion}}, {});
    EXPECT_EQ(receipt.externalIdentifier, "fake-1");
    EXPECT_EQ(receipt.identifier(0), "fake-1-c0");
    EXPECT_FALSE(std::filesystem::exists(staged));
    EXPECT_FALSE(std::filesystem::exists(companion));
    ASSERT_EQ(destination.items().size(), 1u);
    EXPECT_EQ(destination.items()[0].contents, (Bytes{'r', 'a', 'w'}));
    EXPECT_EQ(destination.items()[0].companionFilenames, std::vector<std::string>{"A.JPG"});
    // This is the same destination key that makeRun in the RunHistory contract uses.
    EXPECT_EQ(destination.ledgerKey(), "test.destination|default");
}

TEST_F(FakeDestinationTest, ReconcileAndScriptedFailures) {
    FakeImportDestination destination;
    const auto held = makeAsset("HELD.JPG", day);
    const auto fresh = makeAsset("NEW.JPG", day);
    // Only HELD.JPG is marked as already held, so reconcile returns one match, keyed by that asset
    // ID's raw value.
    destination.holdAlready("HELD.JPG", DestinationMatch{DestinationMatch::Confidence::exact, "x", "same"});
    const auto matches = destination.reconcile({held, fresh}, testCameraIdentity(), {});
    EXPECT_EQ(matches.size(), 1u);
    EXPECT_TRUE(matches.contains(held.id.rawValue));
    destination.failDelivery("NEW.JPG", ImportDestinationError::deliveryFailed("NEW.JPG", "disk full"));
    EXPECT_THROW((void)destination.deliver(stage("NEW.JPG", "x"), fresh, {}, {}), ImportDestinationError);
    // Delivering a path that does not exist throws even though no failure is scripted for that
    // asset.
    EXPECT_THROW((void)destination.deliver(folder / "missing", held, {}, {}), ImportDestinationError);
    destination.failPrepare(ImportDestinationError::notAuthorized("no"));
    EXPECT_THROW(destination.prepare({}), ImportDestinationError);
}

TEST_F(FakeDestinationTest, RemovesOnlyMatchingItems) {
    FakeImportDestination destination;
    destination.addItem("id-1", "A.JPG");
    destination.addItem("id-2", "B.JPG");
    // After the rename, the reference to id-2 under its old name counts as mismatched, and id-3
    // was never added, so it counts as missing; only id-1 is removed.
    destination.renameItem("id-2", "B renamed.JPG");
    const auto report = destination.remove({{"id-1", "A.JPG"}, {"id-2", "B.JPG"}, {"id-3", "C.JPG"}}, {});
    EXPECT_EQ(report.removed, (std::vector<DestinationItemReference>{{"id-1", "A.JPG"}}));
    EXPECT_EQ(report.mismatched, (std::vector<DestinationItemReference>{{"id-2", "B.JPG"}}));
    EXPECT_EQ(report.missing, (std::vector<DestinationItemReference>{{"id-3", "C.JPG"}}));
    // With cancellation scripted, remove throws removalCancelled and B renamed.JPG stays, which
    // leaves one item.
    destination.failRemovalWithCancellation();
    try {
        (void)destination.remove({{"id-2", "B renamed.JPG"}}, {});
        FAIL();
    } catch (const ImportDestinationError& e) {
        EXPECT_EQ(e, ImportDestinationError::removalCancelled());
    }
    EXPECT_EQ(destination.items().size(), 1u);
}

TEST_F(FakeDestinationTest, ProviderThroughTheRegistry) {
    auto destination = std::make_shared<FakeImportDestination>(ImportDestinationKind{"filesystem.directory"}, "Folder");
    auto provider = std::make_shared<FakeDestinationProvider>(ImportDestinationKind{"filesystem.directory"}, "A folder",
                                                              DestinationSetup::chooseDirectory, destination);
    const ImportDestinationRegistry registry({provider});
    // configuration(folder) records the request and builds a directory location holding folder's
    // path string.
    const auto configuration = provider->configuration(folder);
    EXPECT_EQ(configuration.location.getIf<DestinationLocation::Directory>()->path, folder.string());
    // The registry picks the provider by kind and returns the very destination object the provider
    // was built with.
    EXPECT_EQ(registry.makeDestination(configuration), destination);
    EXPECT_EQ(provider->requestedConfigurations().size(), 1u);
    provider->failMakeDestination(ImportDestinationError::unavailable("gone"));
    EXPECT_THROW((void)registry.makeDestination(configuration), ImportDestinationError);

    // A provider whose setup is none refuses to build a directory configuration.
    FakeDestinationProvider photos(ImportDestinationKind{"apple.photos"}, "Apple Photos", DestinationSetup::none, destination);
    EXPECT_THROW((void)photos.configuration(folder), ImportDestinationError);
}

}  // namespace
}  // namespace tavo::testing
