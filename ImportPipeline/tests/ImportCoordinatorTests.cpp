/*
 * Tests ImportCoordinator end to end against a fake camera card, a fake destination, a staging
 * area and a ledger, and then tests its static pairing and formatting routines directly. The
 * fixture is parameterised by ledger kind, so each scenario runs once against the in-memory ledger
 * and once against the SQLite one. Each run goes through `drive`, which gathers the emitted event
 * lines, the final report and any thrown error. Because the ledger, destination and staging area
 * live for the whole test, several runs in one test build on each other. That is how later runs,
 * retries and settled folders are exercised. Assertions look at event lines, report fields, ledger
 * records, group and scan states, deliveries and an empty staging root.
 */
#include "ImportPipeline/CancellationError.hpp"
#include "ImportPipeline/ImportCoordinator.hpp"
#include "ImportPipeline/ImportCoordinatorError.hpp"
#include "ImportPipeline/tests/CoordinatorTestSupport.hpp"

#include "TavoCore/CameraSourceError.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace tavo::testing {
namespace {

using Lines = std::vector<std::string>;

// Chooses which ImportLedger implementation SetUp builds; the instantiation at the end runs every
// TEST_P once per value.
enum class LedgerKind { memory, sqlite };

// Day keys used as folder dates throughout; expected outcomes below walk dated folders newest
// first, so May 2 comes before May 1.
const DayKey may1{2024, 5, 1};
const DayKey may2{2024, 5, 2};
const DayKey may3{2024, 5, 3};

// Each test gets a fresh temporary folder, a staging area inside it, a camera configuration, a
// fake destination and a ledger of the parameter's kind, all shared by every run in that test.
class ImportCoordinatorTest : public ::testing::TestWithParam<LedgerKind> {
protected:
    // Pins the time zone to UTC so day keys map to fixed instants and texts such as the backfill
    // note end in "+0000"; the SQLite file lives in the temporary folder and goes away with it.
    void SetUp() override {
        Calendar::setCurrentTimeZone("UTC");
        if (GetParam() == LedgerKind::memory) {
            ledger = std::make_shared<InMemoryImportLedger>();
        } else {
            ledger = std::make_shared<SQLiteImportLedger>(temp.path() / "ledger.sqlite");
        }
    }
    // Clears the zone override so tests outside this suite see the default calendar again.
    void TearDown() override { Calendar::setCurrentTimeZone(std::nullopt); }

    // Builds one group per CardFolder, filled from assetsOf, and connects the source before
    // returning it, since a disconnected source makes the run fail with sourceNotConnected before
    // any event.
    std::shared_ptr<FakeCameraSource> cardOf(const std::vector<CardFolder>& folders) {
        auto source = std::make_shared<FakeCameraSource>(configuration);
        for (const auto& folder : folders) source->addGroup(groupOf(folder), assetsOf(folder));
        source->connect(CameraEndpoint::network("192.0.2.10"), {});
        return source;
    }

    // A new coordinator is made per call, but it reuses the fixture's destination, staging area
    // and (unless runLedger is given, e.g. a FailingLedger wrapper) ledger, so a second call sees
    // what the first one recorded and delivered.
    RunOutcome runImport(const std::shared_ptr<CameraSource>& source, ImportRunOptions options,
                         std::shared_ptr<ImportLedger> runLedger = nullptr) {
        ImportCoordinator coordinator(source, destination, runLedger ? runLedger : ledger, staging, std::move(options));
        return drive(coordinator);
    }

    // Records are scoped to the pair of camera ledger key and destination ledger key; records
    // stored under another camera or another destination are not returned here.
    std::string cameraKey() const { return configuration.identity.ledgerKey(); }
    std::vector<LedgerRecord> records() const { return ledger->records(cameraKey(), destination->ledgerKey()); }
    // Flattens records to filename → status; if two records share a filename, the later one in the
    // list wins.
    std::map<std::string, LedgerStatus> statuses() const {
        std::map<std::string, LedgerStatus> byName;
        for (const auto& record : records()) byName[record.fingerprint.filename] = record.status;
        return byName;
    }
    // Filenames in delivery order; fake identifiers keep counting across runs of one test, so a
    // second run's first delivery can be "fake-4".
    std::vector<std::string> deliveredNames() const {
        std::vector<std::string> names;
        for (const auto& item : destination->items()) names.push_back(item.filename);
        return names;
    }
    // True when the staging root was never made or holds nothing; tests use it to check that
    // successful, failed and cancelled runs all leave no staged files behind.
    bool stagingIsEmpty() const {
        return !fs::exists(staging.root()) || fs::is_empty(staging.root());
    }

    // A first import needs an explicit selection: with none, the run fails with
    // ImportCoordinatorError. Later runs may pass ImportRunOptions{} and go by the stored scan
    // state.
    static ImportRunOptions everything() {
        ImportRunOptions options;
        options.selection = ImportSelection::everything();
        return options;
    }

