/*
 * Tests ImportReverter, which lists a run's still-imported ledger rows and keeps those a selection
 * covers. It asks the destination to remove the rest in one call and writes each outcome back to
 * the ledger. The parameterised fixture runs every test twice, once over the in-memory ledger and
 * once over SQLite, so both stores must give the same answers. FakeImportDestination models items
 * that are present, renamed or missing. ScriptedRemovalDestination returns or throws a fixed
 * RemovalReport, to check how answers that leave rows out or stop part-way are written back.
 */
#include "ImportPipeline/ImportReverter.hpp"
#include "ImportPipeline/PartialRevertError.hpp"
#include "ImportPipeline/tests/CoordinatorTestSupport.hpp"

#include "TavoCore/ImportDestinationError.hpp"
#include "TavoCore/PartialRemovalError.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tavo::testing {
namespace {

// Chooses the ledger store a test instance runs against; it also gives the instances their names.
enum class ReverterLedger { memory, sqlite };

// A destination whose removal gives a fixed answer, or fails part-way with a
// fixed report. Its ledger key and name are those of FakeImportDestination.
class ScriptedRemovalDestination final : public ImportDestination {
public:
    // With a failure text, remove throws PartialRemovalError carrying answer as the work done so
    // far; without one it returns answer.
    explicit ScriptedRemovalDestination(RemovalReport answer, std::optional<std::string> failure = std::nullopt)
        : answer_(std::move(answer)), failure_(std::move(failure)) {}

    ImportDestinationKind kind() const override { return ImportDestinationKind{"test.destination"}; }
    std::string displayName() const override { return "Test Destination"; }
    void prepare(std::stop_token) override {}
    DeliveryReceipt deliver(const std::filesystem::path&, const CameraAsset&, const DeliveryOptions&,
                            std::stop_token) override {
        // Throws so that any delivery during a revert fails the test.
        throw std::logic_error("a review never delivers");
    }
    RemovalReport remove(const std::vector<DestinationItemReference>& items, std::stop_token) override {
        // Each call's items are kept, so tests can check that one request carried every unkept
        // row.
        requests.push_back(items);
        if (failure_) throw PartialRemovalError(*failure_, answer_);
        return answer_;
    }

    std::vector<std::vector<DestinationItemReference>> requests;

private:
    RemovalReport answer_;
    std::optional<std::string> failure_;
};

// Builds a reference whose content hash is left at its default, the form the scripted answers use.
DestinationItemReference reference(std::string identifier, std::string filename) {
    return DestinationItemReference{std::move(identifier), std::move(filename)};
}

const DayKey reverterMay1{2024, 5, 1};
const DayKey reverterMay2{2024, 5, 2};

class ImportReverterTest : public ::testing::TestWithParam<ReverterLedger> {
protected:
    void SetUp() override {
        // Dates built by imported() and the reverter's day decisions both follow the current zone,
        // so it is pinned to UTC.
        Calendar::setCurrentTimeZone("UTC");
        if (GetParam() == ReverterLedger::memory) {
            ledger = std::make_shared<InMemoryImportLedger>();
        } else {
            ledger = std::make_shared<SQLiteImportLedger>(temp.path() / "ledger.sqlite");
        }
    }
    void TearDown() override { Calendar::setCurrentTimeZone(std::nullopt); }

    // An imported row of run "run-1" for a file taken on `day`.
    LedgerRecord imported(const std::string& filename, std::optional<DayKey> day, std::optional<std::string> identifier,
                          LedgerStatus status = LedgerStatus::imported) {
        LedgerRecord record;
        record.cameraKey = cameraKey;
        record.destinationKey = destination->ledgerKey();
        // Size is always 1000; a day becomes 09:00 of that day in the current zone, and a missing
        // day leaves the capture date empty, which makes the row undated.
        record.fingerprint = AssetFingerprint{filename, 1000,
                                              day ? std::optional<Date>(day->date(Calendar::current()) + std::chrono::hours(9))
                                                  : std::nullopt};
        record.status = status;
        // A fixed 64-character hash that later checks expect to survive the write-back.
        record.contentHash = std::string(64, 'a');
        record.externalIdentifier = std::move(identifier);
        // order increases with each call, so each row is recorded one second after the one before;
        // expected name lists follow insertion order.
        record.recordedAt = systemNow() + std::chrono::seconds(order++);
        record.runID = "run-1";
        // The returned copy lets a test change a field and record the row again, which replaces
        // the stored row.
        ledger->record(record);
        return record;
    }

