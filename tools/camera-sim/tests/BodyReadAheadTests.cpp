/*
 * Checks that BodyReadAhead holds at most one started piece and hands it over only for the same
 * file and offset at no greater size. Whatever the outcome, a take drops the piece, reads past a
 * body's end come back as zeros, and a failed background read is left for the caller to meet.
 * Expected bytes come from generateBody, which decides a generated card's contents from the name
 * and offset.
 */
#include "tools/camera-sim/BodyReadAhead.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

using namespace camsim;

namespace {

// Both files are 5000 bytes long, so a piece starting at 4900 runs 100 bytes past the end.
Card smallCard() {
    GenerateOptions o;
    o.count = 2;
    o.filesPerDay = 2;
    o.fileSize = 5000;
    return Card::generate(o);
}

std::vector<std::uint8_t> bodyAt(const CardFile& file, std::uint64_t offset, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    generateBody(file.name, offset, bytes);
    return bytes;
}

} // namespace

TEST(BodyReadAhead, HandsOverOnlyThePieceThatWasStarted) {
    const Card card = smallCard();
    const CardFile& first = *card.file(1);
    const CardFile& second = *card.file(2);
    struct Case {
        const char* what;
        const CardFile& file;
        std::uint64_t offset;
        std::size_t size;
        bool served;
    };
    const Case cases[] = {
        {"the piece itself", first, 1000, 1000, true},
        {"a shorter piece at the same offset", first, 1000, 10, true},
        {"a longer piece", first, 1000, 1001, false},
        {"another offset", first, 1001, 1000, false},
        {"another file", second, 1000, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh BodyReadAhead for each case keeps one case's take from affecting the next.
        BodyReadAhead ahead(card);
        ahead.start(first, 1000, 1000);
        std::vector<std::uint8_t> out;
        ASSERT_EQ(ahead.take(c.file, c.offset, c.size, out), c.served);
        if (c.served) {
            EXPECT_EQ(out, bodyAt(first, 1000, c.size));
        }
        // Whatever was asked, the piece is gone afterwards: never served twice.
        EXPECT_EQ(ahead.heldBytes(), 0u);
        EXPECT_FALSE(ahead.take(first, 1000, 1000, out));
    }
}

TEST(BodyReadAhead, HoldsOnePieceAndReadsPastTheEndAsZeros) {
    const Card card = smallCard();
    const CardFile& file = *card.file(1);
    BodyReadAhead ahead(card);
    std::vector<std::uint8_t> out;
    EXPECT_FALSE(ahead.take(file, 0, 10, out)); // nothing started

    // A newer start replaces the older piece: memory stays one piece.
    ahead.start(file, 0, 4000);
    // This start replaces the piece at offset 0. It holds 200 bytes, but only 100 of them lie
    // inside the 5000-byte body, and the rest are zeros.
    ahead.start(file, 4900, 200);
    EXPECT_EQ(ahead.heldBytes(), 200u);
    EXPECT_FALSE(ahead.take(file, 0, 4000, out));
    ahead.start(file, 4900, 200);
    ASSERT_TRUE(ahead.take(file, 4900, 200, out));
    std::vector<std::uint8_t> expected = bodyAt(file, 4900, 100);
    expected.resize(200, 0);
    EXPECT_EQ(out, expected);
}

TEST(BodyReadAhead, AFailedReadIsLeftToTheCaller) {
    // A card read from a real folder is used here so that deleting the folder makes later reads
    // fail.
    const auto dir = std::filesystem::temp_directory_path() / ("camsim-readahead-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "2024-06-01");
    std::ofstream(dir / "2024-06-01" / "A.JPG") << "alpha and more";
    const Card card = Card::fromFolder(dir);
    const CardFile& file = *card.file(card.folders()[0].files[0]);
    BodyReadAhead ahead(card);
    ahead.start(file, 0, 5);
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(ahead.take(file, 0, 5, out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "alpha");

    std::filesystem::remove_all(dir);
    ahead.start(file, 5, 5);
    EXPECT_FALSE(ahead.take(file, 5, 5, out)); // the caller's own read meets the error
    EXPECT_THROW(card.read(file, 5, out), CardError);
}
