#include "Platform/PhotoLibrary/PhotoMetadata.hpp"

#include "Platform/PhotoLibrary/tests/JpegFixture.hpp"
#include "Platform/PhotoLibrary/tests/MediaFixtures.hpp"
#include "Platform/PhotoLibrary/tests/PhotoLibraryTestSupport.hpp"
#include "tests/support/LogCapture.hpp"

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

// A movie header counts from 1904 and 0 means "not set". A time that no
// camera clock gives (seconds since 1970 written into the 1904-based field,
// or one far ahead) is no capture date: the camera's capture time stands.
TEST(ReadPhotoMetadataTest, TakesOnlyAPlausibleMovieHeaderTime) {
    testing::TemporaryFolder folder;
    const auto shot = std::chrono::system_clock::from_time_t(1714557600);  // 2024-05-01 10:00:00 UTC
    const auto since1970 = [](std::chrono::system_clock::time_point t) {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count());
    };
    const auto start1990 = std::chrono::system_clock::from_time_t(631152000);
    const auto aYearFromNow = std::chrono::system_clock::now() + std::chrono::hours(24 * 365);
    struct Case {
        const char* name;
        const char* brand;
        std::uint8_t version;
        std::uint64_t since1904;
        std::optional<Date> expected;
    };
    const Case cases[] = {
        {"since-1904.mov", "qt  ", 0, testing::since1904(shot), metadataUTC(2024, 5, 1, 10)},
        {"since-1904.mp4", "isom", 0, testing::since1904(shot), metadataUTC(2024, 5, 1, 10)},
        {"64-bit.mp4", "isom", 1, testing::since1904(shot), metadataUTC(2024, 5, 1, 10)},
        {"64-bit.mov", "qt  ", 1, testing::since1904(shot), metadataUTC(2024, 5, 1, 10)},
        {"start-of-1990.mp4", "isom", 0, testing::since1904(start1990), metadataUTC(1990, 1, 1)},
        {"since-1970.mov", "qt  ", 0, since1970(shot), std::nullopt},  // would read as 1958
        {"since-1970.mp4", "isom", 1, since1970(shot), std::nullopt},
        {"end-of-1989.mp4", "isom", 0, testing::since1904(start1990) - 1, std::nullopt},
        {"zero.mov", "qt  ", 0, 0, std::nullopt},
        {"zero-64-bit.mp4", "isom", 1, 0, std::nullopt},
        {"a-year-ahead.mp4", "isom", 1, testing::since1904(aYearFromNow), std::nullopt},
        {"last-32-bit-second.mov", "qt  ", 0, 0xFFFFFFFFu, std::nullopt},  // 2040-02-06
        {"far-future-64-bit.mp4", "isom", 1, 0xFFFFFFFFFFFFFFFFu, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto file = folder.path() / c.name;
        testing::writeBytes(file, testing::movieBytes(c.brand, testing::movieHeader(c.version, c.since1904)));
        EXPECT_EQ(readPhotoMetadata(file, Calendar::utc()).creationDate, c.expected) << c.name;
    }
}

