/*
 * Keeps the import ledger and the run history in a SQLite file. The constructor opens the
 * connection with a WAL journal and a busy timeout, runs a quick integrity check, then creates or
 * migrates the schema. After that, each public operation holds mutex_ and goes through prepare,
 * runStatement or query. These bind Values, consult the optional interceptor before each bind and
 * step, log failures and throw LedgerError. Records are keyed per camera and destination by a text
 * key with the filename uppercased and the capture time in whole seconds. record(run, items)
 * writes a run and its items in one transaction, and rollBack makes sure no transaction stays open
 * after a failure.
 */
#include "ImportPipeline/SQLiteImportLedger.hpp"

#include "ImportPipeline/DateDescription.hpp"

#include "TavoLogging/AppLogger.hpp"
#include "TavoLogging/Duration.hpp"

#include "TavoRuntime/ApplicationFolders.hpp"
#include "TavoRuntime/AtomicFile.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

namespace tavo {

namespace {

// A function-local static: built on first use and shared by every ledger in the process.
const AppLogger& ledgerLog() {
    static const AppLogger instance("ledger");
    return instance;
}

// The schema. Stored files depend on these texts; never edit one in place:
// add a column with a migration that tests for its presence instead.
constexpr std::string_view kCreateRecords =
    "CREATE TABLE IF NOT EXISTS records (\n    camera          TEXT NOT NULL,\n    destination     TEXT NOT NULL,\n"
    "    fingerprint_key TEXT NOT NULL,\n    filename        TEXT NOT NULL,\n    byte_count      INTEGER,\n"
    "    capture_date    REAL,\n    status          TEXT NOT NULL,\n    content_hash    TEXT,\n"
    "    external_id     TEXT,\n    flagged         INTEGER NOT NULL DEFAULT 0,\n    note            TEXT,\n"
    "    recorded_at     REAL NOT NULL,\n    run_id          TEXT,\n"
    "    PRIMARY KEY (camera, destination, fingerprint_key)\n)";
// Serves flaggedRecords, which filters on these three columns.
constexpr std::string_view kCreateRecordsFlagged =
    "CREATE INDEX IF NOT EXISTS records_flagged ON records (camera, destination, flagged)";
// Serves lookups of records by run. It is created only after migrate has added run_id to older
// files.
constexpr std::string_view kCreateRecordsRun =
    "CREATE INDEX IF NOT EXISTS records_run ON records (camera, destination, run_id)";
// Added later: a ledger written before it gains it at its next opening (SQLite
// builds it from the rows), and a version without it still reads and writes
// the file, SQLite keeping the index up to date. Lets a run look up the files
// it lists one by one instead of reading every record of the camera.
constexpr std::string_view kCreateRecordsFile =
    "CREATE INDEX IF NOT EXISTS records_file ON records (camera, destination, filename)";
// One row per camera and destination pair; excluded_days holds a JSON array of day descriptions,
// or NULL when the set is empty.
constexpr std::string_view kCreateScans =
    "CREATE TABLE IF NOT EXISTS scans (\n    camera          TEXT NOT NULL,\n    destination     TEXT NOT NULL,\n"
    "    backfill_cutoff REAL,\n    completed_at    REAL,\n    excluded_days   TEXT,\n"
    "    PRIMARY KEY (camera, destination)\n)";
constexpr std::string_view kCreateGroupScans =
    "CREATE TABLE IF NOT EXISTS group_scans (\n    camera          TEXT NOT NULL,\n"
    "    destination     TEXT NOT NULL,\n    group_name      TEXT NOT NULL,\n    item_count      INTEGER NOT NULL,\n"
    "    videos_left_out INTEGER NOT NULL DEFAULT 0,\n    settled_at      REAL NOT NULL,\n"
    "    PRIMARY KEY (camera, destination, group_name)\n)";
// Outcome holds one word, and error holds the failure message only when the outcome is failed.
constexpr std::string_view kCreateRuns =
    "CREATE TABLE IF NOT EXISTS runs (\n    run_id           TEXT PRIMARY KEY,\n    kind             TEXT NOT NULL,\n"
    "    camera           TEXT NOT NULL,\n    camera_name      TEXT NOT NULL,\n    destination      TEXT NOT NULL,\n"
    "    destination_name TEXT NOT NULL,\n    started_at       REAL NOT NULL,\n    finished_at      REAL NOT NULL,\n"
    "    outcome          TEXT NOT NULL,\n    error            TEXT,\n    related_run_id   TEXT,\n"
    "    imported         INTEGER NOT NULL DEFAULT 0,\n    already_present  INTEGER NOT NULL DEFAULT 0,\n"
    "    already_recorded INTEGER NOT NULL DEFAULT 0,\n    excluded         INTEGER NOT NULL DEFAULT 0,\n"
    "    kept             INTEGER NOT NULL DEFAULT 0,\n    removed          INTEGER NOT NULL DEFAULT 0,\n"
    "    warnings         INTEGER NOT NULL DEFAULT 0,\n    failures         INTEGER NOT NULL DEFAULT 0,\n"
    "    bytes            INTEGER NOT NULL DEFAULT 0,\n    stopped_early    INTEGER NOT NULL DEFAULT 0,\n"
    "    power_off        TEXT,\n    power_off_error  TEXT\n)";
constexpr std::string_view kCreateRunsFinished = "CREATE INDEX IF NOT EXISTS runs_finished ON runs (finished_at)";
// Items are keyed by run and sequence, so one run cannot hold two items with the same sequence.
constexpr std::string_view kCreateRunItems =
    "CREATE TABLE IF NOT EXISTS run_items (\n    run_id   TEXT NOT NULL,\n    sequence INTEGER NOT NULL,\n"
    "    kind     TEXT NOT NULL,\n    filename TEXT NOT NULL,\n    message  TEXT NOT NULL,\n"
    "    PRIMARY KEY (run_id, sequence)\n)";

// Column order matters: readRecord reads these by index 0 to 9. The trailing space lets a WHERE
// clause be appended directly.
constexpr std::string_view kRecordColumns =
    "SELECT filename, byte_count, capture_date, status, content_hash, external_id, flagged, note, recorded_at, run_id\n"
    "FROM records ";
// Read by readRun by index 0 to 22; keep both in step when adding a column.
constexpr std::string_view kRunColumns =
    "SELECT run_id, kind, camera, camera_name, destination, destination_name, started_at, finished_at, outcome, error,\n"
    "related_run_id, imported, already_present, already_recorded, excluded, kept, removed, warnings, failures, bytes, "
    "stopped_early,\npower_off, power_off_error FROM runs ";

// Read-write, create if missing, and SQLite's serialized threading mode for this connection.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;  // 0x10006

// Stands in when SQLite hands back no message pointer.
std::string unknownError(const char* message) { return message ? std::string(message) : std::string("unknown error"); }

// Log text only; the stored form is outcomeWord, with the message kept in its own column.
std::string outcomeText(const RunRecord::Outcome& outcome) {
    switch (outcome.caseOf()) {
        case RunRecord::Outcome::Case::finished: return "finished";
        case RunRecord::Outcome::Case::cancelled: return "cancelled";
        case RunRecord::Outcome::Case::failed: return "failed (" + outcome.message() + ")";
    }
    // Reached only if caseOf returns a value outside the enumeration.
    return "finished";
}

// The word stored in the outcome column; readRun maps "cancelled" and "failed" back, and any other
// text back to finished.
std::string_view outcomeWord(const RunRecord::Outcome& outcome) {
    switch (outcome.caseOf()) {
        case RunRecord::Outcome::Case::finished: return "finished";
        case RunRecord::Outcome::Case::cancelled: return "cancelled";
        case RunRecord::Outcome::Case::failed: return "failed";
    }
    return "finished";
}

// Used only in debug log lines about scan states.
std::string scanSummary(const std::optional<Date>& cutoff, const std::optional<Date>& completed, std::size_t days) {
    return "cutoff " + (cutoff ? dateDescription(*cutoff) : std::string("none")) + ", completed " +
           (completed ? dateDescription(*completed) : std::string("never")) + ", " + std::to_string(days) +
           " day(s) left out";
}

// Dates are stored as REAL seconds since 1970; an SQL NULL stays absent both ways.
std::optional<Date> optionalDate(const std::optional<double>& seconds) {
    if (!seconds) return std::nullopt;
    return dateFromSecondsSince1970(*seconds);
}

std::optional<double> optionalSeconds(const std::optional<Date>& date) {
    if (!date) return std::nullopt;
    return secondsSince1970(*date);
}

}  // namespace

// Owns the database handle; closing it rolls back a transaction left open.
class SQLiteImportLedger::Connection {
public:
    explicit Connection(sqlite3* pointer) : pointer(pointer) {}
    ~Connection() { sqlite3_close_v2(pointer); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Fixed for the connection's life; reopening replaces the whole Connection object.
    sqlite3* const pointer;
};

// One bound parameter. Texts are copied in; SQLite copies them again when bound.
struct SQLiteImportLedger::Value {
    enum class Kind : std::uint8_t { text, integer, real, null };

