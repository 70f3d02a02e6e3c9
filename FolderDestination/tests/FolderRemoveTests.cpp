// Removal for a revert: the checks made before any file is touched, the Trash
// (home and per-volume), deletion when the Trash refuses, and partial failure.

#include "FolderDestination/tests/FolderTestSupport.hpp"

#include "TavoCore/PartialRemovalError.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

namespace tavo::testing {
namespace {

using Ref = DestinationItemReference;

class FolderRemoveTest : public FolderDestinationTest {
protected:
    // A trashed file lands in the "files" folder of the home Trash; its ".trashinfo" record goes
    // under "info" beside it.
    fs::path homeTrashFile(const std::string& name) const { return homeTrash / "files" / name; }
};

// The root is deleted before remove is called with no references. The empty report and a
// resolveCount of zero show that an empty request returns before the bookmark is resolved, so a
// missing folder cannot make it fail.
TEST_F(FolderRemoveTest, NothingToRemoveTouchesNothingEvenWithoutTheFolder) {
    const auto destination = makeDestination();
    fs::remove_all(rootPath);
    EXPECT_EQ(destination->remove({}, {}), RemovalReport{});
    EXPECT_EQ(files->resolveCount, 0);
    EXPECT_TRUE(log->has(SystemLogType::debug, "remove(_:)", "Remove called with nothing to remove"));
}

TEST_F(FolderRemoveTest, VerifiedFilesGoToTheTrashAndLeaveTheIndex) {
    writeFile(rootPath / "2024-05-01" / "DSC01234.ARW", "raw");
    writeFile(rootPath / "2024-05-01" / "dsc01235.arw", "raw");
    writeFile(rootPath / "2024-05-01" / "DSC01236 (12).ARW", "raw");
    const auto destination = makeDestination();
    destination->reconcile({}, testCameraIdentity(), {});
    const std::vector<Ref> refs{{"2024-05-01/DSC01234.ARW", "DSC01234.ARW"},
                                {"2024-05-01/dsc01235.arw", "DSC01235.ARW"},
                                {"2024-05-01/DSC01236 (12).ARW", "DSC01236.ARW"}};

    const RemovalReport report = destination->remove(refs, {});

    // The report is compared as {removed, missing, mismatched}, and here every reference is
    // removed.
    EXPECT_EQ(report, (RemovalReport{refs, {}, {}}));
    EXPECT_FALSE(fs::exists(rootPath / "2024-05-01")) << "the day folder it emptied goes too";
    EXPECT_TRUE(fs::exists(rootPath));
    EXPECT_EQ(readFile(homeTrashFile("DSC01234.ARW")), "raw");
    EXPECT_TRUE(fs::exists(homeTrash / "info" / "DSC01236 (12).ARW.trashinfo"));
    EXPECT_TRUE(destination->reconcile({cameraAsset("DSC01234.ARW", 3)}, testCameraIdentity(), {}).empty());
    EXPECT_TRUE(log->has(SystemLogType::info, "remove(_:)", "Checking 3 files in Import before removing them"));
    EXPECT_TRUE(log->has(SystemLogType::info, "remove(_:)", "Checked 3 files in Import: 3 verified, 0 missing, 0 mismatched"));
    EXPECT_TRUE(log->has(SystemLogType::debug, "remove(_:)", "DSC01234.ARW: found 2024-05-01/DSC01234.ARW, name verified"));
    EXPECT_TRUE(log->has(SystemLogType::debug, "remove(_:)", "Moved 2024-05-01/DSC01234.ARW to the Trash"));
    EXPECT_TRUE(log->contains("remove(_:) → Removed 3 of 3 verified files from Import in "));
}

// Only a folder that the removal left empty goes: one that still holds a file
// the review kept, the user's own file, a hidden file or a sub-folder stays,
// and the flat layout's root (the chosen folder itself) always stays.
TEST_F(FolderRemoveTest, ADayFolderGoesOnlyWhenTheRemovalLeftItEmpty) {
    // Each case places IMG_0001.JPG in one folder, optionally puts something else beside it, and
    // says whether that folder should vanish once the file is removed.
    const struct {
        const char* name;
        const char* folder;      // "" for the root (flat layout)
        const char* leftBehind;  // what else the folder holds, "" for nothing
        bool folderGoes;
    } cases[] = {
        {"whole day removed", "2024-05-01", "", true},
        {"a kept file", "2024-05-02", "KEPT.JPG", false},
        {"the user's hidden file", "2024-05-03", ".notes", false},
        {"a folder of the user's", "2024-05-04", "Edits/", false},
        {"flat layout root", "", "", false},
    };
    // Each case uses a distinct folder and builds a fresh destination, so no case relies on
    // another's index.
    for (const auto& c : cases) {
        // An empty folder string means rootPath itself, the folder a flat layout writes into.
        const fs::path folder = std::string(c.folder).empty() ? rootPath : rootPath / c.folder;
        const std::string id = std::string(c.folder).empty() ? "IMG_0001.JPG" : std::string(c.folder) + "/IMG_0001.JPG";
        writeFile(rootPath / id, "jpeg");
        const std::string other = c.leftBehind;
        // A leftBehind ending in "/" is created as a sub-folder; any other non-empty value is
        // created as a file.
        if (other.ends_with("/")) fs::create_directories(folder / other);
        else if (!other.empty()) writeFile(folder / other, "other");
        const auto destination = makeDestination();
        const Ref ref{id, "IMG_0001.JPG"};
        EXPECT_EQ(destination->remove({ref}, {}).removed, std::vector<Ref>{ref}) << c.name;
        EXPECT_FALSE(fs::exists(rootPath / id)) << c.name;
        EXPECT_EQ(!fs::exists(folder), c.folderGoes) << c.name;
        if (!other.empty()) {
            EXPECT_TRUE(fs::exists(folder / other)) << c.name;
        }
        // The "Removed the folder" line must appear exactly in the cases where the folder went, so
        // it is logged only for a folder actually removed.
        EXPECT_EQ(log->has(SystemLogType::info, "remove(_:)",
                           "Removed the folder " + std::string(c.folder) + ", which this removal left empty"),
                  c.folderGoes)
            << c.name;
    }
    // Whatever the cases removed, the chosen root itself never goes.
    EXPECT_TRUE(fs::exists(rootPath));
}

// Every reference here must be refused without touching disk. The first five identifiers fail the
// safe-path check, gone.jpg does not exist, and 2024-05-02/IMG.JPG is a folder rather than a file.
// The last two exist but their names are neither the expected name nor an accepted clash name:
// "copy" is not a counter, and the clash is on .JPG, not .ARW.
TEST_F(FolderRemoveTest, UnsafeMissingAndRenamedItemsAreLeftAlone) {
    writeFile(rootPath / "2024-05-01" / "DSC01234 copy.ARW", "raw");
    writeFile(rootPath / "2024-05-01" / "DSC01234 (2).JPG", "jpeg");
    fs::create_directories(rootPath / "2024-05-02" / "IMG.JPG");
    writeFile(temp.path() / "x.jpg", "outside");
    const std::vector<Ref> refs{
        {"", "x.jpg"},
        {"/x.jpg", "x.jpg"},
        {"../x.jpg", "x.jpg"},
        {"a//b.jpg", "b.jpg"},
        {"a/./b.jpg", "b.jpg"},
        {"2024-05-01/gone.jpg", "gone.jpg"},
        {"2024-05-02/IMG.JPG", "IMG.JPG"},
        {"2024-05-01/DSC01234 copy.ARW", "DSC01234.ARW"},
        {"2024-05-01/DSC01234 (2).JPG", "DSC01234.ARW"},
    };
    const auto destination = makeDestination();
    const RemovalReport report = destination->remove(refs, {});
    EXPECT_EQ(report.removed, std::vector<Ref>{});
    // missing takes the two references with no file behind them, counting the folder at IMG.JPG as
    // missing. mismatched takes the unsafe identifiers and the wrong names. Both lists keep the
    // order the references came in.
    EXPECT_EQ(report.missing, (std::vector<Ref>{refs[5], refs[6]}));
    EXPECT_EQ(report.mismatched, (std::vector<Ref>{refs[0], refs[1], refs[2], refs[3], refs[4], refs[7], refs[8]}));
    EXPECT_EQ(readFile(temp.path() / "x.jpg"), "outside");
    // A trashCount of zero shows that nothing reached the Trash, including the x.jpg outside the
    // root that "../x.jpg" points at.
    EXPECT_EQ(files->trashCount, 0);
    EXPECT_TRUE(log->has(SystemLogType::error, "remove(_:)", "x.jpg: ../x.jpg is not a path inside Import; left alone"));
    EXPECT_TRUE(log->has(SystemLogType::debug, "remove(_:)", "IMG.JPG: 2024-05-02/IMG.JPG is no longer in Import"));
    EXPECT_TRUE(log->has(SystemLogType::error, "remove(_:)",
                         "DSC01234.ARW: 2024-05-01/DSC01234 copy.ARW is now named DSC01234 copy.ARW; left alone"));
    EXPECT_TRUE(log->contains("Checked 9 files in Import: 0 verified, 2 missing, 7 mismatched"));
}

// A reference carrying the import-time digest is checked by content as well as by name. B.ARW was
// rewritten, so it stays and is reported as mismatched. C.ARW carries no digest and is removed on
// its name alone.
TEST_F(FolderRemoveTest, AFileWhoseContentChangedSinceTheImportStays) {
    // The SHA-256 of "raw", as the ledger kept it at import.
    const std::string hash = "d7439bee24773bcbfa2d0a97947ee36227b10d1022b1a55847e928965bb6bfde";
    writeFile(rootPath / "2024-05-01" / "A.ARW", "raw");
    writeFile(rootPath / "2024-05-01" / "B.ARW", "edited in place");
    writeFile(rootPath / "2024-05-01" / "C.ARW", "raw");
    const auto destination = makeDestination();
    // This guards the test itself: the file manager's digest of A.ARW must equal the recorded
    // value, so A.ARW's removal rests on a real content match.
    ASSERT_EQ(files->contentDigest(rootPath / "2024-05-01" / "A.ARW"), hash);
    const std::vector<Ref> refs{{"2024-05-01/A.ARW", "A.ARW", hash},
                                {"2024-05-01/B.ARW", "B.ARW", hash},
                                {"2024-05-01/C.ARW", "C.ARW", std::nullopt}};  // a record from before hashes were kept

    const RemovalReport report = destination->remove(refs, {});

    EXPECT_EQ(report.removed, (std::vector<Ref>{refs[0], refs[2]}));
    EXPECT_EQ(report.mismatched, (std::vector<Ref>{refs[1]}));
    EXPECT_EQ(readFile(rootPath / "2024-05-01" / "B.ARW"), "edited in place");
    EXPECT_TRUE(log->has(SystemLogType::error, "remove(_:)",
                         "B.ARW: 2024-05-01/B.ARW has changed since it was imported (its content differs); left alone"));
    EXPECT_TRUE(log->has(SystemLogType::debug, "remove(_:)", "A.ARW: found 2024-05-01/A.ARW, name and content verified"));
}

// The root user can read every file, so the test is skipped there. With all permissions cleared,
// no digest can be computed, so a reference that carries one counts as mismatched and the file is
// left in place.
TEST_F(FolderRemoveTest, AFileThatCannotBeReadToCompareStays) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    writeFile(rootPath / "A.ARW", "raw");
    fs::permissions(rootPath / "A.ARW", fs::perms::none);
    const auto destination = makeDestination(FolderLayout::flat);
    const Ref ref{"A.ARW", "A.ARW", std::string(64, '0')};
    EXPECT_EQ(destination->remove({ref}, {}).mismatched, std::vector<Ref>{ref});
    // Permissions are restored so that readFile can open the file and confirm it is untouched.
    fs::permissions(rootPath / "A.ARW", fs::perms::owner_all);
    EXPECT_EQ(readFile(rootPath / "A.ARW"), "raw");
}

// The day folder is a symlink to a folder outside the root. The identifier looks as if it is
// inside, but the resolved path is not, so the reference is mismatched and the outside file keeps
// its content.
TEST_F(FolderRemoveTest, AFolderOnTheWayThatLinksOutsideIsNotInside) {
    writeFile(temp.path() / "Outside" / "DSC.ARW", "outside");
    fs::create_directory_symlink(temp.path() / "Outside", rootPath / "2024-05-01");
    const Ref ref{"2024-05-01/DSC.ARW", "DSC.ARW"};
    const RemovalReport report = makeDestination()->remove({ref}, {});
    EXPECT_EQ(report.mismatched, std::vector<Ref>{ref});
    EXPECT_EQ(readFile(temp.path() / "Outside" / "DSC.ARW"), "outside");
}

// The same reference given twice is reported removed twice but moved to the Trash once. No second
// Trash entry such as "DSC.ARW.2" appears.
TEST_F(FolderRemoveTest, AReferenceNamedTwiceIsRemovedOnce) {
    writeFile(rootPath / "DSC.ARW", "raw");
    const Ref ref{"DSC.ARW", "DSC.ARW"};
    const RemovalReport report = makeDestination(FolderLayout::flat)->remove({ref, ref}, {});
    EXPECT_EQ(report.removed, (std::vector<Ref>{ref, ref}));
    EXPECT_EQ(files->trashCount, 1);
    EXPECT_FALSE(fs::exists(homeTrashFile("DSC.ARW.2")));
}

TEST_F(FolderRemoveTest, WhenTheTrashRefusesTheFileIsDeleted) {
    writeFile(rootPath / "DSC.ARW", "raw");
    // Every move to the Trash now throws. The file is still deleted and reported as removed, with
    // the fallback logged as an error and the deletion at debug level.
    files->beforeTrash = [](const fs::path&) { throw FileManagerError(EIO, "No trash here"); };
    const Ref ref{"DSC.ARW", "DSC.ARW"};
    EXPECT_EQ(makeDestination()->remove({ref}, {}).removed, std::vector<Ref>{ref});
    EXPECT_FALSE(fs::exists(rootPath / "DSC.ARW"));
    EXPECT_TRUE(log->has(SystemLogType::error, "remove(_:)", "Could not move DSC.ARW to the Trash (No trash here); deleting it instead"));
    EXPECT_TRUE(log->has(SystemLogType::debug, "remove(_:)", "Deleted DSC.ARW"));
}

// The Trash always fails, and deleting fails only for b.jpg, so a.jpg and c.jpg are deleted and
// gone.jpg is reported missing. remove then throws PartialRemovalError, and the report it carries
// still lists what was removed and what was missing. The message counts failures against the three
// verified files, not against all four references.
TEST_F(FolderRemoveTest, APartialFailureStillReportsWhatWasRemoved) {
    for (const std::string name : {"a.jpg", "b.jpg", "c.jpg"}) writeFile(rootPath / name, name);
    files->beforeTrash = [](const fs::path&) { throw FileManagerError(EIO, "No trash here"); };
    files->beforeRemove = [](const fs::path& path) {
        if (path.filename() == "b.jpg") throw FileManagerError(EBUSY, "Device or resource busy");
    };
    const std::vector<Ref> refs{{"a.jpg", "a.jpg"}, {"b.jpg", "b.jpg"}, {"c.jpg", "c.jpg"}, {"gone.jpg", "gone.jpg"}};
    try {
        makeDestination()->remove(refs, {});
        // FAIL inside the try marks the test failed if remove returns instead of throwing.
        FAIL() << "no error";
    } catch (const PartialRemovalError& error) {
        EXPECT_EQ(error, ImportDestinationError::unavailable(
                             "1 of 3 files could not be removed from Import. b.jpg: Device or resource busy"));
        EXPECT_EQ(error.report(), (RemovalReport{{refs[0], refs[2]}, {refs[3]}, {}}));
    }
    // Only the file whose deletion failed is left in the root.
    EXPECT_EQ(listing(rootPath), std::vector<std::string>{"b.jpg"});
    EXPECT_TRUE(log->has(SystemLogType::error, "remove(_:)", "Could not remove b.jpg from Import: Device or resource busy"));
    EXPECT_TRUE(log->contains("Removed 2 of 3 verified files from Import in "));
    EXPECT_TRUE(log->contains("; 1 could not be removed"));
}

// Catching the error as ImportDestinationError shows that PartialRemovalError can be handled as
// the general destination error. Its what() puts "The destination is unavailable: " before the
// partial-removal message.
TEST_F(FolderRemoveTest, TheErrorIsTheDestinationsUnavailableErrorForGenericCallers) {
    writeFile(rootPath / "a.jpg", "a");
    files->beforeTrash = [](const fs::path&) { throw FileManagerError(EIO, "No trash here"); };
    files->beforeRemove = [](const fs::path&) { throw FileManagerError(EBUSY, "Device or resource busy"); };
    try {
        makeDestination()->remove({{"a.jpg", "a.jpg"}}, {});
        FAIL() << "no error";
    } catch (const ImportDestinationError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "The destination is unavailable: 1 of 1 files could not be removed from Import. a.jpg: Device or resource busy");
    }
}

