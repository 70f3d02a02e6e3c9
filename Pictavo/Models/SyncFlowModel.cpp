/*
 * Drives the sync window's guided passes over one camera. A sync pass waits for any pending
 * release, checks that the engine is on, checks the destination's authorization and the camera's
 * scan state, connects, plans, lets the user choose, then imports. A review pass loads what a run
 * added, lets the user choose what to keep, then reverts the rest. Each step carries the operation
 * ID and task that were current when it launched, and each callback re-checks that step, so
 * answers for an overtaken pass are dropped. Engine calls run on worker threads; their answers
 * return on the main thread inside a Batch, so a burst of writes emits one changed(). A session
 * the flow opened is closed by a chained release task that later passes wait for, and the window
 * can follow a LiveRun the engine already owns instead of running a pass of its own.
 */
#include "Pictavo/Models/SyncFlowModel.hpp"

#include "Pictavo/Models/FingerprintText.hpp"
#include "Pictavo/Models/LiveRun.hpp"
#include "Pictavo/Models/SelectionDescription.hpp"
#include "Pictavo/Models/SyncFlowPhase.hpp"

#include "ImportPipeline/CancellationError.hpp"
#include "ImportPipeline/RevertReport.hpp"
#include "TavoCore/CameraSourceError.hpp"
#include "TavoCore/ImportDestinationError.hpp"
#include "TavoLogging/AppLogger.hpp"
#include "TavoLogging/Duration.hpp"
#include "TavoService/ContinuousClock.hpp"
#include "TavoService/SyncEngine.hpp"

#include <fmt/format.h>

#include <QPointer>

#include <stdexcept>

#include <string_view>
#include <utility>
#include <variant>

namespace tavo {

namespace {

// The function-local static is initialised once, on first use; the logger it points to is never
// deleted.
const AppLogger& syncLog() {
    static const auto* instance = new AppLogger("sync");
    return *instance;
}

constexpr std::string_view kSourceFile = "Pictavo/SyncFlowModel";

// Each call site passes its own function label, and __LINE__ expands at that call site.
#define FLOW_LOG(level, function, message) syncLog().log(::tavo::LogLevel::level, (message), kSourceFile, (function), __LINE__)

constexpr std::string_view kCheckingDestination = "Checking where to save photos…";
constexpr std::string_view kNotSetUp = "This camera is no longer set up.";

// Rethrows so the message can be read from what(); an exception not derived from std::exception
// becomes "Unknown error".
std::string errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

// A stopped task ends an engine call with one of these.
bool isCancellation(const std::exception_ptr& error) {
    // A CancellationError always counts as a cancellation; a CameraSourceError counts only in its
    // cancelled case; anything else does not.
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (const CameraSourceError& e) {
        return e.caseOf() == CameraSourceError::Case::cancelled;
    } catch (...) {
        return false;
    }
}

// True only when the error is a CameraSourceError currently holding the alternative Case;
// ensureConnected uses it with CredentialsRequired to point the failure at the camera's settings.
template <class Case>
bool isCameraSourceError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CameraSourceError& e) {
        return e.getIf<Case>() != nullptr;
    } catch (...) {
        return false;
    }
}

// Yields the fingerprint only for an UntrustedHost source error; any other error gives nullopt, so
// only that case moves the pass to trustRequired.
std::optional<std::string> presentedFingerprint(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CameraSourceError& e) {
        if (const auto* untrusted = e.getIf<CameraSourceError::UntrustedHost>()) return untrusted->presentedFingerprint;
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

// A removal the user declined at the destination; runRevert turns it into a note and a return to
// reviewing rather than a failure.
bool isRemovalCancelled(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ImportDestinationError& e) {
        return e.caseOf() == ImportDestinationError::Case::removalCancelled;
    } catch (...) {
        return false;
    }
}

// authorized, limited and notRequired can take photos; every other case sends the sync pass to
// destinationRequired before anything connects.
bool isReady(const AuthorizationState& state) {
    switch (state.caseOf()) {
        case AuthorizationState::Case::authorized:
        case AuthorizationState::Case::limited:
        case AuthorizationState::Case::notRequired:
            return true;
        default:
            return false;
    }
}

using Done = std::monostate;

}  // namespace

// ---- plumbing ---------------------------------------------------------------

template <class R>
struct SyncFlowModel::Answer {
    // awaitEngine sets exactly one of these two: value when the work returns, error when it
    // throws.
    std::optional<R> value;
    std::exception_ptr error;
};

// One import stream being read for a step. `done` (main thread only) drops
// whatever the reader still hands over once the step has moved on; stopping
// ends the reading, which lets the engine cancel the job.
struct SyncFlowModel::StreamReading {
    std::stop_source stop;
    bool done = false;

    // done is set first so that events already queued for the main thread are dropped; the stop
    // request then ends the worker's reading.
    void end() {
        done = true;
        stop.request_stop();
    }
};

// Collects the changes of one operation or answer into one `changed()`.
class SyncFlowModel::Batch {
public:
    // Batches nest through batchDepth_. For example, beginSync's batch (depth 1) wraps launch's
    // batch (depth 2); when launch's batch ends, depth drops to 1 and nothing is emitted; when the
    // outer batch ends at 0, a single changed() is emitted, and only if some write noted a change.
    explicit Batch(SyncFlowModel& model) : model_(model) { ++model_.batchDepth_; }
    ~Batch() {
        if (--model_.batchDepth_ > 0 || !model_.changedInBatch_) return;
        model_.changedInBatch_ = false;
        emit model_.changed();
    }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

private:
    SyncFlowModel& model_;
};

template <class T, class V>
void SyncFlowModel::write(T& field, V&& value) {
    // Equal values are skipped, so re-writing the same value emits nothing; both types must
    // compare with ==.
    if (field == value) return;
    field = std::forward<V>(value);
    noteChange();
}

// Outside any Batch a change is emitted at once; inside one it is only recorded for the outermost
// destructor.
void SyncFlowModel::noteChange() {
    if (batchDepth_ > 0) {
        changedInBatch_ = true;
        return;
    }
    emit changed();
}

