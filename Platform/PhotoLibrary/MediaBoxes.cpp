#include "Platform/PhotoLibrary/MediaBoxes.hpp"

#include "Platform/PhotoLibrary/HeifItems.hpp"
#include "Platform/PhotoLibrary/MediaBoxReader.hpp"
#include "Platform/PhotoLibrary/MovieHeader.hpp"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace tavo {

namespace {

constexpr std::uint32_t fourCC(std::string_view name) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(name[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(name[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(name[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(name[3]));
}

bool isOneOf(std::uint64_t brand, std::initializer_list<std::string_view> names) {
    return std::any_of(names.begin(), names.end(), [&](std::string_view name) { return brand == fourCC(name); });
}

// The brands of a file type box: its major brand and up to 64 compatible ones.
std::vector<std::uint64_t> brandsOf(MediaBoxReader& reader, const MediaBox& ftyp) {
    std::vector<std::uint64_t> brands;
    for (std::uint64_t at = ftyp.bodyStart; at + 4 <= ftyp.end && brands.size() < 65; at += (at == ftyp.bodyStart ? 8 : 4)) {
        const auto brand = reader.number(at, ftyp.end, 4);
        if (!brand) break;
        brands.push_back(*brand);
    }
    return brands;
}

// What the file type says: RAW and JPEG XL containers first (a CR3 carries
// a movie, a JPEG XL may name HEIF brands), then HEIF, then any movie.
MediaBoxes::Kind kindOf(const std::vector<std::uint64_t>& brands) {
    const auto any = [&](std::initializer_list<std::string_view> names) {
        return std::any_of(brands.begin(), brands.end(), [&](std::uint64_t b) { return isOneOf(b, names); });
    };
    if (any({"crx ", "jxl "})) return MediaBoxes::Kind::other;
    if (any({"mif1", "mif2", "msf1", "heic", "heix", "heim", "heis", "hevc", "hevx", "avif", "avis"})) {
        return MediaBoxes::Kind::heif;
    }
    return MediaBoxes::Kind::movie;
}

// Older QuickTime movies start with one of these atoms instead of 'ftyp'.
bool isQuickTimeLeadingBox(const MediaBox& box) {
    return box.is("moov") || box.is("mdat") || box.is("free") || box.is("skip") || box.is("wide") || box.is("pnot");
}

MediaBoxes read(MediaBoxReader& reader) {
    MediaBoxes result;
    std::optional<MediaBox> moov;
    std::optional<MediaBox> meta;
    bool first = true;
    reader.forEachBox(0, reader.fileSize(), [&](const MediaBox& box) {
        if (first) {
            first = false;
            if (box.is("ftyp")) {
                result.kind = kindOf(brandsOf(reader, box));
            } else if (isQuickTimeLeadingBox(box)) {
                result.kind = MediaBoxes::Kind::movie;
            } else {
                return false;  // a signature box (JPEG XL, JPEG 2000) or no file of ours
            }
        }
        if (box.is("moov") && !moov) moov = box;
        if (box.is("meta") && !meta) meta = box;
        // A movie's 'moov' may follow its media data; a HEIF's 'meta' comes first.
        return result.kind == MediaBoxes::Kind::movie ? !moov : !meta;
    });
    if (result.kind == MediaBoxes::Kind::movie && moov) {
        const MovieHeader header = readMovieHeader(reader, *moov);
        result.movieCreatedSince1904 = header.createdSince1904;
        result.pixelWidth = header.width;
        result.pixelHeight = header.height;
    }
    if (result.kind == MediaBoxes::Kind::heif && meta) {
        HeifItems items = readHeifItems(reader, *meta);
        result.pixelWidth = items.width;
        result.pixelHeight = items.height;
        result.exif = std::move(items.exif);
    }
    result.cutShort = reader.exhausted();
    result.cost = reader.cost();
    return result;
}

}  // namespace

MediaBoxes readMediaBoxes(int fd, std::uint64_t fileSize) {
    MediaBoxReader reader(fd, fileSize);
    return read(reader);
}

}  // namespace tavo
