/*
 * Tests SettingsModel, the model behind the camera settings form, against an engine built from
 * fake camera providers, an in-memory store and a log capture. Most tests add cameras to the
 * fixture first and only then call makeModel. They then drive the model through form drafts,
 * saving, sync settings, connection tests, trust, removal and the add sheet with its scans.
 * Afterwards they check the store, the model's own state and the exact log lines it wrote. Store
 * changes reach the model only as events run, so tests wait with processEventsUntil or
 * modelFollowsStore before reading the model. FileStoreEngine instead builds an engine over a
 * file-backed store that it can make unwritable, so write failures can be exercised.
 */
#include "Pictavo/tests/CamerasTestSupport.hpp"

#include "ImportPipeline/InMemoryImportLedger.hpp"
#include "TavoService/CameraStoreError.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace tavo {
namespace {

using testing::drainEvents;
using testing::processEventsUntil;
using testing::ScriptedBrowser;
using testing::SettingsFixture;
using testing::sightingOf;
using Draft = SettingsModel::Draft;
using TestState = SettingsModel::TestState;

// Each test gets its own SettingsFixture, so cameras, logs and engine state never carry over from
// one test to the next.
class SettingsModelTest : public ::testing::Test {
protected:
    SettingsFixture f;
};

// ---- value types ---------------------------------------------------------------

TEST(SettingsModelValues, DraftOfAStoredCamera) {
    auto configuration = testing::makeCameraConfiguration("Studio", "0a:1b:2c:3d:4e:5f");
    configuration.identity.model = "VCE-6700";
    configuration.lastKnownEndpoint = CameraEndpoint::network("10.0.0.7", 2222);
    configuration.credentials = CameraCredentials{"admin", std::nullopt, "SHA256:abc"};
    const auto draft = Draft::from(ConfiguredCamera{configuration, {}, Date{}});
    // The Draft braces are in the order name, model, MAC, address, username, password,
    // fingerprint. The port 2222 is not carried into ipAddress, the MAC comes back upper-cased,
    // and the absent password becomes an empty string.
    EXPECT_EQ(draft, (Draft{"Studio", "VCE-6700", "0A:1B:2C:3D:4E:5F", "10.0.0.7", "admin", "", "SHA256:abc"}));

    // Identifiers other than a MAC address and endpoints other than the network leave their fields empty.
    configuration.identity.hardwareID = HardwareIdentifier::serialNumber("123");
    configuration.lastKnownEndpoint = CameraEndpoint::usb("USB-1");
    const auto other = Draft::from(ConfiguredCamera{configuration, {}, Date{}});
    EXPECT_EQ(other.macAddress, "");
    EXPECT_EQ(other.ipAddress, "");
    // With no endpoint at all, the address field is empty as well.
    configuration.lastKnownEndpoint.reset();
    EXPECT_EQ(Draft::from(ConfiguredCamera{configuration, {}, Date{}}).ipAddress, "");
}

// Every pane must survive rawValue followed by paneFromRawValue. The lookup is case-sensitive, so
// "Cameras" fails, and an empty string gives nullopt rather than a default pane.
TEST(SettingsModelValues, PaneRawValuesRoundTrip) {
    for (auto pane : SettingsModel::allPanes) EXPECT_EQ(paneFromRawValue(rawValue(pane)), pane);
    EXPECT_EQ(rawValue(SettingsModel::Pane::cameras), "cameras");
    EXPECT_EQ(paneFromRawValue("Cameras"), std::nullopt);
    EXPECT_EQ(paneFromRawValue(""), std::nullopt);
}

// Line breaks count as content. Trimming stops at them from either end, so " \n x \n " loses only
// its outer spaces. A string of spaces alone trims to empty.
TEST(SettingsModelValues, TrimmingKeepsLineBreaksAndInnerSpaces) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"  Studio  ", "Studio"},
        {"\tA B\t", "A B"},
        {"\xC2\xA0name\xE2\x80\x83", "name"},  // no-break space, em space
        {"\nname\n", "\nname\n"},
        {" \n x \n ", "\n x \n"},
        {"   ", ""},
        {"", ""},
        {" \xFF ", "\xFF"},  // an ill-formed byte counts as text
    };
    for (const auto& c : cases) EXPECT_EQ(trimmingWhitespace(c.in), c.out) << c.in;
}

TEST(SettingsModelValues, DiscoveredNamesIdentifiersAndAddressLines) {
    // Kind "test.camera", naming a model "Testa <model>".
    const CameraSourceRegistry registry({std::make_shared<testing::FakeCameraSourceProvider>()});
    const auto registered = sightingOf("T-1", "00:11:22:33:44:55", CameraEndpoint::network("10.0.0.2"));
    // Only the first case's identity is in the known set, so it alone is marked as already added.
    const std::unordered_set<CameraIdentity> known{*registered.identity};

    const struct {
        CameraSighting sighting;
        bool alreadyAdded;
        std::string name, id, addressLine;
    } cases[] = {
        {registered, true, "Testa T-1", "10.0.0.200:11:22:33:44:55", "00:11:22:33:44:55 \xC2\xB7 10.0.0.2"},
        {sightingOf("T-2", "aa:bb:cc:dd:ee:ff", CameraEndpoint::network("10.0.0.3", 22)), false, "Testa T-2",
         "10.0.0.3:22AA:BB:CC:DD:EE:FF", "AA:BB:CC:DD:EE:FF \xC2\xB7 10.0.0.3:22"},
        {sightingOf("T-3", "aa:bb:cc:dd:ee:01", CameraEndpoint::network("10.0.0.4"), std::nullopt), false, "T-3",
         "10.0.0.4AA:BB:CC:DD:EE:01", "AA:BB:CC:DD:EE:01 \xC2\xB7 10.0.0.4"},
        {sightingOf(std::nullopt, std::nullopt, CameraEndpoint::network("10.0.0.5")), false, "10.0.0.5", "10.0.0.5",
         "10.0.0.5"},
        {sightingOf("T-4", std::nullopt, CameraEndpoint::usb("X1")), false, "Testa T-4", "usb:X1S/N SN-T-4", "usb:X1"},
    };
    for (const auto& c : cases) {
        const auto found = SettingsModel::Discovered::make(c.sighting, known, registry);
        EXPECT_EQ(found.isAlreadyAdded, c.alreadyAdded) << c.name;
        EXPECT_EQ(found.name, c.name);
        EXPECT_EQ(found.id(), c.id);
        EXPECT_EQ(found.addressLine(), c.addressLine);
    }
}

// ---- creation, list and selection -----------------------------------------------------