template <class R>
void SyncFlowModel::awaitEngine(std::stop_token taskStop, std::function<R(std::stop_token)> work,
                                std::function<void(Answer<R>)> then) {
    // The work runs on a worker thread with a stop token that fires when either the worker's
    // lifetime or the step's task stops; the answer then returns to the main thread. A
    // default-constructed taskStop, as scheduleRelease and trustAndRetry pass, never fires, so
    // only the lifetime can stop those calls.
    workers_.run<Answer<R>>(
        this,
        [taskStop = std::move(taskStop), work = std::move(work)](std::stop_token lifetime) {
            std::stop_source combined;
            // A stop_callback registered on a token that has already been stopped runs
            // immediately, so a task cancelled before the work starts still yields a stopped
            // token. Both callbacks are declared after `combined`, so they are destroyed before
            // it.
            std::stop_callback onLifetime(lifetime, [&combined] { combined.request_stop(); });
            std::stop_callback onTask(taskStop, [&combined] { combined.request_stop(); });
            Answer<R> answer;
            try {
                answer.value = work(combined.get_token());
            } catch (...) {
                answer.error = std::current_exception();
            }
            return answer;
        },
        [this, then = std::move(then)](Answer<R> answer) {
            // The continuation's writes are collected into one changed().
            Batch batch(*this);
            then(std::move(answer));
        });
}

std::shared_ptr<SyncFlowModel::StreamReading> SyncFlowModel::readImportStream(
    const Step& step, const UUID& cameraID, const ImportRunOptions& options, std::function<void(const ImportEvent&)> onEvent,
    std::function<void(std::exception_ptr)> onEnd) {
    // Shared between the caller and both delivery lambdas; the delivery lambdas read and set done
    // only on the main thread.
    auto reading = std::make_shared<StreamReading>();
    auto deliverEvent = [this, reading, onEvent = std::move(onEvent)](const ImportEvent& event) {
        // Drops events after end() was called or after the stream's end was already delivered.
        if (reading->done) return;
        Batch batch(*this);
        onEvent(event);
    };
    auto deliverEnd = [this, reading, onEnd = std::move(onEnd)](std::exception_ptr error) {
        if (reading->done) return;
        // Marking done before calling onEnd ensures the end is delivered at most once and no late
        // event follows it.
        reading->done = true;
        Batch batch(*this);
        onEnd(std::move(error));
    };
    // The worker captures the engine by reference and the model as a QPointer, which becomes null
    // once the model is destroyed.
    workers_.start([&engine = engine_, cameraID, options, taskStop = step.task->stopToken(),
                    readStop = reading->stop.get_token(), context = QPointer<QObject>(this), deliverEvent,
                    deliverEnd](std::stop_token lifetime) {
        std::stop_source combined;
        std::stop_callback onLifetime(lifetime, [&combined] { combined.request_stop(); });
        std::stop_callback onTask(taskStop, [&combined] { combined.request_stop(); });
        // Any of three sources stops the read: the worker's lifetime, the step's task, or this
        // reading's end().
        std::stop_callback onRead(readStop, [&combined] { combined.request_stop(); });
        std::exception_ptr error;
        try {
            // Leaving this scope drops the stream, which cancels a job still running.
            auto stream = engine.runImport(cameraID, options);
            // next() returns an empty value when the stream ends; each event is moved into its own
            // post to the main thread.
            while (auto event = stream.next(combined.get_token())) {
                postToMain(context.data(), [deliverEvent, event = std::move(*event)] { deliverEvent(event); });
            }
        } catch (...) {
            error = std::current_exception();
        }
        // When the worker is stopped for its lifetime, as the destructor requests, no end is
        // posted.
        if (lifetime.stop_requested()) return;
        postToMain(context.data(), [deliverEnd, error] { deliverEnd(error); });
    });
    return reading;
}

// ---- creation ---------------------------------------------------------------

SyncFlowModel::SyncFlowModel(SyncEngine& engine, QObject* parent)
    : SyncFlowModel(engine, Clock::system(), ContinuousClock::shared(), parent) {}

SyncFlowModel::SyncFlowModel(SyncEngine& engine, std::shared_ptr<Clock> clock, std::shared_ptr<Clock> continuousClock,
                             QObject* parent)
    : QObject(parent),
      engine_(engine),
      clock_(std::move(clock)),
      continuousClock_(std::move(continuousClock)),
      operationID_(UUID::random()),
      startedAt_(clock_->now()) {
    // Of the engine's events, only RunRecorded is used; every other event is ignored.
    engineEvents_ = std::make_unique<StreamFollower<EngineEvent>>(this, engine_.events(), [this](EngineEvent event) {
        if (const auto* recorded = event.getIf<EngineEvent::RunRecorded>()) runRecorded(recorded->record);
    });
}

// Engine events stop first, so no runRecorded arrives during teardown; then the current task is
// cancelled and every worker is asked to stop.
SyncFlowModel::~SyncFlowModel() {
    engineEvents_.reset();
    if (task_) task_->cancel();
    workers_.requestStopAll();
}

// ---- derived values ---------------------------------------------------------

bool SyncFlowModel::isWorking() const {
    // While a LiveRun is followed, working means that run has no outcome yet; otherwise only the
    // five active stages count.
    if (observedRun_) return !observedRun_->outcome().has_value();
    switch (stage_.caseOf()) {
        case Stage::Case::connecting:
        case Stage::Case::planning:
        case Stage::Case::importing:
        case Stage::Case::loadingReview:
        case Stage::Case::removing:
            return true;
        default:
            return false;
    }
}

bool SyncFlowModel::hasWindowPass(const UUID& cameraID) const {
    // A pass belongs to the window for this camera in any stage except idle, failed and finished,
    // including stages that wait on the user such as choosing, trustRequired or reviewing.
    if (observedRun_) return observedRun_->cameraID() == cameraID && !observedRun_->outcome().has_value();
    if (!camera_ || camera_->id() != cameraID) return false;
    return !stage_.is(Stage::Case::idle) && !stage_.is(Stage::Case::failed) && !stage_.is(Stage::Case::finished);
}

std::string SyncFlowModel::cameraName() const { return camera_ ? camera_->configuration.displayName : "Camera"; }

// Uses the wall clock_; connect and plan durations are measured on continuousClock_ instead.
Microseconds SyncFlowModel::elapsedSince(Date start) const { return clock_->now() - start; }

