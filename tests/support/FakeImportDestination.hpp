#pragma once

#include "TavoCore/ImportDestination.hpp"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tavo::testing {

// A destination held in memory: it keeps a copy of every delivered file,
// answers reconcile from items it was told it already holds, removes items
// only when their name still matches, and fails at chosen points.
class FakeImportDestination final : public ImportDestination {
public:
    struct Item {
        std::string externalIdentifier;
        std::string filename;
        Bytes contents;
        std::vector<std::string> companionFilenames;
    };
    struct Delivery {
        std::filesystem::path fileURL;
        CameraAsset asset;
        DeliveryOptions options;
        DeliveryReceipt receipt;
    };

    explicit FakeImportDestination(ImportDestinationKind kind = ImportDestinationKind{"test.destination"},
                                   std::string displayName = "Test Destination", std::string instanceIdentifier = "default");

    // ---- script ----------------------------------------------------------

    void setAuthorizationState(AuthorizationState state);
    // The state requestAuthorization moves to (default: the current state).
    void setStateAfterRequest(AuthorizationState state);
    void failPrepare(ImportDestinationError error);
    // reconcile answers this match for every asset of that file name.
    void holdAlready(const std::string& filename, DestinationMatch match);
    void failReconcile(ImportDestinationError error);
    void failDelivery(const std::string& filename, ImportDestinationError error);
    // An item already at the destination, as if delivered earlier; remove() finds it.
    void addItem(std::string externalIdentifier, std::string filename);
    // Renames an item, so that a removal finds it mismatched.
    void renameItem(const std::string& externalIdentifier, std::string filename);
    void failRemovalWithCancellation();
    // Removals stop with a PartialRemovalError after removing this many items.
    void failRemovalAfter(std::size_t removedItems);
    void setCompanionIdentifiers(bool reportThem);

    // ---- what happened ---------------------------------------------------

    std::vector<Delivery> deliveries() const;
    std::vector<Item> items() const;
    std::size_t prepareCount() const;
    std::vector<std::vector<DestinationItemReference>> removals() const;

    // ---- ImportDestination -----------------------------------------------

    ImportDestinationKind kind() const override { return kind_; }
    std::string displayName() const override { return displayName_; }
    std::string instanceIdentifier() const override { return instanceIdentifier_; }
    AuthorizationState authorizationState() override;
    AuthorizationState requestAuthorization() override;
    void prepare(std::stop_token stop) override;
    DestinationMatches reconcile(const std::vector<CameraAsset>& assets, const CameraIdentity& camera,
                                 std::stop_token stop) override;
    DeliveryReceipt deliver(const std::filesystem::path& fileURL, const CameraAsset& asset, const DeliveryOptions& options,
                            std::stop_token stop) override;
    RemovalReport remove(const std::vector<DestinationItemReference>& items, std::stop_token stop) override;

private:
    const ImportDestinationKind kind_;
    const std::string displayName_;
    const std::string instanceIdentifier_;

    mutable std::mutex mutex_;
    AuthorizationState state_ = AuthorizationState::notRequired();
    std::optional<AuthorizationState> stateAfterRequest_;
    std::optional<ImportDestinationError> prepareError_;
    std::optional<ImportDestinationError> reconcileError_;
    std::map<std::string, DestinationMatch> heldAlready_;
    std::map<std::string, ImportDestinationError> deliveryErrors_;
    bool cancelRemovals_ = false;
    std::optional<std::size_t> removalsBeforeFailure_;
    bool reportCompanionIdentifiers_ = true;
    std::vector<Item> items_;
    std::vector<Delivery> deliveries_;
    std::vector<std::vector<DestinationItemReference>> removals_;
    std::size_t prepareCount_ = 0;
    std::size_t nextIdentifier_ = 1;
};

}  // namespace tavo::testing
