#pragma once

#include "Platform/Keychain/SecItemStore.hpp"
#include "TavoKeychain/KeychainSlot.hpp"

#include <memory>
#include <string>

namespace tavo {

// A keychain slot on the keychain's item calls: a generic password of
// `service` and `account` in the data-protection or the login keychain.
class SecItemSlot final : public KeychainSlot {
public:
    SecItemSlot(std::string service, std::string account, std::string label, bool dataProtection,
                std::shared_ptr<SecItemStore> store = SecItemStore::shared());

    const std::string& service() const { return service_; }
    const std::string& account() const { return account_; }
    const std::string& label() const { return label_; }
    bool dataProtection() const { return dataProtection_; }

    std::string name() const override { return dataProtection_ ? "data-protection" : "login"; }
    std::optional<KeychainCopy> read() const override;
    std::optional<Date> modificationDate() const override;
    void save(const Bytes& data) const override;
    void deleteItem() const override;

private:
    SecItemQuery query() const { return {service_, account_, dataProtection_}; }

    std::string service_;
    std::string account_;
    std::string label_;
    bool dataProtection_;
    std::shared_ptr<SecItemStore> store_;
};

}  // namespace tavo
