#pragma once

// The software-update service as the update model sees it: started once,
// an automatic-check setting it keeps itself, a user-initiated check with its
// own user interface, and two questions to its delegate.

#include <functional>

namespace tavo {

class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    // An update is ready and the updater is about to install it and restart
    // the application. Answer true to postpone; the delegate then calls
    // `install` exactly once when it is safe. Any thread.
    virtual bool shouldPostponeRelaunch(std::function<void()> install) = 0;
    // An update check ended with an error of this code. Any thread.
    virtual void updaterDidAbort(int code) = 0;
};

class Updater {
public:
    virtual ~Updater() = default;

    // Starts the updater, with `delegate` (which outlives it) answering its
    // questions. Throws std::exception with a user-facing text when it cannot start.
    virtual void start(UpdaterDelegate& delegate) = 0;

    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool enabled) = 0;
    // `handler` gets each new value of the setting, from any thread.
    virtual void observeAutomaticChecks(std::function<void(bool)> handler) = 0;

    // False while a check runs.
    virtual bool canCheckForUpdates() const = 0;
    // A check the user asked for; its progress and result show in the updater's own interface.
    virtual void checkForUpdates() = 0;
};

}  // namespace tavo
