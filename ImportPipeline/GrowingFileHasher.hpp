#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tavo {

// Hashes a staged file while the camera source is still writing it, so that
// once the download ends only its last bytes are left to read (they are
// still in the page cache) instead of the whole file a second time.
//
// Relies on how downloads are written: front to back into a fresh file, so
// every byte below the file's current size is final. finish() only vouches
// for the file it followed: when the completed file is another one (another
// name was chosen, the file was replaced) or has shrunk, it answers nothing
// and the caller hashes the completed file afresh with ContentHasher. The
// digest means the same either way: SHA-256 of the file's bytes.
//
// The bytes it has hashed are also handed to the disk as it goes (writing
// started, not waited for): delivery makes the file durable before it is
// recorded, and that sync then waits only for the last few megabytes
// instead of the whole file while the camera link stands idle.
class GrowingFileHasher {
public:
    // Starts following `expected`, which need not exist yet.
    explicit GrowingFileHasher(std::filesystem::path expected);
    // Stops following.
    ~GrowingFileHasher();
    GrowingFileHasher(const GrowingFileHasher&) = delete;
    GrowingFileHasher& operator=(const GrowingFileHasher&) = delete;

    // The download is complete at `completed`: the SHA-256 (as ContentHasher
    // gives it) when the followed file is that file, read to its end.
    std::optional<std::string> finish(const std::filesystem::path& completed);

private:
    struct Digest;

    void follow(std::stop_token stop);
    // Hashes what the file holds beyond what was hashed; false on a read error.
    bool catchUp(std::uint64_t upTo);
    // Starts writing the hashed bytes not yet handed to the disk, once there
    // are at least `atLeast` of them.
    void startWriteBack(std::uint64_t atLeast);

    const std::filesystem::path expected_;
    std::unique_ptr<Digest> digest_;
    int fd_ = -1;
    std::uint64_t hashed_ = 0;
    std::uint64_t writtenBack_ = 0;
    bool broken_ = false;  // the followed bytes can no longer be vouched for
    // The state above belongs to the following thread until finish() has
    // joined it; the mutex only serves the thread's interruptible pauses.
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::jthread thread_;
};

}  // namespace tavo
