#pragma once

#include "Pictavo/Models/MainThread.hpp"
#include "Pictavo/Models/SyncFlowPurpose.hpp"
#include "Pictavo/Models/SyncFlowStage.hpp"
#include "Pictavo/Models/SyncFlowSummary.hpp"
#include "Pictavo/Models/SyncFlowTask.hpp"

#include "ImportPipeline/DaySummary.hpp"
#include "ImportPipeline/ImportEvent.hpp"
#include "ImportPipeline/ImportRunOptions.hpp"
#include "ImportPipeline/ImportRunReport.hpp"
#include "ImportPipeline/ImportSelection.hpp"
#include "TavoRuntime/Clock.hpp"
#include "TavoRuntime/Date.hpp"
#include "TavoCore/RunRecord.hpp"
#include "TavoRuntime/UUID.hpp"
#include "TavoService/ConfiguredCamera.hpp"
#include "TavoService/EngineEvent.hpp"
#include "TavoService/RunProgress.hpp"

#include <QMetaObject>
#include <QObject>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tavo {

class LiveRun;
class SyncEngine;

// The Sync window's state machine. It holds one pass at a time: the guided
// sync of one camera (its first import to the destination, with a choice of
// capture days), the review and partial removal of one past import run, or
// the following of a sync that the engine already runs on its own.
//
// Every operation runs on the main thread and returns at once. The long steps
// (connect and plan, import, load a review, remove) are chains of engine calls
// made on the model's worker threads; each answer comes back to the main
// thread, where the step first checks that it still owns the flow: every step
// carries the operation id it was launched with, and a step whose id is no
// longer the model's `operationID()` drops its answer without a trace. A step
// whose task was cancelled (stop, window closed) ends through the cancelled
// ending instead.
//
// State lives in plain members with getters; `changed()` is emitted once per
// operation or answer that really changed something.
class SyncFlowModel : public QObject {
    Q_OBJECT

public:
    using Stage = SyncFlowStage;
    using Purpose = SyncFlowPurpose;
    using Summary = SyncFlowSummary;

    explicit SyncFlowModel(SyncEngine& engine, QObject* parent = nullptr);
    // `clock` dates passes and times imports and removals; `continuousClock`
    // times connections and plans (a monotonic clock by default).
    SyncFlowModel(SyncEngine& engine, std::shared_ptr<Clock> clock, std::shared_ptr<Clock> continuousClock,
                  QObject* parent = nullptr);
    ~SyncFlowModel() override;

    // ---- state ------------------------------------------------------------
    const Purpose& purpose() const { return purpose_; }
    const Stage& stage() const { return stage_; }
    // The camera of the pass as the store had it when the pass began; kept
    // after the pass ends, until the next one begins.
    const std::optional<ConfiguredCamera>& camera() const { return camera_; }
    bool isFirstSync() const { return isFirstSync_; }
    const std::string& destinationName() const { return destinationName_; }
    const std::string& removalExplanation() const { return removalExplanation_; }
    const std::string& phaseText() const { return phaseText_; }
    // Absent: an indeterminate progress indicator.
    std::optional<double> phaseFraction() const { return phaseFraction_; }
    // The counter line of an import ("12 of 40"); absent hides it.
    const std::optional<std::string>& overallText() const { return overallText_; }
    const RunProgress& progress() const { return progress_; }
    // The plan's capture days, or the reviewed run's, newest first.
    const std::vector<DaySummary>& days() const { return days_; }
    std::int64_t alreadyPresentInPlan() const { return alreadyPresentInPlan_; }
    const Summary& summary() const { return summary_; }
    // The engine-run sync the window follows; null while it runs a pass of its own.
    const std::shared_ptr<LiveRun>& observedRun() const { return observedRun_; }
    // A remark shown with the review (a declined removal).
    const std::optional<std::string>& note() const { return note_; }
    bool isCancelling() const { return isCancelling_; }
    // The stage at which the pass failed; the window marks that step.
    const Stage& stageBeforeFailure() const { return stageBeforeFailure_; }
    // The failure is cured in the camera's settings ("Open Camera Settings…").
    bool failureWantsCameraSettings() const { return failureWantsCameraSettings_; }
    SyncEngine& engine() const { return engine_; }
    const std::shared_ptr<SyncFlowTask>& task() const { return task_; }
    const UUID& operationID() const { return operationID_; }
    // The flow opened the camera's session itself and closes it again.
    bool opensSession() const { return opensSession_; }
    const std::shared_ptr<SyncFlowTask>& releaseTask() const { return releaseTask_; }
    bool isWindowOpen() const { return isWindowOpen_; }
    bool abandonWhenStopped() const { return abandonWhenStopped_; }
    Date startedAt() const { return startedAt_; }

    // A followed run without an outcome, or a working stage of a pass.
    bool isWorking() const;
    // The window holds a live pass (or follows a live run) of this camera.
    bool hasWindowPass(const UUID& cameraID) const;

    // ---- the window ---------------------------------------------------------
    // The Sync window sets this true when it opens; windowClosed() clears it.
    void setWindowOpen(bool open);
    void windowClosed();
    // Follows a running sync among the activity model's live runs, unless the
    // window is busy or already holds a pass.
    void showCurrentProgress(const std::vector<std::shared_ptr<LiveRun>>& liveRuns);

    // ---- passes ---------------------------------------------------------------
    // The guided sync of a camera; does not open the window.
    void beginSync(const UUID& cameraID);
    // The review of a past import run; does not open the window.
    void beginReview(const UUID& cameraID, const std::string& runID);
    // The destination pane: the destination has been chosen.
    void destinationSettled();
    // The trust pane's "Trust and Connect".
    void trustAndRetry();
    // The day chooser's confirmation: imports the chosen days (stage choosing)
    // or keeps them and removes the rest (stage reviewing).
    void confirm(const ImportSelection& selection);
    // The user's stop (connecting, planning, importing only).
    void cancel();
    // "Try Again" at stage failed.
    void retry();

