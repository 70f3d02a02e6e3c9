#pragma once

#include "TavoCore/CameraPowerOff.hpp"
#include "TavoCore/TextEquality.hpp"

#include "TavoRuntime/Date.hpp"
#include "TavoRuntime/JSONCodingFwd.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavo {

// One import, sync or revert run as the run history keeps it. Its identity is
// runID. Counts that do not apply to the run's kind stay 0.
struct RunRecord {
    enum class Kind : std::uint8_t { import, sync, revert };

    // How the run ended; `failed` carries the error's user-facing text.
    class Outcome {
    public:
        enum class Case : std::uint8_t { finished, cancelled, failed };

        static Outcome finished() { return Outcome(Case::finished, {}); }
        static Outcome cancelled() { return Outcome(Case::cancelled, {}); }
        static Outcome failed(std::string message) { return Outcome(Case::failed, std::move(message)); }

        Case caseOf() const { return case_; }
        // The message of `failed`; empty otherwise.
        const std::string& message() const { return message_; }

        friend bool operator==(const Outcome& a, const Outcome& b) { return a.case_ == b.case_ && textEqual(a.message_, b.message_); }

    private:
        Outcome(Case c, std::string message) : case_(c), message_(std::move(message)) {}
        Case case_;
        std::string message_;
    };

    // The counts 0, the optional fields absent, stoppedEarly false: the writer
    // fills them in afterwards.
    RunRecord(std::string runID, Kind kind, std::string cameraKey, std::string cameraName, std::string destinationKey,
              std::string destinationName, Date startedAt, Date finishedAt, Outcome outcome)
        : runID(std::move(runID)),
          kind(kind),
          cameraKey(std::move(cameraKey)),
          cameraName(std::move(cameraName)),
          destinationKey(std::move(destinationKey)),
          destinationName(std::move(destinationName)),
          startedAt(startedAt),
          finishedAt(finishedAt),
          outcome(std::move(outcome)) {}

    std::string runID;
    Kind kind;
    std::string cameraKey;
    std::string cameraName;
    std::string destinationKey;
    std::string destinationName;
    Date startedAt;
    // The history is ordered by this field.
    Date finishedAt;
    Outcome outcome;
    // For a revert: the run whose import it undid in part.
    std::optional<std::string> relatedRunID;
    std::int64_t imported = 0;
    std::int64_t alreadyPresent = 0;
    // Import and sync: known to the ledger and skipped. Revert: already gone.
    std::int64_t alreadyRecorded = 0;
    std::int64_t excluded = 0;
    std::int64_t kept = 0;
    std::int64_t removed = 0;
    std::int64_t warnings = 0;
    std::int64_t failures = 0;
    std::int64_t bytesTransferred = 0;
    bool stoppedEarly = false;
    std::optional<CameraPowerOff> cameraPowerOff;

    // finishedAt - startedAt in seconds; negative when the run ended before it began.
    double duration() const { return std::chrono::duration<double>(finishedAt - startedAt).count(); }

    // The message of a failed outcome (possibly empty); absent otherwise.
    std::optional<std::string> failureMessage() const {
        if (outcome.caseOf() != Outcome::Case::failed) return std::nullopt;
        return outcome.message();
    }

    friend bool operator==(const RunRecord& a, const RunRecord& b);
};

constexpr std::string_view rawValue(RunRecord::Kind kind) {
    switch (kind) {
        case RunRecord::Kind::import: return "import";
        case RunRecord::Kind::sync: return "sync";
        case RunRecord::Kind::revert: return "revert";
    }
    return {};
}

// Exact comparison, letter case included.
std::optional<RunRecord::Kind> runKindFromRawValue(std::string_view text);

template <>
struct JSONCoding<RunRecord::Kind> {
    static constexpr std::string_view typeName = "RunRecord.Kind";
    static Json encode(RunRecord::Kind value, const Encoder& encoder);
    static RunRecord::Kind decode(const Decoder& decoder);
};

template <>
struct JSONCoding<RunRecord::Outcome> {
    static constexpr std::string_view typeName = "RunRecord.Outcome";
    static Json encode(const RunRecord::Outcome& value, const Encoder& encoder);
    static RunRecord::Outcome decode(const Decoder& decoder);
};

template <>
struct JSONCoding<RunRecord> {
    static constexpr std::string_view typeName = "RunRecord";
    static Json encode(const RunRecord& value, const Encoder& encoder);
    static RunRecord decode(const Decoder& decoder);
};

}  // namespace tavo

template <>
struct std::hash<tavo::RunRecord::Outcome> {
    std::size_t operator()(const tavo::RunRecord::Outcome& o) const noexcept {
        tavo::Hasher hasher;
        hasher.combine(o.caseOf());
        if (o.caseOf() == tavo::RunRecord::Outcome::Case::failed) hasher.combine(o.message());
        return hasher.finalize();
    }
};

template <>
struct std::hash<tavo::RunRecord> {
    std::size_t operator()(const tavo::RunRecord& value) const noexcept;
};