TEST_F(SettingsModelTest, WithoutCamerasNothingIsSelectedAndSaveDoesNothing) {
    // With an empty store, save is a no-op that neither errors nor logs, even with an unparseable
    // MAC in the draft. The removal title falls back to a generic wording.
    auto& model = f.makeModel();
    EXPECT_TRUE(model.cameras().empty());
    EXPECT_EQ(model.selectedCameraID(), std::nullopt);
    EXPECT_EQ(model.draft(), Draft{});
    EXPECT_EQ(model.savedDraft(), Draft{});
    EXPECT_FALSE(model.hasSlowBrowsers());
    model.setDraft(Draft{"x", "", "nonsense", "", "", "", ""});
    model.save();
    EXPECT_EQ(model.saveError(), std::nullopt);
    EXPECT_TRUE(f.logs.entries("settings").empty()) << f.logs.dump("settings");
    EXPECT_EQ(model.removalTitle(), "Remove this camera?");
    EXPECT_EQ(model.displayedSync(), SyncSettings{});
}

// Beta is added first and is listed first, so the list follows store order and is not sorted by
// name.
TEST_F(SettingsModelTest, CreationSelectsTheFirstCameraInStoreOrderAndFollowsAdditions) {
    f.addCamera("Beta", "00:00:00:00:00:02");
    f.addCamera("Alpha", "00:00:00:00:00:01");
    auto& model = f.makeModel();
    ASSERT_EQ(model.cameras().size(), 2u);
    EXPECT_EQ(model.cameras()[0].configuration.displayName, "Beta");
    EXPECT_EQ(model.selectedCameraID(), f.idOf("Beta"));
    EXPECT_EQ(model.draft().displayName, "Beta");
    EXPECT_EQ(model.draft(), model.savedDraft());
    EXPECT_EQ(model.removalTitle(), "Remove Beta?");

    f.addCamera("Gamma", "00:00:00:00:00:03");
    // The new camera reaches the model's list only after events run. The selection stays on Beta
    // instead of moving to the newcomer.
    ASSERT_TRUE(f.modelFollowsStore());
    EXPECT_EQ(model.cameras().back().configuration.displayName, "Gamma");
    EXPECT_EQ(model.selectedCameraID(), f.idOf("Beta"));
}

// Re-selecting the current camera emits nothing and keeps both the edits and the failed test.
// Moving to another camera resets the test to idle, loads that camera's saved draft and emits
// changed.
TEST_F(SettingsModelTest, SelectionLoadsTheDraftAndClearsTheTestOnlyWhenItChanges) {
    f.addCamera("A", "00:00:00:00:00:01");
    f.addCamera("B", "00:00:00:00:00:02");
    auto& model = f.makeModel();
    // A test result and edits on A.
    f.engine.engine->setEnabled(false);
    model.testConnection();
    ASSERT_TRUE(processEventsUntil([&] { return model.testState() == TestState::failed("Turn on Pictavo first."); }));
    model.setDraft(Draft{"A edited", "T-1", "00:00:00:00:00:01", "", "", "", ""});

    // The spy counts only changed emissions from this point on, so the same-camera selection below
    // must leave it at zero.
    QSignalSpy changes(&model, &SettingsModel::changed);
    model.setSelectedCameraID(f.idOf("A"));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(model.testState().caseOf, TestState::Case::failed);
    EXPECT_EQ(model.draft().displayName, "A edited");

    model.setSelectedCameraID(f.idOf("B"));
    EXPECT_EQ(model.testState(), TestState::idle());
    EXPECT_EQ(model.draft().displayName, "B");
    EXPECT_EQ(model.savedDraft(), model.draft());
    EXPECT_GT(changes.count(), 0);

    // Nothing selected: empty form, the error text stays.
    model.setSelectedCameraID(std::nullopt);
    EXPECT_EQ(model.draft(), Draft{});
    EXPECT_EQ(model.selectedCamera(), std::nullopt);
}

// showCameras always asks for the cameras pane, even after another pane was requested. It changes
// the selection only when the id is listed.
TEST_F(SettingsModelTest, ShowCamerasSelectsAListedCameraAndAlwaysAsksForThePane) {
    f.addCamera("A", "00:00:00:00:00:01");
    f.addCamera("B", "00:00:00:00:00:02");
    auto& model = f.makeModel();
    EXPECT_EQ(model.requestedPane(), std::nullopt);
    // A random UUID matches no camera, so the selection stays on the first one, A.
    model.showCameras(UUID::random());
    EXPECT_EQ(model.requestedPane(), SettingsModel::Pane::cameras);
    EXPECT_EQ(model.selectedCameraID(), f.idOf("A"));
    model.setRequestedPane(SettingsModel::Pane::general);
    model.showCameras(f.idOf("B"));
    EXPECT_EQ(model.requestedPane(), SettingsModel::Pane::cameras);
    EXPECT_EQ(model.selectedCameraID(), f.idOf("B"));
}

// ---- the store changing under the form ---------------------------------------------------

TEST_F(SettingsModelTest, StoreChangeKeepsEditedFieldsAndTakesTheRest) {
    // When the store changes while the form has edits, fields that differ from the saved draft
    // stay as typed. The other fields take the store's new values, and the saved draft takes all
    // of them.
    f.addCamera("Studio", "00:00:00:00:00:01");
    auto& model = f.makeModel();
    auto edited = model.draft();
    edited.displayName = "Studio East";
    model.setDraft(edited);

    ASSERT_TRUE(f.engine.store->updateLastKnownEndpoint(CameraEndpoint::network("10.0.0.99"), f.idOf("Studio")));
    // The test waits on savedDraft, because the store's change reaches the model only after events
    // run.
    ASSERT_TRUE(processEventsUntil([&] { return model.savedDraft().ipAddress == "10.0.0.99"; }));
    EXPECT_EQ(model.draft().displayName, "Studio East");
    EXPECT_EQ(model.draft().ipAddress, "10.0.0.99");
    EXPECT_TRUE(f.logged("DEBUG", "Studio: the store changed under the form; the draft keeps the fields being edited"));

    // Without edits the draft simply follows.
    model.revert();
    ASSERT_TRUE(f.engine.store->updateLastKnownEndpoint(CameraEndpoint::network("10.0.0.100"), f.idOf("Studio")));
    ASSERT_TRUE(processEventsUntil([&] { return model.draft().ipAddress == "10.0.0.100"; }));
    EXPECT_EQ(model.draft(), model.savedDraft());
    EXPECT_TRUE(f.logged("DEBUG", "Studio: the store changed under the form; the draft follows it"));
}

// A sync-only change to the selected camera and the addition of another camera leave every form
// field as stored. So the edits stay, no DEBUG line is written, and displayedSync still picks up
// the new value.
TEST_F(SettingsModelTest, StoreChangeThatLeavesTheFormAloneChangesNothingAndLogsNothing) {
    f.addCamera("Studio", "00:00:00:00:00:01");
    auto& model = f.makeModel();
    auto edited = model.draft();
    edited.model = "T-9";
    model.setDraft(edited);
    // Clearing the capture here leaves only lines caused by the store changes below.
    f.logs.clear();

    auto stored = *f.engine.store->camera(f.idOf("Studio"));
    stored.sync.includeVideos = false;
    f.engine.store->update(stored);
    f.addCamera("Other", "00:00:00:00:00:02");
    ASSERT_TRUE(f.modelFollowsStore());
    EXPECT_EQ(model.draft(), edited);
    EXPECT_EQ(model.displayedSync().includeVideos, false);
    EXPECT_TRUE(f.logs.entries("settings", "DEBUG").empty()) << f.logs.dump("settings");
}

