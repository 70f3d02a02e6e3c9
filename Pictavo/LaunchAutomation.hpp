#pragma once

// Connects to the first registered camera, and optionally imports from it,
// without any user action, driven by launch arguments:
//   --auto-connect          connect and stay connected
//   --auto-import=<value>   connect, then import ("today": from the start of
//                           today; any other value, also empty: everything)
//   --dry-run, --deep-scan  options of that import
//   --auto-sync             start a sync, as the camera's Sync action does: it
//                           opens and closes its own session, imports what is
//                           new and is recorded like any sync (ignored when
//                           --auto-import= is given)
// Every step is logged with the prefix "AUTO: ". Nothing happens (and nothing
// is logged) without --auto-connect, --auto-import= or --auto-sync.

#include "ImportPipeline/ImportRunOptions.hpp"
#include "Pictavo/Models/MainThread.hpp"
#include "TavoRuntime/Calendar.hpp"
#include "TavoRuntime/Clock.hpp"
#include "TavoService/SyncSettings.hpp"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavo {

class SyncEngine;

// The launch arguments after the program's own name, separated by spaces, as
// the log shows them.
std::string argumentsAfterProgram(const std::vector<std::string>& arguments);

struct LaunchAutomationOptions {
    // Elapsed times and the wait for the engine (default: the continuous clock).
    std::shared_ptr<Clock> continuousClock;
    // "Today" of --auto-import=today.
    std::shared_ptr<Clock> clock = Clock::system();
    std::function<Calendar()> calendar = [] { return Calendar::current(); };
};

class LaunchAutomation : public QObject {
    Q_OBJECT
public:
    // What the automation needs of the Local Network permission model.
    struct LocalNetwork {
        std::function<bool()> isGranted;
        // Asks for access; `done` runs on the main thread once the answer is in.
        std::function<void(std::function<void()> done)> request;
        // The state's text form: its case name, with the reason where it has one.
        std::function<std::string()> stateText;
    };

    // What the launch arguments ask for.
    struct Request {
        // The value after the first "--auto-import=", when there is one.
        std::optional<std::string> importValue;
        bool dryRun = false;
        bool deepScan = false;
        // "--auto-sync" without "--auto-import=".
        bool sync = false;
    };

    using Options = LaunchAutomationOptions;

    explicit LaunchAutomation(Options options = {}, QObject* parent = nullptr);
    ~LaunchAutomation() override;

    // None when none of "--auto-connect", "--auto-import=" and "--auto-sync" is present.
    // `arguments` includes the program path first (it never matches).
    static std::optional<Request> parse(const std::vector<std::string>& arguments);

    // The options of the import for that request and camera.
    static ImportRunOptions importOptions(const Request& request, const SyncSettings& settings, const Clock& clock,
                                          const Calendar& calendar);

    // Runs the automation once; `done` runs on the main thread when it has
    // ended, whatever the outcome. Blocking engine calls run on a worker.
    void run(SyncEngine& engine, LocalNetwork permissions, std::vector<std::string> arguments,
             std::function<void()> done = {});

private:
    Options options_;
    BackgroundTasks tasks_;
};

}  // namespace tavo
