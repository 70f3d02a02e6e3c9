#pragma once

#include "TavoCore/ImportDestinationError.hpp"
#include "TavoCore/RemovalReport.hpp"

#include <string>
#include <utility>

namespace tavo {

// A removal that could not remove every verified item. It is the destination's
// `unavailable` error (same case, same text), and also carries the report of
// what was removed, found missing or left alone, so the caller can record the
// removals that did happen.
class PartialRemovalError : public ImportDestinationError {
public:
    PartialRemovalError(std::string text, RemovalReport report)
        : ImportDestinationError(Unavailable{std::move(text)}), report_(std::move(report)) {}

    const RemovalReport& report() const { return report_; }

private:
    RemovalReport report_;
};

}  // namespace tavo
