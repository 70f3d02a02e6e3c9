// A process killed with SIGKILL while it records a run leaves the run either
// whole or as it was before: never a run without its items, or half of them.

#include "ImportPipeline/SQLiteImportLedger.hpp"
#include "ImportPipeline/tests/PipelineTestSupport.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

namespace tavo::testing {

namespace {

using namespace std::chrono_literals;

constexpr int kItems = 400;

RunRecord makeRun(const std::string& id, std::int64_t imported) {
    RunRecord run(id, RunRecord::Kind::import, "Vuva|VCE-6700|00:11:22:33:44:55", "Studio", "apple.photos|default",
                  "Photos", utcDate(2024, 5, 1, 10), utcDate(2024, 5, 1, 11), RunRecord::Outcome::finished());
    run.imported = imported;
    return run;
}

std::vector<RunItem> makeItems(const std::string& runID, int count, const std::string& message) {
    std::vector<RunItem> items;
    for (int i = 0; i < count; ++i) {
        items.push_back(RunItem{runID, i, RunItem::Kind::warning, "IMG_" + std::to_string(i) + ".JPG", message});
    }
    return items;
}

// Where the child stops and waits for its SIGKILL.
enum class KillPoint { atRunRow, midItems, beforeCommit, afterCommit };

// Runs in the forked child: records the run and signals the parent at the
// kill point, then waits to be killed. Never returns.
[[noreturn]] void recordUntilKilled(const fs::path& file, KillPoint point, int signalFd) {
    std::atomic<int> itemInserts{0};
    auto stop = [signalFd] {
        const char byte = 'k';
        (void)::write(signalFd, &byte, 1);
        for (;;) ::pause();
    };
    SQLiteLedgerOptions options;
    options.interceptor = [&](SQLiteStage stage, std::string_view sql) {
        if (stage == SQLiteStage::step && point == KillPoint::atRunRow && sql.starts_with("DELETE FROM run_items")) stop();
        if (stage == SQLiteStage::step && point == KillPoint::midItems && sql.starts_with("INSERT INTO run_items") &&
            ++itemInserts == kItems / 2) {
            stop();
        }
        if (stage == SQLiteStage::execute && point == KillPoint::beforeCommit && sql == "COMMIT") stop();
        return 0;
    };
    try {
        SQLiteImportLedger ledger(file, options);
        ledger.record(makeRun("R", 2), makeItems("R", kItems, "second"));
        if (point == KillPoint::afterCommit) stop();
    } catch (...) {
    }
    ::_exit(3);  // the kill point was never reached
}

// Forks the child, waits for its signal and kills it; true when it died of SIGKILL.
bool runAndKill(const fs::path& file, KillPoint point) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        recordUntilKilled(file, point, fds[1]);
    }
    ::close(fds[1]);
    pollfd ready{fds[0], POLLIN, 0};
    const bool signalled = ::poll(&ready, 1, 120'000) == 1;  // never hang the suite
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(fds[0]);
    return signalled && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

class SQLiteLedgerCrashTest : public ::testing::TestWithParam<KillPoint> {
protected:
    TemporaryFolder folder;
};

}  // namespace

TEST_P(SQLiteLedgerCrashTest, KilledRecordingLeavesAllOrNothing) {
    const fs::path file = folder.path() / "ledger.sqlite";
    {
        // An earlier version of the run, which a killed re-recording must not damage.
        SQLiteImportLedger ledger(file);
        ledger.record(makeRun("R", 1), makeItems("R", 3, "first"));
    }
    ASSERT_TRUE(runAndKill(file, GetParam()));

    SQLiteImportLedger reopened(file);
    const auto run = reopened.run("R");
    const auto items = reopened.items("R");
    ASSERT_TRUE(run);
    if (GetParam() == KillPoint::afterCommit) {
        EXPECT_EQ(*run, makeRun("R", 2));
        EXPECT_EQ(items, makeItems("R", kItems, "second"));
    } else {
        EXPECT_EQ(*run, makeRun("R", 1));
        EXPECT_EQ(items, makeItems("R", 3, "first"));
    }
    // The database is not left locked or damaged.
    reopened.record(makeRun("S", 5), makeItems("S", 2, "later"));
    EXPECT_EQ(reopened.items("S").size(), 2u);
}

TEST_F(SQLiteLedgerCrashTest, KilledFirstRecordingLeavesNoRun) {
    const fs::path file = folder.path() / "ledger.sqlite";
    { SQLiteImportLedger ledger(file); }
    ASSERT_TRUE(runAndKill(file, KillPoint::midItems));
    SQLiteImportLedger reopened(file);
    EXPECT_EQ(reopened.run("R"), std::nullopt);
    EXPECT_TRUE(reopened.items("R").empty());
}

INSTANTIATE_TEST_SUITE_P(KillPoints, SQLiteLedgerCrashTest,
                         ::testing::Values(KillPoint::atRunRow, KillPoint::midItems, KillPoint::beforeCommit,
                                           KillPoint::afterCommit),
                         [](const ::testing::TestParamInfo<KillPoint>& info) {
                             switch (info.param) {
                                 case KillPoint::atRunRow: return "AtRunRow";
                                 case KillPoint::midItems: return "MidItems";
                                 case KillPoint::beforeCommit: return "BeforeCommit";
                                 case KillPoint::afterCommit: return "AfterCommit";
                             }
                             return "Unknown";
                         });

}  // namespace tavo::testing
