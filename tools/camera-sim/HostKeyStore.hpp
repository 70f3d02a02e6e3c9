#pragma once
// The camera's persistent SSH host keys in its state folder: the usual key and
// an alternative one that the "change the host key" fault presents instead.

#include <filesystem>
#include <stdexcept>
#include <string>

#include <libssh/libssh.h>

namespace camsim {

class HostKeyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Owns one ssh_key.
class HostKey {
public:
    // Loads the key file, creating it (Ed25519, mode 0600) when it is missing.
    static HostKey loadOrCreate(const std::filesystem::path& file);

    HostKey(HostKey&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }
    HostKey& operator=(HostKey&&) = delete;
    ~HostKey();

    // "SHA256:" and the unpadded base64 of the public key blob's SHA-256, as
    // ssh-keygen -l -E sha256 prints it.
    std::string fingerprint() const;
    // A copy for an ssh_bind, which takes ownership of what it is given.
    ssh_key duplicate() const;

private:
    explicit HostKey(ssh_key key) : key_(key) {}
    ssh_key key_;
};

std::string base64Unpadded(const unsigned char* data, std::size_t size);

} // namespace camsim
