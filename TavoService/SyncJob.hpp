#pragma once

#include "TavoRuntime/Date.hpp"
#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/UUID.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavo {

// One job of the engine's single queue: a plan, import, sync or revert of one
// camera. Fixed once made.
struct SyncJob {
    enum class Kind : std::uint8_t { plan, import, sync, revert };

    UUID id;
    UUID cameraID;
    Kind kind = Kind::import;
    Date createdAt;

    // A new job with a fresh identifier.
    static SyncJob make(const UUID& cameraID, Kind kind, Date createdAt) { return SyncJob{UUID::random(), cameraID, kind, createdAt}; }

    friend bool operator==(const SyncJob&, const SyncJob&) = default;
};

// "plan", "import", "sync", "revert".
constexpr std::string_view rawValue(SyncJob::Kind kind) {
    switch (kind) {
        case SyncJob::Kind::plan: return "plan";
        case SyncJob::Kind::import: return "import";
        case SyncJob::Kind::sync: return "sync";
        case SyncJob::Kind::revert: return "revert";
    }
    return {};
}

// Exact, case-sensitive match of one of the four texts; nothing otherwise.
constexpr std::optional<SyncJob::Kind> syncJobKindFromRawValue(std::string_view text) {
    if (text == "plan") return SyncJob::Kind::plan;
    if (text == "import") return SyncJob::Kind::import;
    if (text == "sync") return SyncJob::Kind::sync;
    if (text == "revert") return SyncJob::Kind::revert;
    return std::nullopt;
}

}  // namespace tavo

template <>
struct std::hash<tavo::SyncJob> {
    std::size_t operator()(const tavo::SyncJob& job) const noexcept {
        return tavo::Hasher().combineAll(job.id, job.cameraID, tavo::rawValue(job.kind), job.createdAt).finalize();
    }
};
