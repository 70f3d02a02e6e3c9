#pragma once

#include "ImportPipeline/ImportEvent.hpp"
#include "ImportPipeline/ImportRunOptions.hpp"
#include "ImportPipeline/ImportSelection.hpp"
#include "ImportPipeline/RevertReport.hpp"
#include "ImportPipeline/StagingArea.hpp"
#include "TavoCore/AssetFingerprint.hpp"
#include "TavoCore/CameraEndpoint.hpp"
#include "TavoCore/CameraLocator.hpp"
#include "TavoCore/CameraSource.hpp"
#include "TavoCore/CameraSourceRegistry.hpp"
#include "TavoCore/CameraStatus.hpp"
#include "TavoCore/DestinationConfiguration.hpp"
#include "TavoCore/ImportDestination.hpp"
#include "TavoCore/ImportDestinationRegistry.hpp"
#include "TavoCore/ImportLedger.hpp"
#include "TavoCore/LedgerRecord.hpp"
#include "TavoCore/RunHistory.hpp"
#include "TavoCore/RunItem.hpp"
#include "TavoCore/RunRecord.hpp"
#include "TavoCore/ScanState.hpp"
#include "TavoRuntime/AsyncStream.hpp"
#include "TavoRuntime/Clock.hpp"
#include "TavoRuntime/EventBroadcaster.hpp"
#include "TavoRuntime/TaskGroup.hpp"
#include "TavoRuntime/UUID.hpp"
#include "TavoService/CameraStore.hpp"
#include "TavoService/ConfiguredCamera.hpp"
#include "TavoService/DestinationStore.hpp"
#include "TavoService/EngineEvent.hpp"
#include "TavoService/EngineTask.hpp"
#include "TavoService/JobOutcome.hpp"
#include "TavoService/JobTurn.hpp"
#include "TavoService/PresenceMonitor.hpp"
#include "TavoService/PresencePolicy.hpp"
#include "TavoService/RunProgress.hpp"
#include "TavoService/SyncJob.hpp"
#include "TavoService/SyncSummary.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tavo {

// Starts the import of one run. The default runs an ImportCoordinator.
using SyncEngineImportRunFactory = std::function<AsyncStream<ImportEvent>(
    std::shared_ptr<CameraSource> source, std::shared_ptr<ImportDestination> destination, std::shared_ptr<ImportLedger> ledger,
    const StagingArea& staging, const ImportRunOptions& options)>;

