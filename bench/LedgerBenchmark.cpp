// How the SQLite ledger reads and writes compare with plain SQLite doing the
// same statements without building records: the ratio is the ledger's own cost.
//
//   bench_ledger [records=100000] [writes=10000]

#include "BenchmarkSupport.hpp"

#include "ImportPipeline/SQLiteImportLedger.hpp"

#include <sqlite3.h>

#include <cstdio>
#include <string>

namespace {

using namespace tavo;

// All records share one camera and destination, so a read by these keys returns every row.
const std::string kCamera = "Vuva|VCE-6700|00:11:22:33:44:55";
const std::string kDestination = "apple.photos|default";

// n makes each record distinct: n = 2500 gives filename prefix + "2500.ARW", 25,002,500 bytes, a
// capture date 1.7e9 + 2500 seconds after 1970, and run "run-2", since every 1000 numbers share a
// run. The prefixes keep filling, ledger writes and raw writes apart by filename.
LedgerRecord makeRecord(std::int64_t n, const std::string& prefix) {
    LedgerRecord record;
    record.cameraKey = kCamera;
    record.destinationKey = kDestination;
    record.fingerprint = AssetFingerprint{prefix + std::to_string(n) + ".ARW", 25'000'000 + n,
                                          dateFromSecondsSince1970(1.7e9 + static_cast<double>(n))};
    record.status = LedgerStatus::imported;
    record.contentHash = std::string(64, 'a');
    record.externalIdentifier = "item-" + std::to_string(n);
    record.recordedAt = dateFromSecondsSince1970(1.71e9 + static_cast<double>(n));
    record.runID = "run-" + std::to_string(n / 1000);
    return record;
}

// SQLITE_OK, SQLITE_DONE and SQLITE_ROW count as success. Any other code prints SQLite's message
// for the connection and ends the process with 1.
void check(int result, sqlite3* db) {
    if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// On a key conflict only the status is updated, so inserting the same fingerprint twice updates
// the row instead of failing.
const char* kInsert =
    "INSERT INTO records (camera, destination, fingerprint_key, filename, byte_count, capture_date, status, "
    "content_hash, external_id, flagged, note, recorded_at, run_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
    "ON CONFLICT (camera, destination, fingerprint_key) DO UPDATE SET status = excluded.status";

// One raw insert of the record, in its own transaction when not inside one.
void rawInsert(sqlite3* db, sqlite3_stmt* statement, const LedgerRecord& r) {
    // The key comes from the ledger's own fingerprintKey, so raw rows look up like rows the ledger
    // writes. The optional fields are dereferenced, so each must be set, and makeRecord sets them
    // all. Status is always bound as "imported", flagged as 0 and note as NULL. SQLITE_TRANSIENT
    // makes SQLite copy each string, which the local key needs.
    const std::string key = SQLiteImportLedger::fingerprintKey(r.fingerprint);
    // The prepared statement is reset and rebound for every record rather than prepared again.
    sqlite3_reset(statement);
    sqlite3_bind_text(statement, 1, r.cameraKey.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, r.destinationKey.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 3, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 4, r.fingerprint.filename.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(statement, 5, *r.fingerprint.byteCount);
    sqlite3_bind_double(statement, 6, secondsSince1970(*r.fingerprint.captureDate));
    sqlite3_bind_text(statement, 7, "imported", -1, SQLITE_STATIC);
    sqlite3_bind_text(statement, 8, r.contentHash->c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 9, r.externalIdentifier->c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(statement, 10, 0);
    sqlite3_bind_null(statement, 11);
    sqlite3_bind_double(statement, 12, secondsSince1970(r.recordedAt));
    sqlite3_bind_text(statement, 13, r.runID->c_str(), -1, SQLITE_TRANSIENT);
    check(sqlite3_step(statement), db);
}

}  // namespace

int main(int argc, char** argv) {
    const std::int64_t recordCount = argc > 1 ? std::stoll(argv[1]) : 100'000;
    const std::int64_t writeCount = argc > 2 ? std::stoll(argv[2]) : 10'000;
    bench::silenceLogging();
    bench::ScratchFolder folder;
    const auto file = folder.path() / "ledger.sqlite";

    // The raw connection opens with SQLITE_OPEN_READWRITE but without SQLITE_OPEN_CREATE, so the
    // file must already exist when sqlite3_open_v2 runs.
    SQLiteImportLedger ledger(file);
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db);
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db, kInsert, -1, &insert, nullptr), db);

    // Fill the table in one transaction; filling is not what is measured.
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    // A single explicit transaction avoids a commit per row while filling.
    for (std::int64_t n = 0; n < recordCount; ++n) rawInsert(db, insert, makeRecord(n, "DSC"));
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);

    std::size_t read = 0;
    // read keeps the row count from the last round for the report.
    const double ledgerRead = bench::medianSecondsOf(5, [&] { read = ledger.records(kCamera, kDestination).size(); });
    // The statement is prepared inside each round, so preparing is part of the plain SQLite time.
    // Only column 0's byte length is read, to touch the data. The run exits with 1 if the row
    // count differs from recordCount or no filename bytes come back.
    const double rawRead = bench::medianSecondsOf(5, [&] {
        sqlite3_stmt* select = nullptr;
        check(sqlite3_prepare_v2(db,
                                 "SELECT filename, byte_count, capture_date, status, content_hash, external_id, flagged, "
                                 "note, recorded_at, run_id FROM records WHERE camera = ? AND destination = ?",
                                 -1, &select, nullptr),
              db);
        sqlite3_bind_text(select, 1, kCamera.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(select, 2, kDestination.c_str(), -1, SQLITE_STATIC);
        std::size_t rows = 0;
        std::size_t bytes = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            ++rows;
            bytes += static_cast<std::size_t>(sqlite3_column_bytes(select, 0));
        }
        sqlite3_finalize(select);
        if (rows != static_cast<std::size_t>(recordCount) || bytes == 0) std::exit(1);
    });
    std::printf("records(cameraKey:destinationKey:) of %zu records: %.1f ms (plain SQLite %.1f ms, ratio %.2f)\n", read,
                ledgerRead * 1e3, rawRead * 1e3, ledgerRead / rawRead);

    // A single timing, not a median: each ledger.record call runs outside any explicit
    // transaction.
    const double ledgerWrites = bench::secondsOf([&] {
        for (std::int64_t n = 0; n < writeCount; ++n) ledger.record(makeRecord(n, "NEW"));
    });
    const double rawWrites = bench::secondsOf([&] {
        // No BEGIN is open here, so each raw insert commits on its own, just like each ledger
        // call.
        for (std::int64_t n = 0; n < writeCount; ++n) rawInsert(db, insert, makeRecord(n, "RAW"));
    });
    // Per-call time is seconds / writeCount * 1e6: 2 s over 10,000 writes gives 200 us each.
    std::printf("%lld single record(_:) calls: %.3f s, %.1f us each (plain SQLite %.1f us each, ratio %.2f)\n",
                static_cast<long long>(writeCount), ledgerWrites, ledgerWrites / static_cast<double>(writeCount) * 1e6,
                rawWrites / static_cast<double>(writeCount) * 1e6, ledgerWrites / rawWrites);

    // The statement is finalized before the connection is closed.
    sqlite3_finalize(insert);
    sqlite3_close_v2(db);
    return 0;
}
