/*
 * Implements the in-memory destination. The script setters store answers and failures, and the
 * ImportDestination overrides consult them. The overrides record what happened in items_,
 * deliveries_, removals_ and prepareCount_, which the getters return as copies. Every member that
 * touches this state takes the one mutex, so worker threads of the code under test and the test
 * itself can use the fake at the same time. Items come from both addItem and successful deliver
 * calls, and remove works on that one shared list.
 */
#include "tests/support/FakeImportDestination.hpp"

#include "TavoCore/PartialRemovalError.hpp"

#include "TavoRuntime/Date.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace tavo::testing {

namespace {

// Reads the whole file as raw bytes. A file that cannot be opened becomes a deliveryFailed error
// under the given name, which is the asset's name for the main file and the companion's own name
// for companions.
Bytes readFile(const std::filesystem::path& file, const std::string& filename) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ImportDestinationError::deliveryFailed(filename, "the staged file " + file.string() + " cannot be read");
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

FakeImportDestination::FakeImportDestination(ImportDestinationKind kind, std::string displayName, std::string instanceIdentifier)
    : kind_(std::move(kind)), displayName_(std::move(displayName)), instanceIdentifier_(std::move(instanceIdentifier)) {}

void FakeImportDestination::setAuthorizationState(AuthorizationState state) {
    std::lock_guard lock(mutex_);
    state_ = std::move(state);
}

void FakeImportDestination::setStateAfterRequest(AuthorizationState state) {
    std::lock_guard lock(mutex_);
    stateAfterRequest_ = std::move(state);
}

void FakeImportDestination::failPrepare(ImportDestinationError error) {
    std::lock_guard lock(mutex_);
    prepareError_ = std::move(error);
}

void FakeImportDestination::holdAlready(const std::string& filename, DestinationMatch match) {
    std::lock_guard lock(mutex_);
    // A second call for the same file name replaces the earlier match rather than adding one.
    heldAlready_.insert_or_assign(filename, std::move(match));
}

void FakeImportDestination::failReconcile(ImportDestinationError error) {
    std::lock_guard lock(mutex_);
    reconcileError_ = std::move(error);
}

void FakeImportDestination::failDelivery(const std::string& filename, ImportDestinationError error) {
    std::lock_guard lock(mutex_);
    deliveryErrors_.insert_or_assign(filename, std::move(error));
}

void FakeImportDestination::addItem(std::string externalIdentifier, std::string filename) {
    std::lock_guard lock(mutex_);
    items_.push_back(Item{std::move(externalIdentifier), std::move(filename), {}, {}});
}

void FakeImportDestination::renameItem(const std::string& externalIdentifier, std::string filename) {
    std::lock_guard lock(mutex_);
    // Every item with that identifier is renamed; if none has it, nothing changes and no error is
    // raised.
    for (auto& item : items_) {
        if (item.externalIdentifier == externalIdentifier) item.filename = filename;
    }
}

void FakeImportDestination::failRemovalWithCancellation() {
    std::lock_guard lock(mutex_);
    cancelRemovals_ = true;
}

void FakeImportDestination::failRemovalAfter(std::size_t removedItems) {
    std::lock_guard lock(mutex_);
    // The limit is compared with the removed count of each remove call's own report, so it applies
    // afresh to every call rather than across calls.
    removalsBeforeFailure_ = removedItems;
}

void FakeImportDestination::setCompanionIdentifiers(bool reportThem) {
    std::lock_guard lock(mutex_);
    reportCompanionIdentifiers_ = reportThem;
}

std::vector<FakeImportDestination::Delivery> FakeImportDestination::deliveries() const {
    std::lock_guard lock(mutex_);
    return deliveries_;
}

std::vector<FakeImportDestination::Item> FakeImportDestination::items() const {
    std::lock_guard lock(mutex_);
    return items_;
}

std::size_t FakeImportDestination::prepareCount() const {
    std::lock_guard lock(mutex_);
    return prepareCount_;
}

std::vector<std::vector<DestinationItemReference>> FakeImportDestination::removals() const {
    std::lock_guard lock(mutex_);
    return removals_;
}

AuthorizationState FakeImportDestination::authorizationState() {
    std::lock_guard lock(mutex_);
    return state_;
}

AuthorizationState FakeImportDestination::requestAuthorization() {
    std::lock_guard lock(mutex_);
    // With no scripted state, this returns the current state unchanged, as the header's default
    // describes.
    if (stateAfterRequest_) state_ = *stateAfterRequest_;
    return state_;
}

void FakeImportDestination::prepare(std::stop_token) {
    std::lock_guard lock(mutex_);
    // The count rises before the error check, so prepare calls that throw are counted too.
    ++prepareCount_;
    if (prepareError_) throw *prepareError_;
}

DestinationMatches FakeImportDestination::reconcile(const std::vector<CameraAsset>& assets, const CameraIdentity&,
                                                    std::stop_token) {
    std::lock_guard lock(mutex_);
    if (reconcileError_) throw *reconcileError_;
    DestinationMatches matches;
    for (const auto& asset : assets) {
        // Matching is by file name only, so every asset sharing a held name gets the same match,
        // keyed by its id's rawValue. Assets with no held name are left out of the result.
        if (auto held = heldAlready_.find(asset.filename); held != heldAlready_.end()) {
            matches.insert_or_assign(asset.id.rawValue, held->second);
        }
    }
    return matches;
}

DeliveryReceipt FakeImportDestination::deliver(const std::filesystem::path& fileURL, const CameraAsset& asset,
                                               const DeliveryOptions& options, std::stop_token) {
    std::lock_guard lock(mutex_);
    // A scripted delivery failure throws before any file is read or any identifier is taken, so
    // nextIdentifier_ does not advance.
    if (auto error = deliveryErrors_.find(asset.filename); error != deliveryErrors_.end()) throw error->second;

    // Identifiers count up as "fake-1", "fake-2" and so on. The counter advances before the read,
    // so an unreadable staged file still uses up a number.
    Item item{"fake-" + std::to_string(nextIdentifier_++), asset.filename, readFile(fileURL, asset.filename), {}};
    DeliveryReceipt receipt{kind_, item.externalIdentifier, {}, systemNow()};
    // Each companion is read only to check that it can be; its bytes are dropped. With companion
    // identifiers reported, item "fake-3" with two companions yields "fake-3-c0" and "fake-3-c1".
    for (std::size_t i = 0; i < options.companionFileURLs.size(); ++i) {
        const auto& companion = options.companionFileURLs[i];
        (void)readFile(companion, companion.filename().string());
        item.companionFilenames.push_back(companion.filename().string());
        if (reportCompanionIdentifiers_) receipt.companionIdentifiers.push_back(item.externalIdentifier + "-c" + std::to_string(i));
    }
    // Files are deleted only after every read has succeeded, so a failed delivery leaves all
    // staged files in place.
    if (options.moveFile) {
        std::filesystem::remove(fileURL);
        for (const auto& companion : options.companionFileURLs) std::filesystem::remove(companion);
    }
    items_.push_back(item);
    deliveries_.push_back(Delivery{fileURL, asset, options, receipt});
    return receipt;
}

RemovalReport FakeImportDestination::remove(const std::vector<DestinationItemReference>& references, std::stop_token) {
    std::lock_guard lock(mutex_);
    removals_.push_back(references);
    // The request is logged before the cancellation check, so removals() shows cancelled calls as
    // well.
    if (cancelRemovals_) throw ImportDestinationError::removalCancelled();
    RemovalReport report;
    for (const auto& reference : references) {
        const auto found = std::find_if(items_.begin(), items_.end(), [&](const Item& item) {
            return item.externalIdentifier == reference.externalIdentifier;
        });
        if (found == items_.end()) {
            report.missing.push_back(reference);
        } else if (found->filename != reference.expectedFilename) {
            report.mismatched.push_back(reference);
        } else {
            // With failRemovalAfter(2) and three matching references, two items are erased and the
            // third throws a PartialRemovalError holding the report so far. Missing and mismatched
            // references do not count toward the limit.
            if (removalsBeforeFailure_ && report.removed.size() == *removalsBeforeFailure_) {
                throw PartialRemovalError("The destination stopped answering.", report);
            }
            items_.erase(found);
            report.removed.push_back(reference);
        }
    }
    return report;
}

}  // namespace tavo::testing
