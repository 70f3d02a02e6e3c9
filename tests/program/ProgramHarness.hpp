#pragma once

// Process-level test support: runs the built program as it ships (the bundle's
// `pictavo`, plug-in loaded from the bundle) against the simulated camera, in
// a private profile, and waits for what it leaves behind.
//
//   PrivateProfile profile("first-import");       // HOME, XDG folders, runtime folder 0700
//   if (auto why = profile.startKeyring(); !why.empty()) GTEST_SKIP() << why;
//   SimulatedCamera camera(profile, {.files = 6});  // a generated card on 127.x.y.z:22
//   if (!camera.unavailable().empty()) GTEST_SKIP() << camera.unavailable();
//   profile.registerCamera(camera, destination);    // cameras.json, keyring, destination.json, defaults
//   RunningProgram program(profile, {"--auto-import=all"});
//   ASSERT_TRUE(program.waitForLog("AUTO: import task finished"));
//   EXPECT_EQ(recordedRuns(profile).back().imported, 6);
//   EXPECT_EQ(program.terminate(), 0);
//
// A case that needs the camera on a real link (a neighbour entry with its MAC,
// SSDP over multicast) makes a CameraLink and passes it to the camera and the
// program: SimulatedCamera camera(profile, link, {...}); RunningProgram
// program(profile, link, {...}).
//
// Everything a case makes lives under profile.root() (the keyring's files,
// the camera's state, the program's output "program-<n>.out" and its log in
// logFolder()), so a case can search all of it. The program is driven by its
// launch arguments ("--auto-import=all", "--auto-sync", "--show-activity"),
// as an unattended start would be. Cases that need what is missing here
// (gnome-keyring, port 22, Xvfb) skip with the reason.
//
// Every wait is for an event (a log line, a file, a row, an exit) with a
// generous deadline that only a hang reaches; nothing sleeps a fixed time.

#include "tests/support/Eventually.hpp"

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace camsim::testing {
class SimulatorProcess;
}

namespace tavo::program {

// Long enough for a loaded two-core machine running sanitized builds.
inline constexpr std::chrono::seconds kPatience{180};

// Checks `condition` again and again (short pauses between) until it holds;
// false when `deadline` passed first.
inline bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds deadline = kPatience) {
    return test_support::eventually(condition, deadline, std::chrono::milliseconds(50));
}

// The built programs.
std::filesystem::path programPath();    // <build>/Pictavo/bundle/Pictavo/Contents/Linux/pictavo
std::filesystem::path simulatorPath();  // vuva-camera-sim
std::filesystem::path profileToolPath();  // pictavo-profile

// Where screenshots of the program's windows go (beside the other screenshots).
std::filesystem::path screenshotFolder();

// A child process whose stdout and stderr go to files; killed when the
// object goes if it still runs.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                 const std::filesystem::path& outputFile, const std::string& input = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // The wait(2) status once it ended; none while it runs (reaps it).
    std::optional<int> status();
    // Waits for the end; none when the deadline passed first.
    std::optional<int> waitForExit(std::chrono::seconds deadline = kPatience);
    void signal(int signalNumber);
    // SIGKILL and reap.
    void kill();

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Runs a command to its end; answers its exit code (-1 when it did not exit
// normally) and fills `output` with what it printed (stdout and stderr).
int runToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& environment, std::string* output = nullptr,
             const std::string& input = {});

class SimulatedCamera;

// A private user profile: HOME, XDG config/data/cache folders and a runtime
// folder (0700) under one fresh temporary folder, optionally with a private
// session bus and an unlocked gnome-keyring. Removed when the object goes
// (kept when PICTAVO_KEEP_PROFILES is set, for a look after a failure).
class PrivateProfile {
public:
    explicit PrivateProfile(const std::string& name);
    ~PrivateProfile();
    PrivateProfile(const PrivateProfile&) = delete;
    PrivateProfile& operator=(const PrivateProfile&) = delete;

