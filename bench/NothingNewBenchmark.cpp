// The cost of a sync that finds nothing new: a card of 10,000 files in 100
// day folders, every one already in a ledger of 100,000 records, against the
// bare listing of the same card (every folder and every file read once).
//
//   bench_nothing_new [folders=100] [filesPerFolder=100] [ledgerRecords=100000]

#include "BenchmarkSupport.hpp"

#include "ImportPipeline/ImportCoordinator.hpp"
#include "ImportPipeline/SQLiteImportLedger.hpp"

#include "tests/support/FakeCameraSource.hpp"
#include "tests/support/FakeImportDestination.hpp"
#include "tests/support/TestValues.hpp"

#include <sqlite3.h>

#include <cstdio>
#include <string>

namespace {

using namespace tavo;
using namespace tavo::testing;

void check(int result, sqlite3* db) {
    if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

const char* kInsert =
    "INSERT INTO records (camera, destination, fingerprint_key, filename, byte_count, capture_date, status, "
    "content_hash, external_id, flagged, note, recorded_at, run_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

void insert(sqlite3* db, sqlite3_stmt* statement, const std::string& camera, const std::string& destination,
            const AssetFingerprint& fingerprint, std::int64_t n) {
    const std::string key = SQLiteImportLedger::fingerprintKey(fingerprint);
    const std::string identifier = "item-" + std::to_string(n);
    sqlite3_reset(statement);
    sqlite3_bind_text(statement, 1, camera.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, destination.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 3, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 4, fingerprint.filename.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(statement, 5, *fingerprint.byteCount);
    sqlite3_bind_double(statement, 6, secondsSince1970(*fingerprint.captureDate));
    sqlite3_bind_text(statement, 7, "imported", -1, SQLITE_STATIC);
    sqlite3_bind_text(statement, 8, std::string(64, 'a').c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 9, identifier.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(statement, 10, 0);
    sqlite3_bind_null(statement, 11);
    sqlite3_bind_double(statement, 12, 1.71e9);
    sqlite3_bind_text(statement, 13, "run-0", -1, SQLITE_STATIC);
    check(sqlite3_step(statement), db);
}

// Reads the card as a run would have to at the least: every folder, every file.
std::size_t bareListing(FakeCameraSource& source) {
    std::size_t files = 0;
    for (const auto& group : source.assetGroups({})) {
        auto stream = source.assets(group, AssetOrder::newestFirst);
        while (stream.next()) ++files;
    }
    return files;
}

std::size_t runToEnd(const std::shared_ptr<FakeCameraSource>& source, const std::shared_ptr<ImportDestination>& destination,
                     const std::shared_ptr<ImportLedger>& ledger, const StagingArea& staging, ImportRunOptions options) {
    ImportCoordinator coordinator(source, destination, ledger, staging, options);
    auto stream = coordinator.run();
    std::size_t events = 0;
    while (auto event = stream.next()) {
        ++events;
        if (const auto* finished = event->getIf<ImportEvent::Finished>(); finished && !finished->report.imported.empty()) {
            std::fprintf(stderr, "the card was not fully recorded\n");
            std::exit(1);
        }
    }
    return events;
}

}  // namespace

int main(int argc, char** argv) {
    const std::int64_t folderCount = argc > 1 ? std::stoll(argv[1]) : 100;
    const std::int64_t filesPerFolder = argc > 2 ? std::stoll(argv[2]) : 100;
    const std::int64_t ledgerRecords = argc > 3 ? std::stoll(argv[3]) : 100'000;
    bench::silenceLogging();
    bench::ScratchFolder folder;

    auto source = std::make_shared<FakeCameraSource>(makeCameraConfiguration());
    auto destination = std::make_shared<FakeImportDestination>();
    auto ledger = std::make_shared<SQLiteImportLedger>(folder.path() / "ledger.sqlite");
    const StagingArea staging(folder.path() / "Staging");
    const std::string camera = source->configuration().identity.ledgerKey();
    const std::string destinationKey = destination->ledgerKey();

    sqlite3* db = nullptr;
    check(sqlite3_open_v2((folder.path() / "ledger.sqlite").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db);
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(db, kInsert, -1, &statement, nullptr), db);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    std::int64_t written = 0;
    const Date firstDay = DayKey{2024, 1, 1}.date();
    for (std::int64_t f = 0; f < folderCount; ++f) {
        const Date day = firstDay + std::chrono::hours(24 * f);
        const AssetGroup group{AssetGroup::ID{"folder-" + std::to_string(f)}, "DAY" + std::to_string(f), day, filesPerFolder};
        std::vector<CameraAsset> assets;
        for (std::int64_t i = 0; i < filesPerFolder; ++i) {
            assets.push_back(makeAsset("DSC" + std::to_string(f * filesPerFolder + i) + ".JPG", group, 4'000'000,
                                       day + std::chrono::seconds(i)));
            insert(db, statement, camera, destinationKey, assets.back().fingerprint(), written++);
        }
        source->addGroup(group, std::move(assets));
    }
    for (; written < ledgerRecords; ++written) {
        insert(db, statement, camera, destinationKey,
               AssetFingerprint{"OLD" + std::to_string(written) + ".JPG", 1000, dateFromSecondsSince1970(1.6e9)}, written);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_finalize(statement);
    sqlite3_close_v2(db);
    source->connect(CameraEndpoint::network("192.0.2.10"), {});

    // A deep scan settles every folder and saves the scan state; every file is already known.
    ImportRunOptions settle;
    settle.selection = ImportSelection::everything();
    settle.deepScan = true;
    runToEnd(source, destination, ledger, staging, settle);

    std::size_t listed = 0;
    const double listing = bench::medianSecondsOf(5, [&] { listed = bareListing(*source); });
    std::size_t events = 0;
    const double sync = bench::medianSecondsOf(5, [&] { events = runToEnd(source, destination, ledger, staging, {}); });
    ImportRunOptions deep;
    deep.deepScan = true;
    std::size_t deepEvents = 0;
    const double deepScan = bench::medianSecondsOf(5, [&] { deepEvents = runToEnd(source, destination, ledger, staging, deep); });

    std::printf("bare listing of %zu files in %lld folders: %.1f ms\n", listed, static_cast<long long>(folderCount),
                listing * 1e3);
    std::printf("nothing-new sync against a %lld-record ledger: %.1f ms, %zu events (ratio to the bare listing %.2f)\n",
                static_cast<long long>(ledgerRecords), sync * 1e3, events, sync / listing);
    std::printf("nothing-new deep scan: %.1f ms, %zu events (ratio to the bare listing %.2f)\n", deepScan * 1e3, deepEvents,
                deepScan / listing);
    return 0;
}
