/*
 * Defines a typed gtest suite that checks any RunHistory only through record, run, items and runs.
 * Each test records runs built by makeRun and items built by item, then reads them back and
 * compares them for equality. The suite covers lookup of unknown IDs, round-tripping every
 * RunRecord field, full replacement when a run is recorded again, items kept apart per run, and
 * listing limited to the latest finished runs. Every test is registered together at the end, so an
 * implementation that instantiates the suite gets all of them.
 */
#pragma once

// The contract every RunHistory meets, as a typed test suite. A history
// implementation instantiates it with a factory type in exactly one test
// source of its test binary:
//
//   struct MyHistoryFactory {
//       std::shared_ptr<tavo::RunHistory> make();   // a new, empty history
//   };
//   INSTANTIATE_TYPED_TEST_SUITE_P(MyHistory, RunHistoryContract, MyHistoryFactory);
//
// One factory object lives for the whole test. Times are whole milliseconds,
// so that a store that keeps seconds as a double reads them back exactly.

#include "TavoCore/RunHistory.hpp"
#include "tests/support/DomainPrinters.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace tavo::testing {

template <class Factory>
class RunHistoryContract : public ::testing::Test {
protected:
    // Each test body gets a history the factory has just made, so no test sees runs recorded by
    // another test.
    void SetUp() override { history = factory.make(); }

    // Offsets from a fixed base of 1'700'000'000 seconds, so tests set the order of runs only
    // through the offset; at(100) is the base plus 100 seconds.
    static Date at(std::int64_t seconds) { return Date(std::chrono::seconds(1'700'000'000 + seconds)); }

    // The run starts 60 seconds before it finishes, so makeRun("x", 100) runs from at(40) to
    // at(100). Only the ID, the finish time and the outcome vary; the camera and destination
    // fields are the same for every run.
    static RunRecord makeRun(const std::string& runID, std::int64_t finishedSecond,
                             RunRecord::Outcome outcome = RunRecord::Outcome::finished()) {
        return RunRecord(runID, RunRecord::Kind::import, "Testa|T-1|00:11:22:33:44:55", "Studio", "test.destination|default",
                         "Test Destination", at(finishedSecond - 60), at(finishedSecond), std::move(outcome));
    }

    // The filename and message carry the sequence number, so item("r", 2) has FILE2.JPG and
    // Message 2, and items with different sequences never compare equal.
    static RunItem item(const std::string& runID, std::int64_t sequence, RunItem::Kind kind = RunItem::Kind::warning) {
        return RunItem{runID, sequence, kind, "FILE" + std::to_string(sequence) + ".JPG", "Message " + std::to_string(sequence)};
    }

    // Keeps the order that runs() returned, so comparing the result checks the ordering as well as
    // which runs are present.
    static std::vector<std::string> runIDs(const std::vector<RunRecord>& runs) {
        std::vector<std::string> ids;
        for (const auto& run : runs) ids.push_back(run.runID);
        return ids;
    }

    Factory factory;
    // Test bodies reach this through this->, because members of a dependent base class need that
    // qualification inside a template.
    std::shared_ptr<RunHistory> history;
};

TYPED_TEST_SUITE_P(RunHistoryContract);

// An empty history must answer a missing ID with nullopt, return no items and list no runs.
TYPED_TEST_P(RunHistoryContract, UnknownRunIsAbsentWithoutItems) {
    EXPECT_EQ(this->history->run("missing"), std::nullopt);
    EXPECT_TRUE(this->history->items("missing").empty());
    EXPECT_TRUE(this->history->runs(10).empty());
}

// Every field is moved away from makeRun's defaults. This includes sub-second start and finish
// times and a byte count above 32 bits (5'000'000'000), so a store that truncates or drops any
// field fails the equality check.
TYPED_TEST_P(RunHistoryContract, RecordKeepsEveryFieldAndItemsInSequence) {
    RunRecord run = this->makeRun("revert-1", 100, RunRecord::Outcome::failed("The destination is unavailable: gone"));
    run.kind = RunRecord::Kind::revert;
    run.startedAt = this->at(40) + std::chrono::milliseconds(125);
    run.finishedAt = this->at(100) + std::chrono::milliseconds(875);
    run.relatedRunID = "run-0";
    run.imported = 1;
    run.alreadyPresent = 2;
    run.alreadyRecorded = 3;
    run.excluded = 4;
    run.kept = 5;
    run.removed = 6;
    run.warnings = 0;
    run.failures = 1;
    run.bytesTransferred = 5'000'000'000;
    run.stoppedEarly = true;
    run.cameraPowerOff = CameraPowerOff::failed("The camera is busy: recording");
    // The items are passed in sequence order 2, 0, 1 and must come back sorted by sequence, so
    // stored[0] is the item passed at index 1.
    const std::vector<RunItem> items{this->item("revert-1", 2, RunItem::Kind::leftAlone), this->item("revert-1", 0, RunItem::Kind::failure),
                                     this->item("revert-1", 1, RunItem::Kind::leftAlone)};
    this->history->record(run, items);

    EXPECT_EQ(this->history->run("revert-1"), run);
    const auto stored = this->history->items("revert-1");
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0], items[1]);
    EXPECT_EQ(stored[1], items[2]);
    EXPECT_EQ(stored[2], items[0]);
}

// Three runs with different outcomes and power-off values, each recorded with no items, must each
// read back equal to what was recorded.
TYPED_TEST_P(RunHistoryContract, OutcomesAndPowerOffCasesSurvive) {
    RunRecord cancelled = this->makeRun("a", 1, RunRecord::Outcome::cancelled());
    cancelled.cameraPowerOff = CameraPowerOff::turnedOff();
    RunRecord failedEmpty = this->makeRun("b", 2, RunRecord::Outcome::failed(""));
    RunRecord finished = this->makeRun("c", 3);
    for (const auto& run : {cancelled, failedEmpty, finished}) this->history->record(run, {});
    EXPECT_EQ(this->history->run("a"), cancelled);
    EXPECT_EQ(this->history->run("b"), failedEmpty);
    EXPECT_EQ(this->history->run("c"), finished);
}

// Recording run r again replaces its finish time, outcome and warnings and drops items 0 to 2.
// Only item 5 remains, and the run is listed once rather than twice.
TYPED_TEST_P(RunHistoryContract, RecordingAgainReplacesTheRunAndAllItsItems) {
    this->history->record(this->makeRun("r", 10), {this->item("r", 0), this->item("r", 1), this->item("r", 2)});
    RunRecord again = this->makeRun("r", 20, RunRecord::Outcome::cancelled());
    again.warnings = 1;
    this->history->record(again, {this->item("r", 5)});
    EXPECT_EQ(this->history->run("r"), again);
    const auto items = this->history->items("r");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].sequence, 5);
    EXPECT_EQ(this->history->runs(10).size(), 1u);
}

