/*
 * Adapts the platform photo library to the import destination interface. It asks for read-write
 * access, reconciles camera assets against what the library already holds, adds files as new
 * assets tagged with import keys, and removes assets after checking their names. Each public
 * operation holds the object's turn for its whole run. When it must wait for a library handler, it
 * releases the turn around the wait through HandlerAnswer and takes it back before going on.
 * reconcile reads items by date window and by key, then hands both sets to matchLibraryItems;
 * deliver and remove go through performChanges.
 */
#include "PhotosDestination/PhotosLibraryDestination.hpp"

#include "PhotosDestination/HandlerAnswer.hpp"
#include "PhotosDestination/LibraryMatching.hpp"
#include "PhotosDestination/PhotosDateText.hpp"
#include "PhotosDestination/PhotosDestinationLog.hpp"
#include "TavoCore/ImportKey.hpp"
#include "PhotosDestination/PhotosTexts.hpp"

#include "TavoLogging/AppLogger.hpp"
#include "TavoLogging/Duration.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <fmt/ranges.h>

#include <algorithm>
#include <chrono>
#include <unordered_map>

namespace tavo {

namespace {

using Monotonic = std::chrono::steady_clock;

// The answer a change's completion handler gives: nullopt on success.
struct ChangeOutcome {
    // On failure this always holds an error: the library's own, or a generic one if it gave none.
    std::optional<PhotoLibraryError> error;
};

// Turns the library's optional error into a definite one, so a failed change is never reported
// without a reason.
PhotoLibraryError errorOrGeneric(std::optional<PhotoLibraryError> error) {
    if (error) return *error;
    // A failure always comes with an error; should one not, say so plainly.
    return PhotoLibraryError{std::string(PhotoLibraryError::photosErrorDomain), 0, "The photo library gave no reason."};
}

// Names a state for log lines.
std::string caseName(const AuthorizationState& state) { return state.description(); }

}  // namespace

PhotosLibraryDestination::PhotosLibraryDestination(std::shared_ptr<PhotoLibrary> library, std::shared_ptr<Clock> clock)
    : library_(std::move(library)), clock_(std::move(clock)) {}

ImportDestinationKind PhotosLibraryDestination::kind() const { return ImportDestinationKind{std::string(photos::kind)}; }

std::string PhotosLibraryDestination::displayName() const { return std::string(photos::displayName); }

std::string PhotosLibraryDestination::removalNote() const {
    return displayName() + " will ask you to confirm the exact number before removing.";
}

// The five library statuses map to four states; restricted and denied both become denied.
AuthorizationState PhotosLibraryDestination::mapStatus(PhotoAuthorizationStatus status) {
    switch (status) {
        case PhotoAuthorizationStatus::notDetermined: return AuthorizationState::notDetermined();
        case PhotoAuthorizationStatus::restricted: return AuthorizationState::denied();
        case PhotoAuthorizationStatus::denied: return AuthorizationState::denied();
        case PhotoAuthorizationStatus::authorized: return AuthorizationState::authorized();
        case PhotoAuthorizationStatus::limited: return AuthorizationState::limited();
    }
    // Reached only for a value outside the listed enumerators, which then counts as denied.
    return AuthorizationState::denied();
}

AuthorizationState PhotosLibraryDestination::authorizationState() {
    Turn turn(turn_);
    // Reads the current status without asking the user anything.
    const AuthorizationState state = mapStatus(library_->authorizationStatus(PhotoAccessLevel::readWrite));
    TAVO_LOG_DEBUG(photosLog(), "authorizationState()", "Photos authorization is " + caseName(state));
    return state;
}

AuthorizationState PhotosLibraryDestination::requestAuthorization() {
    Turn turn(turn_);
    // Without a stop token the wait ends only with the answer.
    return *requestAuthorization(turn, {});
}

std::optional<AuthorizationState> PhotosLibraryDestination::requestAuthorization(Turn& turn, std::stop_token stop) {
    // Read before asking, so the log can tell a fresh answer from a repeat of an earlier decision.
    const PhotoAuthorizationStatus before = library_->authorizationStatus(PhotoAccessLevel::readWrite);
    // Shared by the handler and this frame, so a handler that runs after a stopped wait still
    // finds a live object; its answer is then dropped.
    auto answer = std::make_shared<HandlerAnswer<PhotoAuthorizationStatus>>();
    library_->requestAuthorization(PhotoAccessLevel::readWrite,
                                   [answer](PhotoAuthorizationStatus status) { answer->resume(status); });
    // The turn is released while the question is open, so other operations on this object are not
    // held up by the user. It is taken back before the answer is used.
    turn.unlock();
    const std::optional<PhotoAuthorizationStatus> after = answer->wait(stop);
    turn.lock();
    // Stopped before an answer arrived: returns nullopt with the turn held again.
    if (!after) return std::nullopt;
    const AuthorizationState state = mapStatus(*after);
    // Logged at notice level only when access was undecided beforehand, which is when the user was
    // actually asked.
    if (before == PhotoAuthorizationStatus::notDetermined) {
        TAVO_LOG_NOTICE(photosLog(), "requestAuthorization()", std::string(photos::askedPrefix) + caseName(state));
    } else {
        TAVO_LOG_DEBUG(photosLog(), "requestAuthorization()", "Photos authorization requested; already " + caseName(state));
    }
    return state;
}

void PhotosLibraryDestination::prepare(std::stop_token stop) {
    Turn turn(turn_);
    // Waits on the stop token, so a cancelled import does not hang on an unanswered question.
    const std::optional<AuthorizationState> answered = requestAuthorization(turn, stop);
    if (!answered) {
        // The import was stopped (a cancel, a quit) while the question was
        // open: nobody waits for the answer any more. Access is still undecided.
        TAVO_LOG_NOTICE(photosLog(), "prepare()", "Stopped waiting for the Photos library access answer: the import was stopped");
        throw ImportDestinationError::notAuthorized(std::string(photos::notDeterminedText));
    }
    const AuthorizationState state = *answered;
    switch (state.caseOf()) {
        case AuthorizationState::Case::authorized:
        case AuthorizationState::Case::limited:
        // mapStatus never yields notRequired, but the case is still accepted as ready.
        case AuthorizationState::Case::notRequired:
            TAVO_LOG_INFO(photosLog(), "prepare()", "Photos library ready");
            return;
        // An answer that still leaves access undecided stops the import like a denial, with its
        // own text.
        case AuthorizationState::Case::notDetermined:
            TAVO_LOG_ERROR(photosLog(), "prepare()", "Photos library access has not been decided; the import cannot proceed");
            throw ImportDestinationError::notAuthorized(std::string(photos::notDeterminedText));
        case AuthorizationState::Case::denied:
            TAVO_LOG_ERROR(photosLog(), "prepare()", "Photos library access is denied; the import cannot proceed");
            throw ImportDestinationError::notAuthorized(std::string(photos::deniedText));
        // mapStatus never yields this case either; if it occurs, its reason is both logged and
        // thrown.
        case AuthorizationState::Case::unavailable:
            TAVO_LOG_ERROR(photosLog(), "prepare()", "Photos library is unavailable: " + state.reason());
            throw ImportDestinationError::unavailable(state.reason());
    }
}

namespace {

// Reads an asset and its resources into a LibraryItem. Resource names are upper-cased for
// case-blind lookup. A resource with an empty import key adds a name but no key, so the two lists
// need not line up.
LibraryItem readLibraryItem(PhotoLibrary& library, const PhotoAsset& asset) {
    LibraryItem item{asset.localIdentifier, asset.creationDate, asset.pixelWidth, asset.pixelHeight,
                     asset.mediaType == PhotoAssetMediaType::video, {}};
    for (const PhotoAssetResource& resource : library.assetResources(asset)) {
        item.filenames.push_back(uppercased(resource.originalFilename));
        if (!resource.importKey.empty()) item.importKeys.push_back(resource.importKey);
    }
    return item;
}

}  // namespace

DestinationMatches PhotosLibraryDestination::reconcile(const std::vector<CameraAsset>& assets, const CameraIdentity& camera,
                                                       std::stop_token) {
    Turn turn(turn_);
    // Returns an empty result without touching the library.
    if (assets.empty()) {
        TAVO_LOG_INFO(photosLog(), "reconcile(_:)", "Reconcile of 0 assets skipped: none has a capture date to search by");
        return {};
    }
    std::optional<Date> earliest;
    std::optional<Date> latest;
    // Only dated assets shape the window; undated ones can still match by key.
    for (const CameraAsset& asset : assets) {
        if (!asset.captureDate) continue;
        if (!earliest || *asset.captureDate < *earliest) earliest = asset.captureDate;
        if (!latest || *asset.captureDate > *latest) latest = asset.captureDate;
    }

    const auto start = Monotonic::now();
    std::vector<LibraryItem> items;
    if (earliest) {
        TAVO_LOG_INFO(photosLog(), "reconcile(_:)",
                      "Reconciling " + std::to_string(assets.size()) + " assets against Photos: captures from " +
                          logDateDescription(*earliest) + " to " + logDateDescription(*latest) + ", window ±" +
                          std::to_string(kExactMatchWindowHours) + " h");
        // 93 600 s, or 26 h, converted to the library's microsecond durations. For example,
        // captures from 09:00 to 17:00 on one day give a fetch window from 07:00 the day before to
        // 19:00 the day after.
        const auto margin = std::chrono::duration_cast<Microseconds>(std::chrono::duration<double>(kExactMatchWindowSeconds));
        PhotoFetchOptions options;
        // Hidden assets are fetched too, so a file the user hid still counts as present.
        options.includeHiddenAssets = true;
        options.creationDateRange = PhotoCreationDateRange{*earliest - margin, *latest + margin};
        // Without any dated asset no window fetch happens, and `items` stays empty, leaving only
        // the key pass.
        for (const PhotoAsset& asset : library_->fetchAssets(options)) items.push_back(readLibraryItem(*library_, asset));
    } else {
        TAVO_LOG_INFO(photosLog(), "reconcile(_:)",
                      "Reconciling " + std::to_string(assets.size()) +
                          " assets against the files Pictavo added to Photos only: none has a capture date to search by");
    }

    // What we added ourselves from this camera is found by its key, whatever
    // date the library gave it (the file's own, far from the camera's, or the
    // import moment).
    std::vector<std::string> keys;
    // One key per asset, in the same order, since matchLibraryItems pairs keys with assets by
    // index.
    for (const CameraAsset& asset : assets) keys.push_back(importKey(asset, camera));
    PhotoFetchOptions keyed;
    keyed.includeHiddenAssets = true;
    // This fetch is by key alone, with no date range.
    keyed.importKeys = keys;
    std::vector<LibraryItem> keyedItems;
    for (const PhotoAsset& asset : library_->fetchAssets(keyed)) keyedItems.push_back(readLibraryItem(*library_, asset));
    TAVO_LOG_DEBUG(photosLog(), "reconcile(_:)",
                   "Photos holds " + std::to_string(keyedItems.size()) + " items that Pictavo added under the keys of these " +
                       std::to_string(assets.size()) + " assets");
    // This times the library reads only; the later elapsedSince also includes matching.
    const std::string readingTime = elapsedSince(start);

    // userDateDescription renders each matched item's creation date in the detail text the user
    // sees.
    DestinationMatches result = matchLibraryItems(assets, items, userDateDescription, keyedItems, keys);

    std::size_t exact = 0;
    // Every match that is not exact is counted as probable.
    for (const auto& [id, match] : result) exact += match.confidence == DestinationMatch::Confidence::exact ? 1 : 0;
    TAVO_LOG_INFO(photosLog(), "reconcile(_:)",
                  "Photos window held " + std::to_string(items.size()) + " items, read in " + readingTime + "; " +
                      std::to_string(result.size()) + " of " + std::to_string(assets.size()) + " assets matched (" +
                      std::to_string(exact) + " exact, " + std::to_string(result.size() - exact) + " probable) in " +
                      elapsedSince(start));
    // Logs matches in camera order rather than the map's order.
    for (const CameraAsset& asset : assets) {
        const auto found = result.find(asset.id.rawValue);
        if (found == result.end()) continue;
        const DestinationMatch& match = found->second;
        TAVO_LOG_DEBUG(photosLog(), "reconcile(_:)",
                       asset.filename + ": " + (match.confidence == DestinationMatch::Confidence::exact ? "exact" : "probable") +
                           " match " + match.externalIdentifier.value_or("?") + ": " + match.detail);
    }
    return result;
}

// Runs a change block and waits for its completion with the turn released. The wait takes no stop
// token: returning before the library answers would leave unknown whether the change was applied.
std::optional<PhotoLibraryError> PhotosLibraryDestination::performChanges(Turn& turn, PhotoLibrary::ChangeBlock block) {
    auto answer = std::make_shared<HandlerAnswer<ChangeOutcome>>();
    library_->performChanges(std::move(block), [answer](bool success, std::optional<PhotoLibraryError> error) {
        // Success maps to no error; failure maps to the library's error or the generic one.
        answer->resume(ChangeOutcome{success ? std::nullopt : std::optional<PhotoLibraryError>(errorOrGeneric(error))});
    });
    turn.unlock();
    ChangeOutcome outcome = answer->wait();
    // Taken back before the outcome is used, so the caller continues under the turn.
    turn.lock();
    return outcome.error;
}

DeliveryReceipt PhotosLibraryDestination::deliver(const std::filesystem::path& fileURL, const CameraAsset& asset,
                                                  const DeliveryOptions& options, std::stop_token) {
    Turn turn(turn_);
    PhotoAssetResourceType primaryType;
    std::string label;
    // RAW, HEIF and JPEG files go in as photo resources; videos go in as video resources.
    switch (asset.mediaType.caseOf()) {
        case MediaType::Case::rawPhoto:
        case MediaType::Case::heifPhoto:
        case MediaType::Case::jpegPhoto:
            primaryType = PhotoAssetResourceType::photo;
            label = "photo";
            break;
        case MediaType::Case::video:
            primaryType = PhotoAssetResourceType::video;
            label = "video";
            break;
        // Unknown media is refused before anything is sent to the library.
        case MediaType::Case::unknown:
        default:
            TAVO_LOG_ERROR(photosLog(), "deliver(fileURL:asset:options:)",
                           "Cannot deliver " + asset.filename + ": its media type is unknown to Photos");
            throw ImportDestinationError::unsupportedMedia(asset.filename);
    }

    // Written by the change block on the library's thread, read here only
    // after the completion handler answered.
    auto identifierBox = std::make_shared<std::optional<std::string>>();
    const auto start = Monotonic::now();

    std::string companionPart;
    if (!options.companionFileURLs.empty()) {
        std::vector<std::string> names;
        for (const auto& url : options.companionFileURLs) names.push_back(lastPathComponent(url.string()));
        // For example, companions at ".../A.XMP" and ".../A.JPG" give " with 2 alternate (A.XMP,
        // A.JPG)".
        companionPart = " with " + std::to_string(names.size()) + " alternate (" + fmt::format("{}", fmt::join(names, ", ")) + ")";
    }
    TAVO_LOG_INFO(photosLog(), "deliver(fileURL:asset:options:)",
                  "Adding " + asset.filename + " to Photos as " + label + companionPart + ", " +
                      (options.moveFile ? "moving" : "copying") + " from staging");

    // Copied out, so the change block captures values rather than the caller's asset.
    const std::string filename = asset.filename;
    const std::optional<Date> captureDate = asset.captureDate;
    // Keys name the camera; files of a camera not named get none.
    const auto keyOf = [&options](const CameraAsset& file) {
        // Without options.camera every key is empty, and readLibraryItem skips empty keys, so such
        // a file can later be found only by name or date.
        return options.camera ? importKey(file, *options.camera) : std::string();
    };
    const std::string primaryKey = keyOf(asset);
    std::vector<std::string> companionKeys;
    for (std::size_t i = 0; i < options.companionFileURLs.size(); ++i) {
        // A companion with no asset at its index gets an empty key; keys stay index-aligned with
        // the URLs.
        companionKeys.push_back(i < options.companionAssets.size() ? keyOf(options.companionAssets[i]) : std::string());
    }
    // Everything is captured by value because the block runs on the library's thread.
    const auto error = performChanges(turn, [identifierBox, primaryType, fileURL, filename, captureDate, primaryKey,
                                             companionKeys, options](PhotoLibraryChange& change) {
        PhotoAssetCreationRequest& request = change.creationRequestForAsset();
        // A file that records no date of its own (many videos, files of
        // cameras without EXIF) is dated to the shot, never to the import, so
        // that the next run's reconcile, which searches around the capture
        // time, finds it.
        request.setFallbackCreationDate(captureDate);
        // Each file keeps the key of what the camera said of it, so a later
        // reconcile finds it whatever date the library gives the asset.
        request.addResource(primaryType, fileURL, PhotoAssetResourceCreationOptions{options.moveFile, filename, primaryKey});
        // Each companion is added as an alternate photo under its own file name and key.
        for (std::size_t i = 0; i < options.companionFileURLs.size(); ++i) {
            const auto& companion = options.companionFileURLs[i];
            request.addResource(
                PhotoAssetResourceType::alternatePhoto, companion,
                PhotoAssetResourceCreationOptions{options.moveFile, lastPathComponent(companion.string()), companionKeys[i]});
        }
        // The placeholder gives the new asset's identifier; without one, the box stays empty.
        if (const auto placeholder = request.placeholderForCreatedAsset()) *identifierBox = placeholder->localIdentifier;
    });

    // On refusal the file counts as not delivered, with the library's reason.
    if (error) {
        TAVO_LOG_ERROR(photosLog(), "deliver(fileURL:asset:options:)",
                       "Photos refused " + asset.filename + " after " + elapsedSince(start) + ": " + error->localizedDescription);
        throw ImportDestinationError::deliveryFailed(asset.filename, error->localizedDescription);
    }
    // Read only after performChanges returned, when the block has finished writing the box.
    if (*identifierBox) {
        TAVO_LOG_INFO(photosLog(), "deliver(fileURL:asset:options:)",
                      "Photos added " + asset.filename + " as " + **identifierBox + " in " + elapsedSince(start));
    } else {
        TAVO_LOG_WARNING(photosLog(), "deliver(fileURL:asset:options:)",
                         "Photos added " + asset.filename + " in " + elapsedSince(start) +
                             " but gave no identifier; a later review cannot locate it");
    }
    // A receipt is returned even without an identifier; its time comes from the injected clock.
    return DeliveryReceipt{kind(), *identifierBox, {}, clock_->now()};
}

// Deletes only assets that are still present and still carry the expected file name. The rest are
// reported as missing or mismatched and left alone.
RemovalReport PhotosLibraryDestination::remove(const std::vector<DestinationItemReference>& items, std::stop_token) {
    Turn turn(turn_);
    if (items.empty()) {
        TAVO_LOG_DEBUG(photosLog(), "remove(_:)", "Remove called with nothing to remove");
        // Empty input returns an empty report without a library call.
        return RemovalReport{};
    }
    const auto start = Monotonic::now();
    TAVO_LOG_INFO(photosLog(), "remove(_:)",
                  "Looking up " + std::to_string(items.size()) + " items in Photos before removing them");

    std::vector<std::string> identifiers;
    for (const auto& item : items) identifiers.push_back(item.externalIdentifier);
    std::unordered_map<std::string, std::vector<std::string>, TextHash, TextEqual> namesByIdentifier;
    // Identifiers the library no longer knows simply do not appear in the map.
    for (const PhotoAsset& asset : library_->fetchAssetsWithLocalIdentifiers(identifiers)) {
        std::vector<std::string> names;
        for (const auto& resource : library_->assetResources(asset)) names.push_back(uppercased(resource.originalFilename));
        namesByIdentifier.insert_or_assign(asset.localIdentifier, std::move(names));
    }

    RemovalReport report;
    std::vector<DestinationItemReference> verified;
    for (const auto& item : items) {
        const auto found = namesByIdentifier.find(item.externalIdentifier);
        if (found == namesByIdentifier.end()) {
            TAVO_LOG_DEBUG(photosLog(), "remove(_:)",
                           item.expectedFilename + ": " + item.externalIdentifier + " is no longer in Photos");
            report.missing.push_back(item);
            continue;
        }
        // Both sides are upper-cased and compared with textEqual, so "dsc01234.arw" matches
        // "DSC01234.ARW".
        const std::string expected = uppercased(item.expectedFilename);
        const auto& names = found->second;
        const bool carriesName =
            std::any_of(names.begin(), names.end(), [&](const std::string& name) { return textEqual(name, expected); });
        if (carriesName) {
            TAVO_LOG_DEBUG(photosLog(), "remove(_:)",
                           item.expectedFilename + ": found as " + item.externalIdentifier + ", name verified");
            verified.push_back(item);
        } else {
            TAVO_LOG_WARNING(photosLog(), "remove(_:)",
                             item.expectedFilename + ": " + item.externalIdentifier + " is in Photos under " +
                                 (names.empty() ? std::string("no filename") : fmt::format("{}", fmt::join(names, ", "))) + "; left alone");
            report.mismatched.push_back(item);
        }
    }
    TAVO_LOG_INFO(photosLog(), "remove(_:)",
                  "Photos lookup of " + std::to_string(items.size()) + " items: " + std::to_string(verified.size()) +
                      " verified, " + std::to_string(report.missing.size()) + " missing, " +
                      std::to_string(report.mismatched.size()) + " mismatched");
    // With nothing verified the library is never asked, so the user sees no confirmation prompt.
    if (verified.empty()) {
        TAVO_LOG_INFO(photosLog(), "remove(_:)", "Nothing verified to remove; Photos not asked");
        return report;
    }

    TAVO_LOG_INFO(photosLog(), "remove(_:)",
                  "Asking Photos to delete " + std::to_string(verified.size()) + " items; Photos will ask the user to confirm");
    std::vector<std::string> verifiedIdentifiers;
    for (const auto& item : verified) verifiedIdentifiers.push_back(item.externalIdentifier);
    // The block fetches the assets again by identifier inside the change, through a captured copy
    // of the shared library pointer.
    const auto error = performChanges(turn, [library = library_, verifiedIdentifiers](PhotoLibraryChange& change) {
        change.deleteAssets(library->fetchAssetsWithLocalIdentifiers(verifiedIdentifiers));
    });

    if (!error) {
        TAVO_LOG_NOTICE(photosLog(), "remove(_:)",
                        "Photos removed " + std::to_string(verified.size()) + " items in " + elapsedSince(start));
        // Missing and mismatched items stay in the report alongside the removed ones.
        report.removed = std::move(verified);
        return report;
    }
    // A user refusing the confirmation is told apart from other failures and thrown as a
    // cancellation; no report is returned.
    if (error->domain == PhotoLibraryError::photosErrorDomain && error->code == PhotoLibraryErrorCode::userCancelled) {
        TAVO_LOG_NOTICE(photosLog(), "remove(_:)",
                        "The user declined the removal of " + std::to_string(verified.size()) + " items in Photos; nothing removed");
        throw ImportDestinationError::removalCancelled();
    }
    TAVO_LOG_ERROR(photosLog(), "remove(_:)",
                   "Photos could not remove " + std::to_string(verified.size()) + " items (" + error->domain + " " +
                       std::to_string(error->code) + "): " + error->localizedDescription);
    // Any other error becomes an unavailable error carrying the library's description; the report
    // is not returned.
    throw ImportDestinationError::unavailable("Photos could not remove the items: " + error->localizedDescription);
}

}  // namespace tavo
