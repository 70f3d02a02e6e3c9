// The importing process killed with SIGKILL at many points of real runs, each
// time followed by a sync to the end, into each destination: a folder, and our
// photo library. Afterwards every file of the card is in the destination
// exactly once (by content), nothing hidden or partial is left, the ledger
// passes its integrity check and records exactly what the destination holds,
// each item dated to its shot.
//
// The importing process is this program started again to run only the child
// test below, against one simulated camera that serves the whole campaign.
// PICTAVO_CRASH_KILLS (kill points) and PICTAVO_CRASH_CARD_FILES size it.

#include "FolderDestination/FolderDestination.hpp"
#include "FolderDestination/FolderDestinationProvider.hpp"
#include "ImportPipeline/ImportRunOptions.hpp"
#include "ImportPipeline/SQLiteImportLedger.hpp"
#include "ImportPipeline/StagingArea.hpp"
#include "PhotosDestination/PhotosDestinationProvider.hpp"
#include "Platform/PhotoLibrary/LocalPhotoLibrary.hpp"
#include "Platform/PhotoLibrary/tests/AgreeingUser.hpp"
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
#include "tools/camera-sim/tests/SimProcess.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <openssl/evp.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <thread>

// Declared for copying this process's environment into the child (runChild) and for the simulator
// exporter's spawn.
extern char** environ;

