/*
 * Defines a GoogleTest typed test suite that any ImportLedger implementation runs against. SetUp
 * asks the factory for a new ledger before each test. The static helpers build records under fixed
 * camera and destination keys, with times given as offsets from one fixed base. Each test writes
 * through record, saveScanState, saveGroupState or removeGroupState, then reads back through the
 * query methods. It compares whole values where exact storage is the point, and file-name lists
 * where order is the point.
 */
#pragma once

// The contract every ImportLedger meets, as a typed test suite. A ledger
// implementation instantiates it with a factory type in exactly one test
// source of its test binary:
//
//   struct MyLedgerFactory {
//       std::shared_ptr<tavo::ImportLedger> make();   // a new, empty ledger
//   };
//   INSTANTIATE_TYPED_TEST_SUITE_P(MyLedger, ImportLedgerContract, MyLedgerFactory);
//
// One factory object lives for the whole test, so it can own a temporary
// folder or database file. The suite uses file names that differ beyond
// letter case and capture dates in whole seconds, so that a ledger that keys
// fingerprints more coarsely still meets it.

#include "TavoCore/ImportLedger.hpp"
#include "tests/support/DomainPrinters.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

namespace tavo::testing {

template <class Factory>
class ImportLedgerContract : public ::testing::Test {
protected:
    // Runs before each test, so every test starts from the empty ledger the factory returns.
    void SetUp() override { ledger = factory.make(); }

