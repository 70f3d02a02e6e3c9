// The camera store with its keychain credential store on a real Secret
// Service, started by Platform/Keychain/tests/with-private-keyring.sh.

#include "TavoService/CameraStore.hpp"
#include "TavoService/KeychainCredentialStore.hpp"

#include "Platform/Keychain/SecretServiceItemStore.hpp"
#include "TavoService/tests/StoreTestSupport.hpp"
#include "tests/support/LogCapture.hpp"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

namespace tavo {
namespace {

using namespace tavo::testing;

constexpr const char* kA = "0C4E6A58-1D2B-4C3A-9F8E-7D6C5B4A3921";

// Locks the keyring's default collection, so later store reads meet locked items.
void lockDefaultCollection() {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    ASSERT_NE(service, nullptr);
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_NE(collection, nullptr);
    // The lock call takes a list of objects; this list owns the collection reference and frees it
    // with g_object_unref below.
    GList* objects = g_list_append(nullptr, collection);
    GList* locked = nullptr;
    // `locked` receives the objects actually locked and is freed right after.
    secret_service_lock_sync(service, objects, nullptr, &locked, &error);
    ASSERT_EQ(error, nullptr);
    g_list_free_full(locked, g_object_unref);
    g_list_free_full(objects, g_object_unref);
    g_object_unref(service);
}

// How many items of the camera's account the keyring holds, in any collection
// and under either keychain attribute.
std::size_t keyringItemsOf(const char* account) {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    // With no reachable service, the count is zero.
    if (service == nullptr) return 0;
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    // Searches on the account attribute alone, with the camera's id as its value. The table was
    // made without free functions, so it neither copies nor frees these strings, and const_cast
    // only meets GLib's signature.
    g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(account));
    // SECRET_SEARCH_ALL returns every match rather than the first, and SECRET_SEARCH_UNLOCK asks
    // to unlock matches, so items in a locked collection still count.
    GList* items = secret_service_search_sync(service, nullptr, attributes,
                                              static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK),
                                              nullptr, &error);
    const std::size_t count = g_list_length(items);
    g_list_free_full(items, g_object_unref);
    g_hash_table_unref(attributes);
    g_object_unref(service);
    return count;
}

// Defined before the test that locks the keyring: tests run in this order and
// share the one daemon.
TEST(CameraStoreSecretServiceTest, AnEmptiedPasswordLeavesTheKeyringAndAnUntouchedOneStays) {
    // PICTAVO_KEYRING_SKIP carries the reason no Secret Service exists. The test runs only under
    // the private keyring the script sets up.
    if (const char* reason = std::getenv("PICTAVO_KEYRING_SKIP")) GTEST_SKIP() << "No Secret Service: " << reason;
    if (!std::getenv("PICTAVO_PRIVATE_KEYRING")) GTEST_SKIP() << "Run through with-private-keyring.sh";

    constexpr const char* kB = "22222222-3333-4444-8555-666666666666";
    StoreFolder folder;
    auto keychain = std::make_shared<SecretServiceItemStore>();
    auto credentials = std::make_shared<KeychainCredentialStore>(KeychainCredentialStore::kCameraService, keychain);
    {
        CameraStore store(folder.file("cameras.json"), credentials);
        store.add(makeCamera(kB, "Porch", "S9", "porch-secret"));
        // Adding one camera writes two keyring items under its account.
        ASSERT_EQ(keyringItemsOf(kB), 2u) << "one copy in each keychain";

        auto untouched = *store.camera(uuid(kB));
        untouched.configuration.credentials.password.reset();
        untouched.configuration.displayName = "Porch West";
        // keepsStored: an update without a password leaves the stored one in place, even while the
        // name changes.
        store.update(untouched, CameraStore::AbsentPassword::keepsStored);
        EXPECT_EQ(keyringItemsOf(kB), 2u);
    }
    {
        CameraStore store(folder.file("cameras.json"), credentials);
        auto emptied = *store.camera(uuid(kB));
        // A fresh store reads the password back from the keyring, which shows the keepsStored
        // update kept it.
        ASSERT_EQ(emptied.configuration.credentials.password, std::optional<std::string>("porch-secret"));
        emptied.configuration.credentials.password.reset();
        // clearsStored: the same absent password now deletes both keyring items.
        store.update(emptied, CameraStore::AbsentPassword::clearsStored);
        EXPECT_EQ(keyringItemsOf(kB), 0u) << "neither keychain keeps a copy";
    }
    CameraStore store(folder.file("cameras.json"), credentials);
    // A third store finds no password for the camera.
    EXPECT_EQ(store.camera(uuid(kB))->configuration.credentials.password, std::nullopt) << "nothing comes back";
}

TEST(CameraStoreSecretServiceTest, PasswordsLiveInTheKeyringAndALockedKeyringHidesNoCamera) {
    if (const char* reason = std::getenv("PICTAVO_KEYRING_SKIP")) GTEST_SKIP() << "No Secret Service: " << reason;
    if (!std::getenv("PICTAVO_PRIVATE_KEYRING")) GTEST_SKIP() << "Run through with-private-keyring.sh";

    LogCapture logs;
    StoreFolder folder;
    auto keychain = std::make_shared<SecretServiceItemStore>();
    auto credentials = std::make_shared<KeychainCredentialStore>(KeychainCredentialStore::kCameraService, keychain);
    {
        CameraStore store(folder.file("cameras.json"), credentials);
        store.add(makeCamera(kA, "Studio", "S1", "camera-secret"));
        store.add(makeCamera("11111111-2222-4333-8444-555555555555", "Field", "S2", "other-secret"));
        store.remove(uuid("11111111-2222-4333-8444-555555555555"));
    }
    // The JSON file on disk must not contain the password text.
    EXPECT_EQ(readText(folder.realFile("cameras.json")).find("camera-secret"), std::string::npos);
    // Removing the camera also deleted its password.
    EXPECT_EQ(credentials->password(uuid("11111111-2222-4333-8444-555555555555")), std::nullopt);
    {
        CameraStore store(folder.file("cameras.json"), credentials);
        EXPECT_EQ(store.camera(uuid(kA))->configuration.credentials.password, "camera-secret");
    }

    // After locking, the store must still list the camera without a password and log that at debug
    // level rather than drop it.
    lockDefaultCollection();
    logs.clear();
    CameraStore store(folder.file("cameras.json"), credentials);
    ASSERT_EQ(store.cameras().size(), 1u);
    EXPECT_EQ(store.cameras()[0].configuration.credentials.password, std::nullopt);
    EXPECT_TRUE(logs.contains("store", "DEBUG", "Studio: password not stored")) << logs.dump("store");

    // A locked keyring reads like one without the item; no line of any
    // category ever holds a password.
    for (const auto& entry : logs.entries()) {
        // Every captured line, of any category, is checked for both passwords.
        EXPECT_EQ(entry.message.find("camera-secret"), std::string::npos) << entry;
        EXPECT_EQ(entry.message.find("other-secret"), std::string::npos) << entry;
    }
}

}  // namespace
}  // namespace tavo