    // Declared before staging because staging's initializer reads temp.path(), and members are
    // built in declaration order.
    TemporaryFolder temp;
    StagingArea staging{temp.path() / "Staging"};
    CameraConfiguration configuration = makeCameraConfiguration();
    std::shared_ptr<FakeImportDestination> destination = std::make_shared<FakeImportDestination>();
    // Left null until SetUp picks the implementation from the test parameter.
    std::shared_ptr<ImportLedger> ledger;
};

// ---- first imports ------------------------------------------------------

TEST_P(ImportCoordinatorTest, FirstImportOfEverythingDeliversRecordsAndSettlesEveryFolder) {
    // Two folders: May 1 with A, May 2 with B and C, three files of 1000 bytes each from the fake.
    auto source = cardOf({{may1, {"A.JPG"}}, {may2, {"B.JPG", "C.JPG"}}});
    const auto outcome = runImport(source, everything());

    ASSERT_FALSE(outcome.error);
    // Full event stream: the newer folder is walked first, and within a folder the last listed
    // file comes first (C before B). Fake identifiers follow delivery order. Progress counts files
    // across all folders, and each folder's "planned" line comes after its deliveries.
    EXPECT_EQ(outcome.lines, (Lines{
                                 "preparingDestination",
                                 "listingGroups",
                                 "listingGroups",
                                 "listingGroups",
                                 "listingGroups",
                                 "listingGroups",
                                 "progress 0/3 skipped 0",
                                 "scanning 2024-05-02 1/2",
                                 "checking 2024-05-02 1",
                                 "checking 2024-05-02 2",
                                 "downloading C.JPG",
                                 "downloading C.JPG 500/1000",
                                 "downloading C.JPG 1000/1000",
                                 "delivered C.JPG as fake-1",
                                 "progress 1/3 skipped 0",
                                 "downloading B.JPG",
                                 "downloading B.JPG 500/1000",
                                 "downloading B.JPG 1000/1000",
                                 "delivered B.JPG as fake-2",
                                 "progress 2/3 skipped 0",
                                 "planned 2024-05-02 import 2 recorded 0 present 0 excluded 0",
                                 "scanning 2024-05-01 2/2",
                                 "checking 2024-05-01 1",
                                 "downloading A.JPG",
                                 "downloading A.JPG 500/1000",
                                 "downloading A.JPG 1000/1000",
                                 "delivered A.JPG as fake-3",
                                 "progress 3/3 skipped 0",
                                 "planned 2024-05-01 import 1 recorded 0 present 0 excluded 0",
                                 "finished",
                             }))
        << fmt::format("{}", fmt::join(outcome.lines, "\n"));

    // 3 files × 1000 bytes gives 3000 bytes transferred; groups.front() is the newest folder,
    // matching the walk order.
    const auto& report = *outcome.report;
    EXPECT_EQ(report.imported.size(), 3U);
    EXPECT_EQ(report.groupsScanned, 2);
    EXPECT_EQ(report.bytesTransferred, 3000);
    EXPECT_TRUE(report.fullScanCompleted);
    EXPECT_EQ(report.groups.front().name, "2024-05-02");

    // Every record is marked imported under this run's ID, with a 64-character content hash (the
    // length of a hex SHA-256) and the destination's identifier.
    const auto stored = records();
    ASSERT_EQ(stored.size(), 3U);
    for (const auto& record : stored) {
        EXPECT_EQ(record.status, LedgerStatus::imported);
        EXPECT_EQ(record.runID, report.runID());
        ASSERT_TRUE(record.contentHash);
        EXPECT_EQ(record.contentHash->size(), 64U);
        EXPECT_TRUE(record.externalIdentifier);
    }
    // Two group states mean both folders were settled, and a completion time on the scan state
    // marks the full scan as done; staging is emptied after the moves.
    EXPECT_EQ(ledger->groupStates(cameraKey(), destination->ledgerKey()).size(), 2U);
    const auto scan = ledger->scanState(cameraKey(), destination->ledgerKey());
    ASSERT_TRUE(scan);
    EXPECT_TRUE(scan->completedAt);
    EXPECT_TRUE(stagingIsEmpty());
}

TEST_P(ImportCoordinatorTest, FirstImportFromADateSkipsEarlierFoldersAndExcludesEarlierItems) {
    // Cutoff is 15 minutes into May 2: the May 1 folder lies wholly before it, and May 2's file is
    // not selected. May 3 is imported whole, and the undated folder is judged file by file.
    auto source = cardOf({{may1, {"A.JPG"}}, {may2, {"D.JPG"}}, {may3, {"E.JPG"}}});
    // An undated folder passes every folder test; its items are judged one by one.
    const AssetGroup misc{AssetGroup::ID{"misc"}, "Misc", std::nullopt, 2};
    const Date may2Start = may2.date(Calendar::current());
    // B at +10 minutes falls before the cutoff and C at +20 minutes after it, so the undated
    // folder yields one exclusion and one delivery.
    source->addGroup(misc, {makeAsset("B.JPG", misc, 1000, may2Start + std::chrono::minutes(10)),
                            makeAsset("C.JPG", misc, 1000, may2Start + std::chrono::minutes(20))});
    ImportRunOptions options;
    // Selection starting at May 2 00:15 UTC; this start is also what the scan state must keep as
    // backfill cutoff.
    options.selection = ImportSelection::from(may2Start + std::chrono::minutes(15));
    const auto outcome = runImport(source, options);

    ASSERT_FALSE(outcome.error);
    // With an undated folder the camera's own folder order stands.
    EXPECT_EQ(outcome.only({"groupSkipped", "skipped", "delivered"}),
              (Lines{"groupSkipped 2024-05-01 beforeCutoff", "groupSkipped 2024-05-02 notSelected",
                     "delivered E.JPG as fake-1", "skipped B.JPG excludedByBackfill", "delivered C.JPG as fake-2"}));
    // B is recorded as excluded so later runs know it. A and D get no record at all, because a
    // skipped folder writes nothing per file.
    const auto byName = statuses();
    EXPECT_EQ(byName.at("B.JPG"), LedgerStatus::excluded);
    EXPECT_EQ(byName.count("A.JPG"), 0U);
    EXPECT_EQ(byName.count("D.JPG"), 0U);
    for (const auto& record : records()) {
        if (record.fingerprint.filename == "B.JPG") {
            // The note carries the cutoff rendered in the UTC zone set in SetUp.
            EXPECT_EQ(record.note, "Before backfill cutoff 2024-05-02 00:15:00 +0000");
        }
    }
    // A from-date selection stores only a cutoff; no days are listed as excluded.
    const auto scan = ledger->scanState(cameraKey(), destination->ledgerKey());
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->backfillCutoff, options.selection->startDate());
    EXPECT_TRUE(scan->excludedDays.empty());
}

TEST_P(ImportCoordinatorTest, FirstImportOfChosenDaysLeavesTheOtherDaysOutForGood) {
    // Three one-file folders, of which only May 2 is chosen.
    auto source = cardOf({{may1, {"A.JPG"}}, {may2, {"B.JPG"}}, {may3, {"C.JPG"}}});
    ImportRunOptions options;
    options.selection = ImportSelection::days({may2});
    const auto first = runImport(source, options);

    ASSERT_FALSE(first.error);
    // May 3 and May 1 are skipped as excludedDay in walk order, and only B is delivered.
    EXPECT_EQ(first.only({"groupSkipped", "delivered"}),
              (Lines{"groupSkipped 2024-05-03 excludedDay", "delivered B.JPG as fake-1",
                     "groupSkipped 2024-05-01 excludedDay"}));
    // The days not chosen are persisted, which is what later runs without a selection go by.
    const auto scan = ledger->scanState(cameraKey(), destination->ledgerKey());
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->excludedDays, (std::set<DayKey>{may1, may3}));

    // A later run without a selection keeps to the days chosen the first time.
    const auto later = runImport(source, ImportRunOptions{});
    ASSERT_FALSE(later.error);
    EXPECT_EQ(later.only({"groupSkipped", "delivered"}),
              (Lines{"groupSkipped 2024-05-03 excludedDay", "groupSkipped 2024-05-02 settled",
                     "groupSkipped 2024-05-01 excludedDay"}));
    EXPECT_EQ(deliveredNames(), (std::vector<std::string>{"B.JPG"}));
}

