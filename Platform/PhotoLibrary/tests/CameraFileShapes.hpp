#pragma once

// Camera files built byte by byte: little-endian TIFF structures, JPEG
// segments, and the shapes hostile files take (counts, sizes, offsets and
// chains that point anywhere). Each hostile shape grows with `scale`, so the
// same builder makes a small test fixture and a large file to measure.

#include "Platform/PhotoLibrary/tests/MediaFixtures.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tavo::testing {

enum TiffType : std::uint16_t { kTiffByte = 1, kTiffAscii = 2, kTiffShort = 3, kTiffLong = 4, kTiffUndefined = 7 };

// One IFD entry; `value` holds a value of up to four bytes or the offset of a longer one.
struct TiffEntry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::uint32_t value = 0;
};

inline void appendLittleEndian(MediaBytes& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline void setLittleEndian(MediaBytes& out, std::size_t at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline std::uint32_t positionOf(const MediaBytes& out) { return static_cast<std::uint32_t>(out.size()); }

// A TIFF header of `magic` ("II*\0" by default); IFD0's offset is set by `setFirstIfd`.
inline MediaBytes tiffHeader(std::array<std::uint8_t, 4> magic = {'I', 'I', 42, 0}) {
    MediaBytes out(magic.begin(), magic.end());
    appendLittleEndian(out, 0, 4);
    return out;
}

inline void setFirstIfd(MediaBytes& tiff, std::uint32_t at) { setLittleEndian(tiff, 4, at, 4); }

// An IFD appended to `out`; returns where it starts.
inline std::uint32_t appendIfd(MediaBytes& out, const std::vector<TiffEntry>& entries, std::uint32_t next = 0) {
    const std::uint32_t at = positionOf(out);
    appendLittleEndian(out, entries.size(), 2);
    for (const TiffEntry& e : entries) {
        appendLittleEndian(out, e.tag, 2);
        appendLittleEndian(out, e.type, 2);
        appendLittleEndian(out, e.count, 4);
        appendLittleEndian(out, e.value, 4);
    }
    appendLittleEndian(out, next, 4);
    return at;
}

// A NUL-terminated text appended to `out`, as an ASCII entry of `tag` points at it.
inline TiffEntry appendTextEntry(MediaBytes& out, std::uint16_t tag, const std::string& text) {
    const std::uint32_t at = positionOf(out);
    appendText(out, text);
    out.push_back(0);
    return {tag, kTiffAscii, static_cast<std::uint32_t>(text.size() + 1), at};
}

inline constexpr std::uint16_t kExifIfdTag = 0x8769;
inline constexpr std::uint16_t kSubIfdsTag = 0x014A;
inline constexpr std::uint16_t kXmpTag = 0x02BC;
inline constexpr std::uint16_t kDateTimeOriginalTag = 0x9003;
inline constexpr std::uint16_t kOffsetTimeOriginalTag = 0x9011;

// An Exif IFD appended to `out` recording the capture date and its offset
// ("+02:00"), with `more` entries after them; returns where it starts.
inline std::uint32_t appendExifIfd(MediaBytes& out, const std::string& dateTime, const std::string& offset,
                                   const std::vector<TiffEntry>& more = {}) {
    std::vector<TiffEntry> entries{appendTextEntry(out, kDateTimeOriginalTag, dateTime),
                                   appendTextEntry(out, kOffsetTimeOriginalTag, offset)};
    entries.insert(entries.end(), more.begin(), more.end());
    return appendIfd(out, entries);
}

// A JPEG segment: marker, big-endian length, body.
inline MediaBytes jpegSegment(std::uint8_t marker, const MediaBytes& body) {
    MediaBytes out{0xFF, marker};
    appendBigEndian(out, body.size() + 2, 2);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline MediaBytes frameHeader(std::uint16_t width, std::uint16_t height) {
    return jpegSegment(0xC0, {8, static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
                              static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width), 1, 1, 0x11, 0});
}

inline MediaBytes exifSegment(const MediaBytes& tiff) {
    MediaBytes body{'E', 'x', 'i', 'f', 0, 0};
    body.insert(body.end(), tiff.begin(), tiff.end());
    return jpegSegment(0xE1, body);
}

enum class XmpForm { attributes, elements };

// An XMP packet of one description holding `properties`, each a name and a value.
inline std::string xmpPacket(const std::vector<std::pair<std::string, std::string>>& properties, XmpForm form) {
    std::string attributes, elements;
    for (const auto& [name, value] : properties) {
        if (form == XmpForm::attributes) {
            attributes += " " + name + "=\"" + value + "\"";
        } else {
            elements += "<" + name + ">" + value + "</" + name + ">";
        }
    }
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
           "xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\"" +
           attributes + ">" + elements + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

inline MediaBytes xmpSegment(const std::string& packet) {
    MediaBytes body;
    appendText(body, "http://ns.adobe.com/xap/1.0/");
    body.push_back(0);
    appendText(body, packet);
    return jpegSegment(0xE1, body);
}

// A JPEG of `segments` between its start of image and a one-byte scan.
inline MediaBytes jpegOf(const std::vector<MediaBytes>& segments) {
    MediaBytes out{0xFF, 0xD8};
    for (const MediaBytes& segment : segments) out.insert(out.end(), segment.begin(), segment.end());
    const MediaBytes scan = jpegSegment(0xDA, {1, 1, 0x00, 0, 63, 0});
    out.insert(out.end(), scan.begin(), scan.end());
    out.insert(out.end(), {0x00, 0xFF, 0xD9});
    return out;
}

// The TIFF bytes of an Exif written by exiv2 (an independent writer).
inline MediaBytes exiv2Tiff(const std::string& dateTime, const std::string& offset) {
    const MediaBytes payload = exifPayload(dateTime, offset);
    return MediaBytes(payload.begin() + 4, payload.end());
}

// --- Ordinary RAW files, as their cameras lay them out.

// A TIFF-based RAW file (ARW, NEF, DNG): IFD0 the small preview, its first
// sub-image the full-resolution sensor data, the Exif IFD the date.
inline MediaBytes tiffRaw(const std::string& dateTime, const std::string& offset) {
    MediaBytes out = tiffHeader();
    const std::uint32_t exif = appendExifIfd(out, dateTime, offset);
    const std::uint32_t full = appendIfd(out, {{0x00FE, kTiffLong, 1, 0}, {0x0100, kTiffShort, 1, 6000}, {0x0101, kTiffShort, 1, 4000}});
    setFirstIfd(out, appendIfd(out, {{0x00FE, kTiffLong, 1, 1},
                                     {0x0100, kTiffShort, 1, 160},
                                     {0x0101, kTiffShort, 1, 120},
                                     {kSubIfdsTag, kTiffLong, 1, full},
                                     {kExifIfdTag, kTiffLong, 1, exif}}));
    return out;
}

// A CR2: TIFF with "CR" and version 2 after the header; its size is the Exif one.
inline MediaBytes cr2Raw(const std::string& dateTime, const std::string& offset) {
    MediaBytes out = tiffHeader();
    out.insert(out.end(), {'C', 'R', 2, 0, 0, 0, 0, 0});
    const std::uint32_t exif =
        appendExifIfd(out, dateTime, offset, {{0xA002, kTiffLong, 1, 5472}, {0xA003, kTiffLong, 1, 3648}});
    setFirstIfd(out, appendIfd(out, {{0x0100, kTiffShort, 1, 160}, {0x0101, kTiffShort, 1, 120}, {kExifIfdTag, kTiffLong, 1, exif}}));
    return out;
}

// An ORF: "IIRO" in place of TIFF's magic number; its size is IFD0's.
inline MediaBytes orfRaw(const std::string& dateTime, const std::string& offset) {
    MediaBytes out = tiffHeader({'I', 'I', 'R', 'O'});
    const std::uint32_t exif = appendExifIfd(out, dateTime, offset);
    setFirstIfd(out, appendIfd(out, {{0x0100, kTiffLong, 1, 4608}, {0x0101, kTiffLong, 1, 3456}, {kExifIfdTag, kTiffLong, 1, exif}}));
    return out;
}

// An RW2: "IIU\0", the sensor size in IFD0 and the Exif in an embedded
// preview, here `preview` (a JPEG, or anything a file claims is one).
inline MediaBytes rw2Raw(const MediaBytes& preview) {
    MediaBytes out = tiffHeader({'I', 'I', 'U', 0});
    setFirstIfd(out, 8);
    const std::uint32_t previewAt = 8 + 2 + 3 * 12 + 4;
    appendIfd(out, {{0x0002, kTiffShort, 1, 5184}, {0x0003, kTiffShort, 1, 3888},
                    {0x002E, kTiffUndefined, static_cast<std::uint32_t>(preview.size()), previewAt}});
    out.insert(out.end(), preview.begin(), preview.end());
    return out;
}

// --- Hostile shapes.

// A QuickTime movie of a few empty tracks, where an RW2 keeps its preview.
inline MediaBytes quickTimePreview(std::size_t tracks = 3) {
    MediaBytes traks;
    for (std::size_t i = 0; i < tracks; ++i) traks = joined({traks, box("trak", {})});
    return joined({fileType("qt  ", {"qt  "}), box("moov", traks)});
}

// An Exif whose IFD0 has 30 sub-image entries, each pointing at every other
// position of one grid of `gridBytes` (48 KB at most, so it fits an APP1)
// that reads as IFDs wherever it is entered: any reader that follows each
// pointer reads the grid again and again.
inline MediaBytes subIfdGridTiff(const std::string& dateTime, const std::string& offset, std::size_t gridBytes) {
    MediaBytes out = tiffHeader();
    const std::uint32_t exif = appendExifIfd(out, dateTime, offset);
    gridBytes = std::min<std::size_t>(gridBytes, 48 * 1024);
    const std::uint32_t grid = positionOf(out);
    for (std::size_t i = 0; i < gridBytes / 4; ++i) out.insert(out.end(), {0x4A, 0x01, 0x04, 0x00});
    const auto pointers = static_cast<std::uint32_t>(gridBytes / 16);
    const std::uint32_t list = positionOf(out);
    for (std::uint32_t i = 0; i < pointers; ++i) appendLittleEndian(out, grid + 2 * i, 4);
    std::vector<TiffEntry> entries{{kExifIfdTag, kTiffLong, 1, exif}};
    for (int i = 0; i < 30; ++i) entries.push_back({kSubIfdsTag, kTiffLong, pointers, list});
    setFirstIfd(out, appendIfd(out, entries));
    return out;
}

// An Exif of `payloadBytes` whose IFD0 and Exif IFD hold 256 entries each
// that cover the whole payload; the date lies at the payload's start.
inline MediaBytes wholePayloadEntriesTiff(const std::string& dateTime, const std::string& offset, std::size_t payloadBytes,
                                          std::array<std::uint8_t, 4> magic = {'I', 'I', 42, 0}) {
    MediaBytes out = tiffHeader(magic);
    const TiffEntry date = appendTextEntry(out, kDateTimeOriginalTag, dateTime);
    const TiffEntry zone = appendTextEntry(out, kOffsetTimeOriginalTag, offset);
    out.resize(8 + payloadBytes, 'x');
    const auto whole = static_cast<std::uint32_t>(payloadBytes);
    std::vector<TiffEntry> exifEntries{date, zone};
    for (int i = 0; i < 256; ++i) exifEntries.push_back({0x927C, kTiffUndefined, whole, 8});  // maker notes
    const std::uint32_t exif = appendIfd(out, exifEntries);
    std::vector<TiffEntry> entries{{kExifIfdTag, kTiffLong, 1, exif}};
    for (int i = 0; i < 256; ++i) entries.push_back({kXmpTag, kTiffUndefined, whole, 8});
    setFirstIfd(out, appendIfd(out, entries));
    return out;
}

// An Exif IFD that points back at IFD0, an IFD0 whose next IFD is itself and
// whose sub-images are IFD0 and the Exif IFD, over and over.
inline MediaBytes ifdLoopTiff(const std::string& dateTime, const std::string& offset) {
    MediaBytes out = tiffHeader();
    const std::uint32_t ifd0 = 8 + 4 * 9;
    const std::uint32_t exifAt = ifd0 + 2 + 3 * 12 + 4;
    for (int i = 0; i < 9; ++i) appendLittleEndian(out, i % 2 == 0 ? ifd0 : exifAt, 4);
    setFirstIfd(out, appendIfd(out, {{kSubIfdsTag, kTiffLong, 9, 8}, {kExifIfdTag, kTiffLong, 1, exifAt}, {kSubIfdsTag, kTiffLong, 9, 8}},
                               ifd0));
    const std::uint32_t textAt = exifAt + 2 + 3 * 12 + 4;
    appendIfd(out, {{kDateTimeOriginalTag, kTiffAscii, static_cast<std::uint32_t>(dateTime.size() + 1), textAt},
                    {kOffsetTimeOriginalTag, kTiffAscii, static_cast<std::uint32_t>(offset.size() + 1),
                     static_cast<std::uint32_t>(textAt + dateTime.size() + 1)},
                    {kExifIfdTag, kTiffLong, 1, ifd0}},
              exifAt);
    appendText(out, dateTime);
    out.push_back(0);
    appendText(out, offset);
    out.push_back(0);
    return out;
}

// IFD0 followed by a chain of `links` next IFDs, each of one entry.
inline MediaBytes nextIfdChainTiff(const std::string& dateTime, const std::string& offset, std::size_t links) {
    MediaBytes out = tiffHeader();
    const std::uint32_t exif = appendExifIfd(out, dateTime, offset);
    const std::uint32_t first = positionOf(out);
    constexpr std::uint32_t kIfdBytes = 2 + 12 + 4;
    setFirstIfd(out, first);
    for (std::size_t i = 0; i < links; ++i) {
        const bool last = i + 1 == links;
        appendIfd(out, {{i == 0 ? kExifIfdTag : std::uint16_t{0x0131}, kTiffLong, 1, i == 0 ? exif : 0}},
                  last ? 0 : positionOf(out) + kIfdBytes);
    }
    return out;
}

// Entries whose counts say 2^32 - 1: sub-images, an XMP packet, the file
// date and the Exif IFD's capture date, which all point at one date text.
inline MediaBytes hugeCountsTiff(const std::string& dateTime) {
    MediaBytes out = tiffHeader();
    const TiffEntry date = appendTextEntry(out, 0x0132, dateTime);
    const std::uint32_t exif = appendIfd(out, {{kDateTimeOriginalTag, kTiffAscii, 0xFFFFFFFFu, 8}});
    setFirstIfd(out, appendIfd(out, {{kSubIfdsTag, kTiffLong, 0xFFFFFFFFu, 8},
                                     {kXmpTag, kTiffUndefined, 0xFFFFFFFFu, 8},
                                     {0x0132, kTiffAscii, 0xFFFFFFFFu, date.value},
                                     {kExifIfdTag, kTiffLong, 1, exif}}));
    return out;
}

// A TIFF RAW file of `fileBytes` whose XMP entry, and file date, are as
// large as the file; the packet that starts it carries the date. Unpadded,
// the bytes stop after the IFD, for a caller that extends the file itself.
inline MediaBytes wholeFileTagTiff(const std::string& xmpDate, std::size_t fileBytes, bool padded = true) {
    MediaBytes out = tiffHeader();
    appendText(out, xmpPacket({{"xmp:CreateDate", xmpDate}}, XmpForm::attributes));
    const std::uint32_t ifd = positionOf(out);
    const std::size_t entriesEnd = ifd + 2 + 2 * 12 + 4;
    const auto whole = static_cast<std::uint32_t>(std::max(fileBytes, entriesEnd) - 8);
    appendIfd(out, {{0x0132, kTiffAscii, whole, 8}, {kXmpTag, kTiffUndefined, whole, 8}});
    setFirstIfd(out, ifd);
    if (padded) out.resize(std::max(fileBytes, out.size()), ' ');
    return out;
}

// A JPEG whose ICC profile comes in `chunks` APP2 segments of `chunkBytes`.
inline MediaBytes iccChunksJpeg(const MediaBytes& tiff, std::size_t chunks, std::size_t chunkBytes) {
    std::vector<MediaBytes> segments{exifSegment(tiff)};
    for (std::size_t i = 0; i < chunks; ++i) {
        MediaBytes body;
        appendText(body, "ICC_PROFILE");
        body.insert(body.end(), {0, static_cast<std::uint8_t>(i + 1), static_cast<std::uint8_t>(std::min<std::size_t>(chunks, 255))});
        body.resize(chunkBytes, 0x11);
        segments.push_back(jpegSegment(0xE2, body));
    }
    segments.push_back(frameHeader(640, 480));
    return jpegOf(segments);
}

// A movie whose last box, 'moov', is cut by the end of the file inside a
// track, its movie header whole.
inline MediaBytes cutTrailingMoovMovie(const MediaBytes& movieHeaderBox) {
    MediaBytes out = joined({fileType("isom", {"isom", "mp41"}), box("mdat", MediaBytes(64, 0x55)),
                             box("moov", joined({movieHeaderBox, box("trak", MediaBytes(4000, 0))}))});
    out.resize(out.size() - 3000);
    return out;
}

// A JPEG whose second APP1 is cut by the end of the file.
inline MediaBytes cutSecondApp1Jpeg(const MediaBytes& tiff) {
    MediaBytes out = joined({MediaBytes{0xFF, 0xD8}, frameHeader(64, 48), exifSegment(tiff)});
    MediaBytes cut = jpegSegment(0xE1, MediaBytes(60'000, 0x22));
    cut.resize(200);
    out.insert(out.end(), cut.begin(), cut.end());
    return out;
}

}  // namespace tavo::testing
