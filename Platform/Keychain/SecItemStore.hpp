#pragma once

#include "TavoRuntime/Bytes.hpp"
#include "TavoRuntime/Date.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tavo {

// A keychain status code: 0 is success, negative values name failures.
using OSStatus = std::int32_t;

// The statuses this layer answers with. Callers test the first three; the
// rest name the other failures a backend can meet.
inline constexpr OSStatus errSecSuccess = 0;
inline constexpr OSStatus errSecItemNotFound = -25300;
// The keychain cannot be used by this program: no secret store is reachable,
// or its collection is locked and cannot be unlocked without the user.
inline constexpr OSStatus errSecMissingEntitlement = -34018;
inline constexpr OSStatus errSecDuplicateItem = -25299;
inline constexpr OSStatus errSecUserCanceled = -128;
inline constexpr OSStatus errSecParam = -50;
inline constexpr OSStatus errSecDecode = -26275;
inline constexpr OSStatus errSecInternalComponent = -2070;

// Our own text for a status, or nullopt for a status we have no text for.
std::optional<std::string> secCopyErrorMessageString(OSStatus status);

// Who may read a data-protection item; only set when an item is added.
enum class SecAccessibility { afterFirstUnlockThisDeviceOnly };

// A generic-password item: the base query every call starts from. The two
// keychains (data-protection and login) hold separate items of the same
// service and account.
struct SecItemQuery {
    std::string service;
    std::string account;
    bool useDataProtectionKeychain = false;

    friend bool operator==(const SecItemQuery&, const SecItemQuery&) = default;
};

// The attribute dictionary of one matched item. `data` is present only when
// the data was asked for and the item has a value; `modificationDate` only
// when the store keeps one.
struct SecItemAttributes {
    std::optional<Bytes> data;
    std::optional<Date> modificationDate;
};

// The four item calls of the keychain, reduced to generic passwords matched
// by service and account. Each returns a status; none throws. Implementations
// may be called from any thread.
class SecItemStore {
public:
    virtual ~SecItemStore() = default;

    // Finds the one item of `query`. On success `result` holds its attributes
    // (with the data when `returnData`), or stays empty when the backend had
    // no attribute dictionary to give.
    virtual OSStatus copyMatching(const SecItemQuery& query, bool returnData,
                                  std::optional<SecItemAttributes>& result) = 0;

    // Adds a new item; errSecDuplicateItem when one exists.
    virtual OSStatus add(const SecItemQuery& query, const Bytes& data, const std::string& label,
                         std::optional<SecAccessibility> accessibility) = 0;

    // Replaces the data of the existing item; errSecItemNotFound when none.
    virtual OSStatus update(const SecItemQuery& query, const Bytes& data) = 0;

    // Deletes the item; errSecItemNotFound when none.
    virtual OSStatus deleteItem(const SecItemQuery& query) = 0;

    // The process-wide store: the Secret Service of the session.
    static std::shared_ptr<SecItemStore> shared();
};

}  // namespace tavo