// ---- saving the form ---------------------------------------------------------------------------

TEST_F(SettingsModelTest, SaveStoresTrimmedValuesAndTheFormComesBackCanonical) {
    // Save trims every field except username and password, and turns the dashed, lower-case MAC
    // into colon-separated upper case. Right after saving, draft and savedDraft agree. The
    // canonical MAC shows in the draft only once the store's change comes back.
    f.addCamera("Studio", "00:00:00:00:00:01");
    auto& model = f.makeModel();
    model.setDraft(Draft{"  Studio West ", " VCE-6700\t", " 00-11-22-aa-bb-cc\n", " 10.0.0.8 ", " ", "pa ss", " SHA256:zz \n"});
    model.save();
    EXPECT_EQ(model.saveError(), std::nullopt);
    EXPECT_EQ(model.savedDraft(), model.draft());

    const auto stored = *f.engine.store->camera(f.idOf("Studio West"));
    const auto& c = stored.configuration;
    EXPECT_EQ(c.displayName, "Studio West");
    EXPECT_EQ(c.identity.model, "VCE-6700");
    EXPECT_EQ(c.identity.hardwareID, HardwareIdentifier::macAddress(*MACAddress::parse("00:11:22:AA:BB:CC")));
    EXPECT_EQ(c.lastKnownEndpoint, CameraEndpoint::network("10.0.0.8"));
    // The username " " is stored unchanged, because credentials are not trimmed even when they are
    // all whitespace.
    EXPECT_EQ(c.credentials.username, " ");
    EXPECT_EQ(c.credentials.password, "pa ss");
    EXPECT_EQ(c.credentials.trustedHostFingerprint, "SHA256:zz");
    // The log reports each credential only as set or not set, never its value.
    EXPECT_TRUE(f.logged("INFO",
                         "Saved connection details for Studio West: model VCE-6700, MAC 00:11:22:AA:BB:CC, endpoint 10.0.0.8, "
                         "username set, password set, fingerprint set"));

    ASSERT_TRUE(processEventsUntil([&] { return model.draft().macAddress == "00:11:22:AA:BB:CC"; }));
    EXPECT_EQ(model.draft(), (Draft{"Studio West", "VCE-6700", "00:11:22:AA:BB:CC", "10.0.0.8", " ", "pa ss", "SHA256:zz"}));
    EXPECT_FALSE(model.hasUnsavedChanges());
}

TEST_F(SettingsModelTest, BlankNameTakesTheRegistryNameAndBlankAddressClearsTheEndpoint) {
    f.addCamera("Studio", "00:00:00:00:00:01");
    auto& model = f.makeModel();
    model.setDraft(Draft{" ", "T-7", "00:00:00:00:00:01", "", "", "", ""});
    model.save();
    const auto stored = f.engine.store->cameras().front().configuration;
    EXPECT_EQ(stored.displayName, "Testa T-7");
    EXPECT_EQ(stored.lastKnownEndpoint, std::nullopt);
    EXPECT_EQ(stored.credentials, CameraCredentials::empty);
    EXPECT_TRUE(f.logged("INFO",
                         "Saved connection details for Testa T-7: model T-7, MAC 00:00:00:00:00:01, endpoint none, "
                         "username not set, password not set, fingerprint not set"));
    ASSERT_TRUE(processEventsUntil([&] { return model.draft().displayName == "Testa T-7"; }));
}

// Each malformed MAC is refused: five groups, a non-hex digit, seven groups, a three-digit group,
// and empty. The save sets saveError, logs a WARNING quoting the raw text, and leaves the draft as
// typed. The store is compared after the loop, so none of the five attempts may write.
TEST_F(SettingsModelTest, InvalidMACAddressesAreRejectedAndNothingIsWritten) {
    f.addCamera("Studio", "00:00:00:00:00:01");
    auto& model = f.makeModel();
    const auto before = f.engine.store->cameras();
    for (const std::string mac : {"00:11:22:33:44", "00:11:22:33:44:5G", "00:11:22:33:44:55:66", "001:11:22:33:44:55", ""}) {
        auto edited = model.draft();
        edited.displayName = "Renamed";
        edited.macAddress = mac;
        model.setDraft(edited);
        model.save();
        EXPECT_EQ(model.saveError(), "Enter a valid MAC address, like 00:11:22:33:44:55.") << mac;
        EXPECT_TRUE(f.logged("WARNING", "Save rejected: \"" + mac + "\" is not a MAC address")) << mac;
        EXPECT_EQ(model.draft().macAddress, mac);
        EXPECT_TRUE(model.hasUnsavedChanges());
    }
    EXPECT_EQ(f.engine.store->cameras(), before);

    // Revert restores the saved values and clears the error.
    model.revert();
    EXPECT_EQ(model.draft(), model.savedDraft());
    EXPECT_EQ(model.saveError(), std::nullopt);
}

// The test tells a password the user emptied apart from one that was never loaded into the form.
// Studio's "old-secret" is deleted from both the credential store and the configuration. Field's
// form is empty only because the configuration has no password, so a save leaves its stored
// "secret" alone.
TEST_F(SettingsModelTest, EmptyingThePasswordClearsTheStoredOneAndAnUntouchedEmptyFieldKeepsIt) {
    f.addCamera("Studio", "00:00:00:00:00:01");
    f.addCamera("Field", "00:00:00:00:00:02");
    auto studio = *f.engine.store->camera(f.idOf("Studio"));
    studio.configuration.credentials.password = "old-secret";
    f.engine.store->update(studio);
    // Field's password is stored, but the list does not have it (a keyring that
    // was locked at start): its form shows an empty field.
    auto field = *f.engine.store->camera(f.idOf("Field"));
    field.configuration.credentials.password.reset();
    f.engine.store->update(field);
    // The setup relies on the credential store still holding "secret" after the configuration's
    // password was reset. This assert guards that precondition.
    ASSERT_EQ(f.engine.credentials->password(field.id()), std::optional<std::string>("secret"));
    auto& model = f.makeModel();
    ASSERT_EQ(model.draft().password, "old-secret");

    auto edited = model.draft();
    edited.password = "";
    model.setDraft(edited);
    model.save();
    EXPECT_EQ(model.saveError(), std::nullopt);
    EXPECT_EQ(f.engine.credentials->password(studio.id()), std::nullopt) << "it must not come back at the next launch";
    EXPECT_EQ(f.engine.store->camera(studio.id())->configuration.credentials.password, std::nullopt);
    EXPECT_TRUE(f.logged("INFO", "Saved connection details for Studio: model T-1, MAC 00:00:00:00:00:01, endpoint "
                                 "192.0.2.10, username set, password not set, fingerprint set"))
        << f.logs.dump("settings");
    // The form shows an empty password field after the store's change arrives.
    ASSERT_TRUE(f.modelFollowsStore());
    EXPECT_EQ(model.draft().password, "");

    // Saving again with the field still empty deletes nothing more, and an
    // untouched empty field leaves a stored password alone.
    model.setSelectedCameraID(f.idOf("Field"));
    ASSERT_EQ(model.draft().password, "");
    edited = model.draft();
    edited.displayName = "Field West";
    model.setDraft(edited);
    model.save();
    EXPECT_EQ(f.engine.store->camera(field.id())->configuration.displayName, "Field West");
    EXPECT_EQ(f.engine.credentials->password(field.id()), std::optional<std::string>("secret"));
}

