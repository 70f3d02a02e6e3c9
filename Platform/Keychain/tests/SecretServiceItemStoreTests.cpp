// Runs against a real Secret Service started by with-private-keyring.sh; it
// never touches a keyring that the wrapper did not create.

#include "Platform/Keychain/SecretServiceItemStore.hpp"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <string>

namespace tavo {
namespace {

// Copies each character's byte unchanged, so test texts compare equal to the bytes copyMatching
// returns.
Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

class SecretServiceItemStoreTest : public ::testing::Test {
protected:
    // Skips rather than fails unless the environment says a private service was started, so the
    // tests run only where the wrapper set one up.
    void SetUp() override {
        if (const char* reason = std::getenv("PICTAVO_KEYRING_SKIP")) GTEST_SKIP() << "No Secret Service: " << reason;
        if (!std::getenv("PICTAVO_PRIVATE_KEYRING")) {
            GTEST_SKIP() << "Run through with-private-keyring.sh, which starts a private Secret Service";
        }
    }

    SecretServiceItemStore store_;
    // Same service and account, differing only in the keychain flag, so the two queries name
    // separate items.
    const SecItemQuery home_{"com.kelstra.Pictavo.test", "4F1C2D3E-0000-4000-8000-000000000001", true};
    const SecItemQuery login_{"com.kelstra.Pictavo.test", "4F1C2D3E-0000-4000-8000-000000000001", false};
};

TEST_F(SecretServiceItemStoreTest, StoresReadsUpdatesAndRemovesASecret) {
    std::optional<SecItemAttributes> result;
    // Starts from a clean state: every call on the missing item answers errSecItemNotFound, and
    // the failed read leaves result empty.
    ASSERT_EQ(store_.copyMatching(home_, true, result), errSecItemNotFound);
    EXPECT_FALSE(result);
    ASSERT_EQ(store_.update(home_, bytes("x")), errSecItemNotFound);
    ASSERT_EQ(store_.deleteItem(home_), errSecItemNotFound);

    // A zero byte and bytes that are not valid text check that the secret round-trips as binary
    // data, not as a C string.
    const Bytes secret = {'p', 'w', 0x00, 0xFF, 0xC3, 0xA9};  // any bytes, not only text
    ASSERT_EQ(store_.add(home_, secret, "Pictavo camera password", SecAccessibility::afterFirstUnlockThisDeviceOnly),
              errSecSuccess);
    // The second add answers errSecDuplicateItem whatever the accessibility, since this store
    // ignores accessibility.
    EXPECT_EQ(store_.add(home_, secret, "Pictavo camera password", std::nullopt), errSecDuplicateItem);

    ASSERT_EQ(store_.copyMatching(home_, true, result), errSecSuccess);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->data, secret);
    ASSERT_TRUE(result->modificationDate);
    // A stored item has a modification time after the epoch.
    EXPECT_GT(result->modificationDate->time_since_epoch().count(), 0);

    // Without the data asked for, only the attributes come back.
    ASSERT_EQ(store_.copyMatching(home_, false, result), errSecSuccess);
    // result is reused from the call before; copyMatching resets it, so no earlier data lingers.
    EXPECT_FALSE(result->data);
    EXPECT_TRUE(result->modificationDate);

    // The login keychain's copy is a separate item.
    EXPECT_EQ(store_.copyMatching(login_, true, result), errSecItemNotFound);
    // errSecSuccess here rather than errSecDuplicateItem relies on the keychain attribute being
    // part of the match.
    ASSERT_EQ(store_.add(login_, bytes("login copy"), "Pictavo camera password", std::nullopt), errSecSuccess);
    // Updating one copy must leave the other's data alone, which the two reads after it check.
    ASSERT_EQ(store_.update(home_, bytes("changed")), errSecSuccess);
    ASSERT_EQ(store_.copyMatching(home_, true, result), errSecSuccess);
    EXPECT_EQ(result->data, bytes("changed"));
    ASSERT_EQ(store_.copyMatching(login_, true, result), errSecSuccess);
    EXPECT_EQ(result->data, bytes("login copy"));

    // Deleting one copy removes only that copy; the login read that follows still succeeds.
    ASSERT_EQ(store_.deleteItem(home_), errSecSuccess);
    EXPECT_EQ(store_.copyMatching(home_, true, result), errSecItemNotFound);
    ASSERT_EQ(store_.copyMatching(login_, true, result), errSecSuccess);
    ASSERT_EQ(store_.deleteItem(login_), errSecSuccess);
    EXPECT_EQ(store_.copyMatching(login_, true, result), errSecItemNotFound);
}

// Runs last against the daemon: it locks the collection for good, since
// unlocking again needs the user.
TEST_F(SecretServiceItemStoreTest, ZLockedCollectionAnswersLikeAMissingEntitlement) {
    // The item exists before locking, so the later errSecMissingEntitlement comes from the lock
    // and not from a missing item.
    ASSERT_EQ(store_.add(home_, bytes("locked away"), "Pictavo camera password", std::nullopt), errSecSuccess);

    // The collection is reached without loading its items, so that no item
    // object cached by the test outlives the lock.
    GError* error = nullptr;
    // libsecret is called directly here because the store offers no way to lock a collection.
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    ASSERT_NE(service, nullptr) << (error ? error->message : "");
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_NE(collection, nullptr) << (error ? error->message : "");
    // The list takes over the collection reference; freeing it with g_object_unref below releases
    // both.
    GList* objects = g_list_append(nullptr, collection);
    GList* locked = nullptr;
    // count is how many objects were locked; more than zero shows the collection really is locked.
    const gint count = secret_service_lock_sync(service, objects, nullptr, &locked, &error);
    ASSERT_EQ(error, nullptr) << error->message;
    EXPECT_GT(count, 0);
    g_list_free_full(locked, g_object_unref);
    g_list_free_full(objects, g_object_unref);
    g_object_unref(service);

    std::optional<SecItemAttributes> result;
    // With the collection locked, search finds the item locked, so both the read and the update
    // answer errSecMissingEntitlement.
    EXPECT_EQ(store_.copyMatching(home_, true, result), errSecMissingEntitlement);
    EXPECT_FALSE(result);
    EXPECT_EQ(store_.update(home_, bytes("x")), errSecMissingEntitlement);
}

// Registered with a session bus address where nothing listens.
TEST(SecretServiceUnreachableTest, AnswersLikeAMissingEntitlement) {
    // Every call here fails at connect, before any search, and so answers
    // errSecMissingEntitlement.
    if (!std::getenv("PICTAVO_NO_SECRET_SERVICE")) GTEST_SKIP() << "Runs only with PICTAVO_NO_SECRET_SERVICE set";
    SecretServiceItemStore store;
    const SecItemQuery query{"com.kelstra.Pictavo.test", "ACCOUNT", true};
    std::optional<SecItemAttributes> result;
    EXPECT_EQ(store.copyMatching(query, true, result), errSecMissingEntitlement);
    EXPECT_EQ(store.add(query, bytes("x"), "label", std::nullopt), errSecMissingEntitlement);
    EXPECT_EQ(store.update(query, bytes("x")), errSecMissingEntitlement);
    EXPECT_EQ(store.deleteItem(query), errSecMissingEntitlement);
}

}  // namespace
}  // namespace tavo
