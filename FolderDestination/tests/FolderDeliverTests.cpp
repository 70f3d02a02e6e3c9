// Delivery: day folders, clash names, the partial name and its clean-up,
// capture dates, moves within and across file systems, companions taken back
// when one fails, hostile names and the no-overwrite race.

#include "FolderDestination/tests/FolderTestSupport.hpp"

#include <gtest/gtest.h>

namespace tavo::testing {
namespace {

// Fixture with helpers that capture a delivery's error and build copy or move options.
class FolderDeliverTest : public FolderDestinationTest {
protected:
    // Returns the error that deliver throws. If the delivery succeeds, it records a test failure
    // and returns a removalCancelled error, whose case no test here expects.
    ImportDestinationError deliveryError(FolderDestination& destination, const fs::path& file, const CameraAsset& asset,
                                         const DeliveryOptions& options) {
        try {
            destination.deliver(file, asset, options, {});
        } catch (const ImportDestinationError& error) {
            return error;
        }
        ADD_FAILURE() << "delivered";
        return ImportDestinationError::removalCancelled();
    }

    // The first field of DeliveryOptions chooses moving; the second lists the companion files
    // delivered with the primary.
    DeliveryOptions copying(std::vector<fs::path> companions = {}) { return DeliveryOptions{false, std::move(companions)}; }
    DeliveryOptions moving(std::vector<fs::path> companions = {}) { return DeliveryOptions{true, std::move(companions)}; }
};

TEST_F(FolderDeliverTest, ByCaptureDayPutsTheFileInItsDayFolderDatedToTheCapture) {
    const auto destination = makeDestination();
    const fs::path staged = stage("DSC01234.ARW", "raw-bytes");

    const DeliveryReceipt receipt = destination->deliver(staged, cameraAsset("DSC01234.ARW", 9, mayFirst), copying(), {});

    // The identifier is the path relative to the root, no companions are listed, and the time
    // comes from the injected clock.
    EXPECT_EQ(receipt, (DeliveryReceipt{ImportDestinationKind{"filesystem.directory"}, "2024-05-01/DSC01234.ARW", {}, clock->now()}));
    const fs::path saved = rootPath / "2024-05-01" / "DSC01234.ARW";
    EXPECT_EQ(readFile(saved), "raw-bytes");
    EXPECT_EQ(modificationDate(saved), mayFirst);
    EXPECT_EQ(readFile(staged), "raw-bytes");  // copy mode leaves staging alone
    // listing walks the folder recursively and gives sorted relative paths; only the day folder
    // and the file appear, so no partial file is left.
    EXPECT_EQ(listing(rootPath), (std::vector<std::string>{"2024-05-01", "2024-05-01/DSC01234.ARW"}));
    EXPECT_TRUE(log->has(SystemLogType::info, "deliver(fileURL:asset:options:)",
                         "Saving DSC01234.ARW into 2024-05-01, copying from staging"));
    EXPECT_TRUE(log->has(SystemLogType::debug, "place(_:named:in:root:move:captureDate:)", "Wrote DSC01234.ARW (9 bytes)"));
    EXPECT_TRUE(log->contains("deliver(fileURL:asset:options:) → Saved DSC01234.ARW as 2024-05-01/DSC01234.ARW in "));
}

// Without a capture date the file goes to Undated, and since nothing dates it, its modification
// date is no earlier than the staged file's.
TEST_F(FolderDeliverTest, WithoutACaptureDateTheFileGoesToUndatedWithTheFileSystemsDates) {
    const auto destination = makeDestination();
    const fs::path staged = stage("C0012.MP4", "video");
    const Date before = modificationDate(staged);
    const DeliveryReceipt receipt = destination->deliver(staged, cameraAsset("C0012.MP4", 5), moving(), {});
    EXPECT_EQ(receipt.externalIdentifier, "Undated/C0012.MP4");
    EXPECT_GE(modificationDate(rootPath / "Undated" / "C0012.MP4"), before);
    EXPECT_FALSE(fs::exists(staged));  // move mode leaves nothing in staging
}

// The flat layout ignores the capture day; the log names the root folder, Import, as the target.
TEST_F(FolderDeliverTest, FlatLayoutSavesIntoTheRootUnderTheBareName) {
    const auto destination = makeDestination(FolderLayout::flat);
    const DeliveryReceipt receipt = destination->deliver(stage("DSC.ARW", "r"), cameraAsset("DSC.ARW", 1, mayFirst), copying(), {});
    EXPECT_EQ(receipt.externalIdentifier, "DSC.ARW");
    EXPECT_TRUE(fs::exists(rootPath / "DSC.ARW"));
    EXPECT_TRUE(log->has(SystemLogType::info, "deliver(fileURL:asset:options:)", "Saving DSC.ARW into Import, copying from staging"));
}

// Clash names count from (2), placed before the extension; each later delivery takes the next free
// number and logs the clash at error level, and the old file stays untouched.
TEST_F(FolderDeliverTest, TakenNamesGetClashNamesWithAWarning) {
    writeFile(rootPath / "2024-05-01" / "DSC01234.ARW", "old");
    writeFile(rootPath / "README", "old");
    const auto destination = makeDestination();
    const auto deliverOnce = [&](const std::string& name) {
        return *destination->deliver(stage(name, "new"), cameraAsset(name, 3, name == "README" ? std::nullopt : std::optional(mayFirst)),
                                     copying(), {}).externalIdentifier;
    };
    EXPECT_EQ(deliverOnce("DSC01234.ARW"), "2024-05-01/DSC01234 (2).ARW");
    EXPECT_EQ(deliverOnce("DSC01234.ARW"), "2024-05-01/DSC01234 (3).ARW");
    EXPECT_TRUE(log->has(SystemLogType::error, "place(_:named:in:root:move:captureDate:)",
                         "DSC01234.ARW already exists in 2024-05-01; saving this one as DSC01234 (3).ARW"));
    EXPECT_EQ(readFile(rootPath / "2024-05-01" / "DSC01234.ARW"), "old");

    // README is flat and undated, so it clashes in the root; with no extension, the number goes at
    // the end.
    const auto flat = makeDestination(FolderLayout::flat);
    EXPECT_EQ(*flat->deliver(stage("README", "new"), cameraAsset("README", 3), copying(), {}).externalIdentifier, "README (2)");
}

// A stale partial file of the same name is overwritten, so the day folder ends with only the
// delivered file.
TEST_F(FolderDeliverTest, ALeftoverPartialFileIsReplacedByTheNextPlacement) {
    writeFile(rootPath / "2024-05-01" / ".DSC.ARW.pictavo-partial", "interrupted");
    const auto destination = makeDestination();
    destination->deliver(stage("DSC.ARW", "whole"), cameraAsset("DSC.ARW", 5, mayFirst), copying(), {});
    EXPECT_EQ(listing(rootPath / "2024-05-01"), (std::vector<std::string>{"DSC.ARW"}));
    EXPECT_EQ(readFile(rootPath / "2024-05-01" / "DSC.ARW"), "whole");
}

// Moving renames the staged file to the partial name inside the day folder, then renames that to
// the final name; the hook checks that each target is free at that moment.
TEST_F(FolderDeliverTest, TheFileTakesItsFinalNameOnlyThroughARenameOfThePartialFile) {
    std::vector<std::pair<std::string, std::string>> renames;
    files->beforeRename = [&](const fs::path& from, const fs::path& to) {
        renames.emplace_back(from.filename().string(), to.filename().string());
        EXPECT_FALSE(fs::exists(to));
    };
    const auto destination = makeDestination();
    destination->deliver(stage("DSC.ARW", "r"), cameraAsset("DSC.ARW", 1, mayFirst), moving(), {});
    EXPECT_EQ(renames, (std::vector<std::pair<std::string, std::string>>{{"DSC.ARW", ".DSC.ARW.pictavo-partial"},
                                                                          {".DSC.ARW.pictavo-partial", "DSC.ARW"}}));
}

// Dating and syncing happen on the partial file, in that order, before the rename that gives it
// its final name.
TEST_F(FolderDeliverTest, TheFileIsDatedAndOnTheDiskBeforeItGetsItsName) {
    std::vector<std::string> steps;
    files->beforeRename = [&](const fs::path& from, const fs::path& to) {
        steps.push_back("rename " + from.filename().string() + " -> " + to.filename().string());
    };
    files->beforeSetDates = [&](const fs::path& path) { steps.push_back("date " + path.filename().string()); };
    files->beforeSynchronize = [&](const fs::path& path) {
        steps.push_back("sync " + path.filename().string());
        EXPECT_EQ(modificationDate(path), mayFirst);  // the dates reach the disk with the data
    };
    const auto destination = makeDestination();
    destination->deliver(stage("DSC.ARW", "r"), cameraAsset("DSC.ARW", 1, mayFirst), moving(), {});
    EXPECT_EQ(steps, (std::vector<std::string>{"rename DSC.ARW -> .DSC.ARW.pictavo-partial", "date .DSC.ARW.pictavo-partial",
                                               "sync .DSC.ARW.pictavo-partial", "rename .DSC.ARW.pictavo-partial -> DSC.ARW"}));

    // Copies across file systems are synced as well before their final name.
    steps.clear();
    // Copying has no first rename: the copy is written under the partial name, then dated, synced
    // and renamed.
    destination->deliver(stage("DSC2.ARW", "r"), cameraAsset("DSC2.ARW", 1, mayFirst), copying(), {});
    EXPECT_EQ(steps, (std::vector<std::string>{"date .DSC2.ARW.pictavo-partial", "sync .DSC2.ARW.pictavo-partial",
                                               "rename .DSC2.ARW.pictavo-partial -> DSC2.ARW"}));
}

// When the sync fails, the delivery fails, the moved file is back in staging with its contents,
// and the day folder holds nothing.
TEST_F(FolderDeliverTest, AFileThatCannotBeSyncedGetsNoNameAndGoesBackToStaging) {
    files->beforeSynchronize = [](const fs::path&) { throw fileError(EIO); };
    const auto destination = makeDestination();
    const fs::path staged = stage("DSC.ARW", "raw");
    const ImportDestinationError error = deliveryError(*destination, staged, cameraAsset("DSC.ARW", 3, mayFirst), moving());
    EXPECT_EQ(error.caseOf(), ImportDestinationError::Case::deliveryFailed);
    EXPECT_EQ(readFile(staged), "raw");
    EXPECT_TRUE(listing(rootPath / "2024-05-01").empty());
}

// The usual partial name adds a dot and the 16-byte suffix, 17 bytes in all; a name too long for
// that gets a shortened partial name within the 255-byte limit checked below.
TEST_F(FolderDeliverTest, NamesUpToTheFileNameLimitAreDeliveredThroughAPartialNameThatFits) {
    const auto destination = makeDestination();
    std::vector<std::string> partials;
    files->beforeRename = [&](const fs::path& from, const fs::path& to) {
        if (to.filename().string().ends_with(".pictavo-partial")) partials.push_back(to.filename().string());
        (void)from;
    };
    // With 254 bytes, the usual partial name would be 271 bytes.
    const std::string ascii = std::string(250, 'L') + ".JPG";                        // 254 bytes
    // 237 + 3×2 + 4 = 247 bytes; the usual partial name would be 264 bytes, and the cut falls
    // among the two-byte letters.
    const std::string wide = std::string(237, 'W') + "ééé.JPG";  // a two-byte letter across the cut
    // This name is 238 bytes, so its usual partial name is exactly 255 bytes and fits.
    for (const std::string& name : {ascii, wide, std::string(234, 'S') + ".ARW"}) {
        const DeliveryReceipt receipt = destination->deliver(stage("staged", "data"), cameraAsset(name, 4, mayFirst), moving(), {});
        EXPECT_EQ(receipt.externalIdentifier, "2024-05-01/" + name);
        EXPECT_EQ(readFile(rootPath / "2024-05-01" / name), "data");
    }
    ASSERT_EQ(partials.size(), 3u);
    for (const std::string& partial : partials) {
        EXPECT_LE(partial.size(), 255u) << partial;
        EXPECT_TRUE(partial.starts_with(".")) << partial;
    }
    EXPECT_EQ(partials[2], "." + std::string(234, 'S') + ".ARW.pictavo-partial");  // the usual form wherever it fits
    EXPECT_EQ(FolderDestination::partialName(wide).size(), 254u);  // cut before the letter, not inside it
}

// Newline, escape, tab, DEL and the two-byte C1 control each become a single underscore, which
// gives DSC_0001_[31m___.JPG.
TEST_F(FolderDeliverTest, ControlCharactersFromTheCameraNeverReachAName) {
    const auto destination = makeDestination();
    const std::string cameraName = "DSC\n0001\x1b[31m\t\x7f\xc2\x85.JPG";
    const DeliveryReceipt receipt =
        destination->deliver(stage("staged", "data"), cameraAsset(cameraName, 4, mayFirst), copying(), {});
    EXPECT_EQ(receipt.externalIdentifier, "2024-05-01/DSC_0001_[31m___.JPG");
    EXPECT_EQ(listing(rootPath), (std::vector<std::string>{"2024-05-01", "2024-05-01/DSC_0001_[31m___.JPG"}));
    // Letters of other scripts stay as they are.
    EXPECT_EQ(FolderDestination::folderFileName("Été 写真.JPG"), "Été 写真.JPG");
    // Bidirectional formatting characters are made visible like the controls,
    // so a name reads in the order of its characters; the marks next to them
    // in the table (U+200D, U+202F, U+2065, U+206A) stay.
    const struct {
        const char* camera;
        const char* folder;
    } bidi[] = {
        {"rlo\u202eGPJ.exe", "rlo_GPJ.exe"},
        {"a\u202ab\u202bc\u202cd\u202de", "a_b_c_d_e"},
        {"\u2066x\u2067y\u2068z\u2069.JPG", "_x_y_z_.JPG"},
        {"\u200eL\u200fR.JPG", "_L_R.JPG"},
        {"\u200d\u202f\u2065\u206a.JPG", "\u200d\u202f\u2065\u206a.JPG"},
    };
    // Each row pairs a camera name with the name folderFileName must make of it.
    for (const auto& c : bidi) EXPECT_EQ(FolderDestination::folderFileName(c.camera), c.folder) << c.folder;

    // The same camera name finds the file again, and a review can remove it.
    const auto matches = destination->reconcile({cameraAsset(cameraName, 4, mayFirst)}, testCameraIdentity(), {});
    EXPECT_EQ(matches.at("card/" + cameraName).confidence, DestinationMatch::Confidence::exact);
    // A reference pairs the receipt's identifier with the camera name, and removal reports it back
    // as removed.
    const DestinationItemReference reference{*receipt.externalIdentifier, cameraName};
    EXPECT_EQ(destination->remove({reference}, {}).removed, std::vector<DestinationItemReference>{reference});
}

// A delivery clears partial files from its target folder only. Both leftovers in 2024-05-01 go,
// the user's hidden .keep-me stays, and the partial file in 2024-05-02 is untouched.
TEST_F(FolderDeliverTest, PartialFilesLeftByAnInterruptedRunAreRemovedByTheNextDeliveryIntoTheirFolder) {
    writeFile(rootPath / "2024-05-01" / ".OTHER.JPG.pictavo-partial", "interrupted");
    writeFile(rootPath / "2024-05-01" / ".DSC (2).ARW.pictavo-partial", "interrupted");
    writeFile(rootPath / "2024-05-01" / ".keep-me", "the user's");
    writeFile(rootPath / "2024-05-02" / ".LATER.JPG.pictavo-partial", "interrupted");
    const auto destination = makeDestination();
    destination->prepare({});
    destination->deliver(stage("DSC.ARW", "whole"), cameraAsset("DSC.ARW", 5, mayFirst), moving(), {});
    EXPECT_EQ(listing(rootPath / "2024-05-01"), (std::vector<std::string>{".keep-me", "DSC.ARW"}));
    EXPECT_EQ(listing(rootPath / "2024-05-02"), (std::vector<std::string>{".LATER.JPG.pictavo-partial"}));
    EXPECT_TRUE(log->contains("Removed .OTHER.JPG.pictavo-partial, left behind by an interrupted import"));
}

// The companion lands beside the primary, takes the primary's capture date and is listed in the
// receipt; moving leaves staging empty.
TEST_F(FolderDeliverTest, ARawAndJpegPairLandTogetherDatedToThePrimary) {
    const auto destination = makeDestination();
    const DeliveryReceipt receipt =
        destination->deliver(stage("DSC01234.ARW", "raw"), cameraAsset("DSC01234.ARW", 3, mayFirst),
                             moving({stage("DSC01234.JPG", "jpeg")}), {});
    EXPECT_EQ(receipt.externalIdentifier, "2024-05-01/DSC01234.ARW");
    EXPECT_EQ(receipt.companionIdentifiers, (std::vector<std::string>{"2024-05-01/DSC01234.JPG"}));
    EXPECT_EQ(modificationDate(rootPath / "2024-05-01" / "DSC01234.JPG"), mayFirst);
    EXPECT_TRUE(log->has(SystemLogType::info, "deliver(fileURL:asset:options:)",
                         "Saving DSC01234.ARW with DSC01234.JPG into 2024-05-01, moving from staging"));
    EXPECT_TRUE(listing(staging).empty());
}

// The first reconcile is the one listing of the folder; the next reconcile still finds the
// delivered file, and the lowercase dsc.arw matches DSC.ARW.
TEST_F(FolderDeliverTest, DeliveredFilesJoinTheIndexWithoutAnotherListing) {
    const auto destination = makeDestination();
    destination->reconcile({}, testCameraIdentity(), {});
    destination->deliver(stage("DSC.ARW", "12345"), cameraAsset("DSC.ARW", 5, mayFirst), copying(), {});
    const DestinationMatches matches = destination->reconcile({cameraAsset("dsc.arw", 5)}, testCameraIdentity(), {});
    EXPECT_EQ(matches.at("card/dsc.arw").externalIdentifier, "2024-05-01/DSC.ARW");
    EXPECT_EQ(files->enumerateCount, 1);
}

// Runs in both modes. The third file fails with ENOSPC, in the copy when copying and in the rename
// when moving.
TEST_F(FolderDeliverTest, AFailedCompanionTakesBackWhatWasPlacedSoARetryMakesNoCopies) {
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "moving" : "copying");
        fs::remove_all(rootPath);
        fs::create_directories(rootPath);
        const auto destination = makeDestination();
        destination->reconcile({}, testCameraIdentity(), {});
        const fs::path raw = stage("DSC.ARW", "raw");
        const fs::path jpeg = stage("DSC.JPG", "jpeg");
        const fs::path heif = stage("DSC.HIF", "heif");
        files->beforeCopy = [&](const fs::path& from, const fs::path&) {
            if (from == heif) throw fileError(ENOSPC);
        };
        files->beforeRename = [&](const fs::path& from, const fs::path&) {
            if (from == heif) throw fileError(ENOSPC);
        };
        const DeliveryOptions options{move, {jpeg, heif}};
        const ImportDestinationError error = deliveryError(*destination, raw, cameraAsset("DSC.ARW", 3, mayFirst), options);
        EXPECT_EQ(error.caseOf(), ImportDestinationError::Case::deliveryFailed);
        // The error names the companion that failed.
        EXPECT_EQ(error.getIf<ImportDestinationError::DeliveryFailed>()->filename, "DSC.HIF");

