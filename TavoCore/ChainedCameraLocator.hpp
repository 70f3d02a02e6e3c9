#pragma once

#include "TavoCore/CameraLocator.hpp"

#include <memory>
#include <vector>

namespace tavo {

// Asks its locators one at a time, in list order: the first endpoint found is
// the answer; a locator that fails ends the chain with its error, unchanged.
// Adds no error and no log line of its own.
class ChainedCameraLocator final : public CameraLocator {
public:
    explicit ChainedCameraLocator(std::vector<std::shared_ptr<CameraLocator>> locators) : locators(std::move(locators)) {}

    std::optional<CameraEndpoint> locate(const MACAddress& address, const std::optional<CameraEndpoint>& lastKnown,
                                         std::stop_token stop) override {
        for (const auto& locator : locators) {
            if (auto endpoint = locator->locate(address, lastKnown, stop)) return endpoint;
        }
        return std::nullopt;
    }

    std::vector<std::shared_ptr<CameraLocator>> locators;
};

}  // namespace tavo
