/*
 * Turns the launch arguments into a Request and carries it out once against the first configured
 * camera. run() parses, logs the arguments, picks the camera, asks for Local Network access when
 * it is not yet granted, then hands connectAndImport to a background task. connectAndImport polls
 * until the engine is on, then either starts a sync or connects and, for --auto-import=, runs one
 * import and logs its finished report. Every early stop and every failure is caught and logged,
 * and `done` is called on every path out of run(), including the ones that do nothing.
 */
#include "Pictavo/LaunchAutomation.hpp"

#include "ImportPipeline/ImportEvent.hpp"
#include "ImportPipeline/ImportSelection.hpp"
#include "Pictavo/PictavoLog.hpp"
#include "TavoLogging/AppLogger.hpp"
#include "TavoLogging/Duration.hpp"
#include "TavoService/ContinuousClock.hpp"
#include "TavoService/SyncEngine.hpp"

#include <fmt/format.h>

#include <chrono>
#include <string_view>

namespace tavo {
namespace {

// The function name written with every log entry of this file.
constexpr const char* function = "run(engine:permissions:)";
constexpr std::string_view importPrefix = "--auto-import=";
// 100 waits of 100 ms: the engine gets up to about ten seconds to switch on.
constexpr int engineWaits = 100;
constexpr auto engineWaitStep = std::chrono::milliseconds(100);

bool contains(const std::vector<std::string>& arguments, std::string_view wanted) {
    for (const auto& argument : arguments) {
        if (argument == wanted) return true;
    }
    return false;
}

// The blocking part: wait for the engine, then start a sync, or connect and import.
void connectAndImport(SyncEngine& engine, const ConfiguredCamera& camera, const LaunchAutomation::Request& request,
                      const LaunchAutomation::Options& options, std::stop_token stop) {
    const auto& name = camera.configuration.displayName;
    auto& continuous = *options.continuousClock;

    // The engine is checked before each sleep, so an engine that is already on costs no wait; a
    // stop request returns without logging.
    for (int waits = 0; !engine.isEnabled() && waits < engineWaits; ++waits) {
        if (stop.stop_requested()) return;
        continuous.sleepFor(engineWaitStep, stop);
    }
    // Reached after the last wait, or at once when the engine was on from the start.
    if (!engine.isEnabled()) {
        TAVO_LOG_WARNING(appLog(), function, "AUTO: the engine did not switch on; stopping");
        return;
    }

    // The sync path returns as soon as the sync is started; it does not wait for the sync to end.
    if (request.sync) {
        // The sync locates and connects by itself; its end is the engine's to log and record.
        try {
            engine.startSync(camera.id());
        } catch (const std::exception& error) {
            TAVO_LOG_ERROR(appLog(), function, fmt::format("AUTO: could not sync {}: {}; stopping", name, error.what()));
            return;
        }
        TAVO_LOG_INFO(appLog(), function, fmt::format("AUTO: sync of {} started", name));
        return;
    }

    // Taken just before connect, so the logged time covers the connect alone.
    const auto started = continuous.now();
    try {
        engine.connect(camera.id(), stop);
    } catch (const std::exception& error) {
        TAVO_LOG_ERROR(appLog(), function, fmt::format("AUTO: could not connect to {}: {}; stopping", name, error.what()));
        return;
    }
    TAVO_LOG_INFO(appLog(), function,
                  fmt::format("AUTO: connected to {} in {}", name, logDescription(continuous.now() - started)));

    // Plain --auto-connect ends here and leaves the session open.
    if (!request.importValue) return;
    // The camera's own sync settings supply the video and pairing choices.
    const auto runOptions = LaunchAutomation::importOptions(request, camera.sync, *options.clock, options.calendar());
    TAVO_LOG_INFO(appLog(), function,
                  fmt::format("AUTO: importing {} from {} to {}{}{}", *request.importValue, name,
                              engine.currentDestination()->displayName(), request.dryRun ? " (dry run)" : "",
                              request.deepScan ? " (deep scan)" : ""));
    try {
        auto events = engine.runImport(camera.id(), runOptions, RunRecord::Kind::import);
        // Only Finished events are logged; every other event is skipped. The loop ends when next()
        // yields nothing.
        while (auto event = events.next(stop)) {
            const auto* finished = event->getIf<ImportEvent::Finished>();
            if (finished == nullptr) continue;
            const auto& report = finished->report;
            TAVO_LOG_NOTICE(appLog(), function,
                            fmt::format("AUTO: run {} finished: {} imported{}, {} already present, {} previously "
                                        "recorded, {} excluded, {} warning(s), {} failure(s)",
                                        report.runID(), report.imported.size(), request.dryRun ? " (dry run)" : "",
                                        report.alreadyPresent, report.alreadyRecorded, report.excluded,
                                        report.warnings.size(), report.failures.size()));
        }
    } catch (const std::exception& error) {
        TAVO_LOG_ERROR(appLog(), function, fmt::format("AUTO: import failed: {}", error.what()));
    }
    // Logged whether the import ended normally or with an error.
    TAVO_LOG_INFO(appLog(), function, "AUTO: import task finished");
}

}  // namespace

// Index 0, the program path, is skipped: {"/app", "--auto-import=today", "--dry-run"} gives
// "--auto-import=today --dry-run", and a list of zero or one entries gives "".
std::string argumentsAfterProgram(const std::vector<std::string>& arguments) {
    std::string joined;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (i > 1) joined += ' ';
        joined += arguments[i];
    }
    return joined;
}

