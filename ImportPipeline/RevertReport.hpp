#pragma once

#include "TavoCore/LedgerRecord.hpp"

#include <string>
#include <vector>

namespace tavo {

// What a review's revert did with each imported record of the run. Every
// imported record stands in exactly one list. Read field by field; no equality.
struct RevertReport {
    std::string runID;
    // Taken by the kept days, or without a capture date; left in place.
    std::vector<LedgerRecord> kept;
    // Removed from the destination; as written back, excluded with a note.
    std::vector<LedgerRecord> removed;
    // No longer at the destination; as written back, excluded with a note.
    std::vector<LedgerRecord> alreadyGone;
    // Found under another name, or not mentioned by the destination; left alone.
    std::vector<LedgerRecord> mismatched;
    // Outside the kept days but without a destination identifier; left alone.
    std::vector<LedgerRecord> unlocatable;
};

}  // namespace tavo