namespace tavo {
namespace {

namespace fs = std::filesystem;

// These variable names carry the campaign's choices into the child process. The child reads them
// back with getenv.
constexpr const char* kDirectory = "PICTAVO_CRASH_DIRECTORY";
constexpr const char* kKillAfter = "PICTAVO_CRASH_KILL_AFTER";
constexpr const char* kKillDelay = "PICTAVO_CRASH_KILL_DELAY_US";
constexpr const char* kAddress = "PICTAVO_CRASH_ADDRESS";
constexpr const char* kFingerprint = "PICTAVO_CRASH_FINGERPRINT";
constexpr const char* kDestination = "PICTAVO_CRASH_DESTINATION";
// The same password is given to the simulated camera and put in the child's camera credentials, so
// the child can log in.
constexpr const char* kPassword = "secret-pass";
constexpr const char* kModel = "VCE-7M4";
constexpr const char* kMac = "02:00:5E:10:00:01";

// An unset or empty variable gives the fallback. Text without leading digits gives 0, which for
// the kill count means the run is not killed.
long environmentNumber(const char* name, long fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    return std::strtol(text, nullptr, 10);
}

// The simulated camera is where its configuration says.
class LastKnownLocator final : public CameraLocator {
public:
    std::optional<CameraEndpoint> locate(const MACAddress&, const std::optional<CameraEndpoint>& lastKnown,
                                         std::stop_token) override {
        // The MAC address and stop token are ignored. A nullopt lastKnown is passed through
        // unchanged.
        return lastKnown;
    }
};

enum class Destination { folder, photoLibrary };

constexpr const char* destinationName(Destination destination) {
    // Any value other than folder names the photo library. The child compares this text against
    // its destination setting.
    return destination == Destination::folder ? "folder" : "photoLibrary";
}

// The child opens this as its destination and checkPhotoLibrary reopens the same folder
// afterwards. Authorization is granted up front for both.
std::shared_ptr<LocalPhotoLibrary> openPhotoLibrary(const fs::path& directory) {
    auto library = std::make_shared<LocalPhotoLibrary>(directory / "Photos Library", std::make_shared<testing::AgreeingUser>());
    library->setAuthorizationStatus(PhotoAccessLevel::readWrite, PhotoAuthorizationStatus::authorized);
    return library;
}

CameraConfiguration cameraAt(const std::string& address, const std::string& fingerprint) {
    // Both the child and the checks build the camera through this one function. That way the
    // checks look up ledger records under the same camera identity the child wrote them with.
    return VuvaCameraRemoteProvider::makeConfiguration(std::string("Crash Camera"), kModel, *MACAddress::parse(kMac), address,
                                                       CameraCredentials{std::string("admin"), std::string(kPassword), fingerprint});
}

// Runs only when started by the campaign: one sync of the card into the
// destination it names, killed on the spot after the chosen number of events
// (never when 0).
// The event count of the run is left in "events" for the campaign to size its
// kill points.
TEST(CrashChild, ImportsUntilKilled) {
    const char* directoryText = std::getenv(kDirectory);
    // Ordinary test runs skip this test. Only runChild sets the directory variable.
    if (directoryText == nullptr) GTEST_SKIP() << "started only by the crash campaign";
    const fs::path directory(directoryText);
    const long killAfter = environmentNumber(kKillAfter, 0);
    const long killDelay = environmentNumber(kKillDelay, 0);
    ::setenv("XDG_CONFIG_HOME", (directory / "config").c_str(), 1);
    // With the configuration home pointed into the trial directory just above, every run within a
    // trial shares configuration state, and no other trial sees it.
    fs::create_directories(directory / "config");
    fs::create_directories(directory / "Library");
    DZSDKLibrary::setFunctions(DZSDKLinkedFunctions());

    // The ledger file lives in the trial directory, so a resumed run and the final sync see
    // whatever the killed runs committed. The engine is given it twice below.
    auto ledger = std::make_shared<SQLiteImportLedger>(directory / "ledger.sqlite");
    std::shared_ptr<ImportDestinationProvider> provider;
    DestinationConfiguration destination;
    // An unset destination variable, or any value other than the photo library's name, selects the
    // folder destination.
    if (std::string(std::getenv(kDestination) ? std::getenv(kDestination) : "") == destinationName(Destination::photoLibrary)) {
        provider = std::make_shared<PhotosDestinationProvider>(openPhotoLibrary(directory));
        destination = PhotosDestinationProvider::sharedDefaultConfiguration();
    } else {
        auto folders = std::make_shared<FolderDestinationProvider>();
        destination = folders->configuration(directory / "Library");
        provider = std::move(folders);
    }
    // The camera store and its credentials are kept only in memory, so the camera is added afresh
    // on every start of the child.
    auto store = std::make_shared<CameraStore>(std::nullopt, std::make_shared<InMemoryCredentialStore>());
    auto engine = std::make_unique<SyncEngine>(
        store, ledger, ledger, StagingArea(directory / "Staging"), CameraSourceRegistry({std::make_shared<VuvaCameraRemoteProvider>()}),
        ImportDestinationRegistry({provider}), std::make_shared<DestinationStore>(std::nullopt), destination,
        std::make_shared<LastKnownLocator>(), PresencePolicy{});
    engine->setEnabled(true);
    // The address and fingerprint come from the campaign's settings.
    const CameraConfiguration camera = cameraAt(std::getenv(kAddress), std::getenv(kFingerprint));
    store->add(ConfiguredCamera{camera, SyncSettings{}, Date{}});

    ImportRunOptions options;
    options.selection = ImportSelection::everything();
    options.includeVideos = true;
    // The connection is opened before runImport is asked for the event stream.
    engine->connect(camera.id);
    long events = 0;
    std::exception_ptr failure;
    try {
        auto stream = engine->runImport(camera.id, options);
        while (stream.next()) {
            // The count starts at 1 on the first event, so killAfter 5 kills on the fifth event. A
            // killAfter of 0 never matches.
            if (++events != killAfter) continue;
            // With no delay, the process dies right here between two events.
            if (killDelay == 0) ::raise(SIGKILL);
            // Dies a moment later, wherever the run's own thread then is.
            std::thread([killDelay] {
                std::this_thread::sleep_for(std::chrono::microseconds(killDelay));
                ::raise(SIGKILL);
            }).detach();
        }
    } catch (...) {
        // The exception is kept instead of asserted here, so the event count is still written and
        // the engine is still shut down before the test fails.
        failure = std::current_exception();
    }
    // Only runs that live to this point write the count. The campaign reads it from the sizing
    // run.
    std::ofstream(directory / "events") << events;
    engine->disconnect(camera.id);
    // Teardown follows a fixed order: disconnect, prepareForTermination, destroy the engine, and
    // only then shut down the SDK library.
    engine->prepareForTermination();
    engine.reset();
    run([] { DZSDKLibrary::shutdown(); });
    ASSERT_EQ(failure, nullptr) << "the sync failed";
}

// The file is hashed with OpenSSL's SHA-256 in 64 KiB reads.
std::string sha256Of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    std::vector<char> buffer(1 << 16);
    // The final partial read makes read() return false, but gcount() still holds its bytes. The
    // second condition makes sure that tail is hashed.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
        EVP_DigestUpdate(context, buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    EVP_MD_CTX_free(context);
    std::string text;
    // Each digest byte becomes two lowercase hex digits, 64 characters for SHA-256.
    for (unsigned int i = 0; i < length; ++i) text += fmt::format("{:02x}", digest[i]);
    return text;
}

// At most one of killed and succeeded is true. When both are false, the child failed, and
// description says how.
struct ChildEnd {
    bool killed = false;
    bool succeeded = false;
    std::string description;
};

// Starts this program as the child test and waits for its end, for as long
// as only a hang would take.
ChildEnd runChild(const fs::path& directory, const std::vector<std::string>& settings, const std::vector<std::string>& arguments = {}) {
    // The child is this same test binary, found through the Linux /proc link.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    // This variable both names the trial directory and lets the child test run instead of
    // skipping.
    environment.push_back(std::string(kDirectory) + "=" + directory.string());
    for (const auto& setting : settings) environment.push_back(setting);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    // The filter restricts the child to the one test that performs the import.
    std::vector<std::string> args{self, "--gtest_filter=CrashChild.ImportsUntilKilled"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    // Output goes to the trial's child.log in append mode with stderr joined to stdout, so all
    // runs of a trial collect in one log.
    const std::string output = (directory / "child.log").string();
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, self.c_str(), &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    // A spawn failure is neither a kill nor a success, so the campaign's assertion reports it.
    if (spawned != 0) return ChildEnd{false, false, "could not start the child"};

    // The child is polled every 20 ms without blocking. After four minutes it is treated as hung,
    // killed and reaped.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return ChildEnd{false, false, "the child hung; its log is " + output};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Only SIGKILL counts as the planned kill. Death by any other signal falls through to the
    // failure case.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return ChildEnd{true, false, "killed"};
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ChildEnd{false, true, "finished"};
    // The raw wait status is reported as is, not decoded.
    return ChildEnd{false, false, "the child ended with status " + std::to_string(status) + "; its log is " + output};
}

// A multiset keeps repeats, so a file delivered twice adds its hash twice and no longer equals the
// card's hashes.
std::multiset<std::string> contentHashesUnder(const fs::path& folder) {
    std::multiset<std::string> hashes;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) hashes.insert(sha256Of(entry.path()));
    }
    return hashes;
}

// This answers "ok" for a sound database, SQLite's first message otherwise, and "cannot open" when
// no row could be read at all.
std::string integrityCheck(const fs::path& database) {
    sqlite3* handle = nullptr;
    std::string answer = "cannot open";
    if (sqlite3_open_v2(database.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            answer = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
        sqlite3_finalize(statement);
    }
    // The handle is closed even when opening failed, since sqlite3_open_v2 can hand back a handle
    // in that case too.
    sqlite3_close(handle);
    return answer;
}

// A loopback address of this process's own, so campaigns never meet.
std::string loopbackAddress() {
    const auto pid = static_cast<unsigned>(::getpid());
    return fmt::format("127.24.{}.{}", (pid >> 8) & 0xFF, (pid & 0xFF) | 1);
}

std::int64_t secondsOf(Date date) {
    // Dates are compared at whole-second precision.
    return std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
}

// The folder after the campaign's trial: every file once, nothing hidden or
// partial, the ledger naming exactly its files, each dated to its shot.
void checkFolder(const fs::path& directory, const std::multiset<std::string>& cardHashes, const std::string& address,
                 long& duplicatesSeen) {
    const fs::path library = directory / "Library";
    std::set<std::string> onDisk;
    for (const auto& entry : fs::recursive_directory_iterator(library)) {
        const std::string name = entry.path().filename().string();
        // A leading dot on any file or folder under the library counts as a leftover of an
        // interrupted write.
        EXPECT_FALSE(name.starts_with(".")) << "left behind: " << entry.path();
        // Paths are kept relative to the library root with forward slashes, in the same form as
        // the ledger's external identifiers joined at the call below.
        if (entry.is_regular_file()) onDisk.insert(fs::relative(entry.path(), library).generic_string());
    }
    const std::multiset<std::string> delivered = contentHashesUnder(library);
    EXPECT_EQ(delivered, cardHashes);
    // This counts trials that delivered more files than the card holds.
    if (delivered.size() > cardHashes.size()) ++duplicatesSeen;

    SQLiteImportLedger ledger(directory / "ledger.sqlite");
    // The destination is rebuilt only for its ledger key, which has to match the destination the
    // child wrote through.
    const FolderDestination destination("Library", Bytes{}, library.string(), FolderLayout::byCaptureDay);
    std::multiset<std::string> recorded;
    for (const LedgerRecord& record : ledger.records(cameraAt(address, "").identity.ledgerKey(), destination.ledgerKey())) {
        // Excluded records and records without a delivered path do not name a file in the library.
        if (record.status == LedgerStatus::excluded || !record.externalIdentifier) continue;
        recorded.insert(*record.externalIdentifier);
        // Dated to the shot, also when the kill came right after its final rename.
        std::error_code error;
        // The error_code overload keeps a missing file from throwing. A missing file is caught
        // instead by the comparison at the end.
        const auto modified = fs::last_write_time(library / *record.externalIdentifier, error);
        if (error || !record.fingerprint.captureDate) continue;
        // The file time is converted to the system clock so it can be compared in seconds since
        // 1970 with the capture date.
        const auto since1970 = std::chrono::duration_cast<std::chrono::seconds>(
            fs::file_time_type::clock::to_sys(modified).time_since_epoch());
        EXPECT_EQ(since1970.count(), secondsOf(*record.fingerprint.captureDate))
            << *record.externalIdentifier << " is not dated to its capture time";
    }
    // Recorded paths form a multiset and disk paths a set. A path recorded twice, or a file on
    // disk with no record, makes them differ.
    EXPECT_EQ(recorded, std::multiset<std::string>(onDisk.begin(), onDisk.end()));
}

// The photo library after the trial: every file once among the assets' files,
// nothing left of an interrupted change, the catalogue sound, the ledger naming
// exactly the library's assets (a RAW-and-JPEG pair is one asset), each file
// among its asset's names and each asset dated to its shot.
void checkPhotoLibrary(const fs::path& directory, const std::multiset<std::string>& cardHashes, const std::string& address,
                       long& duplicatesSeen) {
    const fs::path folder = directory / "Photos Library";
    // The library's catalogue is a SQLite database and must pass the same integrity check as the
    // ledger.
    EXPECT_EQ(integrityCheck(folder / "Photos.sqlite"), "ok");
    // An interrupted change would leave its files under .incoming.
    EXPECT_TRUE(fs::is_empty(folder / ".incoming")) << "a change's files were left behind";
    const std::multiset<std::string> delivered = contentHashesUnder(folder / "Resources");
    EXPECT_EQ(delivered, cardHashes);
    if (delivered.size() > cardHashes.size()) ++duplicatesSeen;

    const auto library = openPhotoLibrary(directory);
    std::map<std::string, PhotoAsset> assets;
    for (const PhotoAsset& asset : library->fetchAssets(PhotoFetchOptions{true, std::nullopt})) {
        assets.emplace(asset.localIdentifier, asset);
    }
    std::set<std::string> folders;
    // Each top-level entry of Resources is expected to be one asset's folder, named by its local
    // identifier.
    for (const auto& entry : fs::directory_iterator(folder / "Resources")) folders.insert(entry.path().filename().string());
    std::set<std::string> identifiers;
    for (const auto& [identifier, asset] : assets) identifiers.insert(identifier);
    EXPECT_EQ(folders, identifiers) << "asset folders and catalogue disagree";

    SQLiteImportLedger ledger(directory / "ledger.sqlite");
    const auto destination = PhotosDestinationProvider(library).makeDestination(PhotosDestinationProvider::sharedDefaultConfiguration());
    std::set<std::string> recorded;
    // The ledger key comes from a destination made with the same default configuration the child
    // used.
    for (const LedgerRecord& record : ledger.records(cameraAt(address, "").identity.ledgerKey(), destination->ledgerKey())) {
        if (record.status == LedgerStatus::excluded || !record.externalIdentifier) continue;
        recorded.insert(*record.externalIdentifier);
        const auto found = assets.find(*record.externalIdentifier);
        if (found == assets.end()) {
            ADD_FAILURE() << record.fingerprint.filename << " is recorded as " << *record.externalIdentifier
                          << ", which the library does not hold";
            continue;
        }
        std::set<std::string> names;
        std::optional<std::string> primary;
        for (const PhotoAssetResource& resource : library->assetResources(found->second)) {
            names.insert(resource.originalFilename);
            // The primary file is the first resource that is not an alternatePhoto.
            if (!primary && resource.type != PhotoAssetResourceType::alternatePhoto) primary = resource.originalFilename;
        }
        EXPECT_TRUE(names.contains(record.fingerprint.filename))
            << record.fingerprint.filename << " is recorded as an asset that does not carry its name";
        // The asset takes the date of its primary file; a companion has its own.
        if (primary != record.fingerprint.filename || !record.fingerprint.captureDate) continue;
        ASSERT_TRUE(found->second.creationDate.has_value()) << record.fingerprint.filename;
        EXPECT_EQ(secondsOf(*found->second.creationDate), secondsOf(*record.fingerprint.captureDate))
            << record.fingerprint.filename << " is not dated to its capture time";
    }
    // A RAW-and-JPEG pair gives two records with one identifier, and the set collapses them, so
    // this compares assets, not files.
    EXPECT_EQ(recorded, identifiers);
}

void runCampaign(Destination kind) {
    // The defaults are 8 kills over a 20-file card.
    const long killPoints = environmentNumber("PICTAVO_CRASH_KILLS", 8);
    const long cardFiles = environmentNumber("PICTAVO_CRASH_CARD_FILES", 20);
    const fs::path root = camsim::testing::freshDir(std::string("pictavo-crash-campaign-") + destinationName(kind));
    const std::string address = loopbackAddress();
    // The exporter and the served simulator get the same generation arguments, so the exported
    // card matches what the camera serves.
    const std::vector<std::string> cardArguments{"--generate", std::to_string(cardFiles), "--files-per-day", "8",
                                                 "--file-size", "40000"};

    // The card's files, exported by the simulator itself, are what must arrive.
    {
        std::vector<std::string> arguments{camsim::testing::simulatorPath().string()};
        arguments.insert(arguments.end(), cardArguments.begin(), cardArguments.end());
        arguments.insert(arguments.end(), {"--export-card", (root / "card").string()});
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t exporter = 0;
        // The simulator runs once in export mode and must exit with status 0 before any trial
        // starts.
        ASSERT_EQ(::posix_spawn(&exporter, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(exporter, &status, 0), exporter);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the simulator could not export its card";
    }
    const std::multiset<std::string> cardHashes = contentHashesUnder(root / "card");
    // The hashes must count every generated file. Identical contents would still appear as
    // separate entries.
    ASSERT_EQ(cardHashes.size(), static_cast<std::size_t>(cardFiles));

    auto simArguments = cardArguments;
    simArguments.insert(simArguments.end(), {"--state", (root / "sim").string(), "--address", address, "--ssh-port", "22"});
    camsim::testing::SimProcess sim(simArguments, kPassword);
    // The test is skipped, not failed, when the simulated camera cannot listen on its address.
    if (!sim.ready()) GTEST_SKIP() << "the simulated camera could not serve " << address << ":22: " << sim.readyLine();
    const std::vector<std::string> camera{std::string(kAddress) + "=" + address,
                                          std::string(kFingerprint) + "=" + sim.fingerprint(),
                                          std::string(kDestination) + "=" + destinationName(kind)};

    // One whole run first: its number of events bounds the kill points.
    const fs::path sizing = root / "sizing";
    fs::create_directories(sizing);
    // The sizing run gets no kill setting, so its kill point is 0 and it runs to the end in its
    // own directory.
    const ChildEnd whole = runChild(sizing, camera);
    ASSERT_TRUE(whole.succeeded) << whole.description;
    long eventsOfAWholeRun = 0;
    std::ifstream(sizing / "events") >> eventsOfAWholeRun;
    ASSERT_GT(eventsOfAWholeRun, 0);

    // The seed appears in each trial's trace and in the summary line, so a failing trial's draws
    // can be traced back.
    const auto seed = std::random_device{}();
    std::mt19937 random(seed);
    // Kill points are drawn from 1 to the event count of a whole run. Delays are drawn from 0 to
    // 3000 microseconds.
    std::uniform_int_distribution<long> killPoint(1, eventsOfAWholeRun);
    std::uniform_int_distribution<long> killDelay(0, 3000);
    long kills = 0;
    long trials = 0;
    long duplicatesSeen = 0;
    // Only children that were actually killed count toward the target. Runs that outlived their
    // kill do not.
    while (kills < killPoints) {
        const fs::path directory = root / fmt::format("trial-{}", trials++);
        fs::create_directories(directory);
        SCOPED_TRACE(fmt::format("seed {}, {}", seed, directory.string()));
        // One or two kills in a row (the second in the run that resumes the
        // first), then a sync to the end.
        const int killsThisTrial = 1 + static_cast<int>(trials % 2);
        // The inner loop stops early once the target is reached, even within a trial.
        for (int k = 0; k < killsThisTrial && kills < killPoints; ++k) {
            auto settings = camera;
            settings.push_back(std::string(kKillAfter) + "=" + std::to_string(killPoint(random)));
            settings.push_back(std::string(kKillDelay) + "=" + std::to_string(killDelay(random)));
            const ChildEnd end = runChild(directory, settings);
            // A run that finished before its kill fired is allowed, but it adds no kill.
            ASSERT_TRUE(end.killed || end.succeeded) << end.description;
            if (end.killed) ++kills;
        }
        // The last run in a trial gets no kill setting and must finish the sync.
        const ChildEnd last = runChild(directory, camera);
        ASSERT_TRUE(last.succeeded) << last.description;

        EXPECT_EQ(integrityCheck(directory / "ledger.sqlite"), "ok");
        if (kind == Destination::folder) {
            checkFolder(directory, cardHashes, address, duplicatesSeen);
        } else {
            checkPhotoLibrary(directory, cardHashes, address, duplicatesSeen);
        }
        // The campaign stops at the first failing trial and keeps its directory for inspection.
        if (::testing::Test::HasFailure()) break;
        // Only a trial that passed its checks is removed.
        fs::remove_all(directory);
    }
    std::cout << fmt::format("Crash campaign ({}): {} kill points over {} trials of a {}-file card ({} events a whole run), "
                             "{} trial(s) with duplicates, seed {}\n",
                             destinationName(kind), kills, trials, cardFiles, eventsOfAWholeRun, duplicatesSeen, seed);
    // The simulated camera is stopped before the campaign's root folder is removed.
    sim.terminate();
    if (!::testing::Test::HasFailure()) fs::remove_all(root);  // a failed campaign keeps its trial for a look
}

TEST(ImportCrashCampaign, EveryFileIsInTheFolderOnceAfterKillsAnywhere) { runCampaign(Destination::folder); }

TEST(ImportCrashCampaignPhotoLibrary, EveryFileIsInThePhotoLibraryOnceAfterKillsAnywhere) {
    runCampaign(Destination::photoLibrary);
}

}  // namespace
}  // namespace tavo