// Two ways a run can fail to start, neither of which may leave records or a scan state.
TEST_P(ImportCoordinatorTest, RunsThatCannotStartEndWithTheirErrorAndWriteNothing) {
    auto source = cardOf({{may1, {"A.JPG"}}});
    // A first import with no selection gets as far as preparing the destination and then fails.
    const auto noSelection = runImport(source, ImportRunOptions{});
    EXPECT_TRUE(noSelection.failedWith<ImportCoordinatorError>());
    EXPECT_EQ(noSelection.lines, (Lines{"preparingDestination"}));

    // Disconnecting the same source makes the next run fail before emitting even
    // "preparingDestination".
    source->disconnect();
    const auto disconnected = runImport(source, everything());
    ASSERT_TRUE(disconnected.failedWith<ImportCoordinatorError>());
    EXPECT_TRUE(disconnected.lines.empty());
    // The error's case is checked by rethrowing it; if it were another type the catch would not
    // match and this check would not run, but failedWith above already asserts the type.
    try {
        std::rethrow_exception(disconnected.error);
    } catch (const ImportCoordinatorError& error) {
        EXPECT_EQ(error.caseOf(), ImportCoordinatorError::Case::sourceNotConnected);
    }
    EXPECT_TRUE(records().empty());
    EXPECT_FALSE(ledger->scanState(cameraKey(), destination->ledgerKey()));
}

// ---- later runs ---------------------------------------------------------

TEST_P(ImportCoordinatorTest, SecondSyncFindsNothingNewAndListsNoSettledFolder) {
    // A first full import settles both folders; the second card has the same folders and files.
    auto source = cardOf({{may1, {"A.JPG"}}, {may2, {"B.JPG", "C.JPG"}}});
    ASSERT_FALSE(runImport(source, everything()).error);

    auto again = cardOf({{may1, {"A.JPG"}}, {may2, {"B.JPG", "C.JPG"}}});
    const auto second = runImport(again, ImportRunOptions{});
    ASSERT_FALSE(second.error);
    // All three files are counted as skipped in one step ("progress 3/3 skipped 3") before either
    // folder is reached. Each settled folder is then passed over, and the walk reports stopping
    // early after the first.
    EXPECT_EQ(second.lines, (Lines{
                                "preparingDestination",
                                "listingGroups",
                                "listingGroups",
                                "listingGroups",
                                "listingGroups",
                                "listingGroups",
                                "progress 0/3 skipped 0",
                                // The settled folders are decided before the walk reaches them.
                                "progress 3/3 skipped 3",
                                "scanning 2024-05-02 1/2",
                                "groupSkipped 2024-05-02 settled",
                                "stoppedEarly 2024-05-02",
                                "scanning 2024-05-01 2/2",
                                "groupSkipped 2024-05-01 settled",
                                "finished",
                            }));
    // Settled folders are never listed: no call on the fake starts with "assets", and nothing is
    // downloaded.
    const auto calls = again->calls();
    EXPECT_TRUE(std::none_of(calls.begin(), calls.end(), [](const auto& call) { return call.starts_with("assets"); }));
    EXPECT_EQ(again->downloadCount(), 0U);
    // Stopping early still counts as a completed full scan, because every folder stays settled.
    EXPECT_TRUE(second.report->stoppedEarly);
    EXPECT_TRUE(second.report->fullScanCompleted);
    EXPECT_EQ(records().size(), 3U);
}

TEST_P(ImportCoordinatorTest, NewFileInAnOldFolderIsFoundByStoppingAtTheFirstKnownItem) {
    // First run settles May 1 at two items; the grown card adds N as the newest file.
    ASSERT_FALSE(runImport(cardOf({{may1, {"A.JPG", "B.JPG"}}}), everything()).error);

    auto grown = cardOf({{may1, {"A.JPG", "B.JPG", "N.JPG"}}});
    const auto outcome = runImport(grown, ImportRunOptions{});
    ASSERT_FALSE(outcome.error);
    // Newest first the walk checks N, then B. B is known, so listing stops there. A, below it, is
    // counted as skipped without being checked: progress goes 0→1 (B) →2 (A) →3 (N delivered),
    // with 2 skipped.
    EXPECT_EQ(outcome.only({"checking", "skipped", "delivered", "stoppedEarly", "planned", "progress"}),
              (Lines{"progress 0/3 skipped 0", "checking 2024-05-01 1", "checking 2024-05-01 2",
                     "skipped B.JPG alreadyRecorded(imported)", "progress 1/3 skipped 1",
                     // A.JPG, below the known B.JPG, counts before N.JPG is fetched.
                     "progress 2/3 skipped 2", "delivered N.JPG as fake-3", "progress 3/3 skipped 2",
                     "stoppedEarly 2024-05-01",
                     "planned 2024-05-01 import 1 recorded 1 present 0 excluded 0"}));
    // Only N is downloaded, and the folder's stored item count is raised from 2 to 3 so the next
    // run sees it settled again.
    EXPECT_EQ(grown->downloadCount(), 1U);
    const auto states = ledger->groupStates(cameraKey(), destination->ledgerKey());
    ASSERT_EQ(states.size(), 1U);
    EXPECT_EQ(states.front().itemCount, 3);
    EXPECT_EQ(records().size(), 3U);
}