    // Offsets are whole seconds from a fixed base on Date's clock; at(10) is ten seconds after it
    // and at(-86'400) a day before.
    static Date at(std::int64_t seconds) { return Date(std::chrono::seconds(1'700'000'000 + seconds)); }

    // The default camera and destination equal the fixture's camera and destination fields, so a
    // record built without those arguments lands under the pair the tests query.
    static LedgerRecord makeRecord(const std::string& filename, std::int64_t recordedAtSecond,
                                   std::optional<std::string> runID = std::nullopt, const std::string& camera = "Testa|T-1|00:11:22:33:44:55",
                                   const std::string& destination = "test.destination|default") {
        LedgerRecord record;
        record.cameraKey = camera;
        record.destinationKey = destination;
        // Every record has size 1000 and a capture date one day before the base, so the file name
        // alone tells records apart unless a test changes the fingerprint.
        record.fingerprint = AssetFingerprint{filename, 1000, at(-86'400)};
        record.status = LedgerStatus::imported;
        record.recordedAt = at(recordedAtSecond);
        record.runID = std::move(runID);
        return record;
    }

    // Keeps the ledger's order, for tests that check ordering; sortedFilenames is for checks where
    // order does not matter.
    static std::vector<std::string> filenames(const std::vector<LedgerRecord>& records) {
        std::vector<std::string> names;
        for (const auto& r : records) names.push_back(r.fingerprint.filename);
        return names;
    }

    static std::vector<std::string> sortedFilenames(const std::vector<LedgerRecord>& records) {
        auto names = filenames(records);
        std::sort(names.begin(), names.end());
        return names;
    }

    const std::string camera = "Testa|T-1|00:11:22:33:44:55";
    const std::string destination = "test.destination|default";

    Factory factory;
    std::shared_ptr<ImportLedger> ledger;
};

TYPED_TEST_SUITE_P(ImportLedgerContract);

// A new ledger must answer every query with an empty list or nullopt, including the lookup of
// records by run id.
TYPED_TEST_P(ImportLedgerContract, NothingSavedGivesEmptyAnswers) {
    auto& ledger = *this->ledger;
    EXPECT_TRUE(ledger.records(this->camera, this->destination).empty());
    EXPECT_EQ(ledger.scanState(this->camera, this->destination), std::nullopt);
    EXPECT_TRUE(ledger.groupStates(this->camera, this->destination).empty());
    EXPECT_TRUE(ledger.flaggedRecords(this->camera, this->destination).empty());
    EXPECT_EQ(ledger.lastRunID(this->camera, this->destination), std::nullopt);
    EXPECT_TRUE(ledger.records("run", this->camera, this->destination).empty());
}

TYPED_TEST_P(ImportLedgerContract, RecordKeepsEveryField) {
    LedgerRecord record = this->makeRecord("DSC0001.ARW", 10, "run-1");
    record.status = LedgerStatus::alreadyPresent;
    // Every optional field is set and recordedAt is 10.25 seconds, so a ledger that drops a field
    // or the microseconds fails the whole-record comparison.
    record.contentHash = std::string(64, 'f');
    record.externalIdentifier = "item-1";
    record.flagged = true;
    record.note = "Removed from the library when the import was reviewed.";
    record.recordedAt = this->at(10) + std::chrono::microseconds(250'000);
    this->ledger->record(record);
    const auto records = this->ledger->records(this->camera, this->destination);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], record);
}

TYPED_TEST_P(ImportLedgerContract, RecordingTheSameAssetAgainReplacesIt) {
    LedgerRecord first = this->makeRecord("DSC0001.ARW", 10);
    first.status = LedgerStatus::alreadyPresent;
    this->ledger->record(first);
    // Same fingerprint, camera and destination, so the ledger must overwrite, not append; the
    // later status and time must be the ones read back.
    LedgerRecord second = first;
    second.status = LedgerStatus::imported;
    second.recordedAt = this->at(20);
    this->ledger->record(second);
    const auto records = this->ledger->records(this->camera, this->destination);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].status, LedgerStatus::imported);
    EXPECT_EQ(records[0].recordedAt, this->at(20));
}

TYPED_TEST_P(ImportLedgerContract, OtherCamerasAndDestinationsStaySeparate) {
    this->ledger->record(this->makeRecord("A.JPG", 1));
    // The same file name under another destination, and another file under another camera, must
    // not leak into the default pair. The only run id sits on the other camera, so the default
    // pair has no last run.
    this->ledger->record(this->makeRecord("A.JPG", 2, std::nullopt, this->camera, "other.destination|x"));
    this->ledger->record(this->makeRecord("B.JPG", 3, "run-x", "Testa|T-1|S/N 9", this->destination));
    EXPECT_EQ(this->filenames(this->ledger->records(this->camera, this->destination)), std::vector<std::string>{"A.JPG"});
    EXPECT_EQ(this->ledger->records(this->camera, "other.destination|x").size(), 1u);
    EXPECT_EQ(this->ledger->lastRunID(this->camera, this->destination), std::nullopt);
    EXPECT_EQ(this->ledger->lastRunID("Testa|T-1|S/N 9", this->destination), "run-x");
}

TYPED_TEST_P(ImportLedgerContract, DistinctAssetsAreDistinctRecords) {
    this->ledger->record(this->makeRecord("A.JPG", 1));
    this->ledger->record(this->makeRecord("B.JPG", 2));
    LedgerRecord bigger = this->makeRecord("A.JPG", 3);
    // Same name as the first record but a size of 2000, so the byte count is part of an asset's
    // identity and three records must exist.
    bigger.fingerprint.byteCount = 2000;
    this->ledger->record(bigger);
    EXPECT_EQ(this->ledger->records(this->camera, this->destination).size(), 3u);
}

TYPED_TEST_P(ImportLedgerContract, ScanStateIsReplacedWhole) {
    ScanState state{this->camera, this->destination, this->at(0), std::nullopt, {DayKey{2024, 3, 7}, DayKey{2023, 12, 31}}};
    this->ledger->saveScanState(state);
    EXPECT_EQ(this->ledger->scanState(this->camera, this->destination), state);

    // The replacement clears backfillCutoff and the excluded days, so a ledger that merges the two
    // saves instead of replacing the first fails the field checks below.
    ScanState replacement{this->camera, this->destination, std::nullopt, this->at(5), {}};
    this->ledger->saveScanState(replacement);
    const auto stored = this->ledger->scanState(this->camera, this->destination);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->backfillCutoff, std::nullopt);
    EXPECT_EQ(stored->completedAt, this->at(5));
    EXPECT_TRUE(stored->excludedDays.empty());
    EXPECT_EQ(this->ledger->scanState(this->camera, "other.destination|x"), std::nullopt);
}

TYPED_TEST_P(ImportLedgerContract, GroupStatesAreSavedReplacedAndRemoved) {
    auto& ledger = *this->ledger;
    ledger.saveGroupState(GroupScanState{this->camera, this->destination, "2024-03-07", 10, 0, this->at(1)});
    ledger.saveGroupState(GroupScanState{this->camera, this->destination, "2024-03-08", 4, 1, this->at(2)});
    ledger.saveGroupState(GroupScanState{this->camera, "other.destination|x", "2024-03-07", 1, 0, this->at(3)});
    // Saving "2024-03-07" again must replace the (10, 0) state with (12, 2), while the same group
    // name under the other destination stays separate.
    ledger.saveGroupState(GroupScanState{this->camera, this->destination, "2024-03-07", 12, 2, this->at(4)});

    auto states = ledger.groupStates(this->camera, this->destination);
    // Sorted by group name, because the contract does not fix the order groupStates returns.
    std::sort(states.begin(), states.end(), [](const auto& a, const auto& b) { return a.groupName < b.groupName; });
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0], (GroupScanState{this->camera, this->destination, "2024-03-07", 12, 2, this->at(4)}));
    EXPECT_EQ(states[1].itemCount, 4);

