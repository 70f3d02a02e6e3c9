// The background sync of one camera, and the engine switch with its teardown.

#include "ImportPipeline/CancellationError.hpp"
#include "TavoService/EngineLogText.hpp"
#include "TavoService/SyncEngine.hpp"
#include "TavoService/SyncEngineError.hpp"
#include "TavoService/SyncEngineSupport.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <stdexcept>
#include <stop_token>

namespace tavo {

// One teardown in progress, which an overlapping call waits for.
struct SyncEngine::Teardown {
    // Guards `done` only. It is kept apart from the engine's mutex, so a waiter holds no engine
    // lock while it blocks.
    std::mutex mutex;
    // condition_variable_any is needed for the stop_token overload of wait used below.
    std::condition_variable_any ended;
    bool done = false;

    // Sets done under the mutex and notifies after releasing it; setting it inside the lock keeps
    // a waiter from missing the change between its check and its sleep.
    void finish() {
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        ended.notify_all();
    }
    // Blocks until finish() has run, and returns at once if it already has.
    void wait() {
        std::unique_lock lock(mutex);
        ended.wait(lock, [this] { return done; });
    }
    // False when `stop` came first.
    bool wait(std::stop_token stop) {
        std::unique_lock lock(mutex);
        // The stop_token overload also wakes when stop is requested and then returns the
        // predicate's value, so false means the teardown was still running.
        return ended.wait(lock, stop, [this] { return done; });
    }
};

// ---- background sync ------------------------------------------------------------

void SyncEngine::checkSyncCanStart(const UUID& cameraID) const {
    // Takes the engine mutex for the locked check; callers that already hold it call
    // checkSyncCanStartLocked directly.
    Lock lock(mutex_);
    checkSyncCanStartLocked(cameraID);
}

// Refuses with disabled when the engine is off and with syncInProgress when a task is already
// registered for the camera; the camera lookup and destination check are left to the require
// helpers.
void SyncEngine::checkSyncCanStartLocked(const UUID& cameraID) const {
    if (!isEnabled_) {
        ENGINE_LOG_WARNING("checkSyncCanStart(_:)", "Sync refused: the engine is off");
        throw SyncEngineError::disabled();
    }
    const ConfiguredCamera camera = requireCameraLocked(cameraID);
    requireChosenDestination("checkSyncCanStart(_:)", "Sync refused for " + camera.configuration.displayName);
    // syncTasks_ holds one entry per running sync, so a second start for the same camera is
    // refused here.
    if (syncTasks_.count(cameraID) != 0) {
        ENGINE_LOG_WARNING("checkSyncCanStart(_:)",
                           "Sync refused for " + camera.configuration.displayName + ": one is already in progress");
        throw SyncEngineError::syncInProgress(camera.configuration.displayName);
    }
}

// Checks under the lock, asks scanState without it, then locks again, waits out any teardown and
// repeats every check, because the state may have changed while unlocked. Only then does it
// register the task and send syncStarted.
void SyncEngine::startSync(const UUID& cameraID) {
    std::string name;
    {
        Lock lock(mutex_);
        checkSyncCanStartLocked(cameraID);
        name = requireCameraLocked(cameraID).configuration.displayName;
    }
    // scanState runs with the engine mutex released; a camera without a scan state has never
    // imported to this destination and must go through the window first.
    if (!scanState(cameraID)) {
        ENGINE_LOG_WARNING("startSync(_:)", "Sync refused for " + name +
                                                ": it has never imported to its destination, so the first run needs the "
                                                "window's review");
        throw SyncEngineError::setupRequired(name);
    }
    Lock lock(mutex_);
    // A sync registered while a switch-off still tears down would be cancelled
    // by that teardown: start it once the teardown has ended.
    waitForTeardownLocked(lock);
    // Everything tested before the ledger was asked is tested again.
    checkSyncCanStartLocked(cameraID);
    // Read again after the wait, since the configuration may have changed while the lock was
    // released.
    const ConfiguredCamera camera = requireCameraLocked(cameraID);
    // Decides in runSync whether this sync closes the session afterwards; a session that was
    // already open is left open.
    const bool opensSession = sessions_.count(cameraID) == 0;
    // A sync always runs a full, real import: no selection, no deep scan, no dry run and no
    // plan-only mode. Only videos and pairing come from the camera's own settings.
    ImportRunOptions options;
    options.selection = std::nullopt;
    options.includeVideos = camera.sync.includeVideos;
    options.pairing = camera.sync.pairing;
    options.deepScan = false;
    options.dryRun = false;
    options.planOnly = false;
    auto destination = currentDestination();
    ENGINE_LOG_INFO("startSync(_:)", "Sync starting for " + camera.configuration.displayName + " to " +
                                         destination->displayName() + ": " +
                                         (opensSession ? "will open a session" : "session already open") + ", " +
                                         optionsLogText(options));
    // The task captures copies of the checked camera, destination and options. The entry is stored
    // while the lock is held, and runSync locks mutex_ before finishSyncLocked erases it, so the
    // erase cannot come before this insertion.
    syncTasks_[cameraID] = spawn([this, cameraID, camera, destination, options, opensSession](std::stop_token stop) {
        runSync(cameraID, camera, destination, options, opensSession, stop);
    });
    send(EngineEvent::syncStarted(cameraID));
}

// Connects, runs the import and folds its events, then classifies the end as success, cancellation
// or failure, closes a session it opened and publishes the summary under the engine lock. stage
// tracks how far it got, for the log lines and for the failed-run record.
void SyncEngine::runSync(const UUID& cameraID, const ConfiguredCamera& camera, std::shared_ptr<ImportDestination> destination,
                         ImportRunOptions options, bool opensSession, std::stop_token stop) {
    const std::string& name = camera.configuration.displayName;
    SyncSummary summary(now());
    RunProgress tally;
    // Compared as text below: only a failure while this is still the stage gets a run record
    // written here.
    std::string stage = "before its run began";
    std::exception_ptr failure;
    bool cancelled = false;
    // Set only after connect returns, so a failed connect never leads to a disconnect.
    bool connected = false;

    try {
        connect(cameraID, stop);
        connected = true;
        stage = "during its run";
        auto events = runImport(cameraID, options, RunRecord::Kind::sync);
        bool sawReport = false;
        // A cancel still folds what the run sent before it, so the counts
        // reached match what the run records.
        while (auto event = events.next(stop, BufferedOnStop::deliver)) {
            tally.apply(*event);
            // Only the Finished event carries the report. Its counts overwrite the summary, while
            // the tally keeps the running sums that are used if the run is cut short.
            if (const auto* finished = event->getIf<ImportEvent::Finished>()) {
                const auto& report = finished->report;
                sawReport = true;
                summary.runID = report.runID();
                summary.imported = static_cast<std::int64_t>(report.imported.size());
                summary.alreadyPresent = report.alreadyPresent;
                summary.warnings = static_cast<std::int64_t>(report.warnings.size());
                // Per-group failures are added to per-item failures in one total.
                summary.failures = static_cast<std::int64_t>(report.failures.size() + report.groupFailures.size());
                summary.bytesTransferred = report.bytesTransferred;
            }
        }
        // A stop request wins over a received report: the run counts as cancelled even if Finished
        // arrived.
        if (stop.stop_requested()) {
            cancelled = true;
        } else if (!sawReport) {
            // A run that ends without its final report did not finish.
            failure = std::make_exception_ptr(std::runtime_error("The import of " + name + " ended without its final report"));
        }
    } catch (...) {
        // Any exception, cancellation included, lands here and is classified below.
        failure = std::current_exception();
    }
    // An error counts as a cancellation when it is the cancellation error or when stop was
    // requested, so an error caused by the stop is not reported as a failure.
    if (failure && (engine::isCancellation(failure) || stop.stop_requested())) cancelled = true;

    // Cancelled and failed runs report the counts of the events actually seen, because they may
    // have no final report.
    const auto copyTally = [&] {
        summary.imported = tally.imported;
        summary.alreadyPresent = tally.alreadyPresent;
        summary.warnings = tally.warnings();
        summary.failures = tally.failures();
        summary.bytesTransferred = tally.bytesTransferred;
    };
    if (cancelled) {
        summary.wasCancelled = true;
        copyTally();
        ENGINE_LOG_NOTICE("startSync(_:)", "Sync for " + name + " cancelled " + stage);
    } else if (failure) {
        summary.error = errorDescription(failure);
        copyTally();
        ENGINE_LOG_ERROR("startSync(_:)", "Sync for " + name + " failed " + stage + ": " + errorLogText(failure));
        // Only a failure before runImport writes a run record here, so an attempt whose connect
        // failed is still recorded.
        if (stage == "before its run began") {
            // The identifier is "sync-" followed by a fresh random UUID; the record spans from the
            // summary's start to now, with the failed outcome and the error text.
            RunRecord run("sync-" + UUID::random().uuidString(), RunRecord::Kind::sync,
                          camera.configuration.identity.ledgerKey(), name, destination->ledgerKey(), destination->displayName(),
                          summary.startedAt, now(), RunRecord::Outcome::failed(*summary.error));
            record(run, {});
        }
    }
    summary.finishedAt = now();
    // Only the sync that opened the session closes it, and only if its own connect succeeded.
    if (opensSession && connected) {
        ENGINE_LOG_INFO("startSync(_:)", "Sync for " + name + " opened the session, so it closes it");
        disconnect(cameraID);
    } else if (opensSession) {
        // Its connect was refused or failed: it holds no session, and a
        // connection another caller is making must not be cut short.
        ENGINE_LOG_DEBUG("startSync(_:)", "Sync for " + name + " got no session, so it closes none");
    }
    // finishSyncLocked needs the engine mutex. It removes the task entry, which is what lets a new
    // sync of this camera start.
    Lock lock(mutex_);
    finishSyncLocked(cameraID, summary);
}

// Only requests cancellation. The task's runSync notices the stop, ends, and removes its own
// entry, so the entry stays until then.
void SyncEngine::cancelSync(const UUID& cameraID) {
    Lock lock(mutex_);
    const std::string name = storeName(cameraID);
    const auto found = syncTasks_.find(cameraID);
    if (found == syncTasks_.end()) {
        ENGINE_LOG_DEBUG("cancelSync(_:)", "Cancel sync for " + name + ": none in progress");
        return;
    }
    ENGINE_LOG_INFO("cancelSync(_:)", "Cancel requested for " + name + "'s sync");
    found->second->cancel();
}

// Runs with the engine mutex held, as runSync's last step. It keeps the summary as the camera's
// last sync, logs one line that differs for stopped and finished runs, and sends syncFinished.
void SyncEngine::finishSyncLocked(const UUID& cameraID, const SyncSummary& summary) {
    syncTasks_.erase(cameraID);
    lastSyncs_[cameraID] = summary;
    const std::string name = storeName(cameraID);
    // "?" stands in when the summary carries no finish time.
    const std::string elapsed = summary.finishedAt ? engine::elapsedText(summary.startedAt, *summary.finishedAt) : "?";
    if (summary.error || summary.wasCancelled) {
        // When a run is both cancelled and in error, the text says cancelled.
        const std::string how =
            summary.wasCancelled ? std::string("cancelled") : "failed: " + summary.error.value_or("unknown error");
        ENGINE_LOG_NOTICE("finishSync(_:summary:)", fmt::format("Sync for {} ended in {}: {}, {} imported before it stopped",
                                                                name, elapsed, how, summary.imported));
    } else {
        ENGINE_LOG_NOTICE("finishSync(_:summary:)",
                          fmt::format("Sync for {} finished in {}: {} imported, {} already present, {} warning(s), "
                                      "{} failure(s), {} bytes, run {}",
                                      name, elapsed, summary.imported, summary.alreadyPresent, summary.warnings,
                                      summary.failures, summary.bytesTransferred, summary.runID.value_or("none")));
    }
    send(EngineEvent::syncFinished(cameraID, summary));
}

// ---- switch and teardown ----------------------------------------------------------

void SyncEngine::setEnabled(bool on) {
    Lock lock(mutex_);
    // Once prepareForTermination has set terminationTask_, the switch no longer moves.
    if (terminationTask_) return;
    // A repeated value is only logged, so no duplicate enabledChanged event is sent.
    if (on == isEnabled_) {
        ENGINE_LOG_DEBUG("setEnabled(_:)", fmt::format("setEnabled({}) ignored: already {}", on ? "true" : "false",
                                                       on ? "on" : "off"));
        return;
    }
    isEnabled_ = on;
    ENGINE_LOG_NOTICE("setEnabled(_:)", std::string("Engine switched ") + (on ? "on" : "off"));
    send(EngineEvent::enabledChanged(on));
    if (!on) {
        // teardownLocked returns with the lock released, so nothing after this point may touch
        // guarded state.
        teardownLocked(lock);
        return;
    }
    // A switch-off's teardown still running releases the providers at its
    // end: the monitor starts only after it (connects wait for it as well).
    if (runningTeardown_) {
        ENGINE_LOG_INFO("setEnabled(_:)", "Switched on while a teardown runs; starting once it has ended");
        waitForTeardownLocked(lock);
    }
    // Switched off again, shut down or already started by another switch-on meanwhile.
    if (!isEnabled_ || terminationTask_ || appearanceWatcher_) return;
    // Subscribed before the monitor starts, so its first observations are seen.
    auto events = std::make_shared<AsyncStream<PresenceEvent>>(presence_->events());
    // The stream is held by a shared_ptr so the lambda can capture it and the task can move it
    // out. The watcher is stored before the monitor starts, so a teardown can find it and cancel
    // it.
    const auto watcher = spawn([this, events](std::stop_token stop) { appearanceWatch(std::move(*events), stop); });
    appearanceWatcher_ = watcher;
    // The engine lock is dropped before monitorMutex_ is taken and then retaken. runTeardown takes
    // monitorMutex_ first and mutex_ inside it, so the opposite order here could deadlock.
    lock.unlock();
    std::lock_guard monitor(monitorMutex_);
    lock.lock();
    // A teardown that began meanwhile took the watcher: it stopped the
    // monitor already, or will once this lets go, so leave it off.
    if (appearanceWatcher_ != watcher) return;
    // The monitor guard is still held, so a teardown's stop cannot run between the watcher check
    // and this start.
    lock.unlock();
    presence_->start();
}

// Loops because a new teardown may begin while the lock is dropped. It returns false only when
// stop fires first, and the lock is held again on either return.
bool SyncEngine::waitForTeardownLocked(Lock& lock, std::stop_token stop) {
    while (runningTeardown_) {
        // Copies the pointer so the Teardown stays alive while this waits, even after
        // teardownLocked clears runningTeardown_.
        const auto running = runningTeardown_;
        lock.unlock();
        const bool ended = running->wait(stop);
        lock.lock();
        if (!ended) return false;
    }
    return true;
}

bool SyncEngine::leftWorkRunning() const {
    Lock lock(mutex_);
    return leftWorkRunning_;
}

// Reacts only to observations that changed presence and reached ready with an endpoint, and skips
// every other event. It ends when the stream ends or stop is requested.
void SyncEngine::appearanceWatch(AsyncStream<PresenceEvent> events, std::stop_token stop) {
    while (auto event = events.next(stop)) {
        const auto* observed = event->getIf<PresenceEvent::Observed>();
        if (!observed || !observed->changed) continue;
        if (observed->presence.state != PresenceState::ready || !observed->presence.endpoint) continue;
        cameraAppeared(observed->cameraID, *observed->presence.endpoint);
    }
}

// The first call disables the engine and spawns the teardown task. Every call, first or later,
// blocks until that task ends, and while terminationTask_ is set setEnabled ignores switches.
void SyncEngine::prepareForTermination() {
    Lock lock(mutex_);
    if (terminationTask_) {
        const auto task = terminationTask_;
        lock.unlock();
        task->wait();
        return;
    }
    isEnabled_ = false;
    // The task ignores its stop token, so the teardown is bounded only by its own deadline.
    terminationTask_ = spawn([this](std::stop_token) { teardown(); });
    const auto task = terminationTask_;
    lock.unlock();
    task->wait();
}

void SyncEngine::teardown() {
    Lock lock(mutex_);
    teardownLocked(lock);
}

// Entered with the lock held and left with it released. The first caller installs a Teardown
// record and runs the work unlocked; overlapping callers wait on that record instead.
void SyncEngine::teardownLocked(Lock& lock) {
    if (runningTeardown_) {
        // Overlapping teardowns share one, so each provider is released once.
        const auto running = runningTeardown_;
        lock.unlock();
        running->wait();
        return;
    }
    runningTeardown_ = std::make_shared<Teardown>();
    lock.unlock();
    runTeardown();
    lock.lock();
    // Cleared under the lock before finish(), so a woken waiter that rechecks runningTeardown_
    // finds it gone rather than waiting again.
    const auto finished = std::exchange(runningTeardown_, nullptr);
    lock.unlock();
    finished->finish();
}

// Stops the presence monitor and its watcher, then cancels and waits for syncs, status probes,
// open sessions and jobs. It then clears statuses and releases each provider. All waits share one
// deadline, and anything that misses it is named in the closing error.
void SyncEngine::runTeardown() {
    const Date start = engine::monotonicNow();
    // Deadlines use now()'s clock, while the elapsed log uses the monotonic clock; a 10-second
    // teardownLimit becomes 10,000,000 microseconds here.
    const Date deadline = now() + std::chrono::duration_cast<Microseconds>(tuning_.teardownLimit);
    // What did not end in time, for the closing line.
    std::vector<std::string> leftRunning;
    {
        Lock lock(mutex_);
        // Connections still being made close what they open.
        ++teardownEpoch_;
        ENGINE_LOG_INFO("teardown()", fmt::format("Teardown: {} sync(s) in flight, {} session(s) open, {} job(s) queued",
                                                  syncTasks_.size(), sessions_.size(), queue_.size()));
    }

    std::shared_ptr<EngineTask> watcher;
    {
        // Same order as setEnabled (monitorMutex_, then mutex_), so stopping the monitor and
        // taking the watcher are atomic with respect to a switch-on.
        std::lock_guard monitor(monitorMutex_);
        presence_->stop();
        Lock lock(mutex_);
        // Taking the watcher is what makes a concurrent setEnabled, through its pointer
        // comparison, leave the monitor off.
        watcher = std::exchange(appearanceWatcher_, nullptr);
    }
    if (watcher) {
        // Our own loop over the monitor's events: it ends at once when cancelled.
        watcher->cancel();
        // Unlike the waits below, this one has no deadline.
        watcher->wait();
    }

    std::vector<std::pair<UUID, std::shared_ptr<EngineTask>>> syncs;
    {
        Lock lock(mutex_);
        // Copied out under the lock, then cancelled and waited on unlocked, because each ending
        // sync locks mutex_ to erase its entry.
        for (const auto& entry : syncTasks_) syncs.emplace_back(entry);
    }
    // All are cancelled before any is waited on, so they wind down together.
    for (const auto& [id, task] : syncs) task->cancel();
    for (const auto& [id, task] : syncs) {
        // Every wait uses the same deadline, so each later wait gets only what remains of one
        // shared budget.
        if (!task->waitUntil(*tuning_.clock, deadline)) leftRunning.push_back("the sync of " + storeName(id));
    }
    if (!syncs.empty()) ENGINE_LOG_INFO("teardown()", fmt::format("Teardown: {} sync(s) cancelled and finished", syncs.size()));

    std::vector<std::pair<UUID, std::shared_ptr<EngineTask>>> probes;
    {
        Lock lock(mutex_);
        for (const auto& entry : statusProbes_) probes.emplace_back(entry);
    }
    for (const auto& [id, task] : probes) task->cancel();
    for (const auto& [id, task] : probes) {
        if (!task->waitUntil(*tuning_.clock, deadline)) leftRunning.push_back("the status probe of " + storeName(id));
    }
    if (!probes.empty()) ENGINE_LOG_INFO("teardown()", fmt::format("Teardown: {} status probe(s) finished", probes.size()));

    std::vector<UUID> open;
    {
        Lock lock(mutex_);
        // Sessions are closed one at a time, each limited by closeSessionBounded.
        for (const auto& entry : sessions_) open.push_back(entry.first);
        if (!open.empty()) ENGINE_LOG_INFO("disconnectAll()", fmt::format("Disconnecting all {} session(s)", open.size()));
    }
    for (const auto& id : open) {
        if (!closeSessionBounded(id, deadline)) leftRunning.push_back("closing the session of " + storeName(id));
    }

    // Jobs of cameras without a session would otherwise outlive the providers
    // they run on: cancel them and wait until the queue is empty.
    std::vector<std::pair<std::string, std::shared_ptr<EngineTask>>> jobs;
    {
        Lock lock(mutex_);
        // The description comes from the active job or from the queue when the id is found there;
        // a handle found in neither is named by its id alone.
        for (const auto& [id, handle] : jobHandles_) {
            std::optional<SyncJob> job = activeJob_ && activeJob_->id == id ? activeJob_ : std::nullopt;
            if (!job) {
                const auto queued = std::find_if(queue_.begin(), queue_.end(), [&id = id](const SyncJob& q) { return q.id == id; });
                if (queued != queue_.end()) job = *queued;
            }
            const std::string text = job ? "job " + id.uuidString() + " (" + std::string(rawValue(job->kind)) + ") of " +
                                               storeName(job->cameraID)
                                         : "job " + id.uuidString();
            jobs.emplace_back(text, handle);
        }
    }
    for (const auto& [text, job] : jobs) job->cancel();
    std::size_t jobsEnded = 0;
    for (const auto& [text, job] : jobs) {
        if (job->waitUntil(*tuning_.clock, deadline)) {
            ++jobsEnded;
        } else {
            leftRunning.push_back(text);
        }
    }
    if (jobsEnded > 0) ENGINE_LOG_INFO("teardown()", fmt::format("Teardown: {} remaining job(s) cancelled and finished", jobsEnded));

    {
        Lock lock(mutex_);
        statuses_.clear();
    }
    // Each release runs in a task of its own: the camera SDK's release waits
    // behind a call that may never return, and quitting must not wait with it.
    for (const auto& provider : registry_.providers()) {
        ENGINE_LOG_INFO("teardown()", "Teardown: releasing " + provider->displayName() + "'s resources");
        // The release task is waited on only until the shared deadline; one that misses it is left
        // running and listed.
        const auto release = spawn([provider](std::stop_token) { provider->releaseResources(); });
        if (!release->waitUntil(*tuning_.clock, deadline)) {
            leftRunning.push_back("releasing " + provider->displayName() + "'s resources");
        }
    }
    if (leftRunning.empty()) {
        ENGINE_LOG_INFO("teardown()", "Teardown complete in " + engine::elapsedSince(start));
        return;
    }
    std::string what;
    // Joins the items with "; ", so two items give "a; b".
    for (const auto& item : leftRunning) what += (what.empty() ? "" : "; ") + item;
    {
        Lock lock(mutex_);
        // Lets leftWorkRunning() report that work may still be running after teardown returned.
        leftWorkRunning_ = true;
    }
    ENGINE_LOG_ERROR("teardown()", fmt::format("Teardown ended after {} without waiting any longer for {} thing(s) that "
                                               "did not end: {}. Runs already recorded are kept; the next start "
                                               "picks up from the ledger",
                                               engine::elapsedSince(start), leftRunning.size(), what));
}

// Runs disconnect in its own task and waits until the earlier of the teardown deadline and
// sessionCloseLimit from now. With 3 s of teardown left and a 5 s close limit, it waits 3 s.
bool SyncEngine::closeSessionBounded(const UUID& cameraID, Date deadline) {
    const auto closing = spawn([this, cameraID](std::stop_token) { disconnect(cameraID); });
    const Date begun = now();
    const Date limit = std::min(deadline, begun + std::chrono::duration_cast<Microseconds>(tuning_.sessionCloseLimit));
    if (closing->waitUntil(*tuning_.clock, limit)) return true;
    // If the deadline has already passed, limit lies before begun; max keeps the reported span
    // from going negative.
    ENGINE_LOG_WARNING("teardown()", "Teardown: the session of " + storeName(cameraID) + " did not close within " +
                                         engine::elapsedText(begun, std::max(begun, limit)) + "; going on without it");
    return false;
}

}  // namespace tavo
