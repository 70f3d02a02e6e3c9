#pragma once

#include "TavoCore/DestinationConfiguration.hpp"
#include "TavoCore/ImportDestination.hpp"

#include <string>

namespace tavo {

// Stands in for a destination that could not be built, so that every run
// against it fails with the reason and its access state reports it. Holds
// only fixed values, so it needs no executor of its own.
class UnavailableDestination final : public ImportDestination {
public:
    UnavailableDestination(const DestinationConfiguration& configuration, std::string reason)
        : kind_(configuration.kind), displayName_(configuration.displayName), reason_(std::move(reason)) {}

    ImportDestinationKind kind() const override { return kind_; }
    std::string displayName() const override { return displayName_; }
    std::string instanceIdentifier() const override { return "unavailable"; }
    const std::string& reason() const { return reason_; }

    AuthorizationState authorizationState() override { return AuthorizationState::unavailable(reason_); }
    AuthorizationState requestAuthorization() override { return AuthorizationState::unavailable(reason_); }

    void prepare(std::stop_token) override { throw ImportDestinationError::unavailable(reason_); }

    // The file is left where it is.
    DeliveryReceipt deliver(const std::filesystem::path&, const CameraAsset&, const DeliveryOptions&, std::stop_token) override {
        throw ImportDestinationError::unavailable(reason_);
    }

private:
    ImportDestinationKind kind_;
    std::string displayName_;
    std::string reason_;
};

}  // namespace tavo
