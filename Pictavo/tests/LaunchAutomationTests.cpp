// Launch automation against a real engine over fakes: which arguments start
// it, what it connects to, how it waits for the engine, and what it logs of
// the import it starts.

// First: the log capture declares a function named like a Qt keyword.
#include "tests/support/LogCapture.hpp"

#include "Pictavo/LaunchAutomation.hpp"

#include "ImportPipeline/ImportSelection.hpp"
#include "Pictavo/tests/support/AppTestSupport.hpp"
#include "TavoService/tests/EngineTestSupport.hpp"
#include "tests/support/TestValues.hpp"

#include <gtest/gtest.h>

namespace tavo {
namespace {

using testing::LogCapture;
using testing::processEventsUntil;

using Args = std::vector<std::string>;

// The table pins which argument lists give a request. Only exact flags count: --auto-connectx and
// --auto-syncx give none, and --dry-run or --deep-scan on their own start nothing. With two
// --auto-import= values the first one wins. An empty value after the equals sign is kept as an
// empty string, not as no value. --auto-sync sets sync unless an --auto-import is also given; then
// the import is kept and sync is false. The fourth field of R is sync.
TEST(LaunchAutomationParseTest, OnlyTheAutomationArgumentsStartIt) {
    struct Case {
        Args arguments;
        std::optional<LaunchAutomation::Request> expected;
    };
    using R = LaunchAutomation::Request;
    const std::vector<Case> cases = {
        {{"pictavo"}, std::nullopt},
        {{"pictavo", "--dry-run", "--deep-scan"}, std::nullopt},
        {{"pictavo", "--auto-connectx"}, std::nullopt},
        {{"pictavo", "--auto-connect"}, R{std::nullopt, false, false}},
        {{"pictavo", "--auto-connect", "--dry-run"}, R{std::nullopt, true, false}},
        {{"pictavo", "--auto-import="}, R{"", false, false}},
        {{"pictavo", "--auto-import=today", "--deep-scan"}, R{"today", false, true}},
        {{"pictavo", "--auto-import=first", "--auto-import=second"}, R{"first", false, false}},
        {{"pictavo", "--auto-sync"}, R{std::nullopt, false, false, true}},
        {{"pictavo", "--auto-sync", "--auto-connect"}, R{std::nullopt, false, false, true}},
        {{"pictavo", "--auto-sync", "--auto-import=all"}, R{"all", false, false, false}},
        {{"pictavo", "--auto-syncx"}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = LaunchAutomation::parse(c.arguments);
        // Presence is asserted first so the field checks never read an expectation that is absent;
        // the printed arguments name the failing row.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << ::testing::PrintToString(c.arguments);
        if (!parsed) continue;
        EXPECT_EQ(parsed->importValue, c.expected->importValue);
        EXPECT_EQ(parsed->dryRun, c.expected->dryRun);
        EXPECT_EQ(parsed->deepScan, c.expected->deepScan);
        EXPECT_EQ(parsed->sync, c.expected->sync) << ::testing::PrintToString(c.arguments);
    }
}

TEST(LaunchAutomationParseTest, TodayImportsFromTheStartOfTheDayAndAnythingElseEverything) {
    const auto calendar = Calendar::current();
    // A fixed moment, so lastDays(0, ...) gives the same selection whether the test or
    // importOptions computes it.
    ManualClock clock(Date{} + std::chrono::hours(24 * 365 * 30) + std::chrono::hours(15));
    SyncSettings settings;
    settings.includeVideos = false;
    settings.pairing = PairingPolicy::separate;

    // Only the exact lowercase "today" picks today: a capitalised "Today", an empty value and any
    // other word all pick everything, whatever dry run and deep scan are set to.
    for (const auto* value : {"Today", "", "yesterday"}) {
        const auto options = LaunchAutomation::importOptions({value, true, true}, settings, clock, calendar);
        EXPECT_EQ(options.selection, ImportSelection::everything()) << value;
    }
    // With both flags false, this shows that videos and pairing come from the settings, dry run
    // comes from the request, and planOnly stays false.
    const auto today = LaunchAutomation::importOptions({"today", false, false}, settings, clock, calendar);
    EXPECT_EQ(today.selection, ImportSelection::lastDays(0, clock, calendar));
    EXPECT_FALSE(today.includeVideos);
    EXPECT_EQ(today.pairing, PairingPolicy::separate);
    EXPECT_FALSE(today.dryRun);
    EXPECT_FALSE(today.planOnly);
}

// Stands in for the local network permission with three callbacks: whether it is granted, a
// request for it, and a description of its state. A request counts itself, sets the state to the
// text the log test expects, and calls done at once, so the run goes on without waiting.
struct PermissionRecorder {
    bool granted = true;
    std::string state = "granted";
    int requests = 0;
    LaunchAutomation::LocalNetwork seam() {
        return {[this] { return granted; },
                [this](std::function<void()> done) {
                    ++requests;
                    state = "undetermined(no local network detected)";
                    done();
                },
                [this] { return state; }};
    }
};

class LaunchAutomationTest : public ::testing::Test {
protected:
    // The engine starts enabled so the automation's wait for it ends at once; the two waiting
    // tests switch it off again before they run.
    LaunchAutomationTest() { fixture.engine->setEnabled(true); }

    // Runs the automation and waits for its end.
    void run(const Args& arguments) {
        bool done = false;
        // The completion callback sets done; processEventsUntil pumps the event loop until done is
        // set, and the assert fails the test if the wait gives up first.
        automation.run(*fixture.engine, permissions.seam(), arguments, [&] { done = true; });
        ASSERT_TRUE(processEventsUntil([&] { return done; }));
    }

    // Collects the entries logged under the app category as "LEVEL message". Each entry must come
    // from the run function, so a line logged from anywhere else fails the test.
    std::vector<std::string> autoLines() {
        std::vector<std::string> lines;
        for (const auto& e : log.entries("app")) {
            EXPECT_EQ(e.function, "run(engine:permissions:)");
            lines.push_back(e.level + " " + e.message);
        }
        return lines;
    }

    // Moves the clock on by one wait whenever the automation sleeps on it.
    void advanceWhileWaiting() {
        // Advances the clock by one 100 ms step, and only while something is sleeping on it.
        // Called inside processEventsUntil's predicate, so the automation's polling moves on as
        // events are processed.
        if (continuous->sleeperCount() > 0) continuous->advance(std::chrono::milliseconds(100));
    }

    LogCapture log;
    std::shared_ptr<ManualClock> continuous = std::make_shared<ManualClock>(Date{});
    // A test that imports sets this to script the events the engine's import run will yield.
    std::function<AsyncStream<ImportEvent>()> importRun;
    // The tuning comes from a lambda that is called at once and captures this. The factory
    // therefore reads importRun when an import starts, not when the fixture is built; importRun is
    // declared first, so it already exists.
    testing::EngineFixture fixture{nullptr, nullptr, nullptr, std::nullopt, [this] {
                                       SyncEngine::Tuning tuning;
                                       tuning.importRunFactory = [this](auto&&...) { return importRun(); };
                                       return tuning;
                                   }()};
    // The automation sleeps on the manual continuous clock, which tests move by hand, and reads
    // wall time from the system clock.
    LaunchAutomation automation{LaunchAutomation::Options{continuous, Clock::system(), [] { return Calendar::current(); }}};
    PermissionRecorder permissions;
};

TEST_F(LaunchAutomationTest, WithoutItsArgumentsNothingHappensAndNothingIsLogged) {
    fixture.registerCamera("Cam");
    run({"pictavo", "--dry-run", "--deep-scan"});
    // Without automation arguments, run still calls done, but it logs nothing and never asks for
    // the permission.
    EXPECT_TRUE(log.entries("app").empty());
    EXPECT_EQ(permissions.requests, 0);
}

TEST_F(LaunchAutomationTest, NoRegisteredCameraStops) {
    run({"pictavo", "--auto-connect"});
    EXPECT_EQ(autoLines(), (std::vector<std::string>{"INFO AUTO: launch arguments --auto-connect",
                                                     "WARNING AUTO: no camera configured; stopping"}));
}

TEST_F(LaunchAutomationTest, AutoConnectConnectsTheFirstCameraAndStaysConnected) {
    auto first = fixture.registerCamera("First");
    auto secondConfiguration = testing::makeCameraConfiguration("Second", "00:11:22:33:44:66");
    // The second camera gets a store entry and a source of its own. This lets the test check that
    // the first configured camera is the one connected and the second is left alone.
    fixture.store->add(ConfiguredCamera{secondConfiguration, {}, Date{}});
    auto second = std::make_shared<testing::FakeCameraSource>(secondConfiguration);
    fixture.provider->provide(secondConfiguration.id, second);
    run({"pictavo", "--auto-connect"});

    EXPECT_EQ(autoLines(), (std::vector<std::string>{"INFO AUTO: launch arguments --auto-connect",
                                                     "INFO AUTO: connected to First in 0 ms"}));
    EXPECT_NE(first->connectedEndpoint(), std::nullopt);
    EXPECT_EQ(second->connectedEndpoint(), std::nullopt);
    // A session still exists after done, so the run ends without disconnecting.
    EXPECT_NE(fixture.engine->session(first->configuration().id), nullptr) << "the automation never disconnects";
}

TEST_F(LaunchAutomationTest, LocalNetworkIsAskedForWhenNotGrantedAndTheRunGoesOn) {
    fixture.registerCamera("Cam");
    permissions.granted = false;
    // When the permission is not granted, the automation asks once, logs the state that results,
    // and still connects.
    run({"pictavo", "--auto-connect"});
    EXPECT_EQ(permissions.requests, 1);
    EXPECT_EQ(autoLines(), (std::vector<std::string>{"INFO AUTO: launch arguments --auto-connect",
                                                     "INFO AUTO: Local Network is undetermined(no local network detected)",
                                                     "INFO AUTO: connected to Cam in 0 ms"}));
}

TEST_F(LaunchAutomationTest, AFailedConnectionStops) {
    auto source = fixture.registerCamera("Cam");
    source->failConnect(CameraSourceError::authenticationFailed());
    run({"pictavo", "--auto-import=today"});
    const auto lines = autoLines();
    ASSERT_EQ(lines.size(), 2u);
    // Only the two ends of the error line are fixed; the middle is the error's own description.
    EXPECT_TRUE(lines[1].starts_with("ERROR AUTO: could not connect to Cam: ")) << lines[1];
    EXPECT_TRUE(lines[1].ends_with("; stopping")) << lines[1];
}

TEST_F(LaunchAutomationTest, AutoSyncGoesThroughTheEnginesSyncWhichRefusesAFirstImport) {
    auto source = fixture.registerCamera("Cam");
    run({"pictavo", "--auto-sync"});
    const auto lines = autoLines();
    ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
    EXPECT_TRUE(lines[1].starts_with("ERROR AUTO: could not sync Cam: ")) << lines[1];
    // The engine's sync refuses a camera that has never imported, so the run ends with an error.
    // The source was never connected, because connecting is left to the sync.
    EXPECT_EQ(source->connectedEndpoint(), std::nullopt) << "a sync connects by itself, the automation does not";
}

TEST_F(LaunchAutomationTest, TheWaitFindsAnEngineThatSwitchesOnLate) {
    fixture.registerCamera("Cam");
    fixture.engine->setEnabled(false);
    bool done = false;
    automation.run(*fixture.engine, permissions.seam(), {"pictavo", "--auto-connect"}, [&] { done = true; });
    // Twenty 100 ms waits pass with the engine off. Each step first waits until the automation is
    // sleeping on the clock, so the steps match its polling instead of running ahead of it.
    for (int step = 0; step < 20; ++step) {
        ASSERT_TRUE(continuous->waitForSleepers(1));
        continuous->advance(std::chrono::milliseconds(100));
    }
    fixture.engine->setEnabled(true);
    // The comma operator advances the clock when needed, then returns done as the predicate's
    // value.
    ASSERT_TRUE(processEventsUntil([&] { return advanceWhileWaiting(), done; }));
    EXPECT_EQ(autoLines().back(), "INFO AUTO: connected to Cam in 0 ms");
}

TEST_F(LaunchAutomationTest, AnEngineThatStaysOffEndsTheRunAfterAHundredWaits) {
    fixture.registerCamera("Cam");
    fixture.engine->setEnabled(false);
    bool done = false;
    automation.run(*fixture.engine, permissions.seam(), {"pictavo", "--auto-connect"}, [&] { done = true; });
    // advanceWhileWaiting keeps feeding waits until the automation gives up, and its last line
    // must be the warning that the engine stayed off.
    ASSERT_TRUE(processEventsUntil([&] { return advanceWhileWaiting(), done; }));
    EXPECT_EQ(autoLines().back(), "WARNING AUTO: the engine did not switch on; stopping");
}

TEST_F(LaunchAutomationTest, AnImportLogsItsOptionsAndItsReport) {
    fixture.registerCamera("Cam");
    // The scripted import yields a preparing event, then a finished report with three imported
    // assets, one warning and set counts, and then closes the stream; the report line must show
    // each count.
    importRun = [] {
        auto [stream, continuation] = AsyncStream<ImportEvent>::makeStream();
        ImportRunReport report("run-7", Date{});
        const auto group = testing::makeDayGroup(DayKey{2024, 5, 1});
        for (const auto* name : {"A.JPG", "B.JPG", "C.JPG"}) report.imported.push_back(testing::makeAsset(name, group));
        report.alreadyPresent = 1;
        report.alreadyRecorded = 12;
        report.excluded = 2;
        report.warnings.push_back(ImportWarning{UUID::random(), report.imported[0], "Probably a duplicate"});
        continuation.yield(ImportEvent::preparingDestination());
        continuation.yield(ImportEvent::finished(report));
        continuation.finish();
        return std::move(stream);
    };
    run({"pictavo", "--auto-import=everything", "--dry-run", "--deep-scan"});
    const auto lines = autoLines();
    // Five lines: the arguments, a line that is not checked, the import line, the report and the
    // task end.
    ASSERT_EQ(lines.size(), 5u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "INFO AUTO: launch arguments --auto-import=everything --dry-run --deep-scan");
    EXPECT_EQ(lines[2], "INFO AUTO: importing everything from Cam to Test Destination (dry run) (deep scan)");
    // "(dry run)" follows the imported count because the request was a dry run; the warning count
    // matches the one entry in the report's warnings.
    EXPECT_EQ(lines[3],
              "NOTICE AUTO: run run-7 finished: 3 imported (dry run), 1 already present, 12 previously recorded, "
              "2 excluded, 1 warning(s), 0 failure(s)");
    EXPECT_EQ(lines[4], "INFO AUTO: import task finished");
}

TEST_F(LaunchAutomationTest, AFailedImportIsLoggedAndTheTaskStillFinishes) {
    fixture.registerCamera("Cam");
    importRun = [] {
        auto [stream, continuation] = AsyncStream<ImportEvent>::makeStream();
        // The stream ends with an exception and no events. Its message is logged after "import
        // failed:", and the task end line still follows it.
        continuation.finish(std::make_exception_ptr(std::runtime_error("The card could not be read")));
        return std::move(stream);
    };
    run({"pictavo", "--auto-import="});
    const auto lines = autoLines();
    // ASSERT_GE keeps the indexing from the end of the list in range.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "ERROR AUTO: import failed: The card could not be read");
    EXPECT_EQ(lines.back(), "INFO AUTO: import task finished");
}

}  // namespace
}  // namespace tavo
