/*
 * Holds the outcome of one background sync: when it started and ended, the run it produced, its
 * counts, and whether it failed or was cancelled. succeeded() is true only when there is neither
 * an error nor a cancellation. Equality and the hash cover every field.
 */
#pragma once

#include "TavoRuntime/Date.hpp"
#include "TavoRuntime/Hasher.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace tavo {

// The result of one background sync, kept per camera and published when it ends.
struct SyncSummary {
    Date startedAt;
    // Left empty by the Date constructor and filled in when the sync ends.
    std::optional<Date> finishedAt;
    std::optional<std::string> runID;
    std::int64_t imported = 0;
    std::int64_t alreadyPresent = 0;
    std::int64_t warnings = 0;
    std::int64_t failures = 0;
    std::int64_t bytesTransferred = 0;
    std::optional<std::string> error;
    bool wasCancelled = false;

    SyncSummary() = default;
    explicit SyncSummary(Date startedAt) : startedAt(startedAt) {}

    bool succeeded() const { return !error && !wasCancelled; }

    friend bool operator==(const SyncSummary&, const SyncSummary&) = default;
};

}  // namespace tavo

template <>
struct std::hash<tavo::SyncSummary> {
    std::size_t operator()(const tavo::SyncSummary& s) const noexcept {
        return tavo::Hasher()
            .combineAll(s.startedAt, s.finishedAt, s.runID, s.imported, s.alreadyPresent, s.warnings, s.failures,
                        s.bytesTransferred, s.error, s.wasCancelled)
            .finalize();
    }
};
