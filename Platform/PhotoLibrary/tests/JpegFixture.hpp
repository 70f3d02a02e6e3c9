#pragma once

// Small real JPEG files for tests: a mid-grey baseline image of any size,
// with EXIF capture dates written into it by exiv2.

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tavo::testing {

// A baseline greyscale JPEG of `width` × `height` pixels. Every 8×8 block has
// a zero DC difference and no AC coefficients, so one Huffman code of one bit
// per table codes the whole scan.
inline void writeGreyJpeg(const std::filesystem::path& file, std::uint16_t width, std::uint16_t height) {
    std::vector<std::uint8_t> b = {0xFF, 0xD8};
    const auto segment = [&b](std::uint8_t marker, const std::vector<std::uint8_t>& body) {
        b.push_back(0xFF);
        b.push_back(marker);
        const auto length = static_cast<std::uint16_t>(body.size() + 2);
        b.push_back(static_cast<std::uint8_t>(length >> 8));
        b.push_back(static_cast<std::uint8_t>(length & 0xFF));
        b.insert(b.end(), body.begin(), body.end());
    };
    std::vector<std::uint8_t> quantisation(65, 1);
    quantisation[0] = 0x00;
    segment(0xDB, quantisation);
    segment(0xC0, {8, static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height & 0xFF),
                   static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width & 0xFF), 1, 1, 0x11, 0});
    std::vector<std::uint8_t> dc(17, 0);
    dc[0] = 0x00;
    dc[1] = 1;
    dc.push_back(0x00);  // the one symbol: difference category 0
    segment(0xC4, dc);
    std::vector<std::uint8_t> ac(17, 0);
    ac[0] = 0x10;
    ac[1] = 1;
    ac.push_back(0x00);  // the one symbol: end of block
    segment(0xC4, ac);
    segment(0xDA, {1, 1, 0x00, 0, 63, 0});
    const std::size_t blocks = static_cast<std::size_t>((width + 7) / 8) * static_cast<std::size_t>((height + 7) / 8);
    const std::size_t bits = blocks * 2;
    std::vector<std::uint8_t> scan((bits + 7) / 8, 0x00);
    if (bits % 8 != 0) scan.back() = static_cast<std::uint8_t>(0xFF >> (bits % 8));
    b.insert(b.end(), scan.begin(), scan.end());
    b.push_back(0xFF);
    b.push_back(0xD9);
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Writes the capture date ("YYYY:MM:DD HH:MM:SS") and, when given, its offset
// ("+02:00") into the file's EXIF.
inline void writeExifCaptureDate(const std::filesystem::path& file, const std::string& dateTime,
                                 const std::string& offset = {}) {
    auto image = Exiv2::ImageFactory::open(file.string());
    image->readMetadata();
    Exiv2::ExifData exif = image->exifData();
    exif["Exif.Photo.DateTimeOriginal"] = dateTime;
    if (!offset.empty()) exif["Exif.Photo.OffsetTimeOriginal"] = offset;
    image->setExifData(exif);
    image->writeMetadata();
}

inline void writeCameraJpeg(const std::filesystem::path& file, std::uint16_t width, std::uint16_t height,
                            const std::string& dateTime, const std::string& offset = {}) {
    writeGreyJpeg(file, width, height);
    writeExifCaptureDate(file, dateTime, offset);
}

}  // namespace tavo::testing
