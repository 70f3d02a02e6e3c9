// Where the in-memory ledger deliberately differs from the SQLite one.

#include "ImportPipeline/InMemoryImportLedger.hpp"
#include "ImportPipeline/tests/PipelineTestSupport.hpp"

#include <gtest/gtest.h>

namespace tavo::testing {

namespace {

using namespace std::chrono_literals;

const std::string kCamera = "Vuva|VCE-6700|00:11:22:33:44:55";
const std::string kDestination = "apple.photos|default";

// Builds a finished import run for the fixed camera and destination that began one minute before
// `finished`, so runs built here differ only in identifier and finish time, which is what `runs()`
// orders by.
RunRecord makeRun(const std::string& id, Date finished) {
    return RunRecord(id, RunRecord::Kind::import, kCamera, "Studio", kDestination, "Photos", finished - 1min, finished,
                     RunRecord::Outcome::finished());
}

}  // namespace

// Identity compares every fingerprint field exactly: a filename differing only in letter case and
// a capture date of 100.2 s instead of 100.9 s each make a new record. If dates were cut to whole
// seconds, 100.9 and 100.2 would both become 100 and the count would be 2, not 3.
TEST(InMemoryImportLedgerTest, IdentityIsTheWholeFingerprintExactly) {
    InMemoryImportLedger ledger;
    LedgerRecord lower = makeLedgerRecord("dsc1.arw", utcDate(2024, 5, 1));
    lower.fingerprint.captureDate = dateFromSecondsSince1970(100.9);
    LedgerRecord upper = lower;
    upper.fingerprint.filename = "DSC1.ARW";
    LedgerRecord sameSecond = lower;
    sameSecond.fingerprint.captureDate = dateFromSecondsSince1970(100.2);
    ledger.record(lower);
    ledger.record(upper);
    ledger.record(sameSecond);
    EXPECT_EQ(ledger.records(kCamera, kDestination).size(), 3u);

    // The same fingerprint for another camera or destination is independent.
    LedgerRecord elsewhere = lower;
    // The same fingerprint under another destination key is stored on its own, so the original
    // pair still counts 3 and the new pair counts 1.
    elsewhere.destinationKey = "filesystem.directory|/photos";
    ledger.record(elsewhere);
    EXPECT_EQ(ledger.records(kCamera, kDestination).size(), 3u);
    EXPECT_EQ(ledger.records(kCamera, "filesystem.directory|/photos").size(), 1u);
}

// Recording a fingerprint that is already present replaces the whole record. The empty `runID` and
// `contentHash` of the second record are not filled in from the first, so the pair has no last run
// and "run-1" lists nothing.
TEST(InMemoryImportLedgerTest, SavingReplacesTheRecordWholeRunIdentifierIncluded) {
    InMemoryImportLedger ledger;
    LedgerRecord first = makeLedgerRecord("A.JPG", utcDate(2024, 5, 1), "run-1");
    first.contentHash = std::string(64, 'c');
    ledger.record(first);
    LedgerRecord second = first;
    second.runID = std::nullopt;
    second.contentHash = std::nullopt;
    second.recordedAt = utcDate(2024, 5, 2);
    ledger.record(second);
    const auto records = ledger.records(kCamera, kDestination);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], second);
    EXPECT_EQ(ledger.lastRunID(kCamera, kDestination), std::nullopt);
    EXPECT_TRUE(ledger.records("run-1", kCamera, kDestination).empty());
}

// Both keys contain the 0x1f separator. If the pair were joined into one string with that
// separator, ("a\x1fb", "c") and ("a", "b\x1fc") would collide. Empty keys also form a pair that
// can be looked up.
TEST(InMemoryImportLedgerTest, PairsNeverMixEvenWhenKeysContainTheSeparator) {
    InMemoryImportLedger ledger;
    ledger.record(makeLedgerRecord("A.JPG", utcDate(2024, 5, 1), "r", "a\x1f" "b", "c"));
    EXPECT_TRUE(ledger.records("a", "b\x1f" "c").empty());
    EXPECT_EQ(ledger.records("a\x1f" "b", "c").size(), 1u);
    ledger.record(makeLedgerRecord("B.JPG", utcDate(2024, 5, 1), "r", "", ""));
    EXPECT_EQ(ledger.records("", "").size(), 1u);
}

// Items come back sorted by sequence, whatever run identifier they carry. "late" keeps "elsewhere"
// and still comes last under R with sequence 5. "early" and "twin" share sequence 1 and keep the
// order in which they were given.
TEST(InMemoryImportLedgerTest, ItemsKeepTheirOwnRunButComeBackInSequence) {
    InMemoryImportLedger ledger;
    const RunItem late{"elsewhere", 5, RunItem::Kind::warning, "B.JPG", "w"};
    const RunItem early{"R", 1, RunItem::Kind::failure, "A.JPG", "f"};
    const RunItem twin{"R", 1, RunItem::Kind::leftAlone, "C.JPG", "l"};
    ledger.record(makeRun("R", utcDate(2024, 5, 1)), {late, early, twin});
    EXPECT_EQ(ledger.items("R"), (std::vector<RunItem>{early, twin, late}));
    // Recording run R again with no items drops its earlier items rather than merging the two
    // lists.
    ledger.record(makeRun("R", utcDate(2024, 5, 1)), {});
    EXPECT_TRUE(ledger.items("R").empty());

    ledger.record(makeRun("S", utcDate(2024, 5, 3)), {});
    ledger.record(makeRun("T", utcDate(2024, 5, 2)), {});
    // Runs come newest finish first: S (May 3), T (May 2), R (May 1). A limit of 0 gives nothing,
    // -1 gives all three, and 2 keeps the two newest.
    EXPECT_TRUE(ledger.runs(0).empty());
    const auto all = ledger.runs(200);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].runID, "S");
    EXPECT_EQ(all[1].runID, "T");
    EXPECT_EQ(all[2].runID, "R");
    EXPECT_EQ(ledger.runs(-1).size(), 3u);
    EXPECT_EQ(ledger.runs(2).size(), 2u);
}

// Removing a group the pair never had changes nothing and does not fail. Once the last group is
// removed, the pair answers with an empty list.
TEST(InMemoryImportLedgerTest, EmptiedPairStillAnswersAndRemovingUnknownGroupsChangesNothing) {
    InMemoryImportLedger ledger;
    ledger.removeGroupState(kCamera, kDestination, "never");
    ledger.saveGroupState(GroupScanState{kCamera, kDestination, "100_0501", 3, 0, utcDate(2024, 5, 1)});
    ledger.removeGroupState(kCamera, kDestination, "other");
    EXPECT_EQ(ledger.groupStates(kCamera, kDestination).size(), 1u);
    ledger.removeGroupState(kCamera, kDestination, "100_0501");
    EXPECT_TRUE(ledger.groupStates(kCamera, kDestination).empty());
}

}  // namespace tavo::testing
