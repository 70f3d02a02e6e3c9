#pragma once

#include "Platform/PhotoLibrary/PhotoLibrary.hpp"

#include "TavoCore/ImportDestination.hpp"

#include "TavoRuntime/Clock.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

namespace tavo {

// The user's photo library as an import destination. It keeps nothing of its
// own: every operation asks the library afresh. Operations take turns; an
// operation waiting for the library's answer (the user's decision, a change
// being applied) gives up its turn meanwhile, so others can run.
class PhotosLibraryDestination final : public ImportDestination {
public:
    // `library` is the user's one photo library; `clock` dates receipts.
    explicit PhotosLibraryDestination(std::shared_ptr<PhotoLibrary> library, std::shared_ptr<Clock> clock = Clock::system());

    ImportDestinationKind kind() const override;
    std::string displayName() const override;
    std::string instanceIdentifier() const override { return "default"; }
    std::string removalNote() const override;

    AuthorizationState authorizationState() override;
    AuthorizationState requestAuthorization() override;
    void prepare(std::stop_token stop) override;
    DestinationMatches reconcile(const std::vector<CameraAsset>& assets, const CameraIdentity& camera,
                                 std::stop_token stop) override;
    DeliveryReceipt deliver(const std::filesystem::path& fileURL, const CameraAsset& asset, const DeliveryOptions& options,
                            std::stop_token stop) override;
    RemovalReport remove(const std::vector<DestinationItemReference>& items, std::stop_token stop) override;

    // The library's status in the destination's terms; unknown values count as denied.
    static AuthorizationState mapStatus(PhotoAuthorizationStatus status);

private:
    using Turn = std::unique_lock<std::mutex>;

    // Null when `stop` came before the library's answer.
    std::optional<AuthorizationState> requestAuthorization(Turn& turn, std::stop_token stop);
    // Runs one change block and waits, off turn, for the library's answer.
    std::optional<PhotoLibraryError> performChanges(Turn& turn, PhotoLibrary::ChangeBlock block);

    std::shared_ptr<PhotoLibrary> library_;
    std::shared_ptr<Clock> clock_;
    std::mutex turn_;
};

}  // namespace tavo
