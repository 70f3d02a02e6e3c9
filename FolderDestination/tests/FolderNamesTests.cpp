// Day folders, clash names, relative paths and the name checks.

#include "FolderDestination/tests/FolderTestSupport.hpp"

#include <gtest/gtest.h>

namespace tavo::testing {
namespace {

using FD = FolderDestination;

// The day folder is the capture date's calendar day in the given time zone, with the year padded
// to four digits (year 987 gives "0987-01-02"). An asset with no capture date goes to "Undated".
// The flat layout gives nullopt whether or not the asset is dated.
TEST(FolderNamesTest, DayFolderFollowsTheCalendarOrSaysUndated) {
    const Calendar berlin("Europe/Berlin");
    // 23:30 UTC on 30 April is already 1 May in Berlin.
    const CameraAsset late = cameraAsset("DSC.ARW", 1, utcDate(2024, 4, 30, 23, 30));
    EXPECT_EQ(FD::dayFolderName(late, berlin, FolderLayout::byCaptureDay), "2024-05-01");
    EXPECT_EQ(FD::dayFolderName(late, Calendar::utc(), FolderLayout::byCaptureDay), "2024-04-30");
    EXPECT_EQ(FD::dayFolderName(cameraAsset("DSC.ARW", 1, utcDate(987, 1, 2, 12)), berlin, FolderLayout::byCaptureDay),
              "0987-01-02");
    EXPECT_EQ(FD::dayFolderName(cameraAsset("DSC.ARW", 1), berlin, FolderLayout::byCaptureDay), "Undated");
    EXPECT_EQ(FD::dayFolderName(late, berlin, FolderLayout::flat), std::nullopt);
    EXPECT_EQ(FD::dayFolderName(cameraAsset("DSC.ARW", 1), berlin, FolderLayout::flat), std::nullopt);
}

// availableURL looks only at what is on disk at the moment of the call, so the test builds each
// clash before asking again. A free name comes back unchanged, and a taken one gets " (2)" before
// the last extension. The counter climbs past every taken name, whether file or folder. Only the
// last dot splits off the extension, so "archive.tar.gz" becomes "archive.tar (2).gz", and a name
// with no dot gets the suffix at its end.
TEST(FolderNamesTest, TakenNamesCountFromTwo) {
    TemporaryFolder folder;
    SystemFolderFileManager files;
    EXPECT_EQ(FD::availableURL("DSC01234.ARW", folder.path(), files), folder.path() / "DSC01234.ARW");
    writeFile(folder.path() / "DSC01234.ARW", "");
    EXPECT_EQ(FD::availableURL("DSC01234.ARW", folder.path(), files), folder.path() / "DSC01234 (2).ARW");
    fs::create_directories(folder.path() / "DSC01234 (2).ARW");  // a folder takes a name too
    EXPECT_EQ(FD::availableURL("DSC01234.ARW", folder.path(), files), folder.path() / "DSC01234 (3).ARW");
    writeFile(folder.path() / "archive.tar.gz", "");
    EXPECT_EQ(FD::availableURL("archive.tar.gz", folder.path(), files), folder.path() / "archive.tar (2).gz");
    writeFile(folder.path() / "README", "");
    EXPECT_EQ(FD::availableURL("README", folder.path(), files), folder.path() / "README (2)");
}

// relativePath gives the part below the root with "/" separators, an empty string for the root
// itself, and nullopt for anything outside it. The root is normalised first, so "/r/./Import/"
// acts like "/r/Import". Containment is decided by whole components, so "/r/ImportX" is not inside
// "/r/Import".
TEST(FolderNamesTest, RelativePathsNeverFallBackToABareName) {
    EXPECT_EQ(FD::relativePath("/r/Import", "/r/Import"), "");
    EXPECT_EQ(FD::relativePath("/r/Import/2024-05-01/DSC.ARW", "/r/Import"), "2024-05-01/DSC.ARW");
    EXPECT_EQ(FD::relativePath("/r/Import/2024-05-01/DSC.ARW", "/r/./Import/"), "2024-05-01/DSC.ARW");
    EXPECT_EQ(FD::relativePath("/x.jpg", "/"), "x.jpg");
    EXPECT_EQ(FD::relativePath("/r/Other/DSC.ARW", "/r/Import"), std::nullopt);
    EXPECT_EQ(FD::relativePath("/r/ImportX/DSC.ARW", "/r/Import"), std::nullopt);

    // Through a link to the root.
    TemporaryFolder folder;
    // This builds a real folder and a directory symlink to it, then asks for a path under the real
    // folder relative to the link. The expected result shows that links are resolved before the
    // two paths are compared.
    fs::create_directories(folder.path() / "real" / "2024-05-01");
    fs::create_directory_symlink(folder.path() / "real", folder.path() / "link");
    EXPECT_EQ(FD::relativePath(folder.path() / "real" / "2024-05-01" / "a.jpg", folder.path() / "link"), "2024-05-01/a.jpg");
}

// An identifier is safe only if it is a non-empty relative path made of plain names. A leading
// "/", the empty component of "//" or of a trailing "/", "." and ".." components, and an embedded
// NUL byte all make it unsafe. A name starting with a dot stays allowed.
TEST(FolderNamesTest, SafeIdentifiers) {
    const struct {
        std::string identifier;
        bool safe;
    } cases[] = {
        {"2024-05-01/DSC01234.ARW", true}, {"DSC01234 (2).ARW", true}, {".hidden.jpg", true}, {"", false},
        {"/Users/x.jpg", false},           {"a//b", false},            {"a/", false},          {"./a", false},
        {"2024-05-01/../../x", false},     {"..", false},              {"a/./b.jpg", false},    {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) EXPECT_EQ(FD::isSafeRelativePath(c.identifier), c.safe) << c.identifier;
}

// A found name matches when it equals the expected name ignoring letter case, using full case
// folding so "Straße" matches "STRASSE". It also matches when it is the expected name with a "
// (n)" clash suffix before the same extension, where n is one or more digits of any script. Other
// text between stem and extension, an empty or mixed counter, or a different extension all fail.
TEST(FolderNamesTest, NameChecksAcceptCaseChangesAndDeliveryClashNamesOnly) {
    const struct {
        std::string found;
        std::string expected;
        bool matches;
    } cases[] = {
        {"DSC01234.ARW", "DSC01234.ARW", true},
        {"dsc01234.arw", "DSC01234.ARW", true},
        {"DSC01234 (2).ARW", "DSC01234.ARW", true},
        {"DSC01234 (12).ARW", "DSC01234.ARW", true},
        {"dsc01234 (3).Arw", "DSC01234.ARW", true},
        {"README (2)", "README", true},
        {"DSC01234 (٣).ARW", "DSC01234.ARW", true},  // Arabic-Indic digit: numeric
        {"DSC01234 copy.ARW", "DSC01234.ARW", false},
        {"DSC01234 ().ARW", "DSC01234.ARW", false},
        {"DSC01234 (2).JPG", "DSC01234.ARW", false},
        {"DSC01234 (2a).ARW", "DSC01234.ARW", false},
        {"DSC01234 (2) x.ARW", "DSC01234.ARW", false},
        {"DSC01235.ARW", "DSC01234.ARW", false},
        {"Straße.jpg", "STRASSE.JPG", true},
    };
    for (const auto& c : cases) EXPECT_EQ(FD::nameMatches(c.found, c.expected), c.matches) << c.found << " for " << c.expected;
}

// isValidFileName wants exactly one path component. It rejects empty, "." and "..", anything
// holding a "/", and names with a NUL byte, while spaces, parentheses and a leading dot are
// accepted.
TEST(FolderNamesTest, FileNamesAreSinglePathComponents) {
    const struct {
        std::string name;
        bool valid;
    } cases[] = {
        {"DSC01234.ARW", true}, {".hidden", true},        {"a b (2).jpg", true},           {"", false},
        {".", false},           {"..", false},            {"a/b.jpg", false},              {"../x.jpg", false},
        {"/", false},           {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) EXPECT_EQ(FD::isValidFileName(c.name), c.valid) << c.name;
}

}  // namespace
}  // namespace tavo::testing
