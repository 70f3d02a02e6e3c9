/*
 * Checks how DeviceIdentity derives a device description: an identifier hashed from the machine ID
 * and the bundle identifier, the hardware model, the OS version and the locale. Sources points
 * every lookup at files in a temporary folder and at an in-memory keychain, so each test picks the
 * facts it needs. Without a machine ID, storedIdentifier keeps a random identifier in the keychain
 * and reuses it; the later tests cover reading, replacing and failing to store that item, and
 * LogCapture records what gets logged.
 */
#include "Platform/Keychain/InMemorySecItemStore.hpp"
#include "TavoBackend/DeviceIdentity.hpp"
#include "tests/support/LogCapture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

namespace tavo::testing {
namespace {

namespace fs = std::filesystem;

const std::string kBundle = "com.kelstra.Pictavo";

class DeviceIdentityTest : public ::testing::Test {
protected:
    // mkdtemp swaps the XXXXXX in the buffer for a unique name, so the pattern has to be a
    // writable string. LC_ALL is set so that the locale comes out as "de_DE", with the encoding
    // suffix dropped.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tavo-device-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        keychain_ = std::make_shared<InMemorySecItemStore>();
        sources_.machineIDFile = write("machine-id", "4c4c4544004d3510804bb4c04f4e4d32\n");
        sources_.hardwareModelFile = write("product_name", "ThinkPad X1 Carbon Gen 11\n");
        sources_.releaseFiles = {write("os-release", "ID=ubuntu\nVERSION_ID=\"24.04\"\n")};
        sources_.keychain = keychain_;
        ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    }
    // The error_code overload of remove_all keeps a cleanup failure from throwing out of TearDown.
    void TearDown() override {
        ::unsetenv("LC_ALL");
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // Writes the file in binary mode so the bytes reach the file unchanged, which the non-text
    // model test needs.
    fs::path write(const std::string& name, const std::string& content) {
        std::ofstream(root_ / name, std::ios::binary) << content;
        return root_ / name;
    }
    // The keychain item lives under the service "<bundle>.device" and the account "identifier". An
    // empty bundle gives the service ".device".
    static SecItemQuery itemQuery(bool dataProtection, const std::string& bundle = kBundle) {
        return SecItemQuery{bundle + ".device", "identifier", dataProtection};
    }
    // Points the machine ID at a file that is never created, which forces the stored-identifier
    // path.
    void withoutMachineID() { sources_.machineIDFile = root_ / "no-machine-id"; }

    LogCapture logs;
    fs::path root_;
    std::shared_ptr<InMemorySecItemStore> keychain_;
    DeviceIdentity::Sources sources_;
};

// An identifier is 32 bytes in unpadded URL-safe base64: 32 × 4 / 3 rounds up to 43 characters.
bool isIdentifier(const std::string& text) {
    return std::regex_match(text, std::regex("[A-Za-z0-9_-]{43}"));
}

TEST(DeviceIdentityHash, KnownValueUsesTheURLSafeAlphabetWithoutPadding) {
    // Its standard base64 form holds "/", "+" and a trailing "=".
    EXPECT_EQ(DeviceIdentity::hashedIdentifier("abc", "abc"), "ykPpTjefl5uLpnLjm0l6_etfJKS2For-mWGpXwVSBbk");
}

// Hashing ignores the case of the value, and the bundle identifier is part of the hashed text.
TEST(DeviceIdentityHash, CaseOfTheValueDoesNotMatterButTheBundleDoes) {
    const std::string uuid = "4c4c4544-004d-3510-804b-b4c04f4e4d32";
    EXPECT_EQ(DeviceIdentity::hashedIdentifier(uuid, kBundle), DeviceIdentity::hashedIdentifier("4C4C4544-004D-3510-804B-B4C04F4E4D32", kBundle));
    EXPECT_NE(DeviceIdentity::hashedIdentifier(uuid, kBundle), DeviceIdentity::hashedIdentifier(uuid, kBundle + ".beta"));
    // An empty bundle identifier still works: the hashed text starts with ":".
    EXPECT_EQ(DeviceIdentity::hashedIdentifier("abc", ""), "F_lBJXAs1W9YxeuB7O2EtBDM3Z6TCF4YDCefFy2xe8U");
}

// The patch is left out when it is zero, even when written "00", but a zero minor stays. Leading
// zeros such as "04" are kept as written.
TEST(DeviceIdentityText, VersionLeavesOutAZeroPatch) {
    EXPECT_EQ(DeviceIdentity::osVersionText({"14", "0", "0"}), "14.0");
    EXPECT_EQ(DeviceIdentity::osVersionText({"13", "6", "1"}), "13.6.1");
    EXPECT_EQ(DeviceIdentity::osVersionText({"15", "1", "0"}), "15.1");
    EXPECT_EQ(DeviceIdentity::osVersionText({"24", "04", "0"}), "24.04");
    EXPECT_EQ(DeviceIdentity::osVersionText({"12", "0", "00"}), "12.0");
}

// Text shorter than eight characters is returned whole.
TEST(DeviceIdentityText, ShortIDIsTheFirstEightCharacters) {
    EXPECT_EQ((DeviceDescription{"ykPpTjefl5uLpnLjm0l6_etfJKS2For-mWGpXwVSBbk", "", "", ""}.shortID()), "ykPpTjef");
    EXPECT_EQ((DeviceDescription{"abc", "", "", ""}.shortID()), "abc");
}

// The machine-id file holds 32 hex digits without hyphens. The expected id shows them grouped
// 8-4-4-4-12 and upper-cased, then prefixed with the bundle and a colon, before hashing.
TEST_F(DeviceIdentityTest, DescribesThisMachineFromItsOwnFacts) {
    const DeviceDescription description = DeviceIdentity::current(kBundle, sources_);
    // SHA-256 of "com.kelstra.Pictavo:4C4C4544-004D-3510-804B-B4C04F4E4D32".
    EXPECT_EQ(description.id, "EbX3lmxZVq2GjVX-DX6dhD5-Qg2NwC71b8dOMa4UKhY");
    EXPECT_EQ(description.model, "ThinkPad X1 Carbon Gen 11");
    EXPECT_EQ(description.osVersion, "24.04");
    EXPECT_EQ(description.locale, "de_DE");
    EXPECT_EQ(DeviceIdentity::current(kBundle, sources_), description) << "the same machine, the same description";
    // With a machine ID nothing is written to the keychain and nothing is logged.
    EXPECT_EQ(keychain_->itemCount(), 0u) << "a machine ID needs no stored identifier";
    EXPECT_TRUE(logs.entries("backend").empty());
}

// The model file's trailing newline is trimmed. A missing file or one holding only whitespace
// gives "Computer".
TEST_F(DeviceIdentityTest, ModelFallsBackAndIsReadAsText) {
    sources_.hardwareModelFile = root_ / "no-product-name";
    EXPECT_EQ(DeviceIdentity::model(sources_), "Computer");
    sources_.hardwareModelFile = write("blank", " \n");
    EXPECT_EQ(DeviceIdentity::model(sources_), "Computer");
    // The length 12 keeps the NUL and "tail" in the file. The expected model shows the invalid
    // 0xFF byte turned into the UTF-8 replacement character and the text cut at the NUL.
    sources_.hardwareModelFile = write("binary", std::string("Board\xFFX\0tail\n", 12));
    EXPECT_EQ(DeviceIdentity::model(sources_), "Board\xEF\xBF\xBDX");
}

// Only the first call logs the warning: the second call finds the stored identifier and returns
// the same value.
TEST_F(DeviceIdentityTest, WithoutAMachineIDAStoredIdentifierIsMadeOnceAndKept) {
    withoutMachineID();
    const DeviceDescription first = DeviceIdentity::current(kBundle, sources_);
    EXPECT_TRUE(isIdentifier(first.id)) << first.id;
    const auto warnings = logs.entries("backend", "WARNING");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].function, "current(bundleID:)");
    EXPECT_EQ(warnings[0].message, "No hardware UUID from /etc/machine-id; using a stored random device identifier");

