#pragma once

#include "TavoService/CredentialStore.hpp"

#include <mutex>
#include <unordered_map>

namespace tavo {

// Camera passwords in a table that lives as long as the process. Never fails.
class InMemoryCredentialStore final : public CredentialStore {
public:
    InMemoryCredentialStore() = default;

    std::optional<std::string> password(const UUID& cameraID) override;
    void setPassword(const std::optional<std::string>& password, const UUID& cameraID) override;

private:
    std::mutex mutex_;
    std::unordered_map<UUID, std::string> passwords_;
};

}  // namespace tavo
