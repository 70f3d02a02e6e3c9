// The engine's single job queue: every plan, import, sync and revert of every
// camera runs as one job, strictly one at a time, in the order queued.

#include "ImportPipeline/CancellationError.hpp"
#include "TavoService/EngineLogText.hpp"
#include "TavoService/SyncEngine.hpp"
#include "TavoService/SyncEngineError.hpp"
#include "TavoService/SyncEngineSupport.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

namespace tavo {

namespace {

std::string jobText(const SyncJob& job) {
    // Example: an id and a kind give "Job <id> (<kind raw value>)".
    return "Job " + job.id.uuidString() + " (" + std::string(rawValue(job.kind)) + ")";
}

}  // namespace

// Runs work as the next job in the engine-wide order, blocking the caller until it ends and
// rethrowing its error. With keepsResultWhenCancelled set, a stop that arrives after work has
// returned normally does not turn the result into a cancellation.
void SyncEngine::serialized(const SyncJob& job, const std::function<void(std::stop_token)>& work, std::stop_token callerStop,
                            bool keepsResultWhenCancelled) {
    std::shared_ptr<EngineTask> runTask;
    std::optional<std::stop_callback<std::function<void()>>> forward;
    std::exception_ptr notStarted;
    std::shared_ptr<JobTurn> ownTurn;
    std::shared_ptr<JobTurn> turnAhead;
    {
        Lock lock(mutex_);
        // Counted before the push: two queued jobs plus one active job give "behind 3 other
        // job(s)".
        const std::size_t ahead = queue_.size() + (activeJob_ ? 1 : 0);
        queue_.push_back(job);
        ENGINE_LOG_INFO("serialized(_:_:)", jobText(job) + " queued" +
                                                (ahead > 0 ? fmt::format(" behind {} other job(s)", ahead)
                                                           : std::string(", nothing ahead of it")));
        send(EngineEvent::jobQueued(job));

        auto turn = std::make_shared<JobTurn>();
        // Turns form a chain: each job waits on the turn that was the tail before it and becomes
        // the new tail, so jobs start in the order they were queued.
        std::shared_ptr<JobTurn> previous = std::exchange(tailTurn_, turn);
        // The run task cannot reach the engine before this call lets go of it.
        EngineTask::Body run = [this, job, work, turn, previous, keepsResultWhenCancelled](std::stop_token stop) {
            // A false result from wait is handled as this job being stopped while it waited.
            if (previous && !previous->wait(stop)) {
                {
                    Lock lock(mutex_);
                    abandonLocked(job);
                }
                // Handed on only once the job ahead has ended, so the job behind
                // never starts while that one still runs.
                turn->completeAfter(previous);
                throw CancellationError();
            }
            {
                Lock lock(mutex_);
                // A stop can also arrive between the wait and taking the lock; it is checked under
                // the lock so a stopped job never reaches beginLocked.
                if (stop.stop_requested()) {
                    abandonLocked(job);
                    lock.unlock();
                    turn->completeAfter(previous);
                    throw CancellationError();
                }
                beginLocked(job);
            }
            std::exception_ptr failure;
            try {
                work(stop);
                // Work that returned normally still counts as cancelled when a stop was requested,
                // unless keepsResultWhenCancelled is set.
                if (stop.stop_requested() && !keepsResultWhenCancelled) throw CancellationError();
            } catch (...) {
                failure = std::current_exception();
            }
            if (!failure) {
                {
                    Lock lock(mutex_);
                    endLocked(job, JobOutcome::finished());
                }
                // Completed only after endLocked, so the next job's start event always follows
                // this job's end event.
                turn->complete();
                return;
            }
            // A session error closes the camera's session before the end event, so the next job
            // finds it disconnected.
            if (engine::isSessionError(failure)) closeFailedSession(job.cameraID);
            const JobOutcome outcome =
                engine::isCancellation(failure) ? JobOutcome::cancelled() : JobOutcome::failed(errorDescription(failure));
            {
                Lock lock(mutex_);
                endLocked(job, outcome);
            }
            turn->complete();
            std::rethrow_exception(failure);
        };
        try {
            runTask = spawn(std::move(run));
        } catch (const std::exception& error) {
            // No thread for this job (the system is out of them): it fails
            // here, and its turn is handed on below, so the jobs behind it
            // still run once the one ahead has ended.
            notStarted = std::current_exception();
            ownTurn = turn;
            turnAhead = previous;
            std::erase_if(queue_, [&](const SyncJob& queued) { return queued.id == job.id; });
            const JobOutcome outcome = JobOutcome::failed(error.what());
            ENGINE_LOG_ERROR("serialized(_:_:)", jobText(job) + " could not be started: " + error.what());
            send(EngineEvent::jobFinished(job, outcome));
        }
        if (!notStarted) {
            // Registered while the lock is still held, so cancelJob can find the job from the
            // moment it is visible in the queue; endLocked or abandonLocked removes it.
            jobHandles_[job.id] = runTask;
            // Forwarded before the run task can reach the engine, so a caller
            // that has already given up never sees its job start.
            forward.emplace(callerStop, [task = runTask] { task->cancel(); });
        }
    }
    if (notStarted) {
        // Handed on outside the lock, so the jobs behind still run in order after a spawn failure.
        ownTurn->completeAfter(turnAhead);
        std::rethrow_exception(notStarted);
    }
    runTask->wait();
    // The stop callback is removed only after the task has ended.
    forward.reset();
    if (auto error = runTask->takeError()) std::rethrow_exception(error);
}

void SyncEngine::beginLocked(const SyncJob& job) {
    std::erase_if(queue_, [&](const SyncJob& queued) { return queued.id == job.id; });
    // From here until endLocked, cancelJobs treats this as the camera's running job.
    activeJob_ = job;
    ENGINE_LOG_INFO("begin(_:)", jobText(job) + " started after waiting " + engine::elapsedText(job.createdAt, now()));
    send(EngineEvent::jobStarted(job));
}

void SyncEngine::abandonLocked(const SyncJob& job) {
    // Never became the active job, so activeJob_ is left as it is.
    std::erase_if(queue_, [&](const SyncJob& queued) { return queued.id == job.id; });
    jobHandles_.erase(job.id);
    ENGINE_LOG_NOTICE("abandon(_:)", jobText(job) + " cancelled before it started, after " +
                                         engine::elapsedText(job.createdAt, now()) + " in the queue");
    send(EngineEvent::jobFinished(job, JobOutcome::cancelled()));
}

void SyncEngine::endLocked(const SyncJob& job, const JobOutcome& outcome) {
    // Cleared only when it is this job, so ending a job never clears another job's entry.
    if (activeJob_ && activeJob_->id == job.id) activeJob_.reset();
    jobHandles_.erase(job.id);
    ENGINE_LOG_NOTICE("end(_:outcome:)", jobText(job) + " " + outcome.logText() + ", " +
                                             engine::elapsedText(job.createdAt, now()) + " after it was queued");
    send(EngineEvent::jobFinished(job, outcome));
}

void SyncEngine::cancelJob(const UUID& jobID) {
    std::shared_ptr<EngineTask> handle;
    {
        Lock lock(mutex_);
        const auto found = jobHandles_.find(jobID);
        // An unknown or already ended id is ignored.
        if (found == jobHandles_.end()) {
            ENGINE_LOG_DEBUG("cancelJob(_:)", "Cancel job " + jobID.uuidString() + ": no such job queued or running");
            return;
        }
        ENGINE_LOG_INFO("cancelJob(_:)", "Cancel requested for job " + jobID.uuidString());
        handle = found->second;
    }
    handle->cancel();
}

// Cancels the camera's queued jobs and its active job, then waits for all of them; both steps
// happen outside the lock, because the tasks need the mutex to end.
void SyncEngine::cancelJobs(const UUID& cameraID) {
    std::vector<std::shared_ptr<EngineTask>> handles;
    std::string name;
    {
        Lock lock(mutex_);
        std::vector<SyncJob> jobs;
        for (const auto& job : queue_) {
            if (job.cameraID == cameraID) jobs.push_back(job);
        }
        if (activeJob_ && activeJob_->cameraID == cameraID) jobs.push_back(*activeJob_);
        if (jobs.empty()) return;
        name = storeName(cameraID);
        ENGINE_LOG_INFO("cancelJobs(for:)",
                        fmt::format("Cancelling {} job(s) of {} before its session closes", jobs.size(), name));
        for (const auto& job : jobs) {
            const auto found = jobHandles_.find(job.id);
            if (found != jobHandles_.end()) handles.push_back(found->second);
        }
    }
    // All jobs are cancelled before any wait, so queued jobs stop at once instead of each waiting
    // its turn.
    for (const auto& handle : handles) handle->cancel();
    for (const auto& handle : handles) handle->wait();
    ENGINE_LOG_DEBUG("cancelJobs(for:)", name + "'s jobs are done");
}

void SyncEngine::closeFailedSession(const UUID& cameraID) {
    std::shared_ptr<CameraSource> source;
    {
        Lock lock(mutex_);
        const auto found = sessions_.find(cameraID);
        if (found == sessions_.end()) return;
        source = found->second;
        sessions_.erase(found);
        ENGINE_LOG_ERROR("closeFailedSession(for:)", "Closing the unusable session for " + storeName(cameraID));
        // Held while the source closes, so a connect in that window is refused.
        connecting_.insert(cameraID);
        send(EngineEvent::session(cameraID, ConnectionState::disconnecting));
    }
    source->disconnect();
    Lock lock(mutex_);
    connecting_.erase(cameraID);
    send(EngineEvent::session(cameraID, ConnectionState::disconnected));
}

// The caller must hold mutex_; the camera is returned as a copy, and an unknown id throws
// unknownCamera.
ConfiguredCamera SyncEngine::requireCameraLocked(const UUID& cameraID) const {
    if (auto camera = store_->camera(cameraID)) return *camera;
    ENGINE_LOG_WARNING("requireCamera(_:)", "No camera with id " + cameraID.uuidString() + " in the store");
    throw SyncEngineError::unknownCamera(cameraID);
}

std::string SyncEngine::storeName(const UUID& cameraID) const {
    if (auto camera = store_->camera(cameraID)) return camera->configuration.displayName;
    // Falls back to the id text when the camera is not in the store.
    return cameraID.uuidString();
}

}  // namespace tavo
