/*
 * Tests the atomic file writer, the application folders and the defaults store, each in a fresh
 * temporary folder. The atomic writer must leave an owner-only file, or on failure the old target
 * and no stray file. The folders follow the XDG variables, end up owner-only, and refuse a folder
 * owned by another user. The defaults tests check persistence, the typed reads, corrupt files and
 * failed writes.
 */
#include "TavoRuntime/ApplicationFolders.hpp"
#include "TavoRuntime/AtomicFile.hpp"
#include "TavoRuntime/UserDefaults.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <sstream>

namespace tavo {
namespace {
namespace fs = std::filesystem;

class TemporaryFolder : public ::testing::Test {
protected:
    // mkdtemp replaces the XXXXXX in the buffer in place, so pattern then holds the created
    // folder's name.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tavo-runtime-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        // Some tests remove write permission, so owner access is restored first; errors are
        // ignored so cleanup cannot fail a test.
        std::error_code ignored;
        fs::permissions(root_, fs::perms::owner_all, ignored);
        fs::remove_all(root_, ignored);
    }

    static std::string read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static unsigned mode(const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0);
        // Only the permission bits are kept, so a regular file's mode compares as 0600.
        return info.st_mode & 0777;
    }

    std::size_t entryCount() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(root_), fs::directory_iterator()));
    }

    fs::path root_;
};

using AtomicFileTest = TemporaryFolder;

TEST_F(AtomicFileTest, CreatesAndReplacesWholeFilesOwnerOnly) {
    const fs::path file = root_ / "cameras.json";
    writeFileAtomically(file, "first");
    EXPECT_EQ(read(file), "first");
    EXPECT_EQ(mode(file), 0600u);
    writeFileAtomically(file, "second, longer");
    EXPECT_EQ(read(file), "second, longer");
    // The root holds only the target, so any leftover temporary file would raise the count above
    // one.
    EXPECT_EQ(entryCount(), 1u);  // no temporary file left behind
}

TEST_F(AtomicFileTest, FailureLeavesTargetAndNoTemporaryFile) {
    const fs::path target = root_ / "occupied";
    fs::create_directory(target);
    fs::create_directory(target / "child");  // a non-empty folder cannot be renamed over
    EXPECT_THROW(writeFileAtomically(target, "x"), fs::filesystem_error);
    EXPECT_TRUE(fs::is_directory(target / "child"));
    // The count of one shows the failed write removed its temporary file.
    EXPECT_EQ(entryCount(), 1u);
}

TEST_F(AtomicFileTest, MissingFolderFails) {
    EXPECT_THROW(writeFileAtomically(root_ / "missing" / "file", "x"), fs::filesystem_error);
}

using ApplicationFoldersTest = TemporaryFolder;

