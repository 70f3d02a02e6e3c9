// The import road benchmark: a generated card imported by the sync engine
// through the coordinator, the SQLite ledger, the camera session, the SDK core
// and our network plug-in into a folder, set against raw bytes through an SSH
// channel of the same simulated camera and against gphoto2 on the same card.
// Prints wall times, MiB/s and the ratios. Nothing here is asserted.

#include <libssh/libssh.h>
#include <netinet/in.h>
#include <stdlib.h>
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
#include "tools/camera-sim/testing/SimulatorProcess.hpp"

namespace fs = std::filesystem;
using camsim::testing::SimulatorProcess;
using WallClock = std::chrono::steady_clock;

namespace {

constexpr const char* kUser = "admin";
// The camera session speaks to port 22 of the camera's address; a loopback
// address of its own keeps the host's sshd out of the way.
constexpr const char* kCameraAddress = "127.0.0.3";
constexpr std::uint16_t kRawStreamPort = 15799;   // an SSH destination only, never a listening port
constexpr std::uint16_t kPlainPtpIpPort = 15740;  // gphoto2 knows no other
constexpr std::uint64_t kFiles = 20;
constexpr std::uint64_t kFilesPerDay = 4;  // five day folders
constexpr double kMiB = 1024.0 * 1024.0;

struct Leg {
    std::string name;
    std::optional<double> seconds;  // none: skipped or failed
    std::string note;
};

// A password made for this run only.
std::string freshPassword() {
    std::random_device random;
    std::string text;
    for (int i = 0; i < 24; ++i) text += "0123456789abcdef"[random() % 16];
    return text;
}

bool loopbackPortFree(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return free;
}

struct FolderTotals {
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
};

FolderTotals folderTotals(const fs::path& dir) {
    FolderTotals totals;
    if (!fs::exists(dir)) return totals;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        ++totals.files;
        totals.bytes += entry.file_size();
    }
    return totals;
}

// The simulated camera is where its configuration says.
class LastKnownLocator final : public tavo::CameraLocator {
public:
    std::optional<tavo::CameraEndpoint> locate(const tavo::MACAddress&,
                                               const std::optional<tavo::CameraEndpoint>& lastKnown,
                                               std::stop_token) override {
        return lastKnown;
    }
};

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

Leg importThroughTheRoad(const SimulatorProcess& sim, const std::string& password, const fs::path& root,
                         std::uint64_t cardBytes) {
    using namespace tavo;
    Leg leg{"sync engine to a folder", std::nullopt, ""};
    const fs::path library = root / "Library";
    fs::create_directories(root / "config");
    fs::create_directories(library);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    DZSDKLibrary::setFunctions(DZSDKLinkedFunctions());

    auto ledger = std::make_shared<SQLiteImportLedger>(root / "ledger.sqlite");
    auto folders = std::make_shared<FolderDestinationProvider>();
    auto store = std::make_shared<CameraStore>(std::nullopt, std::make_shared<InMemoryCredentialStore>());
    auto provider = std::make_shared<VuvaCameraRemoteProvider>();
    auto engine = std::make_unique<SyncEngine>(
        store, ledger, ledger, StagingArea(root / "Staging"), CameraSourceRegistry({provider}),
        ImportDestinationRegistry({folders}), std::make_shared<DestinationStore>(std::nullopt),
        folders->configuration(library), std::make_shared<LastKnownLocator>(), PresencePolicy{});
    engine->setEnabled(true);

    const auto camera = VuvaCameraRemoteProvider::makeConfiguration(
        std::string("Bench"), "VCE-7M4", *MACAddress::parse("02:00:5E:10:00:01"), std::string(kCameraAddress),
        CameraCredentials{std::string(kUser), password, sim.fingerprint()});
    store->add(ConfiguredCamera{camera, SyncSettings{}, Date{}});
    ImportRunOptions options;
    options.selection = ImportSelection::everything();

    try {
        engine->connect(camera.id);
        const auto start = WallClock::now();
        const std::string failure = drain(engine->runImport(camera.id, options));
        const double seconds = std::chrono::duration<double>(WallClock::now() - start).count();
        engine->disconnect(camera.id);
        const FolderTotals imported = folderTotals(library);
        if (!failure.empty()) {
            leg.note = "the import failed: " + failure;
        } else if (imported.files != kFiles || imported.bytes != cardBytes) {
            leg.note = "imported " + std::to_string(imported.files) + " files of " + std::to_string(imported.bytes) +
                       " bytes, not the card's " + std::to_string(kFiles) + " of " + std::to_string(cardBytes);
        } else {
            leg.seconds = seconds;
        }
    } catch (const std::exception& error) {
        leg.note = std::string("cannot connect: ") + error.what();
    }
    engine->prepareForTermination();
    engine.reset();
    run([] { DZSDKLibrary::shutdown(); });
    fs::remove_all(library);
    return leg;
}

