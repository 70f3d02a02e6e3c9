// The SQLite ledger beyond the shared contracts: its file, schema and
// migrations, its key and upsert rules, its reading rules, its one
// transaction and its failures.

#include "ImportPipeline/SQLiteImportLedger.hpp"
#include "ImportPipeline/tests/PipelineTestSupport.hpp"
#include "ImportPipeline/tests/RawDatabase.hpp"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <thread>

namespace tavo::testing {

namespace {

using namespace std::chrono_literals;

// These are the defaults of makeLedgerRecord, so records it builds are found by queries on this
// camera and destination pair.
const std::string kSQLiteCamera = "Vuva|VCE-6700|00:11:22:33:44:55";
const std::string kSQLiteDestination = "apple.photos|default";

// Each run starts 90 seconds before it finishes; a finish of 10:00:00 gives a start of 09:58:30.
// Only id, finish time and outcome vary.
RunRecord makeSQLiteRun(const std::string& id, Date finished, RunRecord::Outcome outcome = RunRecord::Outcome::finished()) {
    return RunRecord(id, RunRecord::Kind::sync, kSQLiteCamera, "Studio camera", kSQLiteDestination, "Photos", finished - 90s, finished,
                     std::move(outcome));
}

// Items are numbered from 0 and all carry runID; a count of 3 gives sequences 0, 1, 2 for
// IMG_0.JPG, IMG_1.JPG and IMG_2.JPG, each a failure.
std::vector<RunItem> makeItems(const std::string& runID, int count) {
    std::vector<RunItem> items;
    for (int i = 0; i < count; ++i) {
        items.push_back(RunItem{runID, i, RunItem::Kind::failure, "IMG_" + std::to_string(i) + ".JPG",
                                "The file could not be read."});
    }
    return items;
}

// open() can be called more than once in a test, and each call builds a separate ledger on the
// same file; this is how reopening and migrations are tested.
class SQLiteImportLedgerTest : public LoggedTest {
protected:
    fs::path file() const { return folder.path() / "ledger.sqlite"; }
    std::unique_ptr<SQLiteImportLedger> open(SQLiteLedgerOptions options = {}) {
        return std::make_unique<SQLiteImportLedger>(file(), std::move(options));
    }

    // The folder owns the ledger file and its journal files for the whole test and removes them
    // when the fixture is destroyed.
    TemporaryFolder folder;
};

}  // namespace

// MARK: - Opening, schema and migrations

TEST_F(SQLiteImportLedgerTest, NewFileIsCreatedInWriteAheadLogMode) {
    auto ledger = open();
    EXPECT_EQ(ledger->fileURL(), file());
    // The "(new file)" marker is what the second-opening test later checks is absent.
    EXPECT_TRUE(log->contains("init(fileURL:) → Opening ledger at " + file().string() + " (new file)"));
    // A single ready line shows the setup ran once; on a new file all counts are zero, and the
    // line names the linked SQLite version.
    const auto ready = log->matching("Ledger ready in ");
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_NE(ready[0].find(": 0 records, 0 scans, 0 settled folders, 0 runs, WAL journal, sqlite " +
                            std::string(sqlite3_libversion())),
              std::string::npos)
        << ready[0];
    // A second connection reads the journal mode from the file itself, not from the ledger's
    // connection.
    RawDatabase raw(file());
    EXPECT_EQ(raw.scalar("PRAGMA journal_mode"), "wal");
}

TEST_F(SQLiteImportLedgerTest, TheDatabaseAndItsJournalFilesAreTheUsersOnly) {
    auto ledger = open();
    // One write is made first so that both the -wal and -shm companions exist; all three files
    // must allow owner read and write and nothing else.
    ledger->record(makeLedgerRecord("A.JPG", utcDate(2024, 5, 1), "run-1"));
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const fs::path path = file().string() + suffix;
        ASSERT_TRUE(fs::exists(path)) << path << ": the ledger is open in write-ahead-log mode";
        // Masking with perms::all keeps only the nine permission bits, so special bits do not
        // affect the comparison.
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
            << path;
    }
}

TEST_F(SQLiteImportLedgerTest, SchemaIsExactlyAsStored) {
    // The ledger is opened only so that it creates the schema; the object is discarded at once.
    open();
    RawDatabase raw(file());
    std::map<std::string, std::string> schema;
    // Rows whose sql is NULL, such as the automatic indexes SQLite makes for primary keys, are
    // left out, so the map holds only declared tables and indexes.
    for (const auto& row : raw.rows("SELECT name, sql FROM sqlite_master WHERE sql IS NOT NULL")) schema[row[0]] = row[1];
    const std::map<std::string, std::string> expected = {
        {"records",
         "CREATE TABLE records (\n    camera          TEXT NOT NULL,\n    destination     TEXT NOT NULL,\n"
         "    fingerprint_key TEXT NOT NULL,\n    filename        TEXT NOT NULL,\n    byte_count      INTEGER,\n"
         "    capture_date    REAL,\n    status          TEXT NOT NULL,\n    content_hash    TEXT,\n"
         "    external_id     TEXT,\n    flagged         INTEGER NOT NULL DEFAULT 0,\n    note            TEXT,\n"
         "    recorded_at     REAL NOT NULL,\n    run_id          TEXT,\n"
         "    PRIMARY KEY (camera, destination, fingerprint_key)\n)"},
        {"records_flagged", "CREATE INDEX records_flagged ON records (camera, destination, flagged)"},
        {"records_run", "CREATE INDEX records_run ON records (camera, destination, run_id)"},
        {"records_file", "CREATE INDEX records_file ON records (camera, destination, filename)"},
        {"scans",
         "CREATE TABLE scans (\n    camera          TEXT NOT NULL,\n    destination     TEXT NOT NULL,\n"
         "    backfill_cutoff REAL,\n    completed_at    REAL,\n    excluded_days   TEXT,\n"
         "    PRIMARY KEY (camera, destination)\n)"},
        {"group_scans",
         "CREATE TABLE group_scans (\n    camera          TEXT NOT NULL,\n    destination     TEXT NOT NULL,\n"
         "    group_name      TEXT NOT NULL,\n    item_count      INTEGER NOT NULL,\n"
         "    videos_left_out INTEGER NOT NULL DEFAULT 0,\n    settled_at      REAL NOT NULL,\n"
         "    PRIMARY KEY (camera, destination, group_name)\n)"},
        {"runs",
         "CREATE TABLE runs (\n    run_id           TEXT PRIMARY KEY,\n    kind             TEXT NOT NULL,\n"
         "    camera           TEXT NOT NULL,\n    camera_name      TEXT NOT NULL,\n    destination      TEXT NOT NULL,\n"
         "    destination_name TEXT NOT NULL,\n    started_at       REAL NOT NULL,\n    finished_at      REAL NOT NULL,\n"
         "    outcome          TEXT NOT NULL,\n    error            TEXT,\n    related_run_id   TEXT,\n"
         "    imported         INTEGER NOT NULL DEFAULT 0,\n    already_present  INTEGER NOT NULL DEFAULT 0,\n"
         "    already_recorded INTEGER NOT NULL DEFAULT 0,\n    excluded         INTEGER NOT NULL DEFAULT 0,\n"
         "    kept             INTEGER NOT NULL DEFAULT 0,\n    removed          INTEGER NOT NULL DEFAULT 0,\n"
         "    warnings         INTEGER NOT NULL DEFAULT 0,\n    failures         INTEGER NOT NULL DEFAULT 0,\n"
         "    bytes            INTEGER NOT NULL DEFAULT 0,\n    stopped_early    INTEGER NOT NULL DEFAULT 0,\n"
         "    power_off        TEXT,\n    power_off_error  TEXT\n)"},
        {"runs_finished", "CREATE INDEX runs_finished ON runs (finished_at)"},
        {"run_items",
         "CREATE TABLE run_items (\n    run_id   TEXT NOT NULL,\n    sequence INTEGER NOT NULL,\n"
         "    kind     TEXT NOT NULL,\n    filename TEXT NOT NULL,\n    message  TEXT NOT NULL,\n"
         "    PRIMARY KEY (run_id, sequence)\n)"},
    };
    // Comparing whole maps catches an extra or a missing object as well as any change in column
    // text, spacing included.
    EXPECT_EQ(schema, expected);
}

