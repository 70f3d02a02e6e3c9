/*
 * Checks the formatting helpers behind the sync window: byte counts, elapsed time, singular and
 * plural words, and the live count cells built from a RunProgress.
 */
#include "Pictavo/Views/SyncWindowFormat.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tavo {
namespace {

// Units step by 1000. Zero reads "Zero KB", single bytes are whole, and rounding can carry into
// the next unit, as 999,500 bytes becomes 1 MB. Fraction digits grow with the unit, as in 1.2 MB
// and 2.35 GB. Negatives keep their sign.
TEST(SyncWindowFormat, ByteCountsInFileStyle) {
    const struct {
        std::int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {532, "532 bytes"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {999'499, "999 KB"},
        {999'500, "1 MB"},  // rounds into the next unit
        {1'000'000, "1 MB"},
        {1'250'000, "1.2 MB"},
        {1'260'000, "1.3 MB"},
        {12'345'678, "12.3 MB"},
        {2'345'678'901, "2.35 GB"},
        {5'000'000'000'000, "5 TB"},
        {-1500, "-2 KB"},
    };
    for (const auto& c : cases) EXPECT_EQ(byteCountText(c.bytes), c.text) << c.bytes;
    // The int64 extremes must still give some text.
    EXPECT_FALSE(byteCountText(std::numeric_limits<std::int64_t>::max()).empty());
    EXPECT_FALSE(byteCountText(std::numeric_limits<std::int64_t>::min()).empty());
}

// Seconds are cut, not rounded, with a floor of 1 s, and minutes never roll into hours: 3725 s is
// 62 min 5 s.
TEST(SyncWindowFormat, TookDropsFractionsAndHasNoHourUnit) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "1 s"},   {0.4, "1 s"},         {1.9, "1 s"},          {2, "2 s"},          {59.9, "59 s"},
        {60, "1 min 0 s"}, {125, "2 min 5 s"}, {3725, "62 min 5 s"}, {-3, "1 s"},
    };
    for (const auto& c : cases) EXPECT_EQ(tookText(std::chrono::duration<double>(c.seconds)), c.text) << c.seconds;
}

// Zero and negatives take the plural.
TEST(SyncWindowFormat, PluralOnlyForExactlyOne) {
    EXPECT_EQ(pluralWord(1, "item", "items"), "item");
    for (std::int64_t n : {0, -1, 2, 1000}) EXPECT_EQ(pluralWord(n, "item", "items"), "items") << n;
}

// Only the kind varies; name and reason are fixed.
RunProgress::Item item(RunItem::Kind kind) { return RunProgress::Item{kind, "IMG_0001.JPG", "why"}; }

// Added, Skipped and Transferred always appear. Failed counts failure items and To check counts
// warning items, each only when above zero, with Failed first.
TEST(SyncWindowFormat, LiveCountCellsShowFailedAndToCheckOnlyAboveZero) {
    RunProgress progress;
    progress.imported = 1234;
    progress.itemsSkipped = 3;
    progress.bytesTransferred = 1'500'000;
    EXPECT_EQ(liveCountCells(progress),
              (std::vector<CountCell>{{"Added", "1234"}, {"Skipped", "3"}, {"Transferred", "1.5 MB"}}));

    progress.items = {item(RunItem::Kind::warning), item(RunItem::Kind::failure), item(RunItem::Kind::failure)};
    EXPECT_EQ(liveCountCells(progress), (std::vector<CountCell>{{"Added", "1234"},
                                                                {"Skipped", "3"},
                                                                {"Transferred", "1.5 MB"},
                                                                {"Failed", "2"},
                                                                {"To check", "1"}}));

    progress.items = {item(RunItem::Kind::warning)};
    const auto cells = liveCountCells(progress);
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(cells.back(), (CountCell{"To check", "1"}));
}

// With in-flight bytes set the cell reads 2 GB rather than the 1.5 MB already done; after reset it
// goes back to 1.5 MB.
TEST(SyncWindowFormat, TransferredCountsTheFileStillArriving) {
    RunProgress progress;
    progress.bytesTransferred = 1'500'000;
    progress.inFlightBytes = 2'000'000'000;
    EXPECT_EQ(liveCountCells(progress)[2], (CountCell{"Transferred", "2 GB"}));
    progress.inFlightBytes.reset();
    EXPECT_EQ(liveCountCells(progress)[2], (CountCell{"Transferred", "1.5 MB"}));
}

}  // namespace
}  // namespace tavo
