#pragma once

// A camera card for the pipeline tests: files written once, listed with the
// capture times the camera gives them, served by the fake camera source.

#include "tests/pipeline/PipelineFiles.hpp"
#include "tests/pipeline/PipelineRoad.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavo::testing {

struct CardFile {
    std::string name;
    Date listed;                          // the capture time the camera lists
    std::optional<Date> recorded;         // the capture time inside the file, if any
    std::function<void(const fs::path&)> write;
};

// A connected camera whose one folder, the day `day`, lists `card` with the
// capture times the camera gives them, then `undated` with none. Each file is
// written once into `made` and served from there.
inline std::shared_ptr<FakeCameraSource> cameraWithCard(const fs::path& made, DayKey day, const std::vector<CardFile>& card,
                                                 const std::vector<CardFile>& undated = {},
                                                 const CameraConfiguration& camera = makeCameraConfiguration()) {
    auto source = std::make_shared<FakeCameraSource>(camera);
    const AssetGroup group = makeDayGroup(day, static_cast<std::int64_t>(card.size() + undated.size()), Calendar::current());
    std::vector<CameraAsset> assets;
    const auto list = [&](const CardFile& file, std::optional<Date> listed) {
        const fs::path written = made / file.name;
        if (!fs::exists(written)) file.write(written);
        const Bytes bytes = contentsOf(written);
        assets.push_back(CameraAsset(CameraAsset::ID{group.id.rawValue + "/" + file.name}, group.id, file.name,
                                     static_cast<std::int64_t>(bytes.size()), listed, std::nullopt));
        source->setContents(assets.back().id, bytes);
    };
    for (const CardFile& file : card) list(file, file.listed);
    for (const CardFile& file : undated) list(file, std::nullopt);
    source->addGroup(group, assets);
    source->connect(CameraEndpoint::network("192.0.2.10"), {});
    return source;
}

}  // namespace tavo::testing
