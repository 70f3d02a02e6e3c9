// Ledgers used from several threads at once: operations never interleave, so
// a reader never sees a run without its items or with another version's items.

#include "ImportPipeline/InMemoryImportLedger.hpp"
#include "ImportPipeline/SQLiteImportLedger.hpp"
#include "ImportPipeline/tests/PipelineTestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tavo::testing {

namespace {

using namespace std::chrono_literals;

const std::string kCamera = "Vuva|VCE-6700|00:11:22:33:44:55";
const std::string kDestination = "apple.photos|default";

// A run whose `imported` count tells how many items belong to it.
void recordVersion(RunHistory& history, std::int64_t count) {
    RunRecord run("R", RunRecord::Kind::import, kCamera, "Studio", kDestination, "Photos", utcDate(2024, 5, 1),
                  utcDate(2024, 5, 1, 1), RunRecord::Outcome::finished());
    run.imported = count;
    std::vector<RunItem> items;
    for (std::int64_t i = 0; i < count; ++i) {
        items.push_back(RunItem{"R", i, RunItem::Kind::warning, "V" + std::to_string(count) + ".JPG", "m"});
    }
    history.record(run, items);
}

template <class Ledger>
void exerciseConcurrently(Ledger& ledger) {
    constexpr int kWriters = 4;
    constexpr int kRecordsEach = 60;
    std::atomic<bool> done{false};
    std::atomic<int> mismatches{0};

    std::thread reader([&] {
        while (!done) {
            // Two reads are two operations; a version can change between them,
            // but each item list must be one version's list, whole.
            const auto items = ledger.items("R");
            if (items.empty()) continue;
            const std::string name = items.front().filename;
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (items[i].filename != name || items[i].sequence != static_cast<std::int64_t>(i)) ++mismatches;
            }
            if (name != "V" + std::to_string(items.size()) + ".JPG") ++mismatches;
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            for (int n = 0; n < kRecordsEach; ++n) {
                ledger.record(makeLedgerRecord("W" + std::to_string(w) + "_" + std::to_string(n) + ".JPG",
                                               utcDate(2024, 5, 1) + std::chrono::seconds(n), "run-" + std::to_string(w)));
                if (n % 6 == 0) recordVersion(ledger, 1 + (w * kRecordsEach + n) % 9);
                ledger.saveGroupState(GroupScanState{kCamera, kDestination, "G" + std::to_string(w), n, 0, utcDate(2024, 5, 2)});
            }
        });
    }
    for (auto& writer : writers) writer.join();
    done = true;
    reader.join();

    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(ledger.records(kCamera, kDestination).size(), static_cast<std::size_t>(kWriters * kRecordsEach));
    EXPECT_EQ(ledger.groupStates(kCamera, kDestination).size(), static_cast<std::size_t>(kWriters));
    const auto run = ledger.run("R");
    ASSERT_TRUE(run);
    EXPECT_EQ(ledger.items("R").size(), static_cast<std::size_t>(run->imported));
}

class LedgerConcurrencyTest : public LoggedTest {};

}  // namespace

TEST_F(LedgerConcurrencyTest, SQLiteLedgerRunsOneOperationAtATime) {
    TemporaryFolder folder;
    SQLiteImportLedger ledger(folder.path() / "ledger.sqlite");
    exerciseConcurrently(ledger);
}

// Two connections to one file (a second process, say) write at the same time:
// each waits for the other's write lock instead of failing with "database is
// locked", so every record and every run of both is kept.
TEST_F(LedgerConcurrencyTest, TwoSQLiteConnectionsWritingAtOnceLoseNothing) {
    TemporaryFolder folder;
    const auto file = folder.path() / "ledger.sqlite";
    SQLiteImportLedger first(file);
    SQLiteImportLedger second(file);
    constexpr int kWrites = 150;
    std::atomic<int> failures{0};
    auto write = [&](SQLiteImportLedger& ledger, const std::string& prefix) {
        for (int n = 0; n < kWrites; ++n) {
            try {
                ledger.record(makeLedgerRecord(prefix + std::to_string(n) + ".JPG",
                                               utcDate(2024, 5, 1) + std::chrono::seconds(n), "run-" + prefix));
                if (n % 10 == 0) {
                    RunRecord run(prefix + std::to_string(n), RunRecord::Kind::import, kCamera, "Studio", kDestination,
                                  "Photos", utcDate(2024, 5, 1), utcDate(2024, 5, 1, 1), RunRecord::Outcome::finished());
                    ledger.record(run, {RunItem{run.runID, 0, RunItem::Kind::warning, "A.JPG", "m"}});
                }
            } catch (const std::exception&) {
                ++failures;
            }
        }
    };
    std::thread a([&] { write(first, "A"); });
    std::thread b([&] { write(second, "B"); });
    a.join();
    b.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(first.records(kCamera, kDestination).size(), static_cast<std::size_t>(2 * kWrites));
    EXPECT_EQ(second.runs(-1).size(), static_cast<std::size_t>(2 * kWrites / 10));
}

TEST_F(LedgerConcurrencyTest, InMemoryLedgerRunsOneOperationAtATime) {
    InMemoryImportLedger ledger;
    exerciseConcurrently(ledger);
}

}  // namespace tavo::testing