Leg pullWithGphoto2(const std::vector<std::string>& cardArgs, const fs::path& root, std::uint64_t cardBytes) {
    Leg leg{"gphoto2 over plain PTP/IP", std::nullopt, ""};
    if (std::system("command -v gphoto2 >/dev/null 2>&1") != 0) return leg.note = "skipped: gphoto2 is not installed", leg;
    if (!loopbackPortFree(kPlainPtpIpPort))
        return leg.note = "skipped: 127.0.0.1:15740 is taken, and gphoto2 needs it for its event connection", leg;
    std::vector<std::string> args = cardArgs;
    args.insert(args.end(), {"--state", (root / "plain-state").string(), "--no-ssh", "--plain-ptpip",
                             std::to_string(kPlainPtpIpPort)});
    SimulatorProcess sim(VUVA_CAMERA_SIM_PATH, args, "unused");
    if (!sim.ready()) return leg.note = "the plain PTP/IP camera did not start: " + sim.readyLine(), leg;
    const fs::path target = root / "gphoto2";
    fs::create_directories(target);
    // root is our own mkdtemp folder: no quoting surprises in the command.
    const std::string command = "cd '" + target.string() +
                                "' && gphoto2 --quiet --port ptpip:127.0.0.1:15740 --get-all-files >../gphoto2.log 2>&1";
    const auto start = WallClock::now();
    const int status = std::system(command.c_str());
    const double seconds = std::chrono::duration<double>(WallClock::now() - start).count();
    const std::uint64_t fetched = folderTotals(target).bytes;
    if (status != 0) {
        leg.note = "gphoto2 failed; see its output in " + (root / "gphoto2.log").string();
    } else if (fetched != cardBytes) {
        leg.note = "gphoto2 fetched " + std::to_string(fetched) + " bytes, not the card's " + std::to_string(cardBytes);
    } else {
        leg.seconds = seconds;
    }
    fs::remove_all(target);
    return leg;
}

Leg rawBytesOverSsh(const SimulatorProcess& sim, const std::string& password, std::uint64_t bytes) {
    Leg leg{"raw bytes through an SSH channel", std::nullopt, ""};
    ssh_session session = ssh_new();
    if (!session) return leg.note = "no SSH session", leg;
    const std::string host = kCameraAddress;
    const unsigned port = sim.port("ssh");
    ssh_options_set(session, SSH_OPTIONS_HOST, host.c_str());
    ssh_options_set(session, SSH_OPTIONS_PORT, &port);
    ssh_options_set(session, SSH_OPTIONS_USER, kUser);
    const int noConfig = 0;
    ssh_options_set(session, SSH_OPTIONS_PROCESS_CONFIG, &noConfig);
    ssh_channel channel = nullptr;
    [&] {
        if (ssh_connect(session) != SSH_OK) return void(leg.note = "cannot connect");
        ssh_key key = nullptr;
        unsigned char* hash = nullptr;
        std::size_t hashLength = 0;
        bool trusted = false;
        if (ssh_get_server_publickey(session, &key) == SSH_OK &&
            ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &hashLength) == 0) {
            char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hashLength);
            trusted = text && sim.fingerprint() == text;
            ssh_string_free_char(text);
            ssh_clean_pubkey_hash(&hash);
        }
        ssh_key_free(key);
        // The password goes only to the camera that announced this key.
        if (!trusted) return void(leg.note = "the camera's host key is not the one it announced");
        if (ssh_userauth_password(session, nullptr, password.c_str()) != SSH_AUTH_SUCCESS)
            return void(leg.note = "login refused");
        channel = ssh_channel_new(session);
        if (!channel || ssh_channel_open_forward(channel, host.c_str(), kRawStreamPort, host.c_str(), 0) != SSH_OK)
            return void(leg.note = "the raw stream channel was refused");
        std::uint8_t count[8];
        for (int i = 0; i < 8; ++i) count[i] = static_cast<std::uint8_t>(bytes >> (8 * i));
        const auto start = WallClock::now();
        if (ssh_channel_write(channel, count, sizeof count) != static_cast<int>(sizeof count))
            return void(leg.note = "cannot ask for the bytes");
        std::vector<char> buffer(1 << 20);
        std::uint64_t received = 0;
        while (received < bytes) {
            const int n = ssh_channel_read(channel, buffer.data(), static_cast<std::uint32_t>(buffer.size()), 0);
            if (n <= 0) break;
            received += static_cast<std::uint64_t>(n);
        }
        if (received != bytes)
            return void(leg.note = "received " + std::to_string(received) + " of " + std::to_string(bytes) + " bytes");
        leg.seconds = std::chrono::duration<double>(WallClock::now() - start).count();
    }();
    if (channel) {
        ssh_channel_close(channel);
        ssh_channel_free(channel);
    }
    ssh_disconnect(session);
    ssh_free(session);
    return leg;
}

