#pragma once

#include "Platform/Keychain/SecItemStore.hpp"

#include <mutex>

namespace tavo {

// The keychain on the session's Secret Service (libsecret). Items of both
// keychains live in the default collection under one schema, with the same
// "service" and "account" attributes; the attribute "keychain" ("data-protection"
// or "login") tells the two copies apart. A store that cannot be reached, or
// whose collection is locked, answers errSecMissingEntitlement; a missing item
// answers errSecItemNotFound. Secrets never leave this object other than to
// the caller, and nothing here logs them.
class SecretServiceItemStore final : public SecItemStore {
public:
    // The schema name recorded with every item.
    static constexpr const char* kSchemaName = "com.kelstra.Pictavo.GenericPassword";
    // The attribute values that tell the two keychains apart.
    static constexpr const char* kDataProtectionKeychain = "data-protection";
    static constexpr const char* kLoginKeychain = "login";

    OSStatus copyMatching(const SecItemQuery& query, bool returnData, std::optional<SecItemAttributes>& result) override;
    OSStatus add(const SecItemQuery& query, const Bytes& data, const std::string& label,
                 std::optional<SecAccessibility> accessibility) override;
    OSStatus update(const SecItemQuery& query, const Bytes& data) override;
    OSStatus deleteItem(const SecItemQuery& query) override;

private:
    // One call at a time: each synchronous libsecret call runs its own loop.
    std::mutex mutex_;
};

}  // namespace tavo