        // Nothing of the delivery stays in the folder or the index; every staged file is still there.
        EXPECT_EQ(listing(rootPath / "2024-05-01"), std::vector<std::string>{});
        // An empty match set shows that the index kept neither the primary nor the first
        // companion.
        EXPECT_TRUE(destination->reconcile({cameraAsset("DSC.ARW", 3), cameraAsset("DSC.JPG", 4)}, testCameraIdentity(), {}).empty());
        EXPECT_EQ(readFile(raw), "raw");
        EXPECT_EQ(readFile(jpeg), "jpeg");
        EXPECT_EQ(readFile(heif), "heif");

        files->beforeCopy = nullptr;
        files->beforeRename = nullptr;
        // With the hooks gone, the retry gets the bare names, since nothing from the failed
        // attempt is left to clash with.
        const DeliveryReceipt retry = destination->deliver(raw, cameraAsset("DSC.ARW", 3, mayFirst), options, {});
        EXPECT_EQ(retry.externalIdentifier, "2024-05-01/DSC.ARW");
        EXPECT_EQ(retry.companionIdentifiers, (std::vector<std::string>{"2024-05-01/DSC.JPG", "2024-05-01/DSC.HIF"}));
    }
}

// Names that are empty, dot entries, paths with a separator, absolute paths or names with an
// embedded NUL each fail with deliveryFailed, and the error carries the camera's text unchanged.
TEST_F(FolderDeliverTest, HostileNamesFailBeforeAnythingIsWritten) {
    const auto destination = makeDestination();
    const fs::path staged = stage("x.jpg", "x");
    for (const std::string& name : {std::string(""), std::string("."), std::string(".."), std::string("../escape.jpg"),
                                   std::string("a/b.jpg"), std::string("/etc/passwd"), std::string("a\0b.jpg", 7)}) {
        const ImportDestinationError error = deliveryError(*destination, staged, cameraAsset(name, 1, mayFirst), copying());
        ASSERT_EQ(error.caseOf(), ImportDestinationError::Case::deliveryFailed) << name;
        EXPECT_EQ(error.getIf<ImportDestinationError::DeliveryFailed>()->filename, name);
    }
    // A companion whose staged path ends in "..".
    const ImportDestinationError error =
        deliveryError(*destination, staged, cameraAsset("x.jpg", 1, mayFirst), copying({staging / "sub" / ".."}));
    EXPECT_EQ(error.getIf<ImportDestinationError::DeliveryFailed>()->filename, "..");
    EXPECT_TRUE(listing(rootPath).empty());
    // The temporary folder holds only the root and staging with its one file, so nothing was
    // written anywhere else.
    EXPECT_EQ(listing(temp.path()), (std::vector<std::string>{"Import", "Staging", "Staging/x.jpg"}));
}