TEST_F(SQLiteImportLedgerTest, OlderSchemasAreMigratedByColumnPresence) {
    {
        RawDatabase raw(file());
        // This builds records without run_id, scans without excluded_days and runs without the
        // power_off columns; both records have no run, and the scan has only a cutoff.
        ASSERT_EQ(raw.exec("CREATE TABLE records (camera TEXT NOT NULL, destination TEXT NOT NULL, fingerprint_key TEXT NOT "
                           "NULL, filename TEXT NOT NULL, byte_count INTEGER, capture_date REAL, status TEXT NOT NULL, "
                           "content_hash TEXT, external_id TEXT, flagged INTEGER NOT NULL DEFAULT 0, note TEXT, "
                           "recorded_at REAL NOT NULL, PRIMARY KEY (camera, destination, fingerprint_key));"
                           "CREATE TABLE scans (camera TEXT NOT NULL, destination TEXT NOT NULL, backfill_cutoff REAL, "
                           "completed_at REAL, PRIMARY KEY (camera, destination));"
                           "CREATE TABLE runs (run_id TEXT PRIMARY KEY, kind TEXT NOT NULL, camera TEXT NOT NULL, "
                           "camera_name TEXT NOT NULL, destination TEXT NOT NULL, destination_name TEXT NOT NULL, "
                           "started_at REAL NOT NULL, finished_at REAL NOT NULL, outcome TEXT NOT NULL, error TEXT, "
                           "related_run_id TEXT, imported INTEGER NOT NULL DEFAULT 0, already_present INTEGER NOT NULL "
                           "DEFAULT 0, already_recorded INTEGER NOT NULL DEFAULT 0, excluded INTEGER NOT NULL DEFAULT 0, "
                           "kept INTEGER NOT NULL DEFAULT 0, removed INTEGER NOT NULL DEFAULT 0, warnings INTEGER NOT NULL "
                           "DEFAULT 0, failures INTEGER NOT NULL DEFAULT 0, bytes INTEGER NOT NULL DEFAULT 0, "
                           "stopped_early INTEGER NOT NULL DEFAULT 0);"
                           "INSERT INTO records VALUES ('" + kSQLiteCamera + "', '" + kSQLiteDestination +
                           "', 'A.JPG|1|2', 'a.jpg', 1, 2.0, 'imported', NULL, NULL, 0, NULL, 100.0);"
                           "INSERT INTO records VALUES ('" + kSQLiteCamera + "', '" + kSQLiteDestination +
                           "', 'B.JPG|1|2', 'B.JPG', 1, 2.0, 'imported', NULL, NULL, 0, NULL, 200.0);"
                           "INSERT INTO scans VALUES ('" + kSQLiteCamera + "', '" + kSQLiteDestination + "', 50.0, NULL);"
                           "INSERT INTO runs (run_id, kind, camera, camera_name, destination, destination_name, "
                           "started_at, finished_at, outcome) VALUES ('old', 'import', 'c', 'C', 'd', 'D', 1.0, 2.0, "
                           "'finished');"),
                  SQLITE_OK)
            << raw.lastError;
    }
    // Opening runs the migrations; each logs its own line, and the count in the second line is 2
    // because neither seeded record had a run.
    auto ledger = open();
    for (const char* line : {"migrate(on:) → Migrating the ledger: adding the run_id column to records",
                             "migrate(on:) → Migrating the ledger: 2 records without a run were given the legacy run id",
                             "init(fileURL:) → Migrating the ledger: adding the excluded_days column to scans",
                             "init(fileURL:) → Migrating the ledger: adding the power_off columns to runs"}) {
        EXPECT_TRUE(log->contains(line)) << line;
    }
    // Migration loses no rows: the two records, the one scan and the one run are all counted.
    EXPECT_FALSE(log->matching("2 records, 1 scans, 0 settled folders, 1 runs, WAL journal").empty());

    const auto records = ledger->records(kSQLiteCamera, kSQLiteDestination);
    ASSERT_EQ(records.size(), 2u);
    // Both runless records now carry run-legacy, which also becomes the pair's last run id.
    for (const auto& record : records) EXPECT_EQ(record.runID, "run-legacy");
    EXPECT_EQ(ledger->lastRunID(kSQLiteCamera, kSQLiteDestination), "run-legacy");
    const auto scan = ledger->scanState(kSQLiteCamera, kSQLiteDestination);
    ASSERT_TRUE(scan);
    // The stored REAL 50.0 reads back as 50 seconds after 1970.
    EXPECT_EQ(scan->backfillCutoff, dateFromSecondsSince1970(50));
    // The new excluded_days column is NULL on the old row and reads as no days.
    EXPECT_TRUE(scan->excludedDays.empty());
    const auto run = ledger->run("old");
    ASSERT_TRUE(run);
    // The added power-off columns are NULL on the old run and read as no power-off result.
    EXPECT_EQ(run->cameraPowerOff, std::nullopt);

    // The added columns work like the created ones.
    ScanState withDays = *scan;
    withDays.excludedDays = {DayKey{2024, 1, 2}};
    ledger->saveScanState(withDays);
    EXPECT_EQ(ledger->scanState(kSQLiteCamera, kSQLiteDestination), withDays);
    RunRecord powered = *run;
    powered.cameraPowerOff = CameraPowerOff::failed("The camera is busy.");
    // An empty item list is passed, so only the run row is rewritten.
    ledger->record(powered, {});
    EXPECT_EQ(ledger->run("old"), powered);
}

