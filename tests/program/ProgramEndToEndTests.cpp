// The program as it ships, started as a child process: the bundle's pictavo
// with its plug-in, a private profile and keyring, the simulated camera on a
// loopback address of its own. Each case waits for what the program leaves
// behind: files in the destination, rows in its ledger, lines in its log.

#include "tests/program/ProgramHarness.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace tavo::program {
namespace {

namespace fs = std::filesystem;

// The composition root's line, once per engine built.
constexpr const char* kEngineBuilt = " camera(s) configured, destination ";

// The destination holds exactly the card's files, once each, byte for byte,
// and no partial file.
void expectFolderHoldsTheCard(const fs::path& folder, const std::map<std::string, std::string>& card) {
    std::map<std::string, std::string> byName;
    for (const auto& [path, bytes] : filesUnder(folder)) {
        const auto name = fs::path(path).filename().string();
        EXPECT_FALSE(byName.contains(name)) << name << " was imported twice";
        EXPECT_EQ(name.find(".pictavo-partial"), std::string::npos) << "a partial file was left: " << path;
        byName[name] = bytes;
    }
    ASSERT_EQ(byName.size(), card.size());
    for (const auto& [name, bytes] : card) {
        const auto found = byName.find(name);
        ASSERT_NE(found, byName.end()) << name << " was not imported";
        EXPECT_TRUE(found->second == bytes) << name << " differs from the card's file";
    }
}

// Connects a client to the running program's hand-over socket that says
// nothing; -1 (errno set) when the connect is refused. Without
// `waitForRoom`, a full queue refuses it at once (EAGAIN).
int connectIdleClient(const PrivateProfile& profile, bool waitForRoom = true) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, (profile.runtimeFolder() / "pictavo.socket").c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (waitForRoom ? 0 : SOCK_NONBLOCK), 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
}

// Waits until the screen shows something and stops changing.
bool waitForSettledScreen(const VirtualDisplay& display) {
    std::string previous;
    return waitUntil([&] {
        if (!display.showsSomething()) return false;
        auto now = display.screenBytes();
        const bool settled = now == previous;
        previous = std::move(now);
        return settled;
    });
}

TEST(ProgramEndToEnd, ImportsTheCardIntoTheFolderAndEndsCleanlyOnSigterm) {
    PrivateProfile profile("first-import");
    START_KEYRING_OR_SKIP(profile);
    SimulatedCamera camera(profile, {.files = 6});
    CAMERA_OR_SKIP(camera);
    const auto destination = profile.home() / "Imported";
    profile.registerCamera(camera, destination);

    RunningProgram program(profile, {"--auto-import=all"});
    ASSERT_TRUE(program.waitForLog("AUTO: import task finished")) << diagnostics(profile, program);
    EXPECT_EQ(program.logCount("AUTO: run "), 1) << diagnostics(profile, program);

    expectFolderHoldsTheCard(destination, camera.cardFiles());
    EXPECT_EQ(ledgerRecordCount(profile), 6);
    ASSERT_TRUE(waitUntil([&] { return !recordedRuns(profile).empty(); })) << diagnostics(profile, program);
    const auto runs = recordedRuns(profile);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].kind, "import");
    EXPECT_EQ(runs[0].outcome, "finished") << runs[0].error;
    EXPECT_EQ(runs[0].imported, 6);
    EXPECT_EQ(runs[0].failures, 0);

    // SIGTERM quits through the delegate: the engine is torn down first and
    // the file log flushed, then the program exits 0.
    EXPECT_EQ(program.terminate(), 0) << diagnostics(profile, program);
    const auto log = profile.logText();
    EXPECT_NE(log.find("Quit requested; tearing the engine down first"), std::string::npos) << log;
    EXPECT_NE(log.find("Teardown complete in "), std::string::npos) << log;
    EXPECT_NE(log.find("Engine torn down in "), std::string::npos) << log;
}