// Box-structured files built to wear a metadata reader out (nested far
// deeper than any camera nests, more boxes than any camera writes) and
// damaged ones (a box cut off, a size beyond the file) are refused before
// exiv2 reads them: each would otherwise give its date. A refused file
// answers with nothing and a warning; one nested as deep as real cameras
// nest is read as ever.
TEST(ReadPhotoMetadataTest, RefusesBoxStructuredFilesNestedTooDeepOrDamaged) {
    using testing::box;
    using testing::joined;
    using testing::MediaBytes;
    using testing::nestedBoxes;
    testing::TemporaryFolder folder;
    testing::LogCapture log;
    const auto shot = std::chrono::system_clock::from_time_t(1714557600);  // 2024-05-01 10:00:00 UTC
    const MediaBytes header = testing::movieHeader(0, testing::since1904(shot));
    const MediaBytes heif = testing::heifBytes(64, 48, "2024:05:01 12:00:00", "+02:00");
    const MediaBytes movie = testing::movieBytes("qt  ", header);
    MediaBytes cutOff = movie;
    cutOff.resize(cutOff.size() - 10);  // the 'mdat' ends early
    MediaBytes hugeSize = testing::movieBytes("isom", header);
    hugeSize.insert(hugeSize.end(), {0x00, 0x00, 0x00, 0x01, 'f', 'r', 'e', 'e'});
    testing::appendBigEndian(hugeSize, 0x7FFFFFFFFFFFFFF0u, 8);  // a 64-bit size far beyond the file
    MediaBytes cutHeader = testing::movieBytes("isom", joined({header, {0x00, 0x00, 0x01}}));  // a child header of 3 bytes
    MediaBytes manyBoxes = testing::movieBytes("isom", header);
    for (int i = 0; i < 200'001; ++i) manyBoxes.insert(manyBoxes.end(), {0, 0, 0, 8, 'f', 'r', 'e', 'e'});
    // moov, trak, mdia, minf, stbl, stsd, a sample entry, its decoder setup:
    // how deep a camera's movie goes.
    MediaBytes sampleEntry(78, 0);
    sampleEntry = box("avc1", joined({sampleEntry, box("avcC", MediaBytes(12, 1))}));
    MediaBytes entries;
    testing::appendBigEndian(entries, 0, 4);
    testing::appendBigEndian(entries, 1, 4);
    const MediaBytes cameraDepth = testing::movieBytes(
        "isom", joined({header, box("trak", box("mdia", box("minf", box("stbl", box("stsd", joined({entries, sampleEntry}))))))}));

    struct Case {
        const char* name;
        MediaBytes bytes;
        std::optional<Date> expected;  // nullopt: refused
    };
    const Case cases[] = {
        {"deep.heic", joined({heif, box("free", nestedBoxes("iprp", 5000))}), std::nullopt},
        {"deep-meta.heic", joined({heif, nestedBoxes("meta", 200)}), std::nullopt},
        {"deep.mov", testing::movieBytes("qt  ", joined({header, nestedBoxes("trak", 5000)})), std::nullopt},
        {"deep-unknown.mp4", testing::movieBytes("isom", joined({header, nestedBoxes("xyz1", 40)})), std::nullopt},
        {"cut-off.mov", cutOff, std::nullopt},
        {"huge-size.mp4", hugeSize, std::nullopt},
        {"cut-header.mp4", cutHeader, std::nullopt},
        {"many-boxes.mp4", manyBoxes, std::nullopt},
        {"camera-depth.mp4", cameraDepth, metadataUTC(2024, 5, 1, 10)},
        {"camera.heic", heif, metadataUTC(2024, 5, 1, 10)},
        {"camera.mov", movie, metadataUTC(2024, 5, 1, 10)},
    };
    for (const Case& c : cases) {
        log.clear();
        const auto file = folder.path() / c.name;
        testing::writeBytes(file, c.bytes);
        const PhotoMetadata metadata = readPhotoMetadata(file, Calendar::utc());
        EXPECT_EQ(metadata.creationDate, c.expected) << c.name;
        const auto warnings = log.entries("photolibrary", "WARNING");
        if (c.expected) {
            EXPECT_TRUE(warnings.empty()) << c.name << "\n" << log.dump("photolibrary");
        } else {
            EXPECT_EQ(metadata, PhotoMetadata{}) << c.name;
            ASSERT_EQ(warnings.size(), 1u) << c.name << "\n" << log.dump("photolibrary");
            EXPECT_EQ(warnings[0].message.rfind(std::string("Not reading the metadata of ") + c.name + ": ", 0), 0u)
                << warnings[0].message;
        }
    }
}

TEST(ReadPhotoMetadataTest, AMissingFileHasNothingToTell) {
    const PhotoMetadata metadata = readPhotoMetadata("/nonexistent/pictavo/file.jpg", Calendar::utc());
    EXPECT_EQ(metadata, PhotoMetadata{});
}

}  // namespace
}  // namespace tavo