// A caller may pass empty members, the clock and calendar included; each is filled with its
// default here.
LaunchAutomation::LaunchAutomation(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {
    if (!options_.continuousClock) options_.continuousClock = ContinuousClock::shared();
    if (!options_.clock) options_.clock = Clock::system();
    if (!options_.calendar) options_.calendar = [] { return Calendar::current(); };
}

LaunchAutomation::~LaunchAutomation() = default;

// The first argument starting with "--auto-import=" wins, and its value may be empty:
// "--auto-import=" gives importValue "".
std::optional<LaunchAutomation::Request> LaunchAutomation::parse(const std::vector<std::string>& arguments) {
    Request request;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i].starts_with(importPrefix)) {
            request.importValue = arguments[i].substr(importPrefix.size());
            break;
        }
    }
    // Example: {"app", "--auto-sync", "--auto-import=today"} gives importValue "today" with sync
    // false.
    request.sync = !request.importValue && contains(arguments, "--auto-sync");
    if (!request.importValue && !request.sync && !contains(arguments, "--auto-connect")) return std::nullopt;
    // These flags are read for every request, but only the import uses them.
    request.dryRun = contains(arguments, "--dry-run");
    request.deepScan = contains(arguments, "--deep-scan");
    return request;
}

ImportRunOptions LaunchAutomation::importOptions(const Request& request, const SyncSettings& settings, const Clock& clock,
                                                 const Calendar& calendar) {
    ImportRunOptions options;
    // Only the exact text "today" narrows the selection, to today (zero past days); "", "Today" or
    // any other value imports everything.
    options.selection = request.importValue == std::optional<std::string>("today")
                            ? ImportSelection::lastDays(0, clock, calendar)
                            : ImportSelection::everything();
    options.includeVideos = settings.includeVideos;
    options.pairing = settings.pairing;
    options.deepScan = request.deepScan;
    options.dryRun = request.dryRun;
    // Set to false so the import is a real run, or a dry run when --dry-run is given, never a plan
    // alone.
    options.planOnly = false;
    return options;
}

void LaunchAutomation::run(SyncEngine& engine, LocalNetwork permissions, std::vector<std::string> arguments,
                           std::function<void()> done) {
    // `done` may be empty; finish then does nothing.
    auto finish = [done] {
        if (done) done();
    };
    const auto request = parse(arguments);
    // Without a request nothing is logged, not even the arguments.
    if (!request) return finish();
    TAVO_LOG_INFO(appLog(), function, fmt::format("AUTO: launch arguments {}", argumentsAfterProgram(arguments)));

    const auto cameras = engine.store()->cameras();
    if (cameras.empty()) {
        TAVO_LOG_WARNING(appLog(), function, "AUTO: no camera configured; stopping");
        return finish();
    }
    // Only the first camera of the store is used; any others are ignored.
    const auto camera = cameras.front();

    // The engine is captured by reference, so it must outlive the background task.
    auto proceed = [this, &engine, camera, request = *request, finish] {
        tasks_.run<bool>(
            this,
            [&engine, camera, request, options = options_](std::stop_token stop) {
                try {
                    connectAndImport(engine, camera, request, options, stop);
                } catch (const std::exception& error) {
                    TAVO_LOG_ERROR(appLog(), function, fmt::format("AUTO: stopped: {}", error.what()));
                }
                // The result value is unused; the completion only calls finish.
                return true;
            },
            [finish](bool) { finish(); });
    };

    // Access counts as granted only when isGranted exists and returns true. Without a request
    // function the automation goes ahead at once, and after an answer it goes ahead whatever that
    // answer was, leaving any refusal to surface as a connect failure.
    const bool granted = permissions.isGranted && permissions.isGranted();
    if (granted || !permissions.request) return proceed();
    permissions.request([permissions, proceed] {
        TAVO_LOG_INFO(appLog(), function,
                      fmt::format("AUTO: Local Network is {}", permissions.stateText ? permissions.stateText() : "unknown"));
        proceed();
    });
}

}  // namespace tavo