// Imports the camera's card once with the launch automation and quits.
void importOnce(const PrivateProfile& profile) {
    RunningProgram program(profile, {"--auto-import=all"});
    ASSERT_TRUE(program.waitForLog("AUTO: import task finished")) << diagnostics(profile, program);
    ASSERT_EQ(program.terminate(), 0) << diagnostics(profile, program);
}

// Waits until the ledger's run history holds `count` runs and answers the last.
std::optional<RecordedRun> waitForRun(const PrivateProfile& profile, std::size_t count) {
    if (!waitUntil([&] { return recordedRuns(profile).size() >= count; })) return std::nullopt;
    return recordedRuns(profile).back();
}

TEST(ProgramEndToEnd, AStartOnAnUnchangedCardSyncsNothingAndALaterStartSyncsTheNewFiles) {
    PrivateProfile profile("sync-again");
    START_KEYRING_OR_SKIP(profile);
    SimulatedCamera camera(profile, {.files = 4});
    CAMERA_OR_SKIP(camera);
    const auto destination = profile.home() / "Imported";
    profile.registerCamera(camera, destination);
    importOnce(profile);
    if (HasFatalFailure()) return;
    const auto firstImport = filesUnder(destination);

    RunningProgram program(profile, {"--auto-sync"});
    const auto nothingNew = waitForRun(profile, 2);
    ASSERT_TRUE(nothingNew) << diagnostics(profile, program);
    EXPECT_EQ(nothingNew->kind, "sync");
    EXPECT_EQ(nothingNew->outcome, "finished") << nothingNew->error;
    EXPECT_EQ(nothingNew->imported, 0);
    EXPECT_EQ(filesUnder(destination), firstImport) << "nothing was written again";

    // Two new shots on the card; the program is started again meanwhile: the
    // running one takes the request, the second process ends at once.
    camera.restart({.files = 6});
    ASSERT_TRUE(camera.unavailable().empty()) << camera.unavailable();
    RunningProgram again(profile, {"--auto-sync"});
    EXPECT_EQ(again.waitForExit(), 0) << again.output();
    const auto twoNew = waitForRun(profile, 3);
    ASSERT_TRUE(twoNew) << diagnostics(profile, program);
    EXPECT_EQ(twoNew->kind, "sync");
    EXPECT_EQ(twoNew->outcome, "finished") << twoNew->error;
    EXPECT_EQ(twoNew->imported, 2);
    expectFolderHoldsTheCard(destination, camera.cardFiles());
    EXPECT_EQ(ledgerRecordCount(profile), 6);
    EXPECT_EQ(program.logCount(kEngineBuilt), 2) << "the second start built no engine of its own";

    EXPECT_EQ(program.terminate(), 0) << diagnostics(profile, program);
}

TEST(ProgramEndToEnd, ACameraWhoseHostKeyChangedGetsNoPasswordAndTheFailureIsRecorded) {
    PrivateProfile profile("host-key");
    START_KEYRING_OR_SKIP(profile);
    SimulatedCamera camera(profile, {.files = 2});
    CAMERA_OR_SKIP(camera);
    profile.registerCamera(camera, profile.home() / "Imported");
    importOnce(profile);
    if (HasFatalFailure()) return;

    // Another machine answers at the camera's address with another key.
    camera.restart({.files = 2, .changeHostKey = true});
    ASSERT_TRUE(camera.unavailable().empty()) << camera.unavailable();
    const int passwordsBefore = camera.passwordsReceived();

    RunningProgram program(profile, {"--auto-sync"});
    const auto failed = waitForRun(profile, 2);
    ASSERT_TRUE(failed) << diagnostics(profile, program);
    EXPECT_EQ(failed->kind, "sync");
    EXPECT_EQ(failed->outcome, "failed");
    EXPECT_FALSE(failed->error.empty());
    EXPECT_EQ(failed->imported, 0);
    EXPECT_EQ(camera.passwordsReceived(), passwordsBefore) << "no password may reach a camera we do not trust";
    EXPECT_TRUE(program.running()) << diagnostics(profile, program);
    EXPECT_EQ(program.terminate(), 0) << diagnostics(profile, program);
}