// The first opening stores a record with a run, the second migrates nothing and stores one
// without, and the third gives that record run-legacy, so the legacy pass runs on every opening.
TEST_F(SQLiteImportLedgerTest, SecondOpeningMigratesNothingButGivesNewRunlessRecordsTheLegacyRun) {
    {
        auto ledger = open();
        ledger->record(makeLedgerRecord("A.JPG", utcDate(2024, 5, 1), "run-1"));
    }
    // Clearing here leaves only the second opening's lines for the checks below.
    log->clear();
    {
        auto ledger = open();
        EXPECT_TRUE(log->matching("Migrating the ledger").empty());
        EXPECT_TRUE(log->contains("Opening ledger at " + file().string()));
        EXPECT_FALSE(log->contains("(new file)"));
        // One record is counted: the first opening's write persisted.
        EXPECT_TRUE(log->contains(": 1 records, 0 scans, 0 settled folders, 0 runs, WAL journal"));
        ledger->record(makeLedgerRecord("B.JPG", utcDate(2024, 5, 2)));
    }
    log->clear();
    auto ledger = open();
    // The only migration line is the legacy pass; no schema change repeats.
    EXPECT_EQ(log->matching("Migrating the ledger").size(), 1u);
    EXPECT_TRUE(log->contains("Migrating the ledger: 1 records without a run were given the legacy run id"));
    EXPECT_EQ(ledger->lastRunID(kSQLiteCamera, kSQLiteDestination), "run-legacy");
    // The record written with run-1 keeps it; only runless records are reassigned.
    EXPECT_EQ(ledger->records("run-1", kSQLiteCamera, kSQLiteDestination).size(), 1u);
}

