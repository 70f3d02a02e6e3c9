// The folder destination as the rest of the system meets it: chosen, stored
// as JSON, rebuilt through the registry, then an import and its revert.

#include "FolderDestination/FolderDestinationProvider.hpp"
#include "FolderDestination/tests/FolderTestSupport.hpp"
#include "TavoRuntime/JSONCoding.hpp"

#include "TavoCore/ImportDestinationRegistry.hpp"

#include <gtest/gtest.h>

namespace tavo::testing {
namespace {

// One destination is followed through its whole life. The provider's configuration comes back from
// JSON unchanged, and the registry rebuilds a destination from the stored copy. Reconcile then
// finds the file already on disk, deliver adds the new file with a JPEG companion, and remove
// sends both delivered items to the home trash.
TEST_F(FolderDestinationTest, AChosenFolderSurvivesStorageAndServesAnImportAndItsRevert) {
    const auto provider = std::make_shared<FolderDestinationProvider>(FolderLayout::byCaptureDay, files);
    const DestinationConfiguration chosen = provider->configuration(rootPath);
    const DestinationConfiguration stored = decodeFromJSONText<DestinationConfiguration>(encodeToJSONText(chosen));
    ASSERT_EQ(stored, chosen);

    const ImportDestinationRegistry registry({provider});
    const std::shared_ptr<ImportDestination> destination = registry.makeDestination(stored);
    // The ledger key is the fixed prefix "filesystem.directory|" joined to the root folder's path.
    EXPECT_EQ(destination->ledgerKey(), "filesystem.directory|" + rootPath.string());
    destination->prepare({});

    // "already here" is 12 bytes, the byte count the card reports for DSC00001.ARW, so the file on
    // disk can match the card's asset.
    writeFile(rootPath / "2024-05-01" / "DSC00001.ARW", "already here");
    dateFile(rootPath / "2024-05-01" / "DSC00001.ARW", mayFirst);  // as delivery dates it
    const std::vector<CameraAsset> card{cameraAsset("DSC00001.ARW", 12, mayFirst), cameraAsset("DSC00002.ARW", 3, mayFirst)};
    // DSC00002.ARW is not on disk yet, so only one of the two card assets is matched.
    const DestinationMatches present = destination->reconcile(card, testCameraIdentity(), {});
    ASSERT_EQ(present.size(), 1u);
    // Matches are keyed by asset ID, which cameraAsset makes as "card/" plus the file name.
    EXPECT_EQ(present.at("card/DSC00001.ARW").confidence, DestinationMatch::Confidence::exact);

    // mayFirst is 11:30 in Berlin, so with the by-capture-day layout both the raw file and its
    // staged JPEG companion go into the 2024-05-01 folder.
    const DeliveryReceipt receipt = destination->deliver(stage("DSC00002.ARW", "new"), card[1],
                                                         DeliveryOptions{true, {stage("DSC00002.JPG", "jpeg")}}, {});
    EXPECT_EQ(receipt.identifier(0), "2024-05-01/DSC00002.JPG");

    // The revert names each delivered item by the identifier its receipt gave and its file name:
    // the main file's external identifier, then the companion's identifier.
    const std::vector<DestinationItemReference> revert{{*receipt.externalIdentifier, "DSC00002.ARW"},
                                                       {*receipt.identifier(0), "DSC00002.JPG"}};
    // Every item comes back in the report's first list, and its other two lists stay empty.
    EXPECT_EQ(destination->remove(revert, {}), (RemovalReport{revert, {}, {}}));
    EXPECT_EQ(listing(rootPath / "2024-05-01"), std::vector<std::string>{"DSC00001.ARW"});
    // Removed items are moved into the home trash's files folder, not deleted, and the earlier
    // file stays where it was.
    EXPECT_EQ(listing(homeTrash / "files"), (std::vector<std::string>{"DSC00002.ARW", "DSC00002.JPG"}));
}

}  // namespace
}  // namespace tavo::testing