TEST_P(ImportCoordinatorTest, ARunReadsTheLedgerOnlyForTheFilesItLists) {
    // First run records A, B and C as fake-1..3 and settles both folders.
    ASSERT_FALSE(runImport(cardOf({{may1, {"A.JPG", "B.JPG"}}, {may2, {"C.JPG"}}}), everything()).error);
    // Records of another camera and another destination, of the very files on this card, are not this pair's.
    const CardFolder grownFolder{may1, {"A.JPG", "B.JPG", "N.JPG"}};
    // Plants one record under a different camera key and one under a different destination key,
    // both carrying N's fingerprint, to show they do not make N count as already recorded.
    for (const auto& [camera, destinationKey] : {std::pair{std::string("Other|O-1|S/N 1"), destination->ledgerKey()},
                                                 std::pair{cameraKey(), std::string("other.destination|x")}}) {
        LedgerRecord elsewhere = makeLedgerRecord("N.JPG", utcDate(2024, 5, 1), "run-x", camera, destinationKey);
        elsewhere.fingerprint = assetsOf(grownFolder)[2].fingerprint();
        ledger->record(elsewhere);
    }
    // FailingLedger forwards to the real ledger and counts whole-pair reads and per-file reads.
    auto counting = std::make_shared<FailingLedger>(ledger);

    // With every folder settled, the run reads no records at all.
    const auto nothingNew = runImport(cardOf({{may1, {"A.JPG", "B.JPG"}}, {may2, {"C.JPG"}}}), ImportRunOptions{}, counting);
    ASSERT_FALSE(nothingNew.error);
    EXPECT_EQ(counting->wholeReads, 0) << "settled folders cost no record at all";
    EXPECT_EQ(counting->fileReads, 0);

    // A folder that grew is listed newest first down to its first known file: two files, two reads.
    auto grown = cardOf({grownFolder, {may2, {"C.JPG"}}});
    // May 1 grew, so its listing reads the ledger for N and then B, stopping at B: two per-file
    // reads. N is delivered as fake-4 despite the planted records.
    const auto outcome = runImport(grown, ImportRunOptions{}, counting);
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(outcome.only({"skipped", "delivered"}),
              (Lines{"skipped B.JPG alreadyRecorded(imported)", "delivered N.JPG as fake-4"}));
    EXPECT_EQ(counting->wholeReads, 0);
    EXPECT_EQ(counting->fileReads, 2);
    // Three records from the first run plus N; the planted records belong to other pairs and are
    // not counted.
    EXPECT_EQ(records().size(), 4U);
}

TEST_P(ImportCoordinatorTest, ALedgerReadFailureWhileListingEndsTheRunWithItsErrorAndImportsNothing) {
    // Every per-file ledger read throws, so the very first lookup during listing fails.
    auto failing = std::make_shared<FailingLedger>(ledger);
    failing->failFileReads();
    auto source = cardOf({{may1, {"A.JPG"}}, {may2, {"B.JPG", "C.JPG"}}});
    const auto outcome = runImport(source, everything(), failing);

    // The ledger's exception must surface as the run's error unchanged, not be wrapped or
    // swallowed.
    ASSERT_TRUE(outcome.error);
    try {
        std::rethrow_exception(outcome.error);
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "The ledger database disk image is malformed.");
    } catch (...) {
        ADD_FAILURE() << "the ledger's own error should end the run";
    }
    // Not reported as a folder listing failure, no folder planned or settled, no delivery and no
    // "finished" line.
    EXPECT_TRUE(outcome.only({"groupFailed", "planned", "delivered", "finished"}).empty())
        << "not taken for a listing failure of the folder";
    EXPECT_EQ(source->downloadCount(), 0U);
    EXPECT_TRUE(records().empty());
    EXPECT_TRUE(ledger->groupStates(cameraKey(), destination->ledgerKey()).empty());
    EXPECT_TRUE(stagingIsEmpty());

    // Nothing was lost: the next run with a sound ledger brings in every file.
    const auto again = runImport(source, everything());
    ASSERT_FALSE(again.error);
    EXPECT_EQ(again.report->imported.size(), 3U);
}

TEST_P(ImportCoordinatorTest, DeepScanListsSettledFoldersInFullAndFindsEverythingRecorded) {
    // First run settles May 1 with both files.
    ASSERT_FALSE(runImport(cardOf({{may1, {"A.JPG", "B.JPG"}}}), everything()).error);
    auto source = cardOf({{may1, {"A.JPG", "B.JPG"}}});
    ImportRunOptions options;
    // Deep scan lists even a settled folder in full: both files are checked and skipped as already
    // recorded, with no folder skip and no early stop.
    options.deepScan = true;
    const auto outcome = runImport(source, options);
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(outcome.only({"skipped", "groupSkipped", "stoppedEarly"}),
              (Lines{"skipped B.JPG alreadyRecorded(imported)", "skipped A.JPG alreadyRecorded(imported)"}));
    EXPECT_EQ(source->downloadCount(), 0U);
    EXPECT_EQ(outcome.report->alreadyRecorded, 2);
}

// ---- pairing and media --------------------------------------------------

TEST_P(ImportCoordinatorTest, RawFilesTravelWithTheirJpegOrHeifCompanionInEitherListingOrder) {
    // Pairs in both listing orders: P1 lists its raw first, P2 its HEIC first. Newest first, P2 is
    // delivered before P1.
    auto source = cardOf({{may1, {"P1.ARW", "P1.JPG", "P2.HEIC", "P2.ARW"}}});
    const auto outcome = runImport(source, everything());
    ASSERT_FALSE(outcome.error);

    // Each pair is one delivery: the non-raw file is primary, the raw travels as its one companion
    // URL, and staged files are moved rather than copied.
    const auto deliveries = destination->deliveries();
    ASSERT_EQ(deliveries.size(), 2U);
    EXPECT_EQ(deliveries[0].asset.filename, "P2.HEIC");
    ASSERT_EQ(deliveries[0].options.companionFileURLs.size(), 1U);
    EXPECT_EQ(deliveries[0].options.companionFileURLs[0].filename(), "P2.ARW");
    EXPECT_TRUE(deliveries[0].options.moveFile);
    EXPECT_EQ(deliveries[1].asset.filename, "P1.JPG");
    EXPECT_EQ(deliveries[1].options.companionFileURLs[0].filename(), "P1.ARW");

    // Each companion is recorded under the primary's identifier with a "-c0" suffix, while the
    // delivered lines show the primary identifier for both files.
    std::map<std::string, std::string> identifiers;
    for (const auto& record : records()) identifiers[record.fingerprint.filename] = *record.externalIdentifier;
    EXPECT_EQ(identifiers, (std::map<std::string, std::string>{
                               {"P2.HEIC", "fake-1"}, {"P2.ARW", "fake-1-c0"}, {"P1.JPG", "fake-2"}, {"P1.ARW", "fake-2-c0"}}));
    EXPECT_EQ(outcome.only({"delivered"}), (Lines{"delivered P2.HEIC as fake-1", "delivered P2.ARW as fake-1",
                                                  "delivered P1.JPG as fake-2", "delivered P1.ARW as fake-2"}));
}

