#include "Platform/PhotoLibrary/MovieHeader.hpp"

namespace tavo {

namespace {

// Version 0 writes 32-bit times, version 1 64-bit ones; both start right
// after the version and flags.
std::optional<std::uint64_t> creationTime(MediaBoxReader& reader, const MediaBox& mvhd) {
    const auto version = reader.number(mvhd.bodyStart, mvhd.end, 1);
    if (version == 0u) return reader.number(mvhd.bodyStart + 4, mvhd.end, 4);
    if (version == 1u) return reader.number(mvhd.bodyStart + 4, mvhd.end, 8);
    return std::nullopt;
}

struct TrackSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// A track header ends in its width and height, 16.16 fixed point, after the
// times (wider in version 1), the fixed fields and the matrix.
TrackSize trackSize(MediaBoxReader& reader, const MediaBox& tkhd) {
    const auto version = reader.number(tkhd.bodyStart, tkhd.end, 1);
    if (version != 0u && version != 1u) return {};
    const std::uint64_t at = tkhd.bodyStart + (version == 1u ? 88 : 76);
    const auto width = reader.number(at, tkhd.end, 4);
    const auto height = reader.number(at + 4, tkhd.end, 4);
    if (!width || !height) return {};
    return {static_cast<std::int64_t>(*width >> 16), static_cast<std::int64_t>(*height >> 16)};
}

// Whether a 'mdia' box's handler says video.
bool isVideoMedia(MediaBoxReader& reader, const MediaBox& mdia) {
    const auto handler = reader.find(mdia.bodyStart, mdia.end, "hdlr");
    if (!handler) return false;
    // Version and flags, then a QuickTime component type, then the handler type.
    return reader.number(handler->bodyStart + 8, handler->end, 4) == 0x76696465u;  // 'vide'
}

}  // namespace

MovieHeader readMovieHeader(MediaBoxReader& reader, const MediaBox& moov) {
    MovieHeader header;
    reader.forEachBox(moov.bodyStart, moov.end, [&](const MediaBox& box) {
        if (box.is("mvhd") && !header.createdSince1904) header.createdSince1904 = creationTime(reader, box);
        if (box.is("trak") && header.width == 0) {
            TrackSize size;
            bool video = false;
            reader.forEachBox(box.bodyStart, box.end, [&](const MediaBox& part) {
                if (part.is("tkhd")) size = trackSize(reader, part);
                if (part.is("mdia")) video = isVideoMedia(reader, part);
                return true;
            });
            if (video && size.width > 0 && size.height > 0) {
                header.width = size.width;
                header.height = size.height;
            }
        }
        return true;
    });
    return header;
}

}  // namespace tavo
