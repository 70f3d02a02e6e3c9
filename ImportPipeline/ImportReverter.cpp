/*
 * Reverts the unkept part of a past import run in three steps. It reads the run's still-imported
 * ledger rows and sorts them into kept, unlocatable and to-remove by the review's selection. It
 * then makes one removal request to the destination and writes each answer back to the ledger.
 * Rows the destination removed or had already lost become excluded, with a note and the current
 * clock time; every other row is left as it was, so a later review sees it again. When the removal
 * fails part-way, what was removed is recorded before the error travels on.
 */
#include "ImportPipeline/ImportReverter.hpp"

#include "ImportPipeline/ImportPipelineLog.hpp"
#include "ImportPipeline/ImportRunHelpers.hpp"
#include "ImportPipeline/PartialRevertError.hpp"

#include "TavoCore/ImportDestinationError.hpp"
#include "TavoCore/PartialRemovalError.hpp"

#include "TavoLogging/AppLogger.hpp"
#include "TavoLogging/Duration.hpp"

#include <fmt/format.h>

#include <chrono>
#include <unordered_set>
#include <utility>

namespace tavo {

namespace {

// Operation labels passed with every log call below, so lines from listing and from reverting can
// be told apart.
constexpr std::string_view kImportedRecords = "importedRecords(runID:cameraKey:)";
constexpr std::string_view kRevert = "revert(runID:cameraKey:keep:)";

using SteadyClock = std::chrono::steady_clock;

// Gathers the identifiers of a reference list into a set for the membership tests below;
// duplicates collapse into one entry.
std::unordered_set<std::string> identifiersOf(const std::vector<DestinationItemReference>& references) {
    std::unordered_set<std::string> identifiers;
    for (const auto& reference : references) identifiers.insert(reference.externalIdentifier);
    return identifiers;
}

// Shared by the full and the partial path, so a removed row carries the same note either way.
std::string removedNote(const std::string& destinationName) {
    return "Removed from " + destinationName + " when reviewing the import";
}

}  // namespace

ImportReverter::ImportReverter(std::shared_ptr<ImportLedger> ledger, std::shared_ptr<ImportDestination> destination,
                               std::shared_ptr<Clock> clock)
    : ledger_(std::move(ledger)), destination_(std::move(destination)), clock_(std::move(clock)) {}

std::vector<LedgerRecord> ImportReverter::importedRecords(const std::string& runID, const std::string& cameraKey) {
    const auto all = ledger_->records(runID, cameraKey, destination_->ledgerKey());
    std::vector<LedgerRecord> imported;
    for (const auto& record : all) {
        // Only rows still imported are returned, so rows that an earlier review already turned to
        // excluded are not offered for removal twice.
        if (record.status == LedgerStatus::imported) imported.push_back(record);
    }
    TAVO_LOG_DEBUG(importLog(), kImportedRecords,
                   fmt::format("Run {} for {}: {} of {} ledger rows are imported", runID, cameraKey, imported.size(),
                               all.size()));
    return imported;
}

// Takes the record by value and returns the changed copy, so the report holds exactly what was
// written to the ledger.
LedgerRecord ImportReverter::writeBack(LedgerRecord record, std::string note) {
    record.status = LedgerStatus::excluded;
    record.note = std::move(note);
    record.recordedAt = clock_->now();
    ledger_->record(record);
    return record;
}

void ImportReverter::recordPartialRemoval(const std::string& runID, const std::string& destinationName,
                                          const std::vector<LedgerRecord>& toRemove, const RemovalReport& partial,
                                          RevertReport& report) {
    const auto removed = identifiersOf(partial.removed);
    std::size_t recorded = 0;
    for (const auto& record : toRemove) {
        // toRemove holds only records with an identifier. A row missing from the partial removed
        // list is left untouched and still imported.
        if (!removed.contains(*record.externalIdentifier)) continue;
        report.removed.push_back(writeBack(record, removedNote(destinationName)));
        ++recorded;
    }
    TAVO_LOG_NOTICE(importLog(), kRevert,
                    fmt::format("Review of run {}: {} removed {} of {} items before it failed; those are recorded, the "
                                "rest stay imported",
                                runID, destinationName, recorded, toRemove.size()));
}

RevertReport ImportReverter::revert(const std::string& runID, const std::string& cameraKey, const ImportSelection& keep,
                                    std::stop_token stop) {
    const auto start = SteadyClock::now();
    const std::string name = destination_->displayName();
    TAVO_LOG_INFO(importLog(), kRevert,
                  fmt::format("Reviewing run {} for {}: keeping {}, removing the rest from {}", runID, cameraKey,
                              ImportRunHelpers::selectionSummary(keep), name));

    RevertReport report;
    report.runID = runID;
    std::vector<LedgerRecord> toRemove;
    // The keep test comes first, so a kept day's row stays kept even without a destination
    // identifier. Only unkept rows are split by whether the destination can be asked about them.
    for (auto& record : importedRecords(runID, cameraKey)) {
        const std::string& filename = record.fingerprint.filename;
        if (keep.includes(record.fingerprint.captureDate)) {
            TAVO_LOG_DEBUG(importLog(), kRevert, filename + ": kept");
            report.kept.push_back(std::move(record));
        } else if (!record.externalIdentifier) {
            TAVO_LOG_DEBUG(importLog(), kRevert, filename + ": outside the kept days but has no destination identifier, left alone");
            report.unlocatable.push_back(std::move(record));
        } else {
            TAVO_LOG_DEBUG(importLog(), kRevert,
                           fmt::format("{}: outside the kept days, will ask {} to remove {}", filename, name,
                                       *record.externalIdentifier));
            toRemove.push_back(std::move(record));
        }
    }
    TAVO_LOG_INFO(importLog(), kRevert,
                  fmt::format("Review of run {}: {} kept, {} unlocatable, {} to remove", runID, report.kept.size(),
                              report.unlocatable.size(), toRemove.size()));
    // With nothing to remove, the destination is never called and the ledger is not written.
    if (toRemove.empty()) {
        TAVO_LOG_NOTICE(importLog(), kRevert,
                        fmt::format("Review of run {} finished in {}: nothing to remove", runID, elapsedSince(start)));
        return report;
    }

    std::vector<DestinationItemReference> references;
    // References follow toRemove's order and carry each row's identifier, filename and content
    // hash.
    for (const auto& record : toRemove) {
        references.push_back(
            DestinationItemReference{*record.externalIdentifier, record.fingerprint.filename, record.contentHash});
    }
    const auto removalStart = SteadyClock::now();
    RemovalReport answer;
    const auto logRemovalFailure = [&](const std::exception& error) {
        TAVO_LOG_ERROR(importLog(), kRevert,
                       fmt::format("Review of run {}: {} could not remove {} items: {}", runID, name, references.size(),
                                   error.what()));
    };
    try {
        answer = destination_->remove(references, stop);
    } catch (const PartialRemovalError& error) {
        // The items it did remove are gone from the destination; record them
        // now, or a later review would take them for items the user deleted.
        logRemovalFailure(error);
        recordPartialRemoval(runID, name, toRemove, error.report(), report);
        // At this point alreadyGone and mismatched are still empty; the report carries the kept,
        // unlocatable and partially removed rows.
        throw PartialRevertError(error, std::move(report));
    } catch (const ImportDestinationError& error) {
        // A declined removal is an expected outcome, logged as a notice rather than an error;
        // nothing has been written yet.
        if (error.caseOf() == ImportDestinationError::Case::removalCancelled) {
            TAVO_LOG_NOTICE(importLog(), kRevert,
                            fmt::format("Review of run {}: the removal was declined in {}; nothing changed", runID, name));
        } else {
            logRemovalFailure(error);
        }
        // A bare throw rethrows the caught object itself, so callers still see the destination's
        // exact error type.
        throw;
    } catch (const std::exception& error) {
        logRemovalFailure(error);
        throw;
    }
    TAVO_LOG_INFO(importLog(), kRevert,
                  fmt::format("{} answered in {}: {} removed, {} already gone, {} left alone for a name mismatch", name,
                              elapsedSince(removalStart), answer.removed.size(), answer.missing.size(),
                              answer.mismatched.size()));

    // Each identifier is looked up in these sets; the order of the tests below decides a row that
    // appears in more than one list.
    const auto removed = identifiersOf(answer.removed);
    const auto missing = identifiersOf(answer.missing);
    const auto mismatched = identifiersOf(answer.mismatched);
    for (auto& record : toRemove) {
        const std::string& identifier = *record.externalIdentifier;
        if (removed.contains(identifier)) {
            report.removed.push_back(writeBack(std::move(record), removedNote(name)));
        } else if (missing.contains(identifier)) {
            report.alreadyGone.push_back(writeBack(std::move(record), "Already removed from " + name + " by the user"));
        } else if (mismatched.contains(identifier)) {
            // Mismatched rows are not written back, so they remain imported and a later review can
            // ask about them again.
            report.mismatched.push_back(std::move(record));
        } else {
            // Example: four rows are sent, and the answer lists three as removed and says nothing
            // of the fourth; that fourth lands here, is logged, and stays imported in the ledger.
            TAVO_LOG_WARNING(importLog(), kRevert,
                             fmt::format("{}: {} reported nothing for {}; treated as a mismatch and left alone",
                                         record.fingerprint.filename, name, identifier));
            report.mismatched.push_back(std::move(record));
        }
    }
    TAVO_LOG_NOTICE(importLog(), kRevert,
                    fmt::format("Review of run {} finished in {}: {} removed, {} already gone, {} mismatched, {} "
                                "unlocatable, {} kept",
                                runID, elapsedSince(start), report.removed.size(), report.alreadyGone.size(),
                                report.mismatched.size(), report.unlocatable.size(), report.kept.size()));
    return report;
}

}  // namespace tavo