TEST(ProgramEndToEnd, OneProgramPerUserAndALockLeftByADeadOneDoesNotBlock) {
    PrivateProfile profile("single-instance");
    profile.setDefault("Pictavo.fileLoggingEnabled", "true");
    profile.setDefault("Pictavo.welcomeDismissed", "true");

    RunningProgram first(profile, {});
    ASSERT_TRUE(first.waitForLog("Arguments: ")) << diagnostics(profile, first);

    RunningProgram second(profile, {"--show-activity"});
    EXPECT_EQ(second.waitForExit(), 0) << second.output();
    EXPECT_TRUE(first.waitForLog("Started again with arguments: --show-activity")) << diagnostics(profile, first);
    // Offscreen there is no tray, so launch opened Activity once already.
    EXPECT_TRUE(first.waitForLog("Opening window \"activity\"", 2)) << diagnostics(profile, first);
    EXPECT_EQ(first.logCount(kEngineBuilt), 1) << "one engine on the ledger";

    // A crash leaves the lock file and the socket behind; the next start runs.
    first.kill();
    RunningProgram next(profile, {});
    EXPECT_TRUE(next.waitForLog(kEngineBuilt, 2)) << diagnostics(profile, next);
    EXPECT_TRUE(next.waitForLog("Arguments: ", 2)) << diagnostics(profile, next);
    EXPECT_EQ(next.terminate(), 0) << diagnostics(profile, next);
}

// A start from cron, su or ssh shares the profile (HOME and the XDG folders)
// but gets a runtime folder of its own, where the running program's socket is
// not: it may not run a second engine on the ledger, and says who does.
TEST(ProgramEndToEnd, OneEnginePerProfileWhateverTheRuntimeFolder) {
    PrivateProfile profile("one-engine-per-profile");
    START_KEYRING_OR_SKIP(profile);
    SimulatedCamera camera(profile, {.files = 6});
    CAMERA_OR_SKIP(camera);
    const auto destination = profile.home() / "Imported";
    profile.registerCamera(camera, destination);

    RunningProgram first(profile, {"--auto-import=all"});
    ASSERT_TRUE(first.waitForLog(kEngineBuilt)) << diagnostics(profile, first);

    RunningProgram second(profile, OtherRuntimeFolder{"other-run"}, {"--auto-import=all"});
    EXPECT_EQ(second.waitForExit(), 1) << second.output() << diagnostics(profile, first);
    const std::string said = second.output();
    // The holder's process id, as the lock beside the ledger names it.
    std::ifstream lock(profile.appFolder() / "pictavo.lock");
    std::string holder;
    std::getline(lock, holder);
    ASSERT_FALSE(holder.empty());
    EXPECT_NE(said.find("pictavo: Pictavo already runs for this profile (" + profile.appFolder().string() +
                        ") as process " + holder + "; not starting a second one"),
              std::string::npos)
        << said;

    ASSERT_TRUE(first.waitForLog("AUTO: import task finished")) << diagnostics(profile, first);
    EXPECT_EQ(first.logCount(kEngineBuilt), 1) << "one engine on the ledger";
    expectFolderHoldsTheCard(destination, camera.cardFiles());
    EXPECT_EQ(first.terminate(), 0) << diagnostics(profile, first);
}

// Clients that connect to the hand-over socket and say nothing (a hung or
// hostile process of the user's) never keep a later start from handing over.
TEST(ProgramEndToEnd, IdleClientsOnTheHandOverSocketDoNotKeepALaterStartOut) {
    PrivateProfile profile("idle-hand-over-clients");
    profile.setDefault("Pictavo.fileLoggingEnabled", "true");
    profile.setDefault("Pictavo.welcomeDismissed", "true");
    RunningProgram first(profile, {});
    ASSERT_TRUE(first.waitForLog("Arguments: ")) << diagnostics(profile, first);

    std::vector<int> idle;
    for (int i = 0; i < 32; ++i) {
        const int fd = connectIdleClient(profile);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        idle.push_back(fd);
    }

    RunningProgram second(profile, {"--show-activity"});
    EXPECT_EQ(second.waitForExit(), 0) << second.output();
    EXPECT_TRUE(first.waitForLog("Started again with arguments: --show-activity")) << diagnostics(profile, first);
    for (const int fd : idle) ::close(fd);
    EXPECT_EQ(first.terminate(), 0) << diagnostics(profile, first);
}

