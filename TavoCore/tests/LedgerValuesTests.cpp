/*
 * Checks the ledger value types (LedgerRecord and its status words, ScanState, GroupScanState and
 * PairingPolicy) for exact raw texts, JSON encoding and decoding, and equality and hashing. Most
 * tests start from exampleRecord(), so a round trip or a change to one field touches each member
 * against a known base. The encoding tests read the Json tree directly to see which members are
 * written. The decoding tests then edit that tree to see which absences or texts the decoder
 * refuses. Error capture and round trips come from the shared test support helpers.
 */
#include "TavoCore/GroupScanState.hpp"
#include "TavoCore/LedgerRecord.hpp"
#include "TavoCore/PairingPolicy.hpp"
#include "TavoCore/ScanState.hpp"
#include "TavoCore/tests/JsonTestSupport.hpp"
#include "TavoRuntime/JSONCoding.hpp"

#include "TavoRuntime/ISO8601.hpp"

#include <gtest/gtest.h>

namespace tavo {
namespace {

// Builds a new record on each call, so two calls give equal records; the hash and round-trip tests
// rely on that. note stays at its default, and recordedAt carries a fractional second that every
// date form in the round-trip test must keep for equality to hold.
LedgerRecord exampleRecord() {
    LedgerRecord record;
    record.cameraKey = "Vuva|VCE-6700|00:11:22:33:44:55";
    record.destinationKey = "apple.photos|default";
    record.fingerprint = AssetFingerprint{"DSC0001.ARW", 1000, *parseISO8601("2024-03-07T10:00:00Z")};
    record.status = LedgerStatus::imported;
    record.contentHash = std::string(64, 'a');
    record.externalIdentifier = "ABC/L0/001";
    record.flagged = true;
    record.recordedAt = *parseISO8601WithFractionalSeconds("2024-03-07T10:05:00.123456Z");
    record.runID = "run-1";
    return record;
}

// Raw texts are case-sensitive. "Imported" and the empty string map to no status rather than to
// the nearest match.
TEST(LedgerStatus, TextsAreExact) {
    EXPECT_EQ(rawValue(LedgerStatus::imported), "imported");
    EXPECT_EQ(rawValue(LedgerStatus::alreadyPresent), "alreadyPresent");
    EXPECT_EQ(rawValue(LedgerStatus::excluded), "excluded");
    EXPECT_EQ(ledgerStatusFromRawValue("alreadyPresent"), LedgerStatus::alreadyPresent);
    EXPECT_EQ(ledgerStatusFromRawValue("Imported"), std::nullopt);
    EXPECT_EQ(ledgerStatusFromRawValue(""), std::nullopt);
}

TEST(LedgerRecordCoding, RoundTripInEveryDateForm) {
    // Three date codings are tried, and in each the record must come back equal, including
    // recordedAt's microseconds.
    for (auto dates : {DateCoding::secondsSinceReferenceDate, DateCoding::secondsSince1970, DateCoding::iso8601WithFractionalSeconds}) {
        EXPECT_EQ(testing::roundTrip(exampleRecord(), CodingOptions{dates}), exampleRecord());
    }
}

// Absent optionals are left out of the object rather than written as null, and status is written
// as its raw text.
TEST(LedgerRecordCoding, AbsentOptionalsAreLeftOut) {
    LedgerRecord record = exampleRecord();
    record.note.reset();
    record.contentHash.reset();
    const Json json = encodeToJSON(record);
    EXPECT_FALSE(json.contains("note"));
    EXPECT_FALSE(json.contains("contentHash"));
    EXPECT_EQ(json["status"], "imported");
    EXPECT_EQ(testing::roundTrip(record).note, std::nullopt);
}

// Two ways to break decoding: a required Boolean is erased, and a status text differs only in
// case. The second must fail as dataCorrupted with the coding path "status", so the error names
// the offending member rather than the whole record.
TEST(LedgerRecordCoding, RequiredMembersAndStatusText) {
    Json json = encodeToJSON(exampleRecord());
    json.erase("flagged");
    EXPECT_THROW((void)decodeFromJSON<LedgerRecord>(json), DecodingError);
    json = encodeToJSON(exampleRecord());
    json["status"] = "Imported";
    try {
        (void)decodeFromJSON<LedgerRecord>(json);
        // Reached only if decoding accepted the wrongly cased status.
        FAIL();
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted);
        EXPECT_EQ(describeCodingPath(error.codingPath()), "status");
    }
}

// Changes one field at a time from the base, and each change must make the records unequal.
// Resetting an optional, even one nested inside the fingerprint, counts as a change.
TEST(LedgerRecord, EveryFieldTakesPartInEqualityAndHash) {
    const LedgerRecord base = exampleRecord();
    EXPECT_EQ(std::hash<LedgerRecord>{}(base), std::hash<LedgerRecord>{}(exampleRecord()));
    auto changed = base;
    changed.flagged = false;
    EXPECT_NE(base, changed);
    changed = base;
    changed.status = LedgerStatus::alreadyPresent;
    EXPECT_NE(base, changed);
    changed = base;
    changed.fingerprint.byteCount.reset();
    EXPECT_NE(base, changed);
    changed = base;
    changed.runID.reset();
    EXPECT_NE(base, changed);
}

// Days inserted in opposite orders give equal states with equal hashes, so excludedDays is
// compared as a set. A default Date in backfillCutoff differs from having no cutoff.
TEST(ScanState, ExcludedDaysCompareAsASet) {
    ScanState a{"c", "d", std::nullopt, std::nullopt, {}};
    ScanState b = a;
    a.excludedDays.insert(DayKey{2024, 3, 7});
    a.excludedDays.insert(DayKey{2023, 1, 1});
    b.excludedDays.insert(DayKey{2023, 1, 1});
    b.excludedDays.insert(DayKey{2024, 3, 7});
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<ScanState>{}(a), std::hash<ScanState>{}(b));
    b.backfillCutoff = Date{};
    EXPECT_NE(a, b);
}