// Every captured entry, from save, sync update and add alike, is searched for each username,
// password and the fingerprint text.
TEST_F(SettingsModelTest, PasswordsAndUserNamesNeverReachTheLog) {
    f.addCamera("Studio", "00:00:00:00:00:01");
    auto& model = f.makeModel();
    model.setDraft(Draft{"Studio", "T-1", "00:00:00:00:00:01", "", "someone-private", "hunter2-secret", "SHA256:keyprint"});
    model.save();
    model.updateSync([](SyncSettings& s) { s.includeVideos = false; });
    model.setAddDraft(Draft{"New", "T-1", "00:00:00:00:00:09", "", "other-user", "other-secret", ""});
    ASSERT_TRUE(model.addCamera());
    for (const auto& entry : f.logs.entries()) {
        for (const char* secret : {"hunter2-secret", "someone-private", "other-secret", "other-user", "SHA256:keyprint"}) {
            EXPECT_EQ(entry.message.find(secret), std::string::npos) << entry;
        }
    }
}

// An engine over a store kept in a file, which breakTheFile() makes unwritable
// (its folder turns into a file), with the given camera providers.
struct FileStoreEngine {
    // A random UUID in the folder name means that no two instances share a folder under testHome.
    std::filesystem::path root = testing::testHome() / ("unwritable-" + UUID::random().uuidString());
    std::shared_ptr<CameraStore> store;
    std::shared_ptr<testing::FakeCameraSourceProvider> provider = std::make_shared<testing::FakeCameraSourceProvider>();
    std::unique_ptr<SyncEngine> engine;

    // The store starts with one camera, "Studio". When withProviders is false, the registry gets
    // no camera providers, so adding has no camera family to use.
    explicit FileStoreEngine(bool withProviders = true) {
        std::filesystem::create_directories(root / "config");
        store = std::make_shared<CameraStore>(root / "config" / "cameras.json", std::make_shared<InMemoryCredentialStore>());
        store->add(ConfiguredCamera{testing::makeCameraConfiguration("Studio"), {}, Date{}});
        auto memory = std::make_shared<InMemoryImportLedger>();
        auto destination = std::make_shared<testing::FakeDestinationProvider>(
            ImportDestinationKind{"test.destination"}, "Test Destinations", DestinationSetup::none,
            std::make_shared<testing::FakeImportDestination>());
        // The same InMemoryImportLedger object is passed for both ledger parameters.
        engine = std::make_unique<SyncEngine>(
            store, memory, memory, StagingArea(root / "Staging"),
            CameraSourceRegistry(withProviders ? std::vector<std::shared_ptr<CameraSourceProvider>>{provider}
                                               : std::vector<std::shared_ptr<CameraSourceProvider>>{}),
            ImportDestinationRegistry({destination}), std::make_shared<DestinationStore>(std::nullopt),
            DestinationConfiguration{ImportDestinationKind{"test.destination"}, "Test", DestinationLocation::builtIn(), {}},
            std::make_shared<testing::FakeCameraLocator>(), PresencePolicy{});
    }
    // Once the config folder has been replaced by a regular file, config/cameras.json no longer
    // sits under a directory, so every later write to it fails.
    void breakTheFile() {
        std::filesystem::remove_all(root / "config");
        std::ofstream(root / "config") << "not a folder";
    }
    // The engine is released before its folder is deleted. The error_code overload keeps a failed
    // cleanup from throwing out of the destructor.
    ~FileStoreEngine() {
        engine.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

TEST(SettingsModelStoreFailures, FailedWritesShowTheStoreErrorAndKeepTheEdits) {
    testing::LogCapture logs;
    FileStoreEngine fixture;
    SettingsModel model(*fixture.engine);
    // The file is broken only after the model is built, so the model has already loaded Studio
    // from a working store.
    fixture.breakTheFile();

    auto edited = model.draft();
    edited.displayName = "Renamed";
    model.setDraft(edited);
    model.save();
    ASSERT_TRUE(model.saveError().has_value());
    EXPECT_FALSE(model.saveError()->empty());
    // A failed save keeps the typed name in the draft, and the saved draft still shows the store's
    // name.
    EXPECT_EQ(model.draft().displayName, "Renamed");
    EXPECT_EQ(model.savedDraft().displayName, "Studio");
    EXPECT_TRUE(logs.contains("settings", "ERROR", "Could not save Renamed: " + *model.saveError()));

    // revert clears the earlier save error. So the error checked after updateSync comes from the
    // failed sync write, not a leftover from the save.
    model.revert();
    model.updateSync([](SyncSettings& s) { s.powerOffAfterImport = true; });
    ASSERT_TRUE(model.saveError().has_value());
    EXPECT_TRUE(logs.contains("settings", "ERROR", "Could not save sync settings for Studio: " + *model.saveError()));
    EXPECT_FALSE(model.displayedSync().powerOffAfterImport);

    model.setIsAddPresented(true);
    model.setAddDraft(Draft{"New", "T-1", "00:00:00:00:00:42", "", "", "", ""});
    // A failed add leaves the sheet open and keeps its draft, so the user can retry without
    // retyping.
    EXPECT_FALSE(model.addCamera());
    ASSERT_TRUE(model.addError().has_value());
    EXPECT_TRUE(model.isAddPresented());
    EXPECT_EQ(model.addDraft().displayName, "New");
    EXPECT_TRUE(logs.contains("settings", "ERROR", "Could not add New: " + *model.addError()));
}

// With no providers, the add is refused before the store is touched, and the store still holds
// only the seeded camera.
TEST(SettingsModelStoreFailures, WithoutCameraFamiliesNothingCanBeAdded) {
    testing::LogCapture logs;
    FileStoreEngine fixture(false);
    SettingsModel model(*fixture.engine);
    model.setAddDraft(Draft{"New", "T-1", "00:00:00:00:00:42", "", "", "", ""});
    EXPECT_FALSE(model.addCamera());
    EXPECT_EQ(model.addError(), "No camera families are available in this build.");
    EXPECT_TRUE(logs.contains("settings", "ERROR", "Add rejected: no camera families in this build"));
    EXPECT_EQ(fixture.store->cameras().size(), 1u);
}

// updateSync writes to the store at once, without waiting for save, and leaves unsaved form edits
// untouched. The displayed sync value changes only after the store's change is processed.
TEST_F(SettingsModelTest, SyncSettingsAreWrittenAtOnceAndReachTheListThroughTheStore) {
    f.addCamera("Studio", "00:00:00:00:00:01");
    auto& model = f.makeModel();
    auto edited = model.draft();
    edited.displayName = "Unsaved";
    model.setDraft(edited);
    model.updateSync([](SyncSettings& s) { s.pairing = PairingPolicy::separate; });
    EXPECT_EQ(f.engine.store->cameras().front().sync.pairing, PairingPolicy::separate);
    EXPECT_TRUE(f.logged("INFO",
                         "Sync settings for Studio: include videos true, pairing separate, review before import true, "
                         "sync automatically false, turn off after import false"));
    ASSERT_TRUE(processEventsUntil([&] { return model.displayedSync().pairing == PairingPolicy::separate; }));
    EXPECT_EQ(model.draft().displayName, "Unsaved");
    EXPECT_TRUE(model.hasUnsavedChanges());
}

// ---- connection test, trust and removal ----------------------------------------------------

TestState runTest(SettingsModel& model) {
    bool done = false;
    model.testConnection([&] { done = true; });
    EXPECT_TRUE(processEventsUntil([&] { return done; }));
    return model.testState();
}

// The test is refused while the engine is off, before anything is saved. The edit stays unsaved
// and the store keeps the old name.
TEST_F(SettingsModelTest, TestWithTheEngineOffFailsWithoutSaving) {
    f.addCamera("Studio", "00:00:00:00:00:01");
    auto& model = f.makeModel();
    auto edited = model.draft();
    edited.displayName = "Unsaved";
    model.setDraft(edited);
    EXPECT_EQ(runTest(model), TestState::failed("Turn on Pictavo first."));
    EXPECT_TRUE(model.hasUnsavedChanges());
    EXPECT_EQ(f.engine.store->cameras().front().configuration.displayName, "Studio");
    EXPECT_TRUE(f.logged("INFO", "Test connection to Studio refused: Pictavo is off"));
}

// A connection test saves the form first. When that save is rejected, the test never starts and
// the state stays idle.
TEST_F(SettingsModelTest, TestDoesNotStartWhileTheFormCannotBeSaved) {
    auto source = f.addCamera("Studio", "00:00:00:00:00:01");
    auto& model = f.makeModel();
    f.engine.engine->setEnabled(true);
    // An unsaved invalid MAC address: the save is rejected, the state stays.
    auto edited = model.draft();
    edited.macAddress = "00:11:22:33:44";
    model.setDraft(edited);
    EXPECT_EQ(runTest(model), TestState::idle());
    EXPECT_EQ(model.saveError(), "Enter a valid MAC address, like 00:11:22:33:44:55.");

    // An earlier failure still shown, and no edits: still no test.
    auto back = model.savedDraft();
    model.setDraft(back);
    EXPECT_EQ(runTest(model), TestState::idle());
    // Neither attempt reached the camera source, so it saw no calls at all.
    EXPECT_TRUE(source->calls().empty());
}

// The test saves the edits first, then connects to the fixture's endpoint 192.0.2.10. It
// disconnects afterwards because it opened the session itself, which is why no session remains
// open.
TEST_F(SettingsModelTest, TestSavesEditsThenConnectsAndClosesTheSessionItOpened) {
    auto source = f.addCamera("Studio", "00:00:00:00:00:01");
    auto& model = f.makeModel();
    f.engine.engine->setEnabled(true);
    auto edited = model.draft();
    edited.displayName = "Studio 2";
    model.setDraft(edited);
    // The test names the camera as it stood when the test began.
    EXPECT_EQ(runTest(model), TestState::succeeded("Connected to Studio."));
    EXPECT_EQ(f.engine.store->cameras().front().configuration.displayName, "Studio 2");
    EXPECT_EQ(f.engine.engine->session(f.idOf("Studio 2")), nullptr);
    const auto calls = source->calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "connect 192.0.2.10");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "disconnect"), calls.end());
    EXPECT_TRUE(f.logged("INFO", "Testing the connection to Studio"));
    const auto notices = f.messages("NOTICE");
    ASSERT_FALSE(notices.empty());
    // rfind with position 0 checks that the message starts with the prefix, because the message
    // ends with a varying duration.
    EXPECT_EQ(notices.back().rfind("Test connection to Studio succeeded in ", 0), 0u) << notices.back();
}

