/*
 * Defines EngineEvent as a tagged union: thirteen payload structs held in a std::variant, with one
 * static factory per case. The Case enumeration lists the cases in the same order as the variant's
 * alternatives. That match lets caseOf() turn value_.index() straight into a Case, and getIf()
 * gives typed access to the payload. The type defines no equality operator.
 */
#pragma once

#include "ImportPipeline/ImportEvent.hpp"
#include "TavoCore/CameraStatus.hpp"
#include "TavoCore/ConnectionState.hpp"
#include "TavoCore/RunRecord.hpp"
#include "TavoRuntime/UUID.hpp"
#include "TavoService/CameraPresence.hpp"
#include "TavoService/JobOutcome.hpp"
#include "TavoService/SyncJob.hpp"
#include "TavoService/SyncSummary.hpp"

#include <cstdint>
#include <variant>

namespace tavo {

// Everything the engine tells its observers, in the order it happens. No equality.
class EngineEvent {
public:
    struct Session {
        UUID cameraID;
        ConnectionState state;
    };
    struct JobQueued {
        SyncJob job;
    };
    struct JobStarted {
        SyncJob job;
    };
    struct JobProgress {
        SyncJob job;
        ImportEvent event;
    };
    struct JobFinished {
        SyncJob job;
        JobOutcome outcome;
    };
    struct Presence {
        UUID cameraID;
        CameraPresence presence;
        bool changed = false;
    };
    struct EnabledChanged {
        bool isEnabled = false;
    };
    struct SyncStarted {
        UUID cameraID;
    };
    struct SyncFinished {
        UUID cameraID;
        SyncSummary summary;
    };
    struct RunRecorded {
        RunRecord record;
    };
    // The payload for Case::cameraStatus, whose name differs from the struct's.
    struct CameraStatusRead {
        UUID cameraID;
        CameraStatus status;
    };
    // Payload-less cases that only announce that something changed.
    struct CamerasChanged {};
    struct DestinationChanged {};

    // The order must match the alternatives of Value one for one. Reordering either list makes
    // caseOf() report the wrong case.
    enum class Case : std::uint8_t {
        session,
        jobQueued,
        jobStarted,
        jobProgress,
        jobFinished,
        presence,
        enabledChanged,
        syncStarted,
        syncFinished,
        runRecorded,
        cameraStatus,
        camerasChanged,
        destinationChanged,
    };
    using Value = std::variant<Session, JobQueued, JobStarted, JobProgress, JobFinished, Presence, EnabledChanged, SyncStarted,
                               SyncFinished, RunRecorded, CameraStatusRead, CamerasChanged, DestinationChanged>;

    // Implicit on purpose, so that each factory below can return a payload struct directly. Only
    // types that Value can be constructed from are accepted.
    template <class Payload>
        requires std::is_constructible_v<Value, Payload&&>
    EngineEvent(Payload payload) : value_(std::move(payload)) {}

    static EngineEvent session(UUID cameraID, ConnectionState state) { return Session{cameraID, state}; }
    static EngineEvent jobQueued(SyncJob job) { return JobQueued{job}; }
    static EngineEvent jobStarted(SyncJob job) { return JobStarted{job}; }
    static EngineEvent jobProgress(SyncJob job, ImportEvent event) { return JobProgress{job, std::move(event)}; }
    static EngineEvent jobFinished(SyncJob job, JobOutcome outcome) { return JobFinished{job, std::move(outcome)}; }
    static EngineEvent presence(UUID cameraID, CameraPresence presence, bool changed) {
        return Presence{cameraID, std::move(presence), changed};
    }
    static EngineEvent enabledChanged(bool isEnabled) { return EnabledChanged{isEnabled}; }
    static EngineEvent syncStarted(UUID cameraID) { return SyncStarted{cameraID}; }
    static EngineEvent syncFinished(UUID cameraID, SyncSummary summary) { return SyncFinished{cameraID, std::move(summary)}; }
    static EngineEvent runRecorded(RunRecord record) { return RunRecorded{std::move(record)}; }
    static EngineEvent cameraStatus(UUID cameraID, CameraStatus status) { return CameraStatusRead{cameraID, std::move(status)}; }
    static EngineEvent camerasChanged() { return CamerasChanged{}; }
    static EngineEvent destinationChanged() { return DestinationChanged{}; }

    // For example, a held JobProgress has index 3, which casts to Case::jobProgress.
    Case caseOf() const { return static_cast<Case>(value_.index()); }
    const Value& value() const { return value_; }
    // Returns null when the event holds a different case.
    template <class C>
    const C* getIf() const {
        return std::get_if<C>(&value_);
    }

private:
    Value value_;
};

// The case name ("jobQueued"), for tests and diagnostics.
std::string_view caseName(EngineEvent::Case c);

}  // namespace tavo
