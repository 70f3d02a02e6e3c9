// The composition root built for real in the test home: clean start, each
// store's fallback, the legacy setup migration and the forwarding of sleep,
// wake and LAN signals to the presence monitor.

// First: the log capture declares a function named like a Qt keyword.
#include "tests/support/LogCapture.hpp"

#include "Pictavo/AppServices.hpp"

#include "ImportPipeline/InMemoryImportLedger.hpp"
#include "ImportPipeline/SQLiteImportLedger.hpp"
#include "Pictavo/tests/support/AppTestSupport.hpp"
#include "Platform/Keychain/InMemorySecItemStore.hpp"
#include "Platform/PhotoLibrary/PhotoLibraryPrompt.hpp"
#include "TavoRuntime/ApplicationFolders.hpp"
#include "TavoRuntime/Base64.hpp"
#include "PhotosDestination/PhotosDestinationProvider.hpp"
#include "TavoService/CameraStore.hpp"
#include "TavoService/DestinationStore.hpp"
#include "TavoService/KeychainCredentialStore.hpp"
#include "VuvaCameraRemote/DZSDKLibrary.hpp"
#include "VuvaCameraRemote/VuvaCameraRemoteProvider.hpp"
#include "tests/support/TestValues.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>

namespace tavo {
namespace {

namespace fs = std::filesystem;
using testing::LogCapture;
using testing::processEventsUntil;

// A prompt that answers no to both the photo access question and the deletion question. It is
// handed to every built root, so no test depends on a user answering.
class RefusingPrompt final : public PhotoLibraryPrompt {
public:
    bool askForAccess(PhotoAccessLevel) override { return false; }
    bool confirmDeletion(std::size_t) override { return false; }
};

// LAN subscriptions that the test feeds by hand.
struct LANFeed {
    // Continuations in the order the subscriptions were made, so subscriptions[0] feeds the first
    // subscription and subscriptions[1] the one made after a restart.
    std::vector<AsyncStream<bool>::Continuation> subscriptions;
    std::function<AsyncStream<bool>()> factory() {
        // Each call of the returned function makes a new stream, keeps its continuation, and hands
        // the stream to the caller.
        return [this] {
            auto [stream, continuation] = AsyncStream<bool>::makeStream();
            subscriptions.push_back(continuation);
            return std::move(stream);
        };
    }
};

// Reads the whole file as raw bytes, so a comparison with the written text is exact. A file that
// cannot be opened reads as an empty string.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Parent folders are created first. The same helper also puts a plain file where a folder used to
// be, which makes later writes into that folder fail.
void writeFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

class AppServicesTest : public ::testing::Test {
protected:
    // Wipes the application support folder and removes the legacy key from the defaults kept in
    // the test home. Tests that loop over cases call SetUp again, so every case starts from a
    // clean support folder.
    void SetUp() override {
        std::error_code ignored;
        fs::remove_all(support(), ignored);
        fs::create_directories(support());
        defaults = std::make_shared<UserDefaults>(testing::testHome() / "legacy-defaults.json");
        defaults->removeObject(AppServices::legacySetupKey);
    }

    static fs::path support() { return ApplicationFolders::applicationSupport(); }

    // Every build makes a new root over the same defaults, keychain, sleep/wake centre and LAN
    // feed, so a second build within a test acts as the next launch of the program over the same
    // state.
    std::unique_ptr<AppServices> build() {
        AppServicesSeams seams;
        seams.defaults = defaults;
        seams.keychain = keychain;
        seams.photoPrompt = std::make_shared<RefusingPrompt>();
        seams.sleepWake = sleepWake;
        seams.lanAvailability = lan.factory();
        return std::make_unique<AppServices>(std::move(seams));
    }

