/*
 * Tests the camera store through its public behaviour. Each test builds a store over a temporary
 * folder's cameras.json and a scripted credential store, then drives add, update, remove, endpoint
 * updates and the legacy-settled mark. It checks the file text, the captured "store" log lines,
 * change-stream events and the credential store's contents. Passwords go only through the
 * credential store and never into the file. Failures come from an unwritable folder or from
 * readFailure/writeFailure on the scripted credential store, and the tests pin which effects still
 * commit when one step fails. Other tests cover the default file location and value equality and
 * hashing.
 */
#include "TavoService/CameraStore.hpp"

#include "TavoService/tests/StoreTestSupport.hpp"
#include "tests/support/LogCapture.hpp"

#include "TavoRuntime/DecodingError.hpp"

#include <gtest/gtest.h>


namespace tavo {
namespace {

using namespace tavo::testing;
using namespace std::chrono_literals;

// kA also appears written out inside hand-made JSON later in the file, so its text must stay in
// step with those literals.
constexpr const char* kA = "0C4E6A58-1D2B-4C3A-9F8E-7D6C5B4A3921";
constexpr const char* kB = "11111111-2222-4333-8444-555555555555";
constexpr const char* kC = "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE";

// Counts only the signals already queued, without waiting: tryNext yields nothing once the stream
// is empty. A second drain on the same stream therefore counts only signals announced since the
// first.
std::size_t drain(AsyncStream<Signal>& stream) {
    std::size_t count = 0;
    while (stream.tryNext()) ++count;
    return count;
}

// Every test gets a fresh folder, log capture and credential store. Calling makeStore again over
// the same file and credential store stands in for a restart.
class CameraStoreTest : public ::testing::Test {
protected:
    std::unique_ptr<CameraStore> makeStore() {
        return std::make_unique<CameraStore>(folder_.file("cameras.json"), credentials_);
    }
    std::string fileText() { return readText(folder_.realFile("cameras.json")); }
    bool logged(const std::string& level, const std::string& message) { return logs_.contains("store", level, message); }
    std::string path() { return folder_.file("cameras.json").string(); }

