/*
 * Builds the sync engine and implements its task bookkeeping, its state reads, presence start and
 * stop, and the cached construction of import destinations. The constructor starts three watcher
 * tasks: camera store changes become camerasChanged events, destination store changes prune the
 * destination cache and send destinationChanged, and the presence monitor's Observed events are
 * forwarded as presence events. Tasks started with spawn are recorded in tasks_ so the destructor
 * can cancel and wait for them. State reads copy their value under mutex_, while destinations use
 * their own cache lock.
 */
#include "TavoService/SyncEngine.hpp"

#include "TavoCore/UnavailableDestination.hpp"
#include "TavoService/EngineLogText.hpp"
#include "TavoService/SyncEngineError.hpp"
#include "TavoService/SyncEngineSupport.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace tavo {

namespace {

// Joins the names with ", " for the construction log; an empty range gives an empty string.
template <class Items, class Name>
std::string joined(const Items& items, Name name) {
    std::string text;
    for (const auto& item : items) {
        if (!text.empty()) text += ", ";
        text += name(item);
    }
    return text;
}

}  // namespace

SyncEngine::SyncEngine(std::shared_ptr<CameraStore> store, std::shared_ptr<ImportLedger> ledger,
                       std::shared_ptr<RunHistory> history, StagingArea staging, CameraSourceRegistry registry,
                       ImportDestinationRegistry destinations, std::shared_ptr<DestinationStore> destinationStore,
                       DestinationConfiguration defaultDestination, std::shared_ptr<CameraLocator> locator,
                       PresencePolicy presencePolicy, Tuning tuning)
    : store_(std::move(store)),
      ledger_(std::move(ledger)),
      history_(std::move(history)),
      staging_(std::move(staging)),
      registry_(std::move(registry)),
      locator_(std::move(locator)),
      destinationRegistry_(std::move(destinations)),
      destinationStore_(std::move(destinationStore)),
      defaultDestinationConfiguration_(std::move(defaultDestination)),
      tuning_(std::move(tuning)) {
    // The probe factory captures its own copy of the registry, not `this`.
    const CameraSourceRegistry probeRegistry = registry_;
    presence_ = std::make_unique<PresenceMonitor>(
        store_, std::move(presencePolicy),
        [probeRegistry](const CameraConfiguration& configuration) { return probeRegistry.makePresenceProbe(configuration); });

    // Every subscription is made before its watcher starts, so no change after
    // construction is missed. The watchers never touch the engine's state.
    auto cameraChanges = store_->changes();
    storeWatcher_ = spawn([changes = std::make_shared<AsyncStream<Signal>>(std::move(cameraChanges)),
                           this](std::stop_token stop) {
        while (changes->next(stop)) {
            ENGINE_LOG_DEBUG("init(store:ledger:history:staging:registry:destinations:destinationStore:defaultDestination:locator:presencePolicy:)",
                             "Camera store changed; telling observers");
            send(EngineEvent::camerasChanged());
        }
    });

    auto destinationChanges = destinationStore_->changes();
    destinationWatcher_ = spawn([changes = std::make_shared<AsyncStream<Signal>>(std::move(destinationChanges)),
                                 this](std::stop_token stop) {
        while (changes->next(stop)) {
            const DestinationConfiguration current = currentDestinationConfiguration();
            {
                std::lock_guard lock(destinationCacheMutex_);
                // The cache keeps only the configuration now chosen and the built-in default, and
                // drops entries for every other one. Example: switching from folder A to folder B
                // drops A's entry, but keeps B's (if built) and the default's.
                std::erase_if(destinationCache_, [&](const auto& entry) {
                    return !(entry.first == current) && !(entry.first == defaultDestinationConfiguration_);
                });
            }
            ENGINE_LOG_NOTICE("init(store:ledger:history:staging:registry:destinations:destinationStore:defaultDestination:locator:presencePolicy:)",
                              "Destination is now " + current.displayName + " [" + current.kind.rawValue + "]; telling observers");
            send(EngineEvent::destinationChanged());
        }
    });

    auto presenceEvents = presence_->events();
    presenceForwarder_ = spawn([events = std::make_shared<AsyncStream<PresenceEvent>>(std::move(presenceEvents)),
                                this](std::stop_token stop) {
        while (auto event = events->next(stop)) {
            // Only Observed events are forwarded; any other presence event is dropped here.
            if (const auto* observed = event->getIf<PresenceEvent::Observed>()) {
                send(EngineEvent::presence(observed->cameraID, observed->presence, observed->changed));
            }
        }
    });

    const auto chosen = destinationStore_->destination();
    ENGINE_LOG_INFO(
        "init(store:ledger:history:staging:registry:destinations:destinationStore:defaultDestination:locator:presencePolicy:)",
        fmt::format("Engine built: {} camera(s), providers {}, destination kinds {}, destination {}, default {}, staging at {}",
                    store_->cameras().size(), joined(registry_.providers(), [](const auto& p) { return p->displayName(); }),
                    joined(destinationRegistry_.providers(), [](const auto& p) { return p->kind().rawValue; }),
                    DestinationStore::describe(chosen), defaultDestinationConfiguration_.displayName,
                    staging_.root().string()));
}