    LogCapture log;
    std::shared_ptr<UserDefaults> defaults;
    std::shared_ptr<InMemorySecItemStore> keychain = std::make_shared<InMemorySecItemStore>();
    std::shared_ptr<SleepWakeCentre> sleepWake = std::make_shared<SleepWakeCentre>();
    LANFeed lan;
};

TEST_F(AppServicesTest, CleanStartHasNoNotesAnSQLiteLedgerAndTheDefaultDestination) {
    auto services = build();

    // A clean start gives no startup notes, keeps history in SQLite, configures no camera and
    // creates ledger.sqlite in the support folder.
    EXPECT_TRUE(services->startupNotes().empty());
    EXPECT_NE(std::dynamic_pointer_cast<SQLiteImportLedger>(services->history()), nullptr);
    EXPECT_TRUE(services->engine().store()->isEmpty());
    EXPECT_TRUE(fs::exists(support() / "ledger.sqlite"));
    EXPECT_TRUE(log.contains("app", "INFO",
                             "Log directory: " + (support() / "Logs").string() + "; file logging off"));
    EXPECT_TRUE(log.contains("app", "INFO",
                             "Engine built: 0 camera(s) configured, destination Pictavo Photos library (default), "
                             "ledger SQLite"))
        << log.dump("app");
    // The dump after the expectation prints the app log when the check fails.
    EXPECT_TRUE(log.entries("app", "ERROR").empty()) << log.dump("app");
}

// The camera bridge's table starts empty; a program that never fills it dies
// on its first camera call. Building the root must leave no entry empty.
TEST_F(AppServicesTest, BuildingTheRootPointsTheCameraBridgeAtTheLinkedSDK) {
    // The table is emptied first, so any entry found set afterwards was filled by building the
    // root.
    DZSDKLibrary::setFunctions(DZSDKFunctions{});
    auto services = build();

    const auto& table = DZSDKLibrary::functions();
    // Each SDK entry is paired with its name, so a failure says which function is still missing.
    const std::vector<std::pair<const char*, bool>> entries = {
        {"GetSDKVersion", table.GetSDKVersion != nullptr},
        {"Init", table.Init != nullptr},
        {"Release", table.Release != nullptr},
        {"EnumCameraObjects", table.EnumCameraObjects != nullptr},
        {"CreateCameraObjectInfoEthernetConnection", table.CreateCameraObjectInfoEthernetConnection != nullptr},
        {"GetFingerprint", table.GetFingerprint != nullptr},
        {"Connect", table.Connect != nullptr},
        {"Disconnect", table.Disconnect != nullptr},
        {"ReleaseDevice", table.ReleaseDevice != nullptr},
        {"GetSelectDeviceProperties", table.GetSelectDeviceProperties != nullptr},
        {"ReleaseDeviceProperties", table.ReleaseDeviceProperties != nullptr},
        {"SendCommand", table.SendCommand != nullptr},
        {"SetDeviceSetting", table.SetDeviceSetting != nullptr},
        {"SetSaveInfo", table.SetSaveInfo != nullptr},
        {"GetDateFolderList", table.GetDateFolderList != nullptr},
        {"ReleaseDateFolderList", table.ReleaseDateFolderList != nullptr},
        {"GetContentsHandleList", table.GetContentsHandleList != nullptr},
        {"ReleaseContentsHandleList", table.ReleaseContentsHandleList != nullptr},
        {"GetContentsDetailInfo", table.GetContentsDetailInfo != nullptr},
        {"GetContentsThumbnailImage", table.GetContentsThumbnailImage != nullptr},
        {"PullContentsFile", table.PullContentsFile != nullptr},
    };
    for (const auto& [name, set] : entries) EXPECT_TRUE(set) << name << " is still empty";
    // A real call goes through: the linked core answers its version.
    EXPECT_NE(DZSDKLibrary::versionString(), "0.0.0");
}

// One way a store's file can be damaged: breakIt damages the file, note is the start of the
// expected startup note, and errorLine is the start of the expected error log line.
struct Fallback {
    const char* name;
    std::function<void()> breakIt;
    std::string note;
    std::string errorLine;
};

TEST_F(AppServicesTest, EachUnreadableStoreFallsBackToMemoryWithANoteAndAnErrorLine) {
    const std::vector<Fallback> cases = {
        {"ledger", [] { fs::create_directories(support() / "ledger.sqlite" / "in-the-way"); },
         "Ledger database unavailable, using memory only: ", "Ledger database unavailable, using memory only: "},
        {"cameras", [] { writeFile(support() / "cameras.json", "not json {"); },
         "Camera settings file unreadable, using memory only: ", "Camera settings file unreadable, using memory only: "},
        // Not "using the photo library": a damaged choice is no choice (see below).
        {"destination", [] { writeFile(support() / "destination.json", "[1, 2"); },
         "Destination settings file unreadable: ",
         "Destination settings file unreadable, imports wait until a destination is chosen: "},
    };
    // The file names line up by index with the cases above, so files[i] is the file that case i
    // damages.
    const std::vector<std::string> files = {"ledger.sqlite", "cameras.json", "destination.json"};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        // SetUp wipes the support folder, so only the current case's file is damaged, and clearing
        // the log keeps earlier cases' lines out of the error count.
        SetUp();
        log.clear();
        c.breakIt();
        auto services = build();

        ASSERT_EQ(services->startupNotes().size(), 1u);
        EXPECT_TRUE(services->startupNotes()[0].starts_with(c.note)) << services->startupNotes()[0];
        // A note longer than its fixed start shows that the error's text was appended to it.
        EXPECT_GT(services->startupNotes()[0].size(), c.note.size()) << "the error's description follows";
        // The note names the file, and the panel gets the same file.
        const std::string path = (support() / files[i]).string();
        EXPECT_NE(services->startupNotes()[0].find(path), std::string::npos) << services->startupNotes()[0];
        ASSERT_EQ(services->damagedFiles().size(), 1u);
        EXPECT_EQ(services->damagedFiles()[0].path, support() / files[i]);
        // The damaged file's own note equals the startup note, so the panel and the startup
        // message read the same.
        EXPECT_EQ(services->damagedFiles()[0].note(), services->startupNotes()[0]);
        const auto errors = log.entries("app", "ERROR");
        ASSERT_EQ(errors.size(), 1u) << log.dump("app");
        EXPECT_TRUE(errors[0].message.starts_with(c.errorLine)) << errors[0].message;
    }
}

TEST_F(AppServicesTest, AnUnreadableLedgerLeavesTheEngineOnAnInMemoryLedger) {
    fs::create_directories(support() / "ledger.sqlite" / "in-the-way");
    auto services = build();
    // The same ledger damage as above leaves history on the in-memory ledger, and the build log
    // names it as in memory.
    EXPECT_NE(std::dynamic_pointer_cast<InMemoryImportLedger>(services->history()), nullptr);
    EXPECT_TRUE(log.contains("app", "INFO",
                             "Engine built: 0 camera(s) configured, destination Pictavo Photos library (default), "
                             "ledger in memory"))
        << log.dump("app");
}

TEST_F(AppServicesTest, BrokenFilesKeepTheirBytesAndACameraAddedMeanwhileReachesNeitherFileNorKeychain) {
    // Two truncated JSON texts; both are compared byte for byte after the root is gone.
    const std::string cameras = "{\"version\": 1, \"cameras\": [ broken";
    const std::string destination = "{\"version\": 1, \"destination\": 42";
    writeFile(support() / "cameras.json", cameras);
    writeFile(support() / "destination.json", destination);
    {
        auto services = build();
        EXPECT_TRUE(log.contains("app", "INFO",
                                 "Engine built: 0 camera(s) configured, destination none until one is chosen (its "
                                 "settings file is damaged), ledger SQLite"))
            << log.dump("app");
        // A camera added while the camera store is memory-only is counted in that store, but the
        // checks after the block show that it reached neither the file nor the keychain.
        services->engine().store()->add(ConfiguredCamera{testing::makeCameraConfiguration("Added"), {}, Date{}});
        EXPECT_EQ(services->engine().store()->cameras().size(), 1u);
    }
    // The inner block has destroyed the root, so anything it would write has been written by now.
    EXPECT_EQ(readFile(support() / "cameras.json"), cameras);
    EXPECT_EQ(readFile(support() / "destination.json"), destination);
    EXPECT_EQ(keychain->itemCount(), 0u);
}

// A destination file that cannot be read is not "none chosen": nothing is in
// force (the photo library does not stand in), the file stays as it is, and
// the user's next choice is saved over it with the damaged file kept aside.
TEST_F(AppServicesTest, AnUnreadableDestinationFileLeavesNoDestinationUntilTheUserChooses) {
    const std::string damaged = "{\"version\": 1, \"destination\": {\"kind\": ";
    writeFile(support() / "destination.json", damaged);
    auto services = build();
    auto& engine = services->engine();
    const auto& store = engine.destinationStore();
    // The store reports which file it found damaged and has no destination in force.
    EXPECT_EQ(store->damagedFile(), support() / "destination.json");
    EXPECT_EQ(store->destination(), std::nullopt);
    const auto& note = services->startupNotes().at(0);
    EXPECT_NE(note.find("nothing is imported until you choose the destination again"), std::string::npos) << note;
    // The note names the .damaged path where the file will be kept once the user chooses again,
    // while the file itself is still unchanged.
    EXPECT_NE(note.find((support() / "destination.json.damaged").string()), std::string::npos) << note;
    EXPECT_EQ(readFile(support() / "destination.json"), damaged);

    // Setting a destination clears the damaged state and moves the old bytes to
    // destination.json.damaged.
    store->set(PhotosDestinationProvider::sharedDefaultConfiguration());
    EXPECT_EQ(store->damagedFile(), std::nullopt);
    EXPECT_EQ(readFile(support() / "destination.json.damaged"), damaged);
    // After the root is destroyed and rebuilt, the saved choice is read back with no startup
    // notes, showing that the new file was written whole.
    services.reset();
    auto restarted = build();
    EXPECT_TRUE(restarted->startupNotes().empty());
    EXPECT_EQ(restarted->engine().destinationStore()->destination(), PhotosDestinationProvider::sharedDefaultConfiguration());
}

TEST_F(AppServicesTest, AllThreeFallbacksGiveThreeNotesInOrderAndNoMoveIntoMemory) {
    fs::create_directories(support() / "ledger.sqlite" / "in-the-way");
    writeFile(support() / "cameras.json", "nope");
    writeFile(support() / "destination.json", "nope");
    // A legacy setup is added on top of the three damaged files. It must stay in the defaults
    // because the camera store is memory-only.
    const auto setup = nlohmann::json{{"modelCode", "VCE-7M4"}, {"macAddress", "00:11:22:33:44:55"},
                                      {"ipAddress", "10.0.0.9"}, {"username", "u"},
                                      {"password", "p"},         {"fingerprint", "SHA256:x"}}
                           .dump();
    defaults->set(AppServices::legacySetupKey, setup);
    auto services = build();

    const auto& notes = services->startupNotes();
    // The notes come in a fixed order: ledger first, then cameras, then destination.
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_TRUE(notes[0].starts_with("Ledger database unavailable"));
    EXPECT_TRUE(notes[1].starts_with("Camera settings file unreadable"));
    EXPECT_TRUE(notes[2].starts_with("Destination settings file unreadable"));
    EXPECT_EQ(defaults->object(AppServices::legacySetupKey), std::optional<nlohmann::json>(setup));
}

// ---- legacy setup ----------------------------------------------------------

nlohmann::json legacy(std::initializer_list<std::pair<const char*, const char*>> overrides = {},
                      std::initializer_list<const char*> without = {}) {
    nlohmann::json object{{"modelCode", "VCE-7M4"}, {"macAddress", "00:11:22:33:44:55"}, {"ipAddress", "192.168.1.20"},
                          {"username", "admin"},    {"password", "s3cret"},             {"fingerprint", "SHA256:abc"}};
    for (const auto& [key, value] : overrides) object[key] = value;
    for (const auto* key : without) object.erase(key);
    return object;
}

TEST_F(AppServicesTest, ALegacySetupMovesIntoTheStoreAndItsPasswordIntoTheKeychain) {
    // The model code is stored padded with spaces and a tab; the expected identity shows it
    // trimmed to "VCE-7M4", and the display name is derived from it.
    defaults->set(AppServices::legacySetupKey, legacy({{"modelCode", "  VCE-7M4\t"}}).dump());
    auto services = build();

    const auto cameras = services->engine().store()->cameras();
    ASSERT_EQ(cameras.size(), 1u);
    const auto& configuration = cameras[0].configuration;
    EXPECT_EQ(configuration.displayName, "Vuva \u03A97 IV");
    EXPECT_EQ(configuration.identity.model, "VCE-7M4");
    EXPECT_EQ(configuration.identity.vendor, "Vuva");
    EXPECT_EQ(configuration.sourceKind.rawValue, "vuva.camera-remote-sdk");
    EXPECT_EQ(configuration.lastKnownEndpoint, CameraEndpoint::network("192.168.1.20"));
    EXPECT_EQ(configuration.credentials.username, std::optional<std::string>("admin"));
    EXPECT_EQ(configuration.credentials.trustedHostFingerprint, std::optional<std::string>("SHA256:abc"));
    EXPECT_EQ(cameras[0].sync, SyncSettings{});
    // After a successful move the legacy key is gone from the defaults.
    EXPECT_FALSE(defaults->contains(AppServices::legacySetupKey));
    // The password is looked up in the keychain under the camera service name and the new
    // configuration's id.
    EXPECT_EQ(KeychainCredentialStore(AppServices::cameraKeychainService, keychain).password(configuration.id),
              std::optional<std::string>("s3cret"));
    EXPECT_TRUE(log.contains("app", "NOTICE",
                             "Moved the legacy single-camera setup for Vuva \u03A97 IV into the camera store"));
    const auto file = readFile(support() / "cameras.json");
    // The saved camera file never holds the password, only the keychain does.
    EXPECT_EQ(file.find("s3cret"), std::string::npos) << "the password lives in the keychain only";
}

// Base64 of the text's bytes, used for setups stored in that form.
std::string base64Of(const std::string& text) {
    return base64Encode(Bytes(text.begin(), text.end()));
}

// One stored setup and the endpoint, user name, password and fingerprint that the moved camera
// must end up with; an empty optional means none.
struct MigratedCase {
    const char* name;
    nlohmann::json stored;
    std::optional<CameraEndpoint> endpoint;
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::optional<std::string> fingerprint;
};

TEST_F(AppServicesTest, LegacyValuesAreTrimmedOrKeptAsTheyStand) {
    // A blank address gives no endpoint, a one-space user name is kept as it is, empty or
    // whitespace-only texts become none, and the fingerprint is trimmed of its line breaks.
    const std::vector<MigratedCase> cases = {
        {"blank address gives no endpoint", legacy({{"ipAddress", "   "}}), std::nullopt, "admin", "s3cret", "SHA256:abc"},
        {"user name of one space stays", legacy({{"username", " "}}), CameraEndpoint::network("192.168.1.20"), " ",
         "s3cret", "SHA256:abc"},
        {"empty texts mean none", legacy({{"username", ""}, {"password", ""}, {"fingerprint", " \n "}}),
         CameraEndpoint::network("192.168.1.20"), std::nullopt, std::nullopt, std::nullopt},
        {"fingerprint trimmed of line breaks", legacy({{"fingerprint", "\n SHA256:abc \r\n"}}),
         CameraEndpoint::network("192.168.1.20"), "admin", "s3cret", "SHA256:abc"},
        {"stored as Base64 data", nlohmann::json(base64Of(legacy().dump())),
         CameraEndpoint::network("192.168.1.20"), "admin", "s3cret", "SHA256:abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // A string is stored as it is; an object is first dumped to JSON text, so every case
        // reaches the defaults as a string, the Base64 one included.
        defaults->set(AppServices::legacySetupKey, c.stored.is_string() ? c.stored : nlohmann::json(c.stored.dump()));
        auto services = build();
        const auto cameras = services->engine().store()->cameras();
        ASSERT_EQ(cameras.size(), 1u);
        const auto& configuration = cameras[0].configuration;
        EXPECT_EQ(configuration.lastKnownEndpoint, c.endpoint);
        EXPECT_EQ(configuration.credentials.username, c.username);
        EXPECT_EQ(configuration.credentials.trustedHostFingerprint, c.fingerprint);
        // The password is checked through the store's camera lookup, which must return it from the
        // keychain.
        EXPECT_EQ(services->engine().store()->camera(configuration.id)->configuration.credentials.password, c.password);
    }
}

// With the camera file damaged, the camera store lives in memory only, so the legacy setup stays
// whole until a launch with a readable store.
TEST_F(AppServicesTest, AnUnreadableCameraFileKeepsTheLegacySetupWholeUntilTheFileIsRepaired) {
    const std::string broken = "{\"version\": 1, \"cameras\": [ broken";
    writeFile(support() / "cameras.json", broken);
    const auto setup = legacy().dump();
    defaults->set(AppServices::legacySetupKey, setup);
    {
        auto services = build();
        EXPECT_TRUE(services->engine().store()->isEmpty()) << "nothing moves into a store that forgets it at quit";
        EXPECT_EQ(defaults->object(AppServices::legacySetupKey), std::optional<nlohmann::json>(setup));
        // A second UserDefaults reads the file itself, showing that the setup is kept on disk and
        // not only in memory.
        EXPECT_EQ(UserDefaults(defaults->file()).object(AppServices::legacySetupKey),
                  std::optional<nlohmann::json>(setup))
            << "the file keeps it too";
        EXPECT_EQ(keychain->itemCount(), 0u);
        ASSERT_EQ(services->startupNotes().size(), 1u);
        EXPECT_TRUE(services->startupNotes()[0].starts_with("Camera settings file unreadable"));
        EXPECT_TRUE(log.contains("app", "NOTICE",
                                 "The legacy camera setup is not moved while the camera store is kept in memory only; "
                                 "it stays in the settings for the next launch"))
            << log.dump("app");
    }
    // The damaged camera file keeps its bytes after the root is gone.
    EXPECT_EQ(readFile(support() / "cameras.json"), broken);

    // The user repairs the file (here: takes it away); the next launch moves it whole.
    fs::remove(support() / "cameras.json");
    // With the damaged file taken away, this launch moves the setup, puts its password into the
    // keychain and removes the key.
    auto services = build();
    const auto cameras = services->engine().store()->cameras();
    ASSERT_EQ(cameras.size(), 1u);
    EXPECT_EQ(cameras[0].configuration.identity.model, "VCE-7M4");
    EXPECT_EQ(cameras[0].configuration.credentials.trustedHostFingerprint, std::optional<std::string>("SHA256:abc"));
    EXPECT_EQ(KeychainCredentialStore(AppServices::cameraKeychainService, keychain).password(cameras[0].id()),
              std::optional<std::string>("s3cret"));
    EXPECT_FALSE(defaults->contains(AppServices::legacySetupKey));
}

TEST_F(AppServicesTest, ASettingsFileThatCannotBeWrittenIsNoFinishedMove) {
    // The defaults' folder is swapped for a file after the setup was saved: the
    // old file, password included, can no longer be rewritten.
    const fs::path folder = testing::testHome() / "unwritable-config";
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::remove_all(testing::testHome() / "unwritable-config.moved", ignored);
    fs::create_directories(folder);
    // Defaults are read while the folder is still writable; after the rename and the plain file
    // placed at the folder's path, no write to defaults.json can succeed.
    defaults = std::make_shared<UserDefaults>(folder / "defaults.json");
    ASSERT_TRUE(defaults->set(AppServices::legacySetupKey, legacy().dump()));
    fs::rename(folder, testing::testHome() / "unwritable-config.moved");
    writeFile(folder, "in the way");

    auto services = build();
    // The camera and its password are moved even though the old setup cannot be removed; only the
    // removal is left undone.
    ASSERT_EQ(services->engine().store()->cameras().size(), 1u) << "the camera itself moved";
    const auto& notes = services->startupNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "Moved the saved setup for Vuva \u03A97 IV into the camera store, but could not remove the old "
                        "setup with its password from " +
                            (folder / "defaults.json").string() + "; this is tried again at the next launch");
    EXPECT_FALSE(log.contains("app", "NOTICE", "Moved the legacy single-camera setup for Vuva \u03A97 IV into the camera store"))
        << "no success is reported";
    const auto errors = log.entries("app", "ERROR");
    ASSERT_EQ(errors.size(), 1u) << log.dump("app");
    EXPECT_NE(errors[0].message.find("the old setup and its password are still in it"), std::string::npos);
    // No log line of any category contains the password.
    for (const auto& line : log.entries()) EXPECT_EQ(line.message.find("s3cret"), std::string::npos) << line;

    // The next launch, with the file writable again, finds the camera set up and
    // takes the old setup out; a later removal of the camera stays done.
    services.reset();
    // The folder is restored, so this launch can remove the old setup from the file.
    fs::remove(folder);
    fs::rename(testing::testHome() / "unwritable-config.moved", folder);
    defaults = std::make_shared<UserDefaults>(folder / "defaults.json");
    services = build();
    EXPECT_EQ(readFile(folder / "defaults.json").find("s3cret"), std::string::npos);
    EXPECT_FALSE(defaults->contains(AppServices::legacySetupKey));
    ASSERT_EQ(services->engine().store()->cameras().size(), 1u);
    // The camera is removed and the root destroyed; the next build must not move the setup in
    // again, so its store stays empty.
    services->engine().store()->remove(services->engine().store()->cameras().front().id());
    services.reset();
    EXPECT_TRUE(build()->engine().store()->isEmpty());
}

TEST_F(AppServicesTest, ASetupThatIsNeverMovedLosesOnlyItsPassword) {
    // `stored` is what the defaults hold; `after` is the expected value afterwards, or none when
    // it stays as stored; `reason` is the expected end of the notice, or null when no log line may
    // mention the legacy setup.
    struct Case {
        const char* name;
        nlohmann::json stored;
        std::optional<nlohmann::json> after;  // none: untouched
        const char* reason;
    };
    auto without = [](nlohmann::json object, const char* key) {
        object.erase(key);
        return object;
    };
    // The full setup with an empty password, the base for the expected values of cases that blank
    // the password.
    const auto blank = legacy({{"password", ""}});
    // Setups that are not JSON, that have no password member or whose password is already empty
    // stay untouched. Unreadable setups and ones with an invalid MAC address keep their form but
    // lose the password: it is blanked, or erased when it is not a string. The Base64 case is
    // encoded again after blanking.
    const std::vector<Case> cases = {
        {"not JSON", nlohmann::json("{not json"), std::nullopt, nullptr},
        {"no password member", nlohmann::json(legacy({}, {"password"}).dump()), std::nullopt, nullptr},
        {"password already empty", nlohmann::json(legacy({{"password", ""}, {"macAddress", "nope"}}).dump()),
         std::nullopt, nullptr},
        {"member missing", nlohmann::json(legacy({}, {"fingerprint"}).dump()),
         nlohmann::json(without(blank, "fingerprint").dump()), "it cannot be read"},
        {"password not a string", nlohmann::json([] {
             auto object = legacy();
             object["password"] = 1234;
             return object.dump();
         }()),
         nlohmann::json(without(legacy(), "password").dump()), "it cannot be read"},
        {"no MAC address", nlohmann::json(legacy({{"macAddress", "00:11:22"}}).dump()),
         nlohmann::json(legacy({{"macAddress", "00:11:22"}, {"password", ""}}).dump()), "its MAC address is not valid"},
        {"stored as an object", legacy({{"macAddress", "nope"}}), legacy({{"macAddress", "nope"}, {"password", ""}}),
         "its MAC address is not valid"},
        {"stored as Base64", nlohmann::json(base64Of(legacy({}, {"username"}).dump())),
         nlohmann::json(base64Of(without(blank, "username").dump())), "it cannot be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        log.clear();
        defaults->set(AppServices::legacySetupKey, c.stored);
        auto services = build();
        // None of these setups is moved, and none leaves a startup note.
        EXPECT_TRUE(services->engine().store()->isEmpty());
        EXPECT_TRUE(services->startupNotes().empty());
        // value_or(stored) makes the untouched cases expect the stored value unchanged.
        EXPECT_EQ(defaults->object(AppServices::legacySetupKey), c.after.value_or(c.stored));
        // Whatever happened, the defaults file no longer holds the password.
        EXPECT_EQ(readFile(defaults->file()).find("s3cret"), std::string::npos);
        if (c.reason) {
            EXPECT_TRUE(log.contains("app", "NOTICE",
                                     std::string("Removed the password from the legacy camera setup, which is not "
                                                 "moved: ") + c.reason))
                << log.dump("app");
        } else {
            for (const auto& line : log.entries("app")) EXPECT_EQ(line.message.find("legacy"), std::string::npos) << line;
        }
    }
}

// Once moved or set aside, a legacy setup never comes back, whatever the user
// does with the cameras afterwards and whatever became of the key: with the
// settings disk full the key stays, and a launch after the user removed the
// camera still does not move it again.
TEST_F(AppServicesTest, ALegacySetupMovedOrSetAsideNeverComesBack) {
    // cameraFirst and settingsFull give four runs: moved or set aside, each with writable or full
    // settings.
    struct Case {
        const char* name;
        bool cameraFirst;   // a camera was set up before the old setup was seen
        bool settingsFull;  // the settings file can be read but not written
    };
    const fs::path folder = testing::testHome() / "legacy-settings";
    const fs::path aside = testing::testHome() / "legacy-settings.aside";
    // Each launch reads the settings afresh; a full disk then refuses every
    // write (the folder is swapped for a file once the settings are read).
    const auto launch = [&](bool full) {
        std::error_code ignored;
        if (fs::is_regular_file(folder)) {
            fs::remove(folder);
            fs::rename(aside, folder);
        }
        defaults = std::make_shared<UserDefaults>(folder / "defaults.json");
        if (full) {
            fs::rename(folder, aside);
            writeFile(folder, "in the way");
        }
        return build();
    };
    for (const Case c : {Case{"moved", false, false}, Case{"set aside for a registered camera", true, false},
                         Case{"moved, settings disk full", false, true},
                         Case{"set aside, settings disk full", true, true}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        log.clear();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        fs::remove_all(aside, ignored);
        fs::create_directories(folder);
        // This first build sees no legacy key yet and adds a camera, so the later launch sets the
        // legacy setup aside instead of moving it.
        if (c.cameraFirst) {
            build()->engine().store()->add(ConfiguredCamera{testing::makeCameraConfiguration("Existing"), {}, Date{}});
        }
        // The setup is written only after that build, straight into the folder's file.
        ASSERT_TRUE(UserDefaults(folder / "defaults.json").set(AppServices::legacySetupKey, legacy().dump()));
        {
            auto services = launch(c.settingsFull);
            // Either way there is exactly one camera: the moved one, or the camera added first.
            ASSERT_EQ(services->engine().store()->cameras().size(), 1u);
            // The key is gone from the in-memory defaults even when the full disk keeps it in the
            // file.
            EXPECT_FALSE(defaults->contains(AppServices::legacySetupKey));
            // The set-aside notice is logged only when a camera came first and the settings could
            // be written.
            EXPECT_EQ(log.contains("app", "NOTICE",
                                   "Removed the legacy camera setup, which is not moved: cameras are already set up"),
                      c.cameraFirst && !c.settingsFull)
                << log.dump("app");
            // The user removes the camera.
            auto& store = *services->engine().store();
            store.remove(store.cameras().front().id());
        }
        {
            // The disk is still full: the key is still there, and stays unused.
            auto services = launch(c.settingsFull);
            EXPECT_TRUE(services->engine().store()->isEmpty()) << "the removed camera came back";
            EXPECT_TRUE(services->startupNotes().empty());
            EXPECT_EQ(keychain->itemCount(), 0u) << "no password of the old setup was stored again";
            // With a full disk the file, now in the moved-aside folder, still holds the password;
            // otherwise the rewritten file does not.
            const fs::path onDisk = (c.settingsFull ? aside : folder) / "defaults.json";
            EXPECT_EQ(readFile(onDisk).find("s3cret") != std::string::npos, c.settingsFull);
            // This error line is logged only when the key is still on disk and cannot be removed.
            EXPECT_EQ(log.contains("app", "ERROR",
                                   "The legacy camera setup is not moved (it was moved or set aside before), and it "
                                   "could not be removed from " +
                                       (folder / "defaults.json").string() +
                                       ": the file could not be written; this is tried again at the next launch"),
                      c.settingsFull)
                << log.dump("app");
        }
        // A launch that can write takes the old setup, password and all, out of the settings.
        auto services = launch(false);
        EXPECT_TRUE(services->engine().store()->isEmpty()) << "the removed camera came back";
        EXPECT_FALSE(defaults->contains(AppServices::legacySetupKey));
        EXPECT_EQ(readFile(folder / "defaults.json").find("s3cret"), std::string::npos);
        EXPECT_TRUE(services->startupNotes().empty());
    }
}

TEST_F(AppServicesTest, AStoreThatRefusesTheMoveKeepsTheKeyAndReportsIt) {
    // The password cannot be saved: no keyring answers.
    keychain->setUnavailable(true, true);
    keychain->setUnavailable(false, true);
    // The setup is stored while the keychain refuses to store the password.
    defaults->set(AppServices::legacySetupKey, legacy().dump());
    auto services = build();

    const auto& notes = services->startupNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes[0].starts_with("Could not move the saved camera setup into the camera store: ")) << notes[0];
    // The key stays exactly as stored, so the next launch can try again with nothing lost.
    EXPECT_EQ(defaults->object(AppServices::legacySetupKey), std::optional<nlohmann::json>(legacy().dump()))
        << "kept whole, to be tried again at the next launch";
    EXPECT_TRUE(services->engine().store()->isEmpty()) << "no camera is left behind without its password";
    const auto errors = log.entries("app", "ERROR");
    ASSERT_EQ(errors.size(), 1u) << log.dump("app");
    EXPECT_TRUE(errors[0].message.starts_with("Could not move the legacy camera setup into the store: "));

    // The next launch, with the keyring back, moves it whole.
    services.reset();
    // Both calls undo the two above, so the keychain takes passwords again before the next launch.
    keychain->setUnavailable(true, false);
    keychain->setUnavailable(false, false);
    services = build();
    ASSERT_EQ(services->engine().store()->cameras().size(), 1u);
    EXPECT_EQ(services->engine().store()->cameras()[0].configuration.credentials.password,
              std::optional<std::string>("s3cret"));
    EXPECT_FALSE(defaults->contains(AppServices::legacySetupKey));
}

// ---- signal forwarding -----------------------------------------------------

TEST_F(AppServicesTest, ForwardingFollowsTheEngineSwitch) {
    // Building the root registers no sleep/wake observer; forwarding starts only once the engine
    // is switched on.
    auto services = build();
    auto& engine = services->engine();
    EXPECT_EQ(sleepWake->observerCount(), 0u) << "forwarding starts only on an engine event";

    engine.setEnabled(true);
    // Switching on adds two sleep/wake observers and one LAN subscription; both show up only after
    // events are processed.
    ASSERT_TRUE(processEventsUntil([&] { return sleepWake->observerCount() == 2 && lan.subscriptions.size() == 1; }));
    EXPECT_TRUE(log.contains("app", "INFO",
                             "System signal forwarding started: sleep, wake, and LAN path changes go to presence"));

    // LAN states reach the monitor in order.
    lan.subscriptions[0].yield(false);
    ASSERT_TRUE(processEventsUntil([&] { return engine.presence().isPaused(); }));
    lan.subscriptions[0].yield(true);
    ASSERT_TRUE(processEventsUntil([&] { return !engine.presence().isPaused(); }));
    EXPECT_TRUE(log.contains("app", "NOTICE", "LAN path unavailable"));
    EXPECT_TRUE(log.contains("app", "NOTICE", "LAN path available"));

    // The sleep notice is already in the log when post returns, while the pause reaches presence
    // only through the event loop.
    sleepWake->post(SleepWakeEvent::willSleep);
    EXPECT_TRUE(log.contains("app", "NOTICE", "System will sleep"));
    ASSERT_TRUE(processEventsUntil([&] { return engine.presence().isPaused(); }));
    sleepWake->post(SleepWakeEvent::didWake);
    EXPECT_TRUE(log.contains("app", "NOTICE", "System woke"));
    ASSERT_TRUE(processEventsUntil([&] { return !engine.presence().isPaused(); }));

    // Switching off removes both observers, stops following the LAN path and ends the LAN
    // subscription.
    engine.setEnabled(false);
    ASSERT_TRUE(processEventsUntil([&] { return sleepWake->observerCount() == 0 && !services->isFollowingLANPath(); }));
    EXPECT_TRUE(log.contains("app", "INFO", "System signal forwarding stopped"));
    EXPECT_TRUE(lan.subscriptions[0].isTerminated()) << "the LAN subscription ends with the forwarding";

    log.clear();
    // After the switch-off, a posted sleep leaves no app log line at all.
    sleepWake->post(SleepWakeEvent::willSleep);
    testing::drainEvents();
    EXPECT_TRUE(log.entries("app").empty()) << "a sleep while the engine is off is not forwarded";

    // Switched on again: a fresh LAN subscription delivers the current state.
    engine.setEnabled(true);
    ASSERT_TRUE(processEventsUntil([&] { return sleepWake->observerCount() == 2 && lan.subscriptions.size() == 2; }));
    lan.subscriptions[1].yield(true);
    ASSERT_TRUE(processEventsUntil([&] { return log.contains("app", "NOTICE", "LAN path available"); }));
    engine.setEnabled(false);
    ASSERT_TRUE(processEventsUntil([&] { return sleepWake->observerCount() == 0; }));
}

// Finishing the LAN stream ends only the LAN subscription; both sleep/wake observers stay, and a
// sleep is still logged.
TEST_F(AppServicesTest, ALANSubscriptionThatEndsLeavesSleepAndWakeForwarding) {
    auto services = build();
    services->engine().setEnabled(true);
    ASSERT_TRUE(processEventsUntil([&] { return lan.subscriptions.size() == 1; }));
    lan.subscriptions[0].finish();
    sleepWake->post(SleepWakeEvent::willSleep);
    EXPECT_TRUE(log.contains("app", "NOTICE", "System will sleep"));
    EXPECT_EQ(sleepWake->observerCount(), 2u);
    // Switching off still removes both observers after the LAN stream has already ended.
    services->engine().setEnabled(false);
    ASSERT_TRUE(processEventsUntil([&] { return sleepWake->observerCount() == 0; }));
}

}  // namespace
}  // namespace tavo
