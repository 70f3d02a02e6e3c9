#include "Platform/PhotoLibrary/PhotoMetadata.hpp"

#include "Platform/PhotoLibrary/tests/JpegFixture.hpp"
#include "Platform/PhotoLibrary/tests/MediaFixtures.hpp"
#include "Platform/PhotoLibrary/tests/PhotoLibraryTestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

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

TEST(ParseXmpDateTest, ReadsIsoDatesWithOrWithoutZoneAndRefusesTheRest) {
    const Calendar berlin("Europe/Berlin");
    const std::pair<const char*, std::optional<Date>> cases[] = {
        {"2024-05-01T10:00:00+02:00", metadataUTC(2024, 5, 1, 8)},
        {"2024-05-01T10:00:00.25Z", metadataUTC(2024, 5, 1, 10, 0, 0, 250000)},
        {"2024-05-01T10:00-05:00", metadataUTC(2024, 5, 1, 15)},
        {"2024-05-01T10:00:00", metadataUTC(2024, 5, 1, 8)},  // Berlin summer time
        {"2024-05-01", std::nullopt},
        {"2024-05-01T10:00:00+2", std::nullopt},
        {"2024:05:01 10:00:00", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parseXmpDate(text, berlin), expected) << text;
}

// Each kind of file a camera makes, read for the capture time it records.
TEST(ReadPhotoMetadataTest, ReadsTheCaptureTimeOfEveryKindOfCameraFile) {
    testing::TemporaryFolder folder;
    const auto shot = std::chrono::system_clock::from_time_t(1714557600);  // 2024-05-01 10:00:00 UTC
    struct Case {
        std::string name;
        std::function<void(const std::filesystem::path&)> write;
        std::optional<Date> expected;
        std::int64_t width = 0;
        std::int64_t height = 0;
    };
    const Case cases[] = {
        {"exif.jpg", [](const auto& f) { testing::writeCameraJpeg(f, 64, 48, "2024:05:01 12:00:00", "+02:00"); },
         metadataUTC(2024, 5, 1, 10), 64, 48},
        {"xmp-only.jpg",
         [](const auto& f) {
             testing::writeGreyJpeg(f, 16, 16);
             auto image = Exiv2::ImageFactory::open(f.string());
             image->readMetadata();
             Exiv2::XmpData xmp;
             xmp["Xmp.photoshop.DateCreated"] = "2024-05-01T11:00:00+01:00";
             image->setXmpData(xmp);
             image->writeMetadata();
         },
         metadataUTC(2024, 5, 1, 10), 16, 16},
        {"still.heic", [](const auto& f) { testing::writeHeif(f, 640, 480, "2024:05:01 12:00:00", "+02:00"); },
         metadataUTC(2024, 5, 1, 10), 640, 480},
        {"clip.mp4", [&](const auto& f) { testing::writeMovie(f, "isom", shot); }, metadataUTC(2024, 5, 1, 10)},
        {"clip.mov", [&](const auto& f) { testing::writeMovie(f, "qt  ", shot); }, metadataUTC(2024, 5, 1, 10)},
        {"unset.mp4", [](const auto& f) { testing::writeMovie(f, "isom", std::nullopt); }, std::nullopt},
        {"noise.arw", [](const auto& f) { std::ofstream(f, std::ios::binary) << "sensor data without a header"; }, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto file = folder.path() / c.name;
        c.write(file);
        const PhotoMetadata metadata = readPhotoMetadata(file, Calendar::utc());
        EXPECT_EQ(metadata.creationDate, c.expected) << c.name;
        EXPECT_EQ(metadata.pixelWidth, c.width) << c.name;
        EXPECT_EQ(metadata.pixelHeight, c.height) << c.name;
    }
}

TEST(ReadPhotoMetadataTest, AMissingFileHasNothingToTell) {
    const PhotoMetadata metadata = readPhotoMetadata("/nonexistent/pictavo/file.jpg", Calendar::utc());
    EXPECT_EQ(metadata, PhotoMetadata{});
}

}  // namespace
}  // namespace tavo