// A day folder that is a link to a folder outside the root fails the delivery; nothing reaches the
// outside folder, and the moved file stays in staging.
TEST_F(FolderDeliverTest, ADayFolderLinkingOutsideTheRootIsRefused) {
    const fs::path outside = temp.path() / "Outside";
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, rootPath / "2024-05-01");
    const auto destination = makeDestination();
    const ImportDestinationError error =
        deliveryError(*destination, stage("DSC.ARW", "r"), cameraAsset("DSC.ARW", 1, mayFirst), moving());
    EXPECT_EQ(error, ImportDestinationError::deliveryFailed("DSC.ARW", "The folder 2024-05-01 leads outside “Import”."));
    EXPECT_TRUE(listing(outside).empty());
    EXPECT_EQ(readFile(staging / "DSC.ARW"), "r");
}

// A failed folder creation fails the delivery. The error gives the folder relative to the root,
// and the log gives its full path.
TEST_F(FolderDeliverTest, TheTargetFolderFailingToAppearFailsTheDelivery) {
    files->beforeCreateDirectory = [](const fs::path&) { throw FileManagerError(EACCES, "Permission denied"); };
    const auto destination = makeDestination();
    const ImportDestinationError error =
        deliveryError(*destination, stage("DSC.ARW", "r"), cameraAsset("DSC.ARW", 1, mayFirst), copying());
    EXPECT_EQ(error, ImportDestinationError::deliveryFailed("DSC.ARW", "Could not create 2024-05-01: Permission denied"));
    EXPECT_TRUE(log->has(SystemLogType::error, "deliver(fileURL:asset:options:)",
                         "Could not create " + (rootPath / "2024-05-01").string() + " for DSC.ARW: Permission denied"));
}

