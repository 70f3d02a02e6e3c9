// Whole runs against a real folder destination and the SQLite ledger in a
// temporary folder: what lands on disk, and what the ledger says about it.

#include "ImportPipeline/ImportReverter.hpp"
#include "ImportPipeline/tests/CoordinatorTestSupport.hpp"

#include "FolderDestination/FolderDestination.hpp"
#include "FolderDestination/SystemFolderFileManager.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace tavo::testing {
namespace {

// With the byCaptureDay layout these dates become the folders "2024-05-01" and "2024-05-02" that
// the expectations name.
const DayKey may1{2024, 5, 1};
const DayKey may2{2024, 5, 2};

class FolderRunTest : public ::testing::Test {
protected:
    // Fixes the zone to UTC so capture moments fall on the expected days; TearDown clears it
    // again.
    void SetUp() override {
        Calendar::setCurrentTimeZone("UTC");
        fs::create_directories(root);
        // Files the destination removes go into a Trash folder under the temporary folder, where
        // the review test looks for them.
        files = std::make_shared<SystemFolderFileManager>(Trash(temp.path() / "Trash"));
        destination = std::make_shared<FolderDestination>("Pictures", files->bookmarkData(root), root.string(),
                                                          FolderLayout::byCaptureDay, files);
        ledger = std::make_shared<SQLiteImportLedger>(temp.path() / "ledger.sqlite");
    }
    void TearDown() override { Calendar::setCurrentTimeZone(std::nullopt); }

    // Builds a new connected source on each call, so a follow-up run sees the same card without
    // the failures or holds scripted on an earlier source.
    std::shared_ptr<FakeCameraSource> cardOf(const std::vector<CardFolder>& folders) {
        auto source = std::make_shared<FakeCameraSource>(configuration);
        for (const auto& folder : folders) source->addGroup(groupOf(folder), assetsOf(folder));
        source->connect(CameraEndpoint::network("192.0.2.10"), {});
        return source;
    }
    // Drives the coordinator until its stream ends and returns what it emitted and reported.
    RunOutcome runImport(const std::shared_ptr<CameraSource>& source, ImportRunOptions options) {
        ImportCoordinator coordinator(source, destination, ledger, staging, std::move(options));
        return drive(coordinator);
    }
    static ImportRunOptions everything() {
        ImportRunOptions options;
        options.selection = ImportSelection::everything();
        return options;
    }

    // The visible files below the chosen folder, by their path relative to it.
    std::multiset<std::string> onDisk() const {
        std::multiset<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            // Dot-files such as ".Z.JPG.pictavo-partial" are skipped. generic_string gives "/"
            // separators, so paths compare the same as the ledger's identifiers.
            if (!entry.is_regular_file() || entry.path().filename().string().starts_with(".")) continue;
            found.insert(fs::relative(entry.path(), root).generic_string());
        }
        return found;
    }
    // The delivered files as the ledger knows them.
    std::multiset<std::string> inLedger(LedgerStatus status = LedgerStatus::imported) const {
        std::multiset<std::string> paths;
        for (const auto& record : ledger->records(configuration.identity.ledgerKey(), destination->ledgerKey())) {
            // Rows without an external identifier are left out, so only placed files are compared
            // with onDisk().
            if (record.status == status && record.externalIdentifier) paths.insert(*record.externalIdentifier);
        }
        return paths;
    }

    TemporaryFolder temp;
    fs::path root = temp.path() / "Pictures";
    StagingArea staging{temp.path() / "Staging"};
    CameraConfiguration configuration = makeCameraConfiguration();
    std::shared_ptr<SystemFolderFileManager> files;
    std::shared_ptr<FolderDestination> destination;
    std::shared_ptr<ImportLedger> ledger;
};

