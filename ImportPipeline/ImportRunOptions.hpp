#pragma once

#include "ImportPipeline/ImportSelection.hpp"

#include "TavoCore/PairingPolicy.hpp"

#include "TavoRuntime/Hasher.hpp"

#include <cstddef>
#include <optional>

namespace tavo {

// What one import run does; fixed for the whole run.
struct ImportRunOptions {
    // Which capture days the run takes; absent on a later run counts as everything.
    std::optional<ImportSelection> selection;
    // false: videos are skipped and not recorded.
    bool includeVideos = true;
    PairingPolicy pairing = PairingPolicy::combineRawWithCompanion;
    // Every day folder listed in full; settled folders neither read nor used.
    bool deepScan = false;
    // Every item decided and reported; nothing delivered, no scan state saved.
    bool dryRun = false;
    // Day folders listed and counted only.
    bool planOnly = false;

    friend bool operator==(const ImportRunOptions&, const ImportRunOptions&) = default;
};

}  // namespace tavo

template <>
struct std::hash<tavo::ImportRunOptions> {
    std::size_t operator()(const tavo::ImportRunOptions& o) const noexcept {
        return tavo::Hasher()
            .combineAll(o.selection, o.includeVideos, o.pairing, o.deepScan, o.dryRun, o.planOnly)
            .finalize();
    }
};