// The test is skipped when no second file system can be had. For a root on another volume, files
// go to that volume's top-level ".Trash-<uid>" folder, with its files and info sub-folders, and
// nothing lands in the home Trash.
TEST_F(FolderRemoveTest, FilesOnASecondVolumeGoToThatVolumesTrash) {
    const auto volume = SecondVolume::make();
    if (!volume) GTEST_SKIP() << "no second file system can be had on this machine";
    const fs::path root = volume->folder() / "Import";
    writeFile(root / "2024-05-01" / "DSC.ARW", "raw");
    const auto destination = makeDestination(FolderLayout::byCaptureDay, root);
    const Ref ref{"2024-05-01/DSC.ARW", "DSC.ARW"};
    EXPECT_EQ(destination->remove({ref}, {}).removed, std::vector<Ref>{ref});
    const fs::path volumeTrash = volume->top() / (".Trash-" + std::to_string(::getuid()));
    EXPECT_EQ(readFile(volumeTrash / "files" / "DSC.ARW"), "raw");
    EXPECT_TRUE(fs::exists(volumeTrash / "info" / "DSC.ARW.trashinfo"));
    EXPECT_FALSE(fs::exists(homeTrashFile("DSC.ARW")));
}

// The root is deleted after construction, so a non-empty removal throws before any reference is
// checked. The "Checking 1 files" line therefore never appears.
TEST_F(FolderRemoveTest, AnUnavailableRootFailsBeforeAnyReferenceIsExamined) {
    const auto destination = makeDestination();
    fs::remove_all(rootPath);
    EXPECT_THROW(destination->remove({{"a.jpg", "a.jpg"}}, {}), ImportDestinationError);
    EXPECT_FALSE(log->contains("Checking 1 files"));
}

}  // namespace
}  // namespace tavo::testing