// A start while the running program quits: the quitting one takes no launch
// (it could only run it against an engine that is going away) and says so;
// the new start waits for it to end and then runs its own import. A start
// from another runtime folder cannot reach the hand-over socket and reads that
// the program quits in the profile's lock: it waits the same way.
void expectAStartDuringASlowQuitToRunOnceTheQuitHasEnded(const std::string& name,
                                                         std::optional<OtherRuntimeFolder> startFrom) {
    PrivateProfile profile(name);
    START_KEYRING_OR_SKIP(profile);
    // The camera accepts connections and says nothing, so the first program's
    // quit waits on the host-key read it has under way.
    SimulatedCamera camera(profile, {.files = 4, .silent = true});
    CAMERA_OR_SKIP(camera);
    const auto destination = profile.home() / "Imported";
    profile.registerCamera(camera, destination);

    RunningProgram first(profile, {"--auto-import=all"});
    // What follows this line is the read of the camera's host key.
    ASSERT_TRUE(first.waitForLog(": SDK camera object built for ")) << diagnostics(profile, first);
    ASSERT_TRUE(waitUntil([&] { return camera.silentLinksHeld() >= 2; })) << diagnostics(profile, first);
    first.requestQuit();
    ASSERT_TRUE(first.waitForLog("Quit requested; tearing the engine down first")) << diagnostics(profile, first);

    auto second = startFrom ? std::make_unique<RunningProgram>(profile, *startFrom, std::vector<std::string>{"--auto-import=all"})
                            : std::make_unique<RunningProgram>(profile, std::vector<std::string>{"--auto-import=all"});
    const std::string waiting = "pictavo: Pictavo is quitting; starting once it has ended";
    ASSERT_TRUE(waitUntil([&] { return second->output().find(waiting) != std::string::npos || !second->running(); }))
        << second->output();
    ASSERT_TRUE(second->running()) << "the second start ended while the first quit: " << second->output()
                                   << diagnostics(profile, first);
    // Only a start in the same runtime folder reaches the socket.
    if (!startFrom) {
        EXPECT_TRUE(first.waitForLog("A later launch came while quitting")) << diagnostics(profile, first);
    }

    // The camera answers again; the quit ends, and the second start runs.
    camera.endSilence();
    EXPECT_EQ(first.waitForExit(), 0) << diagnostics(profile, first);
    ASSERT_TRUE(second->waitForLog("AUTO: import task finished")) << diagnostics(profile, *second);
    const auto run = waitForRun(profile, 1);
    ASSERT_TRUE(run) << diagnostics(profile, *second);
    EXPECT_EQ(run->kind, "import");
    EXPECT_EQ(run->outcome, "finished") << run->error;
    EXPECT_EQ(run->imported, 4);
    EXPECT_EQ(recordedRuns(profile).size(), 1u);
    expectFolderHoldsTheCard(destination, camera.cardFiles());
    EXPECT_EQ(second->logCount(kEngineBuilt), 2) << "the second start built its own engine, after the first";
    EXPECT_EQ(second->logCount("Started again with arguments: "), 0) << "the quitting program took no launch";
    EXPECT_EQ(second->terminate(), 0) << diagnostics(profile, *second);
}

TEST(ProgramEndToEnd, AStartDuringASlowQuitRunsItsImportOnceTheQuitHasEnded) {
    expectAStartDuringASlowQuitToRunOnceTheQuitHasEnded("start-during-quit", std::nullopt);
}

TEST(ProgramEndToEnd, AStartFromAnotherRuntimeFolderDuringASlowQuitRunsItsImportOnceTheQuitHasEnded) {
    expectAStartDuringASlowQuitToRunOnceTheQuitHasEnded("start-elsewhere-during-quit", OtherRuntimeFolder{"other-run"});
}

