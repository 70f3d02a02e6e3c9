// The cost of a sync that finds nothing new, on the real road: the simulated
// camera over SSH with a card of 10,000 files in 100 day folders, the camera
// session, the SDK core and our network plug-in, a SQLite ledger of 100,000
// records that knows every file of the card. Set against a full listing of
// the same card through the same session (every folder, every file's
// details). Prints the time and the camera requests of each; nothing here is
// asserted.
//
//   bench_nothing_new [--folders N] [--per-folder N] [--ledger N]

#include "BenchmarkSupport.hpp"

#include "FolderDestination/FolderDestinationProvider.hpp"
#include "ImportPipeline/ImportCoordinator.hpp"
#include "ImportPipeline/SQLiteImportLedger.hpp"
#include "ImportPipeline/StagingArea.hpp"
#include "VuvaCameraRemote/DZSDKLibrary.hpp"
#include "VuvaCameraRemote/DZSDKLinkedFunctions.hpp"
#include "VuvaCameraRemote/VuvaCameraRemoteProvider.hpp"
#include "VuvaCameraRemote/VuvaSDKSupport.hpp"
#include "bench/support/CameraLinkLegs.hpp"
#include "tools/camera-sim/testing/SimulatorProcess.hpp"

#include <sqlite3.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace tavo;
using camsim::testing::SimulatorProcess;

// User name the simulator is started with and the camera session logs in as.
constexpr const char* kUser = "admin";
// Port 22 of a loopback address of its own, where the camera session looks.
constexpr const char* kCameraAddress = "127.0.0.28";

// The camera requests the session makes, counted at the SDK core's interface.
struct RequestCounts {
    // One snapshot of the three request counters, taken and zeroed together by takeCounts.
    long folderLists = 0;
    long handleLists = 0;
    long detailRequests = 0;
    // Sum of the three kinds, printed as the request total of a leg.
    long total() const { return folderLists + handleLists + detailRequests; }
};

// Running counters bumped by the counted wrappers below; atomic so takeCounts can read and zero
// each one in a single exchange.
std::atomic<long> folderLists{0};
std::atomic<long> handleLists{0};
std::atomic<long> detailRequests{0};
// The real SDK function table; main fills it before installing the counted copy, and every wrapper
// forwards to it, so it must be set before any wrapped call runs.
DZSDKFunctions linked;

// Counts the call before forwarding, so a request that fails is counted too.
DZSDK::DzError countedFolderList(DZSDK::DzDeviceHandle device, DZSDK::DzMtpFolderInfo** folders, std::uint32_t* count) {
    ++folderLists;
    return linked.GetDateFolderList(device, folders, count);
}
DZSDK::DzError countedHandleList(DZSDK::DzDeviceHandle device, std::uint32_t folder, std::uint32_t** handles,
                                 std::uint32_t* count) {
    ++handleLists;
    return linked.GetContentsHandleList(device, folder, handles, count);
}
DZSDK::DzError countedDetails(DZSDK::DzDeviceHandle device, std::uint32_t content, DZSDK::DzMtpContentsInfo* info) {
    ++detailRequests;
    return linked.GetContentsDetailInfo(device, content, info);
}

// Each counter is read and reset in one step, so every call returns only the requests made since
// the previous call; main uses this both to measure and to discard the requests of connecting and
// settling.
RequestCounts takeCounts() {
    return RequestCounts{folderLists.exchange(0), handleLists.exchange(0), detailRequests.exchange(0)};
}

// Every folder and every file of the card, as a run that knew nothing would read it.
std::vector<CameraAsset> fullListing(CameraSource& source) {
    std::vector<CameraAsset> assets;
    // An empty argument asks for every group of the card.
    for (const auto& group : source.assetGroups({})) {
        auto stream = source.assets(group, AssetOrder::newestFirst);
        while (auto asset = stream.next()) assets.push_back(std::move(*asset));
    }
    return assets;
}