// The multiset catches a file placed twice. The second run uses default options and must import
// nothing, because the ledger already holds every file.
TEST_F(FolderRunTest, ImportThenSyncLeavesEveryFileOnceInItsDayFolder) {
    const std::vector<CardFolder> card{{may1, {"A.JPG"}}, {may2, {"B.ARW", "B.JPG", "C.MP4"}}};
    ASSERT_FALSE(runImport(cardOf(card), everything()).error);
    const std::multiset<std::string> expected{"2024-05-01/A.JPG", "2024-05-02/B.ARW", "2024-05-02/B.JPG",
                                              "2024-05-02/C.MP4"};
    EXPECT_EQ(onDisk(), expected);
    EXPECT_EQ(inLedger(), expected);
    // No download is left behind in staging after a finished run.
    EXPECT_TRUE(fs::is_empty(staging.root()));

    const auto again = runImport(cardOf(card), ImportRunOptions{});
    ASSERT_FALSE(again.error);
    EXPECT_TRUE(again.report->imported.empty());
    EXPECT_EQ(onDisk(), expected);
}

// The existing A.JPG is not copied again as a clash-named file. Only B.JPG is new, and A is
// recorded as already present.
TEST_F(FolderRunTest, FilesAlreadyInTheFolderAreRecordedAsPresentNotCopiedAgain) {
    fs::create_directories(root / "2024-05-01");
    std::ofstream(root / "2024-05-01" / "A.JPG", std::ios::binary) << std::string(1000, 'x');
    ASSERT_FALSE(runImport(cardOf({{may1, {"A.JPG", "B.JPG"}}}), everything()).error);
    EXPECT_EQ(onDisk(), (std::multiset<std::string>{"2024-05-01/A.JPG", "2024-05-01/B.JPG"}));
    EXPECT_EQ(inLedger(LedgerStatus::alreadyPresent), (std::multiset<std::string>{"2024-05-01/A.JPG"}));
}

TEST_F(FolderRunTest, AFilePlacedJustBeforeACrashIsFoundByTheNextRunUnderItsClashNameToo) {
    // Another shot of the same name, dated to its own moment, was there first.
    const std::vector<CardFolder> card{{may1, {"X.JPG", "Y.ARW", "Y.JPG"}}};
    const auto assets = assetsOf(card[0]);
    fs::create_directories(root / "2024-05-01");
    std::ofstream(root / "2024-05-01" / "X.JPG", std::ios::binary) << std::string(1000, 'o');
    // Dating the existing X.JPG five hours after the card's X makes it a different shot, so the
    // crashed delivery of X gets the clash name "X (2).JPG".
    const auto otherMoment = *assets[0].captureDate + std::chrono::hours(5);
    // The capture date's tick count is read as microseconds since the epoch and converted to the
    // file clock.
    fs::last_write_time(root / "2024-05-01" / "X.JPG",
                        fs::file_time_type::clock::from_sys(std::chrono::sys_time<std::chrono::microseconds>(
                            std::chrono::microseconds(otherMoment.time_since_epoch().count()))));
    // The run died after placing X (as "X (2).JPG") and the Y pair, before
    // recording them; its partial file of a next file stayed behind.
    const auto deliverUnrecorded = [&](const CameraAsset& asset, std::vector<fs::path> companions = {}) {
        const fs::path staged = temp.path() / "crashed" / asset.filename;
        fs::create_directories(staged.parent_path());
        std::ofstream(staged, std::ios::binary) << std::string(1000, 'n');
        destination->deliver(staged, asset, DeliveryOptions{true, std::move(companions)}, {});
    };
    deliverUnrecorded(assets[0]);
    const fs::path stagedRaw = temp.path() / "crashed" / "Y.ARW";
    std::ofstream(stagedRaw, std::ios::binary) << std::string(1000, 'r');
    // Y.JPG is delivered with the staged Y.ARW as its companion, placing the pair together.
    deliverUnrecorded(assets[2], {stagedRaw});
    // A hidden leftover partial file; the next run must remove it when Z.JPG is placed.
    std::ofstream(root / "2024-05-01" / ".Z.JPG.pictavo-partial") << "interrupted";
    ASSERT_EQ(onDisk(), (std::multiset<std::string>{"2024-05-01/X (2).JPG", "2024-05-01/X.JPG", "2024-05-01/Y.ARW",
                                                     "2024-05-01/Y.JPG"}));

    // The next run must find X (2) and the Y pair as already present and leave the other shot's
    // X.JPG unrecorded. Only Z.JPG counts as imported.
    const auto next = runImport(cardOf({{may1, {"X.JPG", "Y.ARW", "Y.JPG", "Z.JPG"}}}), everything());
    ASSERT_FALSE(next.error);
    EXPECT_EQ(onDisk(), (std::multiset<std::string>{"2024-05-01/X (2).JPG", "2024-05-01/X.JPG", "2024-05-01/Y.ARW",
                                                     "2024-05-01/Y.JPG", "2024-05-01/Z.JPG"}));
    EXPECT_EQ(inLedger(LedgerStatus::alreadyPresent),
              (std::multiset<std::string>{"2024-05-01/X (2).JPG", "2024-05-01/Y.ARW", "2024-05-01/Y.JPG"}));
    EXPECT_EQ(inLedger(), (std::multiset<std::string>{"2024-05-01/Z.JPG"}));
    EXPECT_FALSE(fs::exists(root / "2024-05-01" / ".Z.JPG.pictavo-partial"));
}

