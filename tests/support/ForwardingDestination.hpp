/*
 * Header-only base class for test wrappers. Each override calls the same member of inner_ with the
 * same arguments and returns its result unchanged, so a wrapper with nothing overridden behaves
 * like the inner destination, including any exception it throws. Derived classes keep the
 * forwarding for the calls they leave alone.
 */
#pragma once

#include "TavoCore/ImportDestination.hpp"

#include <memory>
#include <utility>

namespace tavo::testing {

// A destination that hands every call to another, as a wrapper around a
// destination is written; a test derives from it and overrides only the
// calls it watches.
class ForwardingDestination : public ImportDestination {
public:
    // inner must not be null, because every call dereferences it without a check.
    explicit ForwardingDestination(std::shared_ptr<ImportDestination> inner) : inner_(std::move(inner)) {}

    ImportDestinationKind kind() const override { return inner_->kind(); }
    std::string displayName() const override { return inner_->displayName(); }
    std::string instanceIdentifier() const override { return inner_->instanceIdentifier(); }
    std::string removalNote() const override { return inner_->removalNote(); }
    AuthorizationState authorizationState() override { return inner_->authorizationState(); }
    AuthorizationState requestAuthorization() override { return inner_->requestAuthorization(); }
    // The stop token is handed on as is, so a stop requested on the caller's source also reaches
    // the inner call.
    void prepare(std::stop_token stop) override { inner_->prepare(stop); }
    DestinationMatches reconcile(const std::vector<CameraAsset>& assets, const CameraIdentity& camera,
                                 std::stop_token stop) override {
        return inner_->reconcile(assets, camera, stop);
    }
    DeliveryReceipt deliver(const std::filesystem::path& fileURL, const CameraAsset& asset, const DeliveryOptions& options,
                            std::stop_token stop) override {
        return inner_->deliver(fileURL, asset, options, stop);
    }
    RemovalReport remove(const std::vector<DestinationItemReference>& items, std::stop_token stop) override {
        return inner_->remove(items, stop);
    }

private:
    // Shared ownership keeps the inner destination alive as long as the wrapper, even after the
    // test drops its own pointer.
    std::shared_ptr<ImportDestination> inner_;
};

}  // namespace tavo::testing
