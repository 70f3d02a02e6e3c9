#pragma once

#include "Platform/Keychain/SecItemStore.hpp"
#include "TavoKeychain/KeychainItem.hpp"
#include "TavoService/CredentialStore.hpp"

#include <memory>
#include <string>

namespace tavo {

// Camera passwords as two-keychain items of one service, one per camera:
// account the camera's UUID in upper-case canonical text, label
// "Pictavo camera password", the password in UTF-8. Holds no state; every
// KeychainError of the item is passed on unchanged.
class KeychainCredentialStore final : public CredentialStore {
public:
    static constexpr const char* kLabel = "Pictavo camera password";
    // The service the application keeps camera passwords under.
    static constexpr const char* kCameraService = "com.kelstra.Pictavo.camera";

    explicit KeychainCredentialStore(std::string service, std::shared_ptr<SecItemStore> keychain = SecItemStore::shared());

    const std::string& service() const { return service_; }

    // Bytes that are not valid UTF-8 read as none.
    std::optional<std::string> password(const UUID& cameraID) override;
    void setPassword(const std::optional<std::string>& password, const UUID& cameraID) override;

private:
    KeychainItem item(const UUID& cameraID) const;

    std::string service_;
    std::shared_ptr<SecItemStore> keychain_;
};

}  // namespace tavo