// Dropping records_file recreates a ledger made before that index; the next opening must rebuild
// it once, log the count of 3 records, and answer exactly as before.
TEST_F(SQLiteImportLedgerTest, ALedgerFromBeforeTheFileIndexGainsItOnceAndAnswersTheSame) {
    std::vector<LedgerRecord> written;
    {
        auto ledger = open();
        for (const char* name : {"A.JPG", "B.JPG", "C.ARW"}) {
            written.push_back(makeLedgerRecord(name, utcDate(2024, 5, 1), "run-1"));
            ledger->record(written.back());
        }
    }
    {
        RawDatabase raw(file());
        ASSERT_EQ(raw.exec("DROP INDEX records_file"), SQLITE_OK) << raw.lastError;
    }
    log->clear();
    auto ledger = open();
    EXPECT_TRUE(log->contains("migrate(on:) → Migrating the ledger: indexing 3 records by file name"));
    // recordsOfFile takes a name and a byte count; 4096 is the count every record built by
    // makeLedgerRecord has.
    EXPECT_EQ(ledger->recordsOfFile(kSQLiteCamera, kSQLiteDestination, "B.JPG", 4096), std::vector<LedgerRecord>{written[1]});
    auto all = ledger->records(kSQLiteCamera, kSQLiteDestination);
    // Sorting by filename makes the comparison independent of the order in which rows come back;
    // A, B, C is the order they were written.
    std::sort(all.begin(), all.end(),
              [](const auto& a, const auto& b) { return a.fingerprint.filename < b.fingerprint.filename; });
    EXPECT_EQ(all, written);
    {
        RawDatabase raw(file());
        // Exactly one object named records_file exists after the migration.
        EXPECT_EQ(raw.scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'records_file'"), "1");
    }
    // Resetting closes the connection before the reopening that follows.
    ledger.reset();
    log->clear();
    open();
    EXPECT_TRUE(log->matching("indexing").empty()) << "an indexed ledger is not indexed again";
}

// Fingerprint keys ignore case, so these two names share a key unless something else differs; the
// later capture date keeps them two records, and lookups by name still compare exactly.
TEST_F(SQLiteImportLedgerTest, RecordsOfFileAreFoundThroughTheIndexByTheExactName) {
    auto ledger = open();
    LedgerRecord upper = makeLedgerRecord("IMG_0001.JPG", utcDate(2024, 5, 1), "run-1");
    LedgerRecord lower = makeLedgerRecord("img_0001.jpg", utcDate(2024, 5, 1), "run-1");
    lower.fingerprint.captureDate = utcDate(2024, 6, 1);
    ledger->record(upper);
    ledger->record(lower);
    EXPECT_EQ(ledger->recordsOfFile(kSQLiteCamera, kSQLiteDestination, "IMG_0001.JPG", 4096), std::vector<LedgerRecord>{upper});
    EXPECT_EQ(ledger->recordsOfFile(kSQLiteCamera, kSQLiteDestination, "img_0001.jpg", 4096), std::vector<LedgerRecord>{lower});
    // A third casing matches neither stored name, so nothing comes back.
    EXPECT_TRUE(ledger->recordsOfFile(kSQLiteCamera, kSQLiteDestination, "Img_0001.jpg", 4096).empty());
    // Quotes in a name are a value like any other.
    LedgerRecord quoted = makeLedgerRecord("it's \"x\"; DROP TABLE records.JPG", utcDate(2024, 5, 1), "run-1");
    // The name goes in as a bound value, so its quotes and SQL text are stored as plain
    // characters.
    ledger->record(quoted);
    EXPECT_EQ(ledger->recordsOfFile(kSQLiteCamera, kSQLiteDestination, quoted.fingerprint.filename, 4096),
              std::vector<LedgerRecord>{quoted});

    RawDatabase raw(file());
    std::string plan;
    // The query has the shape of a file lookup; the last column of EXPLAIN QUERY PLAN is its
    // detail text, which must name records_file. IS matches a NULL byte count as well as a number.
    for (const auto& row : raw.rows("EXPLAIN QUERY PLAN SELECT filename FROM records WHERE camera = 'c' AND "
                                    "destination = 'd' AND filename = 'f' AND byte_count IS 1")) {
        plan += row.back() + "\n";
    }
    EXPECT_NE(plan.find("USING INDEX records_file"), std::string::npos) << plan;
}

TEST_F(SQLiteImportLedgerTest, OpeningFailureIsLoggedAndThrown) {
    // SQLite cannot create a file inside folders that do not exist, so the constructor must throw
    // SQLITE_CANTOPEN, and what() is "Ledger database error", the code, then the message.
    const fs::path missing = folder.path() / "no" / "such" / "folder" / "ledger.sqlite";
    try {
        SQLiteImportLedger ledger(missing);
        FAIL() << "opened a database in a missing folder";
    } catch (const LedgerError& error) {
        EXPECT_EQ(error.code(), SQLITE_CANTOPEN);
        EXPECT_EQ(std::string(error.what()), "Ledger database error 14: " + error.message());
    }
    // The failed opening is also logged with its path and SQLite code before the throw.
    EXPECT_TRUE(log->contains("init(fileURL:) → Could not open the ledger at " + missing.string() + ": sqlite 14, "));
}

TEST_F(SQLiteImportLedgerTest, FileThatIsNoDatabaseFailsTheOpeningAtItsFirstStatement) {
    {
        std::ofstream out(file(), std::ios::binary);
        out << std::string(4096, 'J');
    }
    try {
        open();
        FAIL() << "opened a file that is no database";
    } catch (const LedgerError& error) {
        EXPECT_EQ(error.code(), SQLITE_NOTADB);
    }
    EXPECT_TRUE(log->contains("execute(_:on:) → SQL failed (sqlite 26, file is not a database): PRAGMA journal_mode = WAL"));
    // There is no ready line: the opening stopped before its summary.
    EXPECT_FALSE(log->contains("Ledger ready in "));
    // The handle was closed again: the file can be replaced and opened anew.
    fs::remove(file());
    // A fresh database at the same path opens, so the failed opening left nothing behind that
    // blocks it.
    EXPECT_NO_THROW(open());
}

// A file whose pages are damaged past its first page opens without complaint
// as far as SQLite goes; the check at opening finds it, so the application
// falls back at start instead of failing every later run-history write.
TEST_F(SQLiteImportLedgerTest, DamagedPagesAreFoundWhenTheLedgerOpens) {
    {
        auto ledger = open();
        // Twenty runs of 40 items each put 800 rows in run_items, giving that table pages of its
        // own to damage.
        for (int run = 0; run < 20; ++run) {
            const std::string id = "R" + std::to_string(run);
            ledger->record(makeSQLiteRun(id, utcDate(2024, 5, 1) + std::chrono::hours(run)), makeItems(id, 40));
        }
    }
    std::int64_t page = 0;
    std::int64_t pageSize = 0;
    {
        RawDatabase raw(file());
        // Root pages are numbered from 1, so the page begins at (page - 1) * pageSize; root page 5
        // with 4096-byte pages starts at byte 16384.
        page = std::stoll(raw.scalar("SELECT rootpage FROM sqlite_master WHERE name = 'run_items'"));
        pageSize = std::stoll(raw.scalar("PRAGMA page_size"));
        ASSERT_EQ(raw.scalar("PRAGMA journal_mode"), "wal");
    }
    {
        // In and out together patch the file in place without truncating it.
        std::fstream bytes(file(), std::ios::in | std::ios::out | std::ios::binary);
        bytes.seekp((page - 1) * pageSize);
        // A full page of one repeated byte replaces run_items' root page; the header page is
        // untouched, which is why SQLite itself still opens the file.
        const std::string garbage(static_cast<std::size_t>(pageSize), '\xAB');
        bytes.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }

    try {
        open();
        FAIL() << "a ledger with a damaged page opened";
    } catch (const LedgerError& error) {
        EXPECT_EQ(error.code(), SQLITE_CORRUPT) << error.what();
    }
    // Only the earlier opening that wrote the runs reached its ready line.
    EXPECT_EQ(log->matching("Ledger ready in ").size(), 1u) << "only the first, healthy opening got ready";
    // Either the integrity check or one of the opening's queries may report the damage first, so
    // both log lines are accepted.
    EXPECT_TRUE(log->contains("failed its integrity check") || log->contains("Query failed (sqlite 11"));
}

// While another connection holds the write lock, a write waits for it.
TEST_F(SQLiteImportLedgerTest, AWriteWaitsForAnotherConnectionsLock) {
    std::promise<void> stepping;
    std::atomic<bool> signalled{false};
    SQLiteLedgerOptions options;
    // The promise is fulfilled the first time the records insert is stepped; exchange makes that
    // happen once, since a second set_value on the promise would throw.
    options.interceptor = [&](SQLiteStage stage, std::string_view sql) {
        if (stage == SQLiteStage::step && sql.starts_with("INSERT INTO records") && !signalled.exchange(true)) {
            stepping.set_value();
        }
        return SQLITE_OK;
    };
    auto ledger = open(options);
    RawDatabase raw(file());
    // BEGIN IMMEDIATE takes the write lock at once, and the transaction stays open until the
    // COMMIT below.
    ASSERT_EQ(raw.exec("BEGIN IMMEDIATE; INSERT INTO group_scans VALUES ('c', 'd', 'g', 1, 0, 1.0);"), SQLITE_OK)
        << raw.lastError;

    std::exception_ptr failure;
    // Any exception is carried out in failure, since one escaping a std::thread would end the
    // process.
    std::thread writer([&] {
        try {
            ledger->record(makeLedgerRecord("IMG_1.JPG", utcDate(2024, 5, 1)));
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // The main thread waits until the writer is stepping its insert, then commits, releasing the
    // lock that write is waiting on.
    stepping.get_future().wait();
    ASSERT_EQ(raw.exec("COMMIT"), SQLITE_OK) << raw.lastError;
    writer.join();

    EXPECT_EQ(failure, nullptr);
    EXPECT_EQ(ledger->records(kSQLiteCamera, kSQLiteDestination).size(), 1u);
    // Both the ledger's record and the other connection's committed group scan row are present.
    EXPECT_EQ(ledger->groupStates("c", "d").size(), 1u);
}

// A lock held past the time-out fails the write with SQLite's own error, and
// a run's transaction leaves nothing behind.
TEST_F(SQLiteImportLedgerTest, ALockHeldPastTheTimeOutFailsTheWriteWhole) {
    SQLiteLedgerOptions options;
    // A 1 ms time-out makes the write give up almost at once while the lock is held.
    options.busyTimeout = std::chrono::milliseconds(1);
    auto ledger = open(options);
    {
        RawDatabase raw(file());
        ASSERT_EQ(raw.exec("BEGIN IMMEDIATE; INSERT INTO group_scans VALUES ('c', 'd', 'g', 1, 0, 1.0);"), SQLITE_OK)
            << raw.lastError;
        try {
            ledger->record(makeSQLiteRun("R", utcDate(2024, 5, 1)), makeItems("R", 3));
            FAIL() << "wrote through another connection's lock";
        } catch (const LedgerError& error) {
            // Extended result codes keep the primary code in the low byte, so masking with 0xff
            // accepts any SQLITE_BUSY variant.
            EXPECT_EQ(error.code() & 0xff, SQLITE_BUSY) << error.what();
        }
        ASSERT_EQ(raw.exec("COMMIT"), SQLITE_OK) << raw.lastError;
    }
    // The failed run left no row, and once the lock is gone the next run and its items are written
    // normally.
    EXPECT_EQ(ledger->run("R"), std::nullopt);
    ledger->record(makeSQLiteRun("S", utcDate(2024, 5, 2)), makeItems("S", 2));
    EXPECT_EQ(ledger->items("S").size(), 2u);
}

TEST_F(SQLiteImportLedgerTest, DefaultFileIsInTheApplicationFolder) {
    // getenv's pointer can be invalidated by setenv, so its text is copied before the variable is
    // changed.
    const char* previous = std::getenv("XDG_DATA_HOME");
    const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
    ::setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
    const fs::path url = SQLiteImportLedger::defaultFileURL();
    // Restoring or unsetting afterwards leaves the environment as it was for later tests in the
    // process.
    if (saved) {
        ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
    // The file lies in the application's subfolder under the data folder, and defaultFileURL has
    // created that subfolder.
    EXPECT_EQ(url, folder.path() / "Pictavo" / "ledger.sqlite");
    EXPECT_TRUE(fs::is_directory(folder.path() / "Pictavo"));
}

// MARK: - Keys, encodings and upserts

TEST(SQLiteLedgerEncodingTest, FingerprintKey) {
    struct Case {
        AssetFingerprint fingerprint;
        std::string key;
    };
    // Keys uppercase the filename with full case mapping (ß becomes SS), truncate the capture date
    // toward zero (100.9 gives 100, -0.5 gives 0, -1.5 gives -1) and write - for a missing byte
    // count or date.
    const Case cases[] = {
        {{"dsc1.arw", 512, dateFromSecondsSince1970(100.9)}, "DSC1.ARW|512|100"},
        {{"DSC1.ARW", std::nullopt, std::nullopt}, "DSC1.ARW|-|-"},
        {{"x.jpg", 1, dateFromSecondsSince1970(-0.5)}, "X.JPG|1|0"},
        {{"x.jpg", 1, dateFromSecondsSince1970(-1.5)}, "X.JPG|1|-1"},
        {{"straße.jpg", 0, dateFromSecondsSince1970(0)}, "STRASSE.JPG|0|0"},
        {{"été.heic", 7, std::nullopt}, "ÉTÉ.HEIC|7|-"},
    };
    for (const Case& c : cases) EXPECT_EQ(SQLiteImportLedger::fingerprintKey(c.fingerprint), c.key);
}

TEST(SQLiteLedgerEncodingTest, ExcludedDays) {
    // An empty set encodes as no value, which is stored as NULL.
    EXPECT_EQ(SQLiteImportLedger::encodeExcludedDays({}), std::nullopt);
    // Days given out of order come out as a JSON array of strings sorted oldest first.
    EXPECT_EQ(SQLiteImportLedger::encodeExcludedDays({DayKey{2024, 5, 2}, DayKey{2024, 4, 30}}),
              R"(["2024-04-30","2024-05-02"])");
    struct Case {
        std::optional<std::string> text;
        std::set<DayKey> days;
    };
    // NULL, empty, malformed, non-array input and any array holding a non-string all decode to no
    // days; strings that are not dates are skipped one by one, so one good date among bad ones
    // survives.
    const Case cases[] = {
        {std::nullopt, {}},
        {"", {}},
        {"not json", {}},
        {R"({"a":1})", {}},
        {"[1,2]", {}},
        {R"(["2024-04-30",3])", {}},
        {R"(["bad","worse"])", {}},
        {"[]", {}},
        {R"(["2024-04-30","bad"])", {DayKey{2024, 4, 30}}},
        {R"(["2024-05-02","2024-04-30"])", {DayKey{2024, 4, 30}, DayKey{2024, 5, 2}}},
    };
    for (const Case& c : cases) EXPECT_EQ(SQLiteImportLedger::decodeExcludedDays(c.text), c.days) << c.text.value_or("NULL");
}

TEST(SQLiteLedgerEncodingTest, StatementSummaryShowsTheFirstLineCut) {
    const std::string long100(100, 'x');
    struct Case {
        std::string sql;
        std::string summary;
    };
    // Leading whitespace is skipped and the first line is kept without trailing spaces; over 80
    // characters it is cut to 80 plus an ellipsis, counting characters, not bytes, so 79 z's and
    // two é keep one é. Input that is only whitespace comes back unchanged.
    const Case cases[] = {
        {"SELECT 1", "SELECT 1"},
        {"\n\n \tSELECT a  \nFROM b", "SELECT a"},
        {"", ""},
        {"\n\n", "\n\n"},
        {std::string(80, 'y'), std::string(80, 'y')},
        {long100 + "\nFROM b", std::string(80, 'x') + "…"},
        {std::string(79, 'z') + "éé", std::string(79, 'z') + "é…"},
    };
    for (const Case& c : cases) EXPECT_EQ(SQLiteImportLedger::statementSummary(c.sql), c.summary) << c.sql;
}

TEST_F(SQLiteImportLedgerTest, SavingOverAKeyKeepsTheFirstFingerprintAndTheRunWhenNoneIsGiven) {
    auto ledger = open();
    // 100.9 and the later 100.2 seconds both truncate to 100, so with the case-insensitive name
    // both records share one key.
    LedgerRecord first = makeLedgerRecord("dsc1.arw", utcDate(2024, 5, 1), "run-1");
    first.fingerprint = AssetFingerprint{"dsc1.arw", 512, dateFromSecondsSince1970(100.9)};
    first.status = LedgerStatus::alreadyPresent;
    first.contentHash = std::string(64, 'a');
    first.externalIdentifier = "first-id";
    first.note = "first";
    ledger->record(first);

    // Same key: another letter case and another fraction of the same second.
    LedgerRecord second = first;
    second.fingerprint = AssetFingerprint{"DSC1.ARW", 512, dateFromSecondsSince1970(100.2)};
    second.status = LedgerStatus::imported;
    second.contentHash = std::nullopt;
    second.externalIdentifier = "second-id";
    second.flagged = true;
    second.note = std::nullopt;
    second.recordedAt = utcDate(2024, 5, 2);
    second.runID = std::nullopt;
    // The second save overwrites status, hash, identifier, flag, note and time, but keeps the
    // first stored fingerprint and, since its run is empty, the first run.
    ledger->record(second);

    auto records = ledger->records(kSQLiteCamera, kSQLiteDestination);
    ASSERT_EQ(records.size(), 1u);
    // The expected row is the second record with the first fingerprint and run-1 put back.
    LedgerRecord expected = second;
    expected.fingerprint = first.fingerprint;
    expected.runID = "run-1";
    EXPECT_EQ(records[0], expected);

    LedgerRecord third = second;
    third.runID = "run-2";
    // A given run does replace the stored one, while the fingerprint still stays the first.
    ledger->record(third);
    records = ledger->records(kSQLiteCamera, kSQLiteDestination);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].runID, "run-2");
    EXPECT_EQ(records[0].fingerprint, first.fingerprint);

    // Another byte count or another whole second is another asset.
    LedgerRecord bigger = first;
    // 513 bytes, or capture second 101, makes a new key, so these two add rows: three in all.
    bigger.fingerprint.byteCount = 513;
    LedgerRecord later = first;
    later.fingerprint.captureDate = dateFromSecondsSince1970(101.0);
    ledger->record(bigger);
    ledger->record(later);
    EXPECT_EQ(ledger->records(kSQLiteCamera, kSQLiteDestination).size(), 3u);
}

TEST_F(SQLiteImportLedgerTest, RecordLogLineNamesFileStatusFlagAndRun) {
    auto ledger = open();
    LedgerRecord record = makeLedgerRecord("A.JPG", utcDate(2024, 5, 1));
    record.flagged = true;
    record.status = LedgerStatus::alreadyPresent;
    ledger->record(record);
    // The line gives the status word, "flagged" when set, the camera → destination pair and "none"
    // for a missing run.
    EXPECT_TRUE(log->contains("record(_:) → Recording A.JPG as alreadyPresent, flagged for " + kSQLiteCamera + " → " +
                              kSQLiteDestination + ", run none"));
    ledger->records(kSQLiteCamera, kSQLiteDestination);
    // Reading logs how many records came back for the pair and how long it took.
    EXPECT_TRUE(log->contains("Read 1 records for " + kSQLiteCamera + " → " + kSQLiteDestination + " in "));
}

TEST_F(SQLiteImportLedgerTest, ScanStatesStoreNullForNoDaysAndLogTheirSummary) {
    auto ledger = open();
    EXPECT_EQ(ledger->scanState(kSQLiteCamera, kSQLiteDestination), std::nullopt);
    // A missing scan reads as nullopt and is logged as the first import.
    EXPECT_TRUE(log->contains("Scan state for " + kSQLiteCamera + " → " + kSQLiteDestination + ": none (first import)"));

    // An empty day set is stored as SQL NULL, not an empty JSON array; the cutoff is logged in UTC
    // with +0000, and a missing completion as "never".
    ledger->saveScanState(ScanState{kSQLiteCamera, kSQLiteDestination, utcDate(2024, 5, 1, 14, 30), std::nullopt, {}});
    EXPECT_TRUE(log->contains("Saving scan state for " + kSQLiteCamera + " → " + kSQLiteDestination +
                              ": cutoff 2024-05-01 14:30:00 +0000, completed never, 0 day(s) left out"));
    RawDatabase raw(file());
    EXPECT_EQ(raw.scalar("SELECT excluded_days FROM scans"), "NULL");

    // Saving again for the same pair replaces the row: the cutoff becomes NULL and the days are
    // stored sorted.
    ledger->saveScanState(
        ScanState{kSQLiteCamera, kSQLiteDestination, std::nullopt, utcDate(2024, 6, 1), {DayKey{2024, 5, 2}, DayKey{2024, 4, 30}}});
    EXPECT_EQ(raw.scalar("SELECT excluded_days FROM scans"), R"(["2024-04-30","2024-05-02"])");
    EXPECT_EQ(raw.scalar("SELECT backfill_cutoff FROM scans"), "NULL");
    ledger->scanState(kSQLiteCamera, kSQLiteDestination);
    EXPECT_TRUE(log->contains(": cutoff none, completed 2024-06-01 00:00:00 +0000, 2 day(s) left out"));
}

// MARK: - Reading rules

TEST_F(SQLiteImportLedgerTest, UnknownWordsAndNullsFallBackWhenRead) {
    auto ledger = open();
    RawDatabase raw(file());
    // Rows written around the ledger hold words and values it never writes; reading must map them
    // to fallbacks instead of failing.
    ASSERT_EQ(raw.exec("INSERT INTO runs (run_id, kind, camera, camera_name, destination, destination_name, started_at, "
                       "finished_at, outcome, error, power_off, power_off_error, stopped_early) VALUES "
                       "('a', 'backup', 'c', 'C', 'd', 'D', 1.0, 3.0, 'failed', NULL, 'failed', NULL, 7),"
                       "('b', 'revert', 'c', 'C', 'd', 'D', 1.0, 2.0, 'exploded', 'ignored', 'asleep', NULL, 0);"
                       "INSERT INTO run_items VALUES ('a', 2, 'leftAlone', 'X.JPG', 'kept'), ('a', 0, 'bogus', 'Y.JPG', "
                       "'m'), ('a', 1, 'warning', 'Z.JPG', 'w');"
                       "INSERT INTO records (camera, destination, fingerprint_key, filename, status, flagged, "
                       "recorded_at, run_id) VALUES ('" + kSQLiteCamera + "', '" + kSQLiteDestination +
                       "', 'K', 'K.JPG', 'lost', 2, 5.0, 'r');"),
              SQLITE_OK)
        << raw.lastError;

    // Run a: kind "backup" reads as import, a failed outcome with NULL error reads as "unknown
    // error", a failed power-off likewise, and stopped_early 7 reads as true.
    const auto a = ledger->run("a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->kind, RunRecord::Kind::import);
    EXPECT_EQ(a->outcome, RunRecord::Outcome::failed("unknown error"));
    EXPECT_EQ(a->cameraPowerOff, CameraPowerOff::failed("unknown error"));
    EXPECT_TRUE(a->stoppedEarly);
    // Run b: outcome "exploded" reads as finished and drops its error text, and power_off "asleep"
    // reads as no power-off.
    const auto b = ledger->run("b");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->kind, RunRecord::Kind::revert);
    EXPECT_EQ(b->outcome, RunRecord::Outcome::finished());
    EXPECT_EQ(b->cameraPowerOff, std::nullopt);

    // The item of kind "bogus" is skipped, and the rest come back by sequence, 1 then 2, though 2
    // was inserted first.
    const auto items = ledger->items("a");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], (RunItem{"a", 1, RunItem::Kind::warning, "Z.JPG", "w"}));
    EXPECT_EQ(items[1], (RunItem{"a", 2, RunItem::Kind::leftAlone, "X.JPG", "kept"}));

    // A stored flag of 2 reads as true on a record, but the flagged query matches 1 only.
    const auto flagged = ledger->flaggedRecords(kSQLiteCamera, kSQLiteDestination);
    EXPECT_TRUE(flagged.empty()) << "only a stored 1 counts as flagged for the query";
    const auto records = ledger->records(kSQLiteCamera, kSQLiteDestination);
    ASSERT_EQ(records.size(), 1u);
    // Status "lost" reads as imported, and the NULL byte count and capture date read as missing.
    EXPECT_EQ(records[0].status, LedgerStatus::imported);
    EXPECT_TRUE(records[0].flagged);
    EXPECT_EQ(records[0].fingerprint, (AssetFingerprint{"K.JPG", std::nullopt, std::nullopt}));
}

TEST_F(SQLiteImportLedgerTest, RunsLimitZeroNoneNegativeAll) {
    auto ledger = open();
    // The runs finish on May 1, 2 and 3, so run-2 is the newest.
    for (int i = 0; i < 3; ++i) ledger->record(makeSQLiteRun("run-" + std::to_string(i), utcDate(2024, 5, 1 + i)), {});
    // Limit 0 returns nothing, while -1 returns every run, newest finish first.
    EXPECT_TRUE(ledger->runs(0).empty());
    const auto all = ledger->runs(-1);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].runID, "run-2");
    EXPECT_EQ(all[2].runID, "run-0");
    EXPECT_TRUE(log->contains("runs(limit:) → Read 3 runs (limit -1)"));
}

