// Import jobs: plan, import and sync runs of one camera through the queue.

#include "ImportPipeline/CancellationError.hpp"
#include "ImportPipeline/ImportCoordinator.hpp"
#include "TavoCore/CameraSourceCapabilities.hpp"
#include "TavoService/EngineLogText.hpp"
#include "TavoService/RunObservingLedger.hpp"
#include "TavoService/SyncEngine.hpp"
#include "TavoService/SyncEngineError.hpp"
#include "TavoService/SyncEngineSupport.hpp"

#include <fmt/format.h>

#include <optional>

namespace tavo {

// The live tally of one job, shared by its task and its report function.
struct SyncEngine::RunTally {
    // Guards state, which the report closure writes as each event arrives and runImportJob reads
    // once the run is over.
    std::mutex stateMutex;
    RunProgress state;
    std::mutex finishedMutex;
    // Set by importWork only when the stream ended with no stop and no error; otherwise it stays
    // empty and runImportJob uses the current time instead.
    std::optional<Date> finished;

    RunProgress snapshot() {
        std::lock_guard lock(stateMutex);
        return state;
    }
    std::optional<Date> finishedAt() {
        std::lock_guard lock(finishedMutex);
        return finished;
    }
};

// What a job works with, fixed when the import is requested.
struct SyncEngine::ImportJob {
    // Only the camera is set here; runImport fills in the other fields once the camera,
    // destination and session checks have passed.
    explicit ImportJob(ConfiguredCamera camera) : camera(std::move(camera)) {}

    ConfiguredCamera camera;
    UUID cameraID;
    SyncJob job;
    std::shared_ptr<ImportDestination> destination;
    ImportRunOptions options;
    std::shared_ptr<RunTally> tally = std::make_shared<RunTally>();
    // Assigned in runImport before the task is spawned; the report closure and runImportJob
    // dereference it without checking.
    std::optional<AsyncStream<ImportEvent>::Continuation> continuation;
    Date startedAt;
    Date monotonicStart;
    RunRecord::Kind runKind = RunRecord::Kind::import;
    // Cleared for plan-only and dry-run jobs, which then skip the run record, the status refresh
    // and the power-off step.
    bool recordsRun = true;
    std::function<void(const ImportEvent&)> report;
    // Shared with the RunObservingLedger that importWork builds, so importWork can wait for the
    // run to release it and runImportJob can read the run's id when recording.
    std::shared_ptr<RunObservingLedger::Observation> observation = std::make_shared<RunObservingLedger::Observation>();

    const std::string& name() const { return camera.configuration.displayName; }
};

AsyncStream<ImportEvent> SyncEngine::runImport(const UUID& cameraID, const ImportRunOptions& options) {
    // A plain request is recorded as an import run.
    return runImport(cameraID, options, RunRecord::Kind::import);
}

AsyncStream<ImportEvent> SyncEngine::runImport(const UUID& cameraID, const ImportRunOptions& options, RunRecord::Kind kind) {
    // Every refusal ends this stream with its error and returns it; the caller never sees an
    // exception from this call.
    auto [stream, continuation] = AsyncStream<ImportEvent>::makeStream();
    // Held to the end of the call, spawn included, so the spawned task, which needs this mutex,
    // cannot act before the call returns.
    Lock lock(mutex_);
    std::shared_ptr<ImportJob> job;
    try {
        job = std::make_shared<ImportJob>(requireCameraLocked(cameraID));
    } catch (...) {
        continuation.finish(std::current_exception());
        return std::move(stream);
    }
    try {
        requireChosenDestination("runImport(_:options:kind:)", "Import refused for " + job->name());
    } catch (...) {
        continuation.finish(std::current_exception());
        return std::move(stream);
    }
    // The session is checked here and again in importWork, because it can close while the job
    // waits in the queue.
    if (sessions_.count(cameraID) == 0) {
        ENGINE_LOG_WARNING("runImport(_:options:kind:)", "Import refused for " + job->name() + ": not connected");
        continuation.finish(std::make_exception_ptr(SyncEngineError::notConnected(job->name())));
        return std::move(stream);
    }
    SyncJob::Kind jobKind = SyncJob::Kind::import;
    // A dry run or plan-only request always becomes an unrecorded plan job, whatever kind was
    // asked for: a sync request with dryRun set runs as a plan and records nothing.
    if (options.dryRun || options.planOnly) {
        jobKind = SyncJob::Kind::plan;
        job->recordsRun = false;
    } else if (kind == RunRecord::Kind::sync) {
        jobKind = SyncJob::Kind::sync;
    }
    job->cameraID = cameraID;
    job->job = SyncJob::make(cameraID, jobKind, now());
    job->destination = currentDestination();
    job->options = options;
    job->startedAt = job->job.createdAt;
    job->monotonicStart = engine::monotonicNow();
    job->runKind = kind;
    job->continuation = continuation;

    std::string kindText(rawValue(jobKind));
    // Upper-cases only the first character of the kind's raw value, for the log line.
    kindText[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(kindText[0])));
    ENGINE_LOG_INFO("runImport(_:options:kind:)", kindText + " job " + job->job.id.uuidString() + " requested for " +
                                                      job->name() + " to " + job->destination->displayName() + ": " +
                                                      optionsLogText(options));