TEST_F(ApplicationFoldersTest, FoldersFollowXDGAndAreOwnerOnly) {
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    const fs::path support = ApplicationFolders::applicationSupport();
    const fs::path configuration = ApplicationFolders::configuration();
    EXPECT_EQ(support, root_ / "data" / "Pictavo");
    EXPECT_EQ(configuration, root_ / "config" / "Pictavo");
    // Preferences is the configuration root itself, without the application's subfolder.
    EXPECT_EQ(ApplicationFolders::preferences(), root_ / "config");
    EXPECT_EQ(mode(support), 0700u);
    // The parent data folder it created must also be owner-only, not just the leaf.
    EXPECT_EQ(mode(root_ / "data"), 0700u);
    EXPECT_EQ(mode(configuration), 0700u);
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(ApplicationFoldersTest, ExistingFolderIsMadeOwnerOnly) {
    const fs::path folder = root_ / "Logs";
    fs::create_directory(folder);
    // The folder starts at 0777; creating it again must tighten the existing folder to 0700.
    fs::permissions(folder, fs::perms::all);
    ApplicationFolders::createPrivateFolder(folder);
    EXPECT_EQ(mode(folder), 0700u);
}

TEST_F(ApplicationFoldersTest, AFileInTheWayIsAnError) {
    std::ofstream(root_ / "file") << "x";
    EXPECT_THROW(ApplicationFolders::createPrivateFolder(root_ / "file"), fs::filesystem_error);
}

TEST_F(ApplicationFoldersTest, TemporaryWorkIsInTheRuntimeFolderOrTheCacheNeverTheSharedOne) {
    // The runtime and cache variables are saved and put back, so later tests see the environment
    // as it was.
    const auto saved = [](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto restore = [](const char* name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    };
    const auto runtime = saved("XDG_RUNTIME_DIR");
    const auto cache = saved("XDG_CACHE_HOME");
    ::setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
    const fs::path inRuntime = ApplicationFolders::temporary();
    ::unsetenv("XDG_RUNTIME_DIR");
    // With the runtime variable unset, temporary work moves to the cache folder.
    const fs::path inCache = ApplicationFolders::temporary();
    restore("XDG_RUNTIME_DIR", runtime);
    restore("XDG_CACHE_HOME", cache);

    EXPECT_EQ(inRuntime, root_ / "run" / "Pictavo");
    EXPECT_EQ(inCache, root_ / "cache" / "Pictavo");
    for (const auto& folder : {inRuntime, inCache, root_ / "run", root_ / "cache"}) EXPECT_EQ(mode(folder), 0700u) << folder;
}

TEST_F(ApplicationFoldersTest, AFallbackFolderIsAlwaysTheUsersOwn) {
    const auto unusable = []() -> fs::path {
        throw fs::filesystem_error("Cannot create folder", std::make_error_code(std::errc::read_only_file_system));
    };
    // The given function throws a filesystem_error, so the fallback is a folder in the system
    // temporary path named with the effective user id, made owner-only.
    const fs::path fallback = ApplicationFolders::orPrivateTemporary(unusable);
    EXPECT_EQ(fallback, fs::temp_directory_path() / ("Pictavo-" + std::to_string(::geteuid())));
    EXPECT_EQ(mode(fallback), 0700u);
    // When the function succeeds, its path is returned unchanged.
    EXPECT_EQ(ApplicationFolders::orPrivateTemporary([] { return fs::path("/preferred"); }), "/preferred");
}

TEST_F(ApplicationFoldersTest, AFolderOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can give a folder away";
    const fs::path foreign = root_ / "foreign";
    fs::create_directory(foreign);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    fs::permissions(foreign, fs::perms::all);
    EXPECT_THROW(ApplicationFolders::createPrivateFolder(foreign), fs::filesystem_error);
    // The folder keeps 0777, so the ownership check must come before any change of permissions.
    EXPECT_EQ(mode(foreign), 0777u) << "left as it was";
}

using UserDefaultsTest = TemporaryFolder;

TEST_F(UserDefaultsTest, ValuesPersistUnderTheirExactKeys) {
    const fs::path file = root_ / "defaults.json";
    {
        UserDefaults defaults(file);
        defaults.set("Pictavo.fileLoggingEnabled", true);
        defaults.set("Pictavo.fileLoggingEnabledAt", 7.25);
        defaults.set("Pictavo.supportEmail", "a@b.c");
        defaults.set("gone", 1);
        defaults.removeObject("gone");
    }
    const nlohmann::json stored = nlohmann::json::parse(read(file));
    // The file is compared as parsed JSON, so key order and spacing do not matter. The dotted keys
    // must stay flat, not nested, and the removed key must be absent.
    EXPECT_EQ(stored, nlohmann::json::parse(R"({"Pictavo.fileLoggingEnabled":true,"Pictavo.fileLoggingEnabledAt":7.25,"Pictavo.supportEmail":"a@b.c"})"));

    UserDefaults reread(file);
    EXPECT_TRUE(reread.boolForKey("Pictavo.fileLoggingEnabled"));
    EXPECT_DOUBLE_EQ(reread.doubleForKey("Pictavo.fileLoggingEnabledAt"), 7.25);
    EXPECT_EQ(reread.stringForKey("Pictavo.supportEmail"), "a@b.c");
    EXPECT_FALSE(reread.contains("gone"));
}

TEST_F(UserDefaultsTest, TypedReadsOfAbsentAndOtherValues) {
    UserDefaults defaults(root_ / "defaults.json");
    EXPECT_FALSE(defaults.boolForKey("missing"));
    EXPECT_EQ(defaults.doubleForKey("missing"), 0);
    EXPECT_EQ(defaults.integerForKey("missing"), 0);
    EXPECT_EQ(defaults.stringForKey("missing"), std::nullopt);
    // A "YES" string reads as true, and the number 2 reads as true and as 2. An array reads as 0.
    defaults.set("flag", "YES");
    defaults.set("number", 2);
    defaults.set("list", nlohmann::json::array());
    EXPECT_TRUE(defaults.boolForKey("flag"));
    EXPECT_TRUE(defaults.boolForKey("number"));
    EXPECT_EQ(defaults.integerForKey("number"), 2);
    EXPECT_EQ(defaults.doubleForKey("list"), 0);
}

TEST_F(UserDefaultsTest, UnreadableFileIsKeptAside) {
    const fs::path file = root_ / "defaults.json";
    std::ofstream(file) << "{ not json";
    UserDefaults defaults(file);
    EXPECT_FALSE(defaults.contains("anything"));
    // The bad file survives byte for byte beside the new one, and a later change writes a fresh
    // store that reads back.
    EXPECT_EQ(read(root_ / "defaults.json.corrupt"), "{ not json");
    defaults.set("k", 1);
    EXPECT_EQ(UserDefaults(file).integerForKey("k"), 1);
}

TEST_F(UserDefaultsTest, FailedWriteKeepsValuesForTheNextWrite) {
    const fs::path folder = root_ / "ro";
    fs::create_directory(folder);
    UserDefaults defaults(folder / "defaults.json");
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    // When write access stays despite the mode, as for a superuser, the failure cannot be
    // produced.
    if (::access(folder.c_str(), W_OK) == 0) GTEST_SKIP() << "running with permission overrides";
    // The failed write still changes memory, and synchronize succeeds once the folder is writable
    // again.
    defaults.set("k", 1);
    EXPECT_EQ(defaults.integerForKey("k"), 1);
    EXPECT_FALSE(defaults.synchronize());
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(UserDefaults(folder / "defaults.json").integerForKey("k"), 1);
}

TEST_F(UserDefaultsTest, ChangesSayWhetherTheyReachedTheFile) {
    // The folder is swapped for a file, so every write fails whoever runs the test.
    const fs::path folder = root_ / "config";
    fs::create_directory(folder);
    UserDefaults defaults(folder / "defaults.json");
    EXPECT_TRUE(defaults.set("Pictavo.cameraSetup", "{\"password\":\"s3cret\"}"));
    // Removing an absent key reports success without writing.
    EXPECT_TRUE(defaults.removeObject("never-there")) << "nothing to write";
    // The folder is moved away and a plain file takes its name, so the store's path can no longer
    // be written.
    fs::rename(folder, root_ / "moved");
    std::ofstream(folder) << "in the way";

    EXPECT_FALSE(defaults.removeObject("Pictavo.cameraSetup"));
    EXPECT_FALSE(defaults.contains("Pictavo.cameraSetup")) << "gone from memory all the same";
    EXPECT_FALSE(defaults.set("k", 1));
    EXPECT_NE(read(root_ / "moved" / "defaults.json").find("s3cret"), std::string::npos)
        << "the old file still holds it, which is why callers must hear of the failure";
}

}  // namespace
}  // namespace tavo
