#pragma once

#include "TavoCore/LedgerStatus.hpp"

#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace tavo {

// Why one file is not imported.
class SkipReason {
public:
    // The ledger already holds the file; the payload is that record's status.
    struct AlreadyRecorded {
        LedgerStatus status;
        friend bool operator==(const AlreadyRecorded&, const AlreadyRecorded&) = default;
    };
    // The destination reports an exact match; `detail` describes it.
    struct AlreadyInDestination {
        std::string detail;
        friend bool operator==(const AlreadyInDestination& a, const AlreadyInDestination& b) {
            return textEqual(a.detail, b.detail);
        }
    };
    // Before the backfill cutoff, or its day was not chosen.
    struct ExcludedByBackfill {
        friend bool operator==(const ExcludedByBackfill&, const ExcludedByBackfill&) = default;
    };
    // A video in a run that leaves videos out.
    struct VideoExcluded {
        friend bool operator==(const VideoExcluded&, const VideoExcluded&) = default;
    };

    enum class Case : std::uint8_t { alreadyRecorded, alreadyInDestination, excludedByBackfill, videoExcluded };
    using Value = std::variant<AlreadyRecorded, AlreadyInDestination, ExcludedByBackfill, VideoExcluded>;

    static SkipReason alreadyRecorded(LedgerStatus status) { return SkipReason(AlreadyRecorded{status}); }
    static SkipReason alreadyInDestination(std::string detail) {
        return SkipReason(AlreadyInDestination{std::move(detail)});
    }
    static SkipReason excludedByBackfill() { return SkipReason(ExcludedByBackfill{}); }
    static SkipReason videoExcluded() { return SkipReason(VideoExcluded{}); }

    Case caseOf() const { return static_cast<Case>(value_.index()); }
    const Value& value() const { return value_; }
    template <class C>
    const C* getIf() const {
        return std::get_if<C>(&value_);
    }

    friend bool operator==(const SkipReason&, const SkipReason&) = default;

private:
    explicit SkipReason(Value value) : value_(std::move(value)) {}
    Value value_;
};

}  // namespace tavo

template <>
struct std::hash<tavo::SkipReason> {
    std::size_t operator()(const tavo::SkipReason& r) const noexcept {
        tavo::Hasher hasher;
        hasher.combine(r.caseOf());
        if (const auto* recorded = r.getIf<tavo::SkipReason::AlreadyRecorded>()) hasher.combine(tavo::rawValue(recorded->status));
        if (const auto* present = r.getIf<tavo::SkipReason::AlreadyInDestination>()) hasher.combine(present->detail);
        return hasher.finalize();
    }
};
