/*
 * Builds the text that log lines use for errors, import options and selections. errorLogText tests
 * the known error types with dynamic_cast in a fixed order and appends "[Type.case]" to what().
 * Any other type gets its demangled, unqualified type name with no case. The exception_ptr
 * overloads rethrow the stored exception to reach a typed handler. Dates are printed in UTC.
 */
#include "TavoService/EngineLogText.hpp"

#include "ImportPipeline/CancellationError.hpp"
#include "ImportPipeline/ImportCoordinatorError.hpp"
#include "ImportPipeline/LedgerError.hpp"
#include "TavoCore/CameraSourceError.hpp"
#include "TavoCore/ImportDestinationError.hpp"
#include "TavoService/CameraStoreError.hpp"
#include "TavoService/SyncEngineError.hpp"

#include <cxxabi.h>
#include <fmt/format.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <typeinfo>

namespace tavo {

namespace {

// The type's name without namespaces or enclosing types.
std::string plainTypeName(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so the result is released with std::free. A
    // nonzero status falls back to the raw mangled name.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    std::string name = (status == 0 && demangled) ? demangled.get() : type.name();
    const auto templateStart = name.find('<');
    // The search runs backwards from the first "<" so that "::" inside template arguments is
    // ignored. For example, "a::Err<c::D>" becomes "Err<c::D>". Without a "<" the whole name is
    // searched.
    const auto lastScope = name.rfind("::", templateStart);
    if (lastScope != std::string::npos) name = name.substr(lastScope + 2);
    return name;
}

std::string_view destinationCaseName(ImportDestinationError::Case c) {
    using C = ImportDestinationError::Case;
    switch (c) {
        case C::notAuthorized: return "notAuthorized";
        case C::unavailable: return "unavailable";
        case C::deliveryFailed: return "deliveryFailed";
        case C::unsupportedMedia: return "unsupportedMedia";
        case C::unsupportedOperation: return "unsupportedOperation";
        case C::removalCancelled: return "removalCancelled";
    }
    // An empty case name makes bracketed() print only the type.
    return {};
}

// For example, what() "x" with type "T" and case "c" gives "x [T.c]". An empty case gives "x [T]".
std::string bracketed(const std::exception& error, std::string_view type, std::string_view caseText) {
    if (caseText.empty()) return fmt::format("{} [{}]", error.what(), type);
    return fmt::format("{} [{}.{}]", error.what(), type, caseText);
}

// "2025-03-07 14:05:09 +0000": the default text form of a date.
std::string dateText(Date date) {
    // Any fraction of a second is dropped by the cast to seconds before conversion.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::seconds>(date));
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char buffer[40];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S +0000", &utc);
    return buffer;
}

}  // namespace

// Returns the first non-empty piece that ends at a "(". "deliveryFailed(x)" gives
// "deliveryFailed", and "(a)" gives "a)". When every piece is empty, as with "((" or "", the input
// is returned unchanged.
std::string caseName(std::string_view printedForm) {
    std::size_t start = 0;
    while (start < printedForm.size()) {
        const auto open = printedForm.find('(', start);
        const auto piece = printedForm.substr(start, open == std::string_view::npos ? std::string_view::npos : open - start);
        if (!piece.empty()) return std::string(piece);
        if (open == std::string_view::npos) break;
        start = open + 1;
    }
    return std::string(printedForm);
}

std::string errorLogText(const std::exception& error) {
    // The types are tested in this order, and the first match decides the label.
    if (const auto* source = dynamic_cast<const CameraSourceError*>(&error)) {
        return bracketed(error, "CameraSourceError", caseName(source->printedForm()));
    }
    if (const auto* engine = dynamic_cast<const SyncEngineError*>(&error)) {
        return bracketed(error, "SyncEngineError", engine->caseName());
    }
    if (const auto* destination = dynamic_cast<const ImportDestinationError*>(&error)) {
        return bracketed(error, "ImportDestinationError", destinationCaseName(destination->caseOf()));
    }
    // Every LedgerError is labelled with the case "sqlite", whatever its content.
    if (dynamic_cast<const LedgerError*>(&error) != nullptr) return bracketed(error, "LedgerError", "sqlite");
    if (const auto* coordinator = dynamic_cast<const ImportCoordinatorError*>(&error)) {
        // Any case other than sourceNotConnected is labelled "selectionRequired".
        return bracketed(error, "ImportCoordinatorError",
                         coordinator->caseOf() == ImportCoordinatorError::Case::sourceNotConnected ? "sourceNotConnected"
                                                                                                   : "selectionRequired");
    }
    if (const auto* store = dynamic_cast<const CameraStoreError*>(&error)) {
        return bracketed(error, "CameraStoreError",
                         store->caseOf() == CameraStoreError::Case::unknownCamera ? "unknownCamera" : "duplicateIdentity");
    }
    return bracketed(error, plainTypeName(typeid(error)), {});
}

std::string errorLogText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorLogText(e);
    } catch (...) {
        // Reached by exceptions that do not derive from std::exception.
        return "unknown error [unknown]";
    }
}

std::string errorDescription(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

// Example: no selection, videos on, deepScan off, planOnly off and dryRun on give "no selection
// (whatever is new since the last run), videos included, pairing <raw>, deep scan off, dry run
// yes". When planOnly is set, ", plan only" replaces the dry-run part.
std::string optionsLogText(const ImportRunOptions& options) {
    std::string text;
    if (!options.selection) {
        text = "no selection (whatever is new since the last run)";
    } else {
        const auto& selection = *options.selection;
        switch (selection.caseOf()) {
            case ImportSelection::Case::from: text = "captures from " + dateText(*selection.startDate()); break;
            case ImportSelection::Case::days:
                text = fmt::format("{} chosen day(s)", std::get<ImportSelection::Days>(selection.value()).days.size());
                break;
            case ImportSelection::Case::everything: text = "everything"; break;
        }
    }
    text += std::string(", videos ") + (options.includeVideos ? "included" : "excluded");
    text += ", pairing " + std::string(rawValue(options.pairing));
    text += std::string(", deep scan ") + (options.deepScan ? "on" : "off");
    text += options.planOnly ? std::string(", plan only") : std::string(", dry run ") + (options.dryRun ? "yes" : "no");
    return text;
}

std::string selectionLogText(const ImportSelection& selection) {
    switch (selection.caseOf()) {
        case ImportSelection::Case::from: return "captures from " + dateText(*selection.startDate());
        case ImportSelection::Case::days:
            // Same wording as optionsLogText except that it omits "chosen".
            return fmt::format("{} day(s)", std::get<ImportSelection::Days>(selection.value()).days.size());
        case ImportSelection::Case::everything: return "everything";
    }
    return {};
}

}  // namespace tavo