    ledger.removeGroupState(this->camera, this->destination, "2024-03-07");
    // Removing a group that was never saved must be a quiet no-op.
    ledger.removeGroupState(this->camera, this->destination, "no such group");
    states = ledger.groupStates(this->camera, this->destination);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].groupName, "2024-03-08");
    EXPECT_EQ(ledger.groupStates(this->camera, "other.destination|x").size(), 1u);
}

TYPED_TEST_P(ImportLedgerContract, FlaggedRecordsOldestFirst) {
    auto flagged = [this](const std::string& name, std::int64_t second) {
        LedgerRecord record = this->makeRecord(name, second);
        record.flagged = true;
        return record;
    };
    this->ledger->record(flagged("LATE.JPG", 30));
    // PLAIN.JPG has the earliest time but is unflagged, so it must not appear. LATE.JPG was
    // recorded first, so the expected order proves sorting by recordedAt, not by insertion.
    this->ledger->record(this->makeRecord("PLAIN.JPG", 5));
    this->ledger->record(flagged("EARLY.JPG", 10));
    this->ledger->record(flagged("MIDDLE.JPG", 20));
    EXPECT_EQ(this->filenames(this->ledger->flaggedRecords(this->camera, this->destination)),
              (std::vector<std::string>{"EARLY.JPG", "MIDDLE.JPG", "LATE.JPG"}));
}

TYPED_TEST_P(ImportLedgerContract, LastRunIDIsThatOfTheLatestRecordWithOne) {
    this->ledger->record(this->makeRecord("A1.JPG", 10, "A"));
    this->ledger->record(this->makeRecord("B1.JPG", 20, "B"));
    this->ledger->record(this->makeRecord("A2.JPG", 15, "A"));
    this->ledger->record(this->makeRecord("NONE.JPG", 30));
    // NONE.JPG is latest at 30 but has no run id, so it is skipped. A2.JPG was recorded after
    // B1.JPG but at 15, so "B" at 20 wins by time, not insertion order.
    EXPECT_EQ(this->ledger->lastRunID(this->camera, this->destination), "B");
}

TYPED_TEST_P(ImportLedgerContract, RecordsOfARunOldestFirst) {
    this->ledger->record(this->makeRecord("R3.JPG", 30, "R"));
    this->ledger->record(this->makeRecord("S1.JPG", 15, "S"));
    this->ledger->record(this->makeRecord("R1.JPG", 10, "R"));
    LedgerRecord excluded = this->makeRecord("R2.JPG", 20, "R");
    // An excluded record still belongs to its run. R9.JPG is in run "R" and earliest, but under
    // another destination, so it must be left out.
    excluded.status = LedgerStatus::excluded;
    this->ledger->record(excluded);
    this->ledger->record(this->makeRecord("R9.JPG", 5, "R", this->camera, "other.destination|x"));
    EXPECT_EQ(this->filenames(this->ledger->records("R", this->camera, this->destination)),
              (std::vector<std::string>{"R1.JPG", "R2.JPG", "R3.JPG"}));
    // An unknown run id gives an empty list, not an error.
    EXPECT_TRUE(this->ledger->records("T", this->camera, this->destination).empty());
}

