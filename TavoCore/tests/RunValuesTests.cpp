/*
 * Tests RunRecord and RunItem: the defaults of a new record, duration, failure message, JSON
 * coding of the record and of its Outcome and CameraPowerOff variants, exact raw words for the
 * kinds, and equality and hashing. exampleRun builds a sync run lasting 1.5 seconds, with only the
 * outcome chosen by the caller, so each test varies one thing against a known base. The variant
 * types are coded as one case key whose value is an object, with any text held under "_0".
 */
#include "TavoCore/RunItem.hpp"
#include "TavoCore/RunRecord.hpp"
#include "TavoCore/tests/JsonTestSupport.hpp"
#include "TavoRuntime/JSONCoding.hpp"

#include "TavoRuntime/ISO8601.hpp"

#include <gtest/gtest.h>

namespace tavo {
namespace {

// Finishes 1500 ms after it starts, which gives the 1.5-second duration checked below. The outcome
// defaults to finished.
RunRecord exampleRun(RunRecord::Outcome outcome = RunRecord::Outcome::finished()) {
    const Date start = *parseISO8601("2024-03-07T10:00:00Z");
    return RunRecord("8F0E2C58-7A1B-4C59-9E3D-0123456789AB", RunRecord::Kind::sync, "Vuva|M|00:11:22:33:44:55", "Studio",
                     "apple.photos|default", "Apple Photos", start, start + std::chrono::milliseconds(1500), std::move(outcome));
}

// Whatever the outcome, the constructor sets no related run and no power-off result, sets
// stoppedEarly to false, and sets every counter to zero.
TEST(RunRecord, NewRecordStartsEmpty) {
    const RunRecord run = exampleRun(RunRecord::Outcome::failed("x"));
    EXPECT_EQ(run.relatedRunID, std::nullopt);
    EXPECT_EQ(run.cameraPowerOff, std::nullopt);
    EXPECT_FALSE(run.stoppedEarly);
    for (auto count : {run.imported, run.alreadyPresent, run.alreadyRecorded, run.excluded, run.kept, run.removed,
                       run.warnings, run.failures, run.bytesTransferred}) {
        EXPECT_EQ(count, 0);
    }
    EXPECT_DOUBLE_EQ(run.duration(), 1.5);
}

// duration() is finishedAt minus startedAt in seconds, so a finish two seconds before the start
// gives -2.0.
TEST(RunRecord, DurationIsNotClamped) {
    RunRecord run = exampleRun();
    run.finishedAt = run.startedAt;
    EXPECT_EQ(run.duration(), 0.0);
    run.finishedAt = run.startedAt - std::chrono::seconds(2);
    EXPECT_DOUBLE_EQ(run.duration(), -2.0);
}

// Only a failed outcome has a message, and an empty one still counts: failed("") differs from
// finished and cancelled, and reports "" rather than none.
TEST(RunRecord, FailureMessage) {
    EXPECT_EQ(exampleRun(RunRecord::Outcome::failed("")).failureMessage(), "");
    EXPECT_EQ(exampleRun(RunRecord::Outcome::failed("boom")).failureMessage(), "boom");
    EXPECT_EQ(exampleRun(RunRecord::Outcome::finished()).failureMessage(), std::nullopt);
    EXPECT_EQ(exampleRun(RunRecord::Outcome::cancelled()).failureMessage(), std::nullopt);
    EXPECT_NE(RunRecord::Outcome::failed(""), RunRecord::Outcome::finished());
    EXPECT_NE(RunRecord::Outcome::failed(""), RunRecord::Outcome::cancelled());
}

// The first pass checks that absent optionals are left out, that kind is raw text, and that
// outcome is a single-key object. The second pass sets every optional and a byte count of 2^40, so
// the round trip also covers 64-bit counts and the "_0" text of the failed cases.
TEST(RunRecordCoding, OptionalMembersLeftOutAndRoundTrip) {
    RunRecord run = exampleRun();
    const Json plain = encodeToJSON(run);
    EXPECT_FALSE(plain.contains("relatedRunID"));
    EXPECT_FALSE(plain.contains("cameraPowerOff"));
    EXPECT_EQ(plain["kind"], "sync");
    EXPECT_EQ(plain["outcome"], (Json{{"finished", Json::object()}}));
    EXPECT_EQ(testing::roundTrip(run), run);

    run.relatedRunID = "other";
    run.cameraPowerOff = CameraPowerOff::failed("busy");
    run.outcome = RunRecord::Outcome::failed("no space");
    run.imported = 3;
    run.bytesTransferred = 1LL << 40;
    run.stoppedEarly = true;
    const Json full = encodeToJSON(run);
    EXPECT_EQ(full["cameraPowerOff"], (Json{{"failed", {{"_0", "busy"}}}}));
    EXPECT_EQ(full["outcome"], (Json{{"failed", {{"_0", "no space"}}}}));
    EXPECT_EQ(testing::roundTrip(run), run);
}

// Extra members beside the case key, or inside its body, are ignored. Two case keys, a body that
// is not an object, or a "_0" that is not a string all fail, and an empty object is not a
// CameraPowerOff.
TEST(RunRecordCoding, OutcomeVariantRules) {
    EXPECT_EQ(decodeFromJSONText<RunRecord::Outcome>(R"({"finished":{},"note":1})"), RunRecord::Outcome::finished());
    EXPECT_EQ(decodeFromJSONText<RunRecord::Outcome>(R"({"failed":{"_0":"m","x":2}})"), RunRecord::Outcome::failed("m"));
    const auto both = testing::decodingErrorOf<RunRecord::Outcome>(R"({"finished":{},"cancelled":{}})");
    ASSERT_TRUE(both);
    EXPECT_EQ(both->debugDescription(), "Invalid number of keys found, expected one.");
    EXPECT_TRUE(testing::decodingErrorOf<RunRecord::Outcome>(R"({"finished":true})"));
    EXPECT_TRUE(testing::decodingErrorOf<RunRecord::Outcome>(R"({"failed":{"_0":1}})"));
    EXPECT_EQ(decodeFromJSONText<CameraPowerOff>(R"({"turnedOff":{}})"), CameraPowerOff::turnedOff());
    EXPECT_TRUE(testing::decodingErrorOf<CameraPowerOff>(R"({})"));
}

// Kind words must match exactly, and stoppedEarly is required. relatedRunID and cameraPowerOff may
// be null; they decode as absent and give back the example run.
TEST(RunRecordCoding, KindWordsAreExact) {
    EXPECT_EQ(runKindFromRawValue("import"), RunRecord::Kind::import);
    EXPECT_EQ(runKindFromRawValue("revert"), RunRecord::Kind::revert);
    EXPECT_EQ(runKindFromRawValue("Import"), std::nullopt);
    Json json = encodeToJSON(exampleRun());
    json["kind"] = "Sync";
    EXPECT_THROW((void)decodeFromJSON<RunRecord>(json), DecodingError);
    json = encodeToJSON(exampleRun());
    json.erase("stoppedEarly");
    EXPECT_THROW((void)decodeFromJSON<RunRecord>(json), DecodingError);
    json = encodeToJSON(exampleRun());
    json["relatedRunID"] = nullptr;
    json["cameraPowerOff"] = nullptr;
    EXPECT_EQ(decodeFromJSON<RunRecord>(json), exampleRun());
}

// A counter, the power-off result and a one-microsecond shift in finishedAt each make the record
// unequal, so dates are compared to at least the microsecond.
TEST(RunRecord, EveryFieldTakesPartInEqualityAndHash) {
    const RunRecord base = exampleRun();
    EXPECT_EQ(std::hash<RunRecord>{}(base), std::hash<RunRecord>{}(exampleRun()));
    RunRecord changed = base;
    changed.removed = 1;
    EXPECT_NE(base, changed);
    changed = base;
    changed.cameraPowerOff = CameraPowerOff::turnedOff();
    EXPECT_NE(base, changed);
    changed = base;
    changed.finishedAt += std::chrono::microseconds(1);
    EXPECT_NE(base, changed);
}

// id() is the run ID, "#", and the sequence in decimal with its sign, so -1 gives "run#-1". The
// last check shows that a text lacking the fifth member fails to decode.
TEST(RunItem, IdentityAndCoding) {
    const RunItem first{"run", 0, RunItem::Kind::leftAlone, "A.JPG", "Renamed in the library"};
    EXPECT_EQ(first.id(), "run#0");
    EXPECT_EQ((RunItem{"run", 12, RunItem::Kind::warning, "", ""}).id(), "run#12");
    EXPECT_EQ((RunItem{"run", -1, RunItem::Kind::warning, "", ""}).id(), "run#-1");
    EXPECT_EQ(encodeToJSON(first)["kind"], "leftAlone");
    EXPECT_EQ(testing::roundTrip(first), first);
    EXPECT_EQ(runItemKindFromRawValue("failure"), RunItem::Kind::failure);
    EXPECT_EQ(runItemKindFromRawValue("LeftAlone"), std::nullopt);
    EXPECT_TRUE(testing::decodingErrorOf<RunItem>(R"({"runID":"r","sequence":0,"kind":"warning","filename":"f"})"));
}

}  // namespace
}  // namespace tavo