TEST_P(ImportCoordinatorTest, AFileListedTwiceInOneListingIsDeliveredOnceAndSkippedAsKnown) {
    // A lone JPEG plus a raw/JPEG pair, whose listing then repeats A.JPG and B.ARW.
    const CardFolder folder{may1, {"A.JPG", "B.ARW", "B.JPG"}};
    auto assets = assetsOf(folder);
    assets.push_back(assets[0]);  // A.JPG again
    assets.push_back(assets[1]);  // B.ARW again, which must not break its pair
    auto source = std::make_shared<FakeCameraSource>(configuration);
    source->addGroup(groupOf(folder), assets);
    source->connect(CameraEndpoint::network("192.0.2.10"), {});

    // The duplicate B.ARW must not stop the first B.ARW from travelling with B.JPG.
    const auto outcome = runImport(source, everything());

    ASSERT_FALSE(outcome.error);
    // Two deliveries come first, then the two repeats are skipped as already recorded. The plan
    // counts 3 imported and 2 recorded, and three distinct records remain.
    EXPECT_EQ(outcome.only({"delivered", "skipped", "planned"}),
              (Lines{"delivered B.JPG as fake-1", "delivered B.ARW as fake-1", "delivered A.JPG as fake-2",
                     "skipped B.ARW alreadyRecorded(imported)", "skipped A.JPG alreadyRecorded(imported)",
                     "planned 2024-05-01 import 3 recorded 2 present 0 excluded 0"}))
        << fmt::format("{}", fmt::join(outcome.lines, "\n"));
    EXPECT_EQ(destination->deliveries().size(), 2U);
    EXPECT_EQ(records().size(), 3U);
}

TEST_P(ImportCoordinatorTest, SeparatePairingDeliversEveryFileAlone) {
    auto source = cardOf({{may1, {"P1.ARW", "P1.JPG"}}});
    auto options = everything();
    // With separate pairing the raw and the JPEG each become their own delivery.
    options.pairing = PairingPolicy::separate;
    ASSERT_FALSE(runImport(source, options).error);
    EXPECT_EQ(destination->deliveries().size(), 2U);
}

TEST_P(ImportCoordinatorTest, VideosLeftOutAreNotRecordedAndComeInOnceVideosAreWanted) {
    auto options = everything();
    // First run leaves videos out: V is skipped, gets no ledger record, and is counted in the
    // folder's videosLeftOut.
    options.includeVideos = false;
    const auto first = runImport(cardOf({{may1, {"A.JPG", "V.MP4"}}}), options);
    ASSERT_FALSE(first.error);
    EXPECT_EQ(first.only({"skipped", "delivered"}), (Lines{"skipped V.MP4 videoExcluded", "delivered A.JPG as fake-1"}));
    EXPECT_EQ(statuses().count("V.MP4"), 0U);
    EXPECT_EQ(first.report->videosSkipped, 1);
    const auto states = ledger->groupStates(cameraKey(), destination->ledgerKey());
    ASSERT_EQ(states.size(), 1U);
    EXPECT_EQ(states.front().videosLeftOut, 1);

    // The same count, but the folder was settled without its video.
    const auto second = runImport(cardOf({{may1, {"A.JPG", "V.MP4"}}}), ImportRunOptions{});
    ASSERT_FALSE(second.error);
    EXPECT_EQ(second.only({"skipped", "delivered", "groupSkipped"}),
              (Lines{"skipped A.JPG alreadyRecorded(imported)", "delivered V.MP4 as fake-2"}));
    EXPECT_EQ(statuses().at("V.MP4"), LedgerStatus::imported);
}

// ---- failures -----------------------------------------------------------

TEST_P(ImportCoordinatorTest, ListingThatFailsPartWayIsCarriedOnAndLeavesTheFolderUnsettled) {
    // May 2 holds three files; its listing is set to fail with a timeout after the fake has
    // returned two of them.
    auto source = cardOf({{may1, {"A.JPG"}}, {may2, {"B.JPG", "C.JPG", "D.JPG"}}});
    source->failAssetListing(groupOf({may2, {"B.JPG", "C.JPG", "D.JPG"}}).id, 2, CameraSourceError::timeout("slow card"));
    const auto outcome = runImport(source, everything());

    ASSERT_FALSE(outcome.error);
    // D and C, the two files read before the failure, are still delivered. The folder is reported
    // as failed and progress counts its last file (3/4), and the run goes on to May 1.
    EXPECT_EQ(outcome.only({"delivered", "groupFailed", "planned", "progress"}),
              (Lines{"progress 0/4 skipped 0", "delivered D.JPG as fake-1", "progress 1/4 skipped 0",
                     "delivered C.JPG as fake-2", "progress 2/4 skipped 0", "groupFailed 2024-05-02",
                     "progress 3/4 skipped 0", "planned 2024-05-02 import 2 recorded 0 present 0 excluded 0",
                     "delivered A.JPG as fake-3", "progress 4/4 skipped 0",
                     "planned 2024-05-01 import 1 recorded 0 present 0 excluded 0"}));
    // Only May 1 is settled; the partly read folder stays unsettled, and the scan state gets no
    // completion time.
    ASSERT_EQ(outcome.report->groupFailures.size(), 1U);
    EXPECT_EQ(outcome.report->groupFailures[0].groupName, "2024-05-02");
    EXPECT_FALSE(outcome.report->fullScanCompleted);
    const auto states = ledger->groupStates(cameraKey(), destination->ledgerKey());
    ASSERT_EQ(states.size(), 1U);
    EXPECT_EQ(states.front().groupName, "2024-05-01");
    EXPECT_FALSE(ledger->scanState(cameraKey(), destination->ledgerKey())->completedAt);
}

TEST_P(ImportCoordinatorTest, LostConnectionMidDownloadEndsTheRunWithThatErrorKeepingWhatWasRecorded) {
    auto source = cardOf({{may1, {"A.JPG", "B.JPG", "C.JPG"}}});
    // First download succeeds and the next one fails with a session error, which ends the run.
    source->failDownloadsAfter(1, CameraSourceError::sessionFailed("link dropped"));
    const auto outcome = runImport(source, everything());

    // The camera error is the run's error. C is delivered and recorded, B is reported failed, and
    // no folder is settled, since the run stopped inside it.
    ASSERT_TRUE(outcome.failedWith<CameraSourceError>());
    EXPECT_EQ(outcome.only({"delivered", "failed", "finished"}), (Lines{"delivered C.JPG as fake-1", "failed B.JPG"}));
    EXPECT_EQ(statuses(), (std::map<std::string, LedgerStatus>{{"C.JPG", LedgerStatus::imported}}));
    EXPECT_TRUE(ledger->groupStates(cameraKey(), destination->ledgerKey()).empty());
    EXPECT_TRUE(stagingIsEmpty());
}

