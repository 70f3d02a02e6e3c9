#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tavo {

// How far a walk of a file's boxes goes before it calls the file hostile.
// No camera nests boxes more than a dozen levels deep; metadata readers spend
// time and memory that grow with the square of the depth, so the bound is low.
struct MediaBoxLimits {
    int maxDepth = 32;
    std::size_t maxBoxes = 200'000;
};

// What a walk of a box-structured file's headers found: ISO base media files
// (HEIF/HEIC, AVIF, CR3, MP4) and QuickTime movies.
struct MediaBoxWalk {
    enum class Shape {
        notBoxStructured,  // some other format: nothing to say
        sound,             // every box fits its parent and the file, within the limits
        refused,           // nested too deep, too many boxes, or a box cut off or larger than its room
    };
    Shape shape = Shape::notBoxStructured;
    // Why a refused file was refused, as a sentence fragment for a log line.
    std::string refusal;
    // The creation time of the movie header ('mvhd' in a top-level 'moov'),
    // in seconds since 1904-01-01 00:00:00 UTC as written (versions 0 and 1).
    std::optional<std::uint64_t> movieCreatedSince1904;
};

// Walks the box headers of `file` without reading any box's contents beyond
// what telling a child box from data needs. Boxes whose contents are boxes are
// followed whatever their type, so a chain of unknown boxes counts too. Never
// throws; a file that cannot be read is not box-structured.
MediaBoxWalk walkMediaBoxes(const std::filesystem::path& file, MediaBoxLimits limits = {});

}  // namespace tavo
