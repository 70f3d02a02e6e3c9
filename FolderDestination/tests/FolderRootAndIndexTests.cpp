// Root resolution from the bookmark, access, preparation, the index of files
// already in the folder and the reconcile by name and size.

#include "FolderDestination/tests/FolderTestSupport.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tavo::testing {
namespace {

class FolderRootTest : public FolderDestinationTest {
protected:
    // errorOf runs a call that should throw ImportDestinationError and returns the caught error.
    // If nothing is thrown, it records a non-fatal failure and returns removalCancelled, so the
    // caller's comparison fails as well.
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

// The first authorizationState resolves the bookmark, opens the security scope and fixes root().
// requestAuthorization then reuses that root, so both the resolve count and the scope count stay
// at one. A plain local folder only logs that no security scope is needed.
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

// The bookmark is encoded with the folder's device and an inode 7 off from the real one, so it
// reads as stale. It still resolves to the same path, so the destination stays authorized and only
// logs an error suggesting the folder be chosen again.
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

// Once the folder is deleted, the next authorizationState resolves the bookmark a second time and
// reports unavailable with a message naming the chosen path. prepare then throws that same message
// as an unavailable error and logs it at error level.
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

// resolveOverride makes the bookmark resolve to the renamed folder. root(), the security scope and
// delivery all follow the new place, but instanceIdentifier and chosenPath stay the path that was
// chosen. The delivery lands under movedTo, in the day folder for mayFirst.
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

// A regular file at the root path is reported as missing or not a folder. Unlike the vanished
// folder above, this case leaves root() empty.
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

// With writable false, authorizationState and requestAuthorization both give the same not-writable
// message, and prepare throws it as an unavailable error.
TEST_F(FolderRootTest, AReadOnlyFolderIsUnavailableAndPrepareFails) {
    files->writable = false;
    const auto destination = makeDestination();
    const std::string expected = "The folder “Import” is not writable (" + rootPath.string() + ").";
    EXPECT_EQ(destination->authorizationState(), AuthorizationState::unavailable(expected));
    EXPECT_EQ(destination->requestAuthorization(), AuthorizationState::unavailable(expected));
    EXPECT_TRUE(log->has(SystemLogType::error, "authorizationState()", rootPath.string() + " is not writable"));
    EXPECT_EQ(errorOf([&] { destination->prepare({}); }), ImportDestinationError::unavailable(expected));
}

// The first reconcile lists the folder and keeps the index, so the second does not enumerate again
// and the index summary is logged once. A later prepare drops the kept index, and the next
// reconcile lists the folder anew.
TEST_F(FolderRootTest, PrepareLogsTheReadyFolderAndMakesTheNextReconcileListAgain) {
    writeFile(rootPath / "2024-05-01" / "DSC01234.ARW", std::string(10, 'r'));
    const auto destination = makeDestination();
    destination->prepare({});
    EXPECT_TRUE(log->has(SystemLogType::info, "prepare()", "Folder Import ready at " + rootPath.string() + ", layout byCaptureDay"));

    const std::vector<CameraAsset> assets{cameraAsset("DSC01234.ARW", 10)};
    destination->reconcile(assets, testCameraIdentity(), {});
    destination->reconcile(assets, testCameraIdentity(), {});
    EXPECT_EQ(files->enumerateCount, 1);
    EXPECT_EQ(log->count("loadIndex(under:) → Indexed 1 files in 1 subfolders of Import in "), 1u);

    destination->prepare({});
    EXPECT_EQ(destination->index(), std::nullopt);
    destination->reconcile(assets, testCameraIdentity(), {});
    EXPECT_EQ(files->enumerateCount, 2);
}

// With listable false, reconcile throws unavailable with a "could not be listed" message, logs the
// failed listing, and keeps no index.
TEST_F(FolderRootTest, AFolderThatCannotBeListedFailsTheReconcile) {
    files->listable = false;
    const auto destination = makeDestination();
    EXPECT_EQ(errorOf([&] { destination->reconcile({cameraAsset("a.jpg", 1)}, testCameraIdentity(), {}); }),
              ImportDestinationError::unavailable("The folder “Import” could not be listed (" + rootPath.string() + ")."));
    EXPECT_TRUE(log->has(SystemLogType::error, "loadIndex(under:)", "Could not list " + rootPath.string()));
    EXPECT_EQ(destination->index(), std::nullopt);
}

// An empty root gives an index that is present but empty. A reconcile of no assets still logs its
// summary with zero counts, and an asset with no file behind it finds nothing.
TEST_F(FolderRootTest, AnEmptyFolderMatchesNothingAndStillLogsItsSummary) {
    const auto destination = makeDestination();
    EXPECT_TRUE(destination->reconcile({}, testCameraIdentity(), {}).empty());
    EXPECT_TRUE(log->contains("reconcile(_:) → Reconciled 0 assets against Import in "));
    EXPECT_TRUE(log->contains(": 0 exact, 0 probable"));
    EXPECT_TRUE(destination->reconcile({cameraAsset("DSC.ARW", 5)}, testCameraIdentity(), {}).empty());
    EXPECT_EQ(destination->index(), FolderDestination::Index{});
}

// Files are placed with chosen sizes and dates, then one reconcile matches twelve assets. A match
// is exact when the name matches ignoring case, the size is equal, and the file's time equals the
// capture time or falls within a second of it. In the capture day's own folder, a file dated to
// another day is exact, while one dated to another moment of that day is probable. An undated
// asset is exact only in Undated. Another size, a missing size, another time or another folder
// gives probable; no matching name gives no entry.
TEST_F(FolderRootTest, AFileIsThisShotOnlyWhenItsDateOrItsDayFolderProvesIt) {
    const Date later = utcDate(2025, 5, 1, 9, 30, 15);
    // place writes a file of the given byte count and, only when a date is given, sets the file's
    // time with dateFile.
    const auto place = [&](const std::string& relative, std::size_t bytes, std::optional<Date> date) {
        writeFile(rootPath / relative, std::string(bytes, 'a'));
        if (date) dateFile(rootPath / relative, *date);
    };
    place("2024-05-01/DSC01234.arw", 24, mayFirst);
    place("2024-05-01/IMG_1.JPG", 3, mayFirst);
    place("2024-05-02/IMG_1.JPG", 7, mayFirst + std::chrono::seconds(1));  // a coarse file system's time
    place("C0001.MP4", 9, std::nullopt);
    place("Undated/straße.jpg", 2, std::nullopt);
    place("Undated/NODATE.JPG", 4, std::nullopt);
    place("2024-05-03/NODATE2.JPG", 4, std::nullopt);
    place("2024-05-01/CLASH.JPG", 5, mayFirst);
    place("2024-05-01/CLASH (2).JPG", 5, later);
    place("2024-05-01/BYHAND.JPG", 6, utcDate(2024, 6, 1, 12));  // copied by hand, dated by the copy
    place("2024-05-01/SECOND.ARW", 8, mayFirst);  // the other camera's shot of that morning
    const auto destination = makeDestination();

    using C = DestinationMatch::Confidence;
    struct Case {
        CameraAsset asset;
        std::optional<DestinationMatch> expected;
    };
    // Each asset has its own id, which keys the matches map and labels failure output.
    const std::vector<Case> cases{
        // Same name in any letter case, same size, dated to the capture.
        {cameraAsset("DSC01234.ARW", 24, mayFirst, "a1"),
         DestinationMatch{C::exact, "2024-05-01/DSC01234.arw", "2024-05-01/DSC01234.arw has the same name, size and capture time"}},
        // The counter restarted a year later: same name and size, another shot.
        {cameraAsset("DSC01234.ARW", 24, later, "a2"),
         DestinationMatch{C::probable, "2024-05-01/DSC01234.arw",
                          "2024-05-01/DSC01234.arw has the same name and size but was taken at another time"}},
        // The second file of the name is the one with the size and the time.
        {cameraAsset("IMG_1.JPG", 7, mayFirst, "a3"),
         DestinationMatch{C::exact, "2024-05-02/IMG_1.JPG", "2024-05-02/IMG_1.JPG has the same name, size and capture time"}},
        {cameraAsset("C0001.MP4", 10, mayFirst, "a4"),
         DestinationMatch{C::probable, "C0001.MP4", "C0001.MP4 has the same name but 9 bytes, not 10"}},
        {cameraAsset("IMG_1.JPG", std::nullopt, mayFirst, "a5"),
         DestinationMatch{C::probable, "2024-05-01/IMG_1.JPG", "2024-05-01/IMG_1.JPG has the same name; the camera gave no size to compare"}},
        {cameraAsset("NEW.JPG", 1, mayFirst, "a6"), std::nullopt},
        // Without a capture date, the undated folder proves it, another folder does not.
        {cameraAsset("STRASSE.JPG", 2, std::nullopt, "a7"),
         DestinationMatch{C::exact, "Undated/straße.jpg", "Undated/straße.jpg has the same name and size"}},
        {cameraAsset("NODATE.JPG", 4, std::nullopt, "a8"),
         DestinationMatch{C::exact, "Undated/NODATE.JPG", "Undated/NODATE.JPG has the same name and size"}},
        {cameraAsset("NODATE2.JPG", 4, std::nullopt, "a9"),
         DestinationMatch{C::probable, "2024-05-03/NODATE2.JPG", "2024-05-03/NODATE2.JPG has the same name and size in another folder"}},
        // In its own day folder, a copy dated by the copy is this shot; one
        // dated to another moment of that day is another camera's shot.
        {cameraAsset("BYHAND.JPG", 6, mayFirst, "a11"),
         DestinationMatch{C::exact, "2024-05-01/BYHAND.JPG", "2024-05-01/BYHAND.JPG has the same name and size"}},
        {cameraAsset("SECOND.ARW", 8, mayFirst + std::chrono::minutes(3), "a12"),
         DestinationMatch{C::probable, "2024-05-01/SECOND.ARW",
                          "2024-05-01/SECOND.ARW has the same name and size but was taken at another time"}},
        // A clash name delivery made counts as the name it was made of.
        {cameraAsset("CLASH.JPG", 5, later, "a10"),
         DestinationMatch{C::exact, "2024-05-01/CLASH (2).JPG", "2024-05-01/CLASH (2).JPG has the same name, size and capture time"}},
    };
    std::vector<CameraAsset> assets;
    for (const Case& c : cases) assets.push_back(c.asset);
    // All assets go through one reconcile against one index, and one file may be named by several
    // assets: 2024-05-01/DSC01234.arw serves both a1 and a2.
    const DestinationMatches matches = destination->reconcile(assets, testCameraIdentity(), {});
    for (const Case& c : cases) {
        const auto found = matches.find(c.asset.id.rawValue);
        // An asset with no expected match must be absent from the map altogether, not present with
        // a weak confidence.
        if (!c.expected) {
            EXPECT_EQ(found, matches.end()) << c.asset.id.rawValue;
            continue;
        }
        ASSERT_NE(found, matches.end()) << c.asset.id.rawValue;
        EXPECT_EQ(found->second, *c.expected) << c.asset.id.rawValue;
    }
    // Eleven of the twelve assets match: a1, a3, a7, a8, a10 and a11 exactly, and a2, a4, a5, a9
    // and a12 probably.
    EXPECT_TRUE(log->contains(": 6 exact, 5 probable"));
    EXPECT_TRUE(log->has(SystemLogType::debug, "reconcile(_:)", "C0001.MP4: probable match: C0001.MP4 has the same name but 9 bytes, not 10"));
}

TEST_F(FolderRootTest, ADiskThatIsNotConnectedLeavesItsEmptyMountPointAlone) {
    // The bookmark was made of the disk's folder; the same path now holds the
    // empty folder the disk is mounted on, on another device.
    struct stat status {};
    ::stat(rootPath.c_str(), &status);
    // The bookmark holds a different device and a different inode, so the folder now at the path
    // is not the chosen one. The destination refuses it with a message asking to connect the disk,
    // and prepare throws the same. The second destination below differs only in device and keeps
    // the inode, and it is accepted.
    const auto destination = std::make_unique<FolderDestination>(
        "Card Archive", FolderBookmark::encode(rootPath, status.st_dev + 1, status.st_ino + 1), rootPath.string(),
        FolderLayout::byCaptureDay, files, clock);
    const std::string expected = "The folder “Card Archive” is not on the disk it was chosen on (" + rootPath.string() +
                                 "). Connect that disk, or choose the folder again in Settings.";
    EXPECT_EQ(destination->authorizationState(), AuthorizationState::unavailable(expected));
    EXPECT_EQ(errorOf([&] { destination->prepare({}); }), ImportDestinationError::unavailable(expected));
    EXPECT_TRUE(log->contains("is now on another disk than the folder that was chosen"));

    // A disk back under another device number, its folder the same, still works.
    const auto renumbered = std::make_unique<FolderDestination>(
        "Card Archive", FolderBookmark::encode(rootPath, status.st_dev + 1, status.st_ino), rootPath.string(),
        FolderLayout::byCaptureDay, files, clock);
    EXPECT_EQ(renumbered->authorizationState(), AuthorizationState::authorized());
}

// The bookmark is resolved again on every prepare, not only the first. Once it resolves to the
// empty mount point, the second prepare fails as unavailable and so does delivery. The listing
// shows nothing was written into the mount point.
TEST_F(FolderRootTest, EveryRunChecksTheBookmarkAgainSoADiskGoneMeanwhileIsNoticed) {
    const auto destination = makeDestination();
    destination->prepare({});
    ASSERT_EQ(files->resolveCount, 1);
    // Between two runs the disk goes, and its empty mount point stays behind.
    files->resolveOverride = [&](const Bytes&) { return ResolvedBookmark{rootPath, true, true}; };
    EXPECT_EQ(errorOf([&] { destination->prepare({}); }).caseOf(), ImportDestinationError::Case::unavailable);
    EXPECT_EQ(files->resolveCount, 2);
    EXPECT_EQ(errorOf([&] {
                  destination->deliver(stage("A.JPG", "a"), cameraAsset("A.JPG", 1, mayFirst), DeliveryOptions{}, {});
              }).caseOf(),
              ImportDestinationError::Case::unavailable);
    EXPECT_TRUE(listing(rootPath).empty());
}

// The root holds a partial file, a hidden folder, a hidden file inside a day folder, a directory
// symlink and a file symlink. None of them is indexed, so the index is empty and neither asset
// matches.
TEST_F(FolderRootTest, HiddenItemsLinksAndPartialFilesAreNeverIndexed) {
    writeFile(rootPath / ".DSC01234.ARW.pictavo-partial", "p");
    writeFile(rootPath / ".hidden" / "IMG.JPG", "h");
    writeFile(rootPath / "2024-05-01" / ".IMG.JPG", "h");
    writeFile(temp.path() / "Elsewhere" / "IMG.JPG", "o");
    fs::create_directory_symlink(temp.path() / "Elsewhere", rootPath / "linked");
    fs::create_symlink(temp.path() / "Elsewhere" / "IMG.JPG", rootPath / "IMG.JPG");
    const auto destination = makeDestination();
    EXPECT_TRUE(destination->reconcile({cameraAsset("IMG.JPG", 1), cameraAsset("DSC01234.ARW", 1)}, testCameraIdentity(), {}).empty());
    EXPECT_TRUE(destination->index()->empty());
}

}  // namespace
}  // namespace tavo::testing