    // Members are built in declaration order, so the capture exists before the folder or any store
    // can log.
    LogCapture logs_;
    StoreFolder folder_;
    // Shared by every store a test makes, so passwords written by one store are read back by the
    // next.
    std::shared_ptr<ScriptedCredentialStore> credentials_ = std::make_shared<ScriptedCredentialStore>();
};

// With no file, a change is still announced and the password still reaches the credential store.
// Nothing appears in the folder, and fileURL is empty.
TEST_F(CameraStoreTest, AStoreWithoutAFileKeepsEverythingInMemory) {
    CameraStore store(std::nullopt, credentials_);
    EXPECT_TRUE(logged("INFO", "Camera store kept in memory only"));
    auto changes = store.changes();
    store.add(makeCamera(kA, "Studio", "S1", "secret"));
    EXPECT_EQ(drain(changes), 1u);
    EXPECT_EQ(credentials_->table.password(uuid(kA)), "secret");
    EXPECT_EQ(store.cameras().size(), 1u);
    EXPECT_TRUE(folder_.entries().empty());
    EXPECT_FALSE(store.fileURL());
}

// Loading a missing file writes nothing. The file appears only with the first change, readable and
// writable by its owner alone.
TEST_F(CameraStoreTest, AMissingFileGivesAnEmptyStoreAndTheFirstChangeCreatesIt) {
    auto store = makeStore();
    EXPECT_TRUE(store->isEmpty());
    EXPECT_TRUE(logged("INFO", "No camera file at " + path() + "; starting with no cameras"));
    EXPECT_TRUE(folder_.entries().empty());
    store->add(makeCamera(kA, "Studio", "S1"));
    EXPECT_EQ(folder_.entries(), std::vector<std::string>{"cameras.json"});
    EXPECT_EQ(fs::status(folder_.realFile("cameras.json")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// The expected text shows keys sorted at every level, two-space indentation with " : " between key
// and value, '/' escaped as "\/", no password member, and addedAt without its fraction.
TEST_F(CameraStoreTest, WritesTheDocumentSortedPrettyEscapedAndWithoutPasswords) {
    auto store = makeStore();
    ConfiguredCamera camera = makeCamera(kA, "Studio A/B", "S1", "top-secret");
    camera.configuration.credentials.trustedHostFingerprint = "SHA256:abc/def";
    // 250ms past a whole second, so reloading must drop exactly that fraction.
    camera.addedAt = Date(std::chrono::seconds(1'741'356'309)) + 250ms;  // the fraction is not written
    store->add(camera);

    const std::string expected = R"({
  "cameras" : [
    {
      "addedAt" : "2025-03-07T14:05:09Z",
      "configuration" : {
        "credentials" : {
          "trustedHostFingerprint" : "SHA256:abc\/def",
          "username" : "admin"
        },
        "displayName" : "Studio A\/B",
        "id" : "0C4E6A58-1D2B-4C3A-9F8E-7D6C5B4A3921",
        "identity" : {
          "hardwareID" : {
            "serialNumber" : {
              "_0" : "S1"
            }
          },
          "model" : "ZX-1",
          "vendor" : "Vuva"
        },
        "lastKnownEndpoint" : {
          "network" : {
            "host" : "192.168.1.20"
          }
        },
        "sourceKind" : "vuva.camera-remote-sdk"
      },
      "sync" : {
        "includeVideos" : true,
        "pairing" : "combineRawWithCompanion",
        "powerOffAfterImport" : false,
        "reviewBeforeImport" : true,
        "syncAutomatically" : false
      }
    }
  ],
  "version" : 1
})";
    // Exact comparison, so any change to key order, spacing or escaping fails here.
    EXPECT_EQ(fileText(), expected);
    EXPECT_EQ(fileText().find("top-secret"), std::string::npos);

    // Reloading restores the password from the credential store and the date
    // in whole seconds, so the reloaded camera differs from the one in memory.
    auto reloaded = makeStore();
    // A fresh store over the same file and credential store.
    const auto loaded = reloaded->camera(uuid(kA));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->configuration.credentials.password, "top-secret");
    EXPECT_EQ(loaded->addedAt, Date(std::chrono::seconds(1'741'356'309)));
    // Unequal only because addedAt lost its 250ms; the password came back from the credential
    // store.
    EXPECT_NE(*loaded, camera);
    EXPECT_TRUE(logged("DEBUG", "Studio A/B: password loaded"));
}

// The inner block destroys the first store before the reload, so the second store reads only what
// the first wrote.
TEST_F(CameraStoreTest, LoadsCamerasWithTheirPasswordsAndLogsThem) {
    {
        auto store = makeStore();
        store->add(makeCamera(kA, "Studio", "S1", "one"));
        store->add(makeCamera(kB, "Field", "S2"));
    }
    // Clearing the capture leaves only the reload's lines to check.
    logs_.clear();
    auto store = makeStore();
    const auto cameras = store->cameras();
    ASSERT_EQ(cameras.size(), 2u);
    // Cameras come back in the order they were added.
    EXPECT_EQ(cameras[0].configuration.displayName, "Studio");
    EXPECT_EQ(cameras[1].configuration.displayName, "Field");
    EXPECT_EQ(cameras[0].configuration.credentials.password, "one");
    EXPECT_EQ(cameras[1].configuration.credentials.password, std::nullopt);
    // The summary carries the count, path and file version, then each camera as name
    // [vendor|model|S/N serial], joined by ", ".
    EXPECT_TRUE(logged("INFO", "Loaded 2 camera(s) from " + path() +
                                   " (file version 1): Studio [Vuva|ZX-1|S/N S1], Field [Vuva|ZX-1|S/N S2]"))
        << logs_.dump("store");
    EXPECT_TRUE(logged("DEBUG", "Studio: password loaded"));
    EXPECT_TRUE(logged("DEBUG", "Field: password not stored"));
    // Lookup works by identity as well as by id; an unknown id gives an empty result rather than
    // throwing.
    EXPECT_EQ(store->camera(CameraIdentity{"Vuva", "ZX-1", HardwareIdentifier::serialNumber("S2")})->id(), uuid(kB));
    EXPECT_FALSE(store->camera(uuid(kC)));
}

// One malformed file: a label for the trace and the exact bytes written.
struct BadFile {
    const char* name;
    std::string contents;
};

// Every malformed file must throw DecodingError, log exactly one ERROR line and leave the file
// byte for byte. The folder must still hold only cameras.json, so no backup or scratch file is
// left behind.
TEST_F(CameraStoreTest, FilesThatCannotBeDecodedFailConstructionAndStayUntouched) {
    // An unclosed camera object with a valid configuration. Each case appends its own sync and
    // addedAt members and the closing braces, so each differs from a good file in one place.
    const std::string camera =
        R"({"configuration":{"id":"0C4E6A58-1D2B-4C3A-9F8E-7D6C5B4A3921","displayName":"S","sourceKind":"k",)"
        R"("identity":{"vendor":"V","model":"M","hardwareID":{"serialNumber":{"_0":"1"}}},"credentials":{}})";
    // In order: no text, cut-off JSON, missing or string version, missing sync, fractional
    // seconds, a sync flag given as a number, and a pairing name the store does not know.
    const std::vector<BadFile> cases = {
        {"empty", ""},
        {"truncated", R"({"version":1,"cameras":[)"},
        {"no version", R"({"cameras":[]})"},
        {"version not an integer", R"({"version":"1","cameras":[]})"},
        {"no sync", "{\"version\":1,\"cameras\":[" + camera + ",\"addedAt\":\"2025-03-07T14:05:09Z\"}]}"},
        {"fractional date", "{\"version\":1,\"cameras\":[" + camera + ",\"sync\":{},\"addedAt\":\"2025-03-07T14:05:09.5Z\"}]}"},
        {"sync member of wrong type",
         "{\"version\":1,\"cameras\":[" + camera + ",\"sync\":{\"includeVideos\":1},\"addedAt\":\"2025-03-07T14:05:09Z\"}]}"},
        {"unknown pairing",
         "{\"version\":1,\"cameras\":[" + camera + ",\"sync\":{\"pairing\":\"both\"},\"addedAt\":\"2025-03-07T14:05:09Z\"}]}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rewritten on each pass, so one case cannot leak into the next.
        writeText(folder_.realFile("cameras.json"), c.contents);
        logs_.clear();
        EXPECT_THROW(makeStore(), DecodingError);
        const auto entries = logs_.entries("store");
        ASSERT_EQ(entries.size(), 1u) << logs_.dump("store");
        EXPECT_EQ(entries[0].level, "ERROR");
        // The byte count is the file's length, for example "(0 bytes)" for the empty case.
        EXPECT_TRUE(entries[0].message.starts_with("Camera file at " + path() + " (" + std::to_string(c.contents.size()) +
                                                   " bytes) could not be decoded: "))
            << entries[0].message;
        EXPECT_EQ(fileText(), c.contents);
        EXPECT_EQ(folder_.entries(), std::vector<std::string>{"cameras.json"});
    }
}

TEST_F(CameraStoreTest, AFileThatCannotBeReadFailsConstruction) {
    // A directory at the file's path makes the read itself fail, so a filesystem_error surfaces
    // instead of a DecodingError.
    fs::create_directory(folder_.realFile("cameras.json"));  // a folder where the file should be
    EXPECT_THROW(makeStore(), fs::filesystem_error);
    const auto entries = logs_.entries("store");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].message.starts_with("Camera file at " + path() + " could not be read: ")) << entries[0].message;
}

// The file has a higher version, unknown members at both levels, a null pairing, a UTC offset in
// the date, a lower-case id and a password. All of these must still load.
TEST_F(CameraStoreTest, ToleratedFileVariations) {
    // Version 2, an empty "sync", null members, a stray password and unknown members.
    writeText(folder_.realFile("cameras.json"), R"({"version":2,"extra":true,"cameras":[{
        "addedAt":"2025-03-07T16:05:09+02:00","other":1,"sync":{"pairing":null},
        "configuration":{"id":"0c4e6a58-1d2b-4c3a-9f8e-7d6c5b4a3921","displayName":"Studio","sourceKind":"k",
          "identity":{"vendor":"V","model":"M","hardwareID":{"serialNumber":{"_0":"1"}}},
          "credentials":{"username":"u","password":"from-the-file"}}}]})");
    auto store = makeStore();
    const auto camera = store->camera(uuid(kA));
    ASSERT_TRUE(camera);
    // A null pairing and the missing flags all fall back to the defaults.
    EXPECT_EQ(camera->sync, SyncSettings{});
    // The offset time resolves to the same instant as the "Z" time used elsewhere.
    EXPECT_EQ(camera->addedAt, Date(std::chrono::seconds(1'741'356'309)));
    EXPECT_EQ(camera->configuration.credentials.password, std::nullopt);  // only the credential store answers
    EXPECT_TRUE(logged("INFO", "Loaded 1 camera(s) from " + path() + " (file version 2): Studio [V|M|S/N 1]"))
        << logs_.dump("store");

    // Any write stamps version 1 and drops the password that was in the file.
    store->update(*camera);
    EXPECT_NE(fileText().find("\"version\" : 1"), std::string::npos);
    EXPECT_EQ(fileText().find("from-the-file"), std::string::npos);
}

// With readFailure set, every password read fails. The cameras still load without passwords, and
// each failure is logged as an ERROR.
TEST_F(CameraStoreTest, APasswordThatCannotBeReadDoesNotHideTheCameras) {
    {
        auto store = makeStore();
        store->add(makeCamera(kA, "Studio", "S1", "one"));
        store->add(makeCamera(kB, "Field", "S2", "two"));
    }
    // Set only after the first store has written both passwords, so they exist but cannot be read.
    credentials_->readFailure = errSecMissingEntitlement;
    logs_.clear();
    auto store = makeStore();
    const auto cameras = store->cameras();
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(cameras[0].configuration.credentials.password, std::nullopt);
    EXPECT_EQ(cameras[1].configuration.credentials.password, std::nullopt);
    EXPECT_TRUE(logged("ERROR", "Password for Studio could not be read: " +
                                    std::string(KeychainError(errSecMissingEntitlement).what()) +
                                    ". The camera is loaded without it"))
        << logs_.dump("store");

    // An edit without the password keeps the stored one.
    credentials_->readFailure.reset();
    auto edited = cameras[0];
    edited.configuration.displayName = "Studio 2";
    // Update without a second argument does not touch the stored password, even though the edited
    // copy has none.
    store->update(edited);
    EXPECT_EQ(credentials_->table.password(uuid(kA)), "one");
}

// Both kinds of clash are refused: another id with the same identity, and the same id with another
// identity. Both report duplicateIdentity, keyed by the rejected camera's ledgerKey.
TEST_F(CameraStoreTest, AddRefusesADuplicateIdentityOrIdentifier) {
    auto store = makeStore();
    store->add(makeCamera(kA, "Studio", "S1"));
    const std::string before = fileText();
    auto changes = store->changes();
    // Snapshots taken after the first add, so the checks below show that a refusal writes no file,
    // sends no event and makes no credential call.
    const int writes = credentials_->writes;

    struct Case {
        const char* name;
        ConfiguredCamera camera;
    };
    const std::vector<Case> cases = {
        {"same identity, other name and id", makeCamera(kB, "Another", "S1", "pw")},
        {"same id, other identity", makeCamera(kA, "Another", "S9", "pw")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            store->add(c.camera);
            FAIL() << "expected a refusal";
        } catch (const CameraStoreError& error) {
            EXPECT_EQ(error.caseOf(), CameraStoreError::Case::duplicateIdentity);
            EXPECT_EQ(error, CameraStoreError::duplicateIdentity(c.camera.configuration.identity.ledgerKey()));
            EXPECT_EQ(std::string(error.what()),
                      "A camera with identity " + c.camera.configuration.identity.ledgerKey() + " is already set up");
        }
        // Both refused cameras are named "Another", so each pass looks for its own ledgerKey in
        // the line.
        EXPECT_TRUE(logged("WARNING", "Not adding Another: a camera with identity " +
                                          c.camera.configuration.identity.ledgerKey() + " is already set up"));
    }
    EXPECT_EQ(store->cameras().size(), 1u);
    EXPECT_EQ(fileText(), before);
    EXPECT_EQ(drain(changes), 0u);
    EXPECT_EQ(credentials_->writes, writes);
}

// A camera without an endpoint is logged as "at no address". The count is taken after the add.
TEST_F(CameraStoreTest, AddLogsTheEndpointAndCount) {
    auto store = makeStore();
    store->add(makeCamera(kA, "Studio", "S1"));
    auto noAddress = makeCamera(kB, "Field", "S2");
    noAddress.configuration.lastKnownEndpoint.reset();
    store->add(noAddress);
    EXPECT_TRUE(logged("INFO", "Added Studio [Vuva|ZX-1|S/N S1] at 192.168.1.20; 1 camera(s) now"));
    EXPECT_TRUE(logged("INFO", "Added Field [Vuva|ZX-1|S/N S2] at no address; 2 camera(s) now"));
    // Studio was added without a password, so the credential store is left as it is.
    EXPECT_TRUE(logged("DEBUG", "Studio: no password in memory; the stored one is left alone"));
    // The byte count in the write line equals the file's final size, because this is the last
    // write.
    EXPECT_TRUE(logged("DEBUG", "Wrote 2 camera(s), " + std::to_string(fileText().size()) + " bytes, to cameras.json"));
}

// Update always writes and announces, even when nothing differs. Its log line lists the
// differences in a fixed order.
TEST_F(CameraStoreTest, UpdateReplacesInPlaceOrAppendsAndDescribesTheChange) {
    auto store = makeStore();
    store->add(makeCamera(kA, "Studio", "S1", "pw"));
    store->add(makeCamera(kB, "Field", "S2"));
    auto changes = store->changes();

    // Identical value: still written and announced.
    logs_.clear();
    // Passing back the stored value unchanged still produces one event and a write.
    store->update(store->camera(uuid(kA)).value());
    EXPECT_EQ(drain(changes), 1u);
    EXPECT_TRUE(logged("INFO", "Updated Studio [Vuva|ZX-1|S/N S1]: nothing differs"));
    EXPECT_TRUE(logged("DEBUG", "Wrote 2 camera(s), " + std::to_string(fileText().size()) + " bytes, to cameras.json"));

    // Only the power-off flag: the settings part shows the four other values.
    auto camera = store->camera(uuid(kA)).value();
    camera.sync.powerOffAfterImport = true;
    store->update(camera);
    // The sync part shows videos, pairing, review and automatic, but not the power-off flag that
    // changed.
    EXPECT_TRUE(logged("INFO", "Updated Studio [Vuva|ZX-1|S/N S1]: sync settings: videos true, pairing "
                               "combineRawWithCompanion, review true, automatic false"));

    // Everything at once, in order.
    camera.configuration.displayName = "Studio 2";
    camera.configuration.lastKnownEndpoint = CameraEndpoint::network("10.0.0.5", 2222);
    camera.configuration.credentials.username = std::nullopt;
    camera.configuration.credentials.password = "new";
    camera.configuration.credentials.trustedHostFingerprint = "SHA256:x";
    camera.sync.pairing = PairingPolicy::separate;
    camera.sync.includeVideos = false;
    store->update(camera);
    // Order: name, address, username, password, fingerprint, sync. A non-default port is written
    // as host:port.
    EXPECT_TRUE(logged("INFO", "Updated Studio 2 [Vuva|ZX-1|S/N S1]: name Studio to Studio 2; address 192.168.1.20 "
                               "to 10.0.0.5:2222; username changed; password changed; trusted fingerprint changed; "
                               "sync settings: videos false, pairing separate, review true, automatic false"))
        << logs_.dump("store");
    // The replaced camera keeps its index.
    EXPECT_EQ(store->cameras()[0], camera);  // same position
    EXPECT_EQ(credentials_->table.password(uuid(kA)), "new");
    EXPECT_TRUE(logged("DEBUG", "Studio 2: password stored"));

    // An unknown id is appended, even with an identity already present.
    auto stranger = makeCamera(kC, "Stranger", "S1");
    store->update(stranger);
    EXPECT_EQ(store->cameras().size(), 3u);
    EXPECT_EQ(store->cameras()[2].id(), uuid(kC));
    EXPECT_TRUE(logged("INFO", "Update of unknown camera Stranger [Vuva|ZX-1|S/N S1] added it; 3 camera(s) now"));
}

// For each case: the password left in the credential store, the password held in memory, the log
// line, and what a restart reads back.
TEST_F(CameraStoreTest, AnAbsentPasswordKeepsOrClearsTheStoredOneAsTheEditSays) {
    const struct {
        const char* name;
        std::optional<std::string> password;
        CameraStore::AbsentPassword absent;
        std::optional<std::string> stored;
        const char* line;
    } cases[] = {
        {"untouched field", std::nullopt, CameraStore::AbsentPassword::keepsStored, "pw",
         "Studio: no password in memory; the stored one is left alone"},
        {"emptied field", std::nullopt, CameraStore::AbsentPassword::clearsStored, std::nullopt,
         "Studio: password cleared; the stored one is deleted"},
        {"a new password wins over either", "new", CameraStore::AbsentPassword::clearsStored, "new",
         "Studio: password stored"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        // Deleting the file and clearing the stored password make each case start from nothing.
        fs::remove(folder_.realFile("cameras.json"), ignored);
        credentials_->table.setPassword(std::nullopt, uuid(kA));
        logs_.clear();
        auto store = makeStore();
        store->add(makeCamera(kA, "Studio", "S1", "pw"));

        auto edited = *store->camera(uuid(kA));
        edited.configuration.credentials.password = c.password;
        // The second argument decides only what an empty password means; a present password is
        // always stored.
        store->update(edited, c.absent);
        EXPECT_EQ(credentials_->table.password(uuid(kA)), c.stored);
        EXPECT_EQ(store->camera(uuid(kA))->configuration.credentials.password, c.password);
        EXPECT_TRUE(logged("DEBUG", c.line)) << logs_.dump("store");
        // A restart reads the password back from the credential store, not from the file.
        EXPECT_EQ(makeStore()->camera(uuid(kA))->configuration.credentials.password, c.stored) << "after a restart";
    }

    // A keyring that refuses the deletion fails the save, after the change itself was committed.
    auto store = makeStore();
    auto edited = *store->camera(uuid(kA));
    edited.configuration.credentials.password.reset();
    // Every following credential write or delete now fails with this status.
    credentials_->writeFailure = -25293;
    EXPECT_THROW(store->update(edited, CameraStore::AbsentPassword::clearsStored), KeychainError);
    EXPECT_TRUE(logged("ERROR", "Studio: password could not be deleted: " + std::string(KeychainError(-25293).what())));
}

// Removing an unknown id throws unknownCamera and sends no event. Removing a known camera deletes
// its password as well.
TEST_F(CameraStoreTest, RemoveDeletesThePasswordOrRefusesAnUnknownCamera) {
    auto store = makeStore();
    store->add(makeCamera(kA, "Studio", "S1", "pw"));
    store->add(makeCamera(kB, "Field", "S2"));
    auto changes = store->changes();

    try {
        store->remove(uuid(kC));
        FAIL() << "expected a refusal";
    } catch (const CameraStoreError& error) {
        EXPECT_EQ(error, CameraStoreError::unknownCamera(uuid(kC)));
        EXPECT_STREQ(error.what(), "No camera with id AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");
    }
    EXPECT_TRUE(logged("WARNING", "Not removing camera AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE: not in the store"));
    EXPECT_EQ(drain(changes), 0u);

    store->remove(uuid(kA));
    EXPECT_EQ(drain(changes), 1u);
    EXPECT_EQ(credentials_->table.password(uuid(kA)), std::nullopt);
    EXPECT_EQ(store->cameras().size(), 1u);
    EXPECT_TRUE(logged("INFO", "Removed Studio [Vuva|ZX-1|S/N S1]; 1 camera(s) left"));
    EXPECT_EQ(makeStore()->cameras().size(), 1u);

    // Deleting the password fails here, but the removal is kept and announced before the
    // KeychainError reaches the caller.
    credentials_->writeFailure = -25293;
    EXPECT_THROW(store->remove(uuid(kB)), KeychainError);
    EXPECT_TRUE(store->isEmpty());  // the removal itself stands
    EXPECT_EQ(drain(changes), 1u);
    // The camera is already gone, so the failure line names it by id.
    EXPECT_TRUE(logged("ERROR", "Password for removed camera " + std::string(kB) + " could not be deleted: " +
                                    KeychainError(-25293).what()));
}

// When the file cannot be written, each of the four operations throws before any change lands.
// Memory, file, subscribers and credentials all stay as they were.
TEST_F(CameraStoreTest, AFailedWriteLeavesMemoryFileSubscribersAndPasswordsUnchanged) {
    auto store = makeStore();
    store->add(makeCamera(kA, "Studio", "S1", "pw"));
    const std::string before = fileText();
    const auto cameras = store->cameras();
    auto changes = store->changes();
    const int writes = credentials_->writes;
    folder_.makeUnwritable();

    auto edited = cameras[0];
    edited.configuration.displayName = "Renamed";
    edited.configuration.credentials.password = "other";
    EXPECT_THROW(store->update(edited), fs::filesystem_error);
    EXPECT_THROW(store->add(makeCamera(kB, "Field", "S2", "x")), fs::filesystem_error);
    EXPECT_THROW(store->remove(uuid(kA)), fs::filesystem_error);
    EXPECT_THROW(store->updateLastKnownEndpoint(CameraEndpoint::network("10.9.9.9"), uuid(kA)), fs::filesystem_error);

    EXPECT_EQ(store->cameras(), cameras);
    EXPECT_EQ(fileText(), before);
    EXPECT_EQ(drain(changes), 0u);
    // Unchanged write count: the file write fails before any credential step runs.
    EXPECT_EQ(credentials_->writes, writes);
    EXPECT_EQ(credentials_->table.password(uuid(kA)), "pw");
    // Only the last entry is checked; it is the write failure from the endpoint update.
    EXPECT_TRUE(logs_.entries("store").back().message.starts_with("Camera file at " + path() + " could not be written: "));
}

// The camera is committed to memory and file and announced before the password step fails. A
// caller that catches KeychainError must not assume the add was undone.
TEST_F(CameraStoreTest, APasswordThatCannotBeStoredFailsTheAddAfterItIsCommitted) {
    auto store = makeStore();
    auto changes = store->changes();
    credentials_->writeFailure = -25293;
    EXPECT_THROW(store->add(makeCamera(kA, "Studio", "S1", "pw")), KeychainError);
    EXPECT_EQ(store->cameras().size(), 1u);
    EXPECT_EQ(drain(changes), 1u);
    EXPECT_NE(fileText().find(kA), std::string::npos);
    EXPECT_TRUE(logged("ERROR", "Studio: password could not be stored: " + std::string(KeychainError(-25293).what())));
}

// Once the old single-camera setup is settled, the file says so through every
// later write; a mark that could not be written goes with the next write.
TEST_F(CameraStoreTest, ASettledLegacySetupStaysRecordedThroughEveryWrite) {
    auto store = makeStore();
    store->add(makeCamera(kA, "Studio", "S1", "pw"));
    // The mark starts unset, and files do not carry the member until it is set.
    EXPECT_FALSE(store->legacySetupSettled());
    EXPECT_EQ(fileText().find("legacySetupSettled"), std::string::npos) << "files stay as they were until then";

    folder_.makeUnwritable();
    // The failed write still sets the mark in memory, so it goes out with the next successful
    // write.
    EXPECT_THROW(store->settleLegacySetup(), fs::filesystem_error);
    EXPECT_TRUE(store->legacySetupSettled()) << "the mark is kept for the next write";
    folder_.makeWritable();
    // A fresh store reads the file as it is, and the failed write never put the mark there.
    EXPECT_FALSE(makeStore()->legacySetupSettled());

    store->remove(uuid(kA));
    // The remove is that next write, so it carries the mark.
    EXPECT_NE(fileText().find("\"legacySetupSettled\" : true"), std::string::npos) << fileText();
    auto reloaded = makeStore();
    EXPECT_TRUE(reloaded->legacySetupSettled());
    reloaded->add(makeCamera(kB, "Field", "S2", "x"));
    reloaded->updateLastKnownEndpoint(CameraEndpoint::network("10.0.0.9"), uuid(kB));
    // Neither add nor updateLastKnownEndpoint drops the mark once it is loaded.
    EXPECT_TRUE(makeStore()->legacySetupSettled());
}

// Only the JSON literal true sets the mark. false, the string "true", 1 and null all load without
// error as unsettled, and the next write leaves the member out.
TEST_F(CameraStoreTest, OnlyAPlainTrueMarksTheLegacySetupSettledAndNoMarkCostsTheCameras) {
    struct Case {
        const char* member;  // the top-level member as written, or empty for none
        bool settled;
    };
    for (const Case& c : {Case{"", false}, Case{R"("legacySetupSettled":true,)", true},
                          Case{R"("legacySetupSettled":false,)", false}, Case{R"("legacySetupSettled":"true",)", false},
                          Case{R"("legacySetupSettled":1,)", false}, Case{R"("legacySetupSettled":null,)", false}}) {
        SCOPED_TRACE(c.member);
        // For the true case this builds {"version":1,"legacySetupSettled":true,"cameras":[]}.
        writeText(folder_.realFile("cameras.json"), std::string(R"({"version":1,)") + c.member + R"("cameras":[]})");
        auto store = makeStore();
        EXPECT_EQ(store->legacySetupSettled(), c.settled);
        store->add(makeCamera(kA, "Studio", "S1", "pw"));
        // The member appears in the rewritten file only when it was true; false-like values are
        // not copied.
        EXPECT_EQ(fileText().find("legacySetupSettled") != std::string::npos, c.settled);
    }
}

// The endpoint update writes the new address onto the camera as it now stands, by id. A stale copy
// held elsewhere cannot undo edits made since.
TEST_F(CameraStoreTest, EndpointUpdateTouchesOnlyTheAddress) {
    auto store = makeStore();
    store->add(makeCamera(kA, "Studio", "S1", "pw"));
    const ConfiguredCamera stale = *store->camera(uuid(kA));  // what the monitor holds

    // The user edits the camera meanwhile.
    auto edited = stale;
    edited.configuration.displayName = "Studio 2";
    edited.configuration.credentials.password = "new";
    store->update(edited);
    auto changes = store->changes();
    const int writes = credentials_->writes;
    logs_.clear();

    // Returns true because the address changed. Only stale's id is used; its other fields are
    // ignored.
    EXPECT_TRUE(store->updateLastKnownEndpoint(CameraEndpoint::network("10.0.0.7"), stale.id()));
    const auto now = *store->camera(uuid(kA));
    EXPECT_EQ(now.configuration.displayName, "Studio 2");
    EXPECT_EQ(now.configuration.credentials.password, "new");
    EXPECT_EQ(now.configuration.lastKnownEndpoint, CameraEndpoint::network("10.0.0.7"));
    // No credential call: the password is neither stored again nor deleted.
    EXPECT_EQ(credentials_->writes, writes);  // no password step
    EXPECT_EQ(credentials_->table.password(uuid(kA)), "new");
    EXPECT_EQ(drain(changes), 1u);
    EXPECT_EQ(makeStore()->camera(uuid(kA))->configuration.lastKnownEndpoint, CameraEndpoint::network("10.0.0.7"));
    // The line uses the camera's current name, not the stale one.
    EXPECT_TRUE(logged("INFO", "Updated Studio 2 [Vuva|ZX-1|S/N S1]: address 192.168.1.20 to 10.0.0.7"))
        << logs_.dump("store");

    // The same address again, or an unknown camera: nothing written or announced.
    const std::string before = fileText();
    // A repeated address returns false, and an unknown id also returns false instead of throwing.
    // Neither writes or announces.
    EXPECT_FALSE(store->updateLastKnownEndpoint(CameraEndpoint::network("10.0.0.7"), uuid(kA)));
    EXPECT_FALSE(store->updateLastKnownEndpoint(CameraEndpoint::network("10.0.0.8"), uuid(kC)));
    EXPECT_EQ(drain(changes), 0u);
    EXPECT_EQ(fileText(), before);
    EXPECT_EQ(store->cameras().size(), 1u);
}

// A stream sees only changes committed after it was obtained: early counts 3, late counts 2.
TEST_F(CameraStoreTest, OneEventPerCommittedChangeSeenAfterTheCommit) {
    auto store = makeStore();
    auto early = store->changes();
    store->add(makeCamera(kA, "Studio", "S1"));
    auto late = store->changes();  // sees only later changes
    store->add(makeCamera(kB, "Field", "S2"));
    store->remove(uuid(kA));
    EXPECT_EQ(drain(early), 3u);
    EXPECT_EQ(drain(late), 2u);
}

// The default file sits under XDG_DATA_HOME in the application's own folder, created readable,
// writable and searchable by its owner only. If that folder cannot be made, there is no default
// file.
TEST(CameraStoreDefaultFileTest, LivesInTheApplicationFolderOrNowhere) {
    StoreFolder folder;
    const char* saved = std::getenv("XDG_DATA_HOME");
    // Saved so the environment can be restored at the end and later tests are unaffected.
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;

    ::setenv("XDG_DATA_HOME", (folder.root() / "data").c_str(), 1);
    EXPECT_EQ(CameraStore::defaultFileURL(), folder.root() / "data" / "Pictavo" / "cameras.json");
    EXPECT_EQ(fs::status(folder.root() / "data" / "Pictavo").permissions() & fs::perms::all, fs::perms::owner_all);

    // A folder that cannot be made gives no file at all, not a shared one.
    ::setenv("XDG_DATA_HOME", (folder.root() / "plain-file" / "data").c_str(), 1);
    {
        LogCapture logs;
        // Run inside a scoped capture, which is destroyed before the environment is restored.
        EXPECT_EQ(CameraStore::defaultFileURL(), std::nullopt);
    }

    if (previous) {
        ::setenv("XDG_DATA_HOME", previous->c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
}

// Each variant changes one field, and each must compare unequal and hash differently.
TEST(CameraStoreValuesTest, EqualityAndHashFollowEveryField) {
    const ConfiguredCamera a = makeCamera(kA, "Studio", "S1");
    std::vector<ConfiguredCamera> variants(5, a);
    variants[0].configuration.displayName = "Other";
    variants[1].sync.syncAutomatically = true;
    variants[2].sync.pairing = PairingPolicy::separate;
    variants[3].addedAt += 1s;
    // The password counts for equality even though it is never written to the file.
    variants[4].configuration.credentials.password = "x";
    const std::hash<ConfiguredCamera> hash;
    EXPECT_EQ(a, makeCamera(kA, "Studio", "S1"));
    EXPECT_EQ(hash(a), hash(makeCamera(kA, "Studio", "S1")));
    for (const auto& v : variants) {
        EXPECT_NE(a, v);
        EXPECT_NE(hash(a), hash(v));
    }
    // The default SyncSettings equals this exact value, which fixes the defaults.
    EXPECT_EQ(SyncSettings{}, (SyncSettings{true, PairingPolicy::combineRawWithCompanion, true, false, false}));
    EXPECT_EQ(std::hash<SyncSettings>{}(SyncSettings{}), std::hash<SyncSettings>{}(SyncSettings{}));
    // Errors compare by their payload as well as their case.
    EXPECT_NE(CameraStoreError::unknownCamera(uuid(kA)), CameraStoreError::unknownCamera(uuid(kB)));
    EXPECT_NE(std::hash<CameraStoreError>{}(CameraStoreError::unknownCamera(uuid(kA))),
              std::hash<CameraStoreError>{}(CameraStoreError::duplicateIdentity("x")));
}

}  // namespace
}  // namespace tavo