TEST_F(FolderRunTest, ShortDownloadNeverReachesTheFolderAndIsFetchedAgainLater) {
    auto source = cardOf({{may1, {"A.JPG", "B.JPG"}}});
    // Gives the first asset, A.JPG as the results show, only 10 bytes, so its download comes up
    // short.
    source->setContents(assetsOf({may1, {"A.JPG", "B.JPG"}})[0].id, Bytes(10, 1));
    ASSERT_FALSE(runImport(source, everything()).error);
    EXPECT_EQ(onDisk(), (std::multiset<std::string>{"2024-05-01/B.JPG"}));

    // With the card's contents whole again, the default run fetches A. Ledger and folder then
    // agree on both files.
    ASSERT_FALSE(runImport(cardOf({{may1, {"A.JPG", "B.JPG"}}}), ImportRunOptions{}).error);
    EXPECT_EQ(onDisk(), (std::multiset<std::string>{"2024-05-01/A.JPG", "2024-05-01/B.JPG"}));
    EXPECT_EQ(inLedger(), onDisk());
}

TEST_F(FolderRunTest, CancelledRunIsCompletedByTheNextWithoutDuplicates) {
    const std::vector<CardFolder> card{{may1, {"A.JPG", "B.JPG", "C.JPG", "D.JPG"}}};
    auto source = cardOf(card);
    // Holds a download, so the run can be stopped mid-way by dropping its stream at the end of the
    // block. The check after release shows two files had landed.
    source->holdDownload(2);
    {
        ImportCoordinator coordinator(source, destination, ledger, staging, everything());
        auto stream = coordinator.run();
        ASSERT_TRUE(source->waitUntilDownloadHeld());
    }
    waitUntilReleased(source);
    EXPECT_EQ(onDisk().size(), 2U);

    // The default follow-up run places only the missing files, so each of the four appears once on
    // disk and once in the ledger.
    ASSERT_FALSE(runImport(cardOf(card), ImportRunOptions{}).error);
    const std::multiset<std::string> expected{"2024-05-01/A.JPG", "2024-05-01/B.JPG", "2024-05-01/C.JPG",
                                              "2024-05-01/D.JPG"};
    EXPECT_EQ(onDisk(), expected);
    EXPECT_EQ(inLedger(), expected);
}

