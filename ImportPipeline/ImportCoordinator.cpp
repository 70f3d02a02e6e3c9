/*
 * Runs one import from a camera source into a destination and records every decision in a ledger.
 * run() starts a Run on its own thread and turns the Run's events into an AsyncStream that ends
 * with a finished report, a cancellation or the run's error. Run::execute() goes in a fixed order:
 * openingSteps() reads the camera, destination and scan state; listFolders() lists the day folders
 * newest first; walk() skips or lists each folder; endRun() settles the full-scan marker. Listed
 * items are triaged against ledger records, dates and the selection, batched, reconciled with the
 * destination, paired into deliveries and then downloaded while the previous delivery is delivered
 * and recorded on a DeliveryLane. Folders read in full without failures are saved as settled, so
 * that later runs can skip them or stop at their first known item.
 */
#include "ImportPipeline/ImportCoordinator.hpp"

#include "ImportPipeline/CancellationError.hpp"
#include "ImportPipeline/ContentHasher.hpp"
#include "ImportPipeline/DateDescription.hpp"
#include "ImportPipeline/DeliveryLane.hpp"
#include "ImportPipeline/EventGate.hpp"
#include "ImportPipeline/GrowingFileHasher.hpp"
#include "ImportPipeline/ImportCoordinatorError.hpp"
#include "ImportPipeline/ImportPipelineLog.hpp"
#include "ImportPipeline/ImportRunHelpers.hpp"
#include "ImportPipeline/KnownRecords.hpp"

#include "TavoCore/CameraSourceError.hpp"
#include "TavoCore/DayKey.hpp"

#include "TavoLogging/AppLogger.hpp"
#include "TavoLogging/Duration.hpp"

#include "TavoRuntime/Calendar.hpp"
#include "TavoRuntime/UUID.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <fmt/format.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <unordered_map>
#include <utility>

namespace tavo {

namespace {

namespace fs = std::filesystem;
using Emit = std::function<void(ImportEvent)>;
using SteadyClock = std::chrono::steady_clock;

// Labels for log lines, naming the entry point a line comes from: run() for the thread wrapper,
// kExecute for the opening, the listing and the walk.
constexpr std::string_view kRun = "run()";
constexpr std::string_view kExecute = "execute(emit:)";
// kProcess labels reconciliation, pairing and failed units; kPerform labels staging, downloads and
// delivery.
constexpr std::string_view kProcess =
    "process(_:in:runID:cameraKey:destinationKey:runDirectory:known:probableMatches:report:tally:emit:)";
constexpr std::string_view kPerform =
    "perform(_:runDirectory:runID:cameraKey:destinationKey:probableMatches:known:report:emit:)";

// A ledger write that failed after its file reached the destination. Such a
// file can no longer be recorded, so the run stops instead of delivering
// more; the wrapped error is what the run finally ends with.
struct LedgerFailureAfterDelivery {
    // The ledger's own error; run() unwraps it, so the stream ends with that error and not with
    // this wrapper.
    std::exception_ptr error;
};

// A ledger read that failed while a folder was listed. Without it the run
// cannot tell a known file from a new one, so it ends with the wrapped error
// instead of taking it for a listing failure and carrying on.
struct LedgerReadFailure {
    // Thrown by the KnownRecords loader set up in openingSteps(); listFolder() catches it before
    // its general handler and rethrows the wrapped error.
    std::exception_ptr error;
};

// Rethrows only to look at the type: the case of a CameraSourceError, nullopt for any other error.
std::optional<CameraSourceError::Case> sourceErrorCase(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CameraSourceError& sourceError) {
        return sourceError.caseOf();
    } catch (...) {
        return std::nullopt;
    }
}

// Both this pipeline's CancellationError and a source error of the cancelled case count as the run
// being stopped; any other error does not.
bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (const CameraSourceError& sourceError) {
        return sourceError.caseOf() == CameraSourceError::Case::cancelled;
    } catch (...) {
        return false;
    }
}

// These three source cases mean the camera link is gone: callers rethrow them to end the run
// instead of noting a folder or unit failure and carrying on.
bool isLostConnection(const std::exception_ptr& error) {
    const auto c = sourceErrorCase(error);
    return c == CameraSourceError::Case::unreachable || c == CameraSourceError::Case::sessionFailed ||
           c == CameraSourceError::Case::notConnected;
}

// Matches the wrapper type itself, so handlers can pass it on unchanged before they look at other
// error types.
bool isLedgerFailureAfterDelivery(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const LedgerFailureAfterDelivery&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The user-facing text of any error a run meets.
std::string describe(const std::exception_ptr& error) {
    // std::exception's what() text; any other thrown value gets the fixed sentence below.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "An unknown error occurred.";
    }
}

// The key that keeps a still and its raw together: the filename without its extension,
// upper-cased, so names that differ only in extension give the same stem.
std::string stem(const CameraAsset& asset) { return uppercased(deletingPathExtension(asset.filename)); }

// Primary first, then each companion in order, for example "A.JPG + A.CR3" with " + " as
// separator.
std::string joinedFilenames(const ImportCoordinator::Delivery& unit, std::string_view separator) {
    std::string text = unit.primary.filename;
    for (const auto& companion : unit.companions) text += std::string(separator) + companion.filename;
    return text;
}

// Primary first, then companions: staging downloads in this order, so staged file 0 is the primary
// and staged file i is companion i-1, which deliverAndRecord() relies on when it picks
// identifiers.
std::vector<CameraAsset> filesOf(const ImportCoordinator::Delivery& unit) {
    std::vector<CameraAsset> files{unit.primary};
    files.insert(files.end(), unit.companions.begin(), unit.companions.end());
    return files;
}

// planOnly is checked first, so it wins when both planOnly and dryRun are set.
std::string modeText(const ImportRunOptions& options) {
    if (options.planOnly) return "plan only";
    if (options.dryRun) return "dry run";
    return "import";
}

std::string statusWord(LedgerStatus status) { return std::string(rawValue(status)); }

// The counters and flags of the day folder being listed.
struct GroupTally {
    // Items the listing gave, repeats included; the counters below split them by outcome.
    std::int64_t listed = 0;
    std::int64_t alreadyRecorded = 0;
    std::int64_t excluded = 0;
    std::int64_t alreadyPresent = 0;
    std::int64_t imported = 0;
    std::int64_t videosLeftOut = 0;
    // Set by a listing error or a failed unit; keeps the folder from being saved as settled.
    bool hadFailures = false;
    // The listing was cut short at a known item of a folder that had settled before, so its
    // unlisted items count as decided.
    bool stoppedAtKnownItem = false;
};

// Removes the run's staging folder on every way out of the run.
class RunDirectoryGuard {
public:
    // Keeps a reference: the StagingArea must outlive the guard, which holds for Run, whose
    // staging_ is declared before runDirectory_ and so is destroyed after it.
    explicit RunDirectoryGuard(const StagingArea& staging) : staging_(staging) {}
    RunDirectoryGuard(const RunDirectoryGuard&) = delete;
    RunDirectoryGuard& operator=(const RunDirectoryGuard&) = delete;
    ~RunDirectoryGuard() { release(); }

    // Takes the folder over; whatever folder was held before is forgotten, not removed.
    void hold(fs::path directory) { directory_ = std::move(directory); }
    // Only valid between hold() and release(): it dereferences the optional without checking.
    const fs::path& path() const { return *directory_; }
    // Removes the folder at most once, since the optional is reset; the destructor and execute()'s
    // error exit can both call it.
    void release() {
        if (directory_) staging_.remove(*directory_);
        directory_.reset();
    }

private:
    const StagingArea& staging_;
    std::optional<fs::path> directory_;
};

}  // namespace