    // Starts a session bus and a gnome-keyring daemon with an unlocked login
    // collection for this profile. Answers why not when that is impossible
    // here (the test should skip), empty on success.
    std::string startKeyring();

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path home() const { return root_ / "home"; }
    std::filesystem::path configFolder() const { return root_ / "config"; }
    std::filesystem::path dataFolder() const { return root_ / "data"; }
    std::filesystem::path cacheFolder() const { return root_ / "cache"; }
    std::filesystem::path runtimeFolder() const { return root_ / "run"; }
    // The application's folder: cameras.json, destination.json, ledger.sqlite, Logs/.
    std::filesystem::path appFolder() const { return dataFolder() / "Pictavo"; }
    std::filesystem::path camerasFile() const { return appFolder() / "cameras.json"; }
    std::filesystem::path destinationFile() const { return appFolder() / "destination.json"; }
    std::filesystem::path ledgerFile() const { return appFolder() / "ledger.sqlite"; }
    std::filesystem::path defaultsFile() const { return configFolder() / "Pictavo" / "defaults.json"; }
    std::filesystem::path logFolder() const { return appFolder() / "Logs"; }

    // The environment of a process of this profile: the folders above, the
    // private bus when started, the offscreen Qt platform unless `display`
    // names an X display, and the sanitizer settings of this process.
    std::vector<std::string> environment(const std::optional<std::string>& display = std::nullopt) const;
    // The same with another runtime folder, as a start from cron, su or ssh
    // without a login session has: "<root>/<name>" (made, 0700).
    std::vector<std::string> environmentWithRuntimeFolder(const std::string& name) const;

    // Registers `camera` (its password into the keyring, its host key
    // trusted, or `trustedFingerprint` instead), chooses `destinationFolder`
    // (created) as the folder destination, switches the engine and file
    // logging on. Answers the camera's identifier; throws with the tool's
    // message when a store refused.
    std::string registerCamera(const SimulatedCamera& camera, const std::filesystem::path& destinationFolder,
                               const std::optional<std::string>& trustedFingerprint = std::nullopt);

    // Sets one key of the user defaults file (read by the program at start).
    void setDefault(const std::string& key, const std::string& jsonValue);

    // Every log file of the program, oldest first, as one text.
    std::string logText() const;

private:
    std::filesystem::path root_;
    std::unique_ptr<ChildProcess> bus_;
    std::unique_ptr<ChildProcess> keyring_;
    std::string busAddress_;
};

struct CameraSetup {
    // Generated files on the card (JPEG, RAW, HEIF, JPEG, MP4, ...), small ones.
    int files = 6;
    std::uint64_t fileSize = 48 * 1024;
    std::string password = "sim-camera-password";
    // Present the state folder's other host key (a camera that is not the trusted one).
    bool changeHostKey = false;
    // Close each link after this many bytes went out on it (0: never), as a
    // camera that goes away mid-transfer.
    std::uint64_t dropAfterBytes = 0;
    // Stop sending after this many bytes on a link, keeping it open (0:
    // never), as a camera whose transfer hangs mid-file.
    std::uint64_t stallAfterBytes = 0;
    // Accept SSH connections and never answer them, as a camera that hangs,
    // until endSilence(), which also closes the connections held so far.
    bool silent = false;
};

// A link as on a LAN: two network namespaces of their own, one for the
// program and one for the camera, joined by a veth pair, so that the camera
// has a neighbour-table entry with its own MAC address, as the presence check
// needs to take an answering address for the camera. Needs root; removed when
// the object goes.
class CameraLink {
public:
    CameraLink();
    ~CameraLink();
    CameraLink(const CameraLink&) = delete;
    CameraLink& operator=(const CameraLink&) = delete;

