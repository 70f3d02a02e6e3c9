#include "Platform/PhotoLibrary/PhotoMetadata.hpp"

#include "Platform/PhotoLibrary/tests/JpegFixture.hpp"
#include "Platform/PhotoLibrary/tests/PhotoLibraryTestSupport.hpp"

#include <gtest/gtest.h>

namespace tavo {
namespace {

Date metadataUTC(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int micros = 0) {
    return *Calendar::utc().date({y, mo, d, h, mi, s, micros});
}

TEST(ParseExifDateTest, ReadsTheFormsCamerasWriteAndRefusesTheRest) {
    const Calendar berlin("Europe/Berlin");
    struct Case {
        const char* dateTime;
        const char* subSeconds;
        const char* offset;
        std::optional<Date> expected;
    };
    const Case cases[] = {
        {"2024:05:01 10:00:00", "", "", metadataUTC(2024, 5, 1, 8)},  // Berlin summer time
        {"2024:05:01 10:00:00", "", "+02:00", metadataUTC(2024, 5, 1, 8)},
        {"2024:05:01 10:00:00", "", "-0500", metadataUTC(2024, 5, 1, 15)},
        {"2024:05:01 10:00:00", "", "Z", metadataUTC(2024, 5, 1, 10)},
        {"2024:01:15 10:00:00", "25", "", metadataUTC(2024, 1, 15, 9, 0, 0, 250000)},
        {"2024:05:01 10:00:00\0", "", "", metadataUTC(2024, 5, 1, 8)},
        {"    :  :     :  :  ", "", "", std::nullopt},
        {"0000:00:00 00:00:00", "", "", std::nullopt},
        {"2024-05-01 10:00:00", "", "", std::nullopt},
        {"2024:13:01 10:00:00", "", "", std::nullopt},
        {"2024:05:01 10:00", "", "", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseExifDate(c.dateTime, c.subSeconds, c.offset, berlin), c.expected) << c.dateTime << " " << c.offset;
    }
}

TEST(ReadPhotoMetadataTest, ReadsTheSizeAndCaptureDateOfARealJpeg) {
    testing::TemporaryFolder folder;
    const auto file = folder.path() / "DSC01234.JPG";
    testing::writeCameraJpeg(file, 600, 400, "2023:12:31 23:59:58", "+01:00");
    const PhotoMetadata metadata = readPhotoMetadata(file, Calendar::utc());
    EXPECT_EQ(metadata.pixelWidth, 600);
    EXPECT_EQ(metadata.pixelHeight, 400);
    EXPECT_EQ(metadata.creationDate, metadataUTC(2023, 12, 31, 22, 59, 58));
}

TEST(ReadPhotoMetadataTest, AMissingFileHasNothingToTell) {
    const PhotoMetadata metadata = readPhotoMetadata("/nonexistent/pictavo/file.jpg", Calendar::utc());
    EXPECT_EQ(metadata, PhotoMetadata{});
}

}  // namespace
}  // namespace tavo