    // The closure lives inside the job, so it holds the job weakly; a strong capture would form a
    // cycle and keep the job alive forever.
    std::weak_ptr<ImportJob> weakJob = job;
    job->report = [this, weakJob](const ImportEvent& event) {
        const auto reported = weakJob.lock();
        if (!reported) return;
        {
            std::lock_guard tallyLock(reported->tally->stateMutex);
            // The tally is updated before the event is passed on, so a snapshot taken after any
            // yield already includes that event.
            reported->tally->state.apply(event);
        }
        (void)reported->continuation->yield(event);
        send(EngineEvent::jobProgress(reported->job, event));
    };

    // The task reaches the engine only once this call has let go of it.
    std::shared_ptr<EngineTask> task;
    try {
        task = spawn([this, job](std::stop_token stop) { runImportJob(job, stop); });
    } catch (const std::exception& error) {
        // Nothing was queued: the caller's stream ends with the reason.
        ENGINE_LOG_ERROR("runImport(_:options:kind:)",
                         "Job " + job->job.id.uuidString() + " for " + job->name() + " could not be started: " + error.what());
        continuation.finish(std::current_exception());
        return std::move(stream);
    }
    // When the caller stops reading or drops the stream, the task is cancelled, and that stop
    // reaches both serialized and the event loop in importWork.
    continuation.onTermination([task](StreamTermination) { task->cancel(); });
    return std::move(stream);
}

void SyncEngine::runImportJob(const std::shared_ptr<ImportJob>& job, std::stop_token stop) {
    std::exception_ptr failure;
    try {
        // serialized queues the job behind every other engine job and runs importWork on its turn;
        // it throws if the job is cancelled or fails.
        serialized(job->job, [this, job](std::stop_token runStop) { importWork(job, runStop); }, stop);
    } catch (...) {
        failure = std::current_exception();
    }

    // The outcome starts as finished; a cancellation becomes cancelled and any other exception
    // becomes failed with its description.
    RunRecord::Outcome outcome = RunRecord::Outcome::finished();
    if (!failure) {
        job->continuation->finish();
    } else {
        if (engine::isCancellation(failure)) {
            outcome = RunRecord::Outcome::cancelled();
            ENGINE_LOG_NOTICE("runImport(_:options:kind:)", "Job " + job->job.id.uuidString() + " for " + job->name() +
                                                                " cancelled after " + engine::elapsedSince(job->monotonicStart));
        } else {
            outcome = RunRecord::Outcome::failed(errorDescription(failure));
            ENGINE_LOG_ERROR("runImport(_:options:kind:)", "Job " + job->job.id.uuidString() + " for " + job->name() +
                                                               " failed after " + engine::elapsedSince(job->monotonicStart) +
                                                               ": " + errorLogText(failure));
        }
        // The stream ends with the same exception that ended the job.
        job->continuation->finish(failure);
    }
    // The stream has already been finished above; plan and dry-run jobs simply leave no run
    // record.
    if (!job->recordsRun) {
        ENGINE_LOG_DEBUG("runImport(_:options:kind:)", "Job " + job->job.id.uuidString() + " was a " +
                                                           (job->options.planOnly ? "plan" : "dry run") + "; nothing recorded");
        return;
    }
    // A cancelled or failed run never sets finished, so it is stamped with the time of recording.
    const Date finishedAt = job->tally->finishedAt().value_or(now());
    recordRun(job->runKind, job->camera, *job->destination, job->startedAt, finishedAt, outcome, job->tally->snapshot(),
              job->observation->runID());
}