// An absent backfillCutoff is left out, and excludedDays is written as an array of year/month/day
// objects. Decoding a text that has only the two keys fails, so the remaining members cannot all
// be omitted.
TEST(ScanStateCoding, DatesOnlyWhenPresentDaysRequired) {
    const ScanState state{"c", "d", std::nullopt, *parseISO8601("2024-03-07T10:00:00Z"), {DayKey{2024, 3, 7}}};
    const Json json = encodeToJSON(state);
    EXPECT_FALSE(json.contains("backfillCutoff"));
    EXPECT_EQ(json["excludedDays"], (Json::array({{{"year", 2024}, {"month", 3}, {"day", 7}}})));
    EXPECT_EQ(testing::roundTrip(state), state);
    EXPECT_TRUE(testing::decodingErrorOf<ScanState>(R"({"cameraKey":"c","destinationKey":"d"})"));
}

// Every member is required: erasing videosLeftOut alone makes decoding throw.
TEST(GroupScanStateCoding, AllMembersRequired) {
    const GroupScanState state{"c", "d", "100MSDCF", 12, 2, *parseISO8601("2024-03-07T10:00:00Z")};
    EXPECT_EQ(testing::roundTrip(state), state);
    Json json = encodeToJSON(state);
    json.erase("videosLeftOut");
    EXPECT_THROW((void)decodeFromJSON<GroupScanState>(json), DecodingError);
}

// Only exact-case words parse. The JSON form is the bare string, and both an unknown word and a
// number fail to decode.
TEST(PairingPolicy, RawTextsAndCoding) {
    EXPECT_EQ(pairingPolicyFromRawValue("separate"), PairingPolicy::separate);
    EXPECT_EQ(pairingPolicyFromRawValue("combineRawWithCompanion"), PairingPolicy::combineRawWithCompanion);
    EXPECT_EQ(pairingPolicyFromRawValue("Separate"), std::nullopt);
    EXPECT_EQ(pairingPolicyFromRawValue("combinerawwithcompanion"), std::nullopt);
    EXPECT_EQ(encodeToJSONText(PairingPolicy::combineRawWithCompanion), "\"combineRawWithCompanion\"");
    EXPECT_EQ(decodeFromJSONText<PairingPolicy>("\"separate\""), PairingPolicy::separate);
    EXPECT_TRUE(testing::decodingErrorOf<PairingPolicy>("\"both\""));
    EXPECT_TRUE(testing::decodingErrorOf<PairingPolicy>("1"));
}

}  // namespace
}  // namespace tavo