TEST_P(ImportCoordinatorTest, DroppingTheStreamCancelsTheRunAndRemovesItsStagingFolder) {
    auto source = cardOf({{may1, {"A.JPG", "B.JPG", "C.JPG"}}});
    // Holds the second download, so the run is paused with C already delivered.
    source->holdDownload(1);
    {
        // Leaving this scope destroys the stream and the coordinator while the download is held,
        // which cancels the run.
        ImportCoordinator coordinator(source, destination, ledger, staging, everything());
        auto stream = coordinator.run();
        ASSERT_TRUE(source->waitUntilDownloadHeld());
    }
    // Waits until the fake lets go of the held download, so the cancelled run has finished before
    // the state is checked.
    waitUntilReleased(source);

    // The delivery finished before cancelling stays recorded; nothing else is delivered, no folder
    // is settled and staging is removed.
    EXPECT_EQ(statuses(), (std::map<std::string, LedgerStatus>{{"C.JPG", LedgerStatus::imported}}));
    EXPECT_EQ(deliveredNames(), (std::vector<std::string>{"C.JPG"}));
    EXPECT_TRUE(ledger->groupStates(cameraKey(), destination->ledgerKey()).empty());
    EXPECT_TRUE(stagingIsEmpty());
}

TEST_P(ImportCoordinatorTest, StoppingWhileReadingEndsTheStreamAndTheRun) {
    auto source = cardOf({{may1, {"A.JPG", "B.JPG"}}});
    // Holds the very first download, so no file can be delivered before the stop.
    source->holdDownload(0);
    ImportCoordinator coordinator(source, destination, ledger, staging, everything());
    auto stream = coordinator.run();
    std::stop_source consumer;
    ASSERT_TRUE(source->waitUntilDownloadHeld());
    // Stop is requested after the download is held; next() with the stopped token then ends the
    // stream, and the loop drains it.
    consumer.request_stop();
    while (stream.next(consumer.get_token())) {
    }
    waitUntilReleased(source);
    EXPECT_TRUE(records().empty());
    EXPECT_TRUE(stagingIsEmpty());
}

TEST_P(ImportCoordinatorTest, ShortDownloadIsAFailedUnitThatIsNeitherDeliveredNorRecorded) {
    auto source = cardOf({{may1, {"A.JPG", "B.JPG"}}});
    // A.JPG's contents are cut to 600 bytes while the camera lists it as 1000.
    const auto a = assetsOf({may1, {"A.JPG", "B.JPG"}})[0];
    source->setContents(a.id, Bytes(600, 0x42));
    const auto outcome = runImport(source, everything());

    ASSERT_FALSE(outcome.error);
    // The short file fails on its own, with its byte count in the message. The run goes on and
    // delivers B, and the folder stays unsettled because of the failure.
    EXPECT_EQ(outcome.only({"delivered", "failed"}), (Lines{"delivered B.JPG as fake-1", "failed A.JPG"}));
    ASSERT_EQ(outcome.report->failures.size(), 1U);
    EXPECT_NE(outcome.report->failures[0].message.find("600"), std::string::npos);
    EXPECT_EQ(statuses(), (std::map<std::string, LedgerStatus>{{"B.JPG", LedgerStatus::imported}}));
    EXPECT_TRUE(ledger->groupStates(cameraKey(), destination->ledgerKey()).empty());
    EXPECT_TRUE(stagingIsEmpty());

    // The next sync fetches it again once the camera hands over the whole file.
    auto whole = cardOf({{may1, {"A.JPG", "B.JPG"}}});
    const auto retry = runImport(whole, ImportRunOptions{});
    ASSERT_FALSE(retry.error);
    EXPECT_EQ(retry.only({"delivered"}), (Lines{"delivered A.JPG as fake-2"}));
    EXPECT_EQ(statuses().at("A.JPG"), LedgerStatus::imported);
}

TEST_P(ImportCoordinatorTest, LedgerFailureAfterADeliveryEndsTheRunBeforeAnotherFileIsDelivered) {
    // Set to fail recording of imported files with the count 1; here C's record succeeds and B's
    // fails.
    auto failing = std::make_shared<FailingLedger>(ledger);
    failing->failRecordsOf(LedgerStatus::imported, 1);
    auto source = cardOf({{may1, {"A.JPG", "B.JPG", "C.JPG"}}});
    const auto outcome = runImport(source, everything(), failing);

    // A ledger error is not a cancellation: the run ends with the ledger's own exception.
    ASSERT_TRUE(outcome.error);
    EXPECT_FALSE(outcome.failedWith<CancellationError>());
    try {
        std::rethrow_exception(outcome.error);
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "The ledger database is full.");
    } catch (...) {
        ADD_FAILURE() << "the ledger's own error should end the run";
    }
    // B reached the destination before its record failed, and A was never delivered. B is not
    // reported as a failed file and has no record; only C is recorded.
    EXPECT_EQ(deliveredNames(), (std::vector<std::string>{"C.JPG", "B.JPG"}));
    EXPECT_TRUE(outcome.only({"failed"}).empty());
    EXPECT_EQ(statuses(), (std::map<std::string, LedgerStatus>{{"C.JPG", LedgerStatus::imported}}));
    EXPECT_TRUE(stagingIsEmpty());
}

TEST_P(ImportCoordinatorTest, FailingToSettleAFolderEndsTheRunAndRemovesTheStagingFolder) {
    auto failing = std::make_shared<FailingLedger>(ledger);
    // Saving a folder's settled state throws, so the run ends right after the folder's plan line,
    // with no "finished" line.
    failing->failGroupStates();
    const auto outcome = runImport(cardOf({{may1, {"A.JPG"}}}), everything(), failing);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.only({"planned", "finished"}), (Lines{"planned 2024-05-01 import 1 recorded 0 present 0 excluded 0"}));
    EXPECT_TRUE(stagingIsEmpty());
}

// ---- dry run and plan only ---------------------------------------------