// In both modes, a file written at the final name just before the last rename is kept and the
// delivery fails. Our file goes back to staging, and no partial file remains.
TEST_F(FolderDeliverTest, ANameTakenJustBeforeTheFinalRenameIsNeverOverwritten) {
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "moving" : "copying");
        fs::remove_all(rootPath);
        fs::create_directories(rootPath);
        const fs::path staged = stage("DSC.ARW", "ours");
        const fs::path final = rootPath / "2024-05-01" / "DSC.ARW";
        // Another process takes the name between the free-name probe and the rename.
        files->beforeRename = [&](const fs::path&, const fs::path& to) {
            if (to == final) writeFile(final, "theirs");
        };
        const auto destination = makeDestination();
        const ImportDestinationError error = deliveryError(*destination, staged, cameraAsset("DSC.ARW", 4, mayFirst),
                                                           DeliveryOptions{move, {}});
        EXPECT_EQ(error.caseOf(), ImportDestinationError::Case::deliveryFailed);
        EXPECT_EQ(readFile(final), "theirs");
        EXPECT_EQ(readFile(staged), "ours");  // kept in staging, also when moving
        EXPECT_EQ(listing(rootPath / "2024-05-01"), (std::vector<std::string>{"DSC.ARW"}));
        EXPECT_TRUE(log->contains("place(_:named:in:root:move:captureDate:) → Could not save DSC.ARW into " +
                                  (rootPath / "2024-05-01").string() + ": "));
        files->beforeRename = nullptr;
    }
}