// When a session is already open, the test uses it and leaves it open. The log line notes that the
// session was already open.
TEST_F(SettingsModelTest, TestLeavesASessionThatWasAlreadyOpen) {
    f.addCamera("Studio", "00:00:00:00:00:01");
    auto& model = f.makeModel();
    f.engine.engine->setEnabled(true);
    f.engine.engine->connect(f.idOf("Studio"));
    EXPECT_EQ(runTest(model), TestState::succeeded("Connected to Studio."));
    EXPECT_NE(f.engine.engine->session(f.idOf("Studio")), nullptr);
    EXPECT_TRUE(f.logged("INFO", "Testing the connection to Studio (session already open)"));
}

TEST_F(SettingsModelTest, ConnectionFailuresShowTheirText) {
    const struct {
        CameraSourceError error;
    } cases[] = {
        {CameraSourceError::hostFingerprintMismatch("SHA256:old", "SHA256:new")},
        {CameraSourceError::authenticationFailed()},
        {CameraSourceError::credentialsRequired("Enter them in Settings.")},
    };
    auto source = f.addCamera("Studio", "00:00:00:00:00:01");
    auto& model = f.makeModel();
    f.engine.engine->setEnabled(true);
    // failConnect makes the source's next connect throw the given error. The test state carries
    // that error's text, and the ERROR line starts with the timing prefix and ends with ": " plus
    // the same text.
    for (const auto& c : cases) {
        source->failConnect(c.error);
        EXPECT_EQ(runTest(model), TestState::failed(c.error.what()));
        const auto errors = f.messages("ERROR");
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back().rfind("Test connection to Studio failed after ", 0), 0u);
        EXPECT_NE(errors.back().find(std::string(": ") + c.error.what()), std::string::npos);
    }
    // The engine's own refusal: no known address.
    auto edited = model.draft();
    edited.ipAddress = "";
    model.setDraft(edited);
    EXPECT_EQ(runTest(model), TestState::failed("Studio has no known address; enter one or use Locate"));
}

