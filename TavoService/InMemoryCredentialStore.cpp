/*
 * Keeps camera passwords in a hash map keyed by camera UUID, guarded by a mutex. Setting no
 * password deletes the entry.
 */
#include "TavoService/InMemoryCredentialStore.hpp"

namespace tavo {

std::optional<std::string> InMemoryCredentialStore::password(const UUID& cameraID) {
    std::lock_guard lock(mutex_);
    auto it = passwords_.find(cameraID);
    if (it == passwords_.end()) return std::nullopt;
    return it->second;
}

void InMemoryCredentialStore::setPassword(const std::optional<std::string>& password, const UUID& cameraID) {
    std::lock_guard lock(mutex_);
    if (password) {
        // Overwrites any earlier password for the same camera.
        passwords_[cameraID] = *password;
    } else {
        passwords_.erase(cameraID);
    }
}

}  // namespace tavo
