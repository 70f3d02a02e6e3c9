// The two-keychain item on a real Secret Service, started by the wrapper
// Platform/Keychain/tests/with-private-keyring.sh.

#include "Platform/Keychain/SecretServiceItemStore.hpp"
#include "TavoKeychain/KeychainItem.hpp"
#include "tests/support/LogCapture.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tavo {
namespace {

TEST(KeychainItemSecretServiceTest, WritesReadsAndRemovesThroughTheSecretService) {
    // The test runs only under a private keyring set up by the wrapper; when PICTAVO_KEYRING_SKIP
    // is set, its text is reported as the skip reason.
    if (const char* reason = std::getenv("PICTAVO_KEYRING_SKIP")) GTEST_SKIP() << "No Secret Service: " << reason;
    if (!std::getenv("PICTAVO_PRIVATE_KEYRING")) GTEST_SKIP() << "Run through with-private-keyring.sh";

    testing::LogCapture logs;
    auto store = std::make_shared<SecretServiceItemStore>();
    const KeychainItem item("com.kelstra.Pictavo.camera", "0C4E6A58-1D2B-4C3A-9F8E-7D6C5B4A3921",
                            "Pictavo camera password", "the password for 0C4E6A58-1D2B-4C3A-9F8E-7D6C5B4A3921", store);

    // The run needs an empty keyring, since a leftover copy from an earlier run would fail this
    // first check.
    EXPECT_EQ(item.read(), std::nullopt);
    const Bytes secret = {'s', 'e', 'c', 'r', 'e', 't'};
    item.write(secret);
    EXPECT_TRUE(logs.contains("keychain", "DEBUG", "Saved " + item.what() + " in both keychains")) << logs.dump("keychain");

    std::optional<SecItemAttributes> result;
    // This asks the store directly, with false for the login keychain, to show the login copy
    // really exists apart from KeychainItem.
    ASSERT_EQ(store->copyMatching({"com.kelstra.Pictavo.camera", "0C4E6A58-1D2B-4C3A-9F8E-7D6C5B4A3921", false}, true, result),
              errSecSuccess);
    EXPECT_EQ(result->data, secret);

    EXPECT_EQ(item.read(), secret);
    // A second write of the same bytes must be found unchanged and write nothing.
    item.write(secret);
    EXPECT_TRUE(logs.contains("keychain", "DEBUG", item.what() + " is unchanged; nothing written"));

    // remove() followed by read() shows that both copies are gone, not just one.
    item.remove();
    EXPECT_EQ(item.read(), std::nullopt);

    // No line ever holds the secret.
    for (const auto& entry : logs.entries("keychain")) EXPECT_EQ(entry.message.find("secret"), std::string::npos) << entry;
}

}  // namespace
}  // namespace tavo