// The state and body of one run, on the run's own thread, with one
// hand-over: while a unit is in delivery (from lane.start() to the
// lane.wait() that collects it, in deliverUnits) the delivery lane's thread
// holds the delivery side of the state below, and the run's thread, which
// downloads the next unit meanwhile, touches only the download side. The
// lane's start and wait are the hand-over points. Progress handlers of
// downloads run on the source's threads and only emit.
class ImportCoordinator::Run {
public:
    // Member order matters here: report_ is built from runID_ and clock_, which are declared, and
    // so initialised, before it.
    Run(std::shared_ptr<CameraSource> source, std::shared_ptr<ImportDestination> destination,
        std::shared_ptr<ImportLedger> ledger, StagingArea staging, ImportRunOptions options, std::shared_ptr<Clock> clock,
        std::stop_token stop, Emit emit)
        : source_(std::move(source)),
          destination_(std::move(destination)),
          ledger_(std::move(ledger)),
          staging_(std::move(staging)),
          options_(std::move(options)),
          clock_(std::move(clock)),
          stop_(std::move(stop)),
          emit_(std::move(emit)),
          runID_(UUID::random().uuidString()),
          report_(runID_, clock_->now(), *clock_),
          runDirectory_(staging_) {}

    // Returns the report after a complete run; any error or cancellation leaves as an exception,
    // which run() turns into the stream's end.
    ImportRunReport execute();

private:
    // url is where the source put the file; sha256 is the hex digest recorded with it in the
    // ledger.
    struct StagedFile {
        CameraAsset asset;
        fs::path url;
        std::string sha256;
    };
    // The downloaded and hashed files of one unit, in its own staging folder,
    // which goes when the last owner lets go of the unit.
    struct StagedUnit {
        // Shared between the run's thread and the lane's, so whichever side drops the last pointer
        // removes the folder, including when a download throws part way.
        StagedUnit(const StagingArea& staging, Delivery unit, fs::path folder)
            : staging(staging), unit(std::move(unit)), folder(std::move(folder)) {}
        StagedUnit(const StagedUnit&) = delete;
        StagedUnit& operator=(const StagedUnit&) = delete;
        ~StagedUnit() { staging.remove(folder); }

        // Refers to the Run's staging_, so a StagedUnit must not outlive its Run.
        const StagingArea& staging;
        const Delivery unit;
        const fs::path folder;
        std::vector<StagedFile> files;
    };

    void openingSteps();
    void listFolders();
    void walk();
    bool skippedByDateRule(const AssetGroup& folder);
    std::optional<GroupScanState> settledState(const AssetGroup& folder) const;
    void countSettledFolders();
    void countUnlistedItems(const AssetGroup& folder);
    void listFolder(const AssetGroup& folder, std::size_t position, bool stopAtFirstKnown,
                    const std::optional<GroupScanState>& former);
    bool triage(const CameraAsset& item, const AssetGroup& folder, bool stopAtFirstKnown);
    void endFolder(const AssetGroup& folder, const std::exception_ptr& listingError,
                   const std::optional<GroupScanState>& former, SteadyClock::time_point folderStart);
    void endRun();

    void flushBatch(const AssetGroup& folder);
    void process(const std::vector<CameraAsset>& batch, const AssetGroup& folder);
    void deliverUnits(const std::vector<CameraAsset>& toImport, const AssetGroup& folder);
    void dryRunUnit(const Delivery& unit);
    std::shared_ptr<StagedUnit> stage(const Delivery& unit, std::stop_token stop, const Emit& emit);
    void deliverAndRecord(const StagedUnit& staged);
    void reportFailedUnit(const Delivery& unit, const std::exception_ptr& error);
    StagedFile download(const CameraAsset& file, const fs::path& unitFolder, std::stop_token stop, const Emit& emit);

    // skipped tells the helper whether the items were passed over (true) or handled, delivered or
    // failed (false).
    void advance(std::int64_t by, bool skipped) { ImportRunHelpers::advanceProgress(report_, by, skipped, emit_); }
    // Checks the run's own stop token only; the lane's laneStop is a separate source that this
    // never sees.
    void throwIfCancelled() const {
        if (stop_.stop_requested()) throw CancellationError();
    }
    std::string prefix() const { return "Run " + runID_; }

    // Set at construction, read by both threads.
    std::shared_ptr<CameraSource> source_;  // downloads: the run's thread only
    std::shared_ptr<ImportDestination> destination_;  // called by one thread at a time, the delivery side's
    std::shared_ptr<ImportLedger> ledger_;  // called by one thread at a time, the delivery side's
    const StagingArea staging_;
    const ImportRunOptions options_;
    std::shared_ptr<Clock> clock_;
    std::stop_token stop_;
    Emit emit_;  // callable from any thread
    const std::string runID_;

    // The delivery side: the run's thread's, the lane's while a unit is in
    // delivery.
    ImportRunReport report_;
    // Reset at the start of every listed folder; the lane's thread adds to imported while a unit
    // is in delivery.
    GroupTally tally_;
    // Loads records per listed file on demand; each record this run writes is inserted too, so
    // repeats and later folders see it without asking the ledger again.
    KnownRecords known_;
    // Written before a batch's units are delivered; only read while they are.
    std::unordered_map<std::string, DestinationMatch> probableMatches_;
    std::optional<CameraIdentity> camera_;  // written at the start, read-only after
    std::string cameraKey_;       // written at the start, read-only after
    std::string destinationKey_;  // written at the start, read-only after

    // The download side and the listing: the run's thread only.
    SteadyClock::time_point runStart_ = SteadyClock::now();
    // Only files whose byte count the camera announced add to this.
    std::int64_t bytesStaged_ = 0;  // folded into the report at the end
    // True when the ledger held no scan state for this camera and destination pair.
    bool firstImport_ = false;
    ScanState scanState_;
    // The backfill cutoff rounded down to the start of its day, used to judge whole folders by
    // date; single items are compared with the unrounded cutoff in triage().
    std::optional<Date> cutoff_;
    ImportSelection selection_ = ImportSelection::everything();
    // Folder name to its saved settled state; an entry is erased when its folder is listed again
    // and put back when the folder settles anew.
    std::unordered_map<std::string, GroupScanState> settled_;
    std::vector<AssetGroup> folders_;
    RunDirectoryGuard runDirectory_;
    // Folders listed without being saved as settled; endRun() writes the full-scan marker only
    // when this stays 0.
    std::int64_t unsettledFolders_ = 0;
    // The stoppedEarly event and flag are given once per run, at the first folder that is skipped
    // as settled or cut short.
    bool stoppedEarlyReported_ = false;
    // The settled folders' items were counted as decided before the walk.
    bool settledCounted_ = false;
    // Candidates waiting for destination reconciliation; flushed by size in triage() and at each
    // folder's end.
    std::vector<CameraAsset> batch_;
    // Files listed again while their first listing waits in the batch.
    std::vector<CameraAsset> repeats_;
};

// The four steps depend on one another in this order: the scan state and settled folders feed the
// listing, and the folders feed the walk.
ImportRunReport ImportCoordinator::Run::execute() {
    try {
        openingSteps();
        listFolders();
        walk();
        endRun();
        return report_;
    } catch (...) {
        // The common error exit: the staging folder goes before the stream ends.
        runDirectory_.release();
        throw;
    }
}

