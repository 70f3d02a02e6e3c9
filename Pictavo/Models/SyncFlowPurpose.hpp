#pragma once

#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavo {

// What a pass of the Sync window is for: the guided sync of a camera (also
// while the window follows a sync the engine runs), or the review of one past
// import run.
class SyncFlowPurpose {
public:
    enum class Case : std::uint8_t { review, sync };

    static SyncFlowPurpose sync() { return SyncFlowPurpose(Case::sync, {}); }
    static SyncFlowPurpose review(std::string runID) { return SyncFlowPurpose(Case::review, std::move(runID)); }

    Case caseOf() const { return case_; }
    bool isReview() const { return case_ == Case::review; }
    // The run under review; empty for `sync`.
    const std::string& runID() const { return runID_; }

    friend bool operator==(const SyncFlowPurpose& a, const SyncFlowPurpose& b) {
        return a.case_ == b.case_ && textEqual(a.runID_, b.runID_);
    }

private:
    SyncFlowPurpose(Case c, std::string runID) : case_(c), runID_(std::move(runID)) {}

    Case case_;
    std::string runID_;
};

}  // namespace tavo

template <>
struct std::hash<tavo::SyncFlowPurpose> {
    std::size_t operator()(const tavo::SyncFlowPurpose& p) const noexcept {
        return tavo::Hasher().combineAll(p.caseOf(), p.runID()).finalize();
    }
};