void SyncEngine::importWork(const std::shared_ptr<ImportJob>& job, std::stop_token stop) {
    std::shared_ptr<CameraSource> source;
    {
        // Looked up again under the lock because the session may have closed between the request
        // and this job's turn.
        Lock lock(mutex_);
        const auto found = sessions_.find(job->cameraID);
        if (found == sessions_.end()) {
            ENGINE_LOG_ERROR("runImport(_:options:kind:)", "Job " + job->job.id.uuidString() + " cannot run: " + job->name() +
                                                               "'s session closed while it waited");
            throw SyncEngineError::notConnected(job->name());
        }
        source = found->second;
    }

    // The coordinator owns the run's thread: it lives until the stream has
    // been read to its end (or given up), and its end waits for that thread.
    std::optional<ImportCoordinator> coordinator;
    // When tuning_ supplies importRunFactory it replaces the coordinator, which then stays empty.
    // Either way, the ledger wraps ledger_ with this job's observation.
    AsyncStream<ImportEvent> events = [&] {
        auto ledger = std::make_shared<RunObservingLedger>(ledger_, job->observation);
        if (tuning_.importRunFactory) return tuning_.importRunFactory(source, job->destination, ledger, staging_, job->options);
        coordinator.emplace(source, job->destination, ledger, staging_, job->options);
        return coordinator->run();
    }();

    bool cancelled = false;
    std::exception_ptr streamError;
    try {
        for (;;) {
            // next returns nothing either at the end of the stream or when the stop interrupts the
            // wait; the stop flag tells the two cases apart.
            auto event = events.next(stop);
            if (!event) {
                cancelled = stop.stop_requested();
                break;
            }
            // An event that arrives after a stop is dropped rather than reported, and the run is
            // told to cancel.
            if (stop.stop_requested()) {
                events.cancel();
                cancelled = true;
                break;
            }
            job->report(*event);
        }
    } catch (...) {
        streamError = std::current_exception();
    }
    // The run lets go of its ledger when it has ended: wait for that (and for
    // the coordinator's run thread), so that a cancelled run never overlaps
    // the next job.
    coordinator.reset();
    job->observation->waitUntilReleased();
    // A cancellation takes precedence over any stream error.
    if (cancelled) throw CancellationError();
    if (streamError) std::rethrow_exception(streamError);
    {
        std::lock_guard lock(job->tally->finishedMutex);
        // Stamped before the refresh and power-off steps, so the recorded finish time leaves them
        // out.
        job->tally->finished = now();
    }
    if (!job->recordsRun) return;
    refreshStatus(job->cameraID, source, job->name(), "after the run", stop);
    // Reads the setting from the store at the end of the run, not from the copy taken when the
    // import was requested.
    if (shouldPowerOffAfterRun(job->cameraID)) powerOffAfterRun(job->cameraID, source, job->name(), job->report);
}

bool SyncEngine::shouldPowerOffAfterRun(const UUID& cameraID) const {
    const auto camera = store_->camera(cameraID);
    // False when the camera has since left the store.
    return camera && camera->sync.powerOffAfterImport;
}

void SyncEngine::powerOffAfterRun(const UUID& cameraID, const std::shared_ptr<CameraSource>& source, const std::string& name,
                                  const std::function<void(const ImportEvent&)>& report) {
    // The start of the step is reported first; the result is always reported last, even when the
    // source cannot power off.
    report(ImportEvent::poweringOffCamera());
    const Date start = engine::monotonicNow();
    std::optional<CameraPowerOff> result;
    if (!source->capabilities().contains(CameraSourceCapabilities::powerOff())) {
        ENGINE_LOG_WARNING("powerOffAfterRun(_:source:name:report:)",
                           name + " is set to turn off after a run, but its source cannot do that; leaving it on");
        result = CameraPowerOff::failed("this camera cannot be turned off remotely");
    } else {
        ENGINE_LOG_INFO("powerOffAfterRun(_:source:name:report:)", "Turning " + name + " off after its run");
        try {
            source->powerOff({});
            ENGINE_LOG_NOTICE("powerOffAfterRun(_:source:name:report:)", name + " turned off in " + engine::elapsedSince(start));
            result = CameraPowerOff::turnedOff();
        } catch (const std::exception& error) {
            ENGINE_LOG_ERROR("powerOffAfterRun(_:source:name:report:)", "Could not turn " + name + " off after " +
                                                                            engine::elapsedSince(start) + ": " + errorLogText(error));
            // A failed power-off becomes a reported result; the job itself does not fail.
            result = CameraPowerOff::failed(error.what());
        }
    }
    Lock lock(mutex_);
    const auto found = sessions_.find(cameraID);
    // The session is closed only if it is still this source; a later connect may have replaced it.
    if (found != sessions_.end() && found->second == source) {
        sessions_.erase(found);
        send(EngineEvent::session(cameraID, ConnectionState::disconnecting));
        // Unlocked while the source disconnects; sessions_ no longer holds it, so no other job can
        // pick it up.
        lock.unlock();
        source->disconnect();
        lock.lock();
        send(EngineEvent::session(cameraID, ConnectionState::disconnected));
        ENGINE_LOG_INFO("powerOffAfterRun(_:source:name:report:)",
                        fmt::format("Closed {}'s session after the power-off step; {} session(s) open", name, sessions_.size()));
    }
    lock.unlock();
    // Reported only after the engine mutex has been released.
    report(ImportEvent::cameraPowerOff(*result));
}

}  // namespace tavo
