#pragma once

#include <cstdint>
#include <string>

namespace tavo {

enum class PhotoAssetResourceType : std::int64_t { photo = 1, video = 2, audio = 3, alternatePhoto = 4 };

// One file of an asset, as the library lists it.
struct PhotoAssetResource {
    PhotoAssetResourceType type = PhotoAssetResourceType::photo;
    // The name the file had when it was added (or the name the adder gave it).
    std::string originalFilename;
    // The import key the adder gave the file; empty when it gave none.
    std::string importKey = {};

    friend bool operator==(const PhotoAssetResource&, const PhotoAssetResource&) = default;
};

// How one file becomes a resource of a new asset.
struct PhotoAssetResourceCreationOptions {
    // The library takes the file away once the change succeeded, instead of
    // copying it.
    bool shouldMoveFile = false;
    // The resource's name; the file's own name when empty.
    std::string originalFilename;
    // A text by which the adder finds this file again, whatever date the
    // library gives the asset (see PhotoFetchOptions::importKeys). Empty: none.
    std::string importKey = {};

    friend bool operator==(const PhotoAssetResourceCreationOptions&, const PhotoAssetResourceCreationOptions&) = default;
};

}  // namespace tavo