    static std::vector<std::string> names(const std::vector<LedgerRecord>& records) {
        std::vector<std::string> text;
        for (const auto& record : records) text.push_back(record.fingerprint.filename);
        return text;
    }
    std::map<std::string, LedgerRecord> stored() const {
        std::map<std::string, LedgerRecord> byName;
        // Keyed by filename; a later record with the same name replaces an earlier one in the map.
        for (const auto& record : ledger->records(cameraKey, destination->ledgerKey())) byName[record.fingerprint.filename] = record;
        return byName;
    }

    TemporaryFolder temp;
    const std::string cameraKey = "Testa|T-1|00:11:22:33:44:55";
    std::shared_ptr<FakeImportDestination> destination = std::make_shared<FakeImportDestination>();
    std::shared_ptr<ImportLedger> ledger;
    int order = 0;
};

// Only rows still in the imported status are listed. alreadyPresent and excluded rows of the same
// run are left out, and a different run ID gives nothing.
TEST_P(ImportReverterTest, ListsOnlyTheRunsRowsThatAreStillImported) {
    imported("A.JPG", reverterMay1, "fake-1");
    imported("B.JPG", reverterMay1, "fake-2", LedgerStatus::alreadyPresent);
    imported("C.JPG", reverterMay1, std::nullopt, LedgerStatus::excluded);
    ImportReverter reverter(ledger, destination);
    EXPECT_EQ(names(reverter.importedRecords("run-1", cameraKey)), (std::vector<std::string>{"A.JPG"}));
    EXPECT_TRUE(reverter.importedRecords("run-2", cameraKey).empty());
}

TEST_P(ImportReverterTest, RemovesTheUnkeptDaysAndWritesEachOutcomeBack) {
    imported("KEEP.JPG", reverterMay1, "fake-1");
    imported("UNDATED.JPG", std::nullopt, "fake-2");
    imported("GONE.JPG", reverterMay2, "fake-3");
    imported("MISSING.JPG", reverterMay2, "fake-4");
    imported("RENAMED.JPG", reverterMay2, "fake-5");
    imported("SILENT.JPG", reverterMay2, "");
    imported("NOID.JPG", reverterMay2, std::nullopt);
    // Only fake-3 and fake-5 exist in the destination. fake-4 was never added, so it is missing,
    // and fake-5 now carries another name.
    destination->addItem("fake-3", "GONE.JPG");
    destination->addItem("fake-5", "RENAMED.JPG");
    destination->renameItem("fake-5", "OTHER.JPG");

    ImportReverter reverter(ledger, destination);
    // Keeping May 1 keeps KEEP and the undated row. Every May 2 row except NOID is sent for
    // removal.
    const RevertReport report = reverter.revert("run-1", cameraKey, ImportSelection::days({reverterMay1}));

    EXPECT_EQ(report.runID, "run-1");
    EXPECT_EQ(names(report.kept), (std::vector<std::string>{"KEEP.JPG", "UNDATED.JPG"}));
    EXPECT_EQ(names(report.removed), (std::vector<std::string>{"GONE.JPG"}));
    // An empty identifier still goes to the destination; only a missing one makes a row unlocatable.
    EXPECT_EQ(names(report.alreadyGone), (std::vector<std::string>{"MISSING.JPG", "SILENT.JPG"}));
    EXPECT_EQ(names(report.mismatched), (std::vector<std::string>{"RENAMED.JPG"}));
    EXPECT_EQ(names(report.unlocatable), (std::vector<std::string>{"NOID.JPG"}));

    // One request with four references: GONE, MISSING, RENAMED and SILENT. NOID has no identifier
    // and is never sent.
    ASSERT_EQ(destination->removals().size(), 1U);
    EXPECT_EQ(destination->removals().front().size(), 4U);

    const auto rows = stored();
    // A removed row becomes excluded, gets a note built from the destination's display name, and
    // keeps its content hash.
    EXPECT_EQ(rows.at("GONE.JPG").status, LedgerStatus::excluded);
    EXPECT_EQ(rows.at("GONE.JPG").note, "Removed from Test Destination when reviewing the import");
    EXPECT_EQ(rows.at("GONE.JPG").contentHash, std::string(64, 'a'));
    EXPECT_EQ(rows.at("MISSING.JPG").note, "Already removed from Test Destination by the user");
    // Mismatched and unlocatable rows stay imported.
    EXPECT_EQ(rows.at("RENAMED.JPG").status, LedgerStatus::imported);
    EXPECT_EQ(rows.at("NOID.JPG").status, LedgerStatus::imported);
    EXPECT_EQ(rows.at("KEEP.JPG").status, LedgerStatus::imported);

    // A second review sees only what the first one left imported.
    EXPECT_EQ(names(reverter.importedRecords("run-1", cameraKey)),
              (std::vector<std::string>{"KEEP.JPG", "UNDATED.JPG", "RENAMED.JPG", "NOID.JPG"}));
}

TEST_P(ImportReverterTest, DeclinedRemovalChangesNothing) {
    imported("A.JPG", reverterMay2, "fake-1");
    destination->addItem("fake-1", "A.JPG");
    // Makes the fake's removal throw the removalCancelled case before it removes anything.
    destination->failRemovalWithCancellation();
    ImportReverter reverter(ledger, destination);
    try {
        reverter.revert("run-1", cameraKey, ImportSelection::days({reverterMay1}));
        FAIL() << "the declined removal should be thrown";
    } catch (const ImportDestinationError& error) {
        EXPECT_EQ(error.caseOf(), ImportDestinationError::Case::removalCancelled);
    }
    // Neither the ledger row nor the destination item has changed.
    EXPECT_EQ(stored().at("A.JPG").status, LedgerStatus::imported);
    EXPECT_EQ(destination->items().size(), 1U);
}

TEST_P(ImportReverterTest, KeepingEverythingAsksTheDestinationNothing) {
    imported("A.JPG", reverterMay1, "fake-1");
    imported("B.JPG", reverterMay2, "fake-2");
    ImportReverter reverter(ledger, destination);
    // With every row kept, no removal request is made at all, not even an empty one.
    const auto report = reverter.revert("run-1", cameraKey, ImportSelection::everything());
    EXPECT_EQ(report.kept.size(), 2U);
    EXPECT_TRUE(report.removed.empty());
    EXPECT_TRUE(destination->removals().empty());
}

TEST_P(ImportReverterTest, RowsTheAnswerLeavesOutAreTreatedAsMismatchedAndLeftImported) {
    imported("A.JPG", reverterMay2, "fake-1");
    imported("B.JPG", reverterMay2, "fake-2");
    imported("C.JPG", reverterMay2, "fake-3");
    // The answer names B by identifier only; its expected name does not matter.
    auto scripted = std::make_shared<ScriptedRemovalDestination>(
        RemovalReport{{reference("fake-1", "A.JPG")}, {reference("fake-2", "ELSEWHERE.JPG")}, {}});
    const auto recorder = LogRecorder::install();

    ImportReverter reverter(ledger, scripted);
    const RevertReport report = reverter.revert("run-1", cameraKey, ImportSelection::days({reverterMay1}));

    EXPECT_EQ(names(report.removed), (std::vector<std::string>{"A.JPG"}));
    EXPECT_EQ(names(report.alreadyGone), (std::vector<std::string>{"B.JPG"}));
    EXPECT_EQ(names(report.mismatched), (std::vector<std::string>{"C.JPG"}));
    const auto rows = stored();
    EXPECT_EQ(rows.at("C.JPG").status, LedgerStatus::imported);
    EXPECT_EQ(rows.at("C.JPG").note, std::nullopt);
    // Exactly one such log line, for C alone.
    EXPECT_EQ(recorder->matching("reported nothing for").size(), 1U);
    EXPECT_TRUE(recorder->contains(
        "C.JPG: Test Destination reported nothing for fake-3; treated as a mismatch and left alone"));
    // It stays for the next review to try again.
    EXPECT_EQ(names(reverter.importedRecords("run-1", cameraKey)), (std::vector<std::string>{"C.JPG"}));
    LogRecorder::install();
}

TEST_P(ImportReverterTest, RemovalThatFailsPartWayRecordsWhatItRemovedAndPassesItsErrorOn) {
    imported("KEEP.JPG", reverterMay1, "fake-0");
    imported("A.JPG", reverterMay2, "fake-1");
    imported("B.JPG", reverterMay2, "fake-2");
    imported("TWIN.JPG", reverterMay2, "fake-1");
    imported("C.JPG", reverterMay2, "fake-3");
    imported("D.JPG", reverterMay2, "fake-4");
    // Removed A (and with it TWIN, same identifier); found C missing and D
    // renamed; never got to B. Only the removals are recorded: the rest is
    // looked at again by the next review.
    auto scripted = std::make_shared<ScriptedRemovalDestination>(
        RemovalReport{{reference("fake-1", "A.JPG")}, {reference("fake-3", "C.JPG")}, {reference("fake-4", "D.JPG")}},
        "The library stopped answering.");

    ImportReverter reverter(ledger, scripted);
    try {
        reverter.revert("run-1", cameraKey, ImportSelection::days({reverterMay1}));
        FAIL() << "the partial removal should be thrown";
    } catch (const PartialRemovalError& error) {
        const ImportDestinationError& asDestinationError = error;
        // The partial error compares equal to an unavailable destination error with the same text,
        // so code that handles destination errors treats it as one.
        EXPECT_EQ(asDestinationError, ImportDestinationError::unavailable("The library stopped answering."));
        EXPECT_STREQ(error.what(), ImportDestinationError::unavailable("The library stopped answering.").what());
        // The error still carries the destination's own report, with one removed reference.
        EXPECT_EQ(error.report().removed.size(), 1U);
    }
    ASSERT_EQ(scripted->requests.size(), 1U);
    // All five May 2 rows go out in one request, including TWIN, although it shares fake-1 with A.
    EXPECT_EQ(scripted->requests.front().size(), 5U);

    const auto rows = stored();
    // Rows written back as removed keep their hash and run ID.
    for (const std::string name : {"A.JPG", "TWIN.JPG"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(rows.at(name).status, LedgerStatus::excluded);
        EXPECT_EQ(rows.at(name).note, "Removed from Test Destination when reviewing the import");
        EXPECT_EQ(rows.at(name).contentHash, std::string(64, 'a'));
        EXPECT_EQ(rows.at(name).runID, "run-1");
    }
    for (const std::string name : {"KEEP.JPG", "B.JPG", "C.JPG", "D.JPG"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(rows.at(name).status, LedgerStatus::imported);
    }
    EXPECT_EQ(names(reverter.importedRecords("run-1", cameraKey)),
              (std::vector<std::string>{"KEEP.JPG", "B.JPG", "C.JPG", "D.JPG"}));
}

TEST_P(ImportReverterTest, APartialFailureCarriesWhatWasKeptAndRemovedForTheRunHistory) {
    imported("KEEP.JPG", reverterMay1, "fake-0");
    imported("A.JPG", reverterMay2, "fake-1");
    imported("B.JPG", reverterMay2, "fake-2");
    auto scripted = std::make_shared<ScriptedRemovalDestination>(RemovalReport{{reference("fake-1", "A.JPG")}, {}, {}},
                                                                 "The library stopped answering.");
    ImportReverter reverter(ledger, scripted);
    try {
        reverter.revert("run-1", cameraKey, ImportSelection::days({reverterMay1}));
        FAIL() << "the partial removal should be thrown";
    } catch (const PartialRevertError& error) {
        EXPECT_EQ(names(error.done().kept), (std::vector<std::string>{"KEEP.JPG"}));
        EXPECT_EQ(names(error.done().removed), (std::vector<std::string>{"A.JPG"}));
        // The removed entry is the row as written back, already excluded.
        EXPECT_EQ(error.done().removed.front().status, LedgerStatus::excluded);
        EXPECT_EQ(error.done().runID, "run-1");
    }
}

TEST_P(ImportReverterTest, EachReferenceCarriesTheContentHashKeptAtImport) {
    const LedgerRecord hashed = imported("A.JPG", reverterMay2, "fake-1");
    LedgerRecord older = imported("B.JPG", reverterMay2, "fake-2");
    // Clears B's hash and records it again, giving a row kept without a hash.
    older.contentHash.reset();
    ledger->record(older);
    destination->addItem("fake-1", "A.JPG");
    destination->addItem("fake-2", "B.JPG");
    ImportReverter reverter(ledger, destination);
    reverter.revert("run-1", cameraKey, ImportSelection::days({reverterMay1}));
    ASSERT_EQ(destination->removals().size(), 1U);
    // Each reference carries its row's content hash, or none when the row has none.
    EXPECT_EQ(destination->removals().front(),
              (std::vector<DestinationItemReference>{{"fake-1", "A.JPG", hashed.contentHash}, {"fake-2", "B.JPG", std::nullopt}}));
}

TEST_P(ImportReverterTest, RemovalThatFailsBeforeRemovingAnythingChangesNothing) {
    imported("A.JPG", reverterMay2, "fake-1");
    // A failure with an empty report: nothing was removed, so nothing is written back, but the
    // error still propagates.
    auto scripted = std::make_shared<ScriptedRemovalDestination>(RemovalReport{}, "The library stopped answering.");
    ImportReverter reverter(ledger, scripted);
    EXPECT_THROW(reverter.revert("run-1", cameraKey, ImportSelection::days({reverterMay1})), PartialRemovalError);
    EXPECT_EQ(stored().at("A.JPG").status, LedgerStatus::imported);
}

// The name generator gives the suffixes memory and sqlite in the test names.
INSTANTIATE_TEST_SUITE_P(Ledgers, ImportReverterTest, ::testing::Values(ReverterLedger::memory, ReverterLedger::sqlite),
                         [](const auto& info) { return info.param == ReverterLedger::memory ? "memory" : "sqlite"; });

}  // namespace
}  // namespace tavo::testing
