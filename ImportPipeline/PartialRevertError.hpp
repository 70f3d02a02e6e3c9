#pragma once

#include "ImportPipeline/RevertReport.hpp"

#include "TavoCore/PartialRemovalError.hpp"

#include <utility>

namespace tavo {

// A revert whose removal failed part-way. It is the destination's
// PartialRemovalError (same text, same removal report), and also carries what
// the revert did and wrote into the ledger before it failed, so that the run
// history can show the removals that happened.
class PartialRevertError : public PartialRemovalError {
public:
    PartialRevertError(const PartialRemovalError& failure, RevertReport done)
        : PartialRemovalError(failure), done_(std::move(done)) {}

    const RevertReport& done() const { return done_; }

private:
    RevertReport done_;
};

}  // namespace tavo
