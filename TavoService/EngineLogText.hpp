#pragma once

#include "ImportPipeline/ImportRunOptions.hpp"
#include "ImportPipeline/ImportSelection.hpp"

#include <exception>
#include <string>
#include <string_view>

namespace tavo {

// The text of a value's printed form cut before its first "(": the case name
// of an enumeration value with a payload, the whole text otherwise.
std::string caseName(std::string_view printedForm);

// What the engine's log lines put after a failed step: the error's user-facing
// text, then its type's plain name and, for an enumeration, its case in
// brackets: "Pictavo is off [SyncEngineError.disabled]".
std::string errorLogText(const std::exception& error);
std::string errorLogText(const std::exception_ptr& error);

// The user-facing text of any error.
std::string errorDescription(const std::exception_ptr& error);

// One line describing import options, for the lines that start a job or a sync.
std::string optionsLogText(const ImportRunOptions& options);

// A short description of a day selection.
std::string selectionLogText(const ImportSelection& selection);

}  // namespace tavo