void ImportCoordinator::Run::openingSteps() {
    report_.dryRun = options_.dryRun;
    report_.planOnly = options_.planOnly;
    // Kept for the whole run: the ledger key below is derived from it, and reconcile and deliver
    // are given it.
    camera_ = source_->configuration().identity;
    cameraKey_ = camera_->ledgerKey();
    destinationKey_ = destination_->ledgerKey();

    TAVO_LOG_INFO(importLog(), kExecute,
                  fmt::format("{} starting: {} → {}, {}, selection {}, pairing {}, include videos {}, deep scan {}",
                              prefix(), cameraKey_, destinationKey_, modeText(options_),
                              ImportRunHelpers::selectionSummary(options_.selection), rawValue(options_.pairing),
                              options_.includeVideos, options_.deepScan));

    // A source that is reconnecting may still start a run; anything else is refused before the
    // destination is touched.
    const auto state = source_->connectionState();
    if (state != ConnectionState::connected && state != ConnectionState::reconnecting) {
        TAVO_LOG_ERROR(importLog(), kExecute,
                       fmt::format("{} cannot start: source is {}, not connected", prefix(), caseName(state)));
        throw ImportCoordinatorError::sourceNotConnected();
    }

    emit_(ImportEvent::preparingDestination());
    const auto prepareStart = SteadyClock::now();
    // Takes the run's stop token, so a wait inside prepare can be cut short by the consumer.
    try {
        destination_->prepare(stop_);
    } catch (...) {
        // A destination that stopped waiting (for the user's answer) because
        // the run was stopped ends the run as cancelled, not as failed.
        throwIfCancelled();
        throw;
    }
    TAVO_LOG_INFO(importLog(), kExecute,
                  fmt::format("{}: {} prepared in {}", prefix(), destination_->displayName(), elapsedSince(prepareStart)));

    // A stored scan state means a later run; none means this is the first import of this camera to
    // this destination.
    if (auto stored = ledger_->scanState(cameraKey_, destinationKey_)) {
        scanState_ = std::move(*stored);
    } else {
        firstImport_ = true;
        // A first import needs a selection to fix its cutoff and left-out days; a plan-only run
        // only looks, so it may go without.
        if (!options_.selection && !options_.planOnly) {
            TAVO_LOG_ERROR(importLog(), kExecute,
                           fmt::format("{}: first import of {} to {} and no selection was given", prefix(), cameraKey_,
                                       destinationKey_));
            throw ImportCoordinatorError::selectionRequired();
        }
        // A blank state; when a selection is given, its start date becomes the backfill cutoff
        // that later runs keep using.
        scanState_ = ScanState{cameraKey_, destinationKey_, std::nullopt, std::nullopt, {}};
        if (options_.selection) scanState_.backfillCutoff = options_.selection->startDate();
    }
    // Rounding to the start of day means a folder dated on the cutoff's day is never before it,
    // even when the cutoff lies later that day.
    if (scanState_.backfillCutoff) cutoff_ = Calendar::current().startOfDay(*scanState_.backfillCutoff);
    // No selection means every folder and item is included by the selection checks.
    selection_ = options_.selection.value_or(ImportSelection::everything());

    TAVO_LOG_INFO(importLog(), kExecute,
                  fmt::format("{}: {}, backfill cutoff {}, {} day(s) left out earlier", prefix(),
                              firstImport_ ? "first import of this camera to this destination" : "later run",
                              scanState_.backfillCutoff ? dateDescription(*scanState_.backfillCutoff) : "none",
                              scanState_.excludedDays.size()));

    // A plan-only run neither looks up records nor loads settled folders: it only counts what the
    // walk would visit.
    if (options_.planOnly) return;
    const auto loadStart = SteadyClock::now();
    // Records are read per listed file: a folder that is skipped as settled
    // costs nothing, however many records the camera has.
    known_ = KnownRecords([ledger = ledger_, camera = cameraKey_, destination = destinationKey_](
                              const std::string& filename, std::optional<std::int64_t> byteCount) {
        try {
            return ledger->recordsOfFile(camera, destination, filename, byteCount);
        } catch (...) {
            throw LedgerReadFailure{std::current_exception()};
        }
    });
    // A deep scan leaves settled_ empty, so no folder is skipped as settled and no listing stops
    // at a known item.
    if (!options_.deepScan) {
        for (auto& state : ledger_->groupStates(cameraKey_, destinationKey_)) {
            auto name = state.groupName;
            settled_.insert_or_assign(std::move(name), std::move(state));
        }
    }
    TAVO_LOG_INFO(importLog(), kExecute,
                  fmt::format("{}: {} ledger records and {} settled folder(s) loaded in {}{}", prefix(), known_.size(),
                              settled_.size(), elapsedSince(loadStart),
                              options_.deepScan ? "; deep scan, so every folder is listed in full" : ""));
}

void ImportCoordinator::Run::listFolders() {
    const auto listingStart = SteadyClock::now();
    emit_(ImportEvent::listingGroups(ListingProgress::started()));
    // Forwards the source's listing progress as events while assetGroups() runs.
    const ListingProgressObserver relay = [this](const ListingProgress& progress) {
        emit_(ImportEvent::listingGroups(progress));
    };
    // Newest first, so recent items are imported first and the walk reaches the oldest folders
    // last.
    folders_ = ImportRunHelpers::sortedNewestFirst(source_->assetGroups(relay, stop_));
    report_.groups = folders_;

    std::int64_t estimated = 0;
    // Folders without a count add 0 here; this sum is only for the log line.
    for (const auto& folder : folders_) estimated += folder.estimatedAssetCount.value_or(0);
    std::string line = fmt::format("{}: {} groups holding {} item(s), listed in {}", prefix(), folders_.size(), estimated,
                                   elapsedSince(listingStart));
    if (!folders_.empty()) line += fmt::format(", newest {}, oldest {}", folders_.front().name, folders_.back().name);
    TAVO_LOG_INFO(importLog(), kExecute, line);

    // On a first import with chosen days, every dated folder outside those days is stored as left
    // out, so later runs skip it without a selection; a dry run keeps the change in memory only.
    if (firstImport_ && !options_.planOnly) {
        if (const auto* days = std::get_if<ImportSelection::Days>(&selection_.value())) {
            for (const auto& folder : folders_) {
                if (!folder.date) continue;
                const auto day = DayKey::from(*folder.date, Calendar::current());
                if (!days->days.contains(day)) scanState_.excludedDays.insert(day);
            }
        }
        if (options_.dryRun) {
            TAVO_LOG_INFO(importLog(), kExecute, prefix() + ": dry run, scan state not saved");
        } else {
            ledger_->saveScanState(scanState_);
            TAVO_LOG_INFO(importLog(), kExecute,
                          fmt::format("{}: scan state saved: backfill cutoff {}, {} day(s) left out", prefix(),
                                      scanState_.backfillCutoff ? dateDescription(*scanState_.backfillCutoff) : "none",
                                      scanState_.excludedDays.size()));
        }
    }

    // Created even for a plan-only run; the guard removes it on every way out.
    runDirectory_.hold(staging_.makeRunDirectory());

    if (options_.planOnly) return;
    // An overall total is given only when every wanted folder reports a count; the loop stops at
    // the first one that does not, so candidates is then partial but unused.
    std::int64_t toCheck = 0;
    std::int64_t candidates = 0;
    bool everyCountKnown = true;
    for (const auto& folder : folders_) {
        if (!ImportRunHelpers::isWanted(folder, scanState_, cutoff_, selection_)) continue;
        ++candidates;
        if (!folder.estimatedAssetCount) {
            everyCountKnown = false;
            break;
        }
        toCheck += *folder.estimatedAssetCount;
    }
    if (!everyCountKnown) {
        TAVO_LOG_INFO(importLog(), kExecute, prefix() + ": the source could not count every folder; no overall progress");
        return;
    }
    report_.itemsToCheck = toCheck;
    emit_(ImportEvent::overallProgress(0, toCheck, 0));
    TAVO_LOG_INFO(importLog(), kExecute, fmt::format("{}: {} item(s) to check in {} folder(s)", prefix(), toCheck, candidates));
    // Counted only when a total exists, so the settled share moves the bar from the start.
    countSettledFolders();
}

// The folders that will be skipped as settled are decided already: their
// items count before the first download, so that the bar and the count tell
// how much of the run is left, not how far the walk has come.
void ImportCoordinator::Run::countSettledFolders() {
    // Only folders that pass the date rules; a folder skipped by date is not counted towards the
    // total either.
    std::int64_t settledItems = 0;
    for (const auto& folder : folders_) {
        if (!ImportRunHelpers::isWanted(folder, scanState_, cutoff_, selection_)) continue;
        if (const auto former = settledState(folder)) settledItems += former->itemCount;
    }
    settledCounted_ = true;
    // settledCounted_ is set first so walk() does not advance these items a second time when it
    // skips the folders.
    advance(settledItems, true);
}