    // The new identifier is stored under the data-protection variant of the query, as text, with a
    // fixed label.
    const auto stored = keychain_->item(itemQuery(true));
    ASSERT_TRUE(stored && stored->data);
    EXPECT_EQ(std::string(stored->data->begin(), stored->data->end()), first.id);
    EXPECT_EQ(stored->label, "Pictavo device identifier");
    EXPECT_EQ(DeviceIdentity::current(kBundle, sources_).id, first.id);
}

// Both query variants are seeded with a bad value, so neither can supply a usable one. Values one
// character too long and one too short are both replaced, and the replacement is written back.
TEST_F(DeviceIdentityTest, StoredIdentifierOfTheWrongLengthIsReplaced) {
    for (const std::string& bad : {std::string(44, 'a'), std::string(42, 'a')}) {
        keychain_->putItem(itemQuery(true), {Bytes(bad.begin(), bad.end()), "Pictavo device identifier", std::nullopt, Date{}});
        keychain_->putItem(itemQuery(false), {Bytes(bad.begin(), bad.end()), "Pictavo device identifier", std::nullopt, Date{}});
        const std::string identifier = DeviceIdentity::storedIdentifier(kBundle, sources_);
        EXPECT_TRUE(isIdentifier(identifier)) << bad.size();
        const auto stored = keychain_->item(itemQuery(true));
        EXPECT_EQ(std::string(stored->data->begin(), stored->data->end()), identifier) << bad.size();
    }
}

