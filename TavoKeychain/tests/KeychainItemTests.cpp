/*
 * Unit tests of KeychainItem over SecItemSlot and an InMemorySecItemStore driven by a ManualClock,
 * checking which copy a read returns, which store writes happen and in what order, and the exact
 * log lines. Each test gets a fresh clock, store and item from the fixture; put seeds an item with
 * a chosen date and stored reads it back. setStatus and setUnavailable inject statuses per call
 * and per keychain, and clearCalls and logs_.clear reset between phases of one test. FlakySlot is
 * a hand-written login slot whose date answer and read disagree.
 */
#include "TavoKeychain/KeychainError.hpp"
#include "TavoKeychain/KeychainItem.hpp"
#include "TavoKeychain/SecItemSlot.hpp"

#include "Platform/Keychain/InMemorySecItemStore.hpp"
#include "tests/support/LogCapture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <unordered_set>

namespace tavo {
namespace {

using namespace std::chrono_literals;
using testing::LogCapture;
using Call = InMemorySecItemStore::Call;
using CallRecord = InMemorySecItemStore::CallRecord;

const std::string kService = "com.example.test";
const std::string kAccount = "ACCOUNT-1";
const std::string kWhat = "the password for ACCOUNT-1";
// The same service and account in both queries; true selects the data-protection copy and false
// the login copy, as SecItemSlot builds its query.
const SecItemQuery kHome{kService, kAccount, true};
const SecItemQuery kShared{kService, kAccount, false};
// Any status outside the two absent ones, used to inject a failure that must be thrown or logged.
constexpr OSStatus kOther = -25293;

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

class KeychainItemTest : public ::testing::Test {
protected:
    // The clock starts at a fixed instant and the store is given it, so dates move only when a
    // test advances the clock.
    KeychainItemTest()
        : clock_(std::make_shared<ManualClock>(Date(std::chrono::seconds(1'700'000'000)))),
          store_(std::make_shared<InMemorySecItemStore>(clock_)),
          item_(kService, kAccount, "Test label", kWhat, store_) {}

    // Seeds an item straight into the store; writes() does not record it, which the expected call
    // lists below rely on.
    void put(const SecItemQuery& query, std::string_view data, std::optional<Date> modified) {
        store_->putItem(query, {bytes(data), "Test label", std::nullopt, modified});
    }
    std::optional<Bytes> stored(const SecItemQuery& query) {
        auto item = store_->item(query);
        return item ? item->data : std::nullopt;
    }
    bool logged(const std::string& level, const std::string& message) { return logs_.contains("keychain", level, message); }

    LogCapture logs_;
    std::shared_ptr<ManualClock> clock_;
    std::shared_ptr<InMemorySecItemStore> store_;
    KeychainItem item_;
};

// Each slot logs its own absence with the not-found status -25300, and then read() adds one
// summary line; an empty read writes nothing.
TEST_F(KeychainItemTest, NeitherKeychainHoldsTheItem) {
    EXPECT_EQ(item_.read(), std::nullopt);
    EXPECT_TRUE(store_->writes().empty());
    const auto entries = logs_.entries("keychain");
    ASSERT_EQ(entries.size(), 3u) << logs_.dump("keychain");
    EXPECT_EQ(entries[0].level, "DEBUG");
    EXPECT_EQ(entries[0].message, "Nothing for com.example.test/ACCOUNT-1 in the data-protection keychain (-25300)");
    EXPECT_EQ(entries[1].message, "Nothing for com.example.test/ACCOUNT-1 in the login keychain (-25300)");
    EXPECT_EQ(entries[2].message, "No copy of " + kWhat + " in either keychain");
    EXPECT_EQ(entries[2].function, "read()");
}

// A login-only copy is adopted into the data-protection keychain with the item's label and the
// afterFirstUnlockThisDeviceOnly class.
TEST_F(KeychainItemTest, OnlyTheLoginCopyIsReadAndAdopted) {
    put(kShared, "secret", clock_->now());
    EXPECT_EQ(item_.read(), bytes("secret"));
    EXPECT_EQ(stored(kHome), bytes("secret"));
    const auto home = store_->item(kHome);
    EXPECT_EQ(home->label, "Test label");
    EXPECT_EQ(home->accessibility, SecAccessibility::afterFirstUnlockThisDeviceOnly);
    EXPECT_TRUE(logged("DEBUG", "Read " + kWhat + " from the login keychain"));
    EXPECT_TRUE(logged("INFO", "Copied " + kWhat + " into the data-protection keychain: it was only in the login keychain"))
        << logs_.dump("keychain");
}

// The clock moves 5 s, so the login copy left behind is dated after the home copy. The final
// update of home is what keeps the GE check and the write-free second read true; without it the
// next read would see a newer login copy.
TEST_F(KeychainItemTest, OnlyTheDataProtectionCopyIsLeftInTheLoginKeychainThenSavedAgain) {
    put(kHome, "secret", clock_->now());
    clock_->advance(5s);
    EXPECT_EQ(item_.read(), bytes("secret"));
    const std::vector<CallRecord> expected = {
        {Call::update, false}, {Call::add, false}, {Call::update, true}};
    EXPECT_EQ(store_->writes(), expected);
    const auto shared = store_->item(kShared);
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->data, bytes("secret"));
    EXPECT_EQ(shared->accessibility, std::nullopt);  // the login copy has no accessibility
    EXPECT_GE(store_->item(kHome)->modified, shared->modified);
    EXPECT_TRUE(logged("DEBUG", "Read " + kWhat + " from the data-protection keychain; the login keychain has no copy"));
    EXPECT_TRUE(logged("INFO", "Left a copy of " + kWhat +
                                   " in the login keychain, for a build that cannot read the data-protection keychain"));

    // The next read keeps the home copy and writes nothing.
    store_->clearCalls();
    EXPECT_EQ(item_.read(), bytes("secret"));
    EXPECT_TRUE(store_->writes().empty());
}

// The failed add of the login copy is only logged, the value is still returned, and the home copy
// is not saved again after it.
TEST_F(KeychainItemTest, LeavingTheLoginCopyFailsQuietlyTowardsTheCaller) {
    put(kHome, "secret", clock_->now());
    store_->setStatus(Call::add, false, kOther);
    EXPECT_EQ(item_.read(), bytes("secret"));
    EXPECT_TRUE(logged("WARNING", "A copy of " + kWhat + " could not be left in the login keychain: " +
                                      KeychainError(kOther).what()));
    // The home copy is not saved again after the failed login save.
    EXPECT_EQ(store_->writes(), (std::vector<CallRecord>{{Call::update, false}, {Call::add, false}}));
}

struct NewerCase {
    const char* name;
    // The login copy's date as an offset from the home copy's date.
    std::optional<Microseconds> sharedLater;  // none: the login copy has no date
    bool sameBytes;
    bool loginWins;
    const char* level;
    std::string message;
};

// Boundary trace: an offset of 2'000'000 us is not more than 2.0 s, so home wins, while 2'001'000
// us wins and is printed as 2.001 s. A winning login copy is logged as DEBUG when the bytes match
// and as NOTICE when they differ, and in both cases it costs one update of home.
TEST_F(KeychainItemTest, TheLoginCopyWinsOnlyWhenMoreThanTwoSecondsNewer) {
    const std::vector<NewerCase> cases = {
        {"exactly 2.0 s", 2'000'000us, false, false, "DEBUG", "Read " + kWhat + " from the data-protection keychain"},
        {"home newer", -30'000'000us, false, false, "DEBUG", "Read " + kWhat + " from the data-protection keychain"},
        {"no login date", std::nullopt, false, false, "DEBUG", "Read " + kWhat + " from the data-protection keychain"},
        {"2.001 s, same bytes", 2'001'000us, true, true, "DEBUG",
         "The login keychain's copy of " + kWhat + " is 2.001 s newer and the same"},
        {"2.001 s, different bytes", 2'001'000us, false, true, "NOTICE",
         "The login keychain's copy of " + kWhat +
             " is 2.001 s newer and different: another build changed it. Using that one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Date base = clock_->now();
        // Every case seeds both copies again over the last case's items, using the same unadvanced
        // base date.
        put(kHome, "home", base);
        put(kShared, c.sameBytes ? "home" : "login", c.sharedLater ? std::optional(base + *c.sharedLater) : std::nullopt);
        // Clearing calls and logs leaves only this case's read in the checks.
        store_->clearCalls();
        logs_.clear();

        const auto result = item_.read();
        EXPECT_EQ(result, bytes(c.loginWins ? (c.sameBytes ? "home" : "login") : "home"));
        EXPECT_TRUE(logged(c.level, c.message)) << logs_.dump("keychain");
        if (c.loginWins) {
            EXPECT_EQ(store_->writes(), (std::vector<CallRecord>{{Call::update, true}}));
            EXPECT_TRUE(logged("INFO", "Copied " + kWhat + " into the data-protection keychain: the login copy was newer"));
        } else {
            EXPECT_TRUE(store_->writes().empty());
        }
    }
}

TEST_F(KeychainItemTest, ReadFailuresAndUnavailableKeychains) {
    // A data-protection keychain this build cannot use reads as absent, and
    // the copy into it is skipped without a line.
    put(kShared, "secret", clock_->now());
    // The data-protection keychain answers -34018, errSecMissingEntitlement, so it reads as absent
    // and adopting the login copy into it is skipped without a warning.
    store_->setUnavailable(true, true);
    EXPECT_EQ(item_.read(), bytes("secret"));
    EXPECT_TRUE(logged("DEBUG", "Nothing for com.example.test/ACCOUNT-1 in the data-protection keychain (-34018)"));
    for (const auto& e : logs_.entries("keychain")) EXPECT_NE(e.level, "WARNING") << e;
    EXPECT_EQ(logs_.entries("keychain").back().message, "Read " + kWhat + " from the login keychain");
    store_->setUnavailable(true, false);

    // Any other status of the home read reaches the caller.
    store_->setStatus(Call::copyMatching, true, kOther);
    try {
        (void)item_.read();
        FAIL() << "expected a KeychainError";
    } catch (const KeychainError& error) {
        EXPECT_EQ(error.status(), kOther);
    }
    store_->setStatus(Call::copyMatching, true, std::nullopt);

    // The adopt step fails with another status: a warning, and the read still answers.
    store_->setStatus(Call::update, true, kOther);
    logs_.clear();
    EXPECT_EQ(item_.read(), bytes("secret"));
    EXPECT_TRUE(logged("WARNING", kWhat + " could not be copied into the data-protection keychain: " +
                                      KeychainError(kOther).what()));
}

TEST_F(KeychainItemTest, LoginKeychainThatCannotBeAskedKeepsTheHomeCopy) {
    put(kHome, "home", clock_->now());
    put(kShared, "login", clock_->now() + 10s);
    // Only the date query of the login copy fails. The home copy wins even though the login copy
    // is 10 s newer, and nothing is written.
    store_->setStatus(Call::copyMatching, false, kOther);
    EXPECT_EQ(item_.read(), bytes("home"));
    EXPECT_TRUE(logged("WARNING", "Read " + kWhat + " from the data-protection keychain; the login keychain could not be asked about its copy: " +
                                      KeychainError(kOther).what()));
    EXPECT_TRUE(store_->writes().empty());
}

// A slot whose read fails after its date was answered.
class FlakySlot final : public KeychainSlot {
public:
    FlakySlot(std::optional<Date> date, std::optional<OSStatus> readFailure)
        : date_(date), readFailure_(readFailure) {}
    std::string name() const override { return "login"; }
    // The read throws the injected status, or else finds nothing, even though modificationDate()
    // reported a date.
    std::optional<KeychainCopy> read() const override {
        if (readFailure_) throw KeychainError(*readFailure_);
        return std::nullopt;  // vanished since the date was asked
    }
    std::optional<Date> modificationDate() const override { return date_; }
    void save(const Bytes&) const override { ++saves; }
    void deleteItem() const override {}
    mutable int saves = 0;

private:
    std::optional<Date> date_;
    std::optional<OSStatus> readFailure_;
};

// A login date 3 s newer sends the read to the login slot. A throwing read is logged with the gap
// as 3.000 s and falls back to home, while a read that finds nothing falls back silently, writing
// no line and no save.
TEST_F(KeychainItemTest, NewerLoginCopyThatCannotBeReadOrVanished) {
    const Date base = clock_->now();
    put(kHome, "home", base);
    // A real SecItemSlot over the fixture store, so that only the login side is replaced.
    auto home = std::make_shared<SecItemSlot>(kService, kAccount, "Test label", true, store_);

    auto failing = std::make_shared<FlakySlot>(base + 3s, kOther);
    EXPECT_EQ(KeychainItem(home, failing, kWhat).read(), bytes("home"));
    EXPECT_TRUE(logged("WARNING", "The login keychain's copy of " + kWhat + " is 3.000 s newer and could not be read: " +
                                      KeychainError(kOther).what() + ". Using the data-protection copy"))
        << logs_.dump("keychain");

    logs_.clear();
    auto vanished = std::make_shared<FlakySlot>(base + 3s, std::nullopt);
    EXPECT_EQ(KeychainItem(home, vanished, kWhat).read(), bytes("home"));
    const auto entries = logs_.entries("keychain");
    ASSERT_EQ(entries.size(), 0u) << logs_.dump("keychain");
    EXPECT_EQ(vanished->saves, 0);
}

TEST_F(KeychainItemTest, AnItemWithoutDataCountsAsAbsent) {
    // The item exists but carries no data; with the login keychain empty as well, the whole read
    // comes back as none.
    store_->putItem(kHome, {std::nullopt, "Test label", std::nullopt, clock_->now()});
    EXPECT_EQ(item_.read(), std::nullopt);
    EXPECT_TRUE(logged("WARNING",
                       "The data-protection keychain returned an item for com.example.test/ACCOUNT-1 with no data; treated as absent"));
}

// Both copies already hold the bytes, so write() compares and stores nothing.
TEST_F(KeychainItemTest, WriteOfUnchangedBytesSavesNothing) {
    put(kHome, "secret", clock_->now());
    put(kShared, "secret", clock_->now());
    store_->clearCalls();
    item_.write(bytes("secret"));
    EXPECT_TRUE(store_->writes().empty());
    EXPECT_TRUE(logged("DEBUG", kWhat + " is unchanged; nothing written"));
}

// Neither copy exists, so each slot's update misses and falls through to add, login first.
TEST_F(KeychainItemTest, WriteSavesLoginFirstThenDataProtection) {
    item_.write(bytes("new"));
    const auto writes = store_->writes();
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[0], (CallRecord{Call::update, false}));
    EXPECT_EQ(writes[1], (CallRecord{Call::add, false}));
    EXPECT_EQ(writes[2], (CallRecord{Call::update, true}));
    EXPECT_EQ(writes[3], (CallRecord{Call::add, true}));
    EXPECT_EQ(stored(kHome), bytes("new"));
    EXPECT_EQ(stored(kShared), bytes("new"));
    EXPECT_TRUE(logged("DEBUG", "Saved " + kWhat + " in both keychains"));

    // A failed read before the write is dropped: the write goes on.
    store_->setStatus(Call::copyMatching, true, kOther);
    item_.write(bytes("newer"));
    EXPECT_EQ(stored(kShared), bytes("newer"));
}

struct WriteCase {
    const char* name;
    std::optional<OSStatus> homeFailure;
    std::optional<OSStatus> sharedFailure;
    std::optional<OSStatus> thrown;
    const char* level;
    std::string message;
};

// Trace: when the home save fails, its status is thrown whatever happened to the login save; with
// no home keychain, the login status is thrown only if the login save failed too.
TEST_F(KeychainItemTest, WriteOutcomesByKeychain) {
    const std::string other = KeychainError(kOther).what();
    const std::string otherH = KeychainError(-25308).what();
    const std::vector<WriteCase> cases = {
        {"both saved", std::nullopt, std::nullopt, std::nullopt, "DEBUG", "Saved " + kWhat + " in both keychains"},
        {"login failed", std::nullopt, kOther, std::nullopt, "WARNING",
         "Saved " + kWhat + " in the data-protection keychain, but the login keychain's copy could not be written: " + other +
             ". A build that reads only that keychain will not see this change"},
        {"no home keychain", errSecMissingEntitlement, std::nullopt, std::nullopt, "NOTICE",
         "Saved " + kWhat + " in the login keychain; the data-protection keychain is unavailable to this build"},
        {"no home keychain, login failed", errSecMissingEntitlement, kOther, kOther, "ERROR",
         kWhat + " could not be saved: this build has no data-protection keychain, and the login keychain refused: " + other},
        {"home failed", -25308, std::nullopt, -25308, "ERROR",
         kWhat + " could not be saved in the data-protection keychain: " + otherH + "; the login keychain has it"},
        {"both failed", -25308, kOther, -25308, "ERROR",
         kWhat + " could not be saved in the data-protection keychain: " + otherH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both update and add are set for each keychain so that a save fails whichever call it
        // reaches, and std::nullopt clears the previous case's setting.
        store_->setStatus(Call::update, true, c.homeFailure);
        store_->setStatus(Call::add, true, c.homeFailure);
        store_->setStatus(Call::update, false, c.sharedFailure);
        store_->setStatus(Call::add, false, c.sharedFailure);
        logs_.clear();
        std::optional<OSStatus> thrown;
        try {
            // Each case writes different bytes so that no write is skipped as unchanged.
            item_.write(bytes(std::string("value ") + c.name));
        } catch (const KeychainError& error) {
            thrown = error.status();
        }
        EXPECT_EQ(thrown, c.thrown);
        EXPECT_TRUE(logged(c.level, c.message)) << logs_.dump("keychain");
    }
}

TEST_F(KeychainItemTest, WriteOfNothingRemovesBothCopies) {
    // Deleting copies that are absent succeeds, so removing nothing still logs the both-keychains
    // line.
    item_.write(std::nullopt);  // nothing stored: deleting absent copies succeeds
    EXPECT_TRUE(logged("DEBUG", "Removed " + kWhat + " from both keychains"));

    put(kHome, "a", clock_->now());
    put(kShared, "a", clock_->now());
    item_.write(std::nullopt);
    EXPECT_EQ(store_->itemCount(), 0u);

    // Without a data-protection keychain, removal still succeeds.
    store_->setUnavailable(true, true);
    EXPECT_NO_THROW(item_.remove());
}

// Removal goes on to the login copy after the home delete fails, and then throws the stored
// failure.
TEST_F(KeychainItemTest, RemoveTriesBothKeychainsAndThrowsTheFirstFailure) {
    put(kHome, "a", clock_->now());
    put(kShared, "a", clock_->now());
    store_->setStatus(Call::deleteItem, true, kOther);
    try {
        item_.remove();
        FAIL() << "expected a KeychainError";
    } catch (const KeychainError& error) {
        EXPECT_EQ(error.status(), kOther);
    }
    EXPECT_FALSE(store_->item(kShared));  // the login copy was still deleted
    EXPECT_TRUE(logged("ERROR", kWhat + " could not be removed from the data-protection keychain: " +
                                    KeychainError(kOther).what()));
    EXPECT_FALSE(logged("DEBUG", "Removed " + kWhat + " from both keychains"));

    // With both deletes failing, the data-protection status is the one thrown.
    store_->setStatus(Call::deleteItem, false, -25308);
    try {
        item_.remove();
        FAIL() << "expected a KeychainError";
    } catch (const KeychainError& error) {
        EXPECT_EQ(error.status(), kOther);  // the first one met
    }
}

// An error's text joins a message with the status, and unknown statuses get a generic text;
// equality and hashing of KeychainCopy take in the date as well as the bytes.
TEST(KeychainErrorTest, TextEqualityAndHash) {
    EXPECT_STREQ(KeychainError(errSecItemNotFound).what(), "Keyring: The item could not be found. (-25300)");
    EXPECT_STREQ(KeychainError(-1).what(), "Keyring: unknown error (-1)");
    EXPECT_STREQ(KeychainError(errSecMissingEntitlement).what(),
                 "Keyring: The secret store is not available to this program. (-34018)");
    EXPECT_EQ(KeychainError(-5), KeychainError(-5));
    EXPECT_NE(KeychainError(-5), KeychainError(-6));
    EXPECT_EQ(std::hash<KeychainError>{}(KeychainError(-5)), std::hash<KeychainError>{}(KeychainError(-5)));

    const KeychainCopy a{bytes("x"), Date(1s)};
    EXPECT_EQ(a, (KeychainCopy{bytes("x"), Date(1s)}));
    EXPECT_NE(a, (KeychainCopy{bytes("x"), Date(2s)}));
    EXPECT_EQ(std::hash<KeychainCopy>{}(a), std::hash<KeychainCopy>{}(KeychainCopy{bytes("x"), Date(1s)}));
}

// Building the item makes no store call; the slot names come only from the data-protection flag.
TEST(SecItemSlotTest, NamesAndNoKeychainTouchedOnConstruction) {
    auto store = std::make_shared<InMemorySecItemStore>();
    const KeychainItem item("svc", "acct", "label", "what", store);
    EXPECT_EQ(item.home().name(), "data-protection");
    EXPECT_EQ(item.shared().name(), "login");
    EXPECT_TRUE(store->calls().empty());
}

}  // namespace
}  // namespace tavo
