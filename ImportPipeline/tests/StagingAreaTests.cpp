// Run folders, delivery folder names, removal and the purge at start, all
// kept inside the staging root.

#include "ImportPipeline/StagingArea.hpp"
#include "ImportPipeline/tests/PipelineTestSupport.hpp"

#include "TavoRuntime/UUID.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>

namespace tavo::testing {

namespace {

using namespace std::chrono_literals;

// Parent folders are created first so a file can be written deep in a run folder in one call. The
// content is count bytes of 'x', so the byte totals the purge and size tests expect are plain
// sums, such as 1000 + 24 = 1024.
void writeBytes(const fs::path& file, std::size_t count) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << std::string(count, 'x');
}

// Sets the modification time of the entry itself (a link, not its target).
void setModified(const fs::path& path, Date date) {
    // The Date count is treated as microseconds: whole seconds go to tv_sec and the remainder,
    // times 1000, to tv_nsec. For example, 1'500'000 gives 1 s and 500'000'000 ns. Access and
    // modification times are set alike.
    const auto micros = date.time_since_epoch().count();
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(micros / 1'000'000);
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>((micros % 1'000'000) * 1000);
    // AT_SYMLINK_NOFOLLOW is what lets the UUID-named link in the purge test be aged without
    // touching the folder it points at.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Each test gets a fresh temporary folder with the root two levels below it. That lets tests check
// that the intermediate "Pictavo" folder is made and that entries beside the root survive.
class StagingAreaTest : public LoggedTest {
protected:
    fs::path rootPath() const { return folder.path() / "Pictavo" / "Staging"; }
    StagingArea staging() const { return StagingArea(rootPath()); }
    // Called with single digits only, which gives UUID-shaped names such as
    // "00000001-0000-4000-8000-000000000000" that the purge treats as run folders.
    std::string runName(int n) const { return "0000000" + std::to_string(n) + "-0000-4000-8000-000000000000"; }

    TemporaryFolder folder;
    const Date now = utcDate(2024, 5, 2, 12);
    // purgeStaleRuns takes this clock, so age is measured from the fixed now of 2024-05-02 12:00
    // UTC, not from wall time.
    ManualClock clock{now};
};

}  // namespace

TEST_F(StagingAreaTest, RunDirectoriesAreNewUuidFoldersMadeWithTheRoot) {
    const StagingArea area = staging();
    // Constructing the area creates nothing; the root appears only with the first run directory.
    EXPECT_FALSE(fs::exists(rootPath()));
    const fs::path first = area.makeRunDirectory();
    const fs::path second = area.makeRunDirectory();
    EXPECT_NE(first, second);
    for (const fs::path& run : {first, second}) {
        EXPECT_TRUE(fs::is_directory(run));
        EXPECT_EQ(run.parent_path(), rootPath());
        const std::string name = run.filename().string();
        // Folder names are upper-case UUID strings.
        EXPECT_TRUE(std::regex_match(name, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"))) << name;
    }
    EXPECT_TRUE(log->contains("makeRunDirectory() → Run directory created at " + first.string()));
}

TEST_F(StagingAreaTest, RunDirectoriesAndTheFoldersTheyMakeAreTheUsersOnly) {
    const fs::path run = staging().makeRunDirectory();
    for (const fs::path& made : {folder.path() / "Pictavo", rootPath(), run}) {
        // Masking with perms::all compares only the permission bits: owner_all is 0700, so group
        // and others get nothing.
        EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all) << made;
    }
}

TEST_F(StagingAreaTest, RunDirectoryFailureIsLoggedAndThrown) {
    // The expected message ends with the root and "/", and only that prefix is checked because the
    // UUID that follows is random.
    writeBytes(rootPath(), 1);  // a file where the root should be
    EXPECT_THROW(staging().makeRunDirectory(), fs::filesystem_error);
    EXPECT_TRUE(log->contains("Could not create the run directory " + rootPath().string() + "/"));
}

TEST_F(StagingAreaTest, DefaultRootIsInTheApplicationFolder) {
    const char* previous = std::getenv("XDG_DATA_HOME");
    const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
    ::setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
    // The root is fixed when the area is built, so the variable can be restored right after while
    // area.root() still points into the temporary folder.
    const StagingArea area;
    if (saved) {
        ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
    EXPECT_EQ(area.root(), folder.path() / "Pictavo" / "Staging");
    EXPECT_FALSE(fs::exists(area.root()));
}

TEST(StagingFileNameTest, CleanNamesStayAndChangedNamesNeverMeet) {
    const fs::path run = "/staging/RUN";
    // Letters of any script, marks, digits, "-" and "_" stay as they are.
    EXPECT_EQ(StagingArea::fileURL("Été-2024_1", run), run / "Été-2024_1");
    EXPECT_EQ(StagingArea::fileURL("写真١٢", run), run / "写真١٢");
    // "e" plus a combining acute stays two scalars. Marks are kept as they are and not folded into
    // a single letter.
    EXPECT_EQ(StagingArea::fileURL("e\u0301", run), run / "e\u0301");

    // Every other scalar becomes one "_", then a digest of the original follows.
    const std::regex changed(R"(([^.]*)\.([0-9a-f]{16}))");
    struct Case {
        std::string name;
        std::string sanitized;
    };
    // Each scalar becomes one "_" whatever its byte length ("€uro" gives "_uro"). Each invalid
    // byte does too ("\xff" gives one "_"). An empty name gives "_".
    const Case cases[] = {
        {"DSC01234.ARW", "DSC01234_ARW"}, {"a b/c", "a_b_c"}, {"a:b", "a_b"}, {"..", "__"},
        {"tab\there", "tab_here"},        {"€uro", "_uro"},   {"", "_"},      {std::string("bad\xff") + "x", "bad_x"},
    };
    std::set<fs::path> seen;
    for (const Case& c : cases) {
        const fs::path url = StagingArea::fileURL(c.name, run);
        EXPECT_EQ(url.parent_path(), run);
        std::smatch parts;
        const std::string leaf = url.filename().string();
        ASSERT_TRUE(std::regex_match(leaf, parts, changed)) << leaf;
        EXPECT_EQ(parts[1].str(), c.sanitized) << c.name;
        // seen.insert fails on a repeat, so any two cases that map to the same path fail here.
        EXPECT_TRUE(seen.insert(url).second) << c.name;
    }
    // Names that sanitise alike still get folders of their own.
    const std::vector<std::string> alike = {"a_b", "a b", "a.b", "a/b", "a:b"};
    std::set<fs::path> folders;
    // "a_b" is clean and stays bare, while the other four become "a_b." plus a digest of their own
    // original. That gives five distinct paths.
    for (const auto& name : alike) folders.insert(StagingArea::fileURL(name, run));
    EXPECT_EQ(folders.size(), alike.size());
    // The same name always gives the same folder, and nothing is created.
    EXPECT_EQ(StagingArea::fileURL("a b", run), StagingArea::fileURL("a b", run));
    EXPECT_FALSE(fs::exists(run));
}

TEST_F(StagingAreaTest, RemoveDeletesInsideTheRootOnly) {
    const StagingArea area = staging();
    const fs::path run = area.makeRunDirectory();
    writeBytes(run / "DSC1_ARW" / "DSC1.ARW", 10);
    log->clear();

    area.remove(run / "missing");
    // Removing a path that does not exist is silent.
    EXPECT_TRUE(log->lines().empty());

    area.remove(run / "DSC1_ARW");
    EXPECT_FALSE(fs::exists(run / "DSC1_ARW"));
    EXPECT_TRUE(log->contains("remove(_:) → Removed DSC1_ARW from staging"));

    const fs::path outside = folder.path() / "precious";
    writeBytes(outside / "keep.txt", 3);
    // Each of the six targets is refused once: a folder outside the root, the root itself, ".."
    // above it, a path that climbs out of the run, a relative path, and "/". Only entries strictly
    // beneath the root may go.
    for (const fs::path& target : {outside, rootPath(), rootPath() / "..", run / ".." / ".." / ".." / "precious",
                                   fs::path("relative/path"), fs::path("/")}) {
        area.remove(target);
    }
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    EXPECT_TRUE(fs::is_directory(rootPath()));
    EXPECT_EQ(log->matching("Refusing to remove ").size(), 6u);

    // A link inside the root is removed as a link; what it points at stays.
    fs::create_directory_symlink(outside, run / "link");
    area.remove(run / "link");
    // symlink_status checks the link itself; fs::exists would follow it to the surviving target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(run / "link")));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));

    area.remove(run);
    EXPECT_FALSE(fs::exists(run));
}

TEST_F(StagingAreaTest, PurgeOfAMissingRootOnlySaysSo) {
    // 86400 seconds is a 24-hour threshold.
    staging().purgeStaleRuns(86400, clock);
    const auto lines = log->lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("purgeStaleRuns(olderThan:) → Staging root " + rootPath().string() +
                            " does not exist yet; nothing to purge"),
              std::string::npos);
}

TEST_F(StagingAreaTest, PurgeOfAnEmptyRootReportsZeros) {
    fs::create_directories(rootPath());
    staging().purgeStaleRuns(86400, clock);
    EXPECT_TRUE(log->contains("Staging purge: 0 run directories present, 0 purged (0 bytes)"));
}

TEST_F(StagingAreaTest, PurgeRemovesOnlyStaleRunFolders) {
    const fs::path stale = rootPath() / runName(1);
    const fs::path fresh = rootPath() / runName(2);
    const fs::path undated = rootPath() / runName(3);
    writeBytes(stale / "A_JPG" / "A.JPG", 1000);
    writeBytes(stale / "B_JPG" / "B.JPG", 24);
    writeBytes(fresh / "C.JPG", 5);
    fs::create_directories(undated);
    // At 25 h the folder is past the 24 h threshold and is purged; at 23 h it is kept.
    setModified(stale, now - 25h);
    setModified(fresh, now - 23h);
    // A modification time at the epoch counts as very old, so the empty folder is purged.
    setModified(undated, utcDate(1970, 1, 1));

    // Not ours: a plain file, a folder without a UUID name, and a UUID-named
    // link to a folder outside the root, all old.
    const fs::path outside = folder.path() / "outside";
    writeBytes(outside / "keep.txt", 7);
    writeBytes(rootPath() / "notes.txt", 3);
    fs::create_directories(rootPath() / "Other");
    fs::create_directory_symlink(outside, rootPath() / runName(4));
    for (const fs::path& p : {rootPath() / "notes.txt", rootPath() / "Other", rootPath() / runName(4)}) {
        setModified(p, now - 100h);
    }
    // A link inside a stale run folder is removed as a link.
    fs::create_symlink(outside / "keep.txt", stale / "link.txt");
    // Making the link updated the folder's modification time to real time, so it is aged again;
    // otherwise the folder would look fresh.
    setModified(stale, now - 25h);

    staging().purgeStaleRuns(86400, clock);

    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(fs::exists(undated));
    EXPECT_TRUE(fs::exists(fresh / "C.JPG"));
    EXPECT_TRUE(fs::exists(rootPath() / "notes.txt"));
    EXPECT_TRUE(fs::is_directory(rootPath() / "Other"));
    EXPECT_TRUE(fs::is_symlink(rootPath() / runName(4)));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));

