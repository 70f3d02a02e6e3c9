/*
 * Holds what the Activity view shows: the recorded runs read from the run history (at most
 * historyLimit, newest first), the live runs built from engine events, the selected run and that
 * run's recorded items. Engine events arrive in handle(), which opens a LiveRun on syncStarted or
 * on the first queued job of a camera and kind, feeds it progress, and retires it on runRecorded,
 * syncFinished or jobFinished; each record also goes into runs_. History reads run as background
 * tasks whose answers are applied in their completions, and a generation counter drops item
 * answers for an outdated selection. Each visible change emits changed().
 */
#include "Pictavo/Models/ActivityModel.hpp"

#include "TavoLogging/AppLogger.hpp"
#include "TavoService/SyncEngine.hpp"

#include <algorithm>
#include <exception>

namespace tavo {

namespace {

// Used both to create the logger and as the file field of each entry.
constexpr std::string_view kActivityLogFile = "Pictavo/ActivityModel";

const AppLogger& activityLog() {
    // Allocated once and never deleted, so no destruction order applies to it.
    static const auto* log = new AppLogger(AppLogger::forFile("activity", kActivityLogFile));
    return *log;
}

void logActivity(LogLevel level, std::string_view function, const std::string& message, int line) {
    activityLog().log(level, message, kActivityLogFile, function, line);
}

// Plan jobs give none, so they get no live run; the final return covers values outside the listed
// cases.
std::optional<RunRecord::Kind> runKind(SyncJob::Kind kind) {
    switch (kind) {
        case SyncJob::Kind::plan: return std::nullopt;
        case SyncJob::Kind::import: return RunRecord::Kind::import;
        case SyncJob::Kind::sync: return RunRecord::Kind::sync;
        case SyncJob::Kind::revert: return RunRecord::Kind::revert;
    }
    return std::nullopt;
}

// Exceptions that do not derive from std::exception are reported as "Unknown error".
std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

// The worker's answer to a history read: the runs, or an error text with no runs.
struct HistoryAnswer {
    std::vector<RunRecord> runs;
    std::optional<std::string> error;
};

}  // namespace

// Delegates, taking the engine's own run history.
ActivityModel::ActivityModel(SyncEngine& engine, QObject* parent, std::shared_ptr<Clock> clock)
    : ActivityModel(engine, engine.history(), parent, std::move(clock)) {}

ActivityModel::ActivityModel(SyncEngine& engine, std::shared_ptr<RunHistory> history, QObject* parent,
                             std::shared_ptr<Clock> clock)
    : QObject(parent), engine_(engine), history_(std::move(history)), clock_(std::move(clock)) {
    // Subscribed here, before anything can happen, so no event is missed.
    events_ = std::make_unique<StreamFollower<EngineEvent>>(this, engine_.events(),
                                                             [this](EngineEvent event) { handle(event); });
}

// The event subscription goes first, so handle() gets no more events, and then the running tasks
// are asked to stop.
ActivityModel::~ActivityModel() {
    events_.reset();
    tasks_.requestStopAll();
}

// Looks only in runs_: a selection that names a live run gives none here.
std::optional<RunRecord> ActivityModel::selectedRun() const {
    if (!selectedRunID_) return std::nullopt;
    const auto found = std::find_if(runs_.begin(), runs_.end(), [&](const RunRecord& r) { return r.runID == *selectedRunID_; });
    if (found == runs_.end()) return std::nullopt;
    return *found;
}

std::shared_ptr<LiveRun> ActivityModel::selectedLiveRun() const {
    if (!selectedRunID_) return nullptr;
    for (const auto& run : liveRuns_) {
        if (run->id() == *selectedRunID_) return run;
    }
    return nullptr;
}

// Selecting the same run again neither emits nor reloads.
void ActivityModel::setSelectedRunID(std::optional<std::string> runID) {
    if (runID == selectedRunID_) return;
    selectedRunID_ = std::move(runID);
    emit changed();
    reloadItems();
}

void ActivityModel::setItems(std::vector<RunItem> items) {
    // Unchanged items emit nothing.
    if (items == items_) return;
    items_ = std::move(items);
    emit changed();
}

void ActivityModel::reloadItems() {
    // The generation is bumped before the early return too, so an answer still on its way for an
    // earlier recorded run is dropped when the selection moves to a live run or to none.
    const std::uint64_t generation = ++itemsGeneration_;
    if (!selectedRunID_ || selectedLiveRun()) {
        // A live run has no recorded items.
        setItems({});
        return;
    }
    tasks_.run<std::vector<RunItem>>(
        this,
        [history = history_, runID = *selectedRunID_](std::stop_token) {
            // A failed read shows as no items; no error is kept for it.
            try {
                return history->items(runID);
            } catch (...) {
                return std::vector<RunItem>{};
            }
        },
        [this, generation](std::vector<RunItem> items) {
            // An answer for a selection that has changed since is dropped.
            if (generation != itemsGeneration_) return;
            setItems(std::move(items));
        });
}

void ActivityModel::load(std::function<void()> done) {
    // Overlapping loads are counted: with two loads the count goes 2, then 1 on the first answer
    // (still loading), then 0 on the second, which clears isLoading_ and emits.
    if (pendingLoads_++ == 0 && !isLoading_) {
        isLoading_ = true;
        emit changed();
    }
    tasks_.run<HistoryAnswer>(
        this,
        [history = history_](std::stop_token) {
            try {
                return HistoryAnswer{history->runs(historyLimit), std::nullopt};
            } catch (...) {
                return HistoryAnswer{{}, describe(std::current_exception())};
            }
        },
        [this, done = std::move(done)](HistoryAnswer answer) {
            // On an error runs_ keeps its previous content; a repeated error text emits nothing.
            if (answer.error) {
                logActivity(LogLevel::error, "load()", "Could not load the run history: " + *answer.error, __LINE__);
                if (loadError_ != answer.error) {
                    loadError_ = answer.error;
                    emit changed();
                }
            } else {
                // Also a change when an earlier error is cleared, so the view drops the error even
                // when the runs are the same.
                const bool differs = answer.runs != runs_ || loadError_.has_value();
                runs_ = std::move(answer.runs);
                loadError_.reset();
                if (differs) emit changed();
                logActivity(LogLevel::debug, "load()", "Loaded " + std::to_string(runs_.size()) + " runs from the history", __LINE__);
                // Selection preference: the newest live run (last in liveRuns_); otherwise keep a
                // selection that names a loaded record; otherwise the newest record, or none when
                // the history is empty.
                if (!liveRuns_.empty()) {
                    setSelectedRunID(liveRuns_.back()->id());
                } else if (!selectedRun()) {
                    setSelectedRunID(runs_.empty() ? std::nullopt : std::optional<std::string>(runs_.front().runID));
                }
            }
            // The loading state is settled before `done` runs.
            if (--pendingLoads_ == 0 && isLoading_) {
                isLoading_ = false;
                emit changed();
            }
            if (done) done();
        });
}

// When nothing is loaded yet, the load runs first. An ID not among the loaded records, a live
// run's included, is ignored; `done` runs either way.
void ActivityModel::select(const std::string& runID, std::function<void()> done) {
    auto apply = [this, runID, done = std::move(done)] {
        const bool known = std::any_of(runs_.begin(), runs_.end(), [&](const RunRecord& r) { return r.runID == runID; });
        if (known) setSelectedRunID(runID);
        if (done) done();
    };
    if (runs_.empty()) {
        load(std::move(apply));
        return;
    }
    apply();
}

// Runs that cannot be cancelled, and null, are ignored. The run is marked at once, before the
// engine hears of it, and the engine call runs as a task.
void ActivityModel::cancel(const std::shared_ptr<LiveRun>& run) {
    if (!run || !run->canCancel()) return;
    logActivity(LogLevel::info, "cancel(_:)",
        "User cancelled the " + kindWord(run->kind()) + " of " + run->cameraName() + " from Activity", __LINE__);
    run->markCancelling();
    // A sync is cancelled by its camera; any other run by its job, and a run with no job attached
    // is only marked.
    if (run->kind() == RunRecord::Kind::sync) {
        tasks_.start([&engine = engine_, cameraID = run->cameraID()](std::stop_token) { engine.cancelSync(cameraID); });
        return;
    }
    if (!run->jobID()) return;
    tasks_.start([&engine = engine_, jobID = *run->jobID()](std::stop_token) { engine.cancelJob(jobID); });
}

// Matches on the ledger key of the camera's identity; the first match wins.
std::optional<ConfiguredCamera> ActivityModel::configuredCamera(const RunRecord& run) const {
    for (auto& camera : engine_.store()->cameras()) {
        if (camera.configuration.identity.ledgerKey() == run.cameraKey) return camera;
    }
    return std::nullopt;
}

// The first live run of that camera and kind.
std::shared_ptr<LiveRun> ActivityModel::liveRun(const UUID& cameraID, RunRecord::Kind kind) const {
    for (const auto& run : liveRuns_) {
        if (run->cameraID() == cameraID && run->kind() == kind) return run;
    }
    return nullptr;
}

// Live runs with no job attached never match.
std::shared_ptr<LiveRun> ActivityModel::liveRunOfJob(const UUID& jobID) const {
    for (const auto& run : liveRuns_) {
        if (run->jobID() == jobID) return run;
    }
    return nullptr;
}

// A camera missing from the store gets no live run, and callers get null.
std::shared_ptr<LiveRun> ActivityModel::startLiveRun(const UUID& cameraID, RunRecord::Kind kind) {
    const auto camera = engine_.store()->camera(cameraID);
    if (!camera) return nullptr;
    const std::string destinationName = engine_.currentDestination()->displayName();
    auto run = std::make_shared<LiveRun>(*camera, destinationName, kind, clock_->now());
    // An ended run of this camera and kind still awaiting its record will not
    // get it now: the next record of theirs is this run's.
    std::erase_if(endedAwaitingRecord_, [&](const std::shared_ptr<LiveRun>& ended) {
        return ended->cameraKey() == run->cameraKey() && ended->kind() == kind;
    });
    liveRuns_.push_back(run);
    emit changed();
    // Takes the selection only when nothing is selected.
    if (!selectedRunID_) setSelectedRunID(run->id());
    return run;
}

// The record goes to the front; when that makes runs_ longer than historyLimit, the oldest entries
// past the limit are cut.
void ActivityModel::putIntoHistory(const RunRecord& record) {
    // A run recorded again replaces its old entry.
    std::erase_if(runs_, [&](const RunRecord& r) { return r.runID == record.runID; });
    runs_.insert(runs_.begin(), record);
    if (runs_.size() > static_cast<std::size_t>(historyLimit)) runs_.erase(runs_.begin() + historyLimit, runs_.end());
    emit changed();
    if (!selectedRunID_) setSelectedRunID(record.runID);
}

// With a record ID, the selection moves to that record. Without one, the run waits in
// endedAwaitingRecord_ for a later record, and a selection that named it falls back to the newest
// record.
void ActivityModel::retire(const std::shared_ptr<LiveRun>& run, const std::optional<std::string>& runID) {
    std::erase_if(liveRuns_, [&](const std::shared_ptr<LiveRun>& r) { return r == run; });
    emit changed();
    // A run that has just ended, however it ended, is what the user looks
    // for: its record takes the selection from whatever older run held it.
    if (runID) {
        setSelectedRunID(runID);
        return;
    }
    endedAwaitingRecord_.push_back(run);
    if (selectedRunID_ != run->id()) return;
    setSelectedRunID(runs_.empty() ? std::nullopt : std::optional<std::string>(runs_.front().runID));
}

void ActivityModel::handle(const EngineEvent& event) {
    using E = EngineEvent;
    switch (event.caseOf()) {
        case E::Case::session: {
            const auto& e = *event.getIf<E::Session>();
            const auto run = liveRun(e.cameraID, RunRecord::Kind::sync);
            // Only sync runs with no job attached yet follow the session; other connection states
            // leave the phase as it is.
            if (!run || run->jobID()) return;
            if (e.state == ConnectionState::connecting) run->moveTo(LiveRun::Phase::plain(LiveRun::Phase::Case::connecting));
            if (e.state == ConnectionState::reconnecting) {
                run->moveTo(LiveRun::Phase::plain(LiveRun::Phase::Case::reconnecting));
            }
            return;
        }
        case E::Case::jobQueued: {
            const auto& job = event.getIf<E::JobQueued>()->job;
            const auto kind = runKind(job.kind);
            // Plan jobs are dropped here.
            if (!kind) return;
            auto run = liveRun(job.cameraID, *kind);
            // A queued job joins the live run of its camera and kind, such as a sync's import job
            // joining the sync's run; otherwise it opens one.
            if (!run) run = startLiveRun(job.cameraID, *kind);
            if (run) run->attach(job);
            return;
        }
        case E::Case::jobStarted: {
            const auto& job = event.getIf<E::JobStarted>()->job;
            // Kept so syncFinished and jobFinished can tell a job that ran from one that never
            // left the queue.
            startedJobs_.insert(job.id);
            if (const auto run = liveRunOfJob(job.id)) run->markStarted();
            return;
        }
        case E::Case::jobProgress: {
            const auto& e = *event.getIf<E::JobProgress>();
            if (const auto run = liveRunOfJob(e.job.id)) run->apply(e.event);
            return;
        }
        case E::Case::syncStarted: {
            startLiveRun(event.getIf<E::SyncStarted>()->cameraID, RunRecord::Kind::sync);
            return;
        }
        case E::Case::syncFinished: {
            const auto& e = *event.getIf<E::SyncFinished>();
            const auto run = liveRun(e.cameraID, RunRecord::Kind::sync);
            if (!run) return;
            // An error wins over a cancel, which wins over a normal end.
            const auto outcome = e.summary.error        ? RunRecord::Outcome::failed(*e.summary.error)
                                 : e.summary.wasCancelled ? RunRecord::Outcome::cancelled()
                                                          : RunRecord::Outcome::finished();
            // The summary's end time when it has one, otherwise now.
            run->finish(outcome, e.summary.finishedAt.value_or(clock_->now()));
            // A sync whose import job is still ending (a cancel stops both at
            // once) has its run record still to come: the live run waits for
            // it, so a selection of the live run follows that run into the
            // history instead of falling back to the run before it.
            if (run->jobID() && startedJobs_.contains(*run->jobID())) return;
            retire(run, std::nullopt);
            return;
        }
        case E::Case::runRecorded: {
            const auto& record = event.getIf<E::RunRecorded>()->record;
            // The record enters the history even when no live run matches it.
            putIntoHistory(record);
            // Matched by camera key and kind, not by run ID; the first live run found takes the
            // record.
            const auto isRecorded = [&](const std::shared_ptr<LiveRun>& r) {
                return r->cameraKey() == record.cameraKey && r->kind() == record.kind;
            };
            const auto found = std::find_if(liveRuns_.begin(), liveRuns_.end(), isRecorded);
            // With no live match, an ended run waiting for its record takes it, and the selection
            // moves to that record.
            if (found == liveRuns_.end()) {
                const auto ended = std::find_if(endedAwaitingRecord_.begin(), endedAwaitingRecord_.end(), isRecorded);
                if (ended == endedAwaitingRecord_.end()) return;
                const auto run = *ended;
                endedAwaitingRecord_.erase(ended);
                run->finishAsRecorded(record);
                setSelectedRunID(record.runID);
                return;
            }
            const auto run = *found;
            run->finishAsRecorded(record);
            retire(run, record.runID);
            return;
        }
        case E::Case::jobFinished: {
            const auto& e = *event.getIf<E::JobFinished>();
            // Erasing also tells whether the job had started, and removes it from startedJobs_.
            const bool started = startedJobs_.erase(e.job.id) > 0;
            // A sync that ended while its job was still running, and whose job
            // left no record after all (the history could not be written).
            if (started) {
                // Only a run that already has an outcome (its sync finished while this job ran) is
                // retired here; one still running is left alone.
                if (const auto run = liveRunOfJob(e.job.id); run && run->outcome()) retire(run, std::nullopt);
                return;
            }
            // A job that ended while it still waited in the queue may leave no
            // run record to end its live run (a plan, a history that cannot be
            // written): end it here, so it does not stay at "Stopping…". A
            // record that follows still goes into the history.
            if (started || e.outcome.caseOf() == JobOutcome::Case::finished) return;
            const auto run = liveRunOfJob(e.job.id);
            if (!run || run->outcome()) return;
            // Anything but a cancel counts as a failure, with the outcome's message.
            const auto outcome = e.outcome.caseOf() == JobOutcome::Case::cancelled
                                     ? RunRecord::Outcome::cancelled()
                                     : RunRecord::Outcome::failed(e.outcome.message());
            run->finish(outcome, clock_->now());
            retire(run, std::nullopt);
            return;
        }
        // These events do not touch the runs or the selection.
        case E::Case::presence:
        case E::Case::enabledChanged:
        case E::Case::cameraStatus:
        case E::Case::camerasChanged:
        case E::Case::destinationChanged: return;
    }
}

}  // namespace tavo