// The folder's former state when the walk will skip it as settled: it was
// settled before, still holds as many items, and no video left out then is
// wanted now.
std::optional<GroupScanState> ImportCoordinator::Run::settledState(const AssetGroup& folder) const {
    // Example: a folder settled with 120 items and 3 videos left out is not settled now if
    // includeVideos is on, or if the camera reports 121 items; a folder whose count is unknown
    // never is.
    const auto found = settled_.find(folder.name);
    if (found == settled_.end()) return std::nullopt;
    const GroupScanState& former = found->second;
    const bool videoCondition = former.videosLeftOut == 0 || !options_.includeVideos;
    if (!videoCondition || !folder.estimatedAssetCount || *folder.estimatedAssetCount != former.itemCount) {
        return std::nullopt;
    }
    return former;
}

// The checks run in a fixed order and the first match is the reason: a left-out day, then before
// the cutoff, then outside the selection. An undated folder is never skipped here.
bool ImportCoordinator::Run::skippedByDateRule(const AssetGroup& folder) {
    if (!folder.date) return false;
    std::optional<GroupSkipReason> reason;
    std::string text;
    if (scanState_.excludedDays.contains(DayKey::from(*folder.date, Calendar::current()))) {
        reason = GroupSkipReason::excludedDay;
        text = "left out when this destination was set up";
    } else if (cutoff_ && *folder.date < *cutoff_) {
        reason = GroupSkipReason::beforeCutoff;
        text = "before the backfill cutoff";
    } else if (!selection_.includes(folder.date)) {
        reason = GroupSkipReason::notSelected;
        text = "not in this run's selection";
    }
    if (!reason) return false;
    TAVO_LOG_INFO(importLog(), kExecute, fmt::format("{}: skipping {}: {}", prefix(), folder.name, text));
    report_.groupsSkipped += 1;
    emit_(ImportEvent::groupSkipped(folder, *reason));
    return true;
}

void ImportCoordinator::Run::walk() {
    // Only for the scanning events, which number folders from 1.
    const auto total = static_cast<std::int64_t>(folders_.size());
    for (std::size_t index = 0; index < folders_.size(); ++index) {
        // Checked once per folder; listing and staging check again inside.
        throwIfCancelled();
        const AssetGroup& folder = folders_[index];
        emit_(ImportEvent::scanningGroup(folder, static_cast<std::int64_t>(index) + 1, total));
        // The date rules apply in plan-only runs too, so a plan counts only folders a real run
        // would visit.
        if (skippedByDateRule(folder)) continue;
        // A plan counts the folder's estimate as seen instead of listing it.
        if (options_.planOnly) {
            report_.groupsScanned += 1;
            report_.assetsSeen += folder.estimatedAssetCount.value_or(0);
            continue;
        }

        if (const auto settled = settledState(folder)) {
            TAVO_LOG_INFO(importLog(), kExecute,
                          fmt::format("{}: skipping {}: still {} item(s), every one decided by {}", prefix(), folder.name,
                                      settled->itemCount, dateDescription(settled->settledAt)));
            report_.groupsSkipped += 1;
            emit_(ImportEvent::groupSkipped(folder, GroupSkipReason::settled));
            // When the total was given, countSettledFolders() advanced these items before the
            // walk.
            if (!settledCounted_) advance(settled->itemCount, true);
            // Skipping a settled folder means the run did not look at everything, which is what
            // stoppedEarly reports.
            if (!stoppedEarlyReported_) {
                report_.stoppedEarly = true;
                emit_(ImportEvent::stoppedEarly(folder));
                stoppedEarlyReported_ = true;
            }
            continue;
        }

        // A former state can exist even when the folder is not skipped, for example when its item
        // count changed.
        std::optional<GroupScanState> former;
        if (auto found = settled_.find(folder.name); found != settled_.end()) former = found->second;
        const bool videoCondition = former && (former->videosLeftOut == 0 || !options_.includeVideos);
        // Stopping at the first known item is only sound when nothing left out before is wanted
        // now: with 3 videos left out and includeVideos on, the folder is listed in full.
        const bool stopAtFirstKnown = former && videoCondition && !options_.deepScan;
        // The saved state goes before listing, so a run that fails or is cancelled in this folder
        // leaves it unsettled for the next run; a dry run keeps the ledger as it was.
        if (former) {
            settled_.erase(folder.name);
            if (!options_.dryRun) ledger_->removeGroupState(cameraKey_, destinationKey_, folder.name);
        }
        listFolder(folder, index + 1, stopAtFirstKnown, former);
    }
}

void ImportCoordinator::Run::listFolder(const AssetGroup& folder, std::size_t position, bool stopAtFirstKnown,
                                        const std::optional<GroupScanState>& former) {
    TAVO_LOG_INFO(importLog(), kExecute,
                  fmt::format("{}: listing {} ({} of {}), {}, newest first{}", prefix(), folder.name, position,
                              folders_.size(),
                              folder.estimatedAssetCount ? fmt::format("{} item(s)", *folder.estimatedAssetCount)
                                                         : std::string("count unknown"),
                              stopAtFirstKnown ? ", stopping at the first known item" : ""));
    const auto folderStart = SteadyClock::now();
    // The tally, batch and repeats belong to one folder; any batch left from the previous folder
    // was flushed in its endFolder().
    tally_ = GroupTally{};
    batch_.clear();
    repeats_.clear();

    std::exception_ptr listingError;
    try {
        auto listing = source_->assets(folder, AssetOrder::newestFirst);
        while (true) {
            // next() returns nothing at the listing's end; a stop request can also end it.
            auto item = listing.next(stop_);
            if (!item) {
                // Checked before break, so a listing ended by a stop request is not taken for a
                // complete one.
                throwIfCancelled();
                break;
            }
            throwIfCancelled();
            tally_.listed += 1;
            emit_(ImportEvent::checkingItem(folder, tally_.listed, folder.estimatedAssetCount));
            if (triage(*item, folder, stopAtFirstKnown)) break;
        }
    } catch (const LedgerReadFailure& failure) {
        TAVO_LOG_ERROR(importLog(), kExecute,
                       fmt::format("{}: reading the ledger failed while listing {}: {}", prefix(), folder.name,
                                   describe(failure.error)));
        std::rethrow_exception(failure.error);
    } catch (...) {
        auto error = std::current_exception();
        if (isLedgerFailureAfterDelivery(error)) throw;
        if (isCancellation(error)) throw CancellationError();
        if (isLostConnection(error)) throw;
        tally_.hadFailures = true;
        TAVO_LOG_ERROR(importLog(), kExecute,
                       fmt::format("{}: listing {} ended after {} item(s): {}; carrying on with what was read", prefix(),
                                   folder.name, tally_.listed, describe(error)));
        listingError = error;
    }
    endFolder(folder, listingError, former, folderStart);
}

