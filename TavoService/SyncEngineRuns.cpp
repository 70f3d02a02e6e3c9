// Run recording, the ledger queries, and the review and revert of past runs.

#include "ImportPipeline/ImportReverter.hpp"
#include "ImportPipeline/PartialRevertError.hpp"
#include "TavoCore/ImportDestinationError.hpp"
#include "TavoRuntime/ISO8601.hpp"
#include "TavoService/EngineLogText.hpp"
#include "TavoService/SyncEngine.hpp"
#include "TavoService/SyncEngineSupport.hpp"

#include <fmt/format.h>

namespace tavo {

namespace {

// Maps each of the three outcome cases to its log wording, and the failed case carries its
// message, e.g. "failed: " followed by the text; the empty string after the switch is returned
// only for a value outside those cases.
std::string outcomeText(const RunRecord::Outcome& outcome) {
    switch (outcome.caseOf()) {
        case RunRecord::Outcome::Case::finished: return "finished";
        case RunRecord::Outcome::Case::cancelled: return "cancelled";
        case RunRecord::Outcome::Case::failed: return "failed: " + outcome.message();
    }
    return {};
}

// An absent date prints as "nil", so a scan state that was never completed stays readable in the
// log.
std::string optionalDateText(const std::optional<Date>& date) { return date ? formatISO8601(*date) : std::string("nil"); }

// Builds the single-line log form of a scan state; the excluded days are joined with ", " and an
// empty list prints as "excludedDays: []".
std::string scanStateText(const ScanState& state) {
    std::string days;
    for (const auto& day : state.excludedDays) {
        if (!days.empty()) days += ", ";
        days += day.description();
    }
    return "ScanState(cameraKey: " + state.cameraKey + ", destinationKey: " + state.destinationKey +
           ", backfillCutoff: " + optionalDateText(state.backfillCutoff) + ", completedAt: " +
           optionalDateText(state.completedAt) + ", excludedDays: [" + days + "])";
}

}  // namespace

// Copies the counters and item list of a finished sync into a RunRecord, logs a one-line summary
// and hands both to record(). The run ID prefers progress.runID, then ledgerRunID, and only then a
// new "run-" identifier.
void SyncEngine::recordRun(RunRecord::Kind kind, const ConfiguredCamera& camera, const ImportDestination& destination,
                           Date startedAt, Date finishedAt, const RunRecord::Outcome& outcome, const RunProgress& progress,
                           const std::optional<std::string>& ledgerRunID) {
    // A run that ended before its final report is recorded under the
    // identifier its ledger rows carry, so that it can still be reviewed.
    const std::string runID = progress.runID ? *progress.runID
                              : ledgerRunID  ? *ledgerRunID
                                             : "run-" + UUID::random().uuidString();
    // The camera and destination are stored under their ledger keys, the same keys the ledger
    // queries below use, so a recorded run can later be matched to its ledger rows.
    RunRecord run(runID, kind, camera.configuration.identity.ledgerKey(), camera.configuration.displayName,
                  destination.ledgerKey(), destination.displayName(), startedAt, finishedAt, outcome);
    run.imported = progress.imported;
    run.alreadyPresent = progress.alreadyPresent;
    run.alreadyRecorded = progress.alreadyRecorded;
    run.excluded = progress.excluded;
    run.warnings = progress.warnings();
    run.failures = progress.failures();
    run.bytesTransferred = progress.bytesTransferred;
    run.stoppedEarly = progress.stoppedEarly;
    run.cameraPowerOff = progress.cameraPowerOff;

    std::vector<RunItem> items;
    for (const auto& item : progress.items) {
        // Items are numbered by their position in progress order: items.size() is read before the
        // push, so the first item gets 0 and the third gets 2.
        items.push_back(RunItem{runID, static_cast<std::int64_t>(items.size()), item.kind, item.filename, item.message});
    }

    // Stays empty when no power-off result was reported; otherwise it is appended to the summary
    // after any ", stopped early".
    std::string powerOffText;
    if (run.cameraPowerOff) {
        powerOffText = run.cameraPowerOff->caseOf() == CameraPowerOff::Case::turnedOff
                           ? std::string(", camera turned off")
                           : ", camera not turned off (" + run.cameraPowerOff->message() + ")";
    }
    ENGINE_LOG_INFO("recordRun(kind:camera:destination:startedAt:finishedAt:outcome:progress:)",
                    fmt::format("Recording {} run {} for {}: {}, {} imported, {} already present, {} previously recorded, "
                                "{} excluded, {} warning(s), {} failure(s), {} bytes{}{}, took {}",
                                rawValue(kind), runID, camera.configuration.displayName, outcomeText(outcome), run.imported,
                                run.alreadyPresent, run.alreadyRecorded, run.excluded, run.warnings, run.failures,
                                run.bytesTransferred, run.stoppedEarly ? ", stopped early" : "", powerOffText,
                                engine::elapsedText(startedAt, now())));
    // Storage and the runRecorded event both happen in record(), so a failed write only costs the
    // log line above.
    record(run, items);
}

// Writes a run and its items to the history and announces it. A history error is logged and
// swallowed here, so callers never see it and no event is sent for that run.
void SyncEngine::record(const RunRecord& run, const std::vector<RunItem>& items) {
    try {
        history_->record(run, items);
    } catch (const std::exception& error) {
        // Announced only once stored: the application would otherwise show a
        // run that the history cannot give back.
        ENGINE_LOG_ERROR("record(_:items:)", "Could not record run " + run.runID + ": " + error.what());
        return;
    }
    ENGINE_LOG_DEBUG("record(_:items:)", fmt::format("Run {} written to the history with {} item(s)", run.runID, items.size()));
    // Sent only after the write succeeded.
    send(EngineEvent::runRecorded(run));
}

// ---- ledger queries ------------------------------------------------------------

std::optional<std::string> SyncEngine::lastRunID(const UUID& cameraID) {
    // The camera's ledger key is read under mutex_. The lock is released before the destination
    // and the ledger are consulted, so ledger work never holds the engine lock.
    std::string cameraKey;
    {
        Lock lock(mutex_);
        cameraKey = requireCameraLocked(cameraID).configuration.identity.ledgerKey();
    }
    // The answer is scoped to the pair of this camera and the destination current at call time;
    // switching destinations changes what is returned.
    const std::string destinationKey = currentDestination()->ledgerKey();
    auto runID = ledger_->lastRunID(cameraKey, destinationKey);
    ENGINE_LOG_DEBUG("lastRunID(_:)", "Last run for " + cameraKey + " to " + destinationKey + ": " + runID.value_or("none"));
    return runID;
}

// Same locking and scoping as lastRunID; an empty result is logged as "never imported".
std::optional<ScanState> SyncEngine::scanState(const UUID& cameraID) {
    std::string cameraKey;
    {
        Lock lock(mutex_);
        cameraKey = requireCameraLocked(cameraID).configuration.identity.ledgerKey();
    }
    const std::string destinationKey = currentDestination()->ledgerKey();
    auto state = ledger_->scanState(cameraKey, destinationKey);
    ENGINE_LOG_DEBUG("scanState(_:)", "Scan state for " + cameraKey + " to " + destinationKey + ": " +
                                          (state ? scanStateText(*state) : std::string("none, never imported")));
    return state;
}

// Same locking and scoping as lastRunID, but it returns the ledger rows keyed by fingerprint.
std::unordered_map<AssetFingerprint, LedgerRecord> SyncEngine::records(const UUID& cameraID) {
    std::string cameraKey;
    {
        Lock lock(mutex_);
        cameraKey = requireCameraLocked(cameraID).configuration.identity.ledgerKey();
    }
    const std::string destinationKey = currentDestination()->ledgerKey();
    std::unordered_map<AssetFingerprint, LedgerRecord> byFingerprint;
    // insert_or_assign keeps the later row when two share a fingerprint, so the map can hold fewer
    // entries than the ledger returned.
    for (auto& row : ledger_->records(cameraKey, destinationKey)) byFingerprint.insert_or_assign(row.fingerprint, row);
    ENGINE_LOG_DEBUG("records(_:)", fmt::format("Ledger holds {} record(s) for {} to {}", byFingerprint.size(), cameraKey,
                                                destinationKey));
    return byFingerprint;
}

// ---- review and revert -----------------------------------------------------------

std::vector<LedgerRecord> SyncEngine::importedRecords(const UUID& cameraID, const std::string& runID) {
    // Only the camera lookup needs the lock; the reverter is built per call against the current
    // destination and answers the query itself.
    std::string cameraKey;
    {
        Lock lock(mutex_);
        cameraKey = requireCameraLocked(cameraID).configuration.identity.ledgerKey();
    }
    ImportReverter reverter(ledger_, currentDestination(), tuning_.clock);
    return reverter.importedRecords(runID, cameraKey);
}

// Undoes a past import run, keeping the selected items, and records the revert as a run of its own
// whether it succeeds, is declined, is cancelled or fails.
RevertReport SyncEngine::revert(const UUID& cameraID, const std::string& runID, const ImportSelection& keep,
                                std::stop_token stop) {
    // The camera is copied under the lock, so the name and key below stay valid even if the store
    // entry changes during the revert.
    const ConfiguredCamera camera = [&] {
        Lock lock(mutex_);
        return requireCameraLocked(cameraID);
    }();
    const std::string& name = camera.configuration.displayName;
    // Checked before a job or a run record exists, so a refused revert leaves nothing in the
    // history.
    requireChosenDestination("revert(_:runID:keep:)", "Revert refused for " + name);
    const SyncJob job = SyncJob::make(cameraID, SyncJob::Kind::revert, now());
    const auto destination = currentDestination();
    auto reverter = std::make_shared<ImportReverter>(ledger_, destination, tuning_.clock);
    const std::string cameraKey = camera.configuration.identity.ledgerKey();
    const Date start = job.createdAt;
    // Starts as finished with finishedAt equal to start; both are overwritten below once the
    // outcome is known. The new "revert-" ID is separate from the reviewed run, which is linked
    // through relatedRunID.
    RunRecord run("revert-" + UUID::random().uuidString(), RunRecord::Kind::revert, cameraKey, name, destination->ledgerKey(),
                  destination->displayName(), start, start, RunRecord::Outcome::finished());
    run.relatedRunID = runID;
    ENGINE_LOG_INFO("revert(_:runID:keep:)", "Revert job " + job.id.uuidString() + " requested for " + name +
                                                 ": review of run " + runID + ", keeping " + selectionLogText(keep));

    std::optional<RevertReport> report;
    // The exception is held rather than left to propagate, so the revert can be recorded on every
    // path before the caller sees the failure.
    std::exception_ptr failure;
    try {
        // Once the reverter has returned, its removals have happened: the job
        // ends finished even if a cancel arrived meanwhile.
        serialized(
            job, [&](std::stop_token workStop) { report = reverter->revert(runID, cameraKey, keep, workStop); }, stop,
            /*keepsResultWhenCancelled=*/true);
    } catch (...) {
        failure = std::current_exception();
    }
    run.finishedAt = now();
    const std::string elapsed = engine::elapsedText(start, run.finishedAt);

    // Success path: the report's counts go into the run, and the items left untouched become its
    // items.
    if (!failure && report) {
        ENGINE_LOG_NOTICE("revert(_:runID:keep:)",
                          fmt::format("Revert of run {} for {} finished in {}: {} kept, {} removed, {} already gone, "
                                      "{} mismatched, {} unlocatable",
                                      runID, name, elapsed, report->kept.size(), report->removed.size(),
                                      report->alreadyGone.size(), report->mismatched.size(), report->unlocatable.size()));
        run.kept = static_cast<std::int64_t>(report->kept.size());
        run.removed = static_cast<std::int64_t>(report->removed.size());
        // Items already gone are counted in the alreadyRecorded field.
        run.alreadyRecorded = static_cast<std::int64_t>(report->alreadyGone.size());
        std::vector<RunItem> items;
        // Mismatched rows come first and unlocatable rows after them, numbered on together: two
        // mismatched and one unlocatable get positions 0, 1 and 2.
        for (const auto& row : report->mismatched) {
            items.push_back(RunItem{run.runID, static_cast<std::int64_t>(items.size()), RunItem::Kind::leftAlone,
                                    row.fingerprint.filename,
                                    "Left alone: its name in " + destination->displayName() + " no longer matches"});
        }
        for (const auto& row : report->unlocatable) {
            items.push_back(RunItem{run.runID, static_cast<std::int64_t>(items.size()), RunItem::Kind::leftAlone,
                                    row.fingerprint.filename,
                                    "Left alone: it could not be located in " + destination->displayName()});
        }
        record(run, items);
        return *report;
    }

    bool declined = false;
    try {
        // The held exception is rethrown only so that it can be sorted by type.
        std::rethrow_exception(failure);
    } catch (const PartialRevertError& error) {
        // It failed part-way: what it did remove is gone and in the ledger.
        run.kept = static_cast<std::int64_t>(error.done().kept.size());
        run.removed = static_cast<std::int64_t>(error.done().removed.size());
        run.alreadyRecorded = static_cast<std::int64_t>(error.done().alreadyGone.size());
    } catch (const ImportDestinationError& error) {
        // Only a removal cancelled in the destination counts as declined. Any other destination
        // error, and anything caught by the empty handler, keeps zero counts and is classified
        // below.
        declined = error.caseOf() == ImportDestinationError::Case::removalCancelled;
    } catch (...) {
    }
    // Declining is checked first, so it is logged as the user's choice rather than as a general
    // cancellation.
    if (declined) {
        run.outcome = RunRecord::Outcome::cancelled();
        ENGINE_LOG_NOTICE("revert(_:runID:keep:)", "Revert of run " + runID + " for " + name +
                                                       ": the user declined the removal in " + destination->displayName());
    } else if (engine::isCancellation(failure)) {
        run.outcome = RunRecord::Outcome::cancelled();
        ENGINE_LOG_NOTICE("revert(_:runID:keep:)", "Revert of run " + runID + " for " + name + " cancelled after " + elapsed);
    } else {
        // Every failure that is neither declined nor a cancellation is recorded with its
        // description as the failure message.
        run.outcome = RunRecord::Outcome::failed(errorDescription(failure));
        ENGINE_LOG_ERROR("revert(_:runID:keep:)",
                         "Revert of run " + runID + " for " + name + " failed after " + elapsed + ": " + errorLogText(failure));
    }
    // A failed or cancelled revert is recorded without items.
    record(run, {});
    // The caller receives the original exception after the run has been stored.
    std::rethrow_exception(failure);
}

}  // namespace tavo