    // ---- the frame (also used by the steps) ----------------------------------
    // Lets the pass go: back to idle, every suspended step stale.
    void abandon();
    // Ends the pass with the message shown to the user.
    void fail(const std::string& message);
    // Folds one event of a plan (planning true) or an import into the phase
    // line, the counter line and the tally.
    void handle(const ImportEvent& event, bool planning);
    // Writes the phase line, unless a stop is under way.
    void setPhase(const std::string& text, std::optional<double> fraction);

signals:
    void changed();

private:
    // The identity a step carries: the operation id it was launched with and its task.
    struct Step {
        UUID id;
        std::shared_ptr<SyncFlowTask> task;
    };
    using Operation = std::function<void(const Step&)>;
    template <class R>
    struct Answer;
    struct StreamReading;
    class Batch;

    void reset(std::optional<ConfiguredCamera> camera, Purpose purpose);
    void launch(Stage stage, const std::string& phaseText, Operation operation);
    void scheduleRelease();
    void cancelled();

    // The current-step test: false when the step no longer owns the flow, or
    // when it was cancelled (after running the cancelled ending).
    bool proceed(const Step& step);
    bool isCurrent(const Step& step) const { return step.id == operationID_; }

    // Steps.
    void runSyncPass(const Step& step);
    void checkDestination(const Step& step, const ConfiguredCamera& camera);
    void readScanState(const Step& step, const ConfiguredCamera& camera);
    void runPlan(const Step& step, const ConfiguredCamera& camera);
    void planReady(const Step& step, const ConfiguredCamera& camera, const ImportRunReport& report, Microseconds planTime);
    void ensureConnected(const ConfiguredCamera& camera, const Step& step, std::function<void()> connected);
    void runImport(const ImportSelection& selection, const Step& step);
    void startImportStream(const ImportSelection& selection, const Step& step, const ConfiguredCamera& camera);
    void importEnded(const Step& step, const ConfiguredCamera& camera, std::exception_ptr error);
    void loadReview(const std::string& runID, const Step& step);
    void runRevert(const std::string& runID, const ImportSelection& keep, const Step& step);
    // Awaits a pending release (a session an earlier pass opened is closed
    // first), checks the step, clears the release and goes on.
    void awaitPendingRelease(const Step& step, std::function<void()> then);
    // Awaits the release this step just scheduled, then finishes the step's task.
    void finishAfterRelease(const Step& step);

    // Runs `work` on a worker thread with a stop token that fires when `taskStop`
    // does or the model goes away; hands the answer to `then` on the main thread.
    template <class R>
    void awaitEngine(std::stop_token taskStop, std::function<R(std::stop_token)> work, std::function<void(Answer<R>)> then);
    // Reads an import stream of the engine on a worker thread, handing each
    // event and then the end (with the stream's error, if any) to the main thread.
    std::shared_ptr<StreamReading> readImportStream(const Step& step, const UUID& cameraID, const ImportRunOptions& options,
                                                    std::function<void(const ImportEvent&)> onEvent,
                                                    std::function<void(std::exception_ptr)> onEnd);

    void followRun(std::shared_ptr<LiveRun> run);
    // The engine recorded a run: the record of this pass's import gives the
    // summary its time, so every window tells the run's time from its record.
    void runRecorded(const RunRecord& record);
    void takeRecordedTime();
    std::string cameraName() const;
    Microseconds elapsedSince(Date start) const;

    // Writes a field when the value differs and notes the change.
    template <class T, class V>
    void write(T& field, V&& value);
    void noteChange();

    SyncEngine& engine_;
    std::shared_ptr<Clock> clock_;
    std::shared_ptr<Clock> continuousClock_;

    Purpose purpose_ = Purpose::sync();
    Stage stage_ = Stage::idle();
    std::optional<ConfiguredCamera> camera_;
    bool isFirstSync_ = false;
    std::string destinationName_;
    std::string removalExplanation_;
    std::string phaseText_;
    std::optional<double> phaseFraction_;
    std::optional<std::string> overallText_;
    RunProgress progress_;
    std::vector<DaySummary> days_;
    std::int64_t alreadyPresentInPlan_ = 0;
    Summary summary_;
    std::shared_ptr<LiveRun> observedRun_;
    std::optional<std::string> note_;
    bool isCancelling_ = false;
    Stage stageBeforeFailure_ = Stage::idle();
    bool failureWantsCameraSettings_ = false;
    std::shared_ptr<SyncFlowTask> task_;
    UUID operationID_;
    bool opensSession_ = false;
    std::shared_ptr<SyncFlowTask> releaseTask_;
    bool isWindowOpen_ = false;
    bool abandonWhenStopped_ = false;
    Date startedAt_;

    // The import of this pass whose record is awaited (its camera key; its run
    // id once the final report named it), and that record once it came.
    struct AwaitedRecord {
        std::string cameraKey;
        std::optional<std::string> runID;
    };
    std::optional<AwaitedRecord> awaitedRecord_;
    std::optional<RunRecord> passRecord_;
    std::unique_ptr<StreamFollower<EngineEvent>> engineEvents_;

    QMetaObject::Connection observedRunConnection_;
    int batchDepth_ = 0;
    bool changedInBatch_ = false;

    // Last: destroyed first, so no worker outlives what it was given.
    BackgroundTasks workers_;
};

}  // namespace tavo