// What an engine may be given beyond its collaborators.
struct SyncEngineTuning {
    // Dates of jobs, runs and summaries.
    std::shared_ptr<Clock> clock = Clock::system();
    // How long a teardown waits for one session to close before it lets it go.
    std::chrono::milliseconds sessionCloseLimit{10'000};
    // How long a whole teardown waits for what it stops (syncs, status probes,
    // sessions, jobs, the providers' release) before it ends without them, so
    // that quitting ends whatever a camera or the SDK does.
    std::chrono::milliseconds teardownLimit{15'000};
    // Null: the import coordinator.
    SyncEngineImportRunFactory importRunFactory;
    // Starts each task of the engine on a thread of its own in `owner`, the
    // engine's task group. Null: EngineTask::start. Throws when no thread can
    // be made.
    std::function<std::shared_ptr<EngineTask>(TaskGroup& owner, EngineTask::Body)> taskStarter;
};

// The service core the application talks to: it opens and closes camera
// sessions, runs plan, import, sync and revert jobs of every camera strictly
// one at a time in the order they were queued, runs background syncs, reads
// camera status, answers ledger queries, reviews and reverts past runs, is
// switched on and off and ends at quit. Everything that happens comes back as
// one stream of engine events.
//
// One mutex stands for the engine's serial execution. Operations are blocking
// calls made from worker threads; each holds the mutex for its steps and
// releases it wherever it waits on a camera, a job, the ledger or another
// task, so other operations run meanwhile, as the state tests around every
// wait expect. Events are sent under the mutex, so observers see them in the
// order the state changed.
class SyncEngine {
public:
    using ImportRunFactory = SyncEngineImportRunFactory;
    using Tuning = SyncEngineTuning;

    // Built off, with the presence monitor not started.
    SyncEngine(std::shared_ptr<CameraStore> store, std::shared_ptr<ImportLedger> ledger, std::shared_ptr<RunHistory> history,
               StagingArea staging, CameraSourceRegistry registry, ImportDestinationRegistry destinations,
               std::shared_ptr<DestinationStore> destinationStore, DestinationConfiguration defaultDestination,
               std::shared_ptr<CameraLocator> locator, PresencePolicy presencePolicy, Tuning tuning = {});
    // Cancels every task of the engine and waits for it. Call
    // prepareForTermination() first for an orderly end.
    ~SyncEngine();
    SyncEngine(const SyncEngine&) = delete;
    SyncEngine& operator=(const SyncEngine&) = delete;

    // ---- constant fields (any thread) -------------------------------------
    const std::shared_ptr<CameraStore>& store() const { return store_; }
    const std::shared_ptr<RunHistory>& history() const { return history_; }
    const CameraSourceRegistry& registry() const { return registry_; }
    const ImportDestinationRegistry& destinationRegistry() const { return destinationRegistry_; }
    const std::shared_ptr<DestinationStore>& destinationStore() const { return destinationStore_; }
    PresenceMonitor& presence() const { return *presence_; }

    // ---- state reads --------------------------------------------------------
    std::optional<SyncJob> activeJob() const;
    bool isEnabled() const;
    std::unordered_map<UUID, SyncSummary> lastSyncs() const;
    std::vector<SyncJob> queuedJobs() const;
    // True while a job is queued or running, or a background sync runs.
    bool hasActiveImports() const;

    // ---- switch and shutdown ------------------------------------------------
    void setEnabled(bool on);
    // Turns the engine off for good, without an enabledChanged event, and
    // waits for its one teardown; later calls wait for the same teardown.
    void prepareForTermination();
    // Stops everything the engine runs; overlapping calls share one teardown.
    // Ends within the tuning's teardownLimit: what has not ended by then is
    // logged and left running (see leftWorkRunning()).
    void teardown();
    // The same with `lock` held on entry: the teardown is marked running before
    // the lock is let go, so a switch-on in between waits for it.
    void teardownLocked(std::unique_lock<std::mutex>& lock);
    // True once a teardown ended without something it waited for (a camera or
    // SDK call that never returned). That work still uses the engine, so the
    // engine must not be destroyed: the process ends without destroying it.
    bool leftWorkRunning() const;

    // ---- background sync -----------------------------------------------------
    std::set<UUID> activeSyncs() const;
    // Returns once the sync runs, without waiting for it.
    void startSync(const UUID& cameraID);
    void checkSyncCanStart(const UUID& cameraID) const;
    void cancelSync(const UUID& cameraID);

    // ---- presence and events -------------------------------------------------
    void startPresenceMonitoring();
    void stopPresenceMonitoring();
    AsyncStream<EngineEvent> events() { return broadcaster_.events(); }

    // ---- job queue -------------------------------------------------------------
    void cancelJob(const UUID& jobID);
    // Queues the job behind every earlier one, waits for its turn, runs `work`
    // and ends the job; rethrows the work's error. Throws CancellationError
    // when the job was cancelled before it started, or while it worked and the
    // work did not fail by itself (unless `keepsResultWhenCancelled`, for work
    // whose effect cannot be undone once it returned). A stop of
    // `callerStop` cancels the job; the call still returns only after the job
    // has ended and handed on its turn.
    void serialized(const SyncJob& job, const std::function<void(std::stop_token)>& work, std::stop_token callerStop = {},
                    bool keepsResultWhenCancelled = false);

    // ---- destinations (any thread) -------------------------------------------
    DestinationConfiguration currentDestinationConfiguration() const;
    std::shared_ptr<ImportDestination> currentDestination() const;
    std::shared_ptr<ImportDestination> destination(const DestinationConfiguration& configuration) const;

    // ---- sessions and status -------------------------------------------------
    std::shared_ptr<CameraSource> session(const UUID& cameraID) const;
    std::optional<CameraStatus> cameraStatus(const UUID& cameraID) const;
    // A registered camera became ready at `endpoint`: reads its status through a
    // short session of its own unless it is in use. Never starts an import.
    void cameraAppeared(const UUID& cameraID, const CameraEndpoint& endpoint);
    std::shared_ptr<CameraSource> connect(const UUID& cameraID, std::stop_token stop = {});
    void disconnect(const UUID& cameraID);
    void disconnectAll();
    std::optional<CameraEndpoint> locate(const UUID& cameraID, std::stop_token stop = {});

    // ---- ledger and history ----------------------------------------------------
    std::optional<std::string> lastRunID(const UUID& cameraID);
    std::optional<ScanState> scanState(const UUID& cameraID);
    std::unordered_map<AssetFingerprint, LedgerRecord> records(const UUID& cameraID);
    std::vector<LedgerRecord> importedRecords(const UUID& cameraID, const std::string& runID);

    // ---- imports and reverts -----------------------------------------------------
    // Returns at once; the stream yields the job's events and ends when the job
    // has ended. Ending or dropping the stream cancels the job.
    AsyncStream<ImportEvent> runImport(const UUID& cameraID, const ImportRunOptions& options);
    AsyncStream<ImportEvent> runImport(const UUID& cameraID, const ImportRunOptions& options, RunRecord::Kind kind);
    RevertReport revert(const UUID& cameraID, const std::string& runID, const ImportSelection& keep,
                        std::stop_token stop = {});

private:
    using Lock = std::unique_lock<std::mutex>;
    struct RunTally;
    struct ImportJob;
    struct Teardown;

    // Job queue (with mutex_ held where named *Locked).
    void beginLocked(const SyncJob& job);
    void abandonLocked(const SyncJob& job);
    void endLocked(const SyncJob& job, const JobOutcome& outcome);
    void cancelJobs(const UUID& cameraID);
    void closeFailedSession(const UUID& cameraID);
    ConfiguredCamera requireCameraLocked(const UUID& cameraID) const;
    // Throws destinationNeedsChoice while the destination file is damaged:
    // the built-in default is no stand-in for a choice that could not be read.
    void requireChosenDestination(const char* function, const std::string& refused) const;
    std::string storeName(const UUID& cameraID) const;

    // Imports.
    void runImportJob(const std::shared_ptr<ImportJob>& job, std::stop_token stop);
    void importWork(const std::shared_ptr<ImportJob>& job, std::stop_token stop);
    bool shouldPowerOffAfterRun(const UUID& cameraID) const;
    void powerOffAfterRun(const UUID& cameraID, const std::shared_ptr<CameraSource>& source, const std::string& name,
                          const std::function<void(const ImportEvent&)>& report);

    // Runs.
    void recordRun(RunRecord::Kind kind, const ConfiguredCamera& camera, const ImportDestination& destination, Date startedAt,
                   Date finishedAt, const RunRecord::Outcome& outcome, const RunProgress& progress,
                   const std::optional<std::string>& ledgerRunID);
    void record(const RunRecord& run, const std::vector<RunItem>& items);

    // Status.
    void refreshStatus(const UUID& cameraID, const std::shared_ptr<CameraSource>& source, const std::string& name,
                       const std::string& occasion, std::stop_token stop = {});
    void runStatusProbe(const UUID& cameraID, const ConfiguredCamera& camera, const CameraEndpoint& endpoint,
                        std::stop_token stop);

    // Background sync.
    void runSync(const UUID& cameraID, const ConfiguredCamera& camera, std::shared_ptr<ImportDestination> destination,
                 ImportRunOptions options, bool opensSession, std::stop_token stop);
    void checkSyncCanStartLocked(const UUID& cameraID) const;
    void finishSyncLocked(const UUID& cameraID, const SyncSummary& summary);

    // Switch and teardown.
    void runTeardown();
    // Waits (releasing the lock) until no teardown runs; false when `stop`
    // came first.
    bool waitForTeardownLocked(Lock& lock, std::stop_token stop = {});
    void appearanceWatch(AsyncStream<PresenceEvent> events, std::stop_token stop);
    // False when the session did not close by `deadline`.
    bool closeSessionBounded(const UUID& cameraID, Date deadline);

    // Tasks.
    std::shared_ptr<EngineTask> spawn(EngineTask::Body body);
    Date now() const { return tuning_.clock->now(); }
    void send(const EngineEvent& event) const { broadcaster_.send(event); }

    // Constant fields.
    const std::shared_ptr<CameraStore> store_;
    const std::shared_ptr<ImportLedger> ledger_;
    const std::shared_ptr<RunHistory> history_;
    const StagingArea staging_;
    const CameraSourceRegistry registry_;
    const std::shared_ptr<CameraLocator> locator_;
    const ImportDestinationRegistry destinationRegistry_;
    const std::shared_ptr<DestinationStore> destinationStore_;
    const DestinationConfiguration defaultDestinationConfiguration_;
    const Tuning tuning_;
    std::unique_ptr<PresenceMonitor> presence_;

    // The destination cache has its own lock: the main thread reads it.
    mutable std::mutex destinationCacheMutex_;
    mutable std::vector<std::pair<DestinationConfiguration, std::shared_ptr<ImportDestination>>> destinationCache_;

    mutable EventBroadcaster<EngineEvent> broadcaster_;

    // Engine state, under mutex_, whichever thread holds it: a caller or one
    // of the engine's tasks. The task handles here are the engine's; their
    // threads belong to taskThreads_.
    mutable std::mutex mutex_;
    std::unordered_map<UUID, std::shared_ptr<CameraSource>> sessions_;
    std::unordered_map<UUID, CameraStatus> statuses_;
    std::unordered_map<UUID, std::shared_ptr<EngineTask>> statusProbes_;
    std::unordered_set<UUID> connecting_;
    std::vector<SyncJob> queue_;
    std::optional<SyncJob> activeJob_;
    bool isEnabled_ = false;
    std::unordered_map<UUID, std::shared_ptr<EngineTask>> syncTasks_;
    std::shared_ptr<EngineTask> terminationTask_;
    std::unordered_map<UUID, SyncSummary> lastSyncs_;
    std::unordered_map<UUID, std::shared_ptr<EngineTask>> jobHandles_;
    std::shared_ptr<JobTurn> tailTurn_;
    std::shared_ptr<EngineTask> appearanceWatcher_;
    // Bumped by every teardown: a connection that finishes after one closes
    // what it opened.
    std::uint64_t teardownEpoch_ = 0;
    std::shared_ptr<Teardown> runningTeardown_;
    bool leftWorkRunning_ = false;

    // Held while the presence monitor is started or stopped with the
    // appearance watcher, so a switch-on and a teardown that overlap leave
    // the monitor as the later of the two wants it. Taken before mutex_.
    std::mutex monitorMutex_;

    // Every task the engine started, so that the destructor can end them.
    std::mutex tasksMutex_;
    std::vector<std::shared_ptr<EngineTask>> tasks_;  // under tasksMutex_

    // Set by the constructor; the destructor ends them through tasks_.
    std::shared_ptr<EngineTask> storeWatcher_;
    std::shared_ptr<EngineTask> destinationWatcher_;
    std::shared_ptr<EngineTask> presenceForwarder_;

    // The threads of every task above. Declared last, so that it joins them
    // before any other member goes.
    TaskGroup taskThreads_{"engine-task"};
};

}  // namespace tavo