    // Each factory fills only the field its kind reads; the optional ones turn an absent value
    // into SQL NULL.
    static Value text(std::string_view v) { return Value{Kind::text, std::string(v), 0, 0}; }
    static Value optionalText(const std::optional<std::string>& v) { return v ? text(*v) : null(); }
    static Value integer(std::int64_t v) { return Value{Kind::integer, {}, v, 0}; }
    static Value optionalInt(const std::optional<std::int64_t>& v) { return v ? integer(*v) : null(); }
    static Value real(double v) { return Value{Kind::real, {}, 0, v}; }
    static Value optionalDouble(const std::optional<double>& v) { return v ? real(*v) : null(); }
    static Value null() { return Value{Kind::null, {}, 0, 0}; }

    Kind kind;
    std::string textValue;
    std::int64_t intValue;
    double realValue;
};

// A prepared statement, finalized when it goes out of scope.
class SQLiteImportLedger::Statement {
public:
    explicit Statement(sqlite3_stmt* statement) : statement_(statement) {}
    ~Statement() { sqlite3_finalize(statement_); }
    // The moved-from statement is left null, so only one destructor finalizes the handle.
    Statement(Statement&& other) noexcept : statement_(std::exchange(other.statement_, nullptr)) {}
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& operator=(Statement&&) = delete;

    sqlite3_stmt* get() const { return statement_; }