// A failure right after the copy leaves the day folder empty, and the error text is the injected
// failure's message.
TEST_F(FolderDeliverTest, AFailedCopyIntoThePartialNameLeavesNothingBehind) {
    files->afterCopy = [](const fs::path&, const fs::path&) { throw fileError(EIO); };
    const auto destination = makeDestination();
    const ImportDestinationError error =
        deliveryError(*destination, stage("DSC.ARW", "r"), cameraAsset("DSC.ARW", 1, mayFirst), copying());
    EXPECT_EQ(error, ImportDestinationError::deliveryFailed("DSC.ARW", std::string("injected: ") + std::strerror(EIO)));
    EXPECT_TRUE(listing(rootPath / "2024-05-01").empty());
}

// Renames out of staging throw EXDEV, as if staging were on another file system, so moving falls
// back to copying and then removing the staged file.
TEST_F(FolderDeliverTest, AMoveAcrossFileSystemsCopiesThenUnlinksAndKeepsTheStagedFileOnFailure) {
    // Staging on "another file system": the first rename answers EXDEV.
    files->beforeRename = [&](const fs::path& from, const fs::path&) {
        if (from.parent_path() == staging) throw fileError(EXDEV);
    };
    const auto destination = makeDestination();
    const fs::path staged = stage("DSC.ARW", "raw");
    destination->deliver(staged, cameraAsset("DSC.ARW", 3, mayFirst), moving(), {});
    EXPECT_EQ(readFile(rootPath / "2024-05-01" / "DSC.ARW"), "raw");
    EXPECT_FALSE(fs::exists(staged));

    // The final rename fails: the copy goes, the staged file stays.
    const fs::path second = stage("DSC2.ARW", "raw2");
    // The earlier hook is kept so the new one still answers EXDEV for renames out of staging.
    const auto sameFileSystem = files->beforeRename;
    files->beforeRename = [&](const fs::path& from, const fs::path& to) {
        sameFileSystem(from, to);
        // Only the final rename to DSC2.ARW fails.
        if (to.filename() == "DSC2.ARW") throw fileError(EIO);
    };
    EXPECT_EQ(deliveryError(*destination, second, cameraAsset("DSC2.ARW", 4, mayFirst), moving()).caseOf(),
              ImportDestinationError::Case::deliveryFailed);
    EXPECT_EQ(readFile(second), "raw2");
    EXPECT_EQ(listing(rootPath / "2024-05-01"), (std::vector<std::string>{"DSC.ARW"}));
}

