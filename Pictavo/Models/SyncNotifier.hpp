#pragma once

#include "Pictavo/Models/MainThread.hpp"
#include "Pictavo/PlatformNotificationCenter.hpp"
#include "TavoCore/RunRecord.hpp"
#include "TavoRuntime/UserDefaults.hpp"
#include "TavoService/EngineEvent.hpp"

#include <QObject>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tavo {

class SyncEngine;

// Tells the user through a desktop notification how each recorded run ended,
// keeps the user's switch ("Pictavo.notifyOnSync"), reads the notification
// authorization and posts a test notification. Main thread only; `changed()`
// follows every real change of `status` or `isEnabled`.
class SyncNotifier : public QObject {
    Q_OBJECT
public:
    enum class Status : std::uint8_t { unknown, notAsked, allowed, denied };

    SyncNotifier(SyncEngine& engine, std::shared_ptr<NotificationCenter> center,
                 std::shared_ptr<UserDefaults> defaults = UserDefaults::standard(), QObject* parent = nullptr);
    ~SyncNotifier() override;

    Status status() const { return status_; }
    bool isEnabled() const { return isEnabled_; }
    // Every write is stored; a change is logged.
    void setEnabled(bool enabled);

    // Each calls `done` (when given) on the main thread once finished.
    void refreshStatus(std::function<void()> done = {});
    void requestIfNeeded(std::function<void()> done = {});
    void notify(const RunRecord& run, std::function<void()> done = {});
    void postTest(std::function<void()> done = {});
    void openSystemSettings();

    // Seams the shell fills: whether the application is frontmost (default: the
    // Qt application state), and what opening the notification settings does
    // (default: nothing; the desktop has no common settings page for it).
    void setApplicationActiveProvider(std::function<bool()> provider);
    void setOpenNotificationSettings(std::function<void()> open);

signals:
    void changed();

private:
    void enqueue(EngineEvent event);
    void pump();
    void handle(const EngineEvent& event, std::function<void()> done);
    void permissionCheck(std::function<void()> done);
    void setStatus(Status status);

    SyncEngine& engine_;
    const std::shared_ptr<NotificationCenter> center_;
    const std::shared_ptr<UserDefaults> defaults_;
    Status status_ = Status::unknown;
    bool isEnabled_ = true;
    std::function<bool()> isApplicationActive_;
    std::function<void()> openNotificationSettings_;
    // Events wait here so each is handled completely before the next.
    std::deque<EngineEvent> pending_;
    bool handling_ = false;
    // A permission request is out: events handled meanwhile must not ask again.
    bool asking_ = false;
    // Cleared when the notifier goes, so late answers do nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    BackgroundTasks tasks_;
    std::unique_ptr<StreamFollower<EngineEvent>> events_;
};

// "unknown", "notAsked", "allowed", "denied".
std::string statusName(SyncNotifier::Status status);
// The platform's authorization value as a status.
SyncNotifier::Status statusFromPlatform(int value);

// Whether and how a recorded run is announced.
struct RunAnnouncement {
    std::string title;
    std::string body;
    bool playsSound = false;
};
// The announcement of a run, or why there is none (the text after
// "No notification for run <id>: ").
struct AnnouncementDecision {
    std::optional<RunAnnouncement> announcement;
    std::string reason;
};
AnnouncementDecision decideAnnouncement(const RunRecord& run, bool enabled, SyncNotifier::Status status,
                                        bool applicationActive);
// The body of an import or sync that finished.
std::string notificationRunSummary(const RunRecord& run);

}  // namespace tavo