    // Tested first because the numeric column readers return 0 for NULL, which could not be told
    // apart from a stored zero.
    bool isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
    std::optional<std::string> text(int column) const {
        if (isNull(column)) return std::nullopt;
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        const int length = sqlite3_column_bytes(statement_, column);
        // Text is fetched before its byte count, as SQLite's conversion rules require. A null
        // pointer for a non-NULL column reads as empty text.
        return bytes ? std::string(bytes, static_cast<std::size_t>(length)) : std::string();
    }
    std::optional<std::int64_t> integer(int column) const {
        if (isNull(column)) return std::nullopt;
        return sqlite3_column_int64(statement_, column);
    }
    std::optional<double> real(int column) const {
        if (isNull(column)) return std::nullopt;
        return sqlite3_column_double(statement_, column);
    }

private:
    sqlite3_stmt* statement_;
};

// MARK: - Opening

std::filesystem::path SQLiteImportLedger::defaultFileURL() {
    std::filesystem::path folder;
    try {
        folder = ApplicationFolders::orPrivateTemporary(&ApplicationFolders::applicationSupport);
    } catch (const std::exception&) {
        // Nowhere private to keep it: opening fails and the caller keeps it in memory.
        folder = "/nonexistent/Pictavo";
    }
    return folder / "ledger.sqlite";
}

SQLiteImportLedger::SQLiteImportLedger(std::filesystem::path fileURL, SQLiteLedgerOptions options)
    : fileURL_(std::move(fileURL)), options_(std::move(options)) {
    // Defaulted before anything runs, because readRecord falls back to this clock for a missing
    // recorded_at.
    if (!options_.clock) options_.clock = Clock::system();
    const auto start = std::chrono::steady_clock::now();
    // The order matters: open, then check the pages, then create or migrate the schema. Any of
    // these throws LedgerError, and the ledger is then not constructed.
    openConnection(true);
    checkIntegrity();
    createSchema();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // rowCount gives -1 for a table it could not count; that value shows in this line as is.
    TAVO_LOG_INFO(ledgerLog(), "init(fileURL:)",
                  fmt::format("Ledger ready in {}: {} records, {} scans, {} settled folders, {} runs, WAL journal, sqlite {}",
                              logDescription(elapsed), rowCount("records"), rowCount("scans"), rowCount("group_scans"),
                              rowCount("runs"), sqlite3_libversion()));
}

SQLiteImportLedger::~SQLiteImportLedger() = default;

void SQLiteImportLedger::openConnection(bool logOpening) {
    const std::string path = fileURL_.string();
    if (logOpening) {
        std::error_code error;
        // The error_code overload never throws; when existence cannot be determined, the log marks
        // the file as new.
        const bool existed = std::filesystem::exists(fileURL_, error);
        TAVO_LOG_INFO(ledgerLog(), "init(fileURL:)", "Opening ledger at " + path + (existed ? "" : " (new file)"));
    }
    // SQLite would create the file readable by all, and its -wal and -shm
    // files take the database's mode: a new ledger starts as an empty file of
    // the user's own, which SQLite takes for a new database.
    createPrivateFileIfMissing(fileURL_);
    sqlite3* handle = nullptr;
    const int result = sqlite3_open_v2(path.c_str(), &handle, kOpenFlags, nullptr);
    if (result != SQLITE_OK || handle == nullptr) {
        // SQLite can hand back a handle even when opening fails; it is closed here so that it does
        // not leak.
        const std::string message = handle ? unknownError(sqlite3_errmsg(handle)) : std::string("cannot open");
        if (handle) sqlite3_close_v2(handle);
        TAVO_LOG_ERROR(ledgerLog(), "init(fileURL:)",
                       fmt::format("Could not open the ledger at {}: sqlite {}, {}", path, result, message));
        throw LedgerError::sqlite(result, message);
    }
    connection_ = std::make_unique<Connection>(handle);
    // Set before the first statement: switching to WAL needs the lock too.
    sqlite3_busy_timeout(handle, static_cast<int>(options_.busyTimeout.count()));
    // WAL mode is stored in the file, so later openings find it already set.
    execute("PRAGMA journal_mode = WAL");
    // A per-connection setting, so it is applied on every opening, including the reopening after a
    // failed rollback.
    execute("PRAGMA foreign_keys = ON");
}

// A quick check reads every page of every table and index once. A file
// whose pages are damaged must fail here, where the application can fall back
// and say so, not at each later write of a run.
void SQLiteImportLedger::checkIntegrity() {
    // Asks for at most five problem lines; an intact file yields the single row "ok".
    constexpr std::string_view sql = "PRAGMA quick_check(5)";
    std::vector<std::string> problems;
    query(sql, {}, [&](Statement& row) {
        // A NULL row reads as empty text, which counts as a problem too.
        const std::string line = row.text(0).value_or("");
        if (line != "ok") problems.push_back(line);
    });
    if (problems.empty()) return;
    std::string joined;
    // The lines are joined with "; " into one message, for example "a; b" for two problems.
    for (const auto& problem : problems) joined += (joined.empty() ? "" : "; ") + problem;
    const std::string message = "the ledger file is damaged (" + joined + ")";
    TAVO_LOG_ERROR(ledgerLog(), "init(fileURL:)",
                   fmt::format("The ledger at {} failed its integrity check: {}", fileURL_.string(), joined));
    // Reported with SQLITE_CORRUPT, so callers see a corruption code rather than a generic error.
    throw LedgerError::sqlite(SQLITE_CORRUPT, message);
}

void SQLiteImportLedger::createSchema() {
    // records must exist before migrate, which alters it, and migrate must add run_id before
    // records_run indexes that column.
    execute(kCreateRecords);
    execute(kCreateRecordsFlagged);
    migrate();
    execute(kCreateRecordsRun);
    addFileIndex();
    execute(kCreateScans);
    // A file made before this column existed gets it here; its old rows read as NULL, which
    // decodes to no excluded days.
    if (!hasColumn("excluded_days", "scans")) {
        TAVO_LOG_INFO(ledgerLog(), "init(fileURL:)", "Migrating the ledger: adding the excluded_days column to scans");
        execute("ALTER TABLE scans ADD COLUMN excluded_days TEXT");
    }
    execute(kCreateGroupScans);
    // The runs table must exist before its columns are tested, and the finished_at index follows
    // both.
    execute(kCreateRuns);
    // Only power_off is tested: the two columns were always added together.
    if (!hasColumn("power_off", "runs")) {
        TAVO_LOG_INFO(ledgerLog(), "init(fileURL:)", "Migrating the ledger: adding the power_off columns to runs");
        execute("ALTER TABLE runs ADD COLUMN power_off TEXT");
        execute("ALTER TABLE runs ADD COLUMN power_off_error TEXT");
    }
    execute(kCreateRunsFinished);
    execute(kCreateRunItems);
}

// A ledger from before the file-name index gets it here; SQLite builds it from
// the rows in one pass, once.
void SQLiteImportLedger::addFileIndex() {
    // Any row from sqlite_master sets present, so an index of that name found under a different
    // definition also counts.
    bool present = false;
    query("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?", {Value::text("records_file")},
          [&](Statement&) { present = true; });
    if (present) return;
    // Counted only to say in the log how big the build will be; a count of -1 or 0 logs nothing.
    const std::int64_t rows = rowCount("records");
    if (rows > 0) {
        TAVO_LOG_INFO(ledgerLog(), "migrate(on:)",
                      fmt::format("Migrating the ledger: indexing {} records by file name", rows));
    }
    execute(kCreateRecordsFile);
}

// Runs at every opening: rows saved without a run since the last opening join
// the legacy run too.
void SQLiteImportLedger::migrate() {
    // Tested before the update below, which would fail on a file without the column.
    if (!hasColumn("run_id", "records")) {
        TAVO_LOG_INFO(ledgerLog(), "migrate(on:)", "Migrating the ledger: adding the run_id column to records");
        execute("ALTER TABLE records ADD COLUMN run_id TEXT");
    }
    // Every record still without a run takes legacyRunID, including rows written with a null run
    // id since the last opening.
    runStatement("UPDATE records SET run_id = ? WHERE run_id IS NULL", {Value::text(legacyRunID)});
    // Counts the rows changed by the UPDATE just run, since it was the connection's latest change.
    const int changed = sqlite3_changes(connection().pointer);
    if (changed > 0) {
        TAVO_LOG_INFO(ledgerLog(), "migrate(on:)",
                      fmt::format("Migrating the ledger: {} records without a run were given the legacy run id", changed));
    }
}

// MARK: - Statement routines

SQLiteImportLedger::Connection& SQLiteImportLedger::connection() {
    // connection_ is empty only after rollBack's reopening failed; from then on, every operation
    // throws here.
    if (!connection_) {
        // Only after a failed rollback whose reopening failed too.
        TAVO_LOG_ERROR(ledgerLog(), "connection", "The ledger database is not open");
        throw LedgerError::sqlite(SQLITE_MISUSE, "the ledger database is not open");
    }
    return *connection_;
}

int SQLiteImportLedger::intercept(SQLiteStage stage, std::string_view sql) const {
    // Without an interceptor, every stage proceeds. A non-OK code from the interceptor is treated
    // as that stage's failure, without calling SQLite.
    return options_.interceptor ? options_.interceptor(stage, sql) : SQLITE_OK;
}

void SQLiteImportLedger::execute(std::string_view sql) {
    sqlite3* db = connection().pointer;
    // Copied because sqlite3_exec needs NUL-terminated text, which a string_view need not be.
    const std::string text(sql);
    char* error = nullptr;
    int result = intercept(SQLiteStage::execute, sql);
    std::string message;
    if (result != SQLITE_OK) {
        // No SQLite call happened, so the message is SQLite's generic text for the code.
        message = sqlite3_errstr(result);
    } else {
        result = sqlite3_exec(db, text.c_str(), nullptr, nullptr, &error);
        if (result != SQLITE_OK) message = error ? std::string(error) : std::string("unknown");
        // Freed on both paths; SQLite allocates the message only on failure.
        sqlite3_free(error);
    }
    if (result == SQLITE_OK) return;
    TAVO_LOG_ERROR(ledgerLog(), "execute(_:on:)",
                   fmt::format("SQL failed (sqlite {}, {}): {}", result, message, statementSummary(sql)));
    throw LedgerError::sqlite(result, message);
}

SQLiteImportLedger::Statement SQLiteImportLedger::prepare(std::string_view sql, const std::vector<Value>& bind) {
    sqlite3* db = connection().pointer;
    sqlite3_stmt* raw = nullptr;
    // The explicit length lets a non-terminated view be prepared; text after the first statement
    // is ignored.
    const int result = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
    // SQL that is empty or only a comment prepares to a null statement with SQLITE_OK; it is then
    // reported as SQLITE_ERROR.
    if (result != SQLITE_OK || raw == nullptr) {
        sqlite3_finalize(raw);
        const std::string message = unknownError(sqlite3_errmsg(db));
        TAVO_LOG_ERROR(ledgerLog(), "prepare(_:bind:)",
                       fmt::format("Could not prepare a statement (sqlite {}, {}): {}", result, message,
                                   statementSummary(sql)));
        throw LedgerError::sqlite(result == SQLITE_OK ? SQLITE_ERROR : result, message);
    }
    // From here the Statement owns the handle, so each throw below finalizes it.
    Statement statement(raw);
    // A failed bind would otherwise store NULL in its place; it fails the statement instead.
    for (std::size_t i = 0; i < bind.size(); ++i) {
        const Value& value = bind[i];
        // SQLite numbers parameters from 1.
        const int index = static_cast<int>(i + 1);
        // The interceptor is asked once for each parameter, before that parameter is bound.
        int bound = intercept(SQLiteStage::bind, sql);
        const bool injected = bound != SQLITE_OK;
        if (!injected) {
            switch (value.kind) {
                case Value::Kind::text:
                    // The explicit length keeps a NUL inside the text instead of cutting it short.
                    bound = sqlite3_bind_text64(raw, index, value.textValue.data(), value.textValue.size(),
                                                SQLITE_TRANSIENT, SQLITE_UTF8);
                    break;
                case Value::Kind::integer: bound = sqlite3_bind_int64(raw, index, value.intValue); break;
                case Value::Kind::real: bound = sqlite3_bind_double(raw, index, value.realValue); break;
                case Value::Kind::null: bound = sqlite3_bind_null(raw, index); break;
            }
            if (bound == SQLITE_OK) continue;
        }
        // An injected failure takes its text from the code; a real one takes SQLite's message for
        // the connection.
        const std::string message = injected ? std::string(sqlite3_errstr(bound)) : unknownError(sqlite3_errmsg(db));
        TAVO_LOG_ERROR(ledgerLog(), "prepare(_:bind:)",
                       fmt::format("Could not bind parameter {} (sqlite {}, {}): {}", index, bound, message,
                                   statementSummary(sql)));
        throw LedgerError::sqlite(bound, message);
    }
    return statement;
}

void SQLiteImportLedger::runStatement(std::string_view sql, const std::vector<Value>& bind) {
    Statement statement = prepare(sql, bind);
    int result = intercept(SQLiteStage::step, sql);
    std::string message;
    if (result != SQLITE_OK) {
        message = sqlite3_errstr(result);
    } else {
        result = sqlite3_step(statement.get());
        // A statement that yields a row is stepped only once; any further rows are dropped when it
        // is finalized.
        if (result == SQLITE_ROW || result == SQLITE_DONE) return;
        message = unknownError(sqlite3_errmsg(connection().pointer));
    }
    TAVO_LOG_ERROR(ledgerLog(), "run(_:bind:)",
                   fmt::format("Statement failed (sqlite {}, {}): {}", result, message, statementSummary(sql)));
    throw LedgerError::sqlite(result, message);
}

void SQLiteImportLedger::query(std::string_view sql, const std::vector<Value>& bind,
                               const std::function<void(Statement&)>& row) {
    Statement statement = prepare(sql, bind);
    int result = intercept(SQLiteStage::step, sql);
    std::string message;
    if (result == SQLITE_OK) {
        while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) row(statement);
        // Any other code, such as busy after the timeout, throws even if some rows were already
        // delivered. The caller then never returns its partial result.
        if (result == SQLITE_DONE) return;
        message = unknownError(sqlite3_errmsg(connection().pointer));
    } else {
        message = sqlite3_errstr(result);
    }
    TAVO_LOG_ERROR(ledgerLog(), "query(_:bind:_:)",
                   fmt::format("Query failed (sqlite {}, {}): {}", result, message, statementSummary(sql)));
    throw LedgerError::sqlite(result, message);
}

// Table names here are the schema's own constants, never outside input.
bool SQLiteImportLedger::hasColumn(std::string_view column, std::string_view table) {
    sqlite3* db = connection().pointer;
    const std::string sql = "PRAGMA table_info(" + std::string(table) + ")";
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK || raw == nullptr) {
        sqlite3_finalize(raw);
        throw LedgerError::sqlite(SQLITE_ERROR, unknownError(sqlite3_errmsg(db)));
    }
    Statement statement(raw);
    bool found = false;
    int result;
    while ((result = sqlite3_step(raw)) == SQLITE_ROW) {
        // Column 1 of table_info is the column name; the loop runs to the end so that a failing
        // step is still seen below.
        if (statement.text(1).value_or("") == column) found = true;
    }
    // A column test that broke off part way cannot tell that the column is missing.
    if (result != SQLITE_DONE) throw LedgerError::sqlite(result, unknownError(sqlite3_errmsg(db)));
    return found;
}