// Any result other than OK, DONE or ROW ends the benchmark with status 1 after printing SQLite's
// last error for this connection.
void check(int result, sqlite3* db) {
    if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW) {
        std::fprintf(stderr, "bench_nothing_new: sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// Thirteen columns, bound by position in fillLedger's insert lambda.
const char* kInsert =
    "INSERT INTO records (camera, destination, fingerprint_key, filename, byte_count, capture_date, status, "
    "content_hash, external_id, flagged, note, recorded_at, run_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// The ledger knows every listed file, plus older records up to `records`.
void fillLedger(const std::filesystem::path& file, const std::string& camera, const std::string& destination,
                const std::vector<CameraAsset>& card, std::int64_t records) {
    // Opened read-write without SQLITE_OPEN_CREATE, so the file must already exist; main
    // constructs the SQLiteImportLedger on the same path first.
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db);
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(db, kInsert, -1, &statement, nullptr), db);
    // All inserts share one transaction and are committed once at the end rather than one commit
    // per row.
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    const std::string hash(64, 'a');
    // Writes one record for a fingerprint; n numbers its external identifier as item-n.
    auto insert = [&](const AssetFingerprint& fingerprint, std::int64_t n) {
        // The key comes from the ledger's own function, so a later run looking up a card file
        // finds this record.
        const std::string key = SQLiteImportLedger::fingerprintKey(fingerprint);
        const std::string identifier = "item-" + std::to_string(n);
        // Reset lets the one prepared statement run again with fresh bindings.
        sqlite3_reset(statement);
        sqlite3_bind_text(statement, 1, camera.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 2, destination.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 3, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 4, fingerprint.filename.c_str(), -1, SQLITE_TRANSIENT);
        // A fingerprint without a byte count or capture date is stored with NULL in that column.
        if (fingerprint.byteCount) sqlite3_bind_int64(statement, 5, *fingerprint.byteCount);
        else sqlite3_bind_null(statement, 5);
        if (fingerprint.captureDate) sqlite3_bind_double(statement, 6, secondsSince1970(*fingerprint.captureDate));
        else sqlite3_bind_null(statement, 6);
        // Every record carries the imported status, the same 64-character content_hash, a zero
        // flag, no note, a fixed recorded_at and run-0.
        sqlite3_bind_text(statement, 7, "imported", -1, SQLITE_STATIC);
        sqlite3_bind_text(statement, 8, hash.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 9, identifier.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(statement, 10, 0);
        sqlite3_bind_null(statement, 11);
        sqlite3_bind_double(statement, 12, 1.71e9);
        sqlite3_bind_text(statement, 13, "run-0", -1, SQLITE_STATIC);
        check(sqlite3_step(statement), db);
    };
    // Counts records written so far and numbers them; card files take 0 to card size minus one.
    std::int64_t written = 0;
    for (const auto& asset : card) insert(asset.fingerprint(), written++);
    // Filler records only fill the gap: a card of 10,000 and records of 100,000 add 90,000 records
    // OLD10000.JPG to OLD99999.JPG, and a ledger size at or below the card adds none, so the
    // ledger holds the larger of the two, as main prints.
    for (; written < records; ++written)
        insert(AssetFingerprint{"OLD" + std::to_string(written) + ".JPG", 1000, dateFromSecondsSince1970(1.6e9)}, written);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_finalize(statement);
    sqlite3_close_v2(db);
}

// A run to its end; false when it imported anything or failed.
bool runToEnd(const std::shared_ptr<CameraSource>& source, const std::shared_ptr<ImportDestination>& destination,
              const std::shared_ptr<ImportLedger>& ledger, const StagingArea& staging, ImportRunOptions options) {
    // Drains the coordinator's event stream; a Finished event whose report lists imported files
    // marks the run as not nothing-new, and a stream with no Finished event still counts as
    // nothing new.
    ImportCoordinator coordinator(source, destination, ledger, staging, options);
    auto stream = coordinator.run();
    bool nothingNew = true;
    try {
        while (auto event = stream.next()) {
            if (const auto* finished = event->getIf<ImportEvent::Finished>(); finished && !finished->report.imported.empty())
                nothingNew = false;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_nothing_new: the run failed: %s\n", error.what());
        return false;
    }
    return nothingNew;
}

// Up to seven digits keeps stoll inside its range; empty text, other characters and zero end the
// benchmark with status 2.
std::int64_t numberArgument(const char* text, const char* name) {
    const std::string value = text;
    if (value.empty() || value.size() > 7 || value.find_first_not_of("0123456789") != std::string::npos ||
        std::stoll(value) == 0) {
        std::fprintf(stderr, "bench_nothing_new: %s takes a number from 1 to 9999999\n", name);
        std::exit(2);
    }
    return std::stoll(value);
}

// Per-folder figure divides detail requests by the folder count, which numberArgument keeps at 1
// or more: 10,000 detail requests over 100 folders print 100.0.
void printCounts(const char* what, double seconds, const RequestCounts& counts, std::int64_t folders) {
    std::printf("  %-34s %9.1f ms  %6ld requests (%ld folder lists, %ld handle lists, %ld detail requests, %.1f per folder)\n",
                what, seconds * 1e3, counts.total(), counts.folderLists, counts.handleLists, counts.detailRequests,
                static_cast<double>(counts.detailRequests) / static_cast<double>(folders));
}

}  // namespace

// Defaults give a card of 10,000 files in 100 day folders and a ledger of 100,000 records.
int main(int argc, char** argv) {
    std::int64_t folders = 100;
    std::int64_t perFolder = 100;
    std::int64_t ledgerRecords = 100'000;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A flag without a following value falls to the usage branch.
        if (arg == "--folders" && i + 1 < argc) folders = numberArgument(argv[++i], "--folders");
        else if (arg == "--per-folder" && i + 1 < argc) perFolder = numberArgument(argv[++i], "--per-folder");
        else if (arg == "--ledger" && i + 1 < argc) ledgerRecords = numberArgument(argv[++i], "--ledger");
        else {
            std::fprintf(stderr, "usage: bench_nothing_new [--folders N] [--per-folder N] [--ledger N]\n"
                                 "  100 day folders of 100 files and a ledger of 100,000 records by default\n");
            // Help exits with 0; any other unknown or incomplete argument exits with 2.
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
    }
    tavo::bench::silenceLogging();
    tavo::bench::ScratchFolder scratch;
    const std::filesystem::path root = scratch.path();
    const std::string password = ::bench::freshPassword();
    std::printf("card: %lld files in %lld day folders, ledger of %lld records, simulated camera on %s over SSH\n",
                static_cast<long long>(folders * perFolder), static_cast<long long>(folders),
                static_cast<long long>(std::max(ledgerRecords, folders * perFolder)), kCameraAddress);

    // The simulator generates folders times perFolder files of 4096 bytes at perFolder a day, one
    // day folder per folder asked for, with its state under the scratch folder.
    SimulatorProcess sim(VUVA_CAMERA_SIM_PATH,
                         {"--generate", std::to_string(folders * perFolder), "--files-per-day", std::to_string(perFolder),
                          "--file-size", "4096", "--state", (root / "state").string(), "--address", kCameraAddress,
                          "--ssh-port", "22", "--user", kUser},
                         password);
    if (!sim.ready()) {
        std::fprintf(stderr, "bench_nothing_new: the simulated camera could not serve %s:22: %s\n", kCameraAddress,
                     sim.readyLine().c_str());
        return 1;
    }
    // Configuration is pointed into the scratch folder before the SDK and session are used.
    std::filesystem::create_directories(root / "config");
    std::filesystem::create_directories(root / "Library");
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    // The real functions are loaded first so the wrappers have something to forward to; the copy
    // swaps in the three counted calls and is installed before the provider makes a source, so the
    // session's listing requests pass through the counters.
    linked = DZSDKLinkedFunctions();
    DZSDKFunctions counted = linked;
    counted.GetDateFolderList = &countedFolderList;
    counted.GetContentsHandleList = &countedHandleList;
    counted.GetContentsDetailInfo = &countedDetails;
    DZSDKLibrary::setFunctions(counted);

    int status = 0;
    {
        auto provider = std::make_shared<VuvaCameraRemoteProvider>();
        const auto configuration = VuvaCameraRemoteProvider::makeConfiguration(
            std::string("Bench"), "VCE-7M4", *MACAddress::parse("02:00:5E:10:00:28"), std::string(kCameraAddress),
            CameraCredentials{std::string(kUser), password, sim.fingerprint()});
        const std::shared_ptr<CameraSource> source = provider->makeSource(configuration);
        const FolderDestinationProvider folderProvider;
        const std::shared_ptr<ImportDestination> destination =
            folderProvider.makeDestination(folderProvider.configuration(root / "Library"));
        try {
            source->connect(CameraEndpoint::network(kCameraAddress), {});
            // Discards whatever requests connecting made.
            takeCounts();

            std::vector<CameraAsset> card;
            // Each of the three timed listings refills card, so the ledger is filled from the last
            // one.
            const double listing = tavo::bench::medianSecondsOf(3, [&] { card = fullListing(*source); });
            RequestCounts listingCounts = takeCounts();
            // The counts gathered over three listings are divided by 3 to give one listing's.
            listingCounts = {listingCounts.folderLists / 3, listingCounts.handleLists / 3, listingCounts.detailRequests / 3};

            auto ledger = std::make_shared<SQLiteImportLedger>(root / "ledger.sqlite");
            // Records are keyed by this camera's and this destination's ledger keys, so the runs
            // below find them.
            fillLedger(root / "ledger.sqlite", source->configuration().identity.ledgerKey(), destination->ledgerKey(), card,
                       ledgerRecords);
            const StagingArea staging(root / "Staging");
            // The first import of everything settles every folder; every file is already known.
            ImportRunOptions settle;
            settle.selection = ImportSelection::everything();
            settle.deepScan = true;
            if (!runToEnd(source, destination, ledger, staging, settle)) {
                std::fprintf(stderr, "bench_nothing_new: the settling run imported files the ledger should know\n");
                status = 1;
            } else {
                // Drops the settling run's requests so only the three syncs are counted.
                takeCounts();
                bool clean = true;
                const double sync =
                    tavo::bench::medianSecondsOf(3, [&] { clean = runToEnd(source, destination, ledger, staging, {}) && clean; });
                RequestCounts syncCounts = takeCounts();
                syncCounts = {syncCounts.folderLists / 3, syncCounts.handleLists / 3, syncCounts.detailRequests / 3};
                printCounts("full listing through the session", listing, listingCounts, folders);
                printCounts("nothing-new sync", sync, syncCounts, folders);
                std::printf("  %-34s %9.3f  (time of the nothing-new sync / the full listing's)\n", "ratio", sync / listing);
                // Times and counts are still printed before a bad sync is reported.
                if (!clean) {
                    std::fprintf(stderr, "bench_nothing_new: a nothing-new sync imported files or failed\n");
                    status = 1;
                }
            }
            // Reached only when nothing above threw.
            source->disconnect();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "bench_nothing_new: %s\n", error.what());
            status = 1;
        }
    }
    run([] { DZSDKLibrary::shutdown(); });
    return status;
}
