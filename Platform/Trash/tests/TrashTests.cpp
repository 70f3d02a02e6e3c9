// The freedesktop Trash: where items go, the records beside them, name clashes,
// the per-volume trash of another file system, and the refusals.

#include "Platform/Trash/Trash.hpp"
#include "Platform/Trash/tests/TrashTestSupport.hpp"

#include "TavoRuntime/Calendar.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

namespace tavo::testing {
namespace {

// Date::date answers an optional, dereferenced here unchecked, so every call must pass a real
// calendar moment; the last component passed is always 0.
Date utcDate(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return *Calendar::utc().date({y, mo, d, h, mi, s, 0}); }

// Uses lstat, so a link reports its own mode rather than its target's; when lstat fails the
// zero-initialized status makes the answer 0.
mode_t modeOf(const fs::path& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_mode;
}

// Each test gets its own home and work folders and a clock fixed at 22:30:05 UTC, so record
// contents can be compared exactly.
class TrashTest : public ::testing::Test {
protected:
    // Berlin is UTC+2 in May, so the fixed clock's 2024-05-01 22:30:05 UTC becomes a local
    // deletion date of 2024-05-02T00:30:05, which checks that records use local time and that the
    // day rolls over.
    void SetUp() override { Calendar::setCurrentTimeZone("Europe/Berlin"); }
    // Clears the zone set in SetUp so later tests see the default again.
    void TearDown() override { Calendar::setCurrentTimeZone(std::nullopt); }

    // Builds a fresh Trash on each call; all of them share the one clock and the one home trash,
    // so state on disk carries over between calls.
    Trash trash() const { return Trash(home.path() / "Trash", clock); }