// An untrusted host key puts the test into the untrusted state, which carries the presented
// fingerprint. Trusting copies the fingerprint into the draft at once, stores it, and runs the
// test again.
TEST_F(SettingsModelTest, UntrustedHostIsOfferedAndTrustingSavesTheKeyAndTestsAgain) {
    auto source = f.addCamera("Studio", "00:00:00:00:00:01");
    auto& model = f.makeModel();
    f.engine.engine->setEnabled(true);
    source->failConnect(CameraSourceError::untrustedHost("SHA256:presented"));
    EXPECT_EQ(runTest(model), TestState::untrusted("SHA256:presented"));
    EXPECT_TRUE(f.logged("NOTICE", "Test connection to Studio: the camera presented an untrusted host key; asking the user"));

    // The camera accepts us once its key is trusted.
    const auto id = f.idOf("Studio");
    // The camera gets a fresh fake source with no failure queued, so the repeated test can
    // connect.
    f.engine.provider->provide(id, std::make_shared<testing::FakeCameraSource>(f.engine.store->camera(id)->configuration));
    bool done = false;
    model.trustPresentedFingerprint([&] { done = true; });
    EXPECT_EQ(model.draft().fingerprint, "SHA256:presented");
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_EQ(model.testState(), TestState::succeeded("Connected to Studio."));
    EXPECT_EQ(f.engine.store->camera(id)->configuration.credentials.trustedHostFingerprint, "SHA256:presented");
    EXPECT_TRUE(f.logged("NOTICE", "User trusted the host key presented by Studio"));
}

// HeldConnectSource keeps A's connect pending until answer is called. That leaves time to move the
// selection to B while A's test is still running.
TEST_F(SettingsModelTest, AKeyPresentedAfterTheSelectionMovedIsNotOfferedForTheOtherCamera) {
    f.addCamera("A", "00:00:00:00:00:01");
    f.addCamera("B", "00:00:00:00:00:02");
    auto held = std::make_shared<testing::HeldConnectSource>(f.engine.store->camera(f.idOf("A"))->configuration);
    f.engine.provider->provide(f.idOf("A"), held);
    auto& model = f.makeModel();
    f.engine.engine->setEnabled(true);
    bool done = false;
    model.testConnection([&] { done = true; });
    ASSERT_TRUE(processEventsUntil([&] { return held->entered(); }));
    EXPECT_EQ(model.testState(), TestState::testing());
    model.setSelectedCameraID(f.idOf("B"));
    held->answer(CameraSourceError::untrustedHost("SHA256:key-of-A"));
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    // Moving the selection reset the test to idle, and the untrusted answer for A arrives too late
    // to change that.
    EXPECT_EQ(model.testState(), TestState::idle());
    model.trustPresentedFingerprint();
    // "SHA256:test" is the fingerprint B already had, so trusting in the idle state puts A's key
    // neither in B's form nor in the store.
    EXPECT_EQ(model.draft().fingerprint, "SHA256:test");
    EXPECT_EQ(f.engine.store->camera(f.idOf("B"))->configuration.credentials.trustedHostFingerprint, "SHA256:test");
    EXPECT_TRUE(f.logged("NOTICE", "Test connection to A: another camera is selected now; its host key is not offered"));
}

// Outside the untrusted state, trusting still runs the completion at once, but changes nothing and
// logs nothing.
TEST_F(SettingsModelTest, TrustOutsideTheUntrustedStateDoesNothing) {
    f.addCamera("Studio", "00:00:00:00:00:01");
    auto& model = f.makeModel();
    f.logs.clear();
    bool done = false;
    model.trustPresentedFingerprint([&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(model.testState(), TestState::idle());
    EXPECT_EQ(model.draft(), model.savedDraft());
    EXPECT_TRUE(f.logs.entries("settings").empty());
}

// Removing the selected camera selects the first one left. The log names the ledger key and keeps
// the import history. The wait covers both the callback and the list, because the list shrinks
// only after the store's change arrives.
TEST_F(SettingsModelTest, RemovingSelectsTheFirstRemainingCameraAndKeepsTheHistory) {
    f.addCamera("A", "00:00:00:00:00:01");
    f.addCamera("B", "00:00:00:00:00:02");
    auto& model = f.makeModel();
    model.setSelectedCameraID(f.idOf("B"));
    const auto key = f.engine.store->camera(f.idOf("B"))->configuration.identity.ledgerKey();
    bool done = false;
    model.removeSelected([&] { done = true; });
    ASSERT_TRUE(processEventsUntil([&] { return done && model.cameras().size() == 1; }));
    EXPECT_EQ(model.selectedCameraID(), f.idOf("A"));
    EXPECT_EQ(model.draft().displayName, "A");
    EXPECT_TRUE(f.logged("NOTICE", "Removing B (" + key + "); import history is kept"));

    done = false;
    model.removeSelected([&] { done = true; });
    // Removing the last camera leaves no selection and an empty draft.
    ASSERT_TRUE(processEventsUntil([&] { return done && model.cameras().empty(); }));
    EXPECT_EQ(model.selectedCameraID(), std::nullopt);
    EXPECT_EQ(model.draft(), Draft{});
}

// The camera is removed from the store behind the model's back, so the model still lists A. The
// store's unknownCamera error then ends up in saveError and in the ERROR log.
TEST_F(SettingsModelTest, AFailedRemovalShowsTheStoreError) {
    f.addCamera("A", "00:00:00:00:00:01");
    auto& model = f.makeModel();
    const auto id = f.idOf("A");
    // Another component removes the camera before the model has heard of it.
    f.engine.store->remove(id);
    bool done = false;
    model.removeSelected([&] { done = true; });
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_EQ(model.saveError(), CameraStoreError::unknownCamera(id).what());
    EXPECT_TRUE(f.logged("ERROR", std::string("Could not remove A: ") + CameraStoreError::unknownCamera(id).what()));
}

// ---- the add sheet, scanning and adding --------------------------------------------------------

TEST_F(SettingsModelTest, OpeningTheAddSheetEmptiesTheFormAndClosingKeepsIt) {
    // Opening the add sheet empties its draft and its scan message, while closing it leaves both
    // as they were.
    auto& model = f.makeModel();
    model.setAddDraft(Draft{"x", "y", "z", "", "", "", ""});
    model.setIsAddPresented(true);
    EXPECT_EQ(model.addDraft(), Draft{});
    model.setAddDraft(Draft{"typed", "", "", "", "", "", ""});
    // The scan here only leaves a scan message behind, so that reopening the sheet can be seen to
    // clear it.
    model.scan(false);
    ASSERT_TRUE(processEventsUntil([&] { return !model.isScanning(); }));
    model.setIsAddPresented(false);
    EXPECT_EQ(model.addDraft().displayName, "typed");
    EXPECT_TRUE(model.scanMessage().has_value());
    model.setIsAddPresented(true);
    EXPECT_EQ(model.addDraft(), Draft{});
    EXPECT_EQ(model.scanMessage(), std::nullopt);
}

// A quick scan, scan(false), skips browsers created with false as their second argument. So the
// slow browser is never called, and an empty result shows the "No cameras answered" hint.
TEST_F(SettingsModelTest, QuickScanWithoutFastBrowsersAsksNothing) {
    auto slow = std::make_shared<ScriptedBrowser>("Slow", false);
    f.engine.provider->setBrowsers({slow});
    auto& model = f.makeModel();
    EXPECT_TRUE(model.hasSlowBrowsers());
    model.scan(false);
    EXPECT_TRUE(model.isScanning());
    EXPECT_EQ(model.scanMessage(), "Looking for cameras on this network\xE2\x80\xA6");
    ASSERT_TRUE(processEventsUntil([&] { return !model.isScanning(); }));
    EXPECT_EQ(slow->calls(), 0);
    EXPECT_TRUE(model.discovered().empty());
    EXPECT_EQ(model.scanMessage(), "No cameras answered. Turn the camera on and set PC Remote to On, then scan again.");
    EXPECT_TRUE(f.logged("INFO", "Quick scan started with "));
    const auto infos = f.messages("INFO");
    // The last INFO line starts with the scan's duration and ends with the count of distinct
    // cameras, 0 here.
    EXPECT_EQ(infos.back().rfind("Scan finished in ", 0), 0u);
    EXPECT_NE(infos.back().find(": 0 distinct camera(s)"), std::string::npos);
}

TEST_F(SettingsModelTest, DeepScanMergesBrowsersFirstAnswerWinsSortedByName) {
    const auto shared = sightingOf("T-2", "00:00:00:00:00:22", CameraEndpoint::network("10.0.0.22"));
    auto viaSDK = shared;
    viaSDK.endpoint = CameraEndpoint::network("10.0.0.99");
    viaSDK.via = "sdk";
    auto fast = std::make_shared<ScriptedBrowser>(
        "Fast", true,
        std::vector<CameraSighting>{sightingOf("T-3", "00:00:00:00:00:33", CameraEndpoint::network("10.0.0.33")), shared,
                                    sightingOf(std::nullopt, std::nullopt, CameraEndpoint::network("10.0.0.50"))});
    auto slow = std::make_shared<ScriptedBrowser>(
        "Slow", false,
        std::vector<CameraSighting>{viaSDK, sightingOf("T-1", "00:00:00:00:00:11", CameraEndpoint::network("10.0.0.11")),
                                    sightingOf(std::nullopt, std::nullopt, CameraEndpoint::network("10.0.0.51"))});
    // Holding Slow lets Fast's results be recorded first, and leaves a window to register "Late"
    // while the scan is still running.
    slow->hold();
    f.engine.provider->setBrowsers({fast, slow});
    f.addCamera("Registered", "00:00:00:00:00:11");
    auto& model = f.makeModel();
    model.scan(true);
    EXPECT_EQ(model.scanMessage(), "Asking every camera the vendor SDK can see. This takes about half a minute\xE2\x80\xA6");
    // The test waits for Fast's results to be logged, so that "Late" is added mid-scan and not
    // before the scan starts.
    ASSERT_TRUE(processEventsUntil([&] { return f.logged("INFO", "Fast found 3 camera(s): T-3 at 10.0.0.33, T-2 at 10.0.0.22, ? at 10.0.0.50"); }));
    // Registered while the scan runs: not marked, the set was taken at the start.
    f.addCamera("Late", "00:00:00:00:00:33");
    slow->release();
    ASSERT_TRUE(processEventsUntil([&] { return !model.isScanning(); }));

    EXPECT_TRUE(f.logged("INFO", "Deep scan started with Fast, Slow"));
    EXPECT_TRUE(f.logged("INFO", "Slow found 3 camera(s): T-2 at 10.0.0.99, T-1 at 10.0.0.11, ? at 10.0.0.51"));
    EXPECT_EQ(fast->lastTimeout(), std::chrono::seconds(4));
    const auto& found = model.discovered();
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0].name, "10.0.0.50");  // one entry for every sighting without an identity
    EXPECT_EQ(found[1].name, "Testa T-1");
    EXPECT_TRUE(found[1].isAlreadyAdded);
    EXPECT_EQ(found[2].name, "Testa T-2");
    EXPECT_EQ(found[2].sighting, shared);  // the browser that answered first
    EXPECT_EQ(found[3].name, "Testa T-3");
    EXPECT_FALSE(found[3].isAlreadyAdded);
    EXPECT_EQ(model.scanMessage(), std::nullopt);
    EXPECT_EQ(model.addError(), std::nullopt);
}