TEST_P(ImportCoordinatorTest, DryRunReportsWhatItWouldImportAndTouchesNothing) {
    // A lone JPEG and a raw/JPEG pair under a dry run.
    auto source = cardOf({{may1, {"A.JPG", "B.ARW", "B.JPG"}}});
    auto options = everything();
    options.dryRun = true;
    const auto outcome = runImport(source, options);

    ASSERT_FALSE(outcome.error);
    // No downloads or deliveries, yet progress and the plan count as if imported. Progress jumps
    // 0→2 for the pair, then 2→3 for A.
    EXPECT_EQ(outcome.only({"delivered", "downloading", "planned", "progress"}),
              (Lines{"progress 0/3 skipped 0", "progress 2/3 skipped 0", "progress 3/3 skipped 0",
                     "planned 2024-05-01 import 3 recorded 0 present 0 excluded 0"}));
    // Report lists the three would-be imports and is marked dry. No full scan is claimed, and
    // neither records nor scan state are written.
    EXPECT_EQ(outcome.report->imported.size(), 3U);
    EXPECT_TRUE(outcome.report->dryRun);
    EXPECT_FALSE(outcome.report->fullScanCompleted);
    EXPECT_EQ(source->downloadCount(), 0U);
    EXPECT_TRUE(destination->deliveries().empty());
    EXPECT_TRUE(records().empty());
    EXPECT_FALSE(ledger->scanState(cameraKey(), destination->ledgerKey()));
    EXPECT_TRUE(stagingIsEmpty());
}

TEST_P(ImportCoordinatorTest, PlanOnlyCountsFoldersWithoutListingThem) {
    auto source = cardOf({{may1, {"A.JPG"}}, {may2, {"B.JPG", "C.JPG"}}});
    ImportRunOptions options;
    // Plan only: folders are counted from their group listing without listing their files.
    options.planOnly = true;
    const auto outcome = runImport(source, options);

    ASSERT_FALSE(outcome.error);
    // Only destination preparation, group listing, one "scanning" line per folder and "finished";
    // no progress or plan lines.
    EXPECT_EQ(outcome.lines, (Lines{"preparingDestination", "listingGroups", "listingGroups", "listingGroups",
                                    "listingGroups", "listingGroups", "scanning 2024-05-02 1/2", "scanning 2024-05-01 2/2", "finished"}));
    // The three files are known from the groups' own counts; itemsToCheck stays unset because no
    // folder was walked.
    EXPECT_EQ(outcome.report->groupsScanned, 2);
    EXPECT_EQ(outcome.report->assetsSeen, 3);
    EXPECT_FALSE(outcome.report->itemsToCheck);
    EXPECT_EQ(outcome.report->groups.size(), 2U);
    const auto calls = source->calls();
    EXPECT_TRUE(std::none_of(calls.begin(), calls.end(), [](const auto& call) { return call.starts_with("assets"); }));
    EXPECT_FALSE(ledger->scanState(cameraKey(), destination->ledgerKey()));
    EXPECT_TRUE(stagingIsEmpty());
}

// ---- reconciliation -----------------------------------------------------

TEST_P(ImportCoordinatorTest, FilesTheDestinationHoldsAreRecordedAsPresentAndProbableOnesFlagged) {
    // A is held with an exact match and a library identifier; B only probably, with no identifier.
    destination->holdAlready("A.JPG", DestinationMatch{DestinationMatch::Confidence::exact, "lib-7", "same name and size"});
    destination->holdAlready("B.JPG", DestinationMatch{DestinationMatch::Confidence::probable, std::nullopt, "same name"});
    const auto outcome = runImport(cardOf({{may1, {"A.JPG", "B.JPG"}}}), everything());

    ASSERT_FALSE(outcome.error);
    // An exact match is skipped and recorded as alreadyPresent under the destination's identifier.
    // A probable one only raises a warning and is still delivered, with its record flagged and
    // noted.
    EXPECT_EQ(outcome.only({"skipped", "warning", "delivered"}),
              (Lines{"skipped A.JPG alreadyInDestination", "warning B.JPG", "delivered B.JPG as fake-1"}));
    for (const auto& record : records()) {
        if (record.fingerprint.filename == "A.JPG") {
            EXPECT_EQ(record.status, LedgerStatus::alreadyPresent);
            EXPECT_EQ(record.externalIdentifier, "lib-7");
        } else {
            EXPECT_TRUE(record.flagged);
            EXPECT_EQ(record.note, "same name");
        }
    }
    EXPECT_EQ(outcome.report->alreadyPresent, 1);
}

// ---- batches ------------------------------------------------------------

TEST_P(ImportCoordinatorTest, CandidatesGoToTheDestinationInBatchesCutOnlyBetweenNames) {
    // Log lines are captured to read how many candidates each reconcile batch held.
    const auto recorder = LogRecorder::install();
    std::vector<std::string> thirty;
    // Thirty distinct names in one folder make batches of 24 and then 6.
    for (int i = 0; i < 30; ++i) thirty.push_back(fmt::format("F{:02}.JPG", i));
    ASSERT_FALSE(runImport(cardOf({{may1, thirty}}), everything()).error);
    EXPECT_EQ(recorder->matching("reconciled 24 candidate(s) of 2024-05-01").size(), 1U);
    EXPECT_EQ(recorder->matching("reconciled 6 candidate(s) of 2024-05-01").size(), 1U);

    // Newest first the 24th and 25th candidates share a name, so they stay together.
    recorder->clear();
    // Newest first, the 23 G files come first and then P.JPG and P.ARW as the 24th and 25th.
    // Cutting at 24 would split that pair, so the first batch grows to 25, and 25 files become 24
    // deliveries.
    std::vector<std::string> paired{"P.ARW", "P.JPG"};
    for (int i = 0; i < 23; ++i) paired.push_back(fmt::format("G{:02}.JPG", i));
    ASSERT_FALSE(runImport(cardOf({{may2, paired}}), everything()).error);
    EXPECT_EQ(recorder->matching("reconciled 25 candidate(s) of 2024-05-02").size(), 1U);
    EXPECT_EQ(recorder->matching("25 files paired into 24 deliveries").size(), 1U);
}

// ---- log lines ----------------------------------------------------------