TEST_F(SQLiteImportLedgerTest, ItemsAreStoredUnderTheRecordedRunAndReplacedWhole) {
    auto ledger = open();
    auto items = makeItems("some-other-run", 3);
    // The items' own run id is ignored: all three are stored under R, so some-other-run gets none.
    ledger->record(makeSQLiteRun("R", utcDate(2024, 5, 1)), items);
    // The line gives kind, camera and destination names, the outcome and the item count.
    EXPECT_TRUE(log->contains("record(_:items:) → Recording run R: sync of Studio camera → Photos, finished, 3 items"));
    auto stored = ledger->items("R");
    ASSERT_EQ(stored.size(), 3u);
    for (const auto& item : stored) EXPECT_EQ(item.runID, "R");
    EXPECT_TRUE(ledger->items("some-other-run").empty());

    // Recording R again replaces its row and its whole item list: 3 items become 1, then 0 with an
    // empty list.
    ledger->record(makeSQLiteRun("R", utcDate(2024, 5, 1), RunRecord::Outcome::failed("Lost the camera.")), makeItems("R", 1));
    EXPECT_TRUE(log->contains("Recording run R: sync of Studio camera → Photos, failed (Lost the camera.), 1 items"));
    EXPECT_EQ(ledger->items("R").size(), 1u);
    EXPECT_EQ(ledger->run("R")->outcome, RunRecord::Outcome::failed("Lost the camera."));
    ledger->record(makeSQLiteRun("R", utcDate(2024, 5, 1), RunRecord::Outcome::cancelled()), {});
    EXPECT_TRUE(ledger->items("R").empty());
    RawDatabase raw(file());
    // A cancelled outcome stores a NULL error, overwriting the earlier failure text.
    EXPECT_EQ(raw.scalar("SELECT error FROM runs WHERE run_id = 'R'"), "NULL");
}