// Returns true only to stop the listing: when the item is known and the folder had settled before.
bool ImportCoordinator::Run::triage(const CameraAsset& item, const AssetGroup& folder, bool stopAtFirstKnown) {
    const auto fingerprint = item.fingerprint();
    // The fingerprint is looked up in the records, loading them from the ledger for this filename
    // and size when needed.
    if (const LedgerRecord* found = known_.find(fingerprint)) {
        const LedgerRecord& record = *found;
        tally_.alreadyRecorded += 1;
        TAVO_LOG_DEBUG(importLog(), kExecute,
                       fmt::format("{}: already recorded as {} by run {}", item.filename, statusWord(record.status),
                                   record.runID.value_or("unknown")));
        emit_(ImportEvent::skipped(item, SkipReason::alreadyRecorded(record.status)));
        advance(1, true);
        // Listings run newest first, so in a folder that had settled everything older than a known
        // item was decided by an earlier run.
        if (!stopAtFirstKnown) return false;
        tally_.stoppedAtKnownItem = true;
        TAVO_LOG_INFO(importLog(), kExecute,
                      fmt::format("{}: {}: {} is known and the folder had settled, so everything older is decided; "
                                  "stopping after {} item(s)",
                                  prefix(), folder.name, item.filename, tally_.listed));
        return true;
    }

    // A left-out video is not recorded in the ledger, so a later run with videos on still finds it
    // new; the count goes into the folder's settled state.
    if (!options_.includeVideos && item.mediaType.isVideo()) {
        tally_.videosLeftOut += 1;
        report_.videosSkipped += 1;
        TAVO_LOG_DEBUG(importLog(), kExecute, item.filename + ": video, excluded by settings and not recorded");
        emit_(ImportEvent::skipped(item, SkipReason::videoExcluded()));
        advance(1, true);
        return false;
    }

    std::optional<std::string> note;
    // Compared with the exact cutoff instead of cutoff_'s start of day; undated items pass both
    // checks.
    if (scanState_.backfillCutoff && item.captureDate && *item.captureDate < *scanState_.backfillCutoff) {
        note = "Before backfill cutoff " + dateDescription(*scanState_.backfillCutoff);
    } else if (item.captureDate && !selection_.includes(item.captureDate)) {
        note = "Not selected when reviewing the import";
    }
    if (note) {
        // Recorded as excluded so later listings find it known and it is not offered again; a dry
        // run keeps the record in memory only.
        LedgerRecord record{cameraKey_, destinationKey_, fingerprint,  LedgerStatus::excluded, std::nullopt,
                            std::nullopt, false,           note,         clock_->now(),          runID_};
        if (!options_.dryRun) ledger_->record(record);
        known_.insert(record);
        tally_.excluded += 1;
        TAVO_LOG_DEBUG(importLog(), kExecute, item.filename + ": excluded, " + lowercased(*note));
        emit_(ImportEvent::skipped(item, SkipReason::excludedByBackfill()));
        advance(1, true);
        return false;
    }

    // A camera can list one file twice: the repeat waits for the outcome of
    // the first listing instead of being delivered a second time.
    const bool queued = std::any_of(batch_.begin(), batch_.end(),
                                    [&](const CameraAsset& waiting) { return waiting.fingerprint() == fingerprint; });
    if (queued) {
        TAVO_LOG_DEBUG(importLog(), kExecute, item.filename + ": listed twice; the second listing is not imported again");
        repeats_.push_back(item);
        return false;
    }

    // Flushes only once the batch is full and the new item starts another stem, so a still and its
    // raw are not split across batches. Example: a full batch ending in IMG_7.JPG still takes
    // IMG_7.CR3; IMG_8.JPG flushes it first.
    if (batch_.size() >= batchSize && stem(batch_.back()) != stem(item)) flushBatch(folder);
    batch_.push_back(item);
    return false;
}

// The batch is processed before the repeats are looked at, so each repeat finds the record its
// first listing produced.
void ImportCoordinator::Run::flushBatch(const AssetGroup& folder) {
    process(batch_, folder);
    batch_.clear();
    for (const CameraAsset& repeat : repeats_) {
        const LedgerRecord* record = known_.find(repeat.fingerprint());
        // No record means the first listing's unit failed, and that failure was reported for it;
        // the repeat counts as handled, not skipped.
        if (record == nullptr) {
            // The first listing failed, and that failure was reported.
            advance(1, false);
            continue;
        }
        tally_.alreadyRecorded += 1;
        emit_(ImportEvent::skipped(repeat, SkipReason::alreadyRecorded(record->status)));
        advance(1, true);
    }
    repeats_.clear();
}

// The folder's items its listing did not give: skipped when the listing
// stopped at a known item, finished without a decision when it broke off.
void ImportCoordinator::Run::countUnlistedItems(const AssetGroup& folder) {
    // Example: a folder of 50 items cut off after 20 advances 30, as skipped when the listing
    // stopped at a known item, as handled when it broke off. Without a count nothing is advanced.
    if (folder.estimatedAssetCount && tally_.listed < *folder.estimatedAssetCount) {
        advance(*folder.estimatedAssetCount - tally_.listed, tally_.stoppedAtKnownItem);
    }
}

void ImportCoordinator::Run::endFolder(const AssetGroup& folder, const std::exception_ptr& listingError,
                                       const std::optional<GroupScanState>& former, SteadyClock::time_point folderStart) {
    // What a listing that stopped at a known item never reached is decided
    // already (everything older was): it counts before the batch's downloads.
    if (tally_.stoppedAtKnownItem) countUnlistedItems(folder);
    // Flushed here because triage() flushes only on size.
    if (!batch_.empty()) flushBatch(folder);
    // Reported after the flush, so the items read before the break are delivered first.
    if (listingError) {
        const std::string message = describe(listingError);
        report_.groupFailures.push_back(GroupFailure{folder.name, message});
        emit_(ImportEvent::groupFailed(folder, message));
    }
    // For a broken-off listing the unread items count only after what was read has been delivered.
    if (!tally_.stoppedAtKnownItem) countUnlistedItems(folder);
    report_.groupsScanned += 1;
    report_.assetsSeen += tally_.listed;
    report_.alreadyRecorded += tally_.alreadyRecorded;
    report_.alreadyPresent += tally_.alreadyPresent;
    report_.excluded += tally_.excluded;
    if (tally_.stoppedAtKnownItem && !stoppedEarlyReported_) {
        report_.stoppedEarly = true;
        emit_(ImportEvent::stoppedEarly(folder));
        stoppedEarlyReported_ = true;
    }
    TAVO_LOG_INFO(importLog(), kExecute,
                  fmt::format("{}: {} done in {}: {} listed, {} imported{}, {} already recorded, {} already present, "
                              "{} excluded, {} video(s) left out{}{}",
                              prefix(), folder.name, elapsedSince(folderStart), tally_.listed, tally_.imported,
                              options_.dryRun ? " (dry run)" : "", tally_.alreadyRecorded, tally_.alreadyPresent,
                              tally_.excluded, tally_.videosLeftOut,
                              tally_.stoppedAtKnownItem ? ", stopped at a known item" : "",
                              tally_.hadFailures ? ", with failures" : ""));
    emit_(ImportEvent::groupPlanned(folder, tally_.imported, tally_.alreadyRecorded, tally_.alreadyPresent,
                                    tally_.excluded));

    // Only a real import that read the folder without failures may settle it; everything else
    // leaves it to be listed in full next time.
    if (options_.dryRun || options_.planOnly || tally_.hadFailures) {
        unsettledFolders_ += 1;
        return;
    }
    std::int64_t videosLeftOut = tally_.videosLeftOut;
    // A cut-short listing never reached the older items, so the videos left out among them are
    // carried over from the former state.
    if (tally_.stoppedAtKnownItem && former) videosLeftOut += former->videosLeftOut;
    // The count prefers the camera's estimate, the number settledState() later compares against; a
    // folder without one keeps what was listed.
    GroupScanState state{cameraKey_, destinationKey_, folder.name, folder.estimatedAssetCount.value_or(tally_.listed),
                         videosLeftOut, clock_->now()};
    ledger_->saveGroupState(state);
    settled_.insert_or_assign(folder.name, state);
    TAVO_LOG_DEBUG(importLog(), kExecute,
                   fmt::format("{}: {} settled at {} item(s){}", prefix(), folder.name, state.itemCount,
                               state.videosLeftOut > 0 ? fmt::format(", {} video(s) left out", state.videosLeftOut)
                                                       : std::string()));
}