    // Both folders come from the same temporary base and so sit on one file system, which sends
    // every item to the home trash.
    TemporaryFolder home;
    TemporaryFolder work;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(utcDate(2024, 5, 1, 22, 30, 5));
};

TEST_F(TrashTest, HomeTrashTakesTheItemWithARecordOfItsPlaceAndLocalDeletionTime) {
    // The space and the percent sign in the name are there to exercise encoding in the record.
    const fs::path item = work.path() / "2024-05-01" / "DSC 01234%.ARW";
    writeFile(item, "raw");

    const fs::path trashed = trash().trashItem(item);

    EXPECT_EQ(trashed, home.path() / "Trash" / "files" / "DSC 01234%.ARW");
    EXPECT_FALSE(fs::exists(item));
    EXPECT_EQ(readFile(trashed), "raw");
    const std::string record = readFile(home.path() / "Trash" / "info" / "DSC 01234%.ARW.trashinfo");
    EXPECT_EQ(record, "[Trash Info]\nPath=" + Trash::encodePath(item.string()) + "\nDeletionDate=2024-05-02T00:30:05\n");
    // The space becomes %20 and the literal percent becomes %25 rather than being taken as an
    // escape.
    EXPECT_NE(record.find("DSC%2001234%25.ARW"), std::string::npos);
    // The home trash does not exist beforehand, so placeFor creates it through makePrivateFolder
    // with mode 0700.
    EXPECT_EQ(modeOf(home.path() / "Trash") & 0777, 0700u);
}

// The first attempt uses the bare name and the second appends ".2", so there is never a ".1".
TEST_F(TrashTest, ATakenNameGetsACounterAndBothRecordsStay) {
    writeFile(work.path() / "a" / "IMG.JPG", "first");
    writeFile(work.path() / "b" / "IMG.JPG", "second");
    const Trash t = trash();
    EXPECT_EQ(t.trashItem(work.path() / "a" / "IMG.JPG").filename(), "IMG.JPG");
    EXPECT_EQ(t.trashItem(work.path() / "b" / "IMG.JPG").filename(), "IMG.JPG.2");
    EXPECT_EQ(readFile(home.path() / "Trash" / "files" / "IMG.JPG.2"), "second");
    EXPECT_TRUE(fs::exists(home.path() / "Trash" / "info" / "IMG.JPG.2.trashinfo"));
    EXPECT_EQ(readFile(home.path() / "Trash" / "files" / "IMG.JPG"), "first");
}

// trashItem checks the item with lstat and renames the path itself, so the link moves and its
// target is left alone.
TEST_F(TrashTest, ALinkIsTrashedItselfAndItsTargetStays) {
    const fs::path target = work.path() / "target.jpg";
    writeFile(target, "keep");
    fs::create_symlink(target, work.path() / "link.jpg");
    const fs::path trashed = trash().trashItem(work.path() / "link.jpg");
    EXPECT_TRUE(fs::is_symlink(trashed));
    EXPECT_EQ(readFile(target), "keep");
}

TEST_F(TrashTest, AnItemReachedThroughALinkedFolderIsRecordedAtItsRealPlace) {
    writeFile(work.path() / "real" / "a.jpg", "a");
    fs::create_directory_symlink(work.path() / "real", work.path() / "link");
    trash().trashItem(work.path() / "link" / "a.jpg");
    const std::string record = readFile(home.path() / "Trash" / "info" / "a.jpg.trashinfo");
    // Resolved with canonical because the temporary folder may itself lie under a linked folder.
    const fs::path real = fs::canonical(work.path() / "real") / "a.jpg";
    EXPECT_NE(record.find("\nPath=" + Trash::encodePath(real.string()) + "\n"), std::string::npos) << record;
    EXPECT_TRUE(fs::is_symlink(work.path() / "link"));
}

TEST_F(TrashTest, AMissingItemIsRefusedAndNoRecordIsLeft) {
    // The lstat check throws before any trash folder or record is touched.
    EXPECT_THROW(trash().trashItem(work.path() / "gone.jpg"), TrashError);
    EXPECT_FALSE(fs::exists(home.path() / "Trash" / "info" / "gone.jpg.trashinfo"));
}

// A folder squats on "IMG.JPG" in files with no record; the exclusive record for that name
// succeeds, the target check then unlinks it and tries ".2".
TEST_F(TrashTest, ANameTakenInFilesWithoutARecordIsSkippedNotReplaced) {
    const fs::path item = work.path() / "IMG.JPG";
    writeFile(item, "x");
    fs::create_directories(home.path() / "Trash" / "files");
    fs::create_directories(home.path() / "Trash" / "info");
    fs::create_directories(home.path() / "Trash" / "files" / "IMG.JPG");
    EXPECT_EQ(trash().trashItem(item).filename(), "IMG.JPG.2");
    EXPECT_TRUE(fs::is_directory(home.path() / "Trash" / "files" / "IMG.JPG"));
    EXPECT_FALSE(fs::exists(home.path() / "Trash" / "info" / "IMG.JPG.trashinfo"));
}

// Sets an environment variable for one scope.
class ScopedVariable {
public:
    // The previous value is copied into a string because setenv or unsetenv may invalidate the
    // pointer getenv returned; a nullopt value unsets the variable.
    ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* previous = std::getenv(name)) previous_ = previous;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Puts back the saved value, or unsets the variable when it had none before.
    ~ScopedVariable() {
        if (previous_) {
            ::setenv(name_, previous_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    // Kept as a raw pointer, so the name must outlive the object; string literals are passed here.
    const char* name_;
    std::optional<std::string> previous_;
};

TEST_F(TrashTest, TheHomeTrashFollowsTheDataFolderSetting) {
    {
        const ScopedVariable data("XDG_DATA_HOME", home.path().string());
        EXPECT_EQ(Trash().homeTrash(), home.path() / "Trash");
    }
    {
        // A relative XDG_DATA_HOME is ignored, so the home trash falls back to
        // HOME/.local/share/Trash; defaultHomeTrash only builds the path, so HOME need not exist.
        const ScopedVariable data("XDG_DATA_HOME", "relative/data");  // not absolute: ignored
        const ScopedVariable user("HOME", "/home/someone");
        EXPECT_EQ(Trash().homeTrash(), fs::path("/home/someone/.local/share/Trash"));
    }
}

TEST_F(TrashTest, PathsArePercentEncodedExceptUnreservedCharactersAndSlashes) {
    const struct {
        std::string path;
        std::string encoded;
    } cases[] = {
        {"/a/b.jpg", "/a/b.jpg"},
        {"/a b/c", "/a%20b/c"},
        {"/100%/x", "/100%25/x"},
        {"/Bilder/Müller.jpg", "/Bilder/M%C3%BCller.jpg"},
        {"/x~y-z_1.2", "/x~y-z_1.2"},
        {"/a\nb", "/a%0Ab"},
    };
    for (const auto& c : cases) EXPECT_EQ(Trash::encodePath(c.path), c.encoded) << c.path;
}

// Skips every derived test when SecondVolume::make finds no second file system; the volume is
// unmounted or removed when the fixture is destroyed.
class SecondVolumeTrashTest : public TrashTest {
protected:
    void SetUp() override {
        TrashTest::SetUp();
        volume = SecondVolume::make();
        if (!volume) GTEST_SKIP() << "no second file system can be had on this machine";
    }
    std::unique_ptr<SecondVolume> volume;
};

// The home trash lies on the temporary file system and the item on the second volume, so placeFor
// walks to the volume top and, with no sticky .Trash there, uses ".Trash-<uid>".
TEST_F(SecondVolumeTrashTest, AnItemOnAnotherFileSystemGoesToThatVolumesOwnTrash) {
    const fs::path item = volume->folder() / "DSC01234.ARW";
    writeFile(item, "raw");
    const std::string uid = std::to_string(::getuid());

    const fs::path trashed = trash().trashItem(item);

    const fs::path volumeTrash = volume->top() / (".Trash-" + uid);
    EXPECT_EQ(trashed, volumeTrash / "files" / "DSC01234.ARW");
    // The same device shows the item was renamed in place on its volume, not copied across file
    // systems.
    EXPECT_EQ(deviceOf(trashed), deviceOf(volume->folder()));
    EXPECT_EQ(modeOf(volumeTrash) & 0777, 0700u);
    EXPECT_FALSE(fs::exists(home.path() / "Trash" / "files" / "DSC01234.ARW"));
    // Records of a volume trash hold the path relative to the volume's top.
    const std::string record = readFile(volumeTrash / "info" / "DSC01234.ARW.trashinfo");
    // On a private mount the folder is top/work, so the recorded path is "work/DSC01234.ARW".
    EXPECT_NE(record.find("\nPath=" + Trash::encodePath(item.lexically_relative(volume->top()).string()) + "\n"), std::string::npos)
        << record;
}

TEST_F(SecondVolumeTrashTest, AStickySharedTrashIsUsedAndANonStickyOneIsNot) {
    // Creating .Trash at the top of a shared /dev/shm would touch a folder other programs use, so
    // only a private mount is accepted.
    if (!volume->isPrivateMount()) GTEST_SKIP() << "needs a volume of this test's own";
    const std::string uid = std::to_string(::getuid());
    const fs::path shared = volume->top() / ".Trash";
    fs::create_directories(shared);

    ::chmod(shared.c_str(), 0777);  // not sticky: another user could swap our folder
    writeFile(volume->folder() / "a.jpg", "a");
    // Without the sticky bit the shared .Trash is passed over and ".Trash-<uid>" is made instead.
    EXPECT_EQ(trash().trashItem(volume->folder() / "a.jpg"), volume->top() / (".Trash-" + uid) / "files" / "a.jpg");

    ::chmod(shared.c_str(), 01777);
    writeFile(volume->folder() / "b.jpg", "b");
    // Although ".Trash-<uid>" now exists, a sticky shared .Trash is checked first and wins.
    EXPECT_EQ(trash().trashItem(volume->folder() / "b.jpg"), shared / uid / "files" / "b.jpg");
}

TEST_F(SecondVolumeTrashTest, AVolumeWhoseTrashIsNotAFolderOfOursRefusesAndKeepsTheItem) {
    if (!volume->isPrivateMount()) GTEST_SKIP() << "needs a volume of this test's own";
    const std::string uid = std::to_string(::getuid());
    // A plain file at ".Trash-<uid>" makes mkdir fail with EEXIST; makePrivateFolder accepts that,
    // but isOwnFolder rejects a non-folder, so placeFor throws before any rename.
    writeFile(volume->top() / (".Trash-" + uid), "not a folder");
    const fs::path item = volume->folder() / "a.jpg";
    writeFile(item, "a");
    EXPECT_THROW(trash().trashItem(item), TrashError);
    EXPECT_EQ(readFile(item), "a");
}

}  // namespace
}  // namespace tavo::testing
