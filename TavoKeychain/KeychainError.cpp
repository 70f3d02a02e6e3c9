/*
 * Builds the message once: the system's text for the status, or "unknown error", followed by the
 * code.
 */
#include "TavoKeychain/KeychainError.hpp"

namespace tavo {

KeychainError::KeychainError(OSStatus status)
    : status_(status),
      description_("Keyring: " + secCopyErrorMessageString(status).value_or("unknown error") + " (" +
                   std::to_string(status) + ")") {}

}  // namespace tavo