void SyncFlowModel::runRecorded(const RunRecord& record) {
    // Only an import record is taken, and only while one is awaited and none has been taken yet;
    // the first record that matches wins.
    if (!awaitedRecord_ || passRecord_ || record.kind != RunRecord::Kind::import) return;
    if (record.cameraKey != awaitedRecord_->cameraKey) return;
    // The run ID is known only after importEnded narrows the wait; before that, any import record
    // for the camera key matches.
    if (awaitedRecord_->runID && *awaitedRecord_->runID != record.runID) return;
    Batch batch(*this);
    passRecord_ = record;
    takeRecordedTime();
}

void SyncFlowModel::takeRecordedTime() {
    // Until the record comes (it is written just after the import's stream
    // ends), the summary keeps the time measured here.
    if (!passRecord_ || !stage_.is(Stage::Case::finished) || purpose_.isReview()) return;
    // Changes a copy and writes it back, so write() sees the difference. takeRecordedTime is
    // called both here and when the pass finishes, so whichever of the two comes second applies
    // the recorded time and clears the wait.
    Summary summary = summary_;
    summary.elapsed = passRecord_->finishedAt - passRecord_->startedAt;
    write(summary_, summary);
    awaitedRecord_.reset();
}

// ---- the window -------------------------------------------------------------

void SyncFlowModel::setWindowOpen(bool open) { write(isWindowOpen_, open); }

// Closing the window never stops an import or removal. A plan or load that is still running is
// cancelled, and abandonWhenStopped_ makes fail() or cancelled() let go once the stop lands. Any
// other stage, including one waiting on the user, is let go at once.
void SyncFlowModel::windowClosed() {
    Batch batch(*this);
    write(isWindowOpen_, false);
    if (observedRun_) {
        FLOW_LOG(info, "windowClosed()",
                 "Sync window closed while following " + observedRun_->cameraName() + "; the engine keeps ownership of the run");
        // A followed run is dropped only once it has an outcome; a run still going stays followed
        // for when the window reopens.
        if (observedRun_->outcome()) abandon();
        return;
    }
    switch (stage_.caseOf()) {
        case Stage::Case::connecting:
        case Stage::Case::planning:
        case Stage::Case::loadingReview:
            FLOW_LOG(info, "windowClosed()",
                     "Sync window closed during " + stage_.description() + " for " + cameraName() +
                         "; stopping, nothing was written");
            write(abandonWhenStopped_, true);
            if (task_) task_->cancel();
            return;
        case Stage::Case::importing:
        case Stage::Case::removing:
            FLOW_LOG(info, "windowClosed()",
                     "Sync window closed during " + stage_.description() + " for " + cameraName() + "; the run carries on");
            return;
        default:
            abandon();
            return;
    }
}

void SyncFlowModel::showCurrentProgress(const std::vector<std::shared_ptr<LiveRun>>& liveRuns) {
    Batch batch(*this);
    // Does nothing while the window's own pass or a followed run is working, or while this
    // camera's pass is waiting on the user.
    if (isWorking()) return;
    if (camera_ && hasWindowPass(camera_->id())) return;
    std::vector<std::shared_ptr<LiveRun>> candidates;
    for (const auto& run : liveRuns) {
        // Only sync runs that are still running are candidates.
        if (run && run->kind() == RunRecord::Kind::sync && !run->outcome()) candidates.push_back(run);
    }
    if (candidates.empty()) {
        if (stage_.is(Stage::Case::idle)) write(purpose_, Purpose::sync());
        return;
    }
    // Prefers the first run that is past waiting: with [A waiting, B transferring, C
    // transferring], B is chosen; with every run waiting, the first one is chosen.
    auto chosen = candidates.front();
    for (const auto& run : candidates) {
        if (run->phase().caseOf() != LiveRun::Phase::Case::waiting) {
            chosen = run;
            break;
        }
    }
    // Abandon first so any pass of its own is cancelled and idle before the window switches to
    // following the run.
    abandon();
    followRun(chosen);
    FLOW_LOG(info, "showCurrentProgress(_:)",
             "Sync window following the running sync for " + chosen->cameraName() + " to " + chosen->destinationName());
}

void SyncFlowModel::followRun(std::shared_ptr<LiveRun> run) {
    // Following the same run again is a no-op; nullptr disconnects and stops following.
    if (observedRun_ == run) return;
    QObject::disconnect(observedRunConnection_);
    observedRunConnection_ = {};
    observedRun_ = std::move(run);
    // The followed run's progress and outcome are part of what the window shows.
    if (observedRun_) observedRunConnection_ = connect(observedRun_.get(), &LiveRun::changed, this, [this] { noteChange(); });
    noteChange();
}

// ---- starting and ending passes -----------------------------------------------

void SyncFlowModel::beginSync(const UUID& cameraID) {
    Batch batch(*this);
    // Reopening on this camera's pass keeps that pass as it is; a different camera's working pass
    // makes the request be ignored.
    if (hasWindowPass(cameraID)) {
        FLOW_LOG(info, "beginSync(cameraID:)",
                 "Sync window reopened on the pass in progress for " + cameraName() + " (" + stage_.description() + ")");
        return;
    }
    if (isWorking()) {
        FLOW_LOG(warning, "beginSync(cameraID:)",
                 "Sync flow asked to start for camera " + cameraID.uuidString() + " while " + cameraName() + "'s pass is " +
                     stage_.description() + "; ignoring");
        return;
    }
    auto camera = engine_.store()->camera(cameraID);
    if (!camera) {
        FLOW_LOG(error, "beginSync(cameraID:)",
                 "Sync flow asked for camera " + cameraID.uuidString() + ", which is not in the store");
        // camera_ stays empty here, so retry() on this failure does nothing.
        reset(std::nullopt, Purpose::sync());
        fail(std::string(kNotSetUp));
        return;
    }
    FLOW_LOG(info, "beginSync(cameraID:)",
             "Sync flow starting for " + camera->configuration.displayName + " to " +
                 engine_.currentDestination()->displayName());
    reset(std::move(camera), Purpose::sync());
    launch(Stage::connecting(), std::string(kCheckingDestination), [this](const Step& step) { runSyncPass(step); });
}