// With every listed folder settled, the full-scan marker is saved; once saved, it is kept by later
// runs.
void ImportCoordinator::Run::endRun() {
    // Folders skipped as settled or by date never add to unsettledFolders_, so a run that listed
    // nothing new also counts as fully settled.
    const bool everyFolderSettled = unsettledFolders_ == 0 && !options_.dryRun && !options_.planOnly;
    if (scanState_.completedAt) {
        report_.fullScanCompleted = true;
    } else if (everyFolderSettled) {
        scanState_.completedAt = clock_->now();
        ledger_->saveScanState(scanState_);
        TAVO_LOG_INFO(importLog(), kExecute, prefix() + ": every folder is settled; full-scan marker saved");
        report_.fullScanCompleted = true;
    } else {
        TAVO_LOG_INFO(importLog(), kExecute,
                      fmt::format("{}: no full-scan marker ({} folder(s) not settled, {})", prefix(), unsettledFolders_,
                                  modeText(options_)));
    }

    TAVO_LOG_DEBUG(importLog(), kExecute,
                   fmt::format("{}: the ledger was asked about {} file name(s) and size(s), {} record(s) held", prefix(),
                               known_.loads(), known_.size()));
    // The sum of announced sizes of staged files, not of bytes measured on disk.
    report_.bytesTransferred = bytesStaged_;
    report_.finishedAt = clock_->now();
    TAVO_LOG_NOTICE(
        importLog(), kExecute,
        fmt::format("{} finished in {}: {} groups listed, {} skipped, {} assets seen, {} imported{}, {} already recorded, "
                    "{} already present, {} excluded, {} videos skipped, {} warnings, {} failures, {} folder(s) not "
                    "fully read, {} bytes{}",
                    prefix(), elapsedSince(runStart_), report_.groupsScanned, report_.groupsSkipped, report_.assetsSeen,
                    report_.imported.size(), options_.dryRun ? " (dry run)" : "", report_.alreadyRecorded,
                    report_.alreadyPresent, report_.excluded, report_.videosSkipped, report_.warnings.size(),
                    report_.failures.size(), report_.groupFailures.size(), report_.bytesTransferred,
                    report_.stoppedEarly ? ", stopped early" : ""));
    // The staging folder goes before the report is returned and the stream's finished event is
    // sent.
    runDirectory_.release();
}

void ImportCoordinator::Run::process(const std::vector<CameraAsset>& batch, const AssetGroup& folder) {
    const auto reconcileStart = SteadyClock::now();
    // The answer is keyed by candidate id; a candidate missing from it is not in the destination.
    const DestinationMatches answer = destination_->reconcile(batch, *camera_, stop_);
    const auto exact = std::count_if(answer.begin(), answer.end(), [](const auto& entry) {
        return entry.second.confidence == DestinationMatch::Confidence::exact;
    });
    // Every answer that is not exact counts as probable.
    const auto probable = static_cast<std::int64_t>(answer.size()) - exact;
    const std::string destinationName = destination_->displayName();
    TAVO_LOG_INFO(importLog(), kProcess,
                  fmt::format("{}: {} reconciled {} candidate(s) of {} in {}: {} exact, {} probable", prefix(),
                              destinationName, batch.size(), folder.name, elapsedSince(reconcileStart), exact, probable));

    std::vector<CameraAsset> toImport;
    for (const auto& candidate : batch) {
        const auto found = answer.empty() ? answer.end() : answer.find(candidate.id.rawValue);
        if (found == answer.end()) {
            TAVO_LOG_DEBUG(importLog(), kProcess, candidate.filename + ": not in " + destinationName + ", will import");
            toImport.push_back(candidate);
            continue;
        }
        const DestinationMatch& match = found->second;
        const std::string identifier = match.externalIdentifier.value_or("unknown id");
        // A probable match is still imported; the match is kept so the delivered file is flagged
        // and a warning is given.
        if (match.confidence == DestinationMatch::Confidence::probable) {
            probableMatches_.insert_or_assign(candidate.id.rawValue, match);
            TAVO_LOG_DEBUG(importLog(), kProcess,
                           fmt::format("{}: probable duplicate of {}, will import and flag: {}", candidate.filename,
                                       identifier, match.detail));
            toImport.push_back(candidate);
            continue;
        }
        // An exact match is recorded as already present, with the destination's identifier, so it
        // is never offered again.
        LedgerRecord record{cameraKey_,    destinationKey_, candidate.fingerprint(), LedgerStatus::alreadyPresent,
                            std::nullopt,  match.externalIdentifier, false, match.detail, clock_->now(), runID_};
        if (!options_.dryRun) ledger_->record(record);
        known_.insert(record);
        tally_.alreadyPresent += 1;
        TAVO_LOG_DEBUG(importLog(), kProcess,
                       fmt::format("{}: already present as {}: {}", candidate.filename, identifier, match.detail));
        emit_(ImportEvent::skipped(candidate, SkipReason::alreadyInDestination(match.detail)));
        advance(1, true);
    }
    // The candidates to import keep the batch's order.
    deliverUnits(toImport, folder);
}

// Groups by stem and capture second (-1 for undated files); keys keep first-seen order, so the
// units follow the candidates' order.
std::vector<ImportCoordinator::Delivery> ImportCoordinator::makeDeliveries(const std::vector<CameraAsset>& candidates,
                                                                           PairingPolicy policy) {
    std::vector<Delivery> units;
    if (policy == PairingPolicy::separate) {
        for (const auto& candidate : candidates) units.push_back(Delivery{candidate, {}});
        return units;
    }
    std::vector<std::string> keys;
    std::unordered_map<std::string, std::vector<CameraAsset>> buckets;
    for (const auto& candidate : candidates) {
        const std::int64_t second =
            candidate.captureDate
                ? std::chrono::duration_cast<std::chrono::seconds>(candidate.captureDate->time_since_epoch()).count()
                : -1;
        std::string key = stem(candidate) + "|" + std::to_string(second);
        auto [bucket, inserted] = buckets.try_emplace(key);
        if (inserted) keys.push_back(key);
        bucket->second.push_back(candidate);
    }
    for (const auto& key : keys) {
        std::vector<CameraAsset> raws;
        std::vector<CameraAsset> stills;
        std::vector<CameraAsset> others;
        for (const auto& asset : buckets[key]) {
            switch (asset.mediaType.caseOf()) {
                case MediaType::Case::rawPhoto: raws.push_back(asset); break;
                case MediaType::Case::heifPhoto:
                case MediaType::Case::jpegPhoto: stills.push_back(asset); break;
                default: others.push_back(asset); break;
            }
        }
        // Pairs only when there is exactly one raw and at least one still: the first still becomes
        // the primary with the raw as companion. Example: A.JPG, A.HEIC, A.CR3 give A.JPG + A.CR3
        // and A.HEIC alone; two raws give no pairing at all.
        if (raws.size() == 1 && !stills.empty()) {
            units.push_back(Delivery{stills.front(), {raws.front()}});
            for (std::size_t i = 1; i < stills.size(); ++i) units.push_back(Delivery{stills[i], {}});
        } else {
            for (const auto& raw : raws) units.push_back(Delivery{raw, {}});
            for (const auto& still : stills) units.push_back(Delivery{still, {}});
        }
        // Any other media type is always its own unit.
        for (const auto& other : others) units.push_back(Delivery{other, {}});
    }
    return units;
}

