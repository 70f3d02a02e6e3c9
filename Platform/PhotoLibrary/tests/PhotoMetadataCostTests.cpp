#include "Platform/PhotoLibrary/PhotoMetadata.hpp"

#include "Platform/PhotoLibrary/XmpDates.hpp"

#include "Platform/PhotoLibrary/tests/CameraFileShapes.hpp"
#include "Platform/PhotoLibrary/tests/JpegFixture.hpp"
#include "Platform/PhotoLibrary/tests/PhotoLibraryTestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tavo {
namespace {

using testing::MediaBytes;

Date utcDate(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return *Calendar::utc().date({y, mo, d, h, mi, s, 0}); }

constexpr const char* kShot = "2024:05:01 12:00:00";
constexpr const char* kZone = "+02:00";

// What reading one file may cost at most: system calls and bytes read.
struct Budget {
    std::size_t reads;
    std::uint64_t bytes;
};
// Headers, a few IFDs and small texts: a handful of 4 KB blocks.
constexpr Budget kFewBlocks{16, 16 * 4096};

struct Shape {
    std::string name;
    MediaBytes bytes;
    std::optional<Date> date;
    std::int64_t width = 0;
    std::int64_t height = 0;
    Budget budget = kFewBlocks;
};

PhotoMetadata readCosting(const std::filesystem::path& file, ReadCost& cost) {
    return readPhotoMetadata(file, Calendar::utc(), cost);
}

// Every shape a hostile or damaged camera file takes, beside the ordinary
// files of each format: each gives the date and size it records, and what
// reading it costs stays within a few reads, whatever its counts, sizes,
// offsets and chains declare.
TEST(PhotoMetadataCostTest, EveryShapeGivesItsDateAndSizeAtABoundedCost) {
    using namespace testing;
    TemporaryFolder folder;
    const Date taken = utcDate(2024, 5, 1, 10);
    const MediaBytes exifTiff = exiv2Tiff(kShot, kZone);
    const MediaBytes previewJpeg = jpegOf({exifSegment(exifTiff), frameHeader(1920, 1280)});
    const auto shot = std::chrono::system_clock::from_time_t(1714557600);  // 2024-05-01 10:00:00 UTC
    HeifLayout phone;
    phone.exifMarker = true;
    phone.thumbnailFirst = true;
    HeifLayout payloadExif;
    payloadExif.exifItem = joined({MediaBytes{0, 0, 0, 0}, wholePayloadEntriesTiff(kShot, kZone, 1 << 20)});
    constexpr std::size_t kIccChunks = 200;

    const Shape shapes[] = {
        // Hostile.
        {"movie-preview.rw2", rw2Raw(quickTimePreview()), std::nullopt, 5184, 3888},
        {"subifd-grid.jpg", jpegOf({exifSegment(subIfdGridTiff(kShot, kZone, 8 * 1024)), frameHeader(64, 48)}), taken, 64, 48},
        {"payload-entries.jpg", jpegOf({exifSegment(wholePayloadEntriesTiff(kShot, kZone, 50'000)), frameHeader(64, 48)}),
         taken, 64, 48, {32, 160 * 1024}},
        {"payload-entries.arw", wholePayloadEntriesTiff(kShot, kZone, 1 << 20), taken, 0, 0, {32, 160 * 1024}},
        {"payload-entries.heic", heifBytes(64, 48, "", "", payloadExif), taken, 64, 48, {32, (1 << 20) + 64 * 1024}},
        {"icc-chunks.jpg", iccChunksJpeg(exifTiff, kIccChunks, 8000), taken, 640, 480, {kIccChunks + 16, (kIccChunks + 16) * 4096}},
        {"whole-file-tag.arw", wholeFileTagTiff("2024-05-01T12:00:00+02:00", 1 << 20), taken, 0, 0, {32, 160 * 1024}},
        {"ifd-loop.arw", ifdLoopTiff(kShot, kZone), taken},
        {"next-ifd-chain.arw", nextIfdChainTiff(kShot, kZone, 10'000), taken},
        {"huge-counts.arw", hugeCountsTiff(kShot), utcDate(2024, 5, 1, 12)},
        {"huge-counts.jpg", jpegOf({exifSegment(hugeCountsTiff(kShot)), frameHeader(64, 48)}), utcDate(2024, 5, 1, 12), 64, 48},
        // Damaged after what the library keeps.
        {"cut-trailing-moov.mp4", cutTrailingMoovMovie(movieHeader(0, since1904(shot))), taken},
        {"cut-second-app1.jpg", cutSecondApp1Jpeg(exifTiff), taken, 64, 48},
        // Ordinary.
        {"camera.arw", tiffRaw(kShot, kZone), taken, 6000, 4000},
        {"camera.cr2", cr2Raw(kShot, kZone), taken, 5472, 3648},
        {"camera.orf", orfRaw(kShot, kZone), taken, 4608, 3456},
        {"camera.rw2", rw2Raw(previewJpeg), taken, 5184, 3888},
        {"camera.jpg", jpegOf({exifSegment(exifTiff), frameHeader(6000, 4000)}), taken, 6000, 4000},
        {"xmp-element.jpg",
         jpegOf({xmpSegment(xmpPacket({{"xmp:CreateDate", "2024-05-01T12:00:00+02:00"}}, XmpForm::elements)), frameHeader(64, 48)}),
         taken, 64, 48},
        {"camera.heic", heifBytes(64, 48, kShot, kZone), taken, 64, 48},
        {"phone.heic", heifBytes(4032, 3024, kShot, kZone, phone), taken, 4032, 3024},
        {"camera.mp4", movieBytes("isom", movieHeader(0, since1904(shot))), taken},
    };
    for (const Shape& shape : shapes) {
        const auto file = folder.path() / shape.name;
        writeBytes(file, shape.bytes);
        ReadCost cost;
        const PhotoMetadata metadata = readCosting(file, cost);
        EXPECT_EQ(metadata.creationDate, shape.date) << shape.name;
        EXPECT_EQ(metadata.pixelWidth, shape.width) << shape.name;
        EXPECT_EQ(metadata.pixelHeight, shape.height) << shape.name;
        EXPECT_LE(cost.reads, shape.budget.reads) << shape.name;
        EXPECT_LE(cost.bytes, shape.budget.bytes) << shape.name;
    }
}

// The same shapes eight times larger (longer chains, larger grids, payloads
// and tags) cost what the small ones cost: nothing a file declares makes a
// reader read more of it.
TEST(PhotoMetadataCostTest, ALargerHostileFileCostsNoMore) {
    using namespace testing;
    TemporaryFolder folder;
    struct Scaled {
        const char* name;
        std::function<MediaBytes(std::size_t)> make;
    };
    const Scaled shapes[] = {
        {"subifd-grid.jpg", [](std::size_t s) { return jpegOf({exifSegment(subIfdGridTiff(kShot, kZone, s * 6 * 1024)), frameHeader(64, 48)}); }},
        {"payload-entries.arw", [](std::size_t s) { return wholePayloadEntriesTiff(kShot, kZone, s << 17); }},
        {"whole-file-tag.arw", [](std::size_t s) { return wholeFileTagTiff("2024-05-01T12:00:00+02:00", s << 17); }},
        {"next-ifd-chain.arw", [](std::size_t s) { return nextIfdChainTiff(kShot, kZone, s * 10'000); }},
    };
    for (const Scaled& shape : shapes) {
        ReadCost costs[2];
        std::optional<Date> dates[2];
        for (int i = 0; i < 2; ++i) {
            const auto file = folder.path() / (std::to_string(i) + shape.name);
            writeBytes(file, shape.make(i == 0 ? 1 : 8));
            dates[i] = readCosting(file, costs[i]).creationDate;
        }
        EXPECT_EQ(dates[1], dates[0]) << shape.name;
        EXPECT_TRUE(dates[0].has_value()) << shape.name;
        EXPECT_LE(costs[1].reads, costs[0].reads + 2) << shape.name;
        EXPECT_LE(costs[1].bytes, costs[0].bytes + 2 * 4096) << shape.name;
    }
}

using MetadataFields = std::vector<std::pair<const char*, const char*>>;

// A 16x8 JPEG whose Exif and XMP exiv2 writes: an independent writer.
void writeJpegWithMetadata(const std::filesystem::path& file, const MetadataFields& exifFields, const MetadataFields& xmpFields) {
    testing::writeGreyJpeg(file, 16, 8);
    auto image = Exiv2::ImageFactory::open(file.string());
    image->readMetadata();
    Exiv2::ExifData exif;
    for (const auto& [key, value] : exifFields) exif[key] = value;
    Exiv2::XmpData xmp;
    for (const auto& [key, value] : xmpFields) xmp[key] = value;
    image->setExifData(exif);
    image->setXmpData(xmp);
    image->writeMetadata();
}

// A camera JPEG written by exiv2, an independent writer, with each of the
// date fields our reader takes: the capture date with its sub-seconds and
// offset wins over the file date, the file date stands in when alone.
TEST(PhotoMetadataCostTest, ReadsEachExifDateFieldExiv2Writes) {
    testing::TemporaryFolder folder;
    struct Case {
        const char* name;
        MetadataFields fields;
        std::optional<Date> expected;
    };
    const Case cases[] = {
        {"original.jpg",
         {{"Exif.Photo.DateTimeOriginal", "2024:05:01 12:00:00"}, {"Exif.Photo.SubSecTimeOriginal", "5"},
          {"Exif.Photo.OffsetTimeOriginal", "+02:00"}, {"Exif.Image.DateTime", "2020:01:01 00:00:00"}},
         *Calendar::utc().date({2024, 5, 1, 10, 0, 0, 500000})},
        {"file-date.jpg",
         {{"Exif.Image.DateTime", "2024:05:01 12:00:00"}, {"Exif.Photo.SubSecTime", "25"}, {"Exif.Photo.OffsetTime", "-0100"}},
         *Calendar::utc().date({2024, 5, 1, 13, 0, 0, 250000})},
        {"blank.jpg", {{"Exif.Photo.DateTimeOriginal", "    :  :     :  :  "}}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto file = folder.path() / c.name;
        auto fields = c.fields;
        fields.emplace_back("Exif.Photo.PixelXDimension", "4000");
        writeJpegWithMetadata(file, fields, {});
        const PhotoMetadata metadata = readPhotoMetadata(file, Calendar::utc());
        EXPECT_EQ(metadata.creationDate, c.expected) << c.name;
        EXPECT_EQ(metadata.pixelWidth, 16) << c.name;  // the frame's, not the Exif's
        EXPECT_EQ(metadata.pixelHeight, 8) << c.name;
    }
}

// Exif and XMP, both written by exiv2: the Exif capture date, then XMP's
// own capture dates, then the Exif file date, then XMP's creation date.
TEST(PhotoMetadataCostTest, ChoosesAmongExifAndXmpDatesInTheirOrder) {
    testing::TemporaryFolder folder;
    struct Case {
        const char* name;
        MetadataFields exif;
        MetadataFields xmp;
        std::optional<Date> expected;
    };
    const char* original = "Exif.Photo.DateTimeOriginal";
    const char* fileDate = "Exif.Image.DateTime";
    const Case cases[] = {
        {"exif-original.jpg", {{original, "2024:05:01 10:00:00"}, {fileDate, "2024:05:04 10:00:00"}},
         {{"Xmp.exif.DateTimeOriginal", "2024-05-02T10:00:00Z"}}, utcDate(2024, 5, 1, 10)},
        {"xmp-original.jpg", {{fileDate, "2024:05:04 10:00:00"}}, {{"Xmp.exif.DateTimeOriginal", "2024-05-02T10:00:00Z"},
         {"Xmp.photoshop.DateCreated", "2024-05-03T10:00:00Z"}}, utcDate(2024, 5, 2, 10)},
        {"xmp-created.jpg", {{fileDate, "2024:05:04 10:00:00"}}, {{"Xmp.photoshop.DateCreated", "2024-05-03T10:00:00Z"}},
         utcDate(2024, 5, 3, 10)},
        {"exif-file-date.jpg", {{fileDate, "2024:05:04 10:00:00"}}, {{"Xmp.xmp.CreateDate", "2024-05-05T10:00:00Z"}},
         utcDate(2024, 5, 4, 10)},
        {"xmp-create-date.jpg", {}, {{"Xmp.xmp.CreateDate", "2024-05-05T10:00:00Z"}}, utcDate(2024, 5, 5, 10)},
    };
    for (const Case& c : cases) {
        const auto file = folder.path() / c.name;
        writeJpegWithMetadata(file, c.exif, c.xmp);
        EXPECT_EQ(readPhotoMetadata(file, Calendar::utc()).creationDate, c.expected) << c.name;
    }
}

TEST(XmpDatesTest, FindsAttributesAndElementsAndNothingElse) {
    struct Case {
        const char* packet;
        XmpDates expected;
    };
    const Case cases[] = {
        {R"(<rdf:Description exif:DateTimeOriginal="2024-05-01T10:00" photoshop:DateCreated='2024-05-02'/>)",
         {"2024-05-01T10:00", "2024-05-02", ""}},
        {"<rdf:Description>\n <xmp:CreateDate> 2024-05-01T10:00:00Z </xmp:CreateDate></rdf:Description>",
         {"", "", "2024-05-01T10:00:00Z"}},
        {R"(<a xmp:CreateDate = "2024-05-01T10:00"/>)", {"", "", "2024-05-01T10:00"}},
        // Near misses: another property's name ending alike, a closing tag,
        // a value never closed, the name as text.
        {R"(<a myxmp:CreateDate="1999-01-01T00:00"/></xmp:CreateDate> xmp:CreateDate="2024)", {}},
        {"xmp:CreateDate", {}},
        // The first usable one counts.
        {R"(<xmp:CreateDate/> <a xmp:CreateDate="2024-05-01T10:00"/><b xmp:CreateDate="2025-01-01T00:00"/>)",
         {"", "", "2024-05-01T10:00"}},
    };
    for (const Case& c : cases) {
        const XmpDates found = scanXmpDates(c.packet);
        EXPECT_EQ(found.dateTimeOriginal, c.expected.dateTimeOriginal) << c.packet;
        EXPECT_EQ(found.dateCreated, c.expected.dateCreated) << c.packet;
        EXPECT_EQ(found.createDate, c.expected.createDate) << c.packet;
    }
}

}  // namespace
}  // namespace tavo