void SyncFlowModel::beginReview(const UUID& cameraID, const std::string& runID) {
    Batch batch(*this);
    // Reopening keeps the pass only for the same camera and the same run. For example, while
    // reviewing run X, a request for run Y on the same camera passes this test as false; reviewing
    // is not a working stage, so the flow resets and loads Y.
    if (hasWindowPass(cameraID) && purpose_ == Purpose::review(runID)) {
        FLOW_LOG(info, "beginReview(cameraID:runID:)",
                 "Review window reopened on the pass in progress for " + cameraName() + " (" + stage_.description() + ")");
        return;
    }
    if (isWorking()) {
        FLOW_LOG(warning, "beginReview(cameraID:runID:)",
                 "Review flow asked to start while " + cameraName() + "'s pass is " + stage_.description() + "; ignoring");
        return;
    }
    auto camera = engine_.store()->camera(cameraID);
    if (!camera) {
        FLOW_LOG(error, "beginReview(cameraID:runID:)",
                 "Review flow asked for camera " + cameraID.uuidString() + ", which is not in the store");
        reset(std::nullopt, Purpose::review(runID));
        fail(std::string(kNotSetUp));
        return;
    }
    FLOW_LOG(info, "beginReview(cameraID:runID:)",
             "Review flow starting for " + camera->configuration.displayName + ", run " + runID);
    reset(std::move(camera), Purpose::review(runID));
    launch(Stage::loadingReview(), "Loading what this import added…",
           [this, runID](const Step& step) { loadReview(runID, step); });
}

void SyncFlowModel::reset(std::optional<ConfiguredCamera> camera, Purpose purpose) {
    // abandon runs while camera_ still names the previous camera, so any release it schedules
    // closes that camera's session, not the new one's.
    abandon();
    write(camera_, std::move(camera));
    write(purpose_, std::move(purpose));
    const auto destination = engine_.currentDestination();
    write(destinationName_, destination->displayName());
    write(removalExplanation_, destination->removalNote());
    write(phaseText_, std::string());
    write(phaseFraction_, std::optional<double>());
    write(progress_, RunProgress());
    write(days_, std::vector<DaySummary>());
    write(alreadyPresentInPlan_, std::int64_t{0});
    write(summary_, Summary());
    write(note_, std::optional<std::string>());
    write(stageBeforeFailure_, Stage::idle());
    write(failureWantsCameraSettings_, false);
    write(overallText_, std::optional<std::string>());
    write(isFirstSync_, false);
    write(startedAt_, clock_->now());
    // Clears the record state so a record from an earlier pass cannot be taken for this one.
    awaitedRecord_.reset();
    passRecord_.reset();
}

void SyncFlowModel::launch(Stage stage, const std::string& phaseText, Operation operation) {
    Batch batch(*this);
    // A fresh operation ID makes every Step handed out earlier stale.
    write(operationID_, UUID::random());
    write(stage_, std::move(stage));
    write(phaseText_, phaseText);
    write(phaseFraction_, std::optional<double>());
    auto task = std::make_shared<SyncFlowTask>();
    write(task_, task);
    // Like a task the main thread runs after the current event: the caller
    // finishes first, and a step overtaken before it starts finds itself stale.
    postToMain(this, [this, step = Step{operationID_, task}, operation = std::move(operation)] {
        Batch inner(*this);
        operation(step);
    });
}

// Cancels the task, makes pending steps stale, stops following, clears the closing and cancelling
// flags, returns to idle and schedules the release of any session the flow opened.
void SyncFlowModel::abandon() {
    Batch batch(*this);
    if (!stage_.is(Stage::Case::idle)) {
        FLOW_LOG(info, "abandon()", "Sync flow for " + cameraName() + " let go at " + stage_.description());
    }
    if (task_) task_->cancel();
    write(task_, std::shared_ptr<SyncFlowTask>());
    write(operationID_, UUID::random());
    followRun(nullptr);
    write(abandonWhenStopped_, false);
    write(isCancelling_, false);
    write(stage_, Stage::idle());
    scheduleRelease();
}

void SyncFlowModel::fail(const std::string& message) {
    Batch batch(*this);
    // When the window closed during a stoppable stage, the failure is only logged and the flow
    // lets go.
    if (abandonWhenStopped_) {
        FLOW_LOG(info, "fail(_:)", "Sync flow for " + cameraName() + " failed after its window closed (" + message + "); let go");
        abandon();
        return;
    }
    write(isCancelling_, false);
    // Only the first failure records the stage, so a second fail() keeps the stage where things
    // actually went wrong.
    if (!stage_.is(Stage::Case::failed)) write(stageBeforeFailure_, stage_);
    write(stage_, Stage::failed(message));
    scheduleRelease();
}

void SyncFlowModel::cancel() {
    Batch batch(*this);
    const bool stoppable = stage_.is(Stage::Case::connecting) || stage_.is(Stage::Case::planning) ||
                           stage_.is(Stage::Case::importing);
    // Only connecting, planning and importing can be stopped, and only once while a task exists;
    // the ending then arrives through cancelled().
    if (!stoppable || isCancelling_ || !task_) return;
    FLOW_LOG(info, "cancel()", "User cancelled the sync flow for " + cameraName() + " during " + stage_.description());
    write(isCancelling_, true);
    // isCancelling_ makes setPhase ignore later updates, so "Stopping…" stays on screen until the
    // stop lands.
    write(phaseText_, std::string("Stopping…"));
    task_->cancel();
}

void SyncFlowModel::retry() {
    Batch batch(*this);
    // Needs a known camera, so a failure for a camera missing from the store cannot be retried;
    // beginSync or beginReview resets the failed state before starting again.
    if (!stage_.is(Stage::Case::failed) || !camera_) return;
    const auto camera = *camera_;
    FLOW_LOG(info, "retry()",
             std::string("User asked to try the ") + (purpose_.isReview() ? "review" : "sync") + " flow again for " +
                 camera.configuration.displayName);
    if (purpose_.isReview()) {
        beginReview(camera.id(), purpose_.runID());
    } else {
        beginSync(camera.id());
    }
}