TEST_F(FolderRunTest, ReviewMovesTheUnkeptDayToTheTrashAndExcludesItForGood) {
    const std::vector<CardFolder> card{{may1, {"A.JPG"}}, {may2, {"B.JPG"}}};
    const auto first = runImport(cardOf(card), everything());
    ASSERT_FALSE(first.error);

    ImportReverter reverter(ledger, destination);
    // The selection names the day to keep, so May 2's B.JPG is removed: it goes to the trash, and
    // its row becomes excluded.
    const auto report = reverter.revert(first.report->runID(), configuration.identity.ledgerKey(),
                                        ImportSelection::days({may1}));
    EXPECT_EQ(report.removed.size(), 1U);
    EXPECT_EQ(onDisk(), (std::multiset<std::string>{"2024-05-01/A.JPG"}));
    EXPECT_TRUE(fs::exists(temp.path() / "Trash" / "files" / "B.JPG"));
    EXPECT_EQ(inLedger(LedgerStatus::excluded), (std::multiset<std::string>{"2024-05-02/B.JPG"}));

    // The excluded row keeps even a full listing from bringing the file back.
    ImportRunOptions deep;
    // A deep scan lists the whole card, yet the excluded row still keeps B out.
    deep.deepScan = true;
    ASSERT_FALSE(runImport(cardOf(card), deep).error);
    EXPECT_EQ(onDisk(), (std::multiset<std::string>{"2024-05-01/A.JPG"}));
}

TEST_F(FolderRunTest, PairedFilesAreRecordedUnderTheirOwnPaths) {
    // Each pair lands together in its day folder, and each member gets its own ledger row under
    // its own path.
    ASSERT_FALSE(runImport(cardOf({{may1, {"P.ARW", "P.JPG", "Q.HEIC", "Q.ARW"}}}), everything()).error);
    const std::multiset<std::string> expected{"2024-05-01/P.ARW", "2024-05-01/P.JPG", "2024-05-01/Q.ARW",
                                              "2024-05-01/Q.HEIC"};
    EXPECT_EQ(onDisk(), expected);
    EXPECT_EQ(inLedger(), expected);
}

TEST_F(FolderRunTest, DryRunAndPlanOnlyLeaveTheFolderAndLedgerAlone) {
    const std::vector<CardFolder> card{{may1, {"A.JPG"}}, {may2, {"B.JPG"}}};
    auto dry = everything();
    dry.dryRun = true;
    // A dry run and a plan-only run must write neither files nor ledger rows.
    ASSERT_FALSE(runImport(cardOf(card), dry).error);
    ImportRunOptions plan;
    plan.planOnly = true;
    ASSERT_FALSE(runImport(cardOf(card), plan).error);
    EXPECT_TRUE(onDisk().empty());
    EXPECT_TRUE(ledger->records(configuration.identity.ledgerKey(), destination->ledgerKey()).empty());
}

TEST_F(FolderRunTest, FailedListingsAndALostLinkLeaveTheLedgerMatchingTheFolder) {
    const std::vector<CardFolder> card{{may1, {"A.JPG", "B.JPG"}}, {may2, {"C.JPG", "D.JPG", "E.JPG"}}};
    auto source = cardOf(card);
    // May 2's listing times out once, and downloads fail as unreachable after two. The run ends
    // with a CameraSourceError having placed two files, each with a matching ledger row.
    source->failAssetListing(groupOf(card[1]).id, 1, CameraSourceError::timeout("slow card"));
    source->failDownloadsAfter(2, CameraSourceError::unreachable(CameraEndpoint::network("192.0.2.10"), "gone"));
    const auto outcome = runImport(source, everything());
    ASSERT_TRUE(outcome.failedWith<CameraSourceError>());
    EXPECT_EQ(onDisk().size(), 2U);
    EXPECT_EQ(inLedger(), onDisk());

    // A clean follow-up run fills in the other three, and the ledger still matches the folder.
    ASSERT_FALSE(runImport(cardOf(card), ImportRunOptions{}).error);
    EXPECT_EQ(onDisk().size(), 5U);
    EXPECT_EQ(inLedger(), onDisk());
}

}  // namespace
}  // namespace tavo::testing
