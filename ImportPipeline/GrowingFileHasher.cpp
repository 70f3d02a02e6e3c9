#include "ImportPipeline/GrowingFileHasher.hpp"

#include "ImportPipeline/ContentHasher.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <vector>

namespace tavo {

namespace {
// How often a file that has not grown is looked at again: short against a
// download's duration, long against an fstat.
constexpr auto kPollInterval = std::chrono::milliseconds(2);
// Hashed bytes are handed to the disk in steps of this size: small, so that
// little is left for the sync at delivery.
constexpr std::uint64_t kWriteBackStep = 1u << 20;
}  // namespace

struct GrowingFileHasher::Digest {
    struct ContextDeleter {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, ContextDeleter> context{EVP_MD_CTX_new()};
    std::vector<unsigned char> chunk = std::vector<unsigned char>(ContentHasher::chunkSize);
    bool ok = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
};

GrowingFileHasher::GrowingFileHasher(std::filesystem::path expected)
    : expected_(std::move(expected)), digest_(std::make_unique<Digest>()) {
    if (!digest_->ok) {
        broken_ = true;
        return;
    }
    try {
        thread_ = std::jthread([this](std::stop_token stop) { follow(stop); });
    } catch (const std::system_error&) {
        broken_ = true;  // finish() then answers nothing and the file is hashed afterwards
    }
}

GrowingFileHasher::~GrowingFileHasher() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
    if (fd_ >= 0) ::close(fd_);
}

bool GrowingFileHasher::catchUp(std::uint64_t upTo) {
    while (hashed_ < upTo) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(upTo - hashed_, digest_->chunk.size()));
        const ssize_t count = ::pread(fd_, digest_->chunk.data(), want, static_cast<off_t>(hashed_));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        if (EVP_DigestUpdate(digest_->context.get(), digest_->chunk.data(), static_cast<std::size_t>(count)) != 1)
            return false;
        hashed_ += static_cast<std::uint64_t>(count);
    }
    return true;
}

void GrowingFileHasher::startWriteBack(std::uint64_t atLeast) {
    if (hashed_ - writtenBack_ < atLeast) return;
    // Only starts the writing, without waiting for it; a failure here is
    // harmless, since delivery syncs the file itself before it is recorded.
    ::sync_file_range(fd_, static_cast<off_t>(writtenBack_), static_cast<off_t>(hashed_ - writtenBack_),
                      SYNC_FILE_RANGE_WRITE);
    writtenBack_ = hashed_;
}

void GrowingFileHasher::follow(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested() && !broken_) {
        bool grew = false;
        if (fd_ < 0) fd_ = ::open(expected_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        struct stat status {};
        if (fd_ >= 0 && ::fstat(fd_, &status) == 0) {
            const auto size = static_cast<std::uint64_t>(status.st_size);
            if (size < hashed_) {
                broken_ = true;
                break;
            }
            // A piece at a time, letting finish() in between.
            const std::uint64_t upTo = std::min<std::uint64_t>(size, hashed_ + digest_->chunk.size());
            grew = upTo > hashed_;
            if (grew && !catchUp(upTo)) broken_ = true;
            if (grew) startWriteBack(kWriteBackStep);
        }
        if (!grew) wake_.wait_for(lock, stop, kPollInterval, [] { return false; });
    }
}

std::optional<std::string> GrowingFileHasher::finish(const std::filesystem::path& completed) {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
    if (broken_ || fd_ < 0) return std::nullopt;
    struct stat followed {};
    struct stat finished {};
    if (::fstat(fd_, &followed) != 0 || ::stat(completed.c_str(), &finished) != 0) return std::nullopt;
    if (followed.st_dev != finished.st_dev || followed.st_ino != finished.st_ino) return std::nullopt;
    const auto size = static_cast<std::uint64_t>(followed.st_size);
    if (size < hashed_ || !catchUp(size)) return std::nullopt;
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(digest_->context.get(), value, &length) != 1) return std::nullopt;
    return ContentHasher::hexText(value, length);
}

}  // namespace tavo
