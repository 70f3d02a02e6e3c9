// The import road benchmark: a generated card imported by the sync engine
// through the coordinator, the SQLite ledger, the camera session, the SDK core
// and our network plug-in into a folder, set against raw bytes through an SSH
// channel of the same simulated camera and against gphoto2 on the same card.
// Prints wall times, MiB/s and the ratios. Nothing here is asserted.

#include <libssh/libssh.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "FolderDestination/FolderDestinationProvider.hpp"
#include "ImportPipeline/ImportRunOptions.hpp"
#include "ImportPipeline/SQLiteImportLedger.hpp"
#include "ImportPipeline/StagingArea.hpp"
#include "TavoCore/CameraLocator.hpp"
#include "TavoService/CameraStore.hpp"
#include "TavoService/ConfiguredCamera.hpp"
#include "TavoService/InMemoryCredentialStore.hpp"
#include "TavoService/PresencePolicy.hpp"
#include "TavoService/SyncEngine.hpp"
#include "VuvaCameraRemote/DZSDKLibrary.hpp"
#include "VuvaCameraRemote/DZSDKLinkedFunctions.hpp"
#include "VuvaCameraRemote/VuvaCameraRemoteProvider.hpp"
#include "VuvaCameraRemote/VuvaSDKSupport.hpp"
#include "bench/support/CameraLinkLegs.hpp"
#include "tools/camera-sim/testing/SimulatorProcess.hpp"

namespace fs = std::filesystem;
using camsim::testing::SimulatorProcess;
using WallClock = std::chrono::steady_clock;

namespace {

using bench::FolderTotals;
using bench::Leg;
using bench::folderTotals;
using bench::kMiB;
using bench::kPlainPtpIpPort;
using bench::kRawStreamPort;

// User name the simulator is started with and the engine's camera logs in as.
constexpr const char* kUser = "admin";
// The camera session speaks to port 22 of the camera's address; a loopback
// address of its own keeps the host's sshd out of the way.
constexpr const char* kCameraAddress = "127.0.0.3";
// Default card size in files; with four a day that makes five day folders.
constexpr std::uint64_t kDefaultFiles = 20;
constexpr std::uint64_t kFilesPerDay = 4;  // five day folders of the default card

// The simulated camera is where its configuration says.
class LastKnownLocator final : public tavo::CameraLocator {
public:
    // Ignores the MAC address and stop token and hands back the configured endpoint, so the engine
    // connects straight to the simulator's address.
    std::optional<tavo::CameraEndpoint> locate(const tavo::MACAddress&,
                                               const std::optional<tavo::CameraEndpoint>& lastKnown,
                                               std::stop_token) override {
        return lastKnown;
    }
};

// Takes every event of the stream; returns an empty text when it ends normally, or the error's
// message when it throws.
std::string drain(tavo::AsyncStream<tavo::ImportEvent> stream) {
    try {
        while (stream.next()) {
        }
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "an unknown error";
    }
    return {};
}

// Seconds are set only when the import ran without error and the library holds exactly the card's
// files and bytes; otherwise the note says why.
Leg importThroughTheRoad(const SimulatorProcess& sim, const std::string& password, const fs::path& root,
                         std::uint64_t files, std::uint64_t cardBytes) {
    using namespace tavo;
    Leg leg{"sync engine to a folder", std::nullopt, ""};
    const fs::path library = root / "Library";
    fs::create_directories(root / "config");
    fs::create_directories(library);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    useLinkedSDK();

    auto ledger = std::make_shared<SQLiteImportLedger>(root / "ledger.sqlite");
    auto folders = std::make_shared<FolderDestinationProvider>();
    // No stored camera file is used; credentials stay in memory.
    auto store = std::make_shared<CameraStore>(std::nullopt, std::make_shared<InMemoryCredentialStore>());
    auto provider = std::make_shared<VuvaCameraRemoteProvider>();
    // The one SQLite ledger is passed in both ledger positions, and the default destination is a
    // folder at the library path.
    auto engine = std::make_unique<SyncEngine>(
        store, ledger, ledger, StagingArea(root / "Staging"), CameraSourceRegistry({provider}),
        ImportDestinationRegistry({folders}), std::make_shared<DestinationStore>(std::nullopt),
        folders->configuration(library), std::make_shared<LastKnownLocator>(), PresencePolicy{});
    engine->setEnabled(true);

    const auto camera = VuvaCameraRemoteProvider::makeConfiguration(
        std::string("Bench"), "VCE-7M4", *MACAddress::parse("02:00:5E:10:00:01"), std::string(kCameraAddress),
        CameraCredentials{std::string(kUser), password, sim.fingerprint()});
    // The engine can only connect to a camera it finds in the store.
    store->add(ConfiguredCamera{camera, SyncSettings{}, Date{}});
    ImportRunOptions options;
    options.selection = ImportSelection::everything();

    try {
        engine->connect(camera.id);
        // Only the import is timed; connecting and disconnecting fall outside it.
        const auto start = WallClock::now();
        const std::string failure = drain(engine->runImport(camera.id, options));
        const double seconds = std::chrono::duration<double>(WallClock::now() - start).count();
        engine->disconnect(camera.id);
        const FolderTotals imported = folderTotals(library);
        if (!failure.empty()) {
            leg.note = "the import failed: " + failure;
        } else if (imported.files != files || imported.bytes != cardBytes) {
            leg.note = "imported " + std::to_string(imported.files) + " files of " + std::to_string(imported.bytes) +
                       " bytes, not the card's " + std::to_string(files) + " of " + std::to_string(cardBytes);
        } else {
            leg.seconds = seconds;
        }
    } catch (const std::exception& error) {
        leg.note = std::string("cannot connect: ") + error.what();
    }
    // The engine is terminated and destroyed before the SDK is shut down.
    engine->prepareForTermination();
    engine.reset();
    run([] { DZSDKLibrary::shutdown(); });
    // Removes the imported copies so the reference legs start without them.
    fs::remove_all(library);
    return leg;
}

}  // namespace