TEST_F(DeviceIdentityTest, GoodStoredIdentifierIsReturnedAsIs) {
    const std::string kept = "0123456789abcdefghijABCDEFGHIJ-_0123456789x";
    ASSERT_EQ(kept.size(), 43u);
    keychain_->putItem(itemQuery(true), {Bytes(kept.begin(), kept.end()), "Pictavo device identifier", std::nullopt, Date{}});
    keychain_->putItem(itemQuery(false), {Bytes(kept.begin(), kept.end()), "Pictavo device identifier", std::nullopt, Date{}});
    EXPECT_EQ(DeviceIdentity::storedIdentifier(kBundle, sources_), kept);
    // A valid stored value causes no keychain writes at all.
    EXPECT_TRUE(keychain_->writes().empty());
}

TEST_F(DeviceIdentityTest, EmptyBundleIdentifierUsesTheBareDeviceService) {
    const std::string identifier = DeviceIdentity::storedIdentifier("", sources_);
    EXPECT_TRUE(isIdentifier(identifier));
    EXPECT_TRUE(keychain_->item(itemQuery(true, "")).has_value());
}

// A failed read is treated like a missing item: a new identifier is written, and nothing is logged
// at error level.
TEST_F(DeviceIdentityTest, UnreadableKeychainGetsANewIdentifierWritten) {
    keychain_->setStatus(InMemorySecItemStore::Call::copyMatching, true, errSecInternalComponent);
    const std::string identifier = DeviceIdentity::storedIdentifier(kBundle, sources_);
    EXPECT_TRUE(isIdentifier(identifier));
    EXPECT_FALSE(keychain_->writes().empty());
    EXPECT_TRUE(logs.entries("backend", "ERROR").empty());
}

// With both keychain variants unavailable, each call makes a fresh identifier and logs one error,
// so two calls give two different values and two errors.
TEST_F(DeviceIdentityTest, UnwritableKeychainLogsAndServesThisCallOnly) {
    keychain_->setUnavailable(true, true);
    keychain_->setUnavailable(false, true);
    const std::string first = DeviceIdentity::storedIdentifier(kBundle, sources_);
    const std::string second = DeviceIdentity::storedIdentifier(kBundle, sources_);
    EXPECT_TRUE(isIdentifier(first));
    EXPECT_NE(first, second);
    const auto errors = logs.entries("backend", "ERROR");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].function, "storedIdentifier(bundleID:)");
    EXPECT_THAT(errors[0].message,
                ::testing::StartsWith("Could not store the device identifier; this launch's identifier will not be reused: "));
}

}  // namespace
}  // namespace tavo::testing
