/*
 * Words an ImportSelection for log lines, with one branch for each case of the selection.
 */
#include "Pictavo/Models/SelectionDescription.hpp"

#include "ImportPipeline/DateDescription.hpp"

#include <variant>

namespace tavo {

std::string describeSelection(const ImportSelection& selection) {
    switch (selection.caseOf()) {
        case ImportSelection::Case::everything:
            return "everything";
        case ImportSelection::Case::from:
            return "captures from " + dateDescription(std::get<ImportSelection::From>(selection.value()).start);
        case ImportSelection::Case::days:
            // Only the number of chosen days is given; the dates themselves are not listed.
            return std::to_string(std::get<ImportSelection::Days>(selection.value()).days.size()) + " chosen day(s)";
    }
    return {};
}

}  // namespace tavo
