/*
 * Hashes a file with SHA-256 by streaming chunkSize blocks through OpenSSL's EVP digest calls,
 * then turns the digest into lower-case hex. Failures to open or read become filesystem_error
 * carrying errno, and OpenSSL failures become runtime_error. RAII wrappers close the descriptor
 * and free the digest context on every exit, including a throw.
 */
#include "ImportPipeline/ContentHasher.hpp"

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace tavo {

namespace {

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Closes the descriptor on every path; a close error changes nothing already read.
class ReadOnlyFile {
public:
    // O_CLOEXEC keeps the descriptor out of any process started with exec while the file is open.
    explicit ReadOnlyFile(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~ReadOnlyFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    int fd() const { return fd_; }

private:
    int fd_;
};

[[noreturn]] void throwFileError(const char* what, const std::filesystem::path& path, int error) {
    throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

}  // namespace

std::string ContentHasher::sha256(const std::filesystem::path& of) {
    ReadOnlyFile file(of);
    // errno is read straight after open, before anything else can change it.
    if (file.fd() < 0) throwFileError("Cannot open the file to hash it", of, errno);

    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 is not available");
    }

    // The buffer is allocated once and reused for every read, so memory stays at one chunk.
    std::vector<unsigned char> chunk(chunkSize);
    for (;;) {
        const ssize_t count = ::read(file.fd(), chunk.data(), chunk.size());
        if (count < 0) {
            // A read interrupted by a signal is simply retried.
            if (errno == EINTR) continue;
            throwFileError("Cannot read the file to hash it", of, errno);
        }
        // End of file. An empty file never updates the digest and yields the hash of no bytes.
        if (count == 0) break;
        if (EVP_DigestUpdate(context.get(), chunk.data(), static_cast<std::size_t>(count)) != 1) {
            throw std::runtime_error("SHA-256 update failed");
        }
    }

    unsigned char digest[EVP_MAX_MD_SIZE];
    // EVP_DigestFinal_ex sets the length: 32 bytes for SHA-256, which become 64 hex characters.
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) throw std::runtime_error("SHA-256 final failed");

    return hexText(digest, length);
}

std::string ContentHasher::hexText(const unsigned char* digest, std::size_t length) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        // The high nibble comes first, so byte 0xA7 becomes "a7".
        text.push_back(hex[digest[i] >> 4]);
        text.push_back(hex[digest[i] & 0x0F]);
    }
    return text;
}

}  // namespace tavo
