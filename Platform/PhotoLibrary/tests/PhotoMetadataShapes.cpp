// Writes one camera file of each hostile, damaged and ordinary shape into a
// folder, at a scale (1, 10), for measuring what reading each costs:
//   PhotoMetadataShapes <folder> <scale>

#include "Platform/PhotoLibrary/tests/CameraFileShapes.hpp"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    using namespace tavo::testing;
    // Anything but exactly a folder and a scale exits with status 2 before anything is created or
    // written.
    if (argc != 3) {
        std::cerr << "usage: PhotoMetadataShapes <folder> <scale>\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // Text that is not a number parses as a scale of 0.
    const std::size_t scale = std::strtoul(argv[2], nullptr, 10);
    // Missing parent folders are created too, and an existing folder is reused as it is.
    std::filesystem::create_directories(folder);
    const std::string shot = "2024:05:01 12:00:00", zone = "+02:00";
    const MediaBytes exifTiff = exiv2Tiff(shot, zone);
    // These are the seconds since 1970 of 2024-05-01 10:00:00 UTC, the instant of shot at +02:00;
    // since1904 recounts them for the movie header.
    const auto shot1970 = std::chrono::system_clock::from_time_t(1714557600);
    HeifLayout payloadExif, phone;
    // At scale 1 the payload declares 4 MB less 16384 bytes, and at scale 2 it declares 8 MB less
    // 16384.
    payloadExif.exifItem = joined({MediaBytes{0, 0, 0, 0}, wholePayloadEntriesTiff(shot, zone, (4u << 20) * scale - 16384)});
    // Only the phone layout gets both flags; payloadExif keeps its defaults apart from its Exif
    // item.
    phone.exifMarker = phone.thumbnailFirst = true;
    const std::pair<const char*, MediaBytes> files[] = {
        {"movie-preview.rw2", rw2Raw(quickTimePreview(3 * scale))},
        {"subifd-grid.jpg", jpegOf({exifSegment(subIfdGridTiff(shot, zone, 8 * 1024 * scale)), frameHeader(64, 48)})},
        {"payload-entries.jpg", jpegOf({exifSegment(wholePayloadEntriesTiff(shot, zone, 50'000)), frameHeader(64, 48)})},
        {"payload-entries.arw", wholePayloadEntriesTiff(shot, zone, (4u << 20) * scale)},
        {"payload-entries.orf", wholePayloadEntriesTiff(shot, zone, (1u << 20) * scale, {'I', 'I', 'R', 'O'})},
        {"payload-entries.heic", heifBytes(64, 48, "", "", payloadExif)},
        {"icc-chunks.jpg", iccChunksJpeg(exifTiff, 160 * scale, 65'533)},
        {"ifd-loop.arw", ifdLoopTiff(shot, zone)},
        {"next-ifd-chain.arw", nextIfdChainTiff(shot, zone, 10'000 * scale)},
        {"huge-counts.arw", hugeCountsTiff(shot)},
        {"cut-trailing-moov.mp4", cutTrailingMoovMovie(movieHeader(0, since1904(shot1970)))},
        {"cut-second-app1.jpg", cutSecondApp1Jpeg(exifTiff)},
        {"camera.jpg", jpegOf({exifSegment(exifTiff), frameHeader(6000, 4000)})},
        {"camera.arw", tiffRaw(shot, zone)},
        {"camera.heic", heifBytes(64, 48, shot, zone)},
        {"phone.heic", heifBytes(4032, 3024, shot, zone, phone)},
    };
    for (const auto& [name, bytes] : files) writeBytes(folder / name, bytes);
    // As large as the file, written sparse: 100 MB at the first scale.
    const std::size_t large = (100u << 20) * scale;
    writeBytes(folder / "whole-file-tag.arw", wholeFileTagTiff("2024-05-01T12:00:00+02:00", large, false));
    // The resize runs after the write, so the zeros that extend the file to large bytes (200 MB at
    // scale 2) follow the bytes written.
    std::filesystem::resize_file(folder / "whole-file-tag.arw", large);
    return 0;
}