void ImportCoordinator::Run::deliverUnits(const std::vector<CameraAsset>& toImport, const AssetGroup& folder) {
    const auto units = makeDeliveries(toImport, options_.pairing);
    if (units.size() != toImport.size()) {
        TAVO_LOG_INFO(importLog(), kProcess,
                      fmt::format("{}: {}: {} files paired into {} deliveries", prefix(), folder.name, toImport.size(),
                                  units.size()));
    }
    // A dry run downloads nothing: each unit is counted and reported as if delivered.
    if (options_.dryRun) {
        for (const auto& unit : units) {
            throwIfCancelled();
            dryRunUnit(unit);
        }
        return;
    }

    // Unit N is delivered and recorded on the lane while unit N+1 downloads
    // here, so the camera link does not wait for the destination's and the
    // ledger's syncs. One unit at most is in delivery, one downloading. The
    // next unit's events wait at the gate until N is done, so the stream and
    // the ledger read as if the units went one after the other. A unit that
    // ends the run stops the download that follows it (laneStop) and drops its
    // events.
    auto gate = std::make_shared<EventGate>(emit_);
    // Staging sends events through the gate; deliverAndRecord() and reportFailedUnit() use emit_
    // directly, so the unit in delivery is never held back.
    const Emit gatedEmit = [gate](ImportEvent event) { gate->emit(std::move(event)); };
    std::stop_source laneStop;
    // Stopping the run also stops laneStop, so the current download ends; the lane also stops
    // laneStop alone when a unit's error ends the run.
    const std::stop_callback followRun(stop_, [&laneStop] { laneStop.request_stop(); });
    DeliveryLane lane;
    for (const auto& unit : units) {
        // The unit in delivery is waited for first, so it is either recorded or reported before
        // the cancellation leaves.
        if (stop_.stop_requested()) {
            lane.wait();
            throw CancellationError();
        }
        std::shared_ptr<StagedUnit> staged;
        std::exception_ptr stagingError;
        try {
            // A staging error is kept, not thrown, so that the unit in delivery finishes and its
            // events come first.
            staged = stage(unit, laneStop.get_token(), gatedEmit);
        } catch (...) {
            stagingError = std::current_exception();
        }
        // Collecting unit N: after this the run's thread has the delivery side again and the gate
        // is open, unless unit N's failure ended the run.
        lane.wait();
        if (stagingError) {
            // Reported here, on the run's thread, and it may throw to end the run.
            reportFailedUnit(unit, stagingError);
            continue;
        }
        // Held before start, so events of the next unit's download queue behind this unit's own.
        gate->hold();
        lane.start([this, staged = std::move(staged), gate, &laneStop]() mutable {
            try {
                // On success every file of the unit counts as imported in the folder's tally.
                deliverAndRecord(*staged);
                tally_.imported += static_cast<std::int64_t>(1 + staged->unit.companions.size());
            } catch (...) {
                try {
                    // reportFailedUnit() throws only for errors that end the run: then the unit's
                    // folder goes, the next unit's events are dropped, its download is stopped,
                    // and the error goes on through the lane.
                    reportFailedUnit(staged->unit, std::current_exception());
                } catch (...) {
                    staged.reset();
                    gate->discard();
                    laneStop.request_stop();
                    throw;
                }
            }
            staged.reset();  // the unit's staging folder goes before the next unit's events
            gate->release();
        });
    }
    lane.wait();
}

// What a unit that could not be imported leaves: a failure for each of its
// files, and the run carries on, unless the error ends the run.
void ImportCoordinator::Run::reportFailedUnit(const Delivery& unit, const std::exception_ptr& error) {
    // Passed on unchanged, so run() can unwrap it; it is not a failure of this unit alone.
    if (isLedgerFailureAfterDelivery(error)) std::rethrow_exception(error);
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        TAVO_LOG_NOTICE(importLog(), kProcess,
                        fmt::format("{}: cancelled while delivering {}", prefix(), unit.primary.filename));
        throw CancellationError();
    } catch (...) {
    }
    // Also catches a source error of the cancelled case, which the handler above does not.
    if (isCancellation(error)) throw CancellationError();

    const auto files = filesOf(unit);
    tally_.hadFailures = true;
    const std::string message = describe(error);
    TAVO_LOG_ERROR(importLog(), kProcess,
                   fmt::format("{}: delivery of {} failed: {}", prefix(), joinedFilenames(unit, " + "), message));
    for (const auto& file : files) {
        ImportFailure failure{UUID::random(), file, message};
        report_.failures.push_back(failure);
        emit_(ImportEvent::failed(std::move(failure)));
    }
    // Failures are recorded for every file first, then the run ends; the progress for these files
    // is then not advanced.
    if (isLostConnection(error)) std::rethrow_exception(error);
    // The unit's files count as handled, not skipped.
    advance(static_cast<std::int64_t>(files.size()), false);
}

void ImportCoordinator::Run::dryRunUnit(const Delivery& unit) {
    const auto files = filesOf(unit);
    TAVO_LOG_DEBUG(importLog(), kProcess, "Dry run: would import " + joinedFilenames(unit, " + "));
    // Every file of the unit is listed as imported, the same as a real delivery would report it.
    report_.imported.insert(report_.imported.end(), files.begin(), files.end());
    tally_.imported += static_cast<std::int64_t>(files.size());
    advance(static_cast<std::int64_t>(files.size()), false);
    for (const auto& file : files) {
        // Probable duplicates are warned about as a real delivery would; no ledger record is
        // written.
        const auto match = probableMatches_.find(file.id.rawValue);
        if (match == probableMatches_.end()) continue;
        ImportWarning warning{UUID::random(), file,
                              "Imported, but it may duplicate an existing item: " + match->second.detail};
        report_.warnings.push_back(warning);
        emit_(ImportEvent::warning(std::move(warning)));
    }
}

std::shared_ptr<ImportCoordinator::Run::StagedUnit> ImportCoordinator::Run::stage(const Delivery& unit,
                                                                                   std::stop_token stop,
                                                                                   const Emit& emit) {
    auto staged =
        std::make_shared<StagedUnit>(staging_, unit, StagingArea::fileURL(unit.primary.id.rawValue, runDirectory_.path()));
    if (!unit.companions.empty()) {
        std::string names;
        for (const auto& companion : unit.companions) names += (names.empty() ? "" : ", ") + companion.filename;
        TAVO_LOG_INFO(importLog(), kPerform, "Delivering " + unit.primary.filename + " with " + names + " as one item");
    }
    // Each file is downloaded in filesOf() order; an error here drops the StagedUnit, which
    // removes the folder and whatever reached it.
    for (const auto& file : filesOf(unit)) staged->files.push_back(download(file, staged->folder, stop, emit));
    return staged;
}

void ImportCoordinator::Run::deliverAndRecord(const StagedUnit& stagedUnit) {
    const Delivery& unit = stagedUnit.unit;
    const std::vector<StagedFile>& staged = stagedUnit.files;
    DeliveryOptions deliveryOptions;
    // The staged file is moved into the destination rather than copied; companions travel in the
    // options, in staged order.
    deliveryOptions.moveFile = true;
    deliveryOptions.camera = camera_;
    for (std::size_t i = 1; i < staged.size(); ++i) {
        deliveryOptions.companionFileURLs.push_back(staged[i].url);
        deliveryOptions.companionAssets.push_back(staged[i].asset);
    }
    const auto deliverStart = SteadyClock::now();
    // Given the run's stop token, not laneStop: only stopping the run interrupts a delivery.
    const DeliveryReceipt receipt = destination_->deliver(staged.front().url, unit.primary, deliveryOptions, stop_);
    TAVO_LOG_INFO(importLog(), kPerform,
                  fmt::format("Delivered {}{} to {} as {} in {}", unit.primary.filename,
                              unit.companions.empty() ? std::string()
                                                      : fmt::format(" (+{} companion)", unit.companions.size()),
                              destination_->displayName(), receipt.externalIdentifier.value_or("no identifier"),
                              elapsedSince(deliverStart)));

    // Every file of the unit is recorded separately; the primary takes the receipt's main
    // identifier and companion i takes identifier(i).
    for (std::size_t position = 0; position < staged.size(); ++position) {
        const StagedFile& file = staged[position];
        const auto match = probableMatches_.find(file.asset.id.rawValue);
        const bool flagged = match != probableMatches_.end();
        LedgerRecord record{cameraKey_,
                            destinationKey_,
                            file.asset.fingerprint(),
                            LedgerStatus::imported,
                            file.sha256,
                            position == 0 ? receipt.externalIdentifier
                                          : receipt.identifier(static_cast<std::int64_t>(position) - 1),
                            flagged,
                            flagged ? std::optional<std::string>(match->second.detail) : std::nullopt,
                            clock_->now(),
                            runID_};
        // The file is already in the destination, so a ledger failure now ends the run: the file
        // can no longer be recorded as imported.
        try {
            ledger_->record(record);
        } catch (...) {
            throw LedgerFailureAfterDelivery{std::current_exception()};
        }
        // Inserted after the write, so a repeat waiting in the batch finds the record.
        known_.insert(record);
        if (flagged) {
            TAVO_LOG_WARNING(importLog(), kPerform,
                             file.asset.filename + " imported and flagged as a probable duplicate: " + match->second.detail);
            ImportWarning warning{UUID::random(), file.asset,
                                  "Imported, but it may duplicate an existing item: " + match->second.detail};
            report_.warnings.push_back(warning);
            emit_(ImportEvent::warning(std::move(warning)));
        } else {
            TAVO_LOG_DEBUG(importLog(), kPerform, file.asset.filename + " recorded as imported in run " + runID_);
        }
        report_.imported.push_back(file.asset);
        emit_(ImportEvent::delivered(file.asset, receipt));
        advance(1, false);
    }
}