// A running program whose event loop is held up (busy, or out of descriptors)
// takes no connection: a start's line waits in the socket's queue. The start
// waits its whole patience for the answer (the program has no shorter
// setting), then says that the launch is handed over but not confirmed, and
// does not report it as refused: the program runs it once it gets to it.
TEST(ProgramEndToEnd, AStartWhoseLaunchTheBusyProgramHasNotConfirmedSaysSoAndTheProgramRunsItLater) {
    PrivateProfile profile("unconfirmed-hand-over");
    profile.setDefault("Pictavo.fileLoggingEnabled", "true");
    profile.setDefault("Pictavo.welcomeDismissed", "true");
    RunningProgram first(profile, {});
    ASSERT_TRUE(first.waitForLog("Arguments: ")) << diagnostics(profile, first);

    first.pause();
    RunningProgram second(profile, {"--show-activity"});
    EXPECT_EQ(second.waitForExit(), 0) << second.output() << diagnostics(profile, first);
    EXPECT_NE(second.output().find("pictavo: Pictavo is already running but busy; handed the launch arguments over "
                                   "to it, which has not confirmed them yet"),
              std::string::npos)
        << second.output();
    EXPECT_EQ(second.output().find("not starting"), std::string::npos) << second.output();

    first.resume();
    EXPECT_TRUE(first.waitForLog("Started again with arguments: --show-activity")) << diagnostics(profile, first);
    EXPECT_EQ(first.terminate(), 0) << diagnostics(profile, first);
}

// A held-up program whose socket's queue is full of idle clients takes no
// connection at all: the start's connect keeps the deadline of the whole
// hand-over, and having handed nothing over it says so. The program never
// runs that launch, also once it goes on.
TEST(ProgramEndToEnd, AStartThatCannotConnectInTimeHandsNothingOverAndSaysSo) {
    PrivateProfile profile("hand-over-queue-full");
    profile.setDefault("Pictavo.fileLoggingEnabled", "true");
    profile.setDefault("Pictavo.welcomeDismissed", "true");
    RunningProgram first(profile, {});
    ASSERT_TRUE(first.waitForLog("Arguments: ")) << diagnostics(profile, first);

    first.pause();
    std::vector<int> idle;
    int refused = 0;
    for (;;) {
        const int fd = connectIdleClient(profile, false);
        if (fd < 0) {
            refused = errno;
            break;
        }
        idle.push_back(fd);
    }
    ASSERT_EQ(refused, EAGAIN) << "the queue is full: " << std::strerror(refused);

    RunningProgram second(profile, {"--show-welcome"});
    EXPECT_EQ(second.waitForExit(), 1) << second.output() << diagnostics(profile, first);
    EXPECT_NE(second.output().find("pictavo: Pictavo is already running but does not answer; not starting a second one"),
              std::string::npos)
        << second.output();

    // Going on, the program gets the idle clients and then a later start's
    // launch; the one that never connected is not among them.
    first.resume();
    for (const int fd : idle) ::close(fd);
    RunningProgram third(profile, {"--show-activity"});
    EXPECT_EQ(third.waitForExit(), 0) << third.output() << diagnostics(profile, first);
    EXPECT_TRUE(first.waitForLog("Started again with arguments: --show-activity")) << diagnostics(profile, first);
    EXPECT_EQ(first.logCount("Started again with arguments: "), 1) << diagnostics(profile, first);
    EXPECT_EQ(first.terminate(), 0) << diagnostics(profile, first);
}