// Each failing browser adds a line "<name>: <error>" to addError, and the log joins the same items
// with "; ". C's camera still counts.
TEST_F(SettingsModelTest, FailingBrowsersAreListedOnePerLineAndTheOthersStillCount) {
    auto a = std::make_shared<ScriptedBrowser>("A", true, std::vector<CameraSighting>{}, "socket refused");
    auto b = std::make_shared<ScriptedBrowser>("B", true, std::vector<CameraSighting>{}, "no route");
    auto c = std::make_shared<ScriptedBrowser>(
        "C", true, std::vector<CameraSighting>{sightingOf("T-1", "00:00:00:00:00:11", CameraEndpoint::network("10.0.0.11"))});
    // B is held so that A's failure can be seen logged while the scan is still running.
    b->hold();
    f.engine.provider->setBrowsers({a, b, c});
    auto& model = f.makeModel();
    model.scan(false);
    ASSERT_TRUE(processEventsUntil([&] { return a->calls() == 1 && c->calls() == 1 && f.logged("WARNING", "A failed: socket refused"); }));
    b->release();
    ASSERT_TRUE(processEventsUntil([&] { return !model.isScanning(); }));
    EXPECT_EQ(model.addError(), "A: socket refused\nB: no route");
    EXPECT_TRUE(f.logged("WARNING", "Scan problems: A: socket refused; B: no route"));
    EXPECT_EQ(model.discovered().size(), 1u);

    // A new scan clears the error line; one without failures leaves it clear.
    f.engine.provider->setBrowsers({c});
    // Starting a new scan clears the old error line at once.
    model.scan(false);
    EXPECT_EQ(model.addError(), std::nullopt);
}

// A second scan cancels the first one. Both the cancellation and the finish are logged exactly
// once, and the held sighting is counted once.
TEST_F(SettingsModelTest, ANewScanReplacesARunningOneWhichChangesNothing) {
    auto held = std::make_shared<ScriptedBrowser>(
        "Held", true, std::vector<CameraSighting>{sightingOf("T-8", "00:00:00:00:00:88", CameraEndpoint::network("10.0.0.88"))});
    held->hold();
    f.engine.provider->setBrowsers({held});
    auto& model = f.makeModel();
    model.scan(false);
    ASSERT_TRUE(processEventsUntil([&] { return held->calls() == 1; }));
    // The second scan cancels the first while its browse is still held; once
    // released, both browses answer at once and only the second one counts.
    model.scan(true);
    held->release();
    // count tallies the INFO messages that start with the given prefix.
    const auto count = [&](const char* prefix) {
        const auto infos = f.messages("INFO");
        return std::count_if(infos.begin(), infos.end(), [&](const std::string& m) { return m.rfind(prefix, 0) == 0; });
    };
    // The cancelled scan's browse may answer after the second scan has finished.
    ASSERT_TRUE(processEventsUntil([&] { return !model.isScanning() && count("Scan cancelled after ") == 1; }));
    // drainEvents runs any leftover events, so a late answer from the cancelled browse would show
    // up in the counts below.
    drainEvents();
    EXPECT_EQ(count("Scan cancelled after "), 1);
    EXPECT_EQ(count("Scan finished in "), 1);
    EXPECT_EQ(model.discovered().size(), 1u);

    // stopScan: the flag drops at once, results and the message stay.
    held->hold();
    model.scan(false);
    model.stopScan();
    EXPECT_FALSE(model.isScanning());
    EXPECT_EQ(model.discovered().size(), 1u);
    held->release();
}

