#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace tavo {

// The two errors that stop an import run before it lists anything.
class ImportCoordinatorError : public std::exception {
public:
    enum class Case : std::uint8_t { sourceNotConnected, selectionRequired };

    explicit ImportCoordinatorError(Case c);

    static ImportCoordinatorError sourceNotConnected() { return ImportCoordinatorError(Case::sourceNotConnected); }
    static ImportCoordinatorError selectionRequired() { return ImportCoordinatorError(Case::selectionRequired); }

    Case caseOf() const { return case_; }
    // The user-facing text of the case; never empty.
    const std::string& errorDescription() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    friend bool operator==(const ImportCoordinatorError& a, const ImportCoordinatorError& b) { return a.case_ == b.case_; }

private:
    Case case_;
    std::string description_;
};

}  // namespace tavo

template <>
struct std::hash<tavo::ImportCoordinatorError> {
    std::size_t operator()(const tavo::ImportCoordinatorError& e) const noexcept {
        return std::hash<int>{}(static_cast<int>(e.caseOf()));
    }
};