    // Why there is none (the caller should skip); empty when it is up.
    const std::string& unavailable() const { return unavailable_; }
    static std::string cameraAddress() { return "10.23.0.23"; }
    static std::string cameraMAC() { return "02:00:5E:10:00:23"; }
    // argv prefixes that run a command in the program's or the camera's namespace.
    std::vector<std::string> inProgramNamespace() const;
    std::vector<std::string> inCameraNamespace() const;

private:
    void remove();

    std::string programNamespace_;
    std::string cameraNamespace_;
    std::string unavailable_;
};

// vuva-camera-sim as a child process on a loopback address of its own, SSH on
// port 22 as real cameras have it, with its state (host keys, record of
// received passwords) in the profile; or, given a link, at the camera's end of
// it, answering SSDP there with its MAC address.
class SimulatedCamera {
public:
    SimulatedCamera(const PrivateProfile& profile, CameraSetup setup);
    SimulatedCamera(const PrivateProfile& profile, const CameraLink& link, CameraSetup setup);
    ~SimulatedCamera();

    // Why the camera could not start here (the test should skip); empty when it runs.
    const std::string& unavailable() const { return unavailable_; }

    // Ends it and starts it again on the same address and state (same host
    // keys) with `setup`: a card with more files, another key.
    void restart(CameraSetup setup);
    void stop();

    const std::string& address() const { return address_; }
    const std::string& fingerprint() const { return fingerprint_; }
    const CameraSetup& setup() const { return setup_; }
    std::string mac() const { return CameraLink::cameraMAC(); }
    std::string model() const { return "VCE-7M4"; }
    std::string user() const { return "admin"; }

    // The card as files: file name -> bytes (names are unique on a generated card).
    std::map<std::string, std::string> cardFiles() const;
    // Password logins the camera received, accepted or not.
    int passwordsReceived() const;
    // Connections held without a word (CameraSetup::silent).
    int silentLinksHeld() const;
    // A silent camera lets go of the connections it holds and answers from now on.
    void endSilence();

private:
    void start();
    std::filesystem::path silenceFile() const { return state_.parent_path() / "camera-silence"; }

    std::filesystem::path program_;
    std::filesystem::path state_;
    std::filesystem::path log_;
    std::vector<std::string> environment_;
    std::vector<std::string> launcher_;  // what runs the simulator in its namespace; empty: run it here
    CameraSetup setup_;
    std::string address_;
    std::string fingerprint_;
    std::string unavailable_;
    std::unique_ptr<camsim::testing::SimulatorProcess> simulator_;
};

// Names the runtime folder a program starts with, when not the profile's own
// (PrivateProfile::environmentWithRuntimeFolder).
struct OtherRuntimeFolder {
    std::string name;
};

// The program of the bundle, started in a profile. Its stdout and stderr go
// to "<profile>/program-<n>.out".
class RunningProgram {
public:
    RunningProgram(const PrivateProfile& profile, const std::vector<std::string>& arguments,
                   const std::optional<std::string>& display = std::nullopt);
    // The program at the other end of `link` from the camera.
    RunningProgram(const PrivateProfile& profile, const CameraLink& link, const std::vector<std::string>& arguments,
                   const std::optional<std::string>& display = std::nullopt);
    // Started on the profile from another runtime folder.
    RunningProgram(const PrivateProfile& profile, const OtherRuntimeFolder& runtime,
                   const std::vector<std::string>& arguments);
    ~RunningProgram();

    // Waits until the program's log holds `text` `times` times (counting from
    // the profile's first log line); false when it ended or the deadline passed.
    bool waitForLog(const std::string& text, int times = 1, std::chrono::seconds deadline = kPatience);
    // How often `text` occurs in the profile's log now.
    int logCount(const std::string& text) const;

