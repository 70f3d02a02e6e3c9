#pragma once

#include "TavoCore/AuthorizationState.hpp"
#include "TavoCore/CameraAsset.hpp"
#include "TavoCore/CameraIdentity.hpp"
#include "TavoCore/DeliveryOptions.hpp"
#include "TavoCore/DeliveryReceipt.hpp"
#include "TavoCore/DestinationItemReference.hpp"
#include "TavoCore/DestinationMatch.hpp"
#include "TavoCore/ImportDestinationError.hpp"
#include "TavoCore/ImportDestinationKind.hpp"
#include "TavoCore/RemovalReport.hpp"

#include <filesystem>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavo {

// Matches of assets already at a destination, keyed by the raw text of the
// asset's id.
using DestinationMatches = std::unordered_map<std::string, DestinationMatch>;

// One working destination. Implementations run their operations one at a time
// on their own executor; callers block on them from worker threads. Failures
// are thrown as ImportDestinationError.
class ImportDestination {
public:
    virtual ~ImportDestination() = default;

    virtual ImportDestinationKind kind() const = 0;
    virtual std::string displayName() const = 0;
    // Tells this destination apart from others of its kind. By default "default".
    virtual std::string instanceIdentifier() const;
    // A sentence on what removing items does here.
    virtual std::string removalNote() const;

    // The current state, without asking the user. Never fails. By default notRequired.
    virtual AuthorizationState authorizationState();
    // The state after asking the user where needed. Never fails. By default notRequired.
    virtual AuthorizationState requestAuthorization();

    // Readies the destination to take files for a run.
    virtual void prepare(std::stop_token stop) = 0;

    // Which of `assets`, all from `camera`, the destination already holds. The
    // camera is part of the one entry point so that a destination which tells
    // one camera's files from another's always learns it, whatever wraps it.
    // By default none.
    virtual DestinationMatches reconcile(const std::vector<CameraAsset>& assets, const CameraIdentity& camera,
                                         std::stop_token stop);

    virtual DeliveryReceipt deliver(const std::filesystem::path& fileURL, const CameraAsset& asset,
                                    const DeliveryOptions& options, std::stop_token stop) = 0;

    // By default: unsupportedOperation("removing items").
    virtual RemovalReport remove(const std::vector<DestinationItemReference>& items, std::stop_token stop);

    // The destination key: kind + "|" + instance identifier, nothing escaped.
    // It keys ledger rows, scan states and runs.
    std::string ledgerKey() const { return kind().rawValue + "|" + instanceIdentifier(); }
};

}  // namespace tavo
