// What a whole sync by the shipped program leaves on disk: the camera's
// password nowhere (it lives in the keyring only), and every file of the
// program's own, staged photos included, readable by the user alone, whatever
// the umask; the delivered photos are the user's ordinary files.

#include "tests/program/ProgramHarness.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tavo::program {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPassword = "Pw-never-on-disk-7Q2x";

unsigned modeOf(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

// Every folder under `folder` (itself included) is 0700 and every regular
// file 0600 (a socket is reached only through its folder).
void expectOwnerOnly(const fs::path& folder) {
    if (!fs::exists(folder)) return;
    EXPECT_EQ(modeOf(folder), 0700u) << folder;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_symlink()) continue;
        if (entry.is_directory()) {
            EXPECT_EQ(modeOf(entry.path()), 0700u) << entry.path();
        } else if (entry.is_regular_file()) {
            EXPECT_EQ(modeOf(entry.path()), 0600u) << entry.path();
        }
    }
}

bool holdsAFile(const fs::path& folder) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error)) return true;
    }
    return false;
}

// The umask of a usual desktop session for as long as it lives; the programs
// started meanwhile inherit it.
class CommonUmask {
public:
    CommonUmask() : previous_(::umask(022)) {}
    ~CommonUmask() { ::umask(previous_); }

private:
    mode_t previous_;
};

TEST(ProgramEndToEnd, AWholeSyncLeavesThePasswordNowhereAndEveryFileTheUsersOwn) {
    const CommonUmask umask;
    PrivateProfile profile("private-files");
    if (const auto why = profile.startKeyring(); !why.empty()) GTEST_SKIP() << why;
    // A card of 1 MiB files whose link hangs in the middle of the second one.
    constexpr std::uint64_t kFileSize = 1024 * 1024;
    SimulatedCamera camera(profile, {.files = 4, .fileSize = kFileSize, .password = kPassword,
                                     .stallAfterBytes = kFileSize * 3 / 2});
    if (!camera.unavailable().empty()) GTEST_SKIP() << camera.unavailable();
    const auto destination = profile.home() / "Imported";
    profile.registerCamera(camera, destination);

    // A download in progress: its staged file is the user's alone. A crash
    // here leaves it behind for the whole sync below to find.
    const fs::path staging = profile.appFolder() / "Staging";
    {
        RunningProgram program(profile, {"--auto-import=all"});
        ASSERT_TRUE(waitUntil([&] { return holdsAFile(staging); })) << diagnostics(profile, program);
        expectOwnerOnly(staging);
        program.kill();
    }
    ASSERT_TRUE(holdsAFile(staging));
    camera.restart({.files = 4, .fileSize = kFileSize, .password = kPassword});

    {
        RunningProgram program(profile, {"--auto-import=all"});
        ASSERT_TRUE(program.waitForLog("AUTO: import task finished")) << diagnostics(profile, program);
        EXPECT_GE(camera.passwordsReceived(), 1) << "the password was used";
        EXPECT_EQ(filesUnder(destination).size(), 4u) << diagnostics(profile, program);
        EXPECT_EQ(program.terminate(), 0) << diagnostics(profile, program);
        EXPECT_EQ(program.output().find(kPassword), std::string::npos) << "printed by the program";
    }

    // Everything the program could write to: the private home and the XDG
    // folders (the keyring daemon's store among them holds it encrypted only).
    std::size_t looked = 0;
    for (const auto& folder : {profile.home(), profile.configFolder(), profile.dataFolder(), profile.cacheFolder(),
                               profile.runtimeFolder()}) {
        for (const auto& [path, bytes] : filesUnder(folder)) {
            ++looked;
            EXPECT_EQ(bytes.find(kPassword), std::string::npos) << "the password is in " << (folder / path);
        }
    }
    EXPECT_GT(looked, 5u) << "cameras.json, defaults, ledger, logs and the photos were all looked at";

    // The program's own files: settings, ledger with its journals, its lock,
    // logs, staging, our photo library, the SDK core's preference file, its
    // work folders.
    EXPECT_TRUE(fs::exists(profile.appFolder() / "ledger.sqlite"));
    EXPECT_TRUE(holdsAFile(staging)) << "the crashed run's staging is still there";
    expectOwnerOnly(profile.appFolder());
    expectOwnerOnly(profile.configFolder() / "Pictavo");
    expectOwnerOnly(profile.configFolder() / "Ziroro Raruze ZUD");
    expectOwnerOnly(profile.runtimeFolder() / "Pictavo");
    expectOwnerOnly(profile.cacheFolder() / "Pictavo");
    EXPECT_TRUE(fs::exists(profile.configFolder() / "Ziroro Raruze ZUD" / "Preference.xml"));

    // The photos delivered into the user's folder are ordinary files there.
    for (const auto& [path, bytes] : filesUnder(destination)) {
        EXPECT_EQ(modeOf(destination / path), 0644u) << path;
    }
}

}  // namespace
}  // namespace tavo::program