std::int64_t SQLiteImportLedger::rowCount(std::string_view table) {
    sqlite3* db = connection().pointer;
    const std::string sql = "SELECT COUNT(*) FROM " + std::string(table);
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK || raw == nullptr) {
        sqlite3_finalize(raw);
        // -1 marks a failure here instead of a throw: counts feed only log lines and
        // addFileIndex's decision to log.
        return -1;
    }
    Statement statement(raw);
    if (sqlite3_step(raw) != SQLITE_ROW) return -1;
    return sqlite3_column_int64(raw, 0);
}

// Returns the first non-empty line of the statement, trimmed of spaces and tabs and cut to 80
// characters. For kCreateRecords this gives "CREATE TABLE IF NOT EXISTS records (".
std::string SQLiteImportLedger::statementSummary(std::string_view sql) {
    std::string_view first;
    bool found = false;
    std::size_t start = 0;
    // Scans line by line, with the text's end counting as a line end. When every line is empty,
    // found stays false and the whole text is used, for example "\n\n".
    while (start <= sql.size()) {
        const std::size_t end = std::min(sql.find('\n', start), sql.size());
        if (end > start) {
            first = sql.substr(start, end - start);
            found = true;
            break;
        }
        start = end + 1;
    }
    std::string line;
    if (found) {
        const std::size_t begin = first.find_first_not_of(" \t");
        const std::size_t last = first.find_last_not_of(" \t");
        // A line of only spaces and tabs becomes empty text.
        line = begin == std::string_view::npos ? std::string() : std::string(first.substr(begin, last - begin + 1));
    } else {
        line = std::string(sql);
    }
    // Count characters, not bytes: a cut never splits a UTF-8 sequence.
    std::size_t characters = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Continuation bytes (10xxxxxx) are skipped, so only lead bytes are counted. An
        // 81-character line is cut before the 81st character's lead byte and ends in "…".
        if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) continue;
        if (++characters > 80) return line.substr(0, i) + "…";
    }
    return line;
}

