/*
 * Small pure steps of an import run: a log summary of the selection, the folder order, the day
 * tests behind the progress total, and progress counting.
 */
#include "ImportPipeline/ImportRunHelpers.hpp"

#include "ImportPipeline/DateDescription.hpp"

#include <algorithm>

namespace tavo {

std::string ImportRunHelpers::selectionSummary(const std::optional<ImportSelection>& selection) {
    if (!selection) return "none";
    switch (selection->caseOf()) {
        case ImportSelection::Case::everything: return "everything";
        case ImportSelection::Case::from: return "from " + dateDescription(*selection->startDate());
        case ImportSelection::Case::days: break;
    }
    const auto& days = std::get<ImportSelection::Days>(selection->value()).days;
    std::string text = std::to_string(days.size()) + " day" + (days.size() == 1 ? "" : "s") + " (";
    std::size_t shown = 0;
    for (const DayKey& day : days) {  // std::set: ascending
        // Example: seven days give "7 days (d1, d2, d3, d4, d5, …)", naming the five earliest.
        if (shown == 5) break;
        if (shown > 0) text += ", ";
        text += day.description();
        ++shown;
    }
    if (days.size() >= 6) text += ", …";
    return text + ")";
}

std::vector<AssetGroup> ImportRunHelpers::sortedNewestFirst(std::vector<AssetGroup> groups) {
    const bool allDated = std::all_of(groups.begin(), groups.end(), [](const AssetGroup& g) { return g.date.has_value(); });
    // A single undated folder leaves the whole list in the order the source gave.
    if (!allDated) return groups;
    // stable_sort with > puts later dates first and keeps equal dates in their listed order.
    std::stable_sort(groups.begin(), groups.end(), [](const AssetGroup& a, const AssetGroup& b) { return *a.date > *b.date; });
    return groups;
}

bool ImportRunHelpers::isWanted(const AssetGroup& group, const std::optional<ScanState>& scanState,
                                const std::optional<Date>& cutoff, const std::optional<ImportSelection>& selection,
                                const Calendar& calendar) {
    if (!group.date) return true;
    // The excluded-day test uses the calendar day, while the cutoff compares full dates; either
    // one alone rejects the folder.
    if (scanState && scanState->excludedDays.contains(DayKey::from(*group.date, calendar))) return false;
    if (cutoff && *group.date < *cutoff) return false;
    return selection.value_or(ImportSelection::everything()).includes(group.date, calendar);
}

void ImportRunHelpers::advanceProgress(ImportRunReport& report, std::int64_t by, bool skipped,
                                       const std::function<void(ImportEvent)>& emit) {
    // Zero or negative amounts change nothing and emit nothing.
    if (by <= 0) return;
    report.itemsFinished += by;
    if (skipped) report.itemsSkipped += by;
    if (!report.itemsToCheck) return;
    // Example: itemsToCheck 10 and itemsFinished 12 emit finished 10 of 10; skipped is sent
    // uncapped.
    emit(ImportEvent::overallProgress(std::min(*report.itemsToCheck, report.itemsFinished), *report.itemsToCheck,
                                      report.itemsSkipped));
}

}  // namespace tavo
