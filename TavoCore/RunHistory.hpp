#pragma once

#include "TavoCore/RunItem.hpp"
#include "TavoCore/RunRecord.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavo {

// The store of recorded runs and their notable files. Implementations run
// their operations one at a time and throw their own error when storage fails.
class RunHistory {
public:
    virtual ~RunHistory() = default;

    // Stores the run (replacing one with the same runID in all its fields) and
    // replaces all its items by these, as one step: whole or not at all.
    virtual void record(const RunRecord& run, const std::vector<RunItem>& items) = 0;

    // At most `limit` runs, latest finishedAt first.
    virtual std::vector<RunRecord> runs(std::int64_t limit) = 0;

    // Nullopt when no run has that identifier.
    virtual std::optional<RunRecord> run(const std::string& id) = 0;

    // The run's items in ascending sequence; empty when it has none.
    virtual std::vector<RunItem> items(const std::string& ofRun) = 0;
};

}  // namespace tavo
