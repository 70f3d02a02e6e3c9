/*
 * Posts desktop notifications about recorded runs and keeps track of the notification permission.
 * The constructor reads the stored switch, follows the engine's event stream and queues a first
 * status read. Engine events wait in `pending_`, and `pump` handles them one at a time; each
 * handler must call `done` to release the next event. Enabled and camera changes may lead to a
 * permission check, and recorded runs go through `decideAnnouncement` in `notify`. Every
 * asynchronous answer first checks the shared `alive_` flag, so answers that arrive after
 * destruction do nothing.
 */
#include "Pictavo/Models/SyncNotifier.hpp"

#include "TavoLogging/AppLogger.hpp"
#include "TavoRuntime/UUID.hpp"
#include "TavoService/SyncEngine.hpp"

#include <QGuiApplication>
#include <nlohmann/json.hpp>

namespace tavo {

namespace {

constexpr std::string_view kNotifierLogFile = "Pictavo/SyncNotifier";
constexpr std::string_view kEnabledKey = "Pictavo.notifyOnSync";

// The logger is created on the first call and shared by every later log line.
const AppLogger& notificationsLog() {
    static const auto* log = new AppLogger(AppLogger::forFile("notifications", kNotifierLogFile));
    return *log;
}

void logNotifier(LogLevel level, std::string_view function, const std::string& message, int line) {
    notificationsLog().log(level, message, kNotifierLogFile, function, line);
}

// No power-off step gives a reminder, the turnedOff case confirms, and any other case says the
// camera could not be turned off.
std::string powerOffSentence(const std::optional<CameraPowerOff>& powerOff) {
    if (!powerOff) return "Remember to turn off the camera.";
    if (powerOff->caseOf() == CameraPowerOff::Case::turnedOff) return "The camera has been turned off.";
    return "The camera could not be turned off; remember to turn it off.";
}

}  // namespace

std::string statusName(SyncNotifier::Status status) {
    switch (status) {
        case SyncNotifier::Status::unknown: return "unknown";
        case SyncNotifier::Status::notAsked: return "notAsked";
        case SyncNotifier::Status::allowed: return "allowed";
        case SyncNotifier::Status::denied: return "denied";
    }
    return "unknown";
}

// Any value without a mapping gives unknown, and `handle` still treats unknown as unsettled on a
// camera change.
SyncNotifier::Status statusFromPlatform(int value) {
    switch (value) {
        case 0: return SyncNotifier::Status::notAsked;
        case 1: return SyncNotifier::Status::denied;
        case 2:
        case 3:
        case 4: return SyncNotifier::Status::allowed;
        default: return SyncNotifier::Status::unknown;
    }
}

// Example: 1 imported, 2 failures, no warnings, destination "Archive" and no power-off give "1 new
// item added to Archive, 2 failed. Remember to turn off the camera."
std::string notificationRunSummary(const RunRecord& run) {
    std::string text;
    if (run.imported > 0) {
        text = std::to_string(run.imported) + " new " + (run.imported == 1 ? "item" : "items") + " added to " +
               run.destinationName;
    } else if (run.failures > 0) {
        text = "No new items were imported";
    } else {
        text = "Nothing new to import";
    }
    if (run.failures > 0) text += ", " + std::to_string(run.failures) + " failed";
    if (run.warnings > 0) text += ", " + std::to_string(run.warnings) + " to check";
    return text + ". " + powerOffSentence(run.cameraPowerOff);
}

AnnouncementDecision decideAnnouncement(const RunRecord& run, bool enabled, SyncNotifier::Status status,
                                        bool applicationActive) {
    // The switch and the status are checked first, and the reason records both, e.g.
    // "notifications off, status allowed".
    if (!enabled || status != SyncNotifier::Status::allowed) {
        return {std::nullopt, std::string("notifications ") + (enabled ? "on" : "off") + ", status " + statusName(status)};
    }
    // A cancelled run is never announced; a failed run is always announced with sound, whether or
    // not the app is frontmost.
    switch (run.outcome.caseOf()) {
        case RunRecord::Outcome::Case::cancelled: return {std::nullopt, "it was cancelled"};
        case RunRecord::Outcome::Case::failed: {
            const std::string what = run.kind == RunRecord::Kind::revert ? "review" : "sync";
            return {RunAnnouncement{run.cameraName + ": " + what + " failed", run.outcome.message(), true}, {}};
        }
        case RunRecord::Outcome::Case::finished: break;
    }
    const bool hasFailures = run.failures > 0;
    // A window import or review that went well is told only while the app is in the background.
    if (run.kind != RunRecord::Kind::sync && !hasFailures && applicationActive) {
        return {std::nullopt, "a window import that went well while the app was frontmost"};
    }
    // A review's body counts what was removed and what was kept, and it plays a sound only when
    // there were failures.
    if (run.kind == RunRecord::Kind::revert) {
        return {RunAnnouncement{run.cameraName + ": review finished",
                                std::to_string(run.removed) + " removed from " + run.destinationName + ", " +
                                    std::to_string(run.kept) + " kept",
                                hasFailures},
                {}};
    }
    // Runs of kind sync reach this point even while the app is frontmost.
    return {RunAnnouncement{run.cameraName + (hasFailures ? ": synced with problems" : " synced"), notificationRunSummary(run),
                            hasFailures},
            {}};
}

SyncNotifier::SyncNotifier(SyncEngine& engine, std::shared_ptr<NotificationCenter> center,
                           std::shared_ptr<UserDefaults> defaults, QObject* parent)
    : QObject(parent), engine_(engine), center_(std::move(center)), defaults_(std::move(defaults)) {
    // The switch is on when no value has been stored.
    isEnabled_ = defaults_->contains(kEnabledKey) ? defaults_->boolForKey(kEnabledKey) : true;
    isApplicationActive_ = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    events_ = std::make_unique<StreamFollower<EngineEvent>>(this, engine_.events(),
                                                             [this](EngineEvent event) { enqueue(std::move(event)); });
    // Queued, so the first status read runs after the constructor returns, once the event loop
    // reaches it.
    QMetaObject::invokeMethod(this, [this] { refreshStatus(); }, Qt::QueuedConnection);
}

// `alive_` is cleared first, so answers still in flight are ignored; then the event stream is
// dropped and the background tasks are asked to stop.
SyncNotifier::~SyncNotifier() {
    *alive_ = false;
    events_.reset();
    tasks_.requestStopAll();
}

void SyncNotifier::setApplicationActiveProvider(std::function<bool()> provider) { isApplicationActive_ = std::move(provider); }

void SyncNotifier::setOpenNotificationSettings(std::function<void()> open) { openNotificationSettings_ = std::move(open); }

void SyncNotifier::setEnabled(bool enabled) {
    // Each write is stored even when the value is unchanged, but `changed()` is emitted only on a
    // real change.
    defaults_->set(kEnabledKey, enabled);
    if (enabled == isEnabled_) return;
    isEnabled_ = enabled;
    logNotifier(LogLevel::info, "isEnabled", std::string("Sync notifications switched ") + (enabled ? "on" : "off") + " by the user",
        __LINE__);
    emit changed();
}

void SyncNotifier::setStatus(Status status) {
    if (status == status_) return;
    status_ = status;
    emit changed();
}

void SyncNotifier::refreshStatus(std::function<void()> done) {
    // The callback keeps its own reference to the flag, so the flag can still be read after the
    // notifier is gone.
    center_->authorizationStatus([this, alive = alive_, done = std::move(done)](int value) {
        if (!*alive) return;
        setStatus(statusFromPlatform(value));
        logNotifier(LogLevel::info, "refreshStatus()",
            "Notification authorization: " + std::to_string(value) + " (" + statusName(status_) + ")", __LINE__);
        if (done) done();
    });
}

void SyncNotifier::requestIfNeeded(std::function<void()> done) {
    refreshStatus([this, done = std::move(done)] {
        // There is no need to ask when the switch is off, the user has already answered, or a
        // request is already out; `done` is still called.
        if (!isEnabled_ || status_ != Status::notAsked || asking_) {
            if (done) done();
            return;
        }
        logNotifier(LogLevel::notice, "requestIfNeeded()", "Asking the desktop for notification permission", __LINE__);
        asking_ = true;
        center_->requestAuthorization([this, alive = alive_, done](bool granted, std::optional<std::string> error) {
            if (!*alive) return;
            asking_ = false;
            if (error) {
                logNotifier(LogLevel::error, "requestIfNeeded()", "Notification authorization failed: " + *error, __LINE__);
            } else {
                logNotifier(LogLevel::notice, "requestIfNeeded()",
                    std::string("Notification permission answered: ") + (granted ? "allowed" : "not allowed"), __LINE__);
            }
            // The status is read again so that `status_` reflects the answer before `done` runs.
            refreshStatus(done);
        });
    });
}

void SyncNotifier::notify(const RunRecord& run, std::function<void()> done) {
    // With no provider set, the app counts as inactive.
    const bool active = isApplicationActive_ ? isApplicationActive_() : false;
    const auto decision = decideAnnouncement(run, isEnabled_, status_, active);
    if (!decision.announcement) {
        logNotifier(LogLevel::debug, "notify(about:)", "No notification for run " + run.runID + ": " + decision.reason, __LINE__);
        if (done) done();
        return;
    }
    const auto& announcement = *decision.announcement;
    // The request is identified by the run ID and also carries it under "runID".
    NotificationCenter::Request request{run.runID, announcement.title, announcement.body, {{"runID", run.runID}},
                                        announcement.playsSound};
    // The run ID and the announcement are copied in because `run` is only a reference and may be
    // gone when the answer arrives.
    center_->add(request, [alive = alive_, runID = run.runID, announcement, done = std::move(done)](
                              std::optional<std::string> error) {
        if (!*alive) return;
        if (error) {
            logNotifier(LogLevel::error, "notify(about:)", "Could not post a notification for run " + runID + ": " + *error, __LINE__);
        } else {
            logNotifier(LogLevel::info, "notify(about:)",
                "Posted notification for run " + runID + ": " + announcement.title + ": " + announcement.body, __LINE__);
        }
        if (done) done();
    });
}

void SyncNotifier::postTest(std::function<void()> done) {
    refreshStatus([this, done = std::move(done)] {
        // A test needs only the allowed status; the user's switch is not consulted.
        if (status_ != Status::allowed) {
            logNotifier(LogLevel::notice, "postTest()", "Test notification not posted: status is " + statusName(status_), __LINE__);
            if (done) done();
            return;
        }
        // A random identifier gives each test a request of its own, and the runID is the fixed
        // "test".
        NotificationCenter::Request request{"test-" + UUID::random().uuidString(), "Pictavo test",
                                            "Notifications are working. Tap to open Activity.", {{"runID", "test"}}, false};
        center_->add(request, [alive = alive_, done](std::optional<std::string> error) {
            if (!*alive) return;
            if (error) {
                logNotifier(LogLevel::error, "postTest()", "Test notification failed: " + *error, __LINE__);
            } else {
                logNotifier(LogLevel::notice, "postTest()", "Test notification posted", __LINE__);
            }
            if (done) done();
        });
    });
}

void SyncNotifier::openSystemSettings() {
    logNotifier(LogLevel::info, "openSystemSettings()", "Opening the desktop settings at Notifications", __LINE__);
    if (openNotificationSettings_) openNotificationSettings_();
}

void SyncNotifier::enqueue(EngineEvent event) {
    pending_.push_back(std::move(event));
    pump();
}

void SyncNotifier::pump() {
    // Only one event is handled at a time; new arrivals wait until the current one calls its
    // completion.
    if (handling_ || pending_.empty()) return;
    handling_ = true;
    // The event is taken off the queue before handling, so an `enqueue` during `handle` only
    // appends.
    const EngineEvent event = std::move(pending_.front());
    pending_.pop_front();
    // The completion clears `handling_` and moves on to the next event; if a handler never calls
    // it, the queue stalls.
    handle(event, [this, alive = alive_] {
        if (!*alive) return;
        handling_ = false;
        pump();
    });
}

void SyncNotifier::handle(const EngineEvent& event, std::function<void()> done) {
    using E = EngineEvent;
    switch (event.caseOf()) {
        case E::Case::enabledChanged:
            // Only switching the engine on leads to a check; switching it off falls through to
            // `done`.
            if (event.getIf<E::EnabledChanged>()->isEnabled) return permissionCheck(std::move(done));
            break;
        case E::Case::camerasChanged:
            // A camera change asks only while the status is still unknown or notAsked.
            if (status_ == Status::unknown || status_ == Status::notAsked) return permissionCheck(std::move(done));
            break;
        // `notify` receives `done` and calls it itself, including when it decides not to post.
        case E::Case::runRecorded: return notify(event.getIf<E::RunRecorded>()->record, std::move(done));
        default: break;
    }
    // Every other event is finished at once.
    done();
}

// The check asks only when the store has at least one camera and the engine is enabled; the result
// returns to the main thread.
void SyncNotifier::permissionCheck(std::function<void()> done) {
    // The engine's switch is read off the main thread: the engine may be busy.
    tasks_.run<bool>(
        this,
        [&engine = engine_](std::stop_token) { return !engine.store()->cameras().empty() && engine.isEnabled(); },
        [this, done = std::move(done)](bool shouldAsk) {
            // With no cameras or the engine off, the event is finished without asking.
            if (!shouldAsk) return done();
            requestIfNeeded(done);
        });
}

}  // namespace tavo
