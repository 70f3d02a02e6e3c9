/*
 * Folds import events into the RunProgress tally and derives the figures live views show. `apply`
 * dispatches on the event's alternative with one lambda per case: cases that only say what the
 * pipeline is doing return false, while the rest update counters or the in-flight download and
 * return true. Finished replaces the running counters with the final report's, so the end figures
 * are the report's whatever the events counted. The read helpers combine the counters with the
 * in-flight percent and bytes.
 */
#include "TavoService/RunProgress.hpp"

#include <algorithm>
#include <cmath>

namespace tavo {

namespace {

// Merges the lambdas into one callable holding every overload, as std::visit needs; the deduction
// guide lets it be built from a braced list of lambdas.
template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace

bool RunProgress::apply(const ImportEvent& event) {
    using E = ImportEvent;
    return std::visit(
        Overloaded{
            [](const E::ListingGroups&) { return false; },
            [](const E::ScanningGroup&) { return false; },
            [](const E::GroupSkipped&) { return false; },
            [](const E::CheckingItem&) { return false; },
            [](const E::GroupPlanned&) { return false; },
            [](const E::PreparingDestination&) { return false; },
            [](const E::PoweringOffCamera&) { return false; },
            [this](const E::GroupFailed& e) {
                items.push_back(Item{RunItem::Kind::failure, e.group.name, e.message});
                return true;
            },
            [this](const E::OverallProgress& e) {
                itemsFinished = e.finished;
                itemsToCheck = e.total;
                itemsSkipped = e.skipped;
                return true;
            },
            [this](const E::StoppedEarly&) {
                stoppedEarly = true;
                return true;
            },
            [this](const E::Downloading& e) {
                std::optional<std::int64_t> bytes;
                if (e.progress) bytes = e.progress->bytesTransferred;
                // The percent path runs only with a known positive total, which also keeps the
                // division away from zero. Example: 2,500,000 of 10,000,000 bytes gives ratio 0.25
                // and percent 25; the clamp caps a transfer reporting more than its total at 100.
                if (e.progress && e.progress->totalBytes && *e.progress->totalBytes > 0) {
                    const double ratio = std::min(static_cast<double>(e.progress->bytesTransferred) /
                                                      static_cast<double>(*e.progress->totalBytes),
                                                  1.0);
                    const auto percent = static_cast<std::int64_t>(std::floor(ratio * 100.0));
                    // The bytes move with the whole percents, so a stream of
                    // small transfer steps does not republish the tally each time.
                    if (inFlightPercent == percent) return false;
                    inFlightPercent = percent;
                    inFlightBytes = bytes;
                    return true;
                }
                // No usable total now, but a percent was shown: clearing it stops overallFraction
                // from counting a partial item, and the change is published even if the bytes are
                // the same.
                if (inFlightPercent) {
                    inFlightPercent.reset();
                    inFlightBytes = bytes;
                    return true;
                }
                // Without a total only the byte count can change; an unchanged count, including
                // none at all, is not republished.
                if (inFlightBytes == bytes) return false;
                inFlightBytes = bytes;
                return true;
            },
            [this](const E::Delivered& e) {
                // The delivered file's bytes move from in flight into the total, so bytesSoFar
                // neither counts them twice nor drops them.
                imported += 1;
                if (e.asset.byteCount) bytesTransferred += *e.asset.byteCount;
                inFlightPercent.reset();
                inFlightBytes.reset();
                return true;
            },
            [this](const E::Skipped& e) {
                // Video exclusions are not counted and report no change; the trailing return false
                // covers a value outside the listed cases.
                switch (e.reason.caseOf()) {
                    case SkipReason::Case::alreadyRecorded: alreadyRecorded += 1; return true;
                    case SkipReason::Case::alreadyInDestination: alreadyPresent += 1; return true;
                    case SkipReason::Case::excludedByBackfill: excluded += 1; return true;
                    case SkipReason::Case::videoExcluded: return false;
                }
                return false;
            },
            [this](const E::Warning& e) {
                items.push_back(Item{RunItem::Kind::warning, e.warning.asset.filename, e.warning.message});
                return true;
            },
            [this](const E::Failed& e) {
                items.push_back(Item{RunItem::Kind::failure, e.failure.asset.filename, e.failure.message});
                // Clearing the in-flight figures keeps a failed transfer's partial bytes and
                // percent out of bytesSoFar and overallFraction.
                inFlightPercent.reset();
                inFlightBytes.reset();
                return true;
            },
            [this](const E::Finished& e) {
                const auto& report = e.report;
                runID = report.runID();
                // The report overrides the running counters; imported becomes the size of the
                // report's imported list rather than the tally of Delivered events.
                imported = static_cast<std::int64_t>(report.imported.size());
                alreadyPresent = report.alreadyPresent;
                alreadyRecorded = report.alreadyRecorded;
                excluded = report.excluded;
                bytesTransferred = report.bytesTransferred;
                stoppedEarly = report.stoppedEarly;
                itemsFinished = report.itemsFinished;
                itemsToCheck = report.itemsToCheck;
                itemsSkipped = report.itemsSkipped;
                inFlightPercent.reset();
                inFlightBytes.reset();
                return true;
            },
            [this](const E::CameraPowerOffResult& e) {
                cameraPowerOff = e.result;
                return true;
            },
        },
        event.value());
}

std::optional<double> RunProgress::overallFraction() const {
    // A total below 1 gives no fraction, which also avoids dividing by zero. Example: 3 finished
    // of 10 with 40 percent in flight gives (3 + 0.4) / 10 = 0.34.
    if (!itemsToCheck || *itemsToCheck < 1) return std::nullopt;
    const double done = static_cast<double>(std::min(itemsFinished, *itemsToCheck));
    const double partial = inFlightPercent ? static_cast<double>(*inFlightPercent) / 100.0 : 0.0;
    return std::min((done + partial) / static_cast<double>(*itemsToCheck), 1.0);
}

std::optional<std::string> RunProgress::overallCountText() const {
    if (!itemsToCheck) return std::nullopt;
    return std::to_string(std::min(itemsFinished, *itemsToCheck)) + " of " + std::to_string(*itemsToCheck);
}

std::optional<std::string> RunProgress::overallText() const {
    auto text = overallCountText();
    if (!text) return std::nullopt;
    // With 4 of 10 finished and 2 skipped this reads "4 of 10 · 2 skipped"; with none skipped the
    // count text is returned unchanged.
    if (itemsSkipped > 0) *text += " \xC2\xB7 " + std::to_string(itemsSkipped) + " skipped";
    return text;
}

std::int64_t RunProgress::bytesSoFar() const { return bytesTransferred + inFlightBytes.value_or(0); }

std::int64_t RunProgress::warnings() const {
    return std::count_if(items.begin(), items.end(), [](const Item& i) { return i.kind == RunItem::Kind::warning; });
}

std::int64_t RunProgress::failures() const {
    return std::count_if(items.begin(), items.end(), [](const Item& i) { return i.kind == RunItem::Kind::failure; });
}

}  // namespace tavo