TEST_P(ImportCoordinatorTest, LogLinesNameTheRunFolderByFolderAndSumItUp) {
    // Each expected text is a substring, so lines carrying elapsed times are checked only up to
    // "in " or from the text after the time.
    const auto recorder = LogRecorder::install();
    const auto outcome = runImport(cardOf({{may1, {"A.JPG"}}}), everything());
    ASSERT_FALSE(outcome.error);
    // Every run-level line is prefixed with the run's ID from the report.
    const std::string run = "Run " + outcome.report->runID();
    for (const std::string& expected : std::vector<std::string>{
             run + " starting: Testa|T-1|00:11:22:33:44:55 → test.destination|default, import, selection everything, "
                   "pairing combineRawWithCompanion, include videos true, deep scan false",
             run + ": first import of this camera to this destination, backfill cutoff none, 0 day(s) left out earlier",
             run + ": 0 ledger records and 0 settled folder(s) loaded in ",
             run + ": 1 groups holding 1 item(s), listed in ",
             ", newest 2024-05-01, oldest 2024-05-01",
             run + ": scan state saved: backfill cutoff none, 0 day(s) left out",
             run + ": 1 item(s) to check in 1 folder(s)",
             run + ": listing 2024-05-01 (1 of 1), 1 item(s), newest first",
             run + ": Test Destination reconciled 1 candidate(s) of 2024-05-01 in ",
             "A.JPG: not in Test Destination, will import",
             "Downloading A.JPG (1000 bytes) into staging",
             "Downloaded A.JPG: 1000 bytes in ",
             ", size matches the camera's",
             "Delivered A.JPG to Test Destination as fake-1 in ",
             "A.JPG recorded as imported in run " + outcome.report->runID(),
             run + ": 2024-05-01 done in ",
             ": 1 listed, 1 imported, 0 already recorded, 0 already present, 0 excluded, 0 video(s) left out",
             run + ": 2024-05-01 settled at 1 item(s)",
             run + ": every folder is settled; full-scan marker saved",
             run + " finished in ",
             ": 1 groups listed, 0 skipped, 1 assets seen, 1 imported, 0 already recorded, 0 already present, 0 excluded, "
             "0 videos skipped, 0 warnings, 0 failures, 0 folder(s) not fully read, 1000 bytes",
         }) {
        // The streamed message names the failing piece when a log line is not found.
        EXPECT_TRUE(recorder->contains(expected)) << expected;
    }
}

// Names the two instantiations "memory" and "sqlite" in test output.
INSTANTIATE_TEST_SUITE_P(Ledgers, ImportCoordinatorTest, ::testing::Values(LedgerKind::memory, LedgerKind::sqlite),
                         [](const auto& info) { return info.param == LedgerKind::memory ? "memory" : "sqlite"; });

// ---- pure routines ------------------------------------------------------

CameraAsset fileAt(const std::string& name, std::optional<Date> when) {
    // Every test file sits in the May 1 group with size 100; only name and capture date vary
    // between cases.
    const AssetGroup group = makeDayGroup(may1, std::nullopt, Calendar::utc());
    return makeAsset(name, group, 100, when);
}

// Renders each unit as its primary name followed by "+companion" for each companion, so whole
// pairings compare as strings.
std::vector<std::string> shapes(const std::vector<ImportCoordinator::Delivery>& units) {
    std::vector<std::string> text;
    for (const auto& unit : units) {
        std::string shape = unit.primary.filename;
        for (const auto& companion : unit.companions) shape += "+" + companion.filename;
        text.push_back(shape);
    }
    return text;
}

// Units are keyed by the upper-cased name stem and the capture second.
TEST(ImportCoordinatorPairing, FormsUnitsByNameAndCaptureSecond) {
    const Date t = may1.date(Calendar::utc());
    const auto s = std::chrono::seconds(1);
    struct Case {
        const char* name;
        std::vector<CameraAsset> files;
        Lines units;
    };
    // Each case gives files in listing order and the expected units under combineRawWithCompanion.
    // Missing dates still pair, a second raw or a video stays alone, and units keep the order
    // their key was first met.
    const std::vector<Case> cases{
        {"raw and jpeg in one second, names compared upper-cased",
         {fileAt("x.arw", t), fileAt("x.JPG", t + std::chrono::milliseconds(900))},
         {"x.JPG+x.arw"}},
        {"a raw with a jpeg and a heif pairs with the first still",
         {fileAt("y.HEIC", t), fileAt("y.ARW", t), fileAt("y.JPG", t)},
         {"y.HEIC+y.ARW", "y.JPG"}},
        {"two raws and a jpeg stay apart, raws first",
         {fileAt("z.JPG", t), fileAt("z.ARW", t), fileAt("Z.arw", t)},
         {"z.ARW", "Z.arw", "z.JPG"}},
        {"different seconds stay apart", {fileAt("w.ARW", t), fileAt("w.JPG", t + s)}, {"w.ARW", "w.JPG"}},
        {"no capture dates pair", {fileAt("v.ARW", std::nullopt), fileAt("v.JPG", std::nullopt)}, {"v.JPG+v.ARW"}},
        {"a video of the same name comes after the pair",
         {fileAt("u.MP4", t), fileAt("u.ARW", t), fileAt("u.JPG", t)},
         {"u.JPG+u.ARW", "u.MP4"}},
        {"keys keep the order they were met in",
         {fileAt("a.jpg", t), fileAt("b.arw", t), fileAt("a.arw", t)},
         {"a.jpg+a.arw", "b.arw"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Separate pairing must yield exactly one unit per file for the same input.
        EXPECT_EQ(shapes(ImportCoordinator::makeDeliveries(c.files, PairingPolicy::combineRawWithCompanion)), c.units);
        EXPECT_EQ(ImportCoordinator::makeDeliveries(c.files, PairingPolicy::separate).size(), c.files.size());
    }
}

// Deliveries compare and hash by their files: two built from equal files are equal with equal
// hashes, and dropping the companion makes them unequal.
TEST(ImportCoordinatorPairing, DeliveriesAreEqualAndHashEquallyByTheirFiles) {
    const Date t = may1.date(Calendar::utc());
    const ImportCoordinator::Delivery a{fileAt("a.JPG", t), {fileAt("a.ARW", t)}};
    const ImportCoordinator::Delivery same{fileAt("a.JPG", t), {fileAt("a.ARW", t)}};
    const ImportCoordinator::Delivery alone{fileAt("a.JPG", t), {}};
    EXPECT_EQ(a, same);
    EXPECT_EQ(std::hash<ImportCoordinator::Delivery>{}(a), std::hash<ImportCoordinator::Delivery>{}(same));
    EXPECT_FALSE(a == alone);
}

// 10 × 1048576 bytes over 2 s is 5 mebibytes per second, written "5.0 MB/s"; zero bytes or zero
// seconds give no figure.
TEST(ImportCoordinatorThroughput, WritesMebibytesPerSecondOrSaysThereIsNoFigure) {
    EXPECT_EQ(ImportCoordinator::throughputText(10 * 1048576, 2.0), "5.0 MB/s");
    EXPECT_EQ(ImportCoordinator::throughputText(0, 2.0), "no throughput figure");
    EXPECT_EQ(ImportCoordinator::throughputText(100, 0.0), "no throughput figure");
}

}  // namespace
}  // namespace tavo::testing