    EXPECT_TRUE(log->contains("Purged leftover staging directory " + runName(1) +
                              " (1024 bytes, last modified 2024-05-01 11:00:00 +0000)"));
    EXPECT_TRUE(log->contains("Purged leftover staging directory " + runName(3) +
                              " (0 bytes, last modified 1970-01-01 00:00:00 +0000)"));
    // Only the three real UUID-named folders count as present. The linked UUID, the file and
    // "Other" are not counted. The undated folder adds 0 bytes.
    EXPECT_TRUE(log->contains("Staging purge: 3 run directories present, 2 purged (1024 bytes)"));
}

TEST_F(StagingAreaTest, FailuresToRemoveAreLoggedNotThrown) {
    // The superuser ignores permission bits, so the removal would succeed.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    const StagingArea area = staging();
    const fs::path stale = rootPath() / runName(1);
    writeBytes(stale / "locked" / "A.JPG", 10);
    // Without write permission on "locked", A.JPG cannot be unlinked, so both remove and purge
    // fail.
    fs::permissions(stale / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    setModified(stale, now - 48h);

    area.remove(stale / "locked");
    EXPECT_TRUE(log->contains("remove(_:) → Could not remove " + (stale / "locked").string() + " from staging: "));
    staging().purgeStaleRuns(86400, clock);
    EXPECT_TRUE(log->contains("purgeStaleRuns(olderThan:) → Could not purge " + stale.string() + ": "));
    // A failed purge is counted as present but adds nothing to purged or bytes.
    EXPECT_TRUE(log->contains("Staging purge: 1 run directories present, 0 purged (0 bytes)"));

    // Write permission is restored so the temporary folder can be deleted at teardown.
    fs::permissions(stale / "locked", fs::perms::owner_all);
}

TEST(StagingSizeTest, CountsRegularFilesBeneathAFolder) {
    TemporaryFolder folder;
    writeBytes(folder.path() / "a" / "one", 10);
    writeBytes(folder.path() / "a" / "b" / "two", 32);
    writeBytes(folder.path() / "a" / ".hidden", 1);
    fs::create_symlink(folder.path() / "a" / "one", folder.path() / "a" / "link");
    // 10 + 32 + 1: hidden files count, and the link to "one" is not counted again.
    EXPECT_EQ(StagingArea::size(folder.path() / "a"), 43);
    // A regular file given directly counts 0, as does a missing path; nothing is thrown.
    EXPECT_EQ(StagingArea::size(folder.path() / "a" / "one"), 0);
    EXPECT_EQ(StagingArea::size(folder.path() / "missing"), 0);
}

}  // namespace tavo::testing
