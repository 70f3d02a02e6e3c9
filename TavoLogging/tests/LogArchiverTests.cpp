/*
 * Tests LogArchiver::zip: the archive holds the folder under its own name, replaces an existing
 * file, is readable and writable by the owner only, and fails with a typed error that leaves the
 * destination alone. readArchive reads each archive back with libzip so its contents can be
 * compared as a map from entry name to bytes.
 */
#include "TavoLogging/LogArchiver.hpp"
#include "LoggingTestSupport.hpp"

#include <zip.h>

#include <map>

namespace tavo {
namespace {
using namespace tavo::testing;

// Reads every entry of an archive back with libzip.
std::map<std::string, std::string> readArchive(const fs::path& archivePath) {
    std::map<std::string, std::string> entries;
    int error = 0;
    // ZIP_CHECKCONS asks libzip for extra consistency checks on open, so a malformed archive fails
    // here.
    zip_t* archive = zip_open(archivePath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) {
        ADD_FAILURE() << "cannot open archive, error " << error;
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        // Sized from the entry's stat; directory entries have size zero and read back as empty
        // strings.
        std::string contents(stat.size, '\0');
        if (zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0)) {
            EXPECT_EQ(zip_fread(file, contents.data(), stat.size), static_cast<zip_int64_t>(stat.size));
            zip_fclose(file);
        }
        // Keyed by entry name, so comparing the map compares the archive's whole listing.
        entries[stat.name] = contents;
    }
    zip_close(archive);
    return entries;
}

class LogArchiverTest : public LoggingFixture {
protected:
    void SetUp() override {
        LoggingFixture::SetUp();
        folder_ = root_ / "Pictavo Logs";
        fs::create_directories(folder_ / "sub");
        // A log file, another text file and a nested folder give the archive files at two depths.
        writeFile(folder_ / "pictavo-2025-03-07.log", "[INFO] [app] line\n");
        writeFile(folder_ / "report.txt", "Report\n");
        writeFile(folder_ / "sub" / "nested.txt", "n");
    }

    fs::path folder_;
};

TEST_F(LogArchiverTest, ArchiveHoldsTheFolder) {
    const fs::path destination = root_ / "Pictavo Logs 2025-03-07 12.00.zip";
    LogArchiver::zip(folder_, destination);
    const auto entries = readArchive(destination);
    // Every entry is prefixed with the folder's name, and folders appear as entries ending in "/".
    EXPECT_EQ(entries, (std::map<std::string, std::string>{{"Pictavo Logs/", ""},
                                                           {"Pictavo Logs/pictavo-2025-03-07.log", "[INFO] [app] line\n"},
                                                           {"Pictavo Logs/report.txt", "Report\n"},
                                                           {"Pictavo Logs/sub/", ""},
                                                           {"Pictavo Logs/sub/nested.txt", "n"}}));
    const auto messages = systemLog_->messages();
    ASSERT_FALSE(messages.empty());
    // The last system-log message names the folder and the archive; the text after the colon is
    // not checked.
    EXPECT_NE(messages.back().line.find("zip(folder:to:) \xE2\x86\x92 Zipped Pictavo Logs to Pictavo Logs 2025-03-07 12.00.zip: "),
              std::string::npos);
    // The external unzip check runs only where that tool is installed.
    if (std::system("command -v unzip >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("unzip -tq '" + destination.string() + "' >/dev/null").c_str()), 0);
    }
}

TEST_F(LogArchiverTest, ReplacesAnExistingArchive) {
    const fs::path destination = root_ / "logs.zip";
    writeFile(destination, "old archive");
    LogArchiver::zip(folder_, destination);
    EXPECT_EQ(readArchive(destination).count("Pictavo Logs/report.txt"), 1u);
    std::size_t entriesInRoot = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root_)) ++entriesInRoot;
    // Only the folder and the archive remain, so no temporary file is left beside the destination.
    EXPECT_EQ(entriesInRoot, 2u);  // the folder and the archive: no partial file left
}

TEST_F(LogArchiverTest, TheArchiveIsReadableByTheUserOnly) {
    // New, and replacing an archive that others could read.
    const fs::path fresh = root_ / "fresh.zip";
    const fs::path replaced = root_ / "replaced.zip";
    writeFile(replaced, "old archive");
    // Group and others get read access here, which the new archive must not keep.
    fs::permissions(replaced, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    for (const auto& destination : {fresh, replaced}) {
        SCOPED_TRACE(destination.filename().string());
        LogArchiver::zip(folder_, destination);
        // Both a new archive and one replacing a readable file end up with owner read and write
        // only.
        EXPECT_EQ(fs::status(destination).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(readArchive(destination).count("Pictavo Logs/report.txt"), 1u);
    }
}

TEST_F(LogArchiverTest, MissingFolderFailsWithoutTouchingTheDestination) {
    const fs::path destination = root_ / "logs.zip";
    writeFile(destination, "old archive");
    try {
        LogArchiver::zip(root_ / "missing", destination);
        FAIL() << "expected an error";
    } catch (const LogArchiverError& error) {
        // A missing source folder is reported as coordination, and the destination keeps its old
        // bytes.
        EXPECT_EQ(error.which(), LogArchiverError::Case::coordination);
        EXPECT_TRUE(std::string(error.what()).starts_with("Could not build the zip file: ")) << error.what();
    }
    EXPECT_EQ(readFile(destination), "old archive");
    EXPECT_NE(systemLog_->messages().back().line.find("Zip of missing failed: "), std::string::npos);
}

TEST_F(LogArchiverTest, UnwritableDestinationIsACopyFailure) {
    // The parent folder does not exist, so saving there fails.
    const fs::path destination = root_ / "no-such-folder" / "logs.zip";
    try {
        LogArchiver::zip(folder_, destination);
        FAIL() << "expected an error";
    } catch (const LogArchiverError& error) {
        // Reported as a copy failure, and the log names the destination.
        EXPECT_EQ(error.which(), LogArchiverError::Case::copy);
        EXPECT_TRUE(std::string(error.what()).starts_with("Could not save the zip file: ")) << error.what();
    }
    EXPECT_NE(systemLog_->messages().back().line.find("Saving zip to " + destination.string() + " failed: "), std::string::npos);
}

TEST_F(LogArchiverTest, DestinationThatIsAFolderSurvives) {
    const fs::path destination = root_ / "taken";
    fs::create_directories(destination / "keep");
    // Throws, and the existing folder with its contents is left in place.
    EXPECT_THROW(LogArchiver::zip(folder_, destination), LogArchiverError);
    EXPECT_TRUE(fs::is_directory(destination / "keep"));
}

}  // namespace
}  // namespace tavo