namespace {

// The last tenth of a file whose progress was logged; downloads report from
// the source's own threads.
struct DownloadProgressState {
    // Kept behind a shared_ptr because the progress observer holding it can be copied and called
    // from the source's threads after download() returns.
    std::mutex mutex;
    int loggedTenth = -1;
};

}  // namespace

ImportCoordinator::Run::StagedFile ImportCoordinator::Run::download(const CameraAsset& file, const fs::path& unitFolder,
                                                                    std::stop_token stop, const Emit& emit) {
    emit(ImportEvent::downloading(file, std::nullopt));
    TAVO_LOG_INFO(importLog(), kPerform,
                  fmt::format("Downloading {} ({}) into staging", file.filename,
                              file.byteCount ? fmt::format("{} bytes", *file.byteCount) : std::string("size unknown")));
    const auto downloadStart = SteadyClock::now();
    auto state = std::make_shared<DownloadProgressState>();
    // Every report becomes an event; the log line comes once per tenth. Example: 37% gives tenth
    // 3, logged as 30% the first time; a full 100% is clamped to tenth 9, so 90% is the highest
    // line.
    const TransferProgressObserver progress = [emit, file, state](const TransferProgress& report) {
        emit(ImportEvent::downloading(file, report));
        if (!report.totalBytes || *report.totalBytes <= 0) return;
        const double fraction =
            std::min(static_cast<double>(report.bytesTransferred) / static_cast<double>(*report.totalBytes), 1.0);
        const int tenth = std::min(static_cast<int>(fraction * 10.0), 9);
        {
            std::lock_guard lock(state->mutex);
            // Checked and set under the lock, so two threads reporting the same tenth log it once.
            if (state->loggedTenth >= tenth) return;
            state->loggedTenth = tenth;
        }
        TAVO_LOG_DEBUG(importLog(), kPerform,
                       fmt::format("Downloading {}: {}%, {} of {} bytes", file.filename, tenth * 10,
                                   report.bytesTransferred, *report.totalBytes));
    };
    // The staged file is hashed as it arrives; the source writes it under the
    // camera's name in the unit's own folder.
    const bool plainName = !file.filename.empty() && file.filename.find('/') == std::string::npos &&
                           file.filename != "." && file.filename != "..";
    std::optional<GrowingFileHasher> follower;
    // Started before the download, since it must follow the file from its first bytes.
    if (plainName) follower.emplace(unitFolder / file.filename);
    const fs::path url = source_->download(file, unitFolder, progress, stop);
    const auto downloadTime = SteadyClock::now() - downloadStart;

    std::error_code sizeError;
    const auto onDisk = fs::file_size(url, sizeError);
    // If the size cannot be read, the announced size is used, and the comparison below then
    // passes.
    const std::int64_t measured = sizeError ? file.byteCount.value_or(0) : static_cast<std::int64_t>(onDisk);
    TAVO_LOG_INFO(importLog(), kPerform,
                  fmt::format("Downloaded {}: {} bytes in {} ({})", file.filename, measured, logDescription(downloadTime),
                              throughputText(measured, std::chrono::duration<double>(downloadTime).count())));
    // A short or long file is no copy of the camera's: delivering and
    // recording it would keep the real file from ever being fetched again.
    if (file.byteCount && measured != *file.byteCount) {
        throw CameraSourceError::transferFailed(
            file.filename, fmt::format("received {} bytes of the {} the camera announced", measured, *file.byteCount));
    }

    const auto hashStart = SteadyClock::now();
    // When the follower cannot vouch for the completed file, the whole file is hashed afresh; both
    // give the same SHA-256 hex text.
    std::optional<std::string> followed = follower ? follower->finish(url) : std::nullopt;
    std::string sha256 = followed ? std::move(*followed) : ContentHasher::sha256(url);
    TAVO_LOG_DEBUG(importLog(), kPerform,
                   fmt::format("Hashed {} in {}: sha256 {}…{}", file.filename, elapsedSince(hashStart), sha256.substr(0, 12),
                               file.byteCount ? ", size matches the camera's" : ""));
    if (file.byteCount) bytesStaged_ += *file.byteCount;
    return StagedFile{file, url, std::move(sha256)};
}

std::string ImportCoordinator::throughputText(std::int64_t bytes, double elapsedSeconds) {
    // Zero or negative bytes or time give no figure instead of dividing by zero.
    if (bytes <= 0 || elapsedSeconds <= 0) return "no throughput figure";
    // Megabytes of 1,048,576 bytes: 10,485,760 bytes in 2 seconds gives "5.0 MB/s".
    return fmt::format("{:.1f} MB/s", static_cast<double>(bytes) / elapsedSeconds / 1048576.0);
}

ImportCoordinator::ImportCoordinator(std::shared_ptr<CameraSource> source, std::shared_ptr<ImportDestination> destination,
                                     std::shared_ptr<ImportLedger> ledger, StagingArea staging, ImportRunOptions options,
                                     std::shared_ptr<Clock> clock)
    : source_(std::move(source)),
      destination_(std::move(destination)),
      ledger_(std::move(ledger)),
      staging_(std::move(staging)),
      options_(std::move(options)),
      clock_(std::move(clock)) {}

AsyncStream<ImportEvent> ImportCoordinator::run() {
    auto [stream, continuation] = AsyncStream<ImportEvent>::makeStream();
    // The one stop source behind the run's token: the stream's end and the coordinator's end both
    // trigger it.
    std::stop_source stopSource;
    // However the stream ends, the run stops; after a normal end that is a no-op.
    continuation.onTermination([stopSource](StreamTermination) mutable { stopSource.request_stop(); });
    const auto continuationForEmit = continuation;
    // Every event the run gives goes straight onto the stream, from whichever thread emits it.
    Emit emit = [continuationForEmit](ImportEvent event) { continuationForEmit.yield(std::move(event)); };
    // The run takes the source, the destination and the ledger over: once it
    // has ended, nothing here holds them any more.
    auto body = std::make_shared<Run>(std::move(source_), std::move(destination_), std::move(ledger_), staging_, options_,
                                      clock_, stopSource.get_token(), std::move(emit));
    runThread_.start([body = std::move(body), continuation = std::move(continuation),
                      stopSource](std::stop_token ownerStop) mutable {
        // The coordinator's end stops the run as the stream's end does.
        const std::stop_callback followOwner(ownerStop, [&stopSource] { stopSource.request_stop(); });
        std::optional<ImportRunReport> report;
        std::exception_ptr error;
        try {
            report = body->execute();
        } catch (...) {
            // A ledger failure after delivery is unwrapped so the consumer sees the ledger's own
            // error.
            error = std::current_exception();
            try {
                std::rethrow_exception(error);
            } catch (const LedgerFailureAfterDelivery& wrapped) {
                error = wrapped.error;
            } catch (...) {
            }
        }
        // Everything the run held, and the hashing library's per-thread state,
        // is let go before the consumer learns that the run is over.
        body.reset();
        // Frees OpenSSL's per-thread state for this thread, which downloads hashed on.
        OPENSSL_thread_stop();
        // A report means a complete run: its finished event goes out before the stream ends
        // normally; a cancellation ends the stream with a fresh CancellationError.
        if (report) {
            continuation.yield(ImportEvent::finished(std::move(*report)));
            continuation.finish();
        } else if (isCancellation(error)) {
            TAVO_LOG_NOTICE(importLog(), kRun, "Run cancelled by its consumer");
            continuation.finish(std::make_exception_ptr(CancellationError()));
        } else {
            TAVO_LOG_ERROR(importLog(), kRun, "Run failed: " + describe(error));
            // Handed over, not shared: the consumer holds the only reference, so
            // the error is released on its thread, not on this one after it.
            continuation.finish(std::move(error));
        }
    });
    return std::move(stream);
}

}  // namespace tavo
