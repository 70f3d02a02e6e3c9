// Root resolution from the bookmark, access, preparation, the index of files
// already in the folder and the reconcile by name and size.

#include "FolderDestination/tests/FolderTestSupport.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tavo::testing {
namespace {

class FolderRootTest : public FolderDestinationTest {
protected:
    ImportDestinationError errorOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const ImportDestinationError& error) {
            return error;
        }
        ADD_FAILURE() << "no error";
        return ImportDestinationError::removalCancelled();
    }
};

TEST_F(FolderRootTest, FirstUseResolvesOnceAndThenReusesTheRoot) {
    const auto destination = makeDestination();
    EXPECT_EQ(destination->authorizationState(), AuthorizationState::authorized());
    EXPECT_EQ(destination->root(), rootPath);
    EXPECT_TRUE(log->has(SystemLogType::debug, "resolveRoot()", "Security scope for " + rootPath.string() + " not needed"));
    EXPECT_TRUE(log->has(SystemLogType::debug, "authorizationState()", "Folder Import is available at " + rootPath.string()));

    EXPECT_EQ(destination->requestAuthorization(), AuthorizationState::authorized());
    EXPECT_EQ(files->resolveCount, 1);
    EXPECT_EQ(files->scopeCount, 1);
}

TEST_F(FolderRootTest, AStaleBookmarkIsReportedAndKeepsWorking) {
    struct stat status {};
    ::stat(rootPath.c_str(), &status);
    const auto destination = std::make_unique<FolderDestination>(
        "Import", FolderBookmark::encode(rootPath, status.st_dev, status.st_ino + 7), rootPath.string(), FolderLayout::flat, files, clock);
    EXPECT_EQ(destination->authorizationState(), AuthorizationState::authorized());
    EXPECT_TRUE(log->has(SystemLogType::error, "resolveRoot()",
                         "Bookmark for Import is stale; it resolved to " + rootPath.string() +
                             " and keeps working, but choosing the folder again in Settings would refresh it"));
}

TEST_F(FolderRootTest, AFolderThatVanishedIsResolvedAgainAndReportedWhenGone) {
    const auto destination = makeDestination();
    ASSERT_EQ(destination->authorizationState(), AuthorizationState::authorized());
    fs::remove_all(rootPath);

    const std::string expected = "The folder “Import” could not be found. It was at " + rootPath.string() + ". Choose it again in Settings.";
    EXPECT_EQ(destination->authorizationState(), AuthorizationState::unavailable(expected));
    EXPECT_EQ(files->resolveCount, 2);
    EXPECT_EQ(destination->root(), rootPath);  // the old root is kept
    EXPECT_TRUE(log->contains("resolveRoot() → Bookmark for Import (chosen at " + rootPath.string() + ") did not resolve: "));

    const ImportDestinationError error = errorOf([&] { destination->prepare({}); });
    EXPECT_EQ(error, ImportDestinationError::unavailable(expected));
    EXPECT_TRUE(log->has(SystemLogType::error, "prepare()", "Folder Import is unavailable; the import cannot proceed: " + expected));
}

TEST_F(FolderRootTest, AFolderFoundElsewhereIsUsedWhileItsKeyStays) {
    const fs::path movedTo = temp.path() / "Renamed";
    const auto destination = makeDestination();
    ASSERT_EQ(destination->authorizationState(), AuthorizationState::authorized());
    fs::rename(rootPath, movedTo);
    files->resolveOverride = [&](const Bytes&) { return ResolvedBookmark{movedTo, false}; };

    EXPECT_EQ(destination->authorizationState(), AuthorizationState::authorized());
    EXPECT_EQ(destination->root(), movedTo);
    EXPECT_EQ(destination->instanceIdentifier(), rootPath.string());
    EXPECT_EQ(destination->chosenPath(), rootPath.string());
    EXPECT_TRUE(log->has(SystemLogType::defaultType, "resolveRoot()",
                         "Folder Import has moved: chosen at " + rootPath.string() + ", now at " + movedTo.string()));
    EXPECT_EQ(files->scopeCount, 2);  // a new root gets its own scope
    const DeliveryReceipt receipt =
        destination->deliver(stage("DSC.ARW", "r"), cameraAsset("DSC.ARW", 1, mayFirst), DeliveryOptions{}, {});
    EXPECT_EQ(receipt.externalIdentifier, "2024-05-01/DSC.ARW");
    EXPECT_TRUE(fs::exists(movedTo / "2024-05-01" / "DSC.ARW"));
}