// Under a real X server with no system tray: the program opens Activity at
// launch; its screen after a first import is kept beside the other screenshots.
TEST(ProgramEndToEnd, WithoutATrayTheActivityWindowShowsTheFirstImport) {
    PrivateProfile profile("screenshot");
    START_KEYRING_OR_SKIP(profile);
    VirtualDisplay display(profile);
    if (!display.unavailable().empty()) GTEST_SKIP() << display.unavailable();
    SimulatedCamera camera(profile, {.files = 6});
    CAMERA_OR_SKIP(camera);
    const auto destination = profile.home() / "Imported";
    profile.registerCamera(camera, destination);

    RunningProgram program(profile, {"--auto-import=all"}, display.name());
    ASSERT_TRUE(program.waitForLog("AUTO: import task finished")) << diagnostics(profile, program);
    EXPECT_EQ(program.logCount("No system tray on this desktop; opening Activity"), 1) << diagnostics(profile, program);
    expectFolderHoldsTheCard(destination, camera.cardFiles());

    ASSERT_TRUE(waitForSettledScreen(display)) << "the Activity window was never drawn";
    EXPECT_TRUE(display.saveScreenshot(screenshotFolder() / "program-activity-after-first-import.png"));
    EXPECT_EQ(program.terminate(), 0) << diagnostics(profile, program);
}

// With a tray host on the bus the program lives in its tray item: no window
// opens by itself, and a click on the item opens the panel.
TEST(ProgramEndToEnd, WithATrayNoWindowOpensAndAClickOnTheItemOpensThePanel) {
    PrivateProfile profile("tray");
    START_KEYRING_OR_SKIP(profile);
    VirtualDisplay display(profile);
    if (!display.unavailable().empty()) GTEST_SKIP() << display.unavailable();
    TrayHost tray(profile);
    if (!tray.unavailable().empty()) GTEST_SKIP() << tray.unavailable();
    SimulatedCamera camera(profile, {.files = 4});
    CAMERA_OR_SKIP(camera);
    profile.registerCamera(camera, profile.home() / "Imported");

    RunningProgram program(profile, {"--auto-import=all"}, display.name());
    ASSERT_TRUE(tray.waitForItem()) << diagnostics(profile, program);
    ASSERT_TRUE(program.waitForLog("AUTO: import task finished")) << diagnostics(profile, program);
    EXPECT_EQ(program.logCount("No system tray on this desktop"), 0) << diagnostics(profile, program);
    EXPECT_FALSE(display.showsSomething()) << "no window opens by itself while the tray is there";

    ASSERT_TRUE(tray.clickItem());
    ASSERT_TRUE(waitForSettledScreen(display)) << "the panel never showed";
    EXPECT_TRUE(display.saveScreenshot(screenshotFolder() / "program-tray-panel.png"));
    EXPECT_EQ(program.terminate(), 0) << diagnostics(profile, program);
}