void SyncFlowModel::scheduleRelease() {
    // Acts only when the flow opened the session itself; clearing the flag means one opening gets
    // one release.
    if (!opensSession_ || !camera_) return;
    write(opensSession_, false);
    auto previous = releaseTask_;
    auto release = std::make_shared<SyncFlowTask>();
    write(releaseTask_, release);
    // Releases run one after another, in the order scheduled.
    postToMain(this, [this, previous, release, camera = *camera_] {
        auto close = [this, release, camera] {
            FLOW_LOG(info, "scheduleRelease()",
                     "Sync flow opened the session to " + camera.configuration.displayName + ", so it closes it");
            // The disconnect is given no task stop token, so cancelling a step cannot stop it;
            // finish() wakes whoever waits on this release: the next release, awaitPendingRelease
            // and finishAfterRelease.
            awaitEngine<Done>(
                {},
                [&engine = engine_, id = camera.id()](std::stop_token) {
                    engine.disconnect(id);
                    return Done{};
                },
                [release](Answer<Done>) { release->finish(); });
        };
        if (previous) {
            previous->whenFinished(close);
        } else {
            close();
        }
    });
}

void SyncFlowModel::setPhase(const std::string& text, std::optional<double> fraction) {
    Batch batch(*this);
    // While cancelling, the "Stopping…" text is kept.
    if (isCancelling_) return;
    write(phaseText_, text);
    write(phaseFraction_, fraction);
}

// ---- the step frame ---------------------------------------------------------

bool SyncFlowModel::proceed(const Step& step) {
    // A step that is no longer current stops silently; a current step whose task was cancelled
    // takes the cancelled ending first and then stops.
    if (!isCurrent(step)) return false;
    if (step.task->isCancelled()) {
        cancelled();
        return false;
    }
    return true;
}

void SyncFlowModel::cancelled() {
    Batch batch(*this);
    // After the window closed, a stop lets the flow go instead of showing a summary.
    if (abandonWhenStopped_) {
        FLOW_LOG(info, "cancelled()",
                 "Sync flow for " + cameraName() + " stopped at " + stage_.caseName() + " after its window closed; let go");
        abandon();
        return;
    }
    FLOW_LOG(notice, "cancelled()",
             fmt::format("Sync flow for {} cancelled during {} with {} imported", cameraName(), stage_.caseName(),
                         progress_.imported));
    // The summary is built from the progress counted so far and is marked as cancelled.
    Summary summary;
    summary.imported = progress_.imported;
    summary.alreadyPresent = progress_.alreadyPresent;
    summary.failures = progress_.failures();
    summary.warnings = progress_.warnings();
    summary.bytesTransferred = progress_.bytesTransferred;
    summary.elapsed = elapsedSince(startedAt_);
    summary.wasCancelled = true;
    write(summary_, summary);
    write(isCancelling_, false);
    write(stage_, Stage::finished());
    takeRecordedTime();
    scheduleRelease();
}

// A new step waits until a session still being closed is closed, then re-checks the step before
// using it. releaseTask_ is cleared only when the step proceeds.
void SyncFlowModel::awaitPendingRelease(const Step& step, std::function<void()> then) {
    auto proceedAfter = [this, step, then = std::move(then)] {
        Batch batch(*this);
        if (!proceed(step)) return;
        write(releaseTask_, std::shared_ptr<SyncFlowTask>());
        then();
    };
    if (!releaseTask_) {
        proceedAfter();
        return;
    }
    releaseTask_->whenFinished(std::move(proceedAfter));
}

void SyncFlowModel::finishAfterRelease(const Step& step) {
    // The step's task ends once the session it used is closed, so a following
    // pass that waits for the release finds it closed.
    if (releaseTask_) {
        // The task is kept alive by this capture until the release finishes.
        releaseTask_->whenFinished([task = step.task] { task->finish(); });
    } else {
        step.task->finish();
    }
}

void SyncFlowModel::handle(const ImportEvent& event, bool planning) {
    Batch batch(*this);
    std::optional<double> overallFraction;
    std::optional<std::string> countText;
    // Planning events leave progress alone; during an import each event is applied to a copy,
    // which is written only when apply reports a change.
    if (!planning) {
        RunProgress copy = progress_;
        if (copy.apply(event)) write(progress_, std::move(copy));
        overallFraction = progress_.overallFraction();
        countText = progress_.overallCountText();
    }
    write(overallText_, countText);
    const auto phase = SyncFlowPhase::forEvent(event, planning, cameraName(), destinationName_);
    // An event without a phase text of its own (the overall count moving on)
    // keeps the text but still moves the bar, so bar and count agree.
    if (!phase) {
        if (overallFraction) setPhase(phaseText_, overallFraction);
        return;
    }
    // The overall fraction wins over the phase's own: with the file at 0.4 and the overall at
    // 0.25, the bar shows 0.25.
    setPhase(phase->text, overallFraction ? overallFraction : phase->fraction);
}

// ---- the guided sync pass ---------------------------------------------------

void SyncFlowModel::runSyncPass(const Step& step) {
    // First link of the sync chain: wait for any release, check that the engine is on,
    // checkDestination, readScanState, ensureConnected, runPlan, planReady.
    if (!proceed(step) || !camera_) return;
    const ConfiguredCamera camera = *camera_;
    awaitPendingRelease(step, [this, step, camera] {
        awaitEngine<bool>(
            step.task->stopToken(), [&engine = engine_](std::stop_token) { return engine.isEnabled(); },
            [this, step, camera](Answer<bool> enabled) {
                if (!proceed(step)) return;
                // A failure to read whether the engine is on counts as off.
                if (!enabled.value || !*enabled.value) {
                    FLOW_LOG(warning, "runSyncPass(operationID:)",
                             "Sync flow for " + camera.configuration.displayName + " cannot start: the engine is off");
                    fail("Pictavo is off. Turn it on from the system tray, then try again.");
                    return;
                }
                checkDestination(step, camera);
            });
    });
}

void SyncFlowModel::checkDestination(const Step& step, const ConfiguredCamera& camera) {
    // The destination is read again because it may have changed since reset, for example after
    // destinationSettled.
    const auto destination = engine_.currentDestination();
    write(destinationName_, destination->displayName());
    write(removalExplanation_, destination->removalNote());
    awaitEngine<AuthorizationState>(
        step.task->stopToken(), [destination](std::stop_token) { return destination->authorizationState(); },
        [this, step, camera, destination](Answer<AuthorizationState> answer) {
            if (!proceed(step)) return;
            // authorizationState() never fails; a failure anyway counts as unusable.
            const auto state =
                answer.value ? *answer.value : AuthorizationState::unavailable(errorText(answer.error));
            if (!isReady(state)) {
                FLOW_LOG(notice, "runSyncPass(operationID:)",
                         "Sync flow for " + camera.configuration.displayName + ": " + destination->displayName() + " is " +
                             state.description() + "; asking where photos go before connecting");
                // The pass pauses here; destinationSettled launches it again from the start.
                write(stage_, Stage::destinationRequired());
                return;
            }
            readScanState(step, camera);
        });
}

