#include "ImportPipeline/ImportReverter.hpp"
#include "ImportPipeline/tests/CoordinatorTestSupport.hpp"

#include "TavoCore/ImportDestinationError.hpp"

#include <gtest/gtest.h>

namespace tavo::testing {
namespace {

enum class LedgerKind { memory, sqlite };

const DayKey may1{2024, 5, 1};
const DayKey may2{2024, 5, 2};

class ImportReverterTest : public ::testing::TestWithParam<LedgerKind> {
protected:
    void SetUp() override {
        Calendar::setCurrentTimeZone("UTC");
        if (GetParam() == LedgerKind::memory) {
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
        record.fingerprint = AssetFingerprint{filename, 1000,
                                              day ? std::optional<Date>(day->date(Calendar::current()) + std::chrono::hours(9))
                                                  : std::nullopt};
        record.status = status;
        record.contentHash = std::string(64, 'a');
        record.externalIdentifier = std::move(identifier);
        record.recordedAt = systemNow() + std::chrono::seconds(order++);
        record.runID = "run-1";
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
        for (const auto& record : ledger->records(cameraKey, destination->ledgerKey())) byName[record.fingerprint.filename] = record;
        return byName;
    }

    TemporaryFolder temp;
    const std::string cameraKey = "Testa|T-1|00:11:22:33:44:55";
    std::shared_ptr<FakeImportDestination> destination = std::make_shared<FakeImportDestination>();
    std::shared_ptr<ImportLedger> ledger;
    int order = 0;
};

TEST_P(ImportReverterTest, ListsOnlyTheRunsRowsThatAreStillImported) {
    imported("A.JPG", may1, "fake-1");
    imported("B.JPG", may1, "fake-2", LedgerStatus::alreadyPresent);
    imported("C.JPG", may1, std::nullopt, LedgerStatus::excluded);
    ImportReverter reverter(ledger, destination);
    EXPECT_EQ(names(reverter.importedRecords("run-1", cameraKey)), (std::vector<std::string>{"A.JPG"}));
    EXPECT_TRUE(reverter.importedRecords("run-2", cameraKey).empty());
}

TEST_P(ImportReverterTest, RemovesTheUnkeptDaysAndWritesEachOutcomeBack) {
    imported("KEEP.JPG", may1, "fake-1");
    imported("UNDATED.JPG", std::nullopt, "fake-2");
    imported("GONE.JPG", may2, "fake-3");
    imported("MISSING.JPG", may2, "fake-4");
    imported("RENAMED.JPG", may2, "fake-5");
    imported("SILENT.JPG", may2, "");
    imported("NOID.JPG", may2, std::nullopt);
    destination->addItem("fake-3", "GONE.JPG");
    destination->addItem("fake-5", "RENAMED.JPG");
    destination->renameItem("fake-5", "OTHER.JPG");

    ImportReverter reverter(ledger, destination);
    const RevertReport report = reverter.revert("run-1", cameraKey, ImportSelection::days({may1}));

    EXPECT_EQ(report.runID, "run-1");
    EXPECT_EQ(names(report.kept), (std::vector<std::string>{"KEEP.JPG", "UNDATED.JPG"}));
    EXPECT_EQ(names(report.removed), (std::vector<std::string>{"GONE.JPG"}));
    // An empty identifier still goes to the destination; only a missing one makes a row unlocatable.
    EXPECT_EQ(names(report.alreadyGone), (std::vector<std::string>{"MISSING.JPG", "SILENT.JPG"}));
    EXPECT_EQ(names(report.mismatched), (std::vector<std::string>{"RENAMED.JPG"}));
    EXPECT_EQ(names(report.unlocatable), (std::vector<std::string>{"NOID.JPG"}));

    ASSERT_EQ(destination->removals().size(), 1U);
    EXPECT_EQ(destination->removals().front().size(), 4U);

    const auto rows = stored();
    EXPECT_EQ(rows.at("GONE.JPG").status, LedgerStatus::excluded);
    EXPECT_EQ(rows.at("GONE.JPG").note, "Removed from Test Destination when reviewing the import");
    EXPECT_EQ(rows.at("GONE.JPG").contentHash, std::string(64, 'a'));
    EXPECT_EQ(rows.at("MISSING.JPG").note, "Already removed from Test Destination by the user");
    EXPECT_EQ(rows.at("RENAMED.JPG").status, LedgerStatus::imported);
    EXPECT_EQ(rows.at("NOID.JPG").status, LedgerStatus::imported);
    EXPECT_EQ(rows.at("KEEP.JPG").status, LedgerStatus::imported);

    // A second review sees only what the first one left imported.
    EXPECT_EQ(names(reverter.importedRecords("run-1", cameraKey)),
              (std::vector<std::string>{"KEEP.JPG", "UNDATED.JPG", "RENAMED.JPG", "NOID.JPG"}));
}

TEST_P(ImportReverterTest, DeclinedRemovalChangesNothing) {
    imported("A.JPG", may2, "fake-1");
    destination->addItem("fake-1", "A.JPG");
    destination->failRemovalWithCancellation();
    ImportReverter reverter(ledger, destination);
    try {
        reverter.revert("run-1", cameraKey, ImportSelection::days({may1}));
        FAIL() << "the declined removal should be thrown";
    } catch (const ImportDestinationError& error) {
        EXPECT_EQ(error.caseOf(), ImportDestinationError::Case::removalCancelled);
    }
    EXPECT_EQ(stored().at("A.JPG").status, LedgerStatus::imported);
    EXPECT_EQ(destination->items().size(), 1U);
}

TEST_P(ImportReverterTest, KeepingEverythingAsksTheDestinationNothing) {
    imported("A.JPG", may1, "fake-1");
    imported("B.JPG", may2, "fake-2");
    ImportReverter reverter(ledger, destination);
    const auto report = reverter.revert("run-1", cameraKey, ImportSelection::everything());
    EXPECT_EQ(report.kept.size(), 2U);
    EXPECT_TRUE(report.removed.empty());
    EXPECT_TRUE(destination->removals().empty());
}

INSTANTIATE_TEST_SUITE_P(Ledgers, ImportReverterTest, ::testing::Values(LedgerKind::memory, LedgerKind::sqlite),
                         [](const auto& info) { return info.param == LedgerKind::memory ? "memory" : "sqlite"; });

}  // namespace
}  // namespace tavo::testing
