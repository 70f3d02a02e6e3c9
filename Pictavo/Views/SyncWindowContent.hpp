#pragma once

// Every decision of the Sync window's frame, apart from its widgets: the
// window title, the header (symbol, title, subtitle, tint, step strip), the
// selection line and the footer's buttons per stage. Pure, so the rules are
// tested without a window.

#include "ImportPipeline/DaySummary.hpp"
#include "Pictavo/Models/SyncFlowPurpose.hpp"
#include "Pictavo/Models/SyncFlowStage.hpp"
#include "Pictavo/Models/SyncFlowSummary.hpp"
#include "Pictavo/Views/DaySelection.hpp"
#include "Pictavo/Views/SyncWindowTint.hpp"
#include "TavoRuntime/Calendar.hpp"
#include "TavoService/ConfiguredCamera.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavo::syncwindow {

// The display name of the pass's camera, or "Camera" without one.
std::string cameraName(const std::optional<ConfiguredCamera>& camera);

// "Review" for a review pass of its own, "Sync" otherwise (also while following a run).
std::string windowTitle(bool followsRun, const SyncFlowPurpose& purpose);

struct StripSpec {
    std::vector<std::string> steps;
    std::size_t current = 0;
    bool failed = false;
    friend bool operator==(const StripSpec&, const StripSpec&) = default;
};

struct Header {
    std::string symbol;
    std::string title;
    std::string subtitle;
    Tint tint = Tint::blue;
    std::optional<StripSpec> strip;  // absent at stage idle
    friend bool operator==(const Header&, const Header&) = default;
};

// The step the strip marks for a stage; a failure marks the step it failed in.
std::size_t stepIndex(const SyncFlowStage& stage, const SyncFlowStage& stageBeforeFailure);

struct HeaderInput {
    SyncFlowStage stage = SyncFlowStage::idle();
    SyncFlowStage stageBeforeFailure = SyncFlowStage::idle();
    SyncFlowPurpose purpose = SyncFlowPurpose::sync();
    bool isFirstSync = false;
    std::string cameraName;
    std::string destinationName;
    SyncFlowSummary summary;
};
Header header(const HeaderInput& input);

// The day choice's three numbers: items listed, items taken, bytes taken.
struct SelectionTotals {
    std::int64_t total = 0;
    std::int64_t taken = 0;
    std::int64_t takenBytes = 0;
    friend bool operator==(const SelectionTotals&, const SelectionTotals&) = default;
};
SelectionTotals totals(const std::vector<DaySummary>& days, const DaySelection& selection,
                       const Calendar& calendar = Calendar::current());

std::string selectionLine(const SyncFlowPurpose& purpose, const SelectionTotals& totals);
std::string confirmTitle(const SyncFlowPurpose& purpose, const SelectionTotals& totals);
// A review that would remove nothing cannot be confirmed; a sync always can.
bool confirmEnabled(const SyncFlowPurpose& purpose, const SelectionTotals& totals);

enum class Action {
    none,
    closeWindow,
    destinationSettled,
    trustAndRetry,
    cancelStep,
    confirm,
    askToStopImport,
    askToStopSync,
    showActivity,
    retry,
};
enum class Role { plain, cancel, destructive };
enum class Shortcut { none, escape, enter };

struct FooterButton {
    std::string objectName;
    std::string title;
    Action action = Action::none;
    Role role = Role::plain;
    Shortcut shortcut = Shortcut::none;
    bool prominent = false;
    bool enabled = true;
    friend bool operator==(const FooterButton&, const FooterButton&) = default;
};

struct Footer {
    std::optional<std::string> selectionLine;
    std::vector<FooterButton> buttons;
    friend bool operator==(const Footer&, const Footer&) = default;
};

struct FooterInput {
    SyncFlowStage stage = SyncFlowStage::idle();
    SyncFlowPurpose purpose = SyncFlowPurpose::sync();
    bool isCancelling = false;
    bool destinationReady = false;
    SelectionTotals totals;
};
Footer footer(const FooterInput& input);

// The stop confirmation of a running import.
inline constexpr const char* stopImportTitle = "Stop this import?";
std::string stopImportMessage(const std::string& destinationName);
inline constexpr const char* stopImportButton = "Stop Import";
inline constexpr const char* keepImportingButton = "Keep Importing";

}  // namespace tavo::syncwindow