TEST_F(FolderRootTest, AFileWhereTheFolderWasIsMissing) {
    const auto destination = makeDestination();
    fs::remove_all(rootPath);
    writeFile(rootPath, "not a folder");
    EXPECT_EQ(destination->authorizationState(),
              AuthorizationState::unavailable("The folder “Import” is missing (it was at " + rootPath.string() +
                                              "). Choose it again in Settings."));
    EXPECT_TRUE(log->has(SystemLogType::error, "resolveRoot()", rootPath.string() + " is missing or is not a folder"));
    EXPECT_EQ(destination->root(), std::nullopt);
}

TEST_F(FolderRootTest, AReadOnlyFolderIsUnavailableAndPrepareFails) {
    files->writable = false;
    const auto destination = makeDestination();
    const std::string expected = "The folder “Import” is not writable (" + rootPath.string() + ").";
    EXPECT_EQ(destination->authorizationState(), AuthorizationState::unavailable(expected));
    EXPECT_EQ(destination->requestAuthorization(), AuthorizationState::unavailable(expected));
    EXPECT_TRUE(log->has(SystemLogType::error, "authorizationState()", rootPath.string() + " is not writable"));
    EXPECT_EQ(errorOf([&] { destination->prepare({}); }), ImportDestinationError::unavailable(expected));
}

TEST_F(FolderRootTest, PrepareLogsTheReadyFolderAndMakesTheNextReconcileListAgain) {
    writeFile(rootPath / "2024-05-01" / "DSC01234.ARW", std::string(10, 'r'));
    const auto destination = makeDestination();
    destination->prepare({});
    EXPECT_TRUE(log->has(SystemLogType::info, "prepare()", "Folder Import ready at " + rootPath.string() + ", layout byCaptureDay"));

    const std::vector<CameraAsset> assets{cameraAsset("DSC01234.ARW", 10)};
    destination->reconcile(assets, {});
    destination->reconcile(assets, {});
    EXPECT_EQ(files->enumerateCount, 1);
    EXPECT_EQ(log->count("loadIndex(under:) → Indexed 1 files in 1 subfolders of Import in "), 1u);

    destination->prepare({});
    EXPECT_EQ(destination->index(), std::nullopt);
    destination->reconcile(assets, {});
    EXPECT_EQ(files->enumerateCount, 2);
}

TEST_F(FolderRootTest, AFolderThatCannotBeListedFailsTheReconcile) {
    files->listable = false;
    const auto destination = makeDestination();
    EXPECT_EQ(errorOf([&] { destination->reconcile({cameraAsset("a.jpg", 1)}, {}); }),
              ImportDestinationError::unavailable("The folder “Import” could not be listed (" + rootPath.string() + ")."));
    EXPECT_TRUE(log->has(SystemLogType::error, "loadIndex(under:)", "Could not list " + rootPath.string()));
    EXPECT_EQ(destination->index(), std::nullopt);
}

TEST_F(FolderRootTest, AnEmptyFolderMatchesNothingAndStillLogsItsSummary) {
    const auto destination = makeDestination();
    EXPECT_TRUE(destination->reconcile({}, {}).empty());
    EXPECT_TRUE(log->contains("reconcile(_:) → Reconciled 0 assets against Import in "));
    EXPECT_TRUE(log->contains(": 0 exact, 0 probable"));
    EXPECT_TRUE(destination->reconcile({cameraAsset("DSC.ARW", 5)}, {}).empty());
    EXPECT_EQ(destination->index(), FolderDestination::Index{});
}