int main(int argc, char** argv) {
    // Defaults: a 2,000,000,000-byte card in 20 files.
    std::uint64_t cardBytes = 2'000'000'000;
    std::uint64_t files = kDefaultFiles;
    std::string sizeText;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--size" || arg == "-s") && i + 1 < argc) {
            sizeText = argv[++i];
        } else if (arg == "--files" && i + 1 < argc) {
            const std::string text = argv[++i];
            // Accepts 1 to 9999; four digits keep stoul in range and zero is refused.
            if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos ||
                std::stoul(text) == 0) {
                std::fprintf(stderr, "bench_import_road: --files takes a number from 1 to 9999\n");
                return 2;
            }
            files = std::stoul(text);
        } else {
            std::fprintf(stderr, "usage: bench_import_road [--size BYTES[K|M|G|MiB|GiB]] [--files N]\n"
                                 "  --size   card size, 2G by default\n"
                                 "  --files  files on the card, 20 by default (1 with --size 4.5G: one file past 4 GiB)\n");
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
    }
    if (!sizeText.empty()) {
        const auto size = bench::parseSize(sizeText, static_cast<double>(files));
        if (!size) {
            std::fprintf(stderr, "bench_import_road: --size takes a size such as 2G, 300M or 123456789\n");
            return 2;
        }
        cardBytes = *size;
    }
    // A few files a day over several days; the card is exactly cardBytes when it divides.
    const std::uint64_t fileSize = cardBytes / files;
    cardBytes = fileSize * files;
    const std::vector<std::string> cardArgs = {"--generate", std::to_string(files), "--files-per-day",
                                               std::to_string(kFilesPerDay), "--file-size", std::to_string(fileSize)};

    // mkdtemp replaces the XXXXXX in place, so pattern then names the new folder.
    char pattern[] = "/tmp/bench-import-road-XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::perror("bench_import_road: mkdtemp");
        return 1;
    }
    const fs::path root = pattern;
    const std::string password = bench::freshPassword();
    // Days round up: 20 files at four a day is 5 days, 21 files is 6.
    std::printf("card: %llu files of %llu bytes over %llu days (%.1f MiB in all), simulated camera on %s\n",
                static_cast<unsigned long long>(files), static_cast<unsigned long long>(fileSize),
                static_cast<unsigned long long>((files + kFilesPerDay - 1) / kFilesPerDay), cardBytes / kMiB, kCameraAddress);

    Leg road, raw, gphoto2;
    {
        std::vector<std::string> args = cardArgs;
        // The session's port 22 and the raw stream port for the SSH leg are served by the same
        // simulator.
        args.insert(args.end(), {"--state", (root / "state").string(), "--address", kCameraAddress, "--ssh-port", "22",
                                 "--user", kUser, "--raw-stream-port", std::to_string(kRawStreamPort)});
        // The simulator lives only in this block, so it is stopped before the gphoto2 leg, which
        // is given the simulator path and the same card arguments.
        SimulatorProcess sim(VUVA_CAMERA_SIM_PATH, args, password);
        if (!sim.ready()) {
            std::fprintf(stderr, "bench_import_road: the simulated camera could not serve %s:22: %s\n", kCameraAddress,
                         sim.readyLine().c_str());
            fs::remove_all(root);
            return 1;
        }
        road = importThroughTheRoad(sim, password, root, files, cardBytes);
        // The road's whole process, before the reference legs run in it.
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes; it is read
        // before the raw SSH leg runs in this process.
        std::printf("peak memory of the importing process: %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
        raw = bench::rawBytesOverSsh(sim, kCameraAddress, kUser, password, cardBytes);
    }
    gphoto2 = bench::pullWithGphoto2(VUVA_CAMERA_SIM_PATH, cardArgs, root, cardBytes);

    bench::print(road, cardBytes);
    bench::print(raw, cardBytes);
    bench::print(gphoto2, cardBytes);
    bench::printRatio("ratio import road / raw SSH channel:", road, raw, "the import road");
    bench::printRatio("ratio import road / gphoto2:", road, gphoto2, "the import road");
    fs::remove_all(root);
    return 0;
}
