/*
 * Test helpers for the photo library: a prompt that stands in for the user, blocking wrappers
 * around two of the library's callback calls, and a temporary folder. ScriptedPrompt keeps all its
 * state under one mutex and wakes waiters through one condition variable. To freeze a request
 * mid-question, a test calls holdAnswers, starts the request on another thread, calls
 * waitUntilAsked, and then frees it with release or declineAll. performAndWait and requestAndWait
 * block until the library's callback fires and also report the thread that callback ran on.
 */
#pragma once

#include "Platform/PhotoLibrary/PhotoLibrary.hpp"
#include "Platform/PhotoLibrary/PhotoLibraryPrompt.hpp"

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tavo::testing {

// A user who answers every question as scripted, and who can be held back
// until the test lets the answer go.
class ScriptedPrompt final : public PhotoLibraryPrompt {
public:
    void setGrantsAccess(bool grants) {
        std::lock_guard lock(mutex_);
        grantsAccess_ = grants;
    }
    void setConfirmsDeletion(bool confirms) {
        std::lock_guard lock(mutex_);
        confirmsDeletion_ = confirms;
    }
    // Access questions wait until release() is called.
    void holdAnswers() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }
    // Blocks until the user is being asked (and held).
    void waitUntilAsked() {
        std::unique_lock lock(mutex_);
        // askForAccess raises waiting_ and notifies before it blocks, so this returns once a
        // question is pending, or at once if one already is.
        changed_.wait(lock, [this] { return waiting_ > 0; });
    }

    bool askForAccess(PhotoAccessLevel level) override {
        std::unique_lock lock(mutex_);
        accessQuestions_.push_back(level);
        ++waiting_;
        changed_.notify_all();
        // Rechecking held_ guards against spurious wakeups; only release() and declineAll() clear
        // it.
        changed_.wait(lock, [this] { return !held_; });
        --waiting_;
        // Read after the wait, so a declineAll during the hold turns this answer into false.
        return grantsAccess_;
    }
    // The application quitting: every access question is answered no, and
    // that no is the application's (declining() says so).
    void declineAll() override {
        {
            std::lock_guard lock(mutex_);
            declining_ = true;
            grantsAccess_ = false;
            // Clearing held_ frees any question blocked in askForAccess, which then answers the
            // false set just above.
            held_ = false;
        }
        changed_.notify_all();
    }
    bool declining() override {
        std::lock_guard lock(mutex_);
        return declining_;
    }
    bool confirmDeletion(std::size_t count) override {
        std::lock_guard lock(mutex_);
        deletionQuestions_.push_back(count);
        return confirmsDeletion_;
    }

    std::vector<PhotoAccessLevel> accessQuestions() const {
        std::lock_guard lock(mutex_);
        return accessQuestions_;
    }
    std::vector<std::size_t> deletionQuestions() const {
        std::lock_guard lock(mutex_);
        return deletionQuestions_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool grantsAccess_ = true;
    bool confirmsDeletion_ = true;
    bool held_ = false;
    bool declining_ = false;
    int waiting_ = 0;
    std::vector<PhotoAccessLevel> accessQuestions_;
    std::vector<std::size_t> deletionQuestions_;
};

// The answer of one change, and the thread it came on.
struct ChangeResult {
    bool success = false;
    std::optional<PhotoLibraryError> error;
    std::thread::id thread;
};

inline ChangeResult performAndWait(PhotoLibrary& library, PhotoLibrary::ChangeBlock block) {
    std::promise<ChangeResult> promise;
    auto future = promise.get_future();
    // The promise lives on this frame; it stays valid because future.get() below does not return
    // until the callback has set it.
    library.performChanges(std::move(block), [&promise](bool success, std::optional<PhotoLibraryError> error) {
        promise.set_value(ChangeResult{success, std::move(error), std::this_thread::get_id()});
    });
    return future.get();
}

inline PhotoAuthorizationStatus requestAndWait(PhotoLibrary& library, PhotoAccessLevel level,
                                               std::thread::id* thread = nullptr) {
    std::promise<std::pair<PhotoAuthorizationStatus, std::thread::id>> promise;
    auto future = promise.get_future();
    library.requestAuthorization(level, [&promise](PhotoAuthorizationStatus status) {
        promise.set_value({status, std::this_thread::get_id()});
    });
    // Blocks the calling thread, so a callback delivered only on this same thread would never run.
    auto [status, on] = future.get();
    if (thread) *thread = on;
    return status;
}

// A private temporary folder, removed at the end.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavo-photos-XXXXXX").string();
        // mkdtemp fills in the XXXXXX inside pattern's own buffer, so afterwards pattern names the
        // directory it created, with owner-only permissions.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TemporaryFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Copying is deleted because two copies would both remove the same folder.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace tavo::testing
