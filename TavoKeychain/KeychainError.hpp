#pragma once

#include "Platform/Keychain/SecItemStore.hpp"

#include <cstddef>
#include <exception>
#include <string>

namespace tavo {

// A failure of the keychain, carrying its status code.
class KeychainError : public std::exception {
public:
    explicit KeychainError(OSStatus status);

    OSStatus status() const { return status_; }

    // "Keyring: " + the keychain's text for the status, or "unknown error",
    // + " (" + the status in decimal + ")".
    const char* what() const noexcept override { return description_.c_str(); }

    friend bool operator==(const KeychainError& a, const KeychainError& b) { return a.status_ == b.status_; }

private:
    OSStatus status_;
    std::string description_;
};

}  // namespace tavo

template <>
struct std::hash<tavo::KeychainError> {
    std::size_t operator()(const tavo::KeychainError& error) const noexcept { return std::hash<std::int32_t>{}(error.status()); }
};