void SyncFlowModel::readScanState(const Step& step, const ConfiguredCamera& camera) {
    awaitEngine<bool>(
        step.task->stopToken(),
        [&engine = engine_, id = camera.id()](std::stop_token) {
            // A scan state that cannot be read counts as none: the guided pass
            // then treats the camera as never imported, which is the safe side.
            try {
                return engine.scanState(id).has_value();
            } catch (...) {
                return false;
            }
        },
        [this, step, camera](Answer<bool> hasScanState) {
            if (!proceed(step)) return;
            // No scan state means the camera is treated as syncing for the first time.
            write(isFirstSync_, !hasScanState.value.value_or(false));
            ensureConnected(camera, step, [this, step, camera] { runPlan(step, camera); });
        });
}

void SyncFlowModel::ensureConnected(const ConfiguredCamera& camera, const Step& step, std::function<void()> connected) {
    awaitEngine<bool>(
        step.task->stopToken(), [&engine = engine_, id = camera.id()](std::stop_token) { return engine.session(id) != nullptr; },
        [this, step, camera, connected = std::move(connected)](Answer<bool> open) {
            if (!proceed(step)) return;
            // A session that was already open is used as it is; opensSession_ stays false, so the
            // flow never closes a session it did not open.
            if (open.value.value_or(false)) {
                connected();
                return;
            }
            write(phaseText_, "Connecting to " + camera.configuration.displayName + "…");
            // The continuous clock times the connection for the log line.
            const Date start = continuousClock_->now();
            // Marked before connecting, so a session that opens for a step that has gone stale is
            // still released.
            write(opensSession_, true);
            awaitEngine<Done>(
                step.task->stopToken(),
                [&engine = engine_, id = camera.id()](std::stop_token stop) {
                    engine.connect(id, stop);
                    return Done{};
                },
                [this, step, camera, start, connected](Answer<Done> answer) {
                    const std::string& name = camera.configuration.displayName;
                    if (!answer.error) {
                        // A session that opened for a stale step stays marked as
                        // the flow's, so the release closes it.
                        if (!proceed(step)) return;
                        FLOW_LOG(info, "ensureConnected(_:operationID:)",
                                 "Sync flow connected to " + name + " in " + logDescription(continuousClock_->now() - start));
                        connected();
                        return;
                    }
                    // A stale step leaves everything as it is; for the current step a failed
                    // connect means no session, so the mark is cleared.
                    if (!isCurrent(step)) return;
                    write(opensSession_, false);
                    if (auto fingerprint = presentedFingerprint(answer.error)) {
                        if (!proceed(step)) return;
                        FLOW_LOG(notice, "ensureConnected(_:operationID:)",
                                 "Sync flow: " + name + " presented an untrusted host key; asking the user");
                        write(stage_, Stage::trustRequired(*fingerprint));
                        return;
                    }
                    // Checked before proceed(), so a stop during connect takes the cancelled
                    // ending exactly once.
                    if (isCancellation(answer.error)) {
                        cancelled();
                        return;
                    }
                    if (!proceed(step)) return;
                    const std::string message = errorText(answer.error);
                    FLOW_LOG(error, "ensureConnected(_:operationID:)", "Sync flow could not connect to " + name + ": " + message);
                    // Missing credentials also sends the user toward the camera's settings.
                    if (isCameraSourceError<CameraSourceError::CredentialsRequired>(answer.error)) {
                        write(failureWantsCameraSettings_, true);
                    }
                    fail(message);
                });
        });
}

void SyncFlowModel::runPlan(const Step& step, const ConfiguredCamera& camera) {
    if (!proceed(step)) return;
    write(stage_, Stage::planning());
    write(phaseText_, std::string("Looking at what is on the camera…"));
    write(phaseFraction_, std::optional<double>());
    ImportRunOptions options;
    options.selection = std::nullopt;
    options.includeVideos = camera.sync.includeVideos;
    options.pairing = camera.sync.pairing;
    options.deepScan = false;
    options.dryRun = false;
    // planOnly asks the engine for a plan without importing anything.
    options.planOnly = true;
    const Date planStart = continuousClock_->now();
    // Shared holders, because the callbacks are created before readImportStream returns; *reading
    // is filled after the call, so it is null-checked before use.
    auto report = std::make_shared<std::optional<ImportRunReport>>();
    auto reading = std::make_shared<std::shared_ptr<StreamReading>>();
    *reading = readImportStream(
        step, camera.id(), options,
        [this, step, report, reading](const ImportEvent& event) {
            if (!proceed(step)) {
                // Ending the reading for a stale step stops the engine's plan.
                if (*reading) (*reading)->end();
                return;
            }
            if (const auto* finished = event.getIf<ImportEvent::Finished>()) {
                *report = finished->report;
                return;
            }
            handle(event, true);
        },
        [this, step, camera, report, planStart](std::exception_ptr error) {
            if (error) {
                if (isCancellation(error)) {
                    // Only a current step takes the cancelled ending.
                    if (isCurrent(step)) cancelled();
                    return;
                }
                if (!proceed(step)) return;
                const std::string message = errorText(error);
                FLOW_LOG(error, "runSyncPass(operationID:)",
                         "Sync flow plan for " + camera.configuration.displayName + " failed: " + message);
                fail(message);
                return;
            }
            if (!proceed(step)) return;
            // A stream that ended without an error but also without a Finished report counts as a
            // failure.
            if (!*report) {
                fail("The camera stopped answering before the plan was complete.");
                return;
            }
            planReady(step, camera, **report, continuousClock_->now() - planStart);
        });
}