TEST_F(SQLiteImportLedgerTest, TextWithQuotesAndNulBytesIsStoredAsGiven) {
    auto ledger = open();
    LedgerRecord record = makeLedgerRecord("it's \"odd\"; DROP TABLE records;--.JPG", utcDate(2024, 5, 1));
    // The explicit length of 12 keeps the NUL inside the note; it and the quoted name are bound
    // and read back byte for byte.
    record.note = std::string("before\0after", 12);
    ledger->record(record);
    const auto records = ledger->records(kSQLiteCamera, kSQLiteDestination);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], record);
}

// MARK: - The transaction and its failures

TEST_F(SQLiteImportLedgerTest, FailingItemInsertRollsBackTheRunAndItsItems) {
    auto ledger = open();
    ledger->record(makeSQLiteRun("R", utcDate(2024, 5, 1)), makeItems("R", 2));
    {
        RawDatabase raw(file());
        // The trigger aborts the item with sequence 3, the fourth one, so any item list longer
        // than three fails partway through.
        ASSERT_EQ(raw.exec("CREATE TRIGGER break_items BEFORE INSERT ON run_items WHEN NEW.sequence = 3 "
                           "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;"),
                  SQLITE_OK);
    }
    RunRecord replacement = makeSQLiteRun("R", utcDate(2024, 6, 1), RunRecord::Outcome::cancelled());
    // imported = 9 makes the replacement's run row differ, so a partly kept write would show.
    replacement.imported = 9;
    try {
        ledger->record(replacement, makeItems("R", 5));
        FAIL() << "the injected failure did not surface";
    } catch (const LedgerError& error) {
        // RAISE(ABORT) surfaces as SQLITE_CONSTRAINT with the trigger's text as the message.
        EXPECT_EQ(error.code(), SQLITE_CONSTRAINT);
        EXPECT_EQ(error.message(), "injected failure");
    }
    // The failing statement is logged first, then the record call logs its rollback with the
    // error's full what() text.
    EXPECT_TRUE(log->contains("run(_:bind:) → Statement failed (sqlite 19, injected failure): INSERT INTO run_items"));
    EXPECT_TRUE(log->contains(
        "record(_:items:) → Recording run R failed, rolling back: Ledger database error 19: injected failure"));
    // After the rollback, the original run and its two items are exactly as before.
    EXPECT_EQ(ledger->run("R"), makeSQLiteRun("R", utcDate(2024, 5, 1)));
    EXPECT_EQ(ledger->items("R"), makeItems("R", 2));

    // A run that was never there stays absent.
    EXPECT_THROW(ledger->record(makeSQLiteRun("S", utcDate(2024, 6, 2)), makeItems("S", 4)), LedgerError);
    EXPECT_EQ(ledger->run("S"), std::nullopt);
    EXPECT_TRUE(ledger->items("S").empty());
    // And the connection is usable afterwards.
    ledger->record(makeSQLiteRun("T", utcDate(2024, 6, 3)), makeItems("T", 3));
    EXPECT_EQ(ledger->items("T").size(), 3u);
}