// MARK: - Encodings

std::string SQLiteImportLedger::fingerprintKey(const AssetFingerprint& fingerprint) {
    // Uppercasing makes names that differ only in case share one key, and whole seconds make
    // sub-second capture differences share one too. Example: "img_1.jpg" of 2048 bytes without a
    // capture date gives "IMG_1.JPG|2048|-".
    return uppercased(fingerprint.filename) + "|" +
           (fingerprint.byteCount ? std::to_string(*fingerprint.byteCount) : std::string("-")) + "|" +
           (fingerprint.captureDate ? std::to_string(wholeSecondsSince1970(*fingerprint.captureDate)) : std::string("-"));
}

std::optional<std::string> SQLiteImportLedger::encodeExcludedDays(const std::set<DayKey>& days) {
    // An empty set is stored as NULL, and NULL decodes back to an empty set.
    if (days.empty()) return std::nullopt;
    nlohmann::json array = nlohmann::json::array();
    for (const DayKey& day : days) array.push_back(day.description());  // std::set: ascending day order
    // dump throws on text that is not valid UTF-8; the column is then written as NULL, and the
    // days read back empty.
    try {
        return array.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

std::set<DayKey> SQLiteImportLedger::decodeExcludedDays(const std::optional<std::string>& text) {
    std::set<DayKey> days;
    if (!text) return days;
    // Parsing without exceptions: malformed text yields a discarded value instead of a throw.
    const nlohmann::json parsed = nlohmann::json::parse(*text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) return days;
    // One non-string element rejects the whole array, while strings that DayKey cannot parse are
    // skipped one by one below.
    for (const auto& element : parsed) {
        if (!element.is_string()) return {};
    }
    for (const auto& element : parsed) {
        if (auto day = DayKey::parse(element.get<std::string>())) days.insert(*day);
    }
    return days;
}

// MARK: - Reading rows

LedgerRecord SQLiteImportLedger::readRecord(Statement& row, const std::string& cameraKey,
                                            const std::string& destinationKey) const {
    LedgerRecord record;
    // Camera and destination come from the arguments, because the column list does not select
    // them.
    record.cameraKey = cameraKey;
    record.destinationKey = destinationKey;
    record.fingerprint.filename = row.text(0).value_or("");
    record.fingerprint.byteCount = row.integer(1);
    record.fingerprint.captureDate = optionalDate(row.real(2));
    // An unknown status text reads as imported.
    record.status = ledgerStatusFromRawValue(row.text(3).value_or("")).value_or(LedgerStatus::imported);
    record.contentHash = row.text(4);
    record.externalIdentifier = row.text(5);
    record.flagged = row.integer(6).value_or(0) != 0;
    record.note = row.text(7);
    const auto recordedAt = row.real(8);
    // A NULL recorded_at reads as the clock's current time.
    record.recordedAt = recordedAt ? dateFromSecondsSince1970(*recordedAt) : options_.clock->now();
    record.runID = row.text(9);
    return record;
}

RunRecord SQLiteImportLedger::readRun(Statement& row) {
    const std::string outcomeWord = row.text(8).value_or("");
    RunRecord::Outcome outcome = RunRecord::Outcome::finished();
    if (outcomeWord == "cancelled") outcome = RunRecord::Outcome::cancelled();
    // Only a failed outcome reads the error column; a NULL there becomes "unknown error".
    if (outcomeWord == "failed") outcome = RunRecord::Outcome::failed(row.text(9).value_or("unknown error"));

    // An unknown kind reads as import, and missing start or finish times read as 0 seconds since
    // 1970.
    RunRecord run(row.text(0).value_or(""), runKindFromRawValue(row.text(1).value_or("")).value_or(RunRecord::Kind::import),
                  row.text(2).value_or(""), row.text(3).value_or(""), row.text(4).value_or(""), row.text(5).value_or(""),
                  dateFromSecondsSince1970(row.real(6).value_or(0)), dateFromSecondsSince1970(row.real(7).value_or(0)),
                  std::move(outcome));
    run.relatedRunID = row.text(10);
    run.imported = row.integer(11).value_or(0);
    run.alreadyPresent = row.integer(12).value_or(0);
    run.alreadyRecorded = row.integer(13).value_or(0);
    run.excluded = row.integer(14).value_or(0);
    run.kept = row.integer(15).value_or(0);
    run.removed = row.integer(16).value_or(0);
    run.warnings = row.integer(17).value_or(0);
    run.failures = row.integer(18).value_or(0);
    run.bytesTransferred = row.integer(19).value_or(0);
    run.stoppedEarly = row.integer(20).value_or(0) != 0;
    const std::string powerOff = row.text(21).value_or("");
    // Only the two words that record(run, items) writes are recognized; NULL or any other text
    // leaves cameraPowerOff as the constructor set it.
    if (powerOff == "turnedOff") run.cameraPowerOff = CameraPowerOff::turnedOff();
    if (powerOff == "failed") run.cameraPowerOff = CameraPowerOff::failed(row.text(22).value_or("unknown error"));
    return run;
}

// MARK: - ImportLedger

std::vector<LedgerRecord> SQLiteImportLedger::records(const std::string& cameraKey, const std::string& destinationKey) {
    // Each public operation holds mutex_ for its whole body, so the statement helpers never run on
    // two threads at once.
    std::lock_guard lock(mutex_);
    const auto start = std::chrono::steady_clock::now();
    std::vector<LedgerRecord> result;
    query(std::string(kRecordColumns) + "WHERE camera = ? AND destination = ?",
          {Value::text(cameraKey), Value::text(destinationKey)},
          [&](Statement& row) { result.push_back(readRecord(row, cameraKey, destinationKey)); });
    TAVO_LOG_DEBUG(ledgerLog(), "records(cameraKey:destinationKey:)",
                   fmt::format("Read {} records for {} → {} in {}", result.size(), cameraKey, destinationKey,
                               logDescription(std::chrono::steady_clock::now() - start)));
    return result;
}

std::vector<LedgerRecord> SQLiteImportLedger::recordsOfFile(const std::string& cameraKey, const std::string& destinationKey,
                                                            const std::string& filename,
                                                            std::optional<std::int64_t> byteCount) {
    std::lock_guard lock(mutex_);
    std::vector<LedgerRecord> result;
    // "IS" so that an absent byte count matches only an absent one.
    query(std::string(kRecordColumns) + "WHERE camera = ? AND destination = ? AND filename = ? AND byte_count IS ?",
          {Value::text(cameraKey), Value::text(destinationKey), Value::text(filename),
           Value::optionalInt(byteCount)},
          [&](Statement& row) { result.push_back(readRecord(row, cameraKey, destinationKey)); });
    return result;
}

void SQLiteImportLedger::record(const LedgerRecord& record) {
    std::lock_guard lock(mutex_);
    TAVO_LOG_DEBUG(ledgerLog(), "record(_:)",
                   fmt::format("Recording {} as {}{} for {} → {}, run {}", record.fingerprint.filename,
                               rawValue(record.status), record.flagged ? ", flagged" : "", record.cameraKey,
                               record.destinationKey, record.runID.value_or("none")));
    // An upsert on the fingerprint key. On conflict, filename, byte_count and capture_date keep
    // their first-stored values, so a later spelling in another case never replaces the stored
    // one. A null run id keeps the stored run.
    runStatement(
        "INSERT INTO records (camera, destination, fingerprint_key, filename, byte_count, capture_date,\n"
        "                     status, content_hash, external_id, flagged, note, recorded_at, run_id)\n"
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
        "ON CONFLICT (camera, destination, fingerprint_key) DO UPDATE SET\n"
        "    status = excluded.status, content_hash = excluded.content_hash,\n"
        "    external_id = excluded.external_id, flagged = excluded.flagged,\n"
        "    note = excluded.note, recorded_at = excluded.recorded_at,\n"
        "    run_id = COALESCE(excluded.run_id, records.run_id)",
        {Value::text(record.cameraKey), Value::text(record.destinationKey),
         Value::text(fingerprintKey(record.fingerprint)), Value::text(record.fingerprint.filename),
         Value::optionalInt(record.fingerprint.byteCount),
         Value::optionalDouble(optionalSeconds(record.fingerprint.captureDate)), Value::text(rawValue(record.status)),
         Value::optionalText(record.contentHash), Value::optionalText(record.externalIdentifier),
         Value::integer(record.flagged ? 1 : 0), Value::optionalText(record.note),
         Value::real(secondsSince1970(record.recordedAt)), Value::optionalText(record.runID)});
}

std::optional<ScanState> SQLiteImportLedger::scanState(const std::string& cameraKey, const std::string& destinationKey) {
    std::lock_guard lock(mutex_);
    std::optional<ScanState> result;
    query("SELECT backfill_cutoff, completed_at, excluded_days FROM scans WHERE camera = ? AND destination = ?",
          {Value::text(cameraKey), Value::text(destinationKey)}, [&](Statement& row) {
              // The primary key allows at most one row, so the callback runs at most once.
              result = ScanState{cameraKey, destinationKey, optionalDate(row.real(0)), optionalDate(row.real(1)),
                                 decodeExcludedDays(row.text(2))};
          });
    TAVO_LOG_DEBUG(ledgerLog(), "scanState(cameraKey:destinationKey:)",
                   fmt::format("Scan state for {} → {}: {}", cameraKey, destinationKey,
                               result ? scanSummary(result->backfillCutoff, result->completedAt, result->excludedDays.size())
                                      : std::string("none (first import)")));
    return result;
}

void SQLiteImportLedger::saveScanState(const ScanState& state) {
    std::lock_guard lock(mutex_);
    TAVO_LOG_DEBUG(ledgerLog(), "saveScanState(_:)",
                   fmt::format("Saving scan state for {} → {}: {}", state.cameraKey, state.destinationKey,
                               scanSummary(state.backfillCutoff, state.completedAt, state.excludedDays.size())));
    // Every column is replaced on conflict, including excluded_days, which becomes NULL for an
    // empty set.
    runStatement(
        "INSERT INTO scans (camera, destination, backfill_cutoff, completed_at, excluded_days) VALUES (?, ?, ?, ?, ?)\n"
        "ON CONFLICT (camera, destination) DO UPDATE SET\n"
        "    backfill_cutoff = excluded.backfill_cutoff, completed_at = excluded.completed_at,\n"
        "    excluded_days = excluded.excluded_days",
        {Value::text(state.cameraKey), Value::text(state.destinationKey),
         Value::optionalDouble(optionalSeconds(state.backfillCutoff)),
         Value::optionalDouble(optionalSeconds(state.completedAt)),
         Value::optionalText(encodeExcludedDays(state.excludedDays))});
}

std::vector<GroupScanState> SQLiteImportLedger::groupStates(const std::string& cameraKey,
                                                            const std::string& destinationKey) {
    std::lock_guard lock(mutex_);
    std::vector<GroupScanState> result;
    query("SELECT group_name, item_count, videos_left_out, settled_at FROM group_scans WHERE camera = ? AND destination = ?",
          {Value::text(cameraKey), Value::text(destinationKey)}, [&](Statement& row) {
              auto name = row.text(0);
              // Rows without a group name are skipped rather than failing the read.
              if (!name) return;
              result.push_back(GroupScanState{cameraKey, destinationKey, std::move(*name), row.integer(1).value_or(0),
                                              row.integer(2).value_or(0),
                                              row.real(3) ? dateFromSecondsSince1970(*row.real(3)) : distantPast()});
          });
    TAVO_LOG_DEBUG(ledgerLog(), "groupStates(cameraKey:destinationKey:)",
                   fmt::format("{} settled folder(s) for {} → {}", result.size(), cameraKey, destinationKey));
    return result;
}

void SQLiteImportLedger::saveGroupState(const GroupScanState& state) {
    std::lock_guard lock(mutex_);
    runStatement(
        "INSERT INTO group_scans (camera, destination, group_name, item_count, videos_left_out, settled_at) VALUES (?, ?, "
        "?, ?, ?, ?)\n"
        "ON CONFLICT (camera, destination, group_name) DO UPDATE SET\n"
        "    item_count = excluded.item_count, videos_left_out = excluded.videos_left_out, settled_at = excluded.settled_at",
        {Value::text(state.cameraKey), Value::text(state.destinationKey), Value::text(state.groupName),
         Value::integer(state.itemCount), Value::integer(state.videosLeftOut), Value::real(secondsSince1970(state.settledAt))});
}

void SQLiteImportLedger::removeGroupState(const std::string& cameraKey, const std::string& destinationKey,
                                          const std::string& groupName) {
    std::lock_guard lock(mutex_);
    runStatement("DELETE FROM group_scans WHERE camera = ? AND destination = ? AND group_name = ?",
                 {Value::text(cameraKey), Value::text(destinationKey), Value::text(groupName)});
}

std::vector<LedgerRecord> SQLiteImportLedger::flaggedRecords(const std::string& cameraKey,
                                                             const std::string& destinationKey) {
    std::lock_guard lock(mutex_);
    std::vector<LedgerRecord> result;
    // Oldest first, the same order the in-memory ledger gives.
    query(std::string(kRecordColumns) + "WHERE camera = ? AND destination = ? AND flagged = 1 ORDER BY recorded_at",
          {Value::text(cameraKey), Value::text(destinationKey)},
          [&](Statement& row) { result.push_back(readRecord(row, cameraKey, destinationKey)); });
    TAVO_LOG_DEBUG(ledgerLog(), "flaggedRecords(cameraKey:destinationKey:)",
                   fmt::format("{} flagged records for {} → {}", result.size(), cameraKey, destinationKey));
    return result;
}

std::optional<std::string> SQLiteImportLedger::lastRunID(const std::string& cameraKey, const std::string& destinationKey) {
    std::lock_guard lock(mutex_);
    std::optional<std::string> result;
    // Only the most recently recorded row with a run counts; a tie on recorded_at picks whichever
    // row SQLite returns first.
    query("SELECT run_id FROM records WHERE camera = ? AND destination = ? AND run_id IS NOT NULL\n"
          "ORDER BY recorded_at DESC LIMIT 1",
          {Value::text(cameraKey), Value::text(destinationKey)}, [&](Statement& row) { result = row.text(0); });
    TAVO_LOG_DEBUG(ledgerLog(), "lastRunID(cameraKey:destinationKey:)",
                   fmt::format("Last run for {} → {}: {}", cameraKey, destinationKey, result.value_or("none")));
    return result;
}

std::vector<LedgerRecord> SQLiteImportLedger::records(const std::string& inRun, const std::string& cameraKey,
                                                      const std::string& destinationKey) {
    std::lock_guard lock(mutex_);
    std::vector<LedgerRecord> result;
    // run_id = ? never matches NULL, so records without a run never appear.
    query(std::string(kRecordColumns) + "WHERE camera = ? AND destination = ? AND run_id = ? ORDER BY recorded_at",
          {Value::text(cameraKey), Value::text(destinationKey), Value::text(inRun)},
          [&](Statement& row) { result.push_back(readRecord(row, cameraKey, destinationKey)); });
    TAVO_LOG_DEBUG(ledgerLog(), "records(inRun:cameraKey:destinationKey:)",
                   fmt::format("{} records in run {} for {} → {}", result.size(), inRun, cameraKey, destinationKey));
    return result;
}

// MARK: - RunHistory

void SQLiteImportLedger::record(const RunRecord& run, const std::vector<RunItem>& items) {
    std::lock_guard lock(mutex_);
    TAVO_LOG_INFO(ledgerLog(), "record(_:items:)",
                  fmt::format("Recording run {}: {} of {} → {}, {}, {} items", run.runID, rawValue(run.kind),
                              run.cameraName, run.destinationName, outcomeText(run.outcome), items.size()));
    // IMMEDIATE takes the write lock up front, waiting out another
    // connection's write, instead of failing on the first insert.
    execute("BEGIN IMMEDIATE");
    try {
        std::optional<std::string> powerOffWord;
        std::optional<std::string> powerOffError;
        if (run.cameraPowerOff) {
            const bool failed = run.cameraPowerOff->caseOf() == CameraPowerOff::Case::failed;
            // Stored as a word plus an optional message, the pair readRun maps back.
            powerOffWord = failed ? "failed" : "turnedOff";
            if (failed) powerOffError = run.cameraPowerOff->message();
        }
        runStatement(
            "INSERT INTO runs (run_id, kind, camera, camera_name, destination, destination_name, started_at, finished_at,\n"
            "                  outcome, error, related_run_id, imported, already_present, already_recorded, excluded,\n"
            "                  kept, removed, warnings, failures, bytes, stopped_early, power_off, power_off_error)\n"
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
            "ON CONFLICT (run_id) DO UPDATE SET\n"
            "    kind = excluded.kind, camera = excluded.camera, camera_name = excluded.camera_name,\n"
            "    destination = excluded.destination, destination_name = excluded.destination_name,\n"
            "    started_at = excluded.started_at, finished_at = excluded.finished_at,\n"
            "    outcome = excluded.outcome, error = excluded.error, related_run_id = excluded.related_run_id,\n"
            "    imported = excluded.imported, already_present = excluded.already_present,\n"
            "    already_recorded = excluded.already_recorded, excluded = excluded.excluded,\n"
            "    kept = excluded.kept, removed = excluded.removed, warnings = excluded.warnings,\n"
            "    failures = excluded.failures, bytes = excluded.bytes, stopped_early = excluded.stopped_early,\n"
            "    power_off = excluded.power_off, power_off_error = excluded.power_off_error",
            {Value::text(run.runID), Value::text(rawValue(run.kind)), Value::text(run.cameraKey),
             Value::text(run.cameraName), Value::text(run.destinationKey), Value::text(run.destinationName),
             Value::real(secondsSince1970(run.startedAt)), Value::real(secondsSince1970(run.finishedAt)),
             Value::text(outcomeWord(run.outcome)), Value::optionalText(run.failureMessage()),
             Value::optionalText(run.relatedRunID), Value::integer(run.imported), Value::integer(run.alreadyPresent),
             Value::integer(run.alreadyRecorded), Value::integer(run.excluded), Value::integer(run.kept),
             Value::integer(run.removed), Value::integer(run.warnings), Value::integer(run.failures),
             Value::integer(run.bytesTransferred), Value::integer(run.stoppedEarly ? 1 : 0),
             Value::optionalText(powerOffWord), Value::optionalText(powerOffError)});
        // The old items are deleted first, so recording a run again leaves exactly the items
        // passed this time.
        runStatement("DELETE FROM run_items WHERE run_id = ?", {Value::text(run.runID)});
        // Two items with the same sequence break the primary key; the insert throws, and the whole
        // run is rolled back.
        for (const RunItem& item : items) {
            // Stored under the run being recorded, whatever the item's own runID says.
            runStatement("INSERT INTO run_items (run_id, sequence, kind, filename, message) VALUES (?, ?, ?, ?, ?)",
                         {Value::text(run.runID), Value::integer(item.sequence), Value::text(rawValue(item.kind)),
                          Value::text(item.filename), Value::text(item.message)});
        }
        // A failing COMMIT is caught below like any other statement and rolled back.
        execute("COMMIT");
    } catch (const LedgerError& error) {
        TAVO_LOG_ERROR(ledgerLog(), "record(_:items:)",
                       "Recording run " + run.runID + " failed, rolling back: " + error.errorDescription());
        rollBack(run.runID);
        // Rethrows the original error; rollBack never throws.
        throw;
    }
}

// Ends the transaction whatever happens: when ROLLBACK itself fails and the
// connection is still inside the transaction, the connection is closed (which
// rolls the transaction back) and opened again, so no later operation runs
// inside a transaction that nobody will finish.
void SQLiteImportLedger::rollBack(const std::string& runID) {
    try {
        execute("ROLLBACK");
    } catch (const LedgerError&) {
        // Logged by execute; what matters is whether the transaction is still open.
    }
    // A non-zero autocommit means no transaction is open, so the rollback worked; a missing
    // connection has nothing to end.
    if (!connection_ || sqlite3_get_autocommit(connection_->pointer) != 0) return;
    TAVO_LOG_ERROR(ledgerLog(), "record(_:items:)",
                   "Recording run " + runID + ": the rollback failed; reopening the ledger to end the transaction");
    // Destroying the Connection closes the handle, and closing rolls back the open transaction.
    connection_.reset();
    try {
        // Reopens without the opening log, the integrity check or the schema step; the file was
        // already checked and set up at construction.
        openConnection(false);
    } catch (const LedgerError&) {
        // Logged by openConnection; every later operation fails with a clear error.
        connection_.reset();
    }
}

std::vector<RunRecord> SQLiteImportLedger::runs(std::int64_t limit) {
    std::lock_guard lock(mutex_);
    std::vector<RunRecord> result;
    // SQLite reads a negative LIMIT as no limit and 0 as no rows, the same as the in-memory
    // ledger.
    query(std::string(kRunColumns) + "ORDER BY finished_at DESC LIMIT ?", {Value::integer(limit)},
          [&](Statement& row) { result.push_back(readRun(row)); });
    TAVO_LOG_DEBUG(ledgerLog(), "runs(limit:)", fmt::format("Read {} runs (limit {})", result.size(), limit));
    return result;
}

std::optional<RunRecord> SQLiteImportLedger::run(const std::string& id) {
    std::lock_guard lock(mutex_);
    std::optional<RunRecord> result;
    // run_id is the primary key, so the callback runs at most once.
    query(std::string(kRunColumns) + "WHERE run_id = ?", {Value::text(id)}, [&](Statement& row) { result = readRun(row); });
    return result;
}

std::vector<RunItem> SQLiteImportLedger::items(const std::string& ofRun) {
    std::lock_guard lock(mutex_);
    std::vector<RunItem> result;
    query("SELECT sequence, kind, filename, message FROM run_items WHERE run_id = ? ORDER BY sequence",
          {Value::text(ofRun)}, [&](Statement& row) {
              const auto sequence = row.integer(0);
              const auto kind = runItemKindFromRawValue(row.text(1).value_or(""));
              // Rows whose sequence is NULL or whose kind text is unknown are skipped rather than
              // failing the read.
              if (!sequence || !kind) return;
              // Each item is given the requested run id.
              result.push_back(RunItem{ofRun, *sequence, *kind, row.text(2).value_or(""), row.text(3).value_or("")});
          });
    return result;
}

}  // namespace tavo
