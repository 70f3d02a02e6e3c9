/*
 * Gives each stage its case name and its log description, and supplies the empty text that the
 * accessors return.
 */
#include "Pictavo/Models/SyncFlowStage.hpp"

#include <array>
#include <string_view>

namespace tavo {

namespace {

// The order must match the `Case` enum, because `caseName` indexes this array by the enum's
// numeric value; there are 12 entries for 12 cases.
constexpr std::array<std::string_view, 12> kCaseNames = {
    "trustRequired", "failed",    "idle",          "destinationRequired", "connecting", "planning",
    "choosing",      "importing", "loadingReview", "reviewing",           "removing",   "finished",
};

}  // namespace

// A single shared empty string lets `fingerprint()` and `message()` return a reference for cases
// that carry no text.
const std::string& SyncFlowStage::empty() {
    static const std::string none;
    return none;
}

std::string SyncFlowStage::caseName() const { return std::string(kCaseNames[static_cast<std::size_t>(case_)]); }

std::string SyncFlowStage::description() const {
    switch (case_) {
        case Case::trustRequired:
            return caseName() + "(fingerprint: \"" + text_ + "\")";
        case Case::failed:
            return caseName() + "(\"" + text_ + "\")";
        default:
            return caseName();
    }
}

}  // namespace tavo
