#pragma once

#include "TavoRuntime/Hasher.hpp"

#include <cstdint>
#include <string>

namespace tavo {

// How a job ended. A job whose work ended by cancellation is cancelled, never failed.
class JobOutcome {
public:
    enum class Case : std::uint8_t { finished, cancelled, failed };

    static JobOutcome finished() { return JobOutcome(Case::finished, {}); }
    static JobOutcome cancelled() { return JobOutcome(Case::cancelled, {}); }
    // `message` is the user-facing description of the error that ended the work.
    static JobOutcome failed(std::string message) { return JobOutcome(Case::failed, std::move(message)); }

    Case caseOf() const { return case_; }
    // The text of `failed`; empty otherwise.
    const std::string& message() const { return message_; }

    // "finished", "cancelled", or "failed: " + the message (log lines).
    std::string logText() const;

    friend bool operator==(const JobOutcome&, const JobOutcome&) = default;

private:
    JobOutcome(Case c, std::string message) : case_(c), message_(std::move(message)) {}
    Case case_;
    std::string message_;
};

}  // namespace tavo

template <>
struct std::hash<tavo::JobOutcome> {
    std::size_t operator()(const tavo::JobOutcome& outcome) const noexcept {
        return tavo::Hasher().combineAll(outcome.caseOf(), outcome.message()).finalize();
    }
};
