#pragma once

// Small real HEIF and MP4/QuickTime files for tests, shaped as cameras write
// them: the boxes a metadata reader walks are real, the coded picture and
// sound data are a few stand-in bytes (no reader of dates decodes them).

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace tavo::testing {

using MediaBytes = std::vector<std::uint8_t>;

// `value` in `bytes` bytes, most significant first (zeros beyond the eighth).
inline void appendBigEndian(MediaBytes& out, std::uint64_t value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
        out.push_back(shift < 64 ? static_cast<std::uint8_t>(value >> shift) : 0);
    }
}

inline void appendText(MediaBytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// An ISO-BMFF box: size, four-character type, body.
inline MediaBytes box(const std::string& type, const MediaBytes& body) {
    MediaBytes out;
    appendBigEndian(out, body.size() + 8, 4);
    appendText(out, type);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A full box: version and flags before the body.
inline MediaBytes fullBox(const std::string& type, std::uint8_t version, std::uint32_t flags, const MediaBytes& body) {
    MediaBytes head;
    appendBigEndian(head, (static_cast<std::uint32_t>(version) << 24) | (flags & 0xFFFFFF), 4);
    head.insert(head.end(), body.begin(), body.end());
    return box(type, head);
}

inline MediaBytes fileType(const std::string& major, const std::vector<std::string>& compatible) {
    MediaBytes body;
    appendText(body, major);
    appendBigEndian(body, 0, 4);
    for (const auto& brand : compatible) appendText(body, brand);
    return box("ftyp", body);
}

inline MediaBytes joined(std::initializer_list<MediaBytes> parts) {
    MediaBytes out;
    for (const MediaBytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

inline void writeBytes(const std::filesystem::path& file, const MediaBytes& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Exif data as HEIF items and JPEG XL boxes carry it: the 4-byte offset of
// the TIFF header (0 here), then TIFF with DateTimeOriginal ("YYYY:MM:DD
// HH:MM:SS") and, when given, its offset.
inline MediaBytes exifPayload(const std::string& dateTime, const std::string& offset = {}) {
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Vuva";
    exif["Exif.Photo.DateTimeOriginal"] = dateTime;
    if (!offset.empty()) exif["Exif.Photo.OffsetTimeOriginal"] = offset;
    Exiv2::Blob tiff;
    Exiv2::ExifParser::encode(tiff, Exiv2::bigEndian, exif);
    MediaBytes payload;
    appendBigEndian(payload, 0, 4);
    payload.insert(payload.end(), tiff.begin(), tiff.end());
    return payload;
}

// How a HEIF still lays out what a reader looks for; the default is the
// plainest layout.
struct HeifLayout {
    MediaBytes metaPrefix;        // boxes first inside 'meta', before those that say where the items are
    bool exifMarker = false;      // "Exif\0\0" before the TIFF header, counted in its offset, as phones write
    bool ilocVersion1 = false;    // item locations of version 1, which name a construction method
    bool thumbnailFirst = false;  // a thumbnail's size comes first in 'ipco' and its association first in 'ipma'
    MediaBytes exifItem;          // the Exif item as given, in place of one carrying the date
};

// A HEIF still ('heic') of one coded image item and an 'Exif' item carrying
// DateTimeOriginal ("YYYY:MM:DD HH:MM:SS") and, when given, its offset. The
// EXIF item starts, as the format asks, with the 4-byte offset of the TIFF
// header.
inline MediaBytes heifBytes(std::uint32_t width, std::uint32_t height, const std::string& dateTime,
                            const std::string& offset = {}, const HeifLayout& layout = {}) {
    MediaBytes exifItem = layout.exifItem.empty() ? exifPayload(dateTime, offset) : layout.exifItem;
    if (layout.exifMarker) {
        const MediaBytes marked{0, 0, 0, 6, 'E', 'x', 'i', 'f', 0, 0};
        exifItem.erase(exifItem.begin(), exifItem.begin() + 4);
        exifItem.insert(exifItem.begin(), marked.begin(), marked.end());
    }
    const MediaBytes codedImage{0x00, 0x00, 0x00, 0x04, 0x26, 0x01, 0xAF, 0x00};

    const auto itemInfo = [](std::uint16_t id, const std::string& type) {
        MediaBytes body;
        appendBigEndian(body, id, 2);
        appendBigEndian(body, 0, 2);
        appendText(body, type);
        body.push_back(0);  // empty item name
        return fullBox("infe", 2, 0, body);
    };
    MediaBytes handler;
    appendBigEndian(handler, 0, 4);
    appendText(handler, "pict");
    appendBigEndian(handler, 0, 12);
    handler.push_back(0);
    MediaBytes primary;
    appendBigEndian(primary, 1, 2);
    MediaBytes infos;
    appendBigEndian(infos, 2, 2);
    for (const auto& entry : {itemInfo(1, "hvc1"), itemInfo(2, "Exif")}) infos.insert(infos.end(), entry.begin(), entry.end());
    MediaBytes size;
    appendBigEndian(size, width, 4);
    appendBigEndian(size, height, 4);
    MediaBytes thumbnailSize;
    appendBigEndian(thumbnailSize, 160, 4);
    appendBigEndian(thumbnailSize, 120, 4);
    MediaBytes association;
    appendBigEndian(association, layout.thumbnailFirst ? 2 : 1, 4);  // items
    if (layout.thumbnailFirst) {
        appendBigEndian(association, 3, 2);  // item 3, a thumbnail
        association.push_back(1);
        association.push_back(0x81);  // essential, property 1: its size
    }
    appendBigEndian(association, 1, 2);  // item 1
    association.push_back(1);            // one property
    association.push_back(layout.thumbnailFirst ? 0x82 : 0x81);  // essential, its size
    MediaBytes properties = box("ipco", layout.thumbnailFirst
                                            ? joined({fullBox("ispe", 0, 0, thumbnailSize), fullBox("ispe", 0, 0, size)})
                                            : fullBox("ispe", 0, 0, size));
    const MediaBytes mapping = fullBox("ipma", 0, 0, association);
    properties = box("iprp", [&] {
        MediaBytes both = properties;
        both.insert(both.end(), mapping.begin(), mapping.end());
        return both;
    }());

    // The item locations point into 'mdat', so they depend on the size of
    // everything before it; 'iloc' has a fixed size, so one pass suffices.
    const auto locations = [&](std::uint32_t dataStart) {
        MediaBytes body;
        body.push_back(0x44);  // 4-byte offsets and lengths
        body.push_back(0x00);  // no base offset
        appendBigEndian(body, 2, 2);
        const std::uint32_t starts[] = {dataStart, dataStart + static_cast<std::uint32_t>(codedImage.size())};
        const std::size_t lengths[] = {codedImage.size(), exifItem.size()};
        for (std::uint16_t i = 0; i < 2; ++i) {
            appendBigEndian(body, i + 1, 2);
            if (layout.ilocVersion1) appendBigEndian(body, 0, 2);  // construction method: file offsets
            appendBigEndian(body, 0, 2);  // in this file
            appendBigEndian(body, 1, 2);  // one extent
            appendBigEndian(body, starts[i], 4);
            appendBigEndian(body, lengths[i], 4);
        }
        return fullBox("iloc", layout.ilocVersion1 ? 1 : 0, 0, body);
    };
    const auto meta = [&](std::uint32_t dataStart) {
        MediaBytes body = layout.metaPrefix;
        for (const MediaBytes& part : {fullBox("hdlr", 0, 0, handler), fullBox("pitm", 0, 0, primary),
                                       fullBox("iinf", 0, 0, infos), locations(dataStart), properties}) {
            body.insert(body.end(), part.begin(), part.end());
        }
        return fullBox("meta", 0, 0, body);
    };
    MediaBytes out = fileType("heic", {"mif1", "heic"});
    const std::size_t metaSize = meta(0).size();
    const auto dataStart = static_cast<std::uint32_t>(out.size() + metaSize + 8);
    const MediaBytes metaBox = meta(dataStart);
    out.insert(out.end(), metaBox.begin(), metaBox.end());
    MediaBytes data = codedImage;
    data.insert(data.end(), exifItem.begin(), exifItem.end());
    const MediaBytes dataBox = box("mdat", data);
    out.insert(out.end(), dataBox.begin(), dataBox.end());
    return out;
}

inline void writeHeif(const std::filesystem::path& file, std::uint32_t width, std::uint32_t height,
                      const std::string& dateTime, const std::string& offset = {}) {
    writeBytes(file, heifBytes(width, height, dateTime, offset));
}

// Seconds from 1904-01-01 (the epoch of QuickTime and ISO-BMFF times) to 1970.
constexpr std::uint64_t kSecondsFrom1904To1970 = 2082844800;

// A movie header ('mvhd') of `version` 0 (32-bit times) or 1 (64-bit times)
// whose creation and modification times are `since1904` as written.
inline MediaBytes movieHeader(std::uint8_t version, std::uint64_t since1904) {
    const int timeBytes = version == 1 ? 8 : 4;
    MediaBytes header;
    appendBigEndian(header, since1904, timeBytes);  // creation time
    appendBigEndian(header, since1904, timeBytes);  // modification time
    appendBigEndian(header, 1000, 4);               // time scale
    appendBigEndian(header, 2000, timeBytes);       // duration: 2 s
    appendBigEndian(header, 0x00010000, 4);  // rate 1.0
    appendBigEndian(header, 0x0100, 2);      // volume 1.0
    appendBigEndian(header, 0, 10);
    for (std::uint32_t value : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u}) appendBigEndian(header, value, 4);
    appendBigEndian(header, 0, 24);
    appendBigEndian(header, 2, 4);  // next track
    return fullBox("mvhd", version, 0, header);
}

// A movie: `brand` "isom" makes an MP4, "qt  " a QuickTime MOV; `movie` is
// the body of its 'moov' box, followed by a small 'mdat'.
inline MediaBytes movieBytes(const std::string& brand, const MediaBytes& movie) {
    const std::vector<std::string> compatible =
        brand == "qt  " ? std::vector<std::string>{"qt  "} : std::vector<std::string>{brand, "iso2", "mp41"};
    MediaBytes out = fileType(brand, compatible);
    const MediaBytes moov = box("moov", movie);
    out.insert(out.end(), moov.begin(), moov.end());
    const MediaBytes data = box("mdat", MediaBytes(16, 0x00));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Seconds since 1904 of a time, as a movie header counts them.
inline std::uint64_t since1904(std::chrono::system_clock::time_point time) {
    return kSecondsFrom1904To1970 +
           static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count());
}

// A movie with its movie header (version 0). `created` in UTC; absent writes
// 0, which the format reads as "not set".
inline void writeMovie(const std::filesystem::path& file, const std::string& brand,
                       std::optional<std::chrono::system_clock::time_point> created) {
    writeBytes(file, movieBytes(brand, movieHeader(0, created ? since1904(*created) : 0)));
}

// `depth` boxes of `type`, each holding `head` (say a full box's version
// and flags), the next box and `tail`; the innermost holds `innermost`. Built
// in one pass, so a deep chain is cheap to make.
inline MediaBytes chainedBoxes(const std::string& type, std::size_t depth, const MediaBytes& head, const MediaBytes& tail,
                               const MediaBytes& innermost = {}) {
    MediaBytes out;
    out.reserve(depth * (8 + head.size() + tail.size()) + innermost.size());
    for (std::size_t level = 0; level < depth; ++level) {
        appendBigEndian(out, (depth - level) * (8 + head.size() + tail.size()) + innermost.size(), 4);
        appendText(out, type);
        out.insert(out.end(), head.begin(), head.end());
    }
    out.insert(out.end(), innermost.begin(), innermost.end());
    for (std::size_t level = 0; level < depth; ++level) out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// `depth` boxes of `type`, each the only content of the one around it, around
// `innermost`: the shape of a file built to wear a reader out.
inline MediaBytes nestedBoxes(const std::string& type, std::size_t depth, const MediaBytes& innermost = {}) {
    return chainedBoxes(type, depth, {}, {}, innermost);
}


}  // namespace tavo::testing
