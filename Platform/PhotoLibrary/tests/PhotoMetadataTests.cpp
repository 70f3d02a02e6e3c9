#include "Platform/PhotoLibrary/PhotoMetadata.hpp"

#include "Platform/PhotoLibrary/ExifImageFormat.hpp"

#include "Platform/PhotoLibrary/tests/JpegFixture.hpp"
#include "Platform/PhotoLibrary/tests/MediaFixtures.hpp"
#include "Platform/PhotoLibrary/tests/PhotoLibraryTestSupport.hpp"
#include "tests/support/LogCapture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string_view>
#include <vector>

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
        {"tiff.arw",
         [](const auto& f) {
             const testing::MediaBytes exif = testing::exifPayload("2024:05:01 12:00:00", "+02:00");
             testing::writeBytes(f, testing::MediaBytes(exif.begin() + 4, exif.end()));  // TIFF, as RAW files are
         },
         metadataUTC(2024, 5, 1, 10)},
        {"jpeg-named.heic", [](const auto& f) { testing::writeCameraJpeg(f, 32, 24, "2024:05:01 12:00:00", "+02:00"); },
         metadataUTC(2024, 5, 1, 10), 32, 24},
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

// The first bytes tell a JPEG or TIFF-based file, never the file's name;
// anything else goes to the box reader.
TEST(ExifImageFormatTest, TellsJpegAndTiffBasedFilesByTheirFirstBytes) {
    using F = ExifImageFormat;
    const std::pair<std::vector<std::uint8_t>, F> cases[] = {
        {{0xFF, 0xD8, 0xFF, 0xE1}, F::jpeg},
        {{'I', 'I', '*', 0, 8, 0, 0, 0}, F::tiff},
        {{'M', 'M', 0, '*', 0, 0, 0, 8}, F::tiff},
        {{'I', 'I', '*', 0, 0x10, 0, 0, 0, 'C', 'R', 2, 0}, F::cr2},
        {{'I', 'I', 'R', 'O', 8, 0, 0, 0}, F::orf},
        {{'I', 'I', 'U', 0, 0x18, 0, 0, 0}, F::rw2},
        {{0xFF, 0xD8}, F::none},                                             // cut short
        {{0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c'}, F::none},  // HEIF, MP4, CR3
        {{0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A}, F::none},
        {{0xFF, 0x0A}, F::none},  // a bare JPEG XL code stream
        {{'I', 'I', '*'}, F::none},
        {{}, F::none},
    };
    for (const auto& [head, expected] : cases) EXPECT_EQ(exifImageFormat(head), expected) << head.size();
}

// Box-structured files, hostile, damaged or ordinary, whatever their name:
// none is read as JPEG or TIFF (its first bytes say neither), and the box
// reader reads what the library keeps: a movie's header date once its
// 'moov' and movie header are whole, a HEIF still's Exif date once its Exif
// item is whole, nothing of RAW and JPEG XL containers. Shapes that wear out
// box and movie readers that recurse (chains of boxes they enter, junk after
// children, signatures before 'ftyp', wide flat lists, deep boxes around a
// large body) are read, or declined, like any other file.
TEST(ReadPhotoMetadataTest, ReadsBoxStructuredFilesItselfWhateverTheirShape) {
    using testing::appendBigEndian;
    using testing::box;
    using testing::chainedBoxes;
    using testing::fullBox;
    using testing::joined;
    using testing::MediaBytes;
    testing::TemporaryFolder folder;
    testing::LogCapture log;
    const auto shot = std::chrono::system_clock::from_time_t(1714557600);  // 2024-05-01 10:00:00 UTC
    const Date taken = metadataUTC(2024, 5, 1, 10);
    const MediaBytes header = testing::movieHeader(0, testing::since1904(shot));
    const MediaBytes heif = testing::heifBytes(64, 48, "2024:05:01 12:00:00", "+02:00");
    const auto heifWithMeta = [](const MediaBytes& prefix) {
        testing::HeifLayout layout;
        layout.metaPrefix = prefix;
        return testing::heifBytes(64, 48, "2024:05:01 12:00:00", "+02:00", layout);
    };
    const auto movieWith = [&](const char* brand, const MediaBytes& more) {
        return testing::movieBytes(brand, joined({header, more}));
    };
    const MediaBytes fullBoxHead{0, 0, 0, 0};
    const MediaBytes oneEntry{0, 0, 0, 0, 0, 1};  // an 'iinf' of version 0 with one entry
    const MediaBytes jxlSignature{0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    // A JPEG XL container's own Exif: no JPEG XL is a camera file of ours, so it stays unread.
    const MediaBytes jxlExif = box("Exif", testing::exifPayload("2024:05:01 12:00:00", "+02:00"));

    // A camera's video track, as deep as cameras nest: its header says
    // 1920x1080, its handler video, its sample entry holds its decoder setup.
    MediaBytes trackHeader(76, 0);
    appendBigEndian(trackHeader, 1920u << 16, 4);
    appendBigEndian(trackHeader, 1080u << 16, 4);
    MediaBytes handler{0, 0, 0, 0, 'v', 'i', 'd', 'e'};
    handler.resize(handler.size() + 13, 0);
    MediaBytes sampleEntries;
    appendBigEndian(sampleEntries, 1, 4);
    sampleEntries = joined({sampleEntries, box("avc1", joined({MediaBytes(78, 0), box("avcC", MediaBytes(12, 1))}))});
    const MediaBytes videoTrack = box(
        "trak", joined({fullBox("tkhd", 0, 3, MediaBytes(trackHeader.begin() + 4, trackHeader.end())),
                        box("mdia", joined({fullBox("hdlr", 0, 0, handler),
                                            box("minf", box("stbl", fullBox("stsd", 0, 0, sampleEntries)))}))}));
    // The movie's data written after it, long enough to be cut.
    MediaBytes cutData = joined({testing::fileType("isom", {"isom", "mp41"}), box("moov", header), box("mdat", MediaBytes(1000, 0x55))});
    cutData.resize(cutData.size() - 100);
    // HEIF layouts cameras and phones write besides the plainest.
    testing::HeifLayout exifMarked, ilocVersion1, thumbnailFirst;
    exifMarked.exifMarker = true;
    ilocVersion1.ilocVersion1 = true;
    thumbnailFirst.thumbnailFirst = true;
    MediaBytes flatTraks;
    for (int i = 0; i < 20'000; ++i) flatTraks.insert(flatTraks.end(), {0, 0, 0, 8, 't', 'r', 'a', 'k'});
    MediaBytes manyBoxes;
    for (int i = 0; i < 250'000; ++i) manyBoxes.insert(manyBoxes.end(), {0, 0, 0, 8, 'f', 'r', 'e', 'e'});

    struct Case {
        const char* name;
        MediaBytes bytes;
        std::optional<Date> expected;
        std::int64_t width = 0;
        std::int64_t height = 0;
    };
    const Case cases[] = {
        // Hostile: what each shape gives once nothing follows its chains.
        {"iinf-chain.heic", heifWithMeta(chainedBoxes("iinf", 1, oneEntry, {'j', 'n', 'k'}, chainedBoxes("iinf", 1999, oneEntry, {}))),
         std::nullopt, 64, 48},
        {"iinf-chain-junk.heic", heifWithMeta(chainedBoxes("iinf", 2000, oneEntry, {'j'})), std::nullopt, 64, 48},
        {"uuid-chain.cr3",
         joined({testing::fileType("crx ", {"crx ", "isom"}),
                 box("moov", joined({header, chainedBoxes("uuid", 2000, MediaBytes(16, 0x85), {}), {'j'}}))}),
         std::nullopt},
        {"uuid-chain.mp4", movieWith("isom", chainedBoxes("uuid", 2000, MediaBytes(16, 0x85), {'j'})), taken},
        {"jxl-signature.jxl", joined({jxlSignature, testing::fileType("jxl ", {"jxl "}), jxlExif,
                                      chainedBoxes("meta", 2000, fullBoxHead, {})}),
         std::nullopt},
        {"DSC00001.JPG",
         joined({jxlSignature, testing::fileType("heic", {"mif1"}), jxlExif, chainedBoxes("meta", 2000, {}, {})}),
         std::nullopt},
        {"jxl-signature-before-movie.mp4", joined({jxlSignature, movieWith("isom", {})}), std::nullopt},
        {"flat-traks.mov", movieWith("qt  ", joined({flatTraks, videoTrack})), taken, 1920, 1080},
        {"deep-around-large.heic",
         heifWithMeta(chainedBoxes("iprp", 16, {}, {}, chainedBoxes("ipco", 1, {}, {}, box("free", MediaBytes(1 << 20, 0))))),
         taken},
        {"many-boxes.mp4", joined({testing::fileType("isom", {"isom"}), manyBoxes, box("moov", header)}), std::nullopt},
        // Near misses: junk after children, unprintable and unknown types.
        {"junk-after-children.mp4", movieWith("isom", joined({box("trak", joined({box("xyz1", {}), {'j', 'u', 'n'}})), {'j'}})), taken},
        {"unprintable-after-header.mp4", movieWith("isom", box(std::string("\x01\x02" "ab"), {})), taken},
        {"unprintable-before-header.mp4",
         testing::movieBytes("isom", joined({box(std::string("\x01\x02" "ab"), {}), header})), std::nullopt},
        {"unknown-deep.mp4", movieWith("isom", testing::nestedBoxes("xyz1", 5000)), taken},
        // Damaged after what the library keeps.
        {"padded.mp4", joined({testing::movieBytes("isom", header), MediaBytes(16, 0)}), taken},
        {"cut-mdat.mp4", cutData, taken},
        {"empty-meta.mov", movieWith("qt  ", box("udta", fullBox("meta", 0, 0, {}))), taken},
        {"padded.heic", joined({heif, MediaBytes(4, 0)}), taken, 64, 48},
        // Ordinary, at the depth cameras nest, whatever the name.
        {"camera.heic", heif, taken, 64, 48},
        {"HEIF-NAMED.JPG", heif, taken, 64, 48},
        {"exif-marker.heic", testing::heifBytes(64, 48, "2024:05:01 12:00:00", "+02:00", exifMarked), taken, 64, 48},
        {"iloc-version-1.heic", testing::heifBytes(64, 48, "2024:05:01 12:00:00", "+02:00", ilocVersion1), taken, 64,
         48},
        {"thumbnail-first.heic", testing::heifBytes(64, 48, "2024:05:01 12:00:00", "+02:00", thumbnailFirst), taken,
         64, 48},
        {"camera.mov", testing::movieBytes("qt  ", header), taken},
        {"camera-depth.mp4", movieWith("isom", videoTrack), taken, 1920, 1080},
        {"camera-depth.mov", movieWith("qt  ", videoTrack), taken, 1920, 1080},
    };
    for (const Case& c : cases) {
        log.clear();
        const auto file = folder.path() / c.name;
        testing::writeBytes(file, c.bytes);
        const std::vector<std::uint8_t> head(c.bytes.begin(), c.bytes.begin() + std::min<std::size_t>(12, c.bytes.size()));
        EXPECT_EQ(exifImageFormat(head), ExifImageFormat::none) << c.name;
        const PhotoMetadata metadata = readPhotoMetadata(file, Calendar::utc());
        EXPECT_EQ(metadata.creationDate, c.expected) << c.name;
        EXPECT_EQ(metadata.pixelWidth, c.width) << c.name;
        EXPECT_EQ(metadata.pixelHeight, c.height) << c.name;
        // Only a file of more boxes than any camera writes is worth a warning.
        const auto warnings = log.entries("photolibrary", "WARNING");
        EXPECT_EQ(warnings.size(), std::string_view(c.name) == "many-boxes.mp4" ? 1u : 0u) << c.name << "\n" << log.dump("photolibrary");
    }
}

TEST(ReadPhotoMetadataTest, AMissingFileHasNothingToTell) {
    const PhotoMetadata metadata = readPhotoMetadata("/nonexistent/pictavo/file.jpg", Calendar::utc());
    EXPECT_EQ(metadata, PhotoMetadata{});
}

}  // namespace
}  // namespace tavo