void print(const Leg& leg, std::uint64_t bytes) {
    if (leg.seconds) {
        std::printf("  %-36s %8.2f s  %8.1f MiB/s\n", leg.name.c_str(), *leg.seconds, bytes / kMiB / *leg.seconds);
    } else {
        std::printf("  %-36s %s\n", leg.name.c_str(), leg.note.c_str());
    }
}

void printRatio(const char* what, const Leg& ours, const Leg& other) {
    if (ours.seconds && other.seconds) {
        std::printf("  %-36s %8.2f  (throughput of the import road / theirs)\n", what, *other.seconds / *ours.seconds);
    } else {
        std::printf("  %-36s n/a\n", what);
    }
}

std::optional<std::uint64_t> parseSize(const std::string& text) {
    std::size_t used = 0;
    double value = 0;
    try {
        value = std::stod(text, &used);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const std::string unit = text.substr(used);
    double scale = 1;
    if (unit == "K" || unit == "KB") scale = 1e3;
    else if (unit == "M" || unit == "MB") scale = 1e6;
    else if (unit == "G" || unit == "GB") scale = 1e9;
    else if (unit == "MiB") scale = kMiB;
    else if (unit == "GiB") scale = kMiB * 1024;
    else if (!unit.empty()) return std::nullopt;
    if (value <= 0 || value * scale < kFiles) return std::nullopt;
    return static_cast<std::uint64_t>(value * scale);
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t cardBytes = 2'000'000'000;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--size" || arg == "-s") && i + 1 < argc) {
            const auto size = parseSize(argv[++i]);
            if (!size) {
                std::fprintf(stderr, "bench_import_road: --size takes a size such as 2G, 300M or 123456789\n");
                return 2;
            }
            cardBytes = *size;
        } else {
            std::fprintf(stderr, "usage: bench_import_road [--size BYTES[K|M|G|MiB|GiB]]\n"
                                 "  --size  card size, 2G by default\n");
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
    }
    // A few files a day over several days; the card is exactly cardBytes when it divides.
    const std::uint64_t fileSize = cardBytes / kFiles;
    cardBytes = fileSize * kFiles;
    const std::vector<std::string> cardArgs = {"--generate", std::to_string(kFiles), "--files-per-day",
                                               std::to_string(kFilesPerDay), "--file-size", std::to_string(fileSize)};

    char pattern[] = "/tmp/bench-import-road-XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::perror("bench_import_road: mkdtemp");
        return 1;
    }
    const fs::path root = pattern;
    const std::string password = freshPassword();
    std::printf("card: %llu files of %llu bytes over %llu days (%.1f MiB in all), simulated camera on %s\n",
                static_cast<unsigned long long>(kFiles), static_cast<unsigned long long>(fileSize),
                static_cast<unsigned long long>(kFiles / kFilesPerDay), cardBytes / kMiB, kCameraAddress);

    Leg road, raw, gphoto2;
    {
        std::vector<std::string> args = cardArgs;
        args.insert(args.end(), {"--state", (root / "state").string(), "--address", kCameraAddress, "--ssh-port", "22",
                                 "--user", kUser, "--raw-stream-port", std::to_string(kRawStreamPort)});
        SimulatorProcess sim(VUVA_CAMERA_SIM_PATH, args, password);
        if (!sim.ready()) {
            std::fprintf(stderr, "bench_import_road: the simulated camera could not serve %s:22: %s\n", kCameraAddress,
                         sim.readyLine().c_str());
            fs::remove_all(root);
            return 1;
        }
        road = importThroughTheRoad(sim, password, root, cardBytes);
        raw = rawBytesOverSsh(sim, password, cardBytes);
    }
    gphoto2 = pullWithGphoto2(cardArgs, root, cardBytes);

    print(road, cardBytes);
    print(raw, cardBytes);
    print(gphoto2, cardBytes);
    printRatio("ratio import road / raw SSH channel:", road, raw);
    printRatio("ratio import road / gphoto2:", road, gphoto2);
    fs::remove_all(root);
    return 0;
}
