#pragma once

#include "TavoCore/ImportDestinationError.hpp"
#include "TavoCore/RemovalReport.hpp"

#include <string>

namespace tavo {

// A removal that could not remove every item it was given. To a caller that
// only knows ImportDestinationError it is the `unavailable` case with the same
// text; a caller that catches it by this type also gets the report of what was
// removed, found missing or left alone, so the removals that did happen can
// still be recorded.
class PartialRemovalError : public ImportDestinationError {
public:
    // `unavailableText` is the reason, as ImportDestinationError::unavailable takes it.
    PartialRemovalError(std::string unavailableText, RemovalReport report);

    const RemovalReport& report() const { return report_; }

private:
    RemovalReport report_;
};

}  // namespace tavo
