/*
 * Gives each status this layer uses a fixed English message and supplies the process-wide store.
 * Any status outside the listed set gets no text, so callers fall back to their own wording.
 */
#include "Platform/Keychain/SecItemStore.hpp"

#include "Platform/Keychain/SecretServiceItemStore.hpp"

namespace tavo {

std::optional<std::string> secCopyErrorMessageString(OSStatus status) {
    switch (status) {
    case errSecSuccess: return "No error.";
    case errSecItemNotFound: return "The item could not be found.";
    case errSecMissingEntitlement: return "The secret store is not available to this program.";
    case errSecDuplicateItem: return "The item already exists.";
    case errSecUserCanceled: return "The operation was cancelled.";
    case errSecParam: return "One or more parameters passed to the secret store were not valid.";
    case errSecDecode: return "The secret store returned data that could not be read.";
    case errSecInternalComponent: return "The secret store reported an internal error.";
    default: return std::nullopt;
    }
}

// A function-local static, built once on the first call with thread-safe initialisation; every
// later call returns the same SecretServiceItemStore.
std::shared_ptr<SecItemStore> SecItemStore::shared() {
    static const std::shared_ptr<SecItemStore> store = std::make_shared<SecretServiceItemStore>();
    return store;
}

}  // namespace tavo