    bool running() { return process_->running(); }
    // Stops it (SIGSTOP), as a program whose event loop is held up: it takes
    // no connection and answers nothing until resume() (SIGCONT).
    void pause() { process_->signal(SIGSTOP); }
    void resume() { process_->signal(SIGCONT); }
    // Sends SIGTERM and waits; answers the exit code, or -1 for a death by
    // signal or a hang past the deadline (then it is killed).
    int terminate(std::chrono::seconds deadline = kPatience);
    // Sends SIGTERM, as a quit, and returns at once.
    void requestQuit();
    // Waits for it to end by itself; the exit code, or -1 as above.
    int waitForExit(std::chrono::seconds deadline = kPatience);
    // Ends it at once (SIGKILL), as a crash or a power cut would.
    void kill() { process_->kill(); }
    // What it printed (stdout and stderr).
    std::string output() const;

private:
    const PrivateProfile& profile_;
    std::filesystem::path outputFile_;
    std::unique_ptr<ChildProcess> process_;
};

// Writes `bytes` to `file` (folders made as needed), replacing what was
// there: for stores written by hand, damaged ones too.
void writeFile(const std::filesystem::path& file, const std::string& bytes);

// Regular files under `folder` (recursively), hidden ones too: path relative
// to `folder` -> bytes.
std::map<std::string, std::string> filesUnder(const std::filesystem::path& folder);

// What the program recorded in its ledger (read through SQLite, read-only).
struct RecordedRun {
    std::string runID;
    std::string kind;
    std::string outcome;
    std::string error;
    int imported = 0;
    int alreadyRecorded = 0;
    int failures = 0;
};
std::vector<RecordedRun> recordedRuns(const PrivateProfile& profile);
// Rows of the import ledger (files recorded as imported or otherwise handled).
int ledgerRecordCount(const PrivateProfile& profile);

// An X server of its own (Xvfb) whose screen can be saved as a PNG.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const PrivateProfile& profile);
    ~VirtualDisplay();
    // Why there is none (the caller should skip); empty when it runs.
    const std::string& unavailable() const { return unavailable_; }
    // ":N"
    const std::string& name() const { return name_; }
    // Saves the whole screen as PNG; false when it could not.
    bool saveScreenshot(const std::filesystem::path& file) const;
    // The screen's pixels in a text form that changes when anything on it
    // does (empty when it cannot be read), and whether anything but the
    // black background is shown.
    std::string screenBytes() const;
    bool showsSomething() const;

private:
    std::filesystem::path frameBufferFolder_;
    std::string name_;
    std::string unavailable_;
    std::unique_ptr<ChildProcess> server_;
};

// A tray host stand-in on the profile's session bus (start the keyring, which
// starts the bus, first): Qt then shows the program's tray item, and a test
// clicks it through D-Bus.
class TrayHost {
public:
    explicit TrayHost(const PrivateProfile& profile);
    ~TrayHost();
    // Why there is none (the caller should skip); empty when it runs.
    const std::string& unavailable() const { return unavailable_; }
    // Waits until a tray item registered; false when none did in time.
    bool waitForItem(std::chrono::seconds deadline = kPatience);
    // Clicks the registered item (its Activate method), as a left click would.
    bool clickItem();

private:
    std::vector<std::string> environment_;
    std::filesystem::path output_;
    std::string item_;  // "<bus name> <object path>"
    std::string unavailable_;
    std::unique_ptr<ChildProcess> process_;
};

// What a failing case shows: the program's output and its log.
inline std::string diagnostics(const PrivateProfile& profile, RunningProgram& program) {
    return "\n--- program output ---\n" + program.output() + "\n--- log ---\n" + profile.logText();
}

}  // namespace tavo::program

// In a case: a profile with its keyring, or skip with the reason it cannot run here.
#define START_KEYRING_OR_SKIP(profile)                                   \
    do {                                                                 \
        if (const auto why = (profile).startKeyring(); !why.empty()) {   \
            GTEST_SKIP() << why;                                         \
        }                                                                \
    } while (false)

#define CAMERA_OR_SKIP(camera)                                           \
    do {                                                                 \
        if (!(camera).unavailable().empty()) GTEST_SKIP() << (camera).unavailable(); \
    } while (false)
