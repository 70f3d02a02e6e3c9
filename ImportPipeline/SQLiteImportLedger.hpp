#pragma once

#include "ImportPipeline/LedgerError.hpp"

#include "TavoCore/AssetFingerprint.hpp"
#include "TavoCore/DayKey.hpp"
#include "TavoCore/ImportLedger.hpp"
#include "TavoCore/RunHistory.hpp"

#include "TavoRuntime/Clock.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavo {

// Where a statement is about to reach SQLite; see SQLiteLedgerOptions.
enum class SQLiteStage : std::uint8_t { execute, bind, step };

struct SQLiteLedgerOptions {
    // "Now" for rows whose recorded_at is NULL.
    std::shared_ptr<Clock> clock = Clock::system();
    // Sees every statement at each stage before SQLite does; a non-zero SQLite
    // result code makes that stage fail as if SQLite had answered it. Lets tests
    // break a transaction part way; empty in the application.
    std::function<int(SQLiteStage stage, std::string_view sql)> interceptor;
    // How long a statement waits for another connection's write lock before
    // it fails with "database is locked". Without a wait, a second process (or
    // a tool) holding the file for a moment would make a record fail after its
    // file was already delivered.
    std::chrono::milliseconds busyTimeout{10'000};
};

// The persistent import ledger and run history: one SQLite database
// ("ledger.sqlite") in write-ahead-log mode with the tables records, scans,
// group_scans, runs and run_items. The schema carries no version number: every
// opening creates what is missing and migrates by the presence of columns, and
// every step can be repeated without harm.
//
// Operations run one at a time (a mutex stands in for the actor's executor);
// each prepares, binds, steps and finalizes its statements before returning,
// and every value reaches SQLite through a bound parameter. Failures are logged
// under "ledger" and thrown as LedgerError.
class SQLiteImportLedger final : public ImportLedger, public RunHistory {
public:
    // Given to records written before records carried a run identifier.
    static constexpr std::string_view legacyRunID = "run-legacy";

    // "ledger.sqlite" in the application's folder (the temporary folder's
    // "Pictavo" when that cannot be had); creates the folder when missing.
    static std::filesystem::path defaultFileURL();

    // Opens or creates the database, sets the pragmas, checks the file's pages
    // (a damaged file fails here, not at some later write), creates and
    // migrates the schema. Throws LedgerError; the handle is closed again on
    // failure.
    explicit SQLiteImportLedger(std::filesystem::path fileURL, SQLiteLedgerOptions options = {});
    ~SQLiteImportLedger() override;

    SQLiteImportLedger(const SQLiteImportLedger&) = delete;
    SQLiteImportLedger& operator=(const SQLiteImportLedger&) = delete;

    const std::filesystem::path& fileURL() const { return fileURL_; }

    // ImportLedger
    std::vector<LedgerRecord> records(const std::string& cameraKey, const std::string& destinationKey) override;
    std::vector<LedgerRecord> recordsOfFile(const std::string& cameraKey, const std::string& destinationKey,
                                            const std::string& filename, std::optional<std::int64_t> byteCount) override;
    void record(const LedgerRecord& record) override;
    std::optional<ScanState> scanState(const std::string& cameraKey, const std::string& destinationKey) override;
    void saveScanState(const ScanState& state) override;
    std::vector<GroupScanState> groupStates(const std::string& cameraKey, const std::string& destinationKey) override;
    void saveGroupState(const GroupScanState& state) override;
    void removeGroupState(const std::string& cameraKey, const std::string& destinationKey,
                          const std::string& groupName) override;
    std::vector<LedgerRecord> flaggedRecords(const std::string& cameraKey, const std::string& destinationKey) override;
    std::optional<std::string> lastRunID(const std::string& cameraKey, const std::string& destinationKey) override;
    std::vector<LedgerRecord> records(const std::string& inRun, const std::string& cameraKey,
                                      const std::string& destinationKey) override;

    // RunHistory
    void record(const RunRecord& run, const std::vector<RunItem>& items) override;
    std::vector<RunRecord> runs(std::int64_t limit) override;
    std::optional<RunRecord> run(const std::string& id) override;
    std::vector<RunItem> items(const std::string& ofRun) override;

    // Encodings of the stored form, public for their tests.

    // Upper-cased file name, byte count or "-", whole capture seconds since
    // 1970 (truncated toward zero) or "-", joined by "|": DSC1.ARW|512|100.
    static std::string fingerprintKey(const AssetFingerprint& fingerprint);
    // A compact JSON array of "yyyy-MM-dd" texts in ascending order; NULL for an empty set.
    static std::optional<std::string> encodeExcludedDays(const std::set<DayKey>& days);
    // NULL or anything but a JSON array of strings gives the empty set;
    // strings that are no day are skipped.
    static std::set<DayKey> decodeExcludedDays(const std::optional<std::string>& text);
    // The first non-empty line, trimmed, cut to 80 characters plus "…".
    static std::string statementSummary(std::string_view sql);

private:
    class Connection;
    class Statement;
    struct Value;

    Connection& connection();
    void openConnection(bool logOpening);
    void createSchema();
    void checkIntegrity();
    void execute(std::string_view sql);
    Statement prepare(std::string_view sql, const std::vector<Value>& bind);
    void runStatement(std::string_view sql, const std::vector<Value>& bind);
    void query(std::string_view sql, const std::vector<Value>& bind, const std::function<void(Statement&)>& row);
    void migrate();
    void addFileIndex();
    bool hasColumn(std::string_view column, std::string_view table);
    std::int64_t rowCount(std::string_view table);
    void rollBack(const std::string& runID);
    int intercept(SQLiteStage stage, std::string_view sql) const;

    LedgerRecord readRecord(Statement& row, const std::string& cameraKey, const std::string& destinationKey) const;
    static RunRecord readRun(Statement& row);

    const std::filesystem::path fileURL_;
    SQLiteLedgerOptions options_;
    std::mutex mutex_;
    std::unique_ptr<Connection> connection_;
};

}  // namespace tavo