SyncEngine::~SyncEngine() {
    // Tasks are swapped out under tasksMutex_ and then cancelled and waited on outside it, because
    // spawn takes the same lock and a waited task may call it. All are cancelled before any is
    // waited on, so they wind down together.
    std::vector<std::shared_ptr<EngineTask>> tasks;
    {
        std::lock_guard lock(tasksMutex_);
        tasks.swap(tasks_);
    }
    for (const auto& task : tasks) task->cancel();
    for (const auto& task : tasks) task->wait();
    // Jobs and syncs that were still starting may have spawned more tasks.
    for (;;) {
        {
            std::lock_guard lock(tasksMutex_);
            tasks.swap(tasks_);
        }
        // The loop ends only when a pass finds tasks_ empty, that is, when no waited task spawned
        // another.
        if (tasks.empty()) break;
        for (const auto& task : tasks) task->cancel();
        for (const auto& task : tasks) task->wait();
        tasks.clear();
    }
    // The monitor is reset only after every recorded task has been waited on, so none of them
    // still uses it.
    presence_.reset();
}

std::shared_ptr<EngineTask> SyncEngine::spawn(EngineTask::Body body) {
    // A tuning taskStarter replaces EngineTask::start; either way the task's thread belongs to
    // taskThreads_.
    auto task = tuning_.taskStarter ? tuning_.taskStarter(taskThreads_, std::move(body))
                                    : EngineTask::start(taskThreads_, std::move(body));
    std::lock_guard lock(tasksMutex_);
    // Finished tasks are pruned on each spawn, so tasks_ does not grow with every short-lived
    // task.
    std::erase_if(tasks_, [](const auto& t) { return t->isDone(); });
    tasks_.push_back(task);
    return task;
}

// ---- state reads -----------------------------------------------------------

std::optional<SyncJob> SyncEngine::activeJob() const {
    std::lock_guard lock(mutex_);
    // Each read returns a copy made under mutex_, a snapshot that later engine steps do not
    // change.
    return activeJob_;
}

bool SyncEngine::isEnabled() const {
    std::lock_guard lock(mutex_);
    return isEnabled_;
}

std::unordered_map<UUID, SyncSummary> SyncEngine::lastSyncs() const {
    std::lock_guard lock(mutex_);
    return lastSyncs_;
}

std::vector<SyncJob> SyncEngine::queuedJobs() const {
    std::lock_guard lock(mutex_);
    return queue_;
}

bool SyncEngine::hasActiveImports() const {
    std::lock_guard lock(mutex_);
    // Any one of a job handle, a running background sync or an active job is enough to report
    // true.
    return !jobHandles_.empty() || !syncTasks_.empty() || activeJob_.has_value();
}

std::set<UUID> SyncEngine::activeSyncs() const {
    std::lock_guard lock(mutex_);
    std::set<UUID> ids;
    // Only the keys are copied, so callers never reach the sync tasks themselves.
    for (const auto& entry : syncTasks_) ids.insert(entry.first);
    return ids;
}

std::shared_ptr<CameraSource> SyncEngine::session(const UUID& cameraID) const {
    std::lock_guard lock(mutex_);
    const auto found = sessions_.find(cameraID);
    // A camera without an open session yields null rather than an error.
    return found == sessions_.end() ? nullptr : found->second;
}

std::optional<CameraStatus> SyncEngine::cameraStatus(const UUID& cameraID) const {
    std::lock_guard lock(mutex_);
    const auto found = statuses_.find(cameraID);
    if (found == statuses_.end()) return std::nullopt;
    return found->second;
}

// ---- presence ----------------------------------------------------------------

void SyncEngine::startPresenceMonitoring() {
    ENGINE_LOG_DEBUG("startPresenceMonitoring()", "Presence monitoring start requested");
    presence_->start();
}

void SyncEngine::stopPresenceMonitoring() {
    ENGINE_LOG_DEBUG("stopPresenceMonitoring()", "Presence monitoring stop requested");
    presence_->stop();
}

// ---- destinations ------------------------------------------------------------

DestinationConfiguration SyncEngine::currentDestinationConfiguration() const {
    // The store's lock is released before the cache lock is taken.
    if (auto chosen = destinationStore_->destination()) return *chosen;
    return defaultDestinationConfiguration_;
}

void SyncEngine::requireChosenDestination(const char* function, const std::string& refused) const {
    // Without a damaged file this returns, and an operation may go on with the default when
    // nothing was chosen.
    const auto damaged = destinationStore_->damagedFile();
    if (!damaged) return;
    ENGINE_LOG_WARNING(function, refused + ": the destination file " + damaged->string() +
                                     " is damaged and no destination was chosen since");
    // The warning is logged before the throw, so both the refused operation and the damaged file's
    // path appear in the log.
    throw SyncEngineError::destinationNeedsChoice(damaged->string());
}

std::shared_ptr<ImportDestination> SyncEngine::currentDestination() const {
    return destination(currentDestinationConfiguration());
}

std::shared_ptr<ImportDestination> SyncEngine::destination(const DestinationConfiguration& configuration) const {
    // The lock is held across makeDestination, so two threads asking for the same new
    // configuration build it only once: the second finds the first one's entry.
    std::lock_guard lock(destinationCacheMutex_);
    for (const auto& [cached, built] : destinationCache_) {
        if (cached == configuration) return built;
    }
    try {
        auto built = destinationRegistry_.makeDestination(configuration);
        ENGINE_LOG_INFO("destination(for:)",
                        "Built destination " + built->displayName() + " [" + built->ledgerKey() + "]");
        destinationCache_.emplace_back(configuration, built);
        return built;
    } catch (const std::exception& error) {
        ENGINE_LOG_ERROR("destination(for:)", "Cannot build destination " + configuration.displayName + " [" +
                                                  configuration.kind.rawValue + "]: " + error.what() +
                                                  "; runs to it will fail");
        // Not cached: a destination that could not be built now (a folder on a
        // volume not yet mounted) is tried again on the next use.
        return std::make_shared<UnavailableDestination>(configuration, error.what());
    }
}

}  // namespace tavo
