#pragma once

// Temporary folders, and a folder on a second file system, for tests of code
// that moves files between folders and volumes.

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

namespace tavo::testing {

namespace fs = std::filesystem;

// A fresh folder, removed with everything in it.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const fs::path& base = fs::temp_directory_path()) {
        std::string pattern = (base / "tavo-folder-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed in " + base.string());
        path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

inline void writeFile(const fs::path& file, const std::string& contents) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << contents;
}

inline std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

inline dev_t deviceOf(const fs::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return 0;
    return status.st_dev;
}

// A folder on another file system than the temporary folder: a private tmpfs
// mounted in this thread's own mount namespace where the machine allows it,
// otherwise a folder in /dev/shm when that is another file system. `top` is
// the top of that file system, where per-volume trash folders go.
class SecondVolume {
public:
    // Nullptr when the machine has no second file system to offer.
    static std::unique_ptr<SecondVolume> make() {
        std::unique_ptr<SecondVolume> volume(new SecondVolume);
        if (volume->mountPrivateTmpfs() || volume->useSharedMemory()) return volume;
        return nullptr;
    }
    SecondVolume(const SecondVolume&) = delete;
    SecondVolume& operator=(const SecondVolume&) = delete;
    ~SecondVolume() {
        std::error_code ignored;
        if (mounted_) {
            ::umount2(top_.c_str(), MNT_DETACH);
            fs::remove(top_, ignored);
        } else if (!folder_.empty()) {
            fs::remove_all(folder_, ignored);
            if (madeTrash_) fs::remove_all(top_ / (".Trash-" + std::to_string(::getuid())), ignored);
        }
    }

    // A folder of this test's own on the second file system.
    const fs::path& folder() const { return folder_; }
    const fs::path& top() const { return top_; }
    bool isPrivateMount() const { return mounted_; }

private:
    SecondVolume() = default;

    static bool ownMountNamespace() {
        static const bool made = [] {
            if (::unshare(CLONE_NEWNS) != 0) return false;
            // Nothing mounted here may reach the machine's own namespace.
            return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        }();
        return made;
    }

    bool mountPrivateTmpfs() {
        if (!ownMountNamespace()) return false;
        std::string pattern = (fs::temp_directory_path() / "tavo-volume-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return false;
        if (::mount("tmpfs", pattern.c_str(), "tmpfs", 0, "size=64m,mode=0755") != 0) {
            ::rmdir(pattern.c_str());
            return false;
        }
        top_ = pattern;
        mounted_ = true;
        folder_ = top_ / "work";
        fs::create_directories(folder_);
        return true;
    }

    bool useSharedMemory() {
        const fs::path shm = "/dev/shm";
        if (!fs::is_directory(shm) || deviceOf(shm) == deviceOf(fs::temp_directory_path())) return false;
        std::string pattern = (shm / "tavo-volume-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return false;
        folder_ = pattern;
        top_ = shm;
        madeTrash_ = !fs::exists(top_ / (".Trash-" + std::to_string(::getuid())));
        return true;
    }

    fs::path folder_;
    fs::path top_;
    bool mounted_ = false;
    bool madeTrash_ = false;
};

}  // namespace tavo::testing
