#pragma once

#include "Pictavo/Models/LiveRun.hpp"
#include "Pictavo/Models/MainThread.hpp"
#include "TavoCore/RunHistory.hpp"
#include "TavoCore/RunItem.hpp"
#include "TavoCore/RunRecord.hpp"
#include "TavoRuntime/Clock.hpp"
#include "TavoService/ConfiguredCamera.hpp"
#include "TavoService/EngineEvent.hpp"

#include <QObject>

#include <cstdint>
#include <unordered_set>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavo {

class SyncEngine;

// The model behind the Activity window: the newest runs of the history, the
// runs going on now (live runs fed from the engine's events), the selection
// and the recorded items of the selected run. Main thread only; `changed()`
// follows every real change. One instance is shared by the Activity window,
// the menu-bar panel and the Sync window.
class ActivityModel : public QObject {
    Q_OBJECT
public:
    static constexpr std::int64_t historyLimit = 200;

    // Reads the run history the engine records into.
    explicit ActivityModel(SyncEngine& engine, QObject* parent = nullptr, std::shared_ptr<Clock> clock = Clock::system());
    // The same over another history (the engine's own, or one a test controls).
    ActivityModel(SyncEngine& engine, std::shared_ptr<RunHistory> history, QObject* parent = nullptr,
                  std::shared_ptr<Clock> clock = Clock::system());
    ~ActivityModel() override;

    const std::vector<RunRecord>& runs() const { return runs_; }
    const std::vector<std::shared_ptr<LiveRun>>& liveRuns() const { return liveRuns_; }
    const std::optional<std::string>& selectedRunID() const { return selectedRunID_; }
    const std::vector<RunItem>& items() const { return items_; }
    bool isLoading() const { return isLoading_; }
    const std::optional<std::string>& loadError() const { return loadError_; }

    // The history run that is selected, if any.
    std::optional<RunRecord> selectedRun() const;
    // The live run that is selected, if any.
    std::shared_ptr<LiveRun> selectedLiveRun() const;

    // Written by the views too; every change of the value reloads `items`.
    void setSelectedRunID(std::optional<std::string> runID);

    // Reads the history and fixes the selection; `done` runs on the main thread
    // once the answer has been applied.
    void load(std::function<void()> done = {});
    // Selects that history run, loading the history first when none is loaded.
    void select(const std::string& runID, std::function<void()> done = {});
    // Asks the engine to stop the run, unless it cannot be cancelled.
    void cancel(const std::shared_ptr<LiveRun>& run);
    // The registered camera the run belongs to; none when it is no longer set up.
    std::optional<ConfiguredCamera> configuredCamera(const RunRecord& run) const;

    // Applies one engine event (the event follower calls it for every event).
    void handle(const EngineEvent& event);

signals:
    void changed();

private:
    std::shared_ptr<LiveRun> liveRun(const UUID& cameraID, RunRecord::Kind kind) const;
    std::shared_ptr<LiveRun> liveRunOfJob(const UUID& jobID) const;
    std::shared_ptr<LiveRun> startLiveRun(const UUID& cameraID, RunRecord::Kind kind);
    void putIntoHistory(const RunRecord& record);
    void retire(const std::shared_ptr<LiveRun>& run, const std::optional<std::string>& runID);
    void reloadItems();
    void setItems(std::vector<RunItem> items);

    SyncEngine& engine_;
    const std::shared_ptr<RunHistory> history_;
    const std::shared_ptr<Clock> clock_;
    std::vector<RunRecord> runs_;
    std::vector<std::shared_ptr<LiveRun>> liveRuns_;
    // Jobs that have started and not yet finished: a job that finishes without
    // having started was cancelled (or failed) while it waited in the queue.
    std::unordered_set<UUID> startedJobs_;
    // Live runs retired before their record came (a sync whose end was told
    // before its job's record). Their record, when it comes, is the run just
    // ended: it takes the selection, and the run (which a Sync window may
    // still show) ends as recorded, so every window tells the same times.
    std::vector<std::shared_ptr<LiveRun>> endedAwaitingRecord_;
    std::optional<std::string> selectedRunID_;
    std::vector<RunItem> items_;
    bool isLoading_ = false;
    std::optional<std::string> loadError_;
    // Loads under way: isLoading stays true until the last one has answered.
    int pendingLoads_ = 0;
    // Bumped by every selection change, so a late item read is dropped.
    std::uint64_t itemsGeneration_ = 0;
    BackgroundTasks tasks_;
    std::unique_ptr<StreamFollower<EngineEvent>> events_;
};

}  // namespace tavo
