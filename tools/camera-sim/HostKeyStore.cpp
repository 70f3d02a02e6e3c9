/*
 * Loads the camera's SSH host key from a file with libssh, or creates and saves a new Ed25519 key
 * when the file is missing, and keeps it owned by a HostKey that frees it on destruction.
 * fingerprint hashes the public key with SHA-256 and renders it through the OpenSSL base64 helper
 * below. duplicate hands out separate copies for callers that take ownership.
 */
#include "tools/camera-sim/HostKeyStore.hpp"

#include <openssl/evp.h>

#include <sys/stat.h>
#include <vector>

namespace camsim {

HostKey HostKey::loadOrCreate(const std::filesystem::path& file) {
    ssh_key key = nullptr;
    if (std::filesystem::exists(file)) {
        // A file that exists but cannot be parsed is an error; it is never overwritten with a new
        // key.
        if (ssh_pki_import_privkey_file(file.c_str(), nullptr, nullptr, nullptr, &key) != SSH_OK)
            throw HostKeyError("cannot read host key " + file.string());
        return HostKey(key);
    }
    if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key) != SSH_OK) throw HostKeyError("cannot generate a host key");
    // The key is wrapped at once, so it is freed if the export below fails and the function
    // throws.
    HostKey owned(key);
    // The umask is narrowed only around the export, so the new file is created with no group or
    // other access. The old mask is restored before any throw.
    const mode_t old = ::umask(077);
    const int rc = ssh_pki_export_privkey_file(key, nullptr, nullptr, nullptr, file.c_str());
    ::umask(old);
    if (rc != SSH_OK) throw HostKeyError("cannot write host key " + file.string());
    // Forces owner read and write only, whatever mode the export left on the file.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return owned;
}

HostKey::~HostKey() {
    if (key_) ssh_key_free(key_);
}

std::string HostKey::fingerprint() const {
    unsigned char* hash = nullptr;
    size_t length = 0;
    if (ssh_get_publickey_hash(key_, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != SSH_OK)
        throw HostKeyError("cannot hash the host key");
    std::string out = "SHA256:" + base64Unpadded(hash, length);
    // The hash buffer belongs to libssh and is released with libssh's own call once the text is
    // built.
    ssh_clean_pubkey_hash(&hash);
    return out;
}

ssh_key HostKey::duplicate() const {
    ssh_key copy = ssh_key_dup(key_);
    if (!copy) throw HostKeyError("cannot copy the host key");
    return copy;
}

std::string base64Unpadded(const unsigned char* data, std::size_t size) {
    // EVP_EncodeBlock writes 4 characters for each started 3-byte group, plus a NUL. For example,
    // a 32-byte hash needs 4*11+1 = 45 bytes and returns 44 characters; one trailing '=' is
    // stripped, leaving 43.
    std::vector<unsigned char> out(4 * ((size + 2) / 3) + 1);
    const int n = EVP_EncodeBlock(out.data(), data, static_cast<int>(size));
    std::string text(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(n));
    while (!text.empty() && text.back() == '=') text.pop_back();
    return text;
}

} // namespace camsim