// choose takes the model, the upper-cased MAC and the host from the found camera, and drops the
// port 22. It fills the name only when the name field is blank, and keeps the typed credentials.
TEST_F(SettingsModelTest, ChooseCopiesTheFoundCameraIntoTheAddForm) {
    auto& model = f.makeModel();
    const CameraSourceRegistry registry({std::make_shared<testing::FakeCameraSourceProvider>()});
    const auto network = SettingsModel::Discovered::make(
        sightingOf("T-5", "aa:bb:cc:00:11:22", CameraEndpoint::network("10.0.0.5", 22)), {}, registry);
    const auto noMAC = SettingsModel::Discovered::make(sightingOf("T-6", std::nullopt, CameraEndpoint::usb("U1")), {}, registry);

    model.setAddDraft(Draft{"", "old", "old", "10.9.9.9", "me", "pw", ""});
    model.choose(network);
    EXPECT_EQ(model.addDraft(), (Draft{"Testa T-5", "T-5", "AA:BB:CC:00:11:22", "10.0.0.5", "me", "pw", ""}));
    EXPECT_TRUE(f.logged("INFO", "User chose Testa T-5 at 10.0.0.5:22 from the scan"));

    // A typed name stays; a camera without a MAC address empties the field; a USB endpoint keeps the address.
    model.setAddDraft(Draft{"Mine", "", "", "10.1.1.1", "", "", ""});
    // A found camera without a MAC empties the MAC field, and a USB endpoint leaves the typed
    // address in place.
    model.choose(noMAC);
    EXPECT_EQ(model.addDraft(), (Draft{"Mine", "T-6", "", "10.1.1.1", "", "", ""}));
    EXPECT_FALSE(model.canAddCamera());
    EXPECT_FALSE(model.addCamera());
    // An add with an empty MAC shows its own "Enter the camera's MAC address" wording, while the
    // WARNING quotes the empty text.
    EXPECT_EQ(model.addError(), "Enter the camera's MAC address, like 00:11:22:33:44:55.");
    EXPECT_TRUE(f.logged("WARNING", "Add rejected: \"\" is not a MAC address"));
    model.choose(network);
    // Choosing a camera that has a MAC clears the add error.
    EXPECT_EQ(model.addError(), std::nullopt);
}

// Adding trims the name, model and MAC but not the username or password. It takes the one
// provider's source kind and vendor, stores no endpoint for a blank address, uses default sync
// settings, selects the new camera and closes the sheet.
TEST_F(SettingsModelTest, AddCameraRegistersTheFormSelectsItAndClosesTheSheet) {
    auto& model = f.makeModel();
    model.setIsAddPresented(true);
    model.setAddDraft(Draft{"  Garden ", " T-1 ", " 00-11-22-33-44-66 ", "", "  user ", " pass ", ""});
    EXPECT_TRUE(model.canAddCamera());
    ASSERT_TRUE(model.addCamera());
    EXPECT_FALSE(model.isAddPresented());

    const auto cameras = f.engine.store->cameras();
    ASSERT_EQ(cameras.size(), 1u);
    const auto& c = cameras.front();
    EXPECT_EQ(c.configuration.displayName, "Garden");
    EXPECT_EQ(c.configuration.sourceKind, CameraSourceKind{"test.camera"});
    EXPECT_EQ(c.configuration.identity,
              (CameraIdentity{"Testa", "T-1", HardwareIdentifier::macAddress(*MACAddress::parse("00:11:22:33:44:66"))}));
    EXPECT_EQ(c.configuration.lastKnownEndpoint, std::nullopt);
    EXPECT_EQ(c.configuration.credentials, (CameraCredentials{"  user ", " pass ", std::nullopt}));
    EXPECT_EQ(c.sync, SyncSettings{});
    // The log names the camera with its identity key, vendor|model|MAC, and says "none" when there
    // is no endpoint.
    EXPECT_TRUE(f.logged("NOTICE", "Added Garden (Testa|T-1|00:11:22:33:44:66), endpoint none"));

    EXPECT_EQ(model.selectedCameraID(), c.id());
    ASSERT_TRUE(f.modelFollowsStore());
    EXPECT_EQ(model.draft().displayName, "Garden");
    EXPECT_EQ(model.draft(), model.savedDraft());
}

TEST_F(SettingsModelTest, AddCameraNamesABlankNameAfterTheModelAndRefusesDuplicates) {
    f.addCamera("Existing", "00:00:00:00:00:01");
    auto& model = f.makeModel();
    model.setIsAddPresented(true);
    model.setAddDraft(Draft{"", "T-1", "00:00:00:00:00:01", "10.0.0.3", "", "", ""});
    EXPECT_FALSE(model.addCamera());
    EXPECT_EQ(model.addError(), CameraStoreError::duplicateIdentity("Testa|T-1|00:00:00:00:00:01").what());
    EXPECT_TRUE(model.isAddPresented());

    model.setAddDraft(Draft{"", "T-1", "00:00:00:00:00:02", "10.0.0.3", "", "", ""});
    ASSERT_TRUE(model.addCamera());
    EXPECT_EQ(f.engine.store->cameras().back().configuration.displayName, "Testa T-1");
    EXPECT_EQ(f.engine.store->cameras().back().configuration.lastKnownEndpoint, CameraEndpoint::network("10.0.0.3"));
    EXPECT_TRUE(f.logged("NOTICE", "Added Testa T-1 (Testa|T-1|00:00:00:00:00:02), endpoint 10.0.0.3"));
}

// canAddCamera follows only whether the MAC parses. Dashes, colons or a mix of both, single-digit
// groups, mixed case and surrounding whitespace are all accepted. Five or seven groups, a
// three-digit group, empty text and non-hex digits are refused.
TEST(SettingsModelAddRules, AddButtonFollowsTheMACReading) {
    testing::LogCapture logs;
    // A bare EngineFixture with no cameras is enough here, since only canAddCamera is read.
    testing::EngineFixture engine;
    SettingsModel model(*engine.engine);
    const struct {
        const char* mac;
        bool accepted;
    } cases[] = {
        {"00:11:22:33:44:55", true}, {"0-1-2-3-4-5", true}, {" aa-BB:cc-dd:ee:ff \n", true},
        {"00:11:22:33:44", false},   {"00:11:22:33:44:55:66", false}, {"000:11:22:33:44:55", false},
        {"", false},                 {"gg:11:22:33:44:55", false},
    };
    for (const auto& c : cases) {
        model.setAddDraft(Draft{"", "", c.mac, "", "", "", ""});
        EXPECT_EQ(model.canAddCamera(), c.accepted) << c.mac;
    }
}

}  // namespace
}  // namespace tavo