TEST_F(SQLiteImportLedgerTest, FailingCommitRollsBack) {
    SQLiteLedgerOptions options;
    bool failCommit = false;
    options.interceptor = [&](SQLiteStage stage, std::string_view sql) {
        // The failure is switched on only after opening, so the opening's own statements are
        // untouched.
        return failCommit && stage == SQLiteStage::execute && sql == "COMMIT" ? SQLITE_BUSY : SQLITE_OK;
    };
    auto ledger = open(options);
    failCommit = true;
    EXPECT_THROW(ledger->record(makeSQLiteRun("R", utcDate(2024, 5, 1)), makeItems("R", 2)), LedgerError);
    EXPECT_TRUE(log->contains("execute(_:on:) → SQL failed (sqlite 5, database is locked): COMMIT"));
    failCommit = false;
    // Neither the run nor its items remain, so the failed COMMIT was followed by a rollback.
    EXPECT_EQ(ledger->run("R"), std::nullopt);
    EXPECT_TRUE(ledger->items("R").empty());
}

TEST_F(SQLiteImportLedgerTest, FailedBindIsAnErrorNotAStoredNull) {
    SQLiteLedgerOptions options;
    bool failBinds = false;
    options.interceptor = [&](SQLiteStage stage, std::string_view sql) {
        // Each bind on the records insert reports SQLITE_RANGE; the ledger must throw rather than
        // step with an unbound parameter, which SQLite would store as NULL.
        return failBinds && stage == SQLiteStage::bind && sql.starts_with("INSERT INTO records") ? SQLITE_RANGE : SQLITE_OK;
    };
    auto ledger = open(options);
    failBinds = true;
    try {
        ledger->record(makeLedgerRecord("A.JPG", utcDate(2024, 5, 1)));
        FAIL() << "a failed bind went unnoticed";
    } catch (const LedgerError& error) {
        EXPECT_EQ(error.code(), SQLITE_RANGE);
    }
    // The first bind already fails, so the log names parameter 1.
    EXPECT_TRUE(log->contains("prepare(_:bind:) → Could not bind parameter 1 (sqlite 25, "));
    failBinds = false;
    EXPECT_TRUE(ledger->records(kSQLiteCamera, kSQLiteDestination).empty());
}