void SyncFlowModel::planReady(const Step& step, const ConfiguredCamera& camera, const ImportRunReport& report,
                              Microseconds planTime) {
    const std::string& name = camera.configuration.displayName;
    write(days_, DaySummary::summarize(report.groups));
    write(alreadyPresentInPlan_, std::int64_t{0});
    FLOW_LOG(info, "runSyncPass(operationID:)",
             fmt::format("Sync flow plan for {} ready in {}: {} item(s) across {} day(s)", name, logDescription(planTime),
                         report.assetsSeen, days_.size()));
    // With the window closed the plan is not shown; abandon also schedules the release of a
    // session the flow opened.
    if (!isWindowOpen_) {
        FLOW_LOG(info, "runSyncPass(operationID:)",
                 "Sync flow plan for " + name + " is ready but the window is closed; letting it go");
        abandon();
        return;
    }
    if (!days_.empty()) {
        // The session stays open for the import.
        write(stage_, Stage::choosing());
        return;
    }
    // An empty plan ends the pass as nothing to do; the step's task finishes only after the
    // session is closed.
    Summary summary;
    summary.alreadyPresent = report.alreadyPresent;
    summary.elapsed = planTime;
    summary.nothingToDo = true;
    write(summary_, summary);
    write(stage_, Stage::finished());
    scheduleRelease();
    finishAfterRelease(step);
}

void SyncFlowModel::destinationSettled() {
    Batch batch(*this);
    // Has an effect only while the pass waits on the destination; it then restarts the whole pass.
    if (!stage_.is(Stage::Case::destinationRequired)) return;
    FLOW_LOG(info, "destinationSettled()",
             "Sync flow for " + cameraName() + ": the destination was settled in the window; starting the pass");
    launch(Stage::connecting(), std::string(kCheckingDestination), [this](const Step& step) { runSyncPass(step); });
}

void SyncFlowModel::trustAndRetry() {
    Batch batch(*this);
    if (!stage_.is(Stage::Case::trustRequired) || !camera_) return;
    const std::string name = camera_->configuration.displayName;
    // The fingerprint goes onto the camera as the store holds it now, not onto
    // the copy taken when the pass began: settings edited meanwhile are kept,
    // and a camera removed meanwhile is not brought back. The store writes its
    // file, so this runs off the main thread; the answer counts only while the
    // pass still waits on this question, so a second click connects once.
    const UUID askedAt = operationID_;
    awaitEngine<ConfiguredCamera>(
        {},
        [store = engine_.store(), id = camera_->id(), fingerprint = stage_.fingerprint()](std::stop_token) {
            auto current = store->camera(id);
            // A camera removed meanwhile becomes an error, which fails the pass only if it is
            // still asking.
            if (!current) throw std::runtime_error(std::string(kNotSetUp));
            current->configuration.credentials.trustedHostFingerprint = fingerprintAsShownOnCamera(fingerprint);
            store->update(*current);
            return *current;
        },
        [this, name, askedAt](Answer<ConfiguredCamera> answer) {
            const bool stillAsked = operationID_ == askedAt && stage_.is(Stage::Case::trustRequired);
            if (answer.error) {
                const std::string message = errorText(answer.error);
                FLOW_LOG(error, "trustAndRetry()", "Could not save the trusted fingerprint for " + name + ": " + message);
                if (stillAsked) fail("Could not save the camera's fingerprint: " + message);
                return;
            }
            if (!stillAsked) return;
            write(camera_, *answer.value);
            FLOW_LOG(notice, "trustAndRetry()",
                     "User trusted the host key presented by " + answer.value->configuration.displayName + "; connecting again");
            launch(Stage::connecting(), std::string(kCheckingDestination), [this](const Step& step) { runSyncPass(step); });
        });
}

// ---- the import step ----------------------------------------------------------

void SyncFlowModel::confirm(const ImportSelection& selection) {
    // Clears any earlier note. Confirm starts a removal only for a review in reviewing and an
    // import only for a sync in choosing; in any other case it is logged and ignored.
    Batch batch(*this);
    write(note_, std::optional<std::string>());
    if (purpose_.isReview() && stage_.is(Stage::Case::reviewing)) {
        launch(Stage::removing(), "Removing from " + destinationName_ + "…",
               [this, runID = purpose_.runID(), selection](const Step& step) { runRevert(runID, selection, step); });
        return;
    }
    if (!purpose_.isReview() && stage_.is(Stage::Case::choosing)) {
        launch(Stage::importing(), "Starting…", [this, selection](const Step& step) { runImport(selection, step); });
        return;
    }
    FLOW_LOG(warning, "confirm(_:)", "Confirm ignored at stage " + stage_.description());
}

void SyncFlowModel::runImport(const ImportSelection& selection, const Step& step) {
    if (!proceed(step) || !camera_) return;
    const ConfiguredCamera camera = *camera_;
    awaitPendingRelease(step, [this, selection, step, camera] {
        // The plan normally leaves the session open, but it is checked again and reopened if it
        // was closed.
        ensureConnected(camera, step, [this, selection, step, camera] { startImportStream(selection, step, camera); });
    });
}

void SyncFlowModel::startImportStream(const ImportSelection& selection, const Step& step, const ConfiguredCamera& camera) {
    if (!proceed(step)) return;
    write(progress_, RunProgress());
    write(phaseText_, std::string("Starting…"));
    write(phaseFraction_, std::optional<double>());
    write(startedAt_, clock_->now());
    // Waits for a record under the camera's ledger key; the run ID is unknown until the import
    // reports it.
    awaitedRecord_ = AwaitedRecord{camera.configuration.identity.ledgerKey(), std::nullopt};
    passRecord_.reset();
    ImportRunOptions options;
    options.selection = selection;
    options.includeVideos = camera.sync.includeVideos;
    options.pairing = camera.sync.pairing;
    options.deepScan = false;
    options.dryRun = false;
    options.planOnly = false;
    FLOW_LOG(info, "runImport(_:operationID:)",
             "Sync flow importing for " + camera.configuration.displayName + " to " + destinationName_ + ": " +
                 describeSelection(selection));
    auto reading = std::make_shared<std::shared_ptr<StreamReading>>();
    *reading = readImportStream(
        step, camera.id(), options,
        [this, step, reading](const ImportEvent& event) {
            // No cancellation test between events: a stop ends the reading,
            // and the end of the stream takes the cancelled ending.
            if (!isCurrent(step)) {
                if (*reading) (*reading)->end();
                return;
            }
            handle(event, false);
        },
        [this, step, camera](std::exception_ptr error) { importEnded(step, camera, std::move(error)); });
}

