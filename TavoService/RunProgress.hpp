#pragma once

#include "ImportPipeline/ImportEvent.hpp"
#include "TavoCore/CameraPowerOff.hpp"
#include "TavoCore/RunItem.hpp"
#include "TavoRuntime/Hasher.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavo {

// The live tally of one running import, sync or plan job, folded from the
// run's import events in order. The engine and the application's live views
// fold with the same operation, so the figures mean the same everywhere.
// A plain value without locks; whoever shares one guards it.
struct RunProgress {
    // One notable file of a run.
    struct Item {
        RunItem::Kind kind = RunItem::Kind::warning;
        std::string filename;
        std::string message;
        friend bool operator==(const Item&, const Item&) = default;
    };

    std::optional<std::string> runID;
    std::int64_t imported = 0;
    std::int64_t alreadyPresent = 0;
    std::int64_t alreadyRecorded = 0;
    std::int64_t excluded = 0;
    std::int64_t bytesTransferred = 0;
    bool stoppedEarly = false;
    std::vector<Item> items;
    std::int64_t itemsFinished = 0;
    std::optional<std::int64_t> itemsToCheck;
    std::int64_t itemsSkipped = 0;
    std::optional<std::int64_t> inFlightPercent;
    // Bytes of the file being transferred that have arrived so far; absent
    // between files.
    std::optional<std::int64_t> inFlightBytes;
    std::optional<CameraPowerOff> cameraPowerOff;

    // Folds one event in; true when the tally was written (callers republish only then).
    bool apply(const ImportEvent& event);

    // Done plus the current download's part over the total, at most 1; absent
    // until the run has a total of at least 1.
    std::optional<double> overallFraction() const;
    // Done + " of " + total; absent until the run has a total.
    std::optional<std::string> overallCountText() const;
    // The count text, with " · " + skipped + " skipped" when items were passed over.
    std::optional<std::string> overallText() const;
    // Bytes delivered plus those of the file in flight: what a live view shows
    // as transferred, so a large file counts while it arrives.
    std::int64_t bytesSoFar() const;
    std::int64_t warnings() const;
    std::int64_t failures() const;

    friend bool operator==(const RunProgress&, const RunProgress&) = default;
};

}  // namespace tavo

template <>
struct std::hash<tavo::RunProgress::Item> {
    std::size_t operator()(const tavo::RunProgress::Item& item) const noexcept {
        return tavo::Hasher().combineAll(item.kind, item.filename, item.message).finalize();
    }
};

template <>
struct std::hash<tavo::RunProgress> {
    std::size_t operator()(const tavo::RunProgress& p) const noexcept {
        return tavo::Hasher()
            .combineAll(p.runID, p.imported, p.alreadyPresent, p.alreadyRecorded, p.excluded, p.bytesTransferred, p.stoppedEarly,
                        p.items, p.itemsFinished, p.itemsToCheck, p.itemsSkipped, p.inFlightPercent, p.inFlightBytes,
                        p.cameraPowerOff)
            .finalize();
    }
};
