// Camera sessions, locating, and the camera status reads.

#include "ImportPipeline/CancellationError.hpp"
#include "TavoCore/CameraSourceCapabilities.hpp"
#include "TavoService/EngineLogText.hpp"
#include "TavoService/SyncEngine.hpp"
#include "TavoService/SyncEngineError.hpp"
#include "TavoService/SyncEngineSupport.hpp"

#include <fmt/format.h>

namespace tavo {

// Returns the open session for the camera or opens one. Every pass of the loop takes mutex_ anew
// and checks again in a fixed order: engine on, teardown running, session already open, status
// probe active, known endpoint, connection already in flight. Whenever the lock was given up to
// wait, it starts over.
std::shared_ptr<CameraSource> SyncEngine::connect(const UUID& cameraID, std::stop_token stop) {
    for (;;) {
        Lock lock(mutex_);
        if (!isEnabled_) {
            ENGINE_LOG_WARNING("connect(_:)", "Connect refused: the engine is off");
            throw SyncEngineError::disabled();
        }
        if (runningTeardown_) {
            // Switched on again while a switch-off still tears down: a session
            // opened now would be closed under it, or have its provider
            // released. Wait for the teardown (it is bounded), then start over;
            // a caller the teardown cancels (a sync) stops waiting at once.
            ENGINE_LOG_INFO("connect(_:)", "Connect for " + storeName(cameraID) + ": waiting for the teardown in progress");
            // A false return from the wait means this caller was stopped, so the connect ends as a
            // cancellation.
            if (!waitForTeardownLocked(lock, stop)) throw CancellationError();
            // The lock is released at the end of the loop pass, and the checks run again from the
            // top.
            continue;
        }
        if (const auto open = sessions_.find(cameraID); open != sessions_.end()) {
            ENGINE_LOG_DEBUG("connect(_:)", "Connect for " + storeName(cameraID) + ": session already open, reusing it");
            return open->second;
        }
        if (const auto probe = statusProbes_.find(cameraID); probe != statusProbes_.end()) {
            ENGINE_LOG_INFO("connect(_:)", "Connect for " + storeName(cameraID) +
                                               ": a status probe holds the camera; waiting for it to finish");
            // The task is copied before unlocking because the probe erases its own map entry when
            // it ends.
            const auto task = probe->second;
            // Waiting must happen without the lock: the probe takes mutex_ to clear its entries
            // before it finishes, and would otherwise never end.
            lock.unlock();
            {
                // A connection that is given up (a cancelled sync, a teardown
                // waiting for it) cuts the probe short instead of waiting it out.
                std::stop_callback giveUp(stop, [task] { task->cancel(); });
                task->wait();
            }
            // A stop that arrived while waiting ends here rather than opening a session.
            if (stop.stop_requested()) throw CancellationError();
            // Everything may have changed meanwhile (the engine switched off, a
            // session opened): start over.
            continue;
        }
        const ConfiguredCamera camera = requireCameraLocked(cameraID);
        const std::string& name = camera.configuration.displayName;
        if (!camera.configuration.lastKnownEndpoint) {
            ENGINE_LOG_WARNING("connect(_:)", "Connect refused for " + name + ": no known address");
            throw SyncEngineError::noEndpoint(name);
        }
        const CameraEndpoint endpoint = *camera.configuration.lastKnownEndpoint;
        // This check comes after the probe check, so a probe's own entry in connecting_ is waited
        // for above rather than refused here.
        if (connecting_.count(cameraID) != 0) {
            ENGINE_LOG_WARNING("connect(_:)", "Connect refused for " + name + ": a connection is already in progress");
            throw SyncEngineError::connectionInProgress(name);
        }
        std::shared_ptr<CameraSource> source;
        try {
            // A failure here comes before connecting_ is marked, so there is nothing to undo
            // before rethrowing.
            source = registry_.makeSource(camera.configuration);
        } catch (const std::exception& error) {
            ENGINE_LOG_ERROR("connect(_:)", "No source for " + name + " (" + camera.configuration.sourceKind.rawValue +
                                                "): " + errorLogText(error));
            throw;
        }
        ENGINE_LOG_INFO("connect(_:)", "Connecting to " + name + " at " + endpoint.description());
        const Date start = engine::monotonicNow();
        connecting_.insert(cameraID);
        send(EngineEvent::session(cameraID, ConnectionState::connecting));
        // This snapshot lets the code after the connect detect a teardown that happened meanwhile,
        // even if the engine was switched back on by then.
        const std::uint64_t teardownEpoch = teardownEpoch_;
        // The network connect runs without the lock, so other cameras and calls are not blocked
        // behind it.
        lock.unlock();

        try {
            source->connect(endpoint, stop);
        } catch (const std::exception& error) {
            // Re-locked so that the erase and the disconnected event are ordered with the engine's
            // other state changes.
            lock.lock();
            connecting_.erase(cameraID);
            ENGINE_LOG_ERROR("connect(_:)", "Connect to " + name + " at " + endpoint.description() + " failed after " +
                                                engine::elapsedSince(start) + ": " + errorLogText(error));
            send(EngineEvent::session(cameraID, ConnectionState::disconnected));
            throw;
        }

        lock.lock();
        connecting_.erase(cameraID);
        // A changed epoch means a teardown ran during the connect, even though isEnabled_ may be
        // true again.
        const bool switchedOff = !isEnabled_ || teardownEpoch_ != teardownEpoch;
        if (switchedOff || stop.stop_requested()) {
            // A switch-off or a teardown came while the camera connected, or
            // this connection's own caller gave up on it (a source that
            // finished connecting regardless): nobody would ever close this
            // session, so close it now. A disconnect by another caller does not
            // reach a connection in flight: it closes only an open session.
            ENGINE_LOG_NOTICE("connect(_:)", "Connected to " + name +
                                                 (switchedOff ? " after the engine was switched off meanwhile"
                                                              : " after its caller had given up") +
                                                 "; closing it again");
            // The source is closed without the lock, like every other network call here.
            lock.unlock();
            source->disconnect();
            lock.lock();
            send(EngineEvent::session(cameraID, ConnectionState::disconnected));
            throw CancellationError();
        }
        // The session becomes visible to other callers only now, after all the checks above.
        sessions_[cameraID] = source;
        ENGINE_LOG_NOTICE("connect(_:)", fmt::format("Connected to {} at {} in {}; {} session(s) open", name,
                                                     endpoint.description(), engine::elapsedSince(start), sessions_.size()));
        send(EngineEvent::session(cameraID, ConnectionState::connected));
        lock.unlock();
        // Called after unlocking because refreshStatus takes mutex_ itself to store the status.
        refreshStatus(cameraID, source, name, "after connecting", stop);
        return source;
    }
}

// Cancels the camera's jobs first, then closes its open session if there is one. A connection
// still in flight is left to connect() to close.
void SyncEngine::disconnect(const UUID& cameraID) {
    std::string name;
    {
        Lock lock(mutex_);
        name = storeName(cameraID);
    }
    // Runs without the lock; the session lookup after it takes the lock fresh.
    cancelJobs(cameraID);
    Lock lock(mutex_);
    const auto found = sessions_.find(cameraID);
    if (found == sessions_.end()) {
        ENGINE_LOG_DEBUG("disconnect(_:)", "Disconnect for " + name + ": no session open");
        return;
    }
    const auto source = found->second;
    // Erased before closing, so a concurrent connect() cannot reuse a session that is being
    // closed, and a second disconnect finds nothing to close.
    sessions_.erase(found);
    ENGINE_LOG_INFO("disconnect(_:)", "Disconnecting from " + name);
    const Date start = engine::monotonicNow();
    send(EngineEvent::session(cameraID, ConnectionState::disconnecting));
    lock.unlock();
    source->disconnect();
    lock.lock();
    ENGINE_LOG_NOTICE("disconnect(_:)", fmt::format("Disconnected from {} in {}; {} session(s) open", name,
                                                    engine::elapsedSince(start), sessions_.size()));
    send(EngineEvent::session(cameraID, ConnectionState::disconnected));
}

// The IDs are gathered under the lock, but each disconnect runs outside it because disconnect()
// takes mutex_ itself. A session closed in between is simply logged as having no session.
void SyncEngine::disconnectAll() {
    std::vector<UUID> ids;
    {
        Lock lock(mutex_);
        for (const auto& entry : sessions_) ids.push_back(entry.first);
        if (ids.empty()) return;
        ENGINE_LOG_INFO("disconnectAll()", fmt::format("Disconnecting all {} session(s)", ids.size()));
    }
    for (const auto& id : ids) disconnect(id);
}

std::optional<CameraEndpoint> SyncEngine::locate(const UUID& cameraID, std::stop_token stop) {
    const ConfiguredCamera camera = [&] {
        Lock lock(mutex_);
        if (!isEnabled_) {
            ENGINE_LOG_WARNING("locate(_:)", "Locate refused: the engine is off");
            throw SyncEngineError::disabled();
        }
        return requireCameraLocked(cameraID);
    }();
    const auto& configuration = camera.configuration;
    const std::string& name = configuration.displayName;
    const auto& lastKnown = configuration.lastKnownEndpoint;
    ENGINE_LOG_INFO("locate(_:)", "Locating " + name + " (" + configuration.identity.ledgerKey() + "), last known " +
                                      (lastKnown ? lastKnown->description() : std::string("nothing")));
    const Date start = engine::monotonicNow();
    std::optional<CameraEndpoint> found;
    // The locator is asked only when the hardware ID gives a MAC address; otherwise found stays
    // empty and the result is "could not locate".
    if (const auto address = configuration.identity.hardwareID.macAddressValue()) {
        try {
            found = locator_->locate(*address, lastKnown, stop);
        } catch (const std::exception& error) {
            ENGINE_LOG_ERROR("locate(_:)",
                             "Locate for " + name + " failed after " + engine::elapsedSince(start) + ": " + errorLogText(error));
            throw;
        }
    }
    if (!found) {
        ENGINE_LOG_INFO("locate(_:)", "Could not locate " + name + " after " + engine::elapsedSince(start));
        return std::nullopt;
    }
    // An unchanged address leaves the store untouched.
    if (lastKnown && *found == *lastKnown) {
        ENGINE_LOG_INFO("locate(_:)",
                        "Located " + name + " at " + found->description() + " in " + engine::elapsedSince(start) + ", unchanged");
        return found;
    }
    ENGINE_LOG_INFO("locate(_:)", "Located " + name + " at " + found->description() + " in " + engine::elapsedSince(start) +
                                      "; remembering the new address");
    // Only the address is written, on the store's current entry, so an edit
    // made while the locator searched is not undone.
    store_->updateLastKnownEndpoint(*found, cameraID);
    // The new endpoint is returned whether or not the store already reflects it elsewhere.
    return found;
}

// ---- status reads --------------------------------------------------------------

void SyncEngine::refreshStatus(const UUID& cameraID, const std::shared_ptr<CameraSource>& source, const std::string& name,
                               const std::string& occasion, std::stop_token stop) {
    // A source without the status capability is skipped silently, and any earlier stored status is
    // kept.
    if (!source->capabilities().contains(CameraSourceCapabilities::status())) {
        ENGINE_LOG_DEBUG("refreshStatus(_:source:name:occasion:)", name + " does not report a status; nothing to read " + occasion);
        return;
    }
    const Date start = engine::monotonicNow();
    CameraStatus status;
    try {
        // The read runs without the lock. A failed read is only a warning and leaves the previous
        // entry in statuses_ unchanged.
        status = source->status(stop);
    } catch (const std::exception& error) {
        ENGINE_LOG_WARNING("refreshStatus(_:source:name:occasion:)", "Could not read the status of " + name + " " + occasion +
                                                                         " after " + engine::elapsedSince(start) + ": " +
                                                                         errorLogText(error));
        return;
    }
    // The lock is needed because statuses_ and the event stream are shared with the other engine
    // calls.
    Lock lock(mutex_);
    statuses_[cameraID] = status;
    ENGINE_LOG_INFO("refreshStatus(_:source:name:occasion:)", "Status of " + name + " " + occasion + " in " +
                                                                  engine::elapsedSince(start) + ": " + status.description());
    send(EngineEvent::cameraStatus(cameraID, status));
}

// Runs fully under mutex_. It starts a short status session for a camera that showed up, but only
// when the engine is on, the camera is in the store, and nothing else already uses it.
void SyncEngine::cameraAppeared(const UUID& cameraID, const CameraEndpoint& endpoint) {
    Lock lock(mutex_);
    if (!isEnabled_) return;
    const auto camera = store_->camera(cameraID);
    if (!camera) return;
    const std::string& name = camera->configuration.displayName;
    // Any of the four (an open session, a connect in flight, a running probe, a sync task) means
    // that user already delivers the status.
    if (sessions_.count(cameraID) != 0 || connecting_.count(cameraID) != 0 || statusProbes_.count(cameraID) != 0 ||
        syncTasks_.count(cameraID) != 0) {
        ENGINE_LOG_DEBUG("cameraAppeared(_:at:)", name + " appeared, but it is in use; its status comes from that session");
        return;
    }
    ENGINE_LOG_INFO("cameraAppeared(_:at:)",
                    name + " appeared at " + endpoint.description() + "; opening a short session for its status");
    // The probe cannot reach the engine before this call lets go of it, so its
    // entry is in place before it runs.
    statusProbes_[cameraID] = spawn([this, cameraID, configured = *camera, endpoint](std::stop_token stop) {
        runStatusProbe(cameraID, configured, endpoint, stop);
    });
}

void SyncEngine::runStatusProbe(const UUID& cameraID, const ConfiguredCamera& camera, const CameraEndpoint& endpoint,
                                std::stop_token stop) {
    const std::string& name = camera.configuration.displayName;
    const Date start = engine::monotonicNow();
    std::shared_ptr<CameraSource> source;
    try {
        source = registry_.makeSource(camera.configuration);
    } catch (const std::exception& error) {
        Lock lock(mutex_);
        ENGINE_LOG_WARNING("runStatusProbe(_:camera:endpoint:)",
                           "Status probe of " + name + " skipped, no source: " + errorLogText(error));
        // Clearing the entry lets a later appearance start a new probe, and lets connect() stop
        // treating the camera as held.
        statusProbes_.erase(cameraID);
        return;
    }
    {
        Lock lock(mutex_);
        // Marked as connecting for the probe's duration, so cameraAppeared() skips the camera and
        // a direct connect() waits on the probe instead.
        connecting_.insert(cameraID);
    }
    bool connected = false;
    try {
        source->connect(endpoint, stop);
        connected = true;
    } catch (const std::exception& error) {
        ENGINE_LOG_INFO("runStatusProbe(_:camera:endpoint:)",
                        "Status probe of " + name + " gave up after " + engine::elapsedSince(start) + ": " + errorLogText(error));
    }
    // The status is read only over a connection that succeeded; a failed connect is just logged.
    if (connected) refreshStatus(cameraID, source, name, "after it appeared", stop);
    // Called whether or not the connect succeeded, before the entries are cleared.
    source->disconnect();
    ENGINE_LOG_INFO("runStatusProbe(_:camera:endpoint:)", "Status probe of " + name + " done in " + engine::elapsedSince(start));
    // The entries go last and together under the lock; only after this can cameraAppeared() start
    // another probe for the camera.
    Lock lock(mutex_);
    connecting_.erase(cameraID);
    statusProbes_.erase(cameraID);
}

}  // namespace tavo
