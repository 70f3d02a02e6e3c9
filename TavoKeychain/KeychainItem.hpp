#pragma once

#include "Platform/Keychain/SecItemStore.hpp"
#include "TavoKeychain/KeychainSlot.hpp"
#include "TavoRuntime/Bytes.hpp"

#include <memory>
#include <optional>
#include <string>

namespace tavo {

// One secret kept in two keychains at once: the data-protection keychain
// (`home`) and the login keychain (`shared`), so that a build that can reach
// only one of them still sees every change. Reading decides which copy wins
// (the login copy only when it is more than 2.0 s newer), spreads a one-sided
// copy to the other keychain, and logs every decision. Synchronous, on the
// caller's thread; no lock of its own. A value: copy freely.
class KeychainItem {
public:
    // Both slots on the keychain's item calls with the same service, account
    // and label. Touches no keychain.
    KeychainItem(std::string service, std::string account, std::string label, std::string what,
                 std::shared_ptr<SecItemStore> store = SecItemStore::shared());
    // An item over slots of the caller's choice.
    KeychainItem(std::shared_ptr<const KeychainSlot> home, std::shared_ptr<const KeychainSlot> shared, std::string what);

    const KeychainSlot& home() const { return *home_; }
    const KeychainSlot& shared() const { return *shared_; }
    // How log texts name the secret ("the password for " + a camera's UUID).
    const std::string& what() const { return what_; }

    // The secret, or none when neither keychain holds it. May copy it between
    // the keychains. Throws KeychainError when a keychain cannot be read.
    std::optional<Bytes> read() const;

    // Stores the secret in both keychains (login first); none removes it.
    // Succeeds when the data-protection keychain took it, or when this build has
    // none and the login keychain took it. Throws KeychainError otherwise.
    void write(const std::optional<Bytes>& data) const;

    // Deletes both copies; throws the first KeychainError after trying both.
    void remove() const;

private:
    void adopt(const Bytes& data, const std::string& reason) const;
    void leaveSharedCopy(const Bytes& data) const;

    std::shared_ptr<const KeychainSlot> home_;
    std::shared_ptr<const KeychainSlot> shared_;
    std::string what_;
};

}  // namespace tavo
