#pragma once

#include "TavoKeychain/KeychainCopy.hpp"
#include "TavoRuntime/Bytes.hpp"
#include "TavoRuntime/Date.hpp"

#include <optional>
#include <string>

namespace tavo {

// One keychain's place for one item. Not found, and a keychain this build
// cannot use, both read as absent; every other failure throws KeychainError.
class KeychainSlot {
public:
    virtual ~KeychainSlot() = default;

    // The keychain's name in log texts: "data-protection" or "login".
    virtual std::string name() const = 0;

    // The stored bytes and their modification date, or none.
    virtual std::optional<KeychainCopy> read() const = 0;
    // Only the modification date, or none.
    virtual std::optional<Date> modificationDate() const = 0;
    // Stores the bytes: updates the item, else adds it. A keychain this build
    // cannot use fails with errSecMissingEntitlement.
    virtual void save(const Bytes& data) const = 0;
    // Deletes the item; an absent item or unusable keychain is not a failure.
    virtual void deleteItem() const = 0;
};

}  // namespace tavo
