/*
 * Checks two credential stores through the same password and setPassword pair: the keychain-backed
 * store over an in-memory keychain fake, and the purely in-memory store. For the keychain store,
 * each password must land as two items, one for each value of the query's last flag, under the
 * camera UUID as the account. An empty password is kept apart from no password, bytes that are not
 * UTF-8 read as none, and a keychain failure status reaches the caller inside a KeychainError.
 */
#include "TavoService/InMemoryCredentialStore.hpp"
#include "TavoService/KeychainCredentialStore.hpp"

#include "Platform/Keychain/InMemorySecItemStore.hpp"
#include "TavoKeychain/KeychainError.hpp"
#include "TavoService/tests/StoreTestSupport.hpp"
#include "tests/support/LogCapture.hpp"

#include <gtest/gtest.h>

namespace tavo {
namespace {

using namespace tavo::testing;

const UUID kCamera = uuid("0c4e6a58-1d2b-4c3a-9f8e-7d6c5b4a3921");
// The upper-case text of kCamera's UUID. The store's items are found under it as the account, and
// the save log message embeds it.
const std::string kAccount = "0C4E6A58-1D2B-4C3A-9F8E-7D6C5B4A3921";

class KeychainCredentialStoreTest : public ::testing::Test {
protected:
    LogCapture logs_;
    std::shared_ptr<InMemorySecItemStore> keychain_ = std::make_shared<InMemorySecItemStore>();
    KeychainCredentialStore store_{KeychainCredentialStore::kCameraService, keychain_};
    // The two queries differ only in the last flag, so one password must leave two items. They are
    // found only if KeychainCredentialStore::kCameraService equals this service string.
    SecItemQuery home_{"com.kelstra.Pictavo.camera", kAccount, true};
    SecItemQuery login_{"com.kelstra.Pictavo.camera", kAccount, false};
};

TEST_F(KeychainCredentialStoreTest, KeepsEachPasswordInBothKeychainsUnderTheCameraUUID) {
    EXPECT_EQ(store_.password(kCamera), std::nullopt);
    store_.setPassword("pässword", kCamera);
    for (const auto& query : {home_, login_}) {
        const auto item = keychain_->item(query);
        ASSERT_TRUE(item);
        // The item data is compared byte for byte, so any change to how the store encodes the
        // string breaks this check.
        EXPECT_EQ(item->data, Bytes({'p', 0xC3, 0xA4, 's', 's', 'w', 'o', 'r', 'd'}));
        EXPECT_EQ(item->label, "Pictavo camera password");
    }
    EXPECT_EQ(store_.password(kCamera), "pässword");
    EXPECT_TRUE(logs_.contains("keychain", "DEBUG", "Saved the password for " + kAccount + " in both keychains"));

    // An empty password is stored as zero bytes, not removed.
    store_.setPassword("", kCamera);
    EXPECT_EQ(keychain_->item(home_)->data, Bytes{});
    EXPECT_EQ(store_.password(kCamera), "");

    // nullopt removes the password, so both items go and the fake's count drops to zero.
    store_.setPassword(std::nullopt, kCamera);
    EXPECT_EQ(keychain_->itemCount(), 0u);
    EXPECT_EQ(store_.password(kCamera), std::nullopt);
}

TEST_F(KeychainCredentialStoreTest, BytesThatAreNotUTF8ReadAsNone) {
    keychain_->putItem(home_, {Bytes{0xFF, 0xFE, 'a'}, "Pictavo camera password", std::nullopt, systemNow()});
    keychain_->putItem(login_, {Bytes{0xFF, 0xFE, 'a'}, "Pictavo camera password", std::nullopt, systemNow()});
    EXPECT_EQ(store_.password(kCamera), std::nullopt);
}

TEST_F(KeychainCredentialStoreTest, DeletingAPasswordThatNeverExistedSucceeds) {
    EXPECT_NO_THROW(store_.setPassword(std::nullopt, kCamera));
}

TEST_F(KeychainCredentialStoreTest, KeychainFailuresArePassedOnUnchanged) {
    // The fake returns this status from copyMatching. The catch below expects the very same number
    // from error.status(), not a translated one.
    keychain_->setStatus(InMemorySecItemStore::Call::copyMatching, true, -25293);
    try {
        (void)store_.password(kCamera);
        FAIL() << "expected a KeychainError";
    } catch (const KeychainError& error) {
        EXPECT_EQ(error.status(), -25293);
    }
    // Clears the scripted copyMatching status so that only the add call is scripted to fail.
    keychain_->setStatus(InMemorySecItemStore::Call::copyMatching, true, std::nullopt);
    keychain_->setStatus(InMemorySecItemStore::Call::add, true, -25293);
    EXPECT_THROW(store_.setPassword("x", kCamera), KeychainError);
}

TEST(InMemoryCredentialStoreTest, SetThenDeleteAndANewStoreIsEmpty) {
    InMemoryCredentialStore store;
    store.setPassword("one", kCamera);
    EXPECT_EQ(store.password(kCamera), "one");
    store.setPassword(std::nullopt, kCamera);
    EXPECT_EQ(store.password(kCamera), std::nullopt);
    store.setPassword("two", kCamera);
    // A fresh store does not see what the earlier instance set, so state lives in each instance.
    EXPECT_EQ(InMemoryCredentialStore().password(kCamera), std::nullopt);
}

}  // namespace
}  // namespace tavo