// Both runs have an item at sequence 0, so lookup must go by run ID and not by sequence alone.
TYPED_TEST_P(RunHistoryContract, ItemsBelongToTheirRunOnly) {
    this->history->record(this->makeRun("one", 10), {this->item("one", 0)});
    this->history->record(this->makeRun("two", 20), {this->item("two", 0), this->item("two", 1)});
    EXPECT_EQ(this->history->items("one").size(), 1u);
    EXPECT_EQ(this->history->items("two").size(), 2u);
    for (const auto& i : this->history->items("two")) EXPECT_EQ(i.runID, "two");
}

// The finish offsets are recorded out of order (20, 30, 10, 25) so that insertion order cannot
// pass for sorting. runs(2) keeps 30 then 25, and runs(0) returns nothing.
TYPED_TEST_P(RunHistoryContract, RunsAreLimitedLatestFinishedFirst) {
    this->history->record(this->makeRun("middle", 20), {});
    this->history->record(this->makeRun("latest", 30), {});
    this->history->record(this->makeRun("earliest", 10), {});
    this->history->record(this->makeRun("second", 25), {});
    EXPECT_EQ(this->runIDs(this->history->runs(2)), (std::vector<std::string>{"latest", "second"}));
    EXPECT_EQ(this->runIDs(this->history->runs(10)), (std::vector<std::string>{"latest", "second", "middle", "earliest"}));
    EXPECT_TRUE(this->history->runs(0).empty());
}

// A test defined with TYPED_TEST_P becomes part of the suite only when it is named in this list.
REGISTER_TYPED_TEST_SUITE_P(RunHistoryContract, UnknownRunIsAbsentWithoutItems, RecordKeepsEveryFieldAndItemsInSequence,
                            OutcomesAndPowerOffCasesSurvive, RecordingAgainReplacesTheRunAndAllItsItems,
                            ItemsBelongToTheirRunOnly, RunsAreLimitedLatestFinishedFirst);

}  // namespace tavo::testing
