#pragma once

#include "TavoCore/CameraAsset.hpp"
#include "TavoCore/CameraIdentity.hpp"

#include "TavoRuntime/Hasher.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

namespace tavo {

// How a staged file is delivered: moved rather than copied, and the staged
// companions (a RAW file's JPEG or HEIF when the pair is one item), in order.
struct DeliveryOptions {
    bool moveFile = false;
    std::vector<std::filesystem::path> companionFileURLs;
    // The camera's files behind those companions, in the same order, for a
    // destination that keeps what the camera said of each file.
    std::vector<CameraAsset> companionAssets = {};
    // The camera these files come from, for a destination that tells one
    // camera's files from another's; absent when the caller does not say.
    std::optional<CameraIdentity> camera = std::nullopt;

    friend bool operator==(const DeliveryOptions&, const DeliveryOptions&) = default;
};

}  // namespace tavo

template <>
struct std::hash<tavo::DeliveryOptions> {
    std::size_t operator()(const tavo::DeliveryOptions& o) const noexcept {
        tavo::Hasher hasher;
        hasher.combineAll(o.moveFile, o.companionFileURLs.size());
        for (const auto& url : o.companionFileURLs) hasher.combine(url.native());
        hasher.combine(o.companionAssets);
        hasher.combine(o.camera);
        return hasher.finalize();
    }
};
