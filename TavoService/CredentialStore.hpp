#pragma once

#include "TavoRuntime/UUID.hpp"

#include <optional>
#include <string>

namespace tavo {

// Keeps camera passwords by camera UUID, away from the configuration files.
// Both operations are synchronous and may be called from any thread; the
// keychain implementation fails with KeychainError.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // The stored password, or none.
    virtual std::optional<std::string> password(const UUID& cameraID) = 0;

    // Stores the password; none deletes the stored one. An empty text is a password.
    virtual void setPassword(const std::optional<std::string>& password, const UUID& cameraID) = 0;
};

}  // namespace tavo