void SyncFlowModel::importEnded(const Step& step, const ConfiguredCamera& camera, std::exception_ptr error) {
    const std::string& name = camera.configuration.displayName;
    // Order matters: stale steps are dropped, a cancellation error or a cancelled task gives the
    // cancelled summary, and only then does an error count as a failure.
    if (!isCurrent(step)) return;
    if (error && isCancellation(error)) {
        cancelled();
        return;
    }
    if (step.task->isCancelled()) {
        cancelled();
        return;
    }
    if (error) {
        const std::string message = errorText(error);
        FLOW_LOG(error, "runImport(_:operationID:)", "Sync flow import for " + name + " failed: " + message);
        fail(message);
        // fail() may already have scheduled the release; a second call does nothing because
        // opensSession_ is cleared by the first.
        scheduleRelease();
        finishAfterRelease(step);
        return;
    }
    Summary summary;
    summary.imported = progress_.imported;
    summary.alreadyPresent = progress_.alreadyPresent;
    summary.failures = progress_.failures();
    summary.warnings = progress_.warnings();
    summary.bytesTransferred = progress_.bytesTransferred;
    summary.elapsed = elapsedSince(startedAt_);
    summary.cameraPowerOff = progress_.cameraPowerOff;
    write(summary_, summary);
    // The final report named the run: only its record is this import's.
    if (passRecord_ && progress_.runID && passRecord_->runID != *progress_.runID) passRecord_.reset();
    if (awaitedRecord_ && progress_.runID) awaitedRecord_->runID = progress_.runID;
    FLOW_LOG(notice, "runImport(_:operationID:)",
             fmt::format("Sync flow import for {} finished: {} imported, {} failed, {} to check, {} bytes{}", name,
                         summary.imported, summary.failures, summary.warnings, summary.bytesTransferred,
                         isWindowOpen_ ? "" : " (window closed; summary kept for it)"));
    write(stage_, Stage::finished());
    takeRecordedTime();
    scheduleRelease();
    finishAfterRelease(step);
}

// ---- review and removal ---------------------------------------------------------

void SyncFlowModel::loadReview(const std::string& runID, const Step& step) {
    // A review reads records and never connects, so this chain schedules no release.
    if (!proceed(step) || !camera_) return;
    const ConfiguredCamera camera = *camera_;
    awaitPendingRelease(step, [this, runID, step, camera] {
        awaitEngine<std::vector<LedgerRecord>>(
            step.task->stopToken(),
            [&engine = engine_, id = camera.id(), runID](std::stop_token) { return engine.importedRecords(id, runID); },
            [this, runID, step, camera](Answer<std::vector<LedgerRecord>> answer) {
                const std::string& name = camera.configuration.displayName;
                if (!proceed(step)) return;
                if (answer.error) {
                    const std::string message = errorText(answer.error);
                    FLOW_LOG(error, "loadReview(_:operationID:)",
                             "Review flow could not load run " + runID + " for " + name + ": " + message);
                    fail(message);
                    return;
                }
                write(days_, DaySummary::summarize(*answer.value));
                FLOW_LOG(info, "loadReview(_:operationID:)",
                         fmt::format("Review flow loaded run {} for {}: {} item(s) across {} day(s)", runID, name,
                                     answer.value->size(), days_.size()));
                if (!isWindowOpen_) {
                    abandon();
                    return;
                }
                // A run that added nothing finishes at once as nothing to do.
                if (days_.empty()) {
                    Summary nothing;
                    nothing.nothingToDo = true;
                    write(summary_, nothing);
                    write(stage_, Stage::finished());
                    return;
                }
                write(stage_, Stage::reviewing());
            });
    });
}

void SyncFlowModel::runRevert(const std::string& runID, const ImportSelection& keep, const Step& step) {
    if (!proceed(step) || !camera_) return;
    const ConfiguredCamera camera = *camera_;
    write(phaseFraction_, std::optional<double>());
    write(startedAt_, clock_->now());
    FLOW_LOG(info, "runRevert(_:keep:operationID:)",
             "Review flow removing from run " + runID + " for " + camera.configuration.displayName + ", keeping " +
                 describeSelection(keep));
    awaitEngine<RevertReport>(
        step.task->stopToken(),
        [&engine = engine_, id = camera.id(), runID, keep](std::stop_token stop) {
            return engine.revert(id, runID, keep, stop);
        },
        [this, step, camera](Answer<RevertReport> answer) {
            const std::string& name = camera.configuration.displayName;
            if (!proceed(step)) return;
            // A declined removal returns to reviewing with a note, so the user can choose again.
            if (answer.error && isRemovalCancelled(answer.error)) {
                FLOW_LOG(notice, "runRevert(_:keep:operationID:)",
                         "Review flow for " + name + ": the removal was declined in " + destinationName_ + "; nothing changed");
                write(note_, "The removal was cancelled in " + destinationName_ + ". Nothing was changed.");
                write(stage_, Stage::reviewing());
                return;
            }
            if (answer.error) {
                const std::string message = errorText(answer.error);
                FLOW_LOG(error, "runRevert(_:keep:operationID:)", "Review flow for " + name + " failed: " + message);
                fail(message);
                return;
            }
            const RevertReport& report = *answer.value;
            Summary summary;
            summary.kept = static_cast<std::int64_t>(report.kept.size());
            summary.removed = static_cast<std::int64_t>(report.removed.size());
            summary.alreadyGone = static_cast<std::int64_t>(report.alreadyGone.size());
            // Items that did not match or could not be found are both left alone: 3 mismatched
            // plus 2 unlocatable gives 5.
            summary.leftAlone = static_cast<std::int64_t>(report.mismatched.size() + report.unlocatable.size());
            summary.elapsed = elapsedSince(startedAt_);
            write(summary_, summary);
            FLOW_LOG(notice, "runRevert(_:keep:operationID:)",
                     fmt::format("Review flow for {} finished: {} removed, {} kept, {} already gone, {} left alone", name,
                                 summary.removed, summary.kept, summary.alreadyGone, summary.leftAlone));
            write(stage_, Stage::finished());
        });
}

}  // namespace tavo
