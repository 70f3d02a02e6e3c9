/*
 * File and credential helpers for store tests. readText and writeText move whole files as raw
 * bytes, and uuid and makeCamera build fixed ConfiguredCamera values. StoreFolder gives each test
 * a fresh temporary folder reached through a symlink that can be made unwritable and writable
 * again. ScriptedCredentialStore wraps an InMemoryCredentialStore with call counters and
 * injectable KeychainError failures.
 */
#pragma once

#include "TavoKeychain/KeychainError.hpp"
#include "TavoService/ConfiguredCamera.hpp"
#include "TavoService/CredentialStore.hpp"
#include "TavoService/InMemoryCredentialStore.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tavo::testing {

namespace fs = std::filesystem;

inline std::string readText(const fs::path& file) {
    // Binary mode leaves line endings untouched, so bytes compare exactly. A missing file yields
    // an empty string.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeText(const fs::path& file, std::string_view contents) {
    // trunc replaces any earlier contents.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << contents;
}

// The text must parse as a UUID; the result is dereferenced without a check.
inline UUID uuid(std::string_view text) { return *UUID::fromString(text); }

inline ConfiguredCamera makeCamera(std::string_view id, std::string name, std::string serial,
                                   std::optional<std::string> password = std::nullopt) {
    CameraConfiguration configuration{
        uuid(id),
        std::move(name),
        CameraSourceKind{"vuva.camera-remote-sdk"},
        CameraIdentity{"Vuva", "ZX-1", HardwareIdentifier::serialNumber(std::move(serial))},
        CameraEndpoint::network("192.168.1.20"),
        CameraCredentials{"admin", std::move(password), std::nullopt},
    };
    return ConfiguredCamera{std::move(configuration), SyncSettings{}, Date(std::chrono::seconds(1'741'356'309))};
}

// A private folder the store's file lives in, reached through a link so that
// a test can make it unwritable even when the tests run as root: then the link
// is pointed at a plain file, and the real folder and file stay as they were.
class StoreFolder {
public:
    StoreFolder() {
        // mkdtemp rewrites the trailing X characters in place, so pattern ends up holding the
        // created path.
        std::string pattern = (fs::temp_directory_path() / "tavo-stores-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        fs::create_directory(root_ / "real");
        // file() goes through this link, so the store only ever sees paths under "folder".
        fs::create_directory_symlink(root_ / "real", root_ / "folder");
        // The target makeUnwritable points the link at when running as root.
        writeText(root_ / "plain-file", "");
    }
    ~StoreFolder() {
        std::error_code ignored;
        // Owner permissions are restored first so remove_all can delete the contents after
        // makeUnwritable. Errors are ignored so the destructor never throws.
        fs::permissions(root_ / "real", fs::perms::owner_all, ignored);
        fs::remove_all(root_, ignored);
    }
    StoreFolder(const StoreFolder&) = delete;
    StoreFolder& operator=(const StoreFolder&) = delete;

    const fs::path& root() const { return root_; }
    fs::path file(std::string_view name) const { return root_ / "folder" / name; }
    fs::path realFile(std::string_view name) const { return root_ / "real" / name; }

    void makeUnwritable() {
        // Read and execute only: existing files can still be read, but creating files fails for a
        // non-root user.
        fs::permissions(root_ / "real", fs::perms::owner_read | fs::perms::owner_exec);
        if (::geteuid() == 0) {  // root writes into read-only folders
            fs::remove(root_ / "folder");
            // With the link pointing at a plain file, every path under "folder" fails even for
            // root, while the real folder and its file stay untouched.
            fs::create_symlink(root_ / "plain-file", root_ / "folder");
        }
    }

    void makeWritable() {
        fs::permissions(root_ / "real", fs::perms::owner_all);
        // Relinks only if makeUnwritable repointed the link.
        if (fs::read_symlink(root_ / "folder") != root_ / "real") {
            fs::remove(root_ / "folder");
            fs::create_directory_symlink(root_ / "real", root_ / "folder");
        }
    }

    // Names in the real folder (temporary files included).
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        // Lists the real folder directly, so it works while the link is broken. Sorting makes the
        // result comparable with a literal list.
        for (const auto& entry : fs::directory_iterator(root_ / "real")) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    fs::path root_;
};

// A credential store in memory that fails on demand and counts its calls.
class ScriptedCredentialStore final : public CredentialStore {
public:
    std::optional<std::string> password(const UUID& id) override {
        // Counted before the failure check, so failed reads count too.
        ++reads;
        if (readFailure) throw KeychainError(*readFailure);
        return table.password(id);
    }
    void setPassword(const std::optional<std::string>& password, const UUID& id) override {
        // Writes are counted the same way: a failed write still counts.
        ++writes;
        if (writeFailure) throw KeychainError(*writeFailure);
        table.setPassword(password, id);
    }

    InMemoryCredentialStore table;
    std::optional<OSStatus> readFailure;
    std::optional<OSStatus> writeFailure;
    // Atomic so that counts stay exact if the store under test calls from other threads.
    std::atomic<int> reads{0};
    std::atomic<int> writes{0};
};

}  // namespace tavo::testing
