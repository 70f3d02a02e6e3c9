/*
 * Tests Card. Generated bodies depend only on name and offset. Generation lays out day folders,
 * JPG/RAW pairs and handles, and a body over 4 GiB is read without any disk. It also tests reading
 * real day folders, manifest parsing and its errors, and the faults that add hostile names and
 * inflate reported sizes. scratchDir folders are not registered for removal, so each test deletes
 * its own.
 */
#include "tools/camera-sim/Card.hpp"

#include "plugins/ptp-ip/wire/PtpCodes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <unistd.h>

using namespace camsim;

namespace {

std::filesystem::path scratchDir(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / ("camsim-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace

TEST(Card, GeneratedBodiesDependOnlyOnNameAndOffset) {
    std::vector<std::uint8_t> whole(1000), pieces(1000);
    generateBody("DSC00001.JPG", 4096, whole);
    // Read in odd pieces that cross the 8-byte word boundaries.
    std::size_t done = 0;
    // The steps 3+5+13+979 add up to 1000, and their pieces start at offsets that are not
    // multiples of 8.
    for (std::size_t step : {3u, 5u, 13u, 979u}) {
        generateBody("DSC00001.JPG", 4096 + done, std::span(pieces).subspan(done, step));
        done += step;
    }
    EXPECT_EQ(whole, pieces);
    std::vector<std::uint8_t> other(1000);
    generateBody("DSC00002.JPG", 4096, other);
    EXPECT_NE(whole, other);
}

TEST(Card, GenerateLaysOutDaysPairsAndHandles) {
    GenerateOptions o;
    // Twelve files at five per day give three day folders holding 5, 5 and 2 files. The big file
    // adds a 13th handle in the last folder.
    o.count = 12;
    o.filesPerDay = 5;
    o.fileSize = 100;
    o.bigFile = 5ULL << 30;
    const Card card = Card::generate(o);
    ASSERT_EQ(card.folders().size(), 3u);
    EXPECT_EQ(card.folders()[0].name, "2024-05-01");
    EXPECT_EQ(card.folders()[2].name, "2024-05-03");
    EXPECT_EQ(card.files().size(), 13u);
    EXPECT_EQ(card.file(1)->name, "DSC00001.JPG");
    EXPECT_EQ(card.file(2)->name, "DSC00001.ARW"); // the RAW of the pair
    EXPECT_EQ(card.file(2)->format, ptpip::fmt::Raw);
    EXPECT_EQ(card.file(1)->captureDate, "20240501T100000");
    const CardFile* big = card.file(13);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->bodySize, 5ULL << 30);
    EXPECT_EQ(big->folderHandle, card.folders().back().handle);
    EXPECT_EQ(card.folder(Card::kFirstFolderHandle)->files.size(), 5u);
    EXPECT_EQ(card.file(0), nullptr);
    EXPECT_EQ(card.file(14), nullptr);
    EXPECT_EQ(card.folder(Card::kFirstFolderHandle + 3), nullptr);

    // Reading far past 4 GiB needs no disk and ends exactly at the body's end.
    std::vector<std::uint8_t> tail(16);
    // A 16-byte buffer placed 10 bytes before the end receives only 10 bytes, and a read exactly
    // at the end returns 0.
    EXPECT_EQ(card.read(*big, big->bodySize - 10, tail), 10u);
    EXPECT_EQ(card.read(*big, big->bodySize, tail), 0u);
}

TEST(Card, FromFolderReadsDayFoldersAndBodies) {
    const auto dir = scratchDir("folder");
    std::filesystem::create_directories(dir / "2024-06-01");
    std::filesystem::create_directories(dir / "2024-06-02");
    std::ofstream(dir / "2024-06-01" / "B.JPG") << "bravo";
    std::ofstream(dir / "2024-06-01" / "A.JPG") << "alpha!";
    std::ofstream(dir / "loose.txt") << "not in a day folder";
    // Only files inside day folders count, so loose.txt is ignored, and an empty day folder is
    // still listed. "alpha!" read from offset 2 into 4 bytes gives "pha!".
    const Card card = Card::fromFolder(dir);
    ASSERT_EQ(card.folders().size(), 2u);
    ASSERT_EQ(card.folders()[0].files.size(), 2u);
    EXPECT_TRUE(card.folders()[1].files.empty());
    const CardFile* a = card.file(card.folders()[0].files[0]);
    EXPECT_EQ(a->name, "A.JPG");
    EXPECT_EQ(a->bodySize, 6u);
    EXPECT_EQ(a->captureDate.size(), 15u);
    std::vector<std::uint8_t> buf(4);
    ASSERT_EQ(card.read(*a, 2, buf), 4u);
    EXPECT_EQ(std::string(buf.begin(), buf.end()), "pha!");
    EXPECT_THROW(Card::fromFolder(dir / "missing"), CardError);
    std::filesystem::remove_all(dir);
}

TEST(Card, ManifestLinesAndErrors) {
    const auto dir = scratchDir("manifest");
    // A line without a date takes noon of its folder's day, so 2024-01-02 gives 20240102T120000.
    std::ofstream(dir / "good") << "# comment\n2024-01-02/X.ARW 123 20240102T030405\n2024-01-02/Y.JPG 7\n";
    const Card card = Card::fromManifest(dir / "good");
    ASSERT_EQ(card.files().size(), 2u);
    EXPECT_EQ(card.file(1)->captureDate, "20240102T030405");
    EXPECT_EQ(card.file(2)->captureDate, "20240102T120000");
    // The cases are a missing slash, a missing size, an empty folder part and an empty name. Each
    // write replaces the file's earlier contents.
    for (const char* bad : {"noslash 12\n", "2024-01-02/X.ARW\n", "/X.ARW 5\n", "2024-01-02/ 5\n"}) {
        std::ofstream(dir / "bad") << bad;
        EXPECT_THROW(Card::fromManifest(dir / "bad"), CardError) << bad;
    }
    std::filesystem::remove_all(dir);
}

TEST(Card, FaultsChangeNamesAndSizes) {
    GenerateOptions o;
    o.count = 2;
    o.fileSize = 10;
    Card card = Card::generate(o);
    card.addHostileNames();
    card.misreportSizes(4096);
    std::vector<std::string> names;
    for (const auto& f : card.files()) names.push_back(f.name);
    EXPECT_NE(std::find(names.begin(), names.end(), "../x.JPG"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "a/b.JPG"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "../x"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "a/b"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "VID\u202Egpj.MP4"), names.end());
    // A 10-byte body is reported as 10 + 4096 = 4106 bytes.
    EXPECT_EQ(card.file(1)->reportedSize, 10u + 4096);

    // Exporting skips names that would leave their folder.
    const auto dir = scratchDir("export");
    // Names containing ".." or "/" would reach outside their day folder, so export leaves them
    // out.
    card.exportTo(dir / "out");
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / "2024-05-01" / "DSC00001.JPG"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "x.JPG"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "2024-05-01" / "a"));
    std::filesystem::remove_all(dir);
}
