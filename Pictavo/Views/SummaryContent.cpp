/*
 * Turns a finished pass's SyncFlowSummary into the summary pane's text and counts, without any
 * widgets. make picks the symbol and tone from cancellation and failures. Then, depending on
 * whether the purpose is a review, it calls the review or the sync helpers for the headline,
 * explanation and count cells. Explanations are lists of sentences joined with single spaces, and
 * most sentences are added only when their count is nonzero.
 */
#include "Pictavo/Views/SummaryContent.hpp"

#include <fmt/format.h>

namespace tavo {

namespace {

// Puts single spaces only between sentences; an empty list gives an empty string.
std::string joinSentences(const std::vector<std::string>& sentences) {
    std::string text;
    for (const auto& sentence : sentences) {
        if (!text.empty()) text += ' ';
        text += sentence;
    }
    return text;
}

std::string items(std::int64_t n) { return std::string(pluralWord(n, "item", "items")); }

// With no power-off result, it gives a reminder. With turnedOff, it gives a confirmation. Any
// other case gives the result's message in parentheses, followed by the reminder.
std::string powerOffSentence(const SyncFlowSummary& s, const std::string& cameraName) {
    if (!s.cameraPowerOff) return "Remember to turn " + cameraName + " off.";
    if (s.cameraPowerOff->caseOf() == CameraPowerOff::Case::turnedOff) return cameraName + " has been turned off.";
    return cameraName + " could not be turned off (" + s.cameraPowerOff->message() + "); remember to turn it off.";
}

std::string reviewHeadline(const SyncFlowSummary& s) {
    if (s.nothingToDo) return "Nothing to review";
    // For example, 3 removed and 5 kept read "3 removed, 5 kept".
    return fmt::format("{} removed, {} kept", s.removed, s.kept);
}

std::string syncHeadline(const SyncFlowSummary& s, const std::string& destinationName) {
    // Cancellation is checked first, so a stopped pass with failures still reads "Stopped after …"
    // rather than counting failures.
    if (s.wasCancelled) return fmt::format("Stopped after {} {}", s.imported, items(s.imported));
    if (s.nothingToDo) return "Nothing new to import";
    // When there are failures, the headline drops the destination name: 12 imported and 2 failed
    // read "12 added, 2 failed".
    if (s.failures > 0) return fmt::format("{} added, {} failed", s.imported, s.failures);
    return fmt::format("{} {} added to {}", s.imported, items(s.imported), destinationName);
}

std::string reviewExplanation(const SyncFlowSummary& s) {
    if (s.nothingToDo) return "This import added nothing that could be reviewed.";
    std::vector<std::string> sentences;
    if (s.alreadyGone > 0) sentences.push_back(fmt::format("{} had already been removed by you.", s.alreadyGone));
    if (s.leftAlone > 0) {
        sentences.push_back(fmt::format("{} {} left alone because {} could not be verified.", s.leftAlone,
                                        pluralWord(s.leftAlone, "was", "were"), pluralWord(s.leftAlone, "it", "they")));
    }
    // The fallback applies when nothing was already gone and nothing was left alone.
    if (sentences.empty()) sentences.emplace_back("The removed items stay out of the way: they will not be imported again.");
    return joinSentences(sentences);
}

std::string syncExplanation(const SyncFlowSummary& s, const std::string& destinationName, const std::string& cameraName) {
    std::vector<std::string> sentences;
    // When there is nothing to do, the first sentence depends on whether items were recognised in
    // the destination. Otherwise the first sentence depends on cancellation, followed by optional
    // warning and failure sentences.
    if (s.nothingToDo) {
        if (s.alreadyPresent > 0) {
            sentences.push_back(fmt::format("Everything on {} is already in {}: {} {} recognised there.", cameraName,
                                            destinationName, s.alreadyPresent,
                                            pluralWord(s.alreadyPresent, "item was", "items were")));
        } else {
            sentences.push_back("Everything on " + cameraName + " has been imported or was left out before.");
        }
    } else {
        sentences.emplace_back(s.wasCancelled ? "What was added stays; the rest will be picked up next time."
                                              : "From now on, Sync in the system tray brings over anything new.");
        if (s.warnings > 0) {
            sentences.push_back(fmt::format("{} {} may be a duplicate; Activity lists {}.", s.warnings, items(s.warnings),
                                            pluralWord(s.warnings, "it", "them")));
        }
        if (s.failures > 0) sentences.emplace_back("Failed items are retried on the next sync.");
    }
    // The power-off sentence ends every sync explanation, including when there was nothing to do.
    sentences.push_back(powerOffSentence(s, cameraName));
    return joinSentences(sentences);
}

// Returns no cells when there is nothing to do, and the pane then leaves out its counts row.
// Elapsed time is converted to seconds as a double for tookText. Sync cells always start with
// Added and Transferred and end with Took, with Already there, Failed and To check only when
// nonzero.
std::vector<CountCell> countsOf(bool review, const SyncFlowSummary& s) {
    if (s.nothingToDo) return {};
    const std::chrono::duration<double> elapsed = s.elapsed;
    if (review) {
        return {{"Removed", std::to_string(s.removed)}, {"Kept", std::to_string(s.kept)}, {"Took", tookText(elapsed)}};
    }
    std::vector<CountCell> cells{{"Added", std::to_string(s.imported)}, {"Transferred", byteCountText(s.bytesTransferred)}};
    if (s.alreadyPresent > 0) cells.push_back({"Already there", std::to_string(s.alreadyPresent)});
    if (s.failures > 0) cells.push_back({"Failed", std::to_string(s.failures)});
    if (s.warnings > 0) cells.push_back({"To check", std::to_string(s.warnings)});
    cells.push_back({"Took", tookText(elapsed)});
    return cells;
}

}  // namespace

SummaryContent SummaryContent::make(const SyncFlowPurpose& purpose, const SyncFlowSummary& summary,
                                    const std::string& destinationName, const std::string& cameraName) {
    SummaryContent content;
    // Cancellation outranks failures for the symbol, though both use the warning tone. Every other
    // summary, including one with nothing to do, gets the success tone.
    if (summary.wasCancelled) {
        content.symbol = "stop.circle.fill";
        content.tone = Tone::warning;
    } else if (summary.failures > 0) {
        content.symbol = "exclamationmark.triangle.fill";
        content.tone = Tone::warning;
    } else {
        content.symbol = "checkmark.circle.fill";
        content.tone = Tone::success;
    }
    // Review purposes use only removed, kept and gone counts; destination and camera names are
    // used only by the sync helpers.
    const bool review = purpose.isReview();
    content.headline = review ? reviewHeadline(summary) : syncHeadline(summary, destinationName);
    content.explanation = review ? reviewExplanation(summary) : syncExplanation(summary, destinationName, cameraName);
    content.counts = countsOf(review, summary);
    return content;
}

}  // namespace tavo