// A destination file that exists but cannot be read is no choice: with an
// import asked for at launch, nothing is imported anywhere (not into the photo
// library the program would use when none is chosen), the start-up note names
// the file, and the file keeps its bytes for the user's next choice.
TEST(ProgramEndToEnd, ADamagedDestinationFileImportsNothingAndIsNamedAtStart) {
    PrivateProfile profile("damaged-destination");
    START_KEYRING_OR_SKIP(profile);
    SimulatedCamera camera(profile, {.files = 3});
    CAMERA_OR_SKIP(camera);
    const auto destination = profile.home() / "Imported";
    profile.registerCamera(camera, destination);
    const std::string damaged = R"({"version": 1, "destination": {"kind": )";
    writeFile(profile.destinationFile(), damaged);

    RunningProgram program(profile, {"--auto-import=all"});
    ASSERT_TRUE(program.waitForLog("AUTO: import task finished")) << diagnostics(profile, program);
    const auto log = profile.logText();
    EXPECT_NE(log.find("Startup: Destination settings file unreadable: "), std::string::npos) << log;
    EXPECT_NE(log.find("The file " + profile.destinationFile().string() + " is damaged, so nothing is imported"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("AUTO: import failed: The destination settings file " + profile.destinationFile().string() +
                       " is damaged"),
              std::string::npos)
        << log;
    EXPECT_EQ(program.terminate(), 0) << diagnostics(profile, program);

    EXPECT_TRUE(filesUnder(destination).empty());
    if (fs::exists(profile.appFolder() / "Photos Library" / "Resources")) {
        EXPECT_TRUE(filesUnder(profile.appFolder() / "Photos Library" / "Resources").empty())
            << "something was imported into the photo library";
    }
    EXPECT_EQ(ledgerRecordCount(profile), 0);
    std::ifstream kept(profile.destinationFile(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), damaged);
}

// A ledger with damaged pages and an unreadable camera file are found when the
// program starts and named, each with its path, in the start-up notes.
TEST(ProgramEndToEnd, ADamagedLedgerAndCameraFileAreNamedAtStart) {
    PrivateProfile profile("damaged-ledger");
    START_KEYRING_OR_SKIP(profile);
    SimulatedCamera camera(profile, {.files = 4});
    CAMERA_OR_SKIP(camera);
    profile.registerCamera(camera, profile.home() / "Imported");
    {
        RunningProgram program(profile, {"--auto-import=all"});
        ASSERT_TRUE(program.waitForLog("AUTO: import task finished")) << diagnostics(profile, program);
        ASSERT_EQ(program.terminate(), 0) << diagnostics(profile, program);
    }
    ASSERT_GT(ledgerRecordCount(profile), 0);

    // Garbage over the records table's first page; the file's own first page stays.
    std::int64_t page = 0;
    std::int64_t pageSize = 0;
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(profile.ledgerFile().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        const auto scalar = [&](const char* sql) {
            sqlite3_stmt* statement = nullptr;
            std::int64_t value = 0;
            if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
                value = sqlite3_column_int64(statement, 0);
            }
            sqlite3_finalize(statement);
            return value;
        };
        sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        page = scalar("SELECT rootpage FROM sqlite_master WHERE name = 'records'");
        pageSize = scalar("PRAGMA page_size");
        sqlite3_close_v2(db);
    }
    ASSERT_GT(page, 1);
    {
        std::fstream bytes(profile.ledgerFile(), std::ios::in | std::ios::out | std::ios::binary);
        bytes.seekp((page - 1) * pageSize);
        const std::string garbage(static_cast<std::size_t>(pageSize), '\xAB');
        bytes.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    writeFile(profile.camerasFile(), "not json {");

    RunningProgram program(profile, {});
    ASSERT_TRUE(program.waitForLog("Startup: Camera settings file unreadable")) << diagnostics(profile, program);
    const auto log = profile.logText();
    EXPECT_NE(log.find("Startup: Ledger database unavailable, using memory only: "), std::string::npos) << log;
    EXPECT_NE(log.find("The import ledger " + profile.ledgerFile().string() + " could not be used"), std::string::npos)
        << log;
    EXPECT_NE(log.find("The file " + profile.camerasFile().string() + " is left as it is"), std::string::npos) << log;
    EXPECT_EQ(program.terminate(), 0) << diagnostics(profile, program);
    std::ifstream kept(profile.camerasFile(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "not json {");
}

// A camera on a link of its own, as on a LAN, has a neighbour entry with its
// MAC address: the presence check proves the answering address to be the
// camera's, and the camera that was just imported from is shown as ready
// (the tray row's "Ready"), not as "Offline".
TEST(ProgramEndToEnd, ACameraOnItsOwnLinkIsShownAsReadyAfterTheImport) {
    PrivateProfile profile("presence");
    START_KEYRING_OR_SKIP(profile);
    CameraLink link;
    if (!link.unavailable().empty()) GTEST_SKIP() << link.unavailable();
    SimulatedCamera camera(profile, link, {.files = 4});
    CAMERA_OR_SKIP(camera);
    profile.registerCamera(camera, profile.home() / "Imported");

    RunningProgram program(profile, link, {"--auto-import=all"});
    ASSERT_TRUE(program.waitForLog("AUTO: import task finished")) << diagnostics(profile, program);
    ASSERT_TRUE(program.waitForLog(": ready at " + camera.address() + " (was ")) << diagnostics(profile, program);
    EXPECT_EQ(program.logCount("nothing says whose address that is"), 0) << diagnostics(profile, program);
    const auto run = waitForRun(profile, 1);
    ASSERT_TRUE(run) << diagnostics(profile, program);
    EXPECT_EQ(run->imported, 4);
    EXPECT_EQ(program.terminate(), 0) << diagnostics(profile, program);
}

}  // namespace
}  // namespace tavo::program