TEST_F(SQLiteImportLedgerTest, FailedRollbackLeavesNoConnectionInsideTheTransaction) {
    SQLiteLedgerOptions options;
    bool breakRecording = false;
    // Both the item insert and the following ROLLBACK report I/O errors; the ledger is expected to
    // reopen its connection so that no transaction stays open.
    options.interceptor = [&](SQLiteStage stage, std::string_view sql) {
        if (!breakRecording) return SQLITE_OK;
        if (stage == SQLiteStage::step && sql.starts_with("INSERT INTO run_items")) return SQLITE_IOERR;
        if (stage == SQLiteStage::execute && sql == "ROLLBACK") return SQLITE_IOERR;
        return SQLITE_OK;
    };
    auto ledger = open(options);
    breakRecording = true;
    EXPECT_THROW(ledger->record(makeSQLiteRun("R", utcDate(2024, 5, 1)), makeItems("R", 3)), LedgerError);
    breakRecording = false;
    EXPECT_TRUE(log->contains("SQL failed (sqlite 10, disk I/O error): ROLLBACK"));
    EXPECT_TRUE(log->contains("the rollback failed; reopening the ledger"));

    // Nothing of the run was kept, another connection can write at once, and
    // this ledger starts its next transaction normally.
    EXPECT_EQ(ledger->run("R"), std::nullopt);
    {
        // BEGIN IMMEDIATE from another connection succeeds only if the ledger holds no write
        // transaction.
        RawDatabase raw(file());
        EXPECT_EQ(raw.exec("BEGIN IMMEDIATE; INSERT INTO group_scans VALUES ('c', 'd', 'g', 1, 0, 1.0); COMMIT;"),
                  SQLITE_OK)
            << raw.lastError;
    }
    ledger->record(makeSQLiteRun("S", utcDate(2024, 5, 2)), makeItems("S", 2));
    EXPECT_EQ(ledger->items("S").size(), 2u);
    // The ledger sees the other connection's committed group row as well as its own new run.
    EXPECT_EQ(ledger->groupStates("c", "d").size(), 1u);
}

TEST_F(SQLiteImportLedgerTest, BrokenTableFailsQueriesWithTheirLogLine) {
    auto ledger = open();
    {
        RawDatabase raw(file());
        // The table is dropped on another connection, so the ledger's connection first learns of
        // it when it runs a query.
        ASSERT_EQ(raw.exec("DROP TABLE records"), SQLITE_OK);
    }
    try {
        ledger->flaggedRecords(kSQLiteCamera, kSQLiteDestination);
        FAIL() << "a query on a missing table succeeded";
    } catch (const LedgerError& error) {
        // The first query fails after preparing, with SQLITE_ERROR and SQLite's message.
        EXPECT_EQ(error.code(), SQLITE_ERROR);
        EXPECT_EQ(error.message(), "no such table: records");
    }
    // The logged statement is its summary, cut to 80 characters with an ellipsis.
    EXPECT_TRUE(log->contains(
        "query(_:bind:_:) → Query failed (sqlite 1, no such table: records): SELECT filename, "
        "byte_count, capture_date, status, content_hash, external_id, fl…"));
    // Now that the connection knows the table is gone, preparing fails.
    EXPECT_THROW(ledger->lastRunID(kSQLiteCamera, kSQLiteDestination), LedgerError);
    // A short statement is logged whole; the failure is now at prepare, with its own log wording.
    EXPECT_TRUE(log->contains("prepare(_:bind:) → Could not prepare a statement (sqlite 1, no such table: records): "
                              "SELECT run_id FROM records WHERE camera = ? AND destination = ?"));
}

TEST_F(SQLiteImportLedgerTest, GroupStatesRemoveAndNullSettledTime) {
    auto ledger = open();
    // Removing a state that was never saved is not an error.
    ledger->removeGroupState(kSQLiteCamera, kSQLiteDestination, "never-saved");
    ledger->saveGroupState(GroupScanState{kSQLiteCamera, kSQLiteDestination, "100_0501", 12, 3, utcDate(2024, 5, 1)});
    // Saving a group state writes no log line under saveGroupState; reading logs the count of
    // settled folders.
    EXPECT_TRUE(log->matching("saveGroupState").empty());
    ledger->groupStates(kSQLiteCamera, kSQLiteDestination);
    EXPECT_TRUE(log->contains("1 settled folder(s) for " + kSQLiteCamera + " → " + kSQLiteDestination));
    // After removing its only folder, the pair has no group states left.
    ledger->removeGroupState(kSQLiteCamera, kSQLiteDestination, "100_0501");
    EXPECT_TRUE(ledger->groupStates(kSQLiteCamera, kSQLiteDestination).empty());
}

}  // namespace tavo::testing