TYPED_TEST_P(ImportLedgerContract, RecordsOfFileAreThoseOfItsNameAndSizeAtAnyCaptureTime) {
    auto& ledger = *this->ledger;
    auto shot = [this](const std::string& name, std::optional<std::int64_t> size, std::int64_t captureSecond,
                       const std::string& camera, const std::string& destination) {
        LedgerRecord record = this->makeRecord(name, 1, std::nullopt, camera, destination);
        record.fingerprint = AssetFingerprint{name, size, this->at(captureSecond)};
        return record;
    };
    const std::string otherCamera = "Testa|T-1|S/N 9";
    const std::string otherDestination = "other.destination|x";
    const LedgerRecord first = shot("DSC0001.ARW", 1000, 0, this->camera, this->destination);
    // Same name and size captured an hour later; recordsOfFile ignores capture time, so both must
    // be returned.
    const LedgerRecord shifted = shot("DSC0001.ARW", 1000, 3600, this->camera, this->destination);
    const LedgerRecord undated = [&] {
        // This record has neither a size nor a capture date.
        LedgerRecord record = shot("NOSIZE.JPG", std::nullopt, 0, this->camera, this->destination);
        record.fingerprint.captureDate = std::nullopt;
        return record;
    }();
    for (const LedgerRecord& record :
         {first, shifted, undated, shot("DSC0001.ARW", 2000, 0, this->camera, this->destination),
          shot("DSC0002.ARW", 1000, 0, this->camera, this->destination),
          shot("NOSIZE.JPG", 1000, 0, this->camera, this->destination),
          shot("DSC0001.ARW", 1000, 7200, otherCamera, this->destination),
          shot("DSC0001.ARW", 1000, 7200, this->camera, otherDestination)}) {
        ledger.record(record);
    }
    // Sorted by capture date, because the contract fixes no order for recordsOfFile; first (at 0)
    // then comes before shifted (at 3600).
    auto byCaptureTime = [](std::vector<LedgerRecord> records) {
        std::sort(records.begin(), records.end(), [](const LedgerRecord& a, const LedgerRecord& b) {
            return a.fingerprint.captureDate < b.fingerprint.captureDate;
        });
        return records;
    };
    EXPECT_EQ(byCaptureTime(ledger.recordsOfFile(this->camera, this->destination, "DSC0001.ARW", 1000)),
              (std::vector<LedgerRecord>{first, shifted}));
    EXPECT_EQ(ledger.recordsOfFile(this->camera, this->destination, "NOSIZE.JPG", std::nullopt),
              std::vector<LedgerRecord>{undated})
        << "an absent size matches only an absent size";
    // Size 1000 matches only the sized NOSIZE.JPG record, not the undated one.
    EXPECT_EQ(ledger.recordsOfFile(this->camera, this->destination, "NOSIZE.JPG", 1000).size(), 1u);
    EXPECT_TRUE(ledger.recordsOfFile(this->camera, this->destination, "DSC0003.ARW", 1000).empty());
    EXPECT_TRUE(ledger.recordsOfFile(this->camera, this->destination, "DSC0001.ARW", 3000).empty());
    // Each other key pair holds exactly one copy of the file, and a camera from one pair with the
    // destination of the other matches nothing.
    EXPECT_EQ(ledger.recordsOfFile(otherCamera, this->destination, "DSC0001.ARW", 1000).size(), 1u);
    EXPECT_EQ(ledger.recordsOfFile(this->camera, otherDestination, "DSC0001.ARW", 1000).size(), 1u);
    EXPECT_TRUE(ledger.recordsOfFile(otherCamera, otherDestination, "DSC0001.ARW", 1000).empty());
}

// Each test above must be named here before an instantiation can run it.
REGISTER_TYPED_TEST_SUITE_P(ImportLedgerContract, NothingSavedGivesEmptyAnswers, RecordKeepsEveryField,
                            RecordingTheSameAssetAgainReplacesIt, OtherCamerasAndDestinationsStaySeparate,
                            DistinctAssetsAreDistinctRecords, ScanStateIsReplacedWhole, GroupStatesAreSavedReplacedAndRemoved,
                            FlaggedRecordsOldestFirst, LastRunIDIsThatOfTheLatestRecordWithOne, RecordsOfARunOldestFirst,
                            RecordsOfFileAreThoseOfItsNameAndSizeAtAnyCaptureTime);

}  // namespace tavo::testing