TEST_F(FolderRootTest, MatchesByUpperCasedNameThenBySize) {
    writeFile(rootPath / "2024-05-01" / "DSC01234.arw", std::string(24, 'a'));
    writeFile(rootPath / "2024-05-01" / "IMG_1.JPG", std::string(3, 'a'));
    writeFile(rootPath / "2024-05-02" / "IMG_1.JPG", std::string(7, 'a'));
    writeFile(rootPath / "C0001.MP4", std::string(9, 'v'));
    writeFile(rootPath / "Undated" / "straße.jpg", std::string(2, 'x'));
    const auto destination = makeDestination();

    const std::vector<CameraAsset> assets{
        cameraAsset("DSC01234.ARW", 24, std::nullopt, "a1"),  // exact, other letter case
        cameraAsset("IMG_1.JPG", 7, std::nullopt, "a2"),      // exact with the second listed
        cameraAsset("C0001.MP4", 10, std::nullopt, "a3"),     // same name, other size
        cameraAsset("IMG_1.JPG", std::nullopt, std::nullopt, "a4"),  // no size from the camera
        cameraAsset("NEW.JPG", 1, std::nullopt, "a5"),
        cameraAsset("STRASSE.JPG", 2, std::nullopt, "a6"),  // full Unicode upper-casing
    };
    const DestinationMatches matches = destination->reconcile(assets, {});

    using C = DestinationMatch::Confidence;
    EXPECT_EQ(matches.at("a1"), (DestinationMatch{C::exact, "2024-05-01/DSC01234.arw", "2024-05-01/DSC01234.arw has the same name and size"}));
    EXPECT_EQ(matches.at("a2"), (DestinationMatch{C::exact, "2024-05-02/IMG_1.JPG", "2024-05-02/IMG_1.JPG has the same name and size"}));
    EXPECT_EQ(matches.at("a3"), (DestinationMatch{C::probable, "C0001.MP4", "C0001.MP4 has the same name but 9 bytes, not 10"}));
    EXPECT_EQ(matches.at("a4"), (DestinationMatch{C::probable, "2024-05-01/IMG_1.JPG",
                                                  "2024-05-01/IMG_1.JPG has the same name; the camera gave no size to compare"}));
    EXPECT_FALSE(matches.contains("a5"));
    EXPECT_EQ(matches.at("a6").confidence, C::exact);
    EXPECT_TRUE(log->contains("Indexed 5 files in 3 subfolders of Import in "));
    EXPECT_TRUE(log->contains(": 3 exact, 2 probable"));
    EXPECT_TRUE(log->has(SystemLogType::debug, "reconcile(_:)", "C0001.MP4: probable match: C0001.MP4 has the same name but 9 bytes, not 10"));
}

TEST_F(FolderRootTest, HiddenItemsLinksAndPartialFilesAreNeverIndexed) {
    writeFile(rootPath / ".DSC01234.ARW.pictavo-partial", "p");
    writeFile(rootPath / ".hidden" / "IMG.JPG", "h");
    writeFile(rootPath / "2024-05-01" / ".IMG.JPG", "h");
    writeFile(temp.path() / "Elsewhere" / "IMG.JPG", "o");
    fs::create_directory_symlink(temp.path() / "Elsewhere", rootPath / "linked");
    fs::create_symlink(temp.path() / "Elsewhere" / "IMG.JPG", rootPath / "IMG.JPG");
    const auto destination = makeDestination();
    EXPECT_TRUE(destination->reconcile({cameraAsset("IMG.JPG", 1), cameraAsset("DSC01234.ARW", 1)}, {}).empty());
    EXPECT_TRUE(destination->index()->empty());
}

}  // namespace
}  // namespace tavo::testing