// Runs only where a second file system can be set up. Both the 200,000-byte primary and its
// companion move off it, and the companion is dated to the capture.
TEST_F(FolderDeliverTest, AMoveFromARealSecondFileSystem) {
    const auto volume = SecondVolume::make();
    if (!volume) GTEST_SKIP() << "no second file system can be had on this machine";
    const fs::path staged = volume->folder() / "DSC.ARW";
    const fs::path companion = volume->folder() / "DSC.JPG";
    writeFile(staged, std::string(200'000, 'r'));
    writeFile(companion, "jpeg");
    const auto destination = makeDestination();
    const DeliveryReceipt receipt = destination->deliver(staged, cameraAsset("DSC.ARW", 200'000, mayFirst), moving({companion}), {});
    EXPECT_EQ(receipt.companionIdentifiers, (std::vector<std::string>{"2024-05-01/DSC.JPG"}));
    EXPECT_EQ(readFile(rootPath / "2024-05-01" / "DSC.ARW"), std::string(200'000, 'r'));
    EXPECT_EQ(modificationDate(rootPath / "2024-05-01" / "DSC.JPG"), mayFirst);
    EXPECT_TRUE(listing(volume->folder()).empty());
}

// A modification date that cannot be set does not fail the delivery; the problem is logged at
// error level and the file keeps its name.
TEST_F(FolderDeliverTest, ADateThatCannotBeSetIsToleratedWithAWarning) {
    files->beforeSetDates = [](const fs::path&) { throw FileManagerError(EPERM, "Operation not permitted"); };
    const auto destination = makeDestination();
    EXPECT_EQ(destination->deliver(stage("DSC.ARW", "r"), cameraAsset("DSC.ARW", 1, mayFirst), copying(), {}).externalIdentifier,
              "2024-05-01/DSC.ARW");
    EXPECT_TRUE(log->has(SystemLogType::error, "place(_:named:in:root:move:captureDate:)",
                         "Could not date DSC.ARW to its capture time: Operation not permitted"));
}

// The root is removed after the destination is made, which gives unavailable instead of
// deliveryFailed; the root is not recreated, and the staged file stays.
TEST_F(FolderDeliverTest, AnUnavailableRootFailsBeforeAnythingIsWritten) {
    const auto destination = makeDestination();
    fs::remove_all(rootPath);
    const ImportDestinationError error =
        deliveryError(*destination, stage("DSC.ARW", "r"), cameraAsset("DSC.ARW", 1, mayFirst), moving());
    EXPECT_EQ(error.caseOf(), ImportDestinationError::Case::unavailable);
    EXPECT_FALSE(fs::exists(rootPath));
    EXPECT_EQ(readFile(staging / "DSC.ARW"), "r");
}

}  // namespace
}  // namespace tavo::testing
