/*
 * Starts and controls the processes an end-to-end test of the desktop program needs, each kept
 * apart from the user's own session. A private profile gives every child its own home, XDG
 * folders, optional private session bus and keyring, and a defaults file written before the
 * program starts. An optional camera link puts the program and a simulated camera in two network
 * namespaces joined by a veth pair. Children are forked with a parent-death kill signal, and their
 * output is appended to files under the profile root, which helpers poll alongside log text, the
 * ledger database, the Xvfb frame buffer and the tray host's output. Several fixtures record a
 * reason in unavailable_ instead of throwing when they cannot set up, so a test can skip.
 */
#include "tests/program/ProgramHarness.hpp"

#include "tools/camera-sim/testing/SimulatorProcess.hpp"

#include <QImage>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tavo::program {
namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

// Reads the whole file as raw bytes; a missing or unreadable file gives an empty string, because
// the stream then yields no characters.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Counts non-overlapping matches: each search resumes after the end of the previous match, so "aa"
// in "aaaa" counts 2, not 3. An empty needle would match at every position, so it counts 0.
int countOf(const std::string& haystack, const std::string& needle) {
    if (needle.empty()) return 0;
    int count = 0;
    for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + needle.size())) ++count;
    return count;
}

// argv and envp for exec, kept alive by the vectors they point into.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    // The pointers alias the strings' own buffers, so the string vector must outlive the result
    // and must not be resized. The trailing null ends the list, as execve requires.
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// fork + exec with the child tied to this process's life. `stdinFd`,
// `stdoutFd` become the child's 0 and 1 (and 2); -1 leaves /dev/null.
pid_t spawn(std::vector<std::string> argv, std::vector<std::string> environment, int stdinFd, int stdoutFd) {
    // Both lists are built before the fork, so the child does no allocation between fork and exec.
    auto args = pointers(argv);
    auto envp = pointers(environment);
    // Taken before the fork so the child can tell whether the parent already died before the death
    // signal was armed.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    // The parent gets the child's pid, or -1 when fork failed; only the child goes past this line.
    if (pid != 0) return pid;
    // The child: only async-signal-safe calls until exec.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent exited between fork and prctl, the death signal would never fire, so the child
    // quits at once with 127.
    if (::getppid() != parent) ::_exit(127);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(stdinFd >= 0 ? stdinFd : null, 0);
    ::dup2(stdoutFd >= 0 ? stdoutFd : null, 1);
    ::dup2(stdoutFd >= 0 ? stdoutFd : null, 2);
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
}

// The first program of that name on PATH, or the name when none.
std::string onPath(const std::string& name) {
    // Without PATH, the standard bin folders are searched.
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const fs::path candidate = fs::path(folder) / name;
        // Only executable entries count. When none match, the bare name comes back, so a caller's
        // later access check fails and reports the tool as missing.
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return name;
}

int exitCodeOf(std::optional<int> status) {
    // A child that ended by a signal, or one with no status yet, yields -1, which no real exit
    // code (0 to 255) can equal.
    if (!status || !WIFEXITED(*status)) return -1;
    return WEXITSTATUS(*status);
}

}  // namespace

// These paths are fixed at build time by compile definitions.
fs::path programPath() { return PICTAVO_PROGRAM_PATH; }
fs::path simulatorPath() { return VUVA_CAMERA_SIM_PATH; }
fs::path profileToolPath() { return PICTAVO_PROFILE_TOOL_PATH; }
fs::path screenshotFolder() { return PICTAVO_SCREENSHOT_DIR; }

// ---- ChildProcess -----------------------------------------------------------

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                           const fs::path& outputFile, const std::string& input) {
    // O_APPEND lets several children share one output file. O_CLOEXEC keeps this descriptor out of
    // other children, because dup2 in spawn gives this child its own copy. If open fails, out is
    // -1 and the child writes to /dev/null.
    const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    int in[2] = {-1, -1};
    // The pipe feeds the child's stdin. Both ends are close-on-exec, so only the copy that dup2
    // makes survives into the child.
    if (::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    pid_ = spawn(argv, environment, in[0], out);
    ::close(in[0]);
    // The child reads this input and then end of file; the write's result is discarded.
    if (!input.empty()) (void)!::write(in[1], input.data(), input.size());
    ::close(in[1]);
    if (out >= 0) ::close(out);
    // Both pipe ends and the output descriptor are closed before this throw.
    if (pid_ < 0) throw std::runtime_error("could not start " + argv.front());
}

// Destruction kills and reaps a child that still runs, so no child outlives its owner.
ChildProcess::~ChildProcess() { kill(); }

// The first reaped status is cached and returned from then on without waiting again, because a
// reaped pid cannot be waited on a second time.
std::optional<int> ChildProcess::status() {
    if (status_ || pid_ <= 0) return status_;
    int s = 0;
    // With WNOHANG this returns at once while the child still runs, leaving status_ empty.
    if (::waitpid(pid_, &s, WNOHANG) == pid_) status_ = s;
    return status_;
}

// A child whose status is known counts as stopped; pid_ <= 0 covers a failed fork.
bool ChildProcess::running() { return pid_ > 0 && !status(); }

std::optional<int> ChildProcess::waitForExit(std::chrono::seconds deadline) {
    // Polls status() until it has a value or the deadline passes; after a timeout the result is
    // still empty.
    waitUntil([this] { return status().has_value(); }, deadline);
    return status();
}

void ChildProcess::signal(int signalNumber) {
    // Only a child not yet reaped is signalled, so the pid cannot belong to some other process
    // that reused it.
    if (running()) ::kill(pid_, signalNumber);
}

void ChildProcess::kill() {
    // A child that is already reaped keeps its recorded status.
    if (!running()) return;
    ::kill(pid_, SIGKILL);
    // The blocking wait after SIGKILL reaps the child and stores its status, so running() turns
    // false from here on.
    int s = 0;
    ::waitpid(pid_, &s, 0);
    status_ = s;
}

int runToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& environment, std::string* output,
             const std::string& input) {
    // mkstemp creates a unique file in place of the X's. Its descriptor is closed because
    // ChildProcess reopens the file by name for appending.
    char name[] = "/tmp/pictavo-run-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) return -1;
    ::close(fd);
    int code = -1;
    {
        // The scope ends the child before the file is read. A child still running after the wait
        // is killed by the destructor, so the output is complete when it is read.
        ChildProcess child(argv, environment, name, input);
        // The exit code, or -1 when the child ended by a signal or outlasted waitForExit's default
        // deadline.
        code = exitCodeOf(child.waitForExit());
    }
    if (output) *output = readAll(name);
    ::unlink(name);
    return code;
}

// ---- PrivateProfile ---------------------------------------------------------

PrivateProfile::PrivateProfile(const std::string& name) {
    // The pid in the name keeps concurrent test processes apart, and any leftover folder with the
    // same name is removed first.
    root_ = fs::temp_directory_path() / ("pictavo-program-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    // All five folders exist before any child starts, because the XDG variables in environment()
    // point at them.
    for (const auto& folder : {home(), configFolder(), dataFolder(), cacheFolder(), runtimeFolder()}) {
        fs::create_directories(folder);
    }
    // Owner-only access; the XDG base directory specification requires the runtime folder to be
    // owned by the user with mode 0700.
    fs::permissions(root_, fs::perms::owner_all);
    fs::permissions(runtimeFolder(), fs::perms::owner_all);
    // A test never asks the maker's service for updates: the check would look the
    // service's host up, which a test has no business doing.
    setDefault("Pictavo.updates.automaticallyChecks", "false");
}

PrivateProfile::~PrivateProfile() {
    // The keyring stops before the bus it is attached to, and both stop before their folders are
    // deleted.
    keyring_.reset();
    bus_.reset();
    // If the keep-profiles variable is set to any value, the folder is kept for inspection.
    if (std::getenv("PICTAVO_KEEP_PROFILES") != nullptr) return;
    std::error_code ignored;
    // Errors are ignored so that the destructor never throws.
    fs::remove_all(root_, ignored);
}

std::string PrivateProfile::startKeyring() {
    const auto daemon = onPath("dbus-daemon");
    const auto keyring = onPath("gnome-keyring-daemon");
    const auto send = onPath("dbus-send");
    // onPath returns the bare name when a tool is not found, and the bare name then fails this
    // executable check.
    for (const auto& tool : {daemon, keyring, send}) {
        if (::access(tool.c_str(), X_OK) != 0) return tool + " is not installed (scripts/bootstrap installs it)";
    }
    // The socket sits in the private runtime folder, so only children given this profile's
    // environment reach the bus.
    const auto socket = runtimeFolder() / "bus";
    bus_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{daemon, "--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket.string()},
        environment(), root_ / "bus.log");
    // The wait ends when the socket appears or the daemon dies. A timeout and a dead daemon both
    // return the daemon's log.
    if (!waitUntil([&] { return fs::exists(socket) || !bus_->running(); }) || !bus_->running()) {
        return "the private session bus did not start: " + readAll(root_ / "bus.log");
    }
    // Set only once the bus is up, so environment() from here on hands this bus to children,
    // including the keyring started next.
    busAddress_ = "unix:path=" + socket.string();
    // With --unlock the keyring daemon reads an unlock password from stdin, which the input
    // argument supplies.
    keyring_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{keyring, "--foreground", "--unlock", "--components=secrets"}, environment(),
        root_ / "keyring.log", "pictavo-test-keyring");
    // Asks the bus whether any process owns the secrets service name. The printed reply contains
    // "boolean true" once the keyring has registered it.
    const std::vector<std::string> ask = {send, "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                          "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                          "string:org.freedesktop.secrets"};
    const bool ready = waitUntil([&] {
        // A dead keyring ends the wait early; the running() check afterwards tells that case apart
        // from success.
        if (!keyring_->running()) return true;
        std::string answer;
        runToEnd(ask, environment(), &answer);
        return answer.find("boolean true") != std::string::npos;
    });
    if (!ready || !keyring_->running()) {
        return "gnome-keyring-daemon did not start on the private bus: " + readAll(root_ / "keyring.log");
    }
    // An empty string means both daemons are up; any other text is the reason to skip.
    return {};
}

std::vector<std::string> PrivateProfile::environment(const std::optional<std::string>& display) const {
    // Only these variables and the few copied below reach the child, so nothing else from the
    // user's own session leaks in.
    std::vector<std::string> env = {
        "HOME=" + home().string(),
        "XDG_CONFIG_HOME=" + configFolder().string(),
        "XDG_DATA_HOME=" + dataFolder().string(),
        "XDG_CACHE_HOME=" + cacheFolder().string(),
        "XDG_RUNTIME_DIR=" + runtimeFolder().string(),
        // No bus at all rather than the user's when none was started.
        "DBUS_SESSION_BUS_ADDRESS=" + (busAddress_.empty() ? "unix:path=" + (runtimeFolder() / "no-bus").string() : busAddress_),
        "LANG=C.UTF-8",
        "NO_AT_BRIDGE=1",
    };
    // With a display the program uses Qt's X11 platform on it; without one, Qt's offscreen
    // platform needs no display at all.
    if (display) {
        env.push_back("DISPLAY=" + *display);
        env.push_back("QT_QPA_PLATFORM=xcb");
    } else {
        env.push_back("QT_QPA_PLATFORM=offscreen");
    }
    // Copied only when set: PATH to find tools, temporary folder and time zone settings, and
    // sanitizer options so that instrumented builds behave as configured.
    for (const char* passed : {"PATH", "TMPDIR", "TZ", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(passed)) env.push_back(std::string(passed) + "=" + value);
    }
    return env;
}

std::vector<std::string> PrivateProfile::environmentWithRuntimeFolder(const std::string& name) const {
    // A folder beside the profile's usual runtime folder, so a program can run with its own
    // runtime folder while sharing the rest of the profile.
    const fs::path folder = root_ / name;
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all);
    auto env = environment();
    for (auto& variable : env) {
        // Every other variable stays as environment() built it.
        if (variable.starts_with("XDG_RUNTIME_DIR=")) variable = "XDG_RUNTIME_DIR=" + folder.string();
    }
    return env;
}

std::string PrivateProfile::registerCamera(const SimulatedCamera& camera, const fs::path& destinationFolder,
                                           const std::optional<std::string>& trustedFingerprint) {
    fs::create_directories(destinationFolder);
    std::string output;
    // The tool reads the camera password from stdin, ended by a newline. When trustedFingerprint
    // is given, it is passed instead of the fingerprint the camera presents.
    const int code = runToEnd({profileToolPath().string(), "--name", "Sim Camera", "--model", camera.model(), "--mac",
                               camera.mac(), "--host", camera.address(), "--user", camera.user(), "--fingerprint",
                               trustedFingerprint.value_or(camera.fingerprint()), "--folder", destinationFolder.string(),
                               "--file-logging"},
                              environment(), &output, camera.setup().password + "\n");
    // The tool's whole output goes into the error, so a failing test shows why.
    if (code != 0) throw std::runtime_error("pictavo-profile failed (" + std::to_string(code) + "): " + output);
    // The identifier is the last line it prints.
    std::string line, last;
    std::istringstream lines(output);
    while (std::getline(lines, line)) {
        // Blank lines are skipped, so trailing newlines do not hide the identifier: output
        // "created\nid-7\n\n" gives "id-7".
        if (!line.empty()) last = line;
    }
    return last;
}

void PrivateProfile::setDefault(const std::string& key, const std::string& jsonValue) {
    // Read, change, write: the file is one JSON object; the program is not running.
    std::string text = fs::exists(defaultsFile()) ? readAll(defaultsFile()) : std::string("{}");
    // The new member goes just before the last closing brace.
    const auto body = text.find_last_of('}');
    if (body == std::string::npos) throw std::runtime_error("defaults.json is not an object");
    // The object is empty when the first character that is neither whitespace nor an opening brace
    // is that closing brace. For "{}" that index is 1, which equals body, so no comma goes in. For
    // {"a":1} it is the quote at 1 while body is 6, so a comma goes in.
    const bool empty = text.find_first_not_of(" \n\t{", 0) == body;
    // The key and value go in verbatim, so jsonValue must already be JSON, such as false or a
    // quoted string. Setting the same key twice adds a second member instead of replacing the
    // first.
    text.insert(body, std::string(empty ? "" : ",") + "\"" + key + "\":" + jsonValue);
    fs::create_directories(defaultsFile().parent_path());
    // The whole file is rewritten.
    std::ofstream(defaultsFile(), std::ios::binary | std::ios::trunc) << text;
}

std::string PrivateProfile::logText() const {
    std::vector<fs::path> files;
    std::error_code error;
    // The error_code overload makes a missing log folder yield no entries instead of an exception.
    for (const auto& entry : fs::directory_iterator(logFolder(), error)) {
        if (entry.path().extension() == ".log") files.push_back(entry.path());
    }
    // Sorting by path gives a stable order across several log files instead of directory order.
    std::sort(files.begin(), files.end());
    std::string text;
    for (const auto& file : files) text += readAll(file);
    return text;
}

namespace {
// Numbers the programs' output files.
int programsStarted = 0;
}  // namespace

// ---- CameraLink -------------------------------------------------------------

CameraLink::CameraLink() {
    // Network namespaces need root. Without it the link only records why, and the namespace names
    // stay empty.
    if (::geteuid() != 0) {
        unavailable_ = "a link of network namespaces needs root";
        return;
    }
    // A static counter gives each link in one test process distinct namespace names.
    static int made = 0;
    const std::string stem = "pictavo-program-" + std::to_string(::getpid()) + "-" + std::to_string(++made);
    programNamespace_ = stem + "-host";
    cameraNamespace_ = stem + "-camera";
    const std::string ip = onPath("ip");
    // The steps run in order, and each one depends on the ones before it: namespaces, then the
    // veth pair with one end moved into the camera's namespace, then addresses, links up, and
    // routes.
    const std::vector<std::vector<std::string>> steps = {
        {ip, "netns", "add", programNamespace_},
        {ip, "netns", "add", cameraNamespace_},
        {ip, "-n", programNamespace_, "link", "add", "veth-host", "type", "veth", "peer", "name", "veth-cam", "netns",
         cameraNamespace_},
        {ip, "-n", cameraNamespace_, "link", "set", "veth-cam", "address", cameraMAC()},
        {ip, "-n", programNamespace_, "addr", "add", "10.23.0.1/24", "dev", "veth-host"},
        {ip, "-n", cameraNamespace_, "addr", "add", cameraAddress() + "/24", "dev", "veth-cam"},
        {ip, "-n", programNamespace_, "link", "set", "lo", "up"},
        {ip, "-n", cameraNamespace_, "link", "set", "lo", "up"},
        {ip, "-n", programNamespace_, "link", "set", "veth-host", "up"},
        {ip, "-n", cameraNamespace_, "link", "set", "veth-cam", "up"},
        // SSDP's multicast goes over the link, and the camera is the gateway
        // that the local network check pokes.
        {ip, "-n", programNamespace_, "route", "add", "224.0.0.0/4", "dev", "veth-host"},
        {ip, "-n", cameraNamespace_, "route", "add", "224.0.0.0/4", "dev", "veth-cam"},
        {ip, "-n", programNamespace_, "route", "add", "default", "via", cameraAddress()},
    };
    // The fixed PATH includes the sbin folders.
    for (const auto& step : steps) {
        std::string output;
        if (runToEnd(step, {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"}, &output) != 0) {
            unavailable_ = "cannot make a link of network namespaces here (ip " + step[1] + " " + step[2] + " " +
                           step[3] + " failed: " + output + ")";
            // Deletion is tried for both names, even when only the first namespace was made; exit
            // codes are not checked.
            remove();
            return;
        }
    }
}

CameraLink::~CameraLink() { remove(); }

void CameraLink::remove() {
    // The names are empty when the constructor returned for lack of root, so nothing is deleted
    // then.
    for (const auto& name : {programNamespace_, cameraNamespace_}) {
        if (!name.empty()) runToEnd({onPath("ip"), "netns", "del", name}, {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"});
    }
}

std::vector<std::string> CameraLink::inProgramNamespace() const {
    // Gives a command prefix: nsenter enters the namespace handle that "ip netns add" placed under
    // /run/netns and runs whatever follows "--".
    return {onPath("nsenter"), "--net=/run/netns/" + programNamespace_, "--"};
}

std::vector<std::string> CameraLink::inCameraNamespace() const {
    return {onPath("nsenter"), "--net=/run/netns/" + cameraNamespace_, "--"};
}

// ---- SimulatedCamera --------------------------------------------------------

SimulatedCamera::SimulatedCamera(const PrivateProfile& profile, const CameraLink& link, CameraSetup setup)
    : program_(simulatorPath()), state_(profile.root() / "camera"), log_(profile.root() / "camera.log"),
      environment_(profile.environment()), launcher_(link.inCameraNamespace()), setup_(std::move(setup)),
      address_(CameraLink::cameraAddress()) {
    // An unavailable link makes the camera unavailable too, and the simulator is never started.
    if (!link.unavailable().empty()) {
        unavailable_ = link.unavailable();
        return;
    }
    fs::create_directories(state_);
    start();
}

SimulatedCamera::SimulatedCamera(const PrivateProfile& profile, CameraSetup setup)
    : program_(simulatorPath()), state_(profile.root() / "camera"), log_(profile.root() / "camera.log"),
      environment_(profile.environment()), setup_(std::move(setup)) {
    fs::create_directories(state_);
    // Real cameras answer on port 22: find a loopback address of our own where it is free.
    address_ = camsim::testing::freeLoopbackAddress(22, unavailable_);
    // An empty address means no free one was found, so the simulator is never started.
    if (address_.empty()) return;
    start();
}

SimulatedCamera::~SimulatedCamera() { stop(); }

void SimulatedCamera::start() {
    // These generation settings (file count, size, four files per day) are the same ones cardFiles
    // passes when it exports a card.
    std::vector<std::string> args = {"--state", state_.string(), "--address", address_, "--ssh-port", "22",
                                     "--generate", std::to_string(setup_.files), "--file-size",
                                     std::to_string(setup_.fileSize), "--files-per-day", "4", "--mac", mac(),
                                     "--model", model(), "--user", user()};
    if (setup_.changeHostKey) args.push_back("--change-host-key");
    if (setup_.dropAfterBytes != 0) {
        args.push_back("--drop-after-bytes");
        args.push_back(std::to_string(setup_.dropAfterBytes));
    }
    if (setup_.stallAfterBytes != 0) {
        args.push_back("--stall-after-bytes");
        args.push_back(std::to_string(setup_.stallAfterBytes));
    }
    // The silence file exists while the camera should stay silent; endSilence deletes it.
    if (setup_.silent) {
        writeFile(silenceFile(), "");
        args.push_back("--silent-while");
        args.push_back(silenceFile().string());
    }
    fs::path program = program_;
    // With a launcher, the launcher's arguments come first, then the simulator path, then its
    // arguments, and nsenter becomes the program: {nsenter, --net=..., --, simulator, --state,
    // ...}. SSDP multicast is turned on only over the namespace link.
    if (!launcher_.empty()) {
        args.push_back("--ssdp-multicast");
        args.insert(args.begin(), program_.string());
        args.insert(args.begin(), launcher_.begin() + 1, launcher_.end());
        program = launcher_.front();
    }
    // The old simulator is destroyed before the new one starts, so the two never hold the address
    // and port at once.
    simulator_.reset();
    auto process = std::make_unique<camsim::testing::SimulatorProcess>(program, args, setup_.password);
    // On failure simulator_ stays empty and the reason names the address.
    if (!process->ready()) {
        unavailable_ = "the simulated camera did not start on " + address_ + ":22: " + process->readyLine();
        return;
    }
    // The fingerprint is taken only on success. unavailable_ is cleared so that a restart after a
    // failure makes the camera available again.
    fingerprint_ = process->fingerprint();
    unavailable_.clear();
    simulator_ = std::move(process);
}

void SimulatedCamera::restart(CameraSetup setup) {
    // The running simulator stops before the setup changes, so it never runs with settings it was
    // not started with.
    stop();
    setup_ = std::move(setup);
    start();
}

void SimulatedCamera::stop() { simulator_.reset(); }

std::map<std::string, std::string> SimulatedCamera::cardFiles() const {
    // The export sits beside the state folder and is keyed by file count; it is made once and
    // reused while the folder exists.
    const auto folder = state_.parent_path() / ("card-" + std::to_string(setup_.files));
    if (!fs::exists(folder)) {
        std::string output;
        const int code = runToEnd({program_.string(), "--export-card", folder.string(), "--generate",
                                   std::to_string(setup_.files), "--file-size", std::to_string(setup_.fileSize),
                                   "--files-per-day", "4"},
                                  environment_, &output);
        if (code != 0) throw std::runtime_error("could not export the card: " + output);
    }
    std::map<std::string, std::string> files;
    // Keys are bare file names, so files with the same name in different subfolders collapse into
    // one entry.
    for (const auto& [path, bytes] : filesUnder(folder)) files[fs::path(path).filename().string()] = bytes;
    return files;
}

// Counts occurrences of "password " in the simulator's auth log; a missing log counts 0.
int SimulatedCamera::passwordsReceived() const { return countOf(readAll(state_ / "auth.log"), "password "); }

int SimulatedCamera::silentLinksHeld() const { return countOf(readAll(state_ / "silent.log"), "held"); }

void SimulatedCamera::endSilence() {
    // Deleting the file ends the running simulator's silence. Clearing the flag keeps a later
    // restart from making the file again.
    fs::remove(silenceFile());
    setup_.silent = false;
}

// ---- RunningProgram ---------------------------------------------------------

RunningProgram::RunningProgram(const PrivateProfile& profile, const std::vector<std::string>& arguments,
                               const std::optional<std::string>& display)
    : profile_(profile) {
    // The shared counter numbers the output files: the second program started writes
    // program-2.out, so successive programs in one profile never mix their output.
    outputFile_ = profile.root() / ("program-" + std::to_string(++programsStarted) + ".out");
    std::vector<std::string> argv = {programPath().string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    process_ = std::make_unique<ChildProcess>(argv, profile.environment(display), outputFile_);
}

RunningProgram::RunningProgram(const PrivateProfile& profile, const CameraLink& link,
                               const std::vector<std::string>& arguments, const std::optional<std::string>& display)
    : profile_(profile) {
    outputFile_ = profile.root() / ("program-" + std::to_string(++programsStarted) + ".out");
    // The program runs inside the program namespace through the nsenter prefix.
    std::vector<std::string> argv = link.inProgramNamespace();
    argv.push_back(programPath().string());
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    process_ = std::make_unique<ChildProcess>(argv, profile.environment(display), outputFile_);
}

RunningProgram::RunningProgram(const PrivateProfile& profile, const OtherRuntimeFolder& runtime,
                               const std::vector<std::string>& arguments)
    : profile_(profile) {
    outputFile_ = profile.root() / ("program-" + std::to_string(++programsStarted) + ".out");
    std::vector<std::string> argv = {programPath().string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Only the runtime folder differs from the profile's usual environment.
    process_ = std::make_unique<ChildProcess>(argv, profile.environmentWithRuntimeFolder(runtime.name), outputFile_);
}

RunningProgram::~RunningProgram() {
    // A program still running gets SIGTERM and 30 seconds, and waitForExit kills it after that.
    if (process_->running()) terminate(std::chrono::seconds(30));
}

int RunningProgram::logCount(const std::string& text) const { return countOf(profile_.logText(), text); }

bool RunningProgram::waitForLog(const std::string& text, int times, std::chrono::seconds deadline) {
    bool ended = false;
    const bool found = waitUntil(
        [&] {
            // The wait also ends once the program exits, since the line can no longer appear.
            if (logCount(text) >= times) return true;
            ended = !process_->running();
            return ended;
        },
        deadline);
    // A match found before any exit returns true at once. After a timeout or an exit the logs are
    // counted once more, because the program may have written the line just before it ended.
    return found && !ended ? true : logCount(text) >= times;
}

int RunningProgram::terminate(std::chrono::seconds deadline) {
    process_->signal(SIGTERM);
    // A paused one takes the signal once it goes on.
    process_->signal(SIGCONT);
    return waitForExit(deadline);
}

void RunningProgram::requestQuit() { process_->signal(SIGTERM); }

int RunningProgram::waitForExit(std::chrono::seconds deadline) {
    // A child still running at the deadline is killed, and -1 is returned.
    const auto status = process_->waitForExit(deadline);
    if (!status) {
        process_->kill();
        return -1;
    }
    return exitCodeOf(status);
}

std::string RunningProgram::output() const { return readAll(outputFile_); }

// ---- files and ledger -------------------------------------------------------

void writeFile(const fs::path& file, const std::string& bytes) {
    // Parent folders are created first; the file is replaced, not appended to.
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::map<std::string, std::string> filesUnder(const fs::path& folder) {
    std::map<std::string, std::string> files;
    std::error_code error;
    // Iteration stops at the first error and keeps the files found so far; a missing folder gives
    // an empty map.
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        // Keys are paths relative to folder, such as "DCIM/a.jpg".
        if (it->is_regular_file()) files[fs::relative(it->path(), folder).string()] = readAll(it->path());
    }
    return files;
}

namespace {

// Runs `query` on the profile's ledger, read-only; each row's columns as text.
std::vector<std::vector<std::string>> queryLedger(const PrivateProfile& profile, const char* query) {
    std::vector<std::vector<std::string>> rows;
    sqlite3* db = nullptr;
    // Opened read-only and without the create flag, so a missing ledger yields no rows and is not
    // created. sqlite3_open_v2 can hand back a handle even on failure, hence the close.
    if (sqlite3_open_v2(profile.ledgerFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    // Waits up to 10 seconds when the program holds a lock on the database.
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* statement = nullptr;
    // A query that fails to prepare gives no rows; sqlite3_finalize accepts the null statement.
    if (sqlite3_prepare_v2(db, query, -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto* text = sqlite3_column_text(statement, i);
                // NULL columns become empty strings.
                row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
            }
            rows.push_back(std::move(row));
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

}  // namespace

std::vector<RecordedRun> recordedRuns(const PrivateProfile& profile) {
    std::vector<RecordedRun> runs;
    for (const auto& row : queryLedger(profile,
                                       "SELECT run_id, kind, outcome, coalesce(error, ''), imported, already_recorded, "
                                       "failures FROM runs ORDER BY started_at, finished_at")) {
        // The last three columns are parsed as integers. A NULL error becomes an empty string
        // through coalesce, and runs come in the order they started.
        runs.push_back({row[0], row[1], row[2], row[3], std::stoi(row[4]), std::stoi(row[5]), std::stoi(row[6])});
    }
    return runs;
}

int ledgerRecordCount(const PrivateProfile& profile) {
    const auto rows = queryLedger(profile, "SELECT count(*) FROM records");
    // A missing or unreadable ledger counts as 0 records.
    return rows.empty() ? 0 : std::stoi(rows.front().front());
}

// ---- VirtualDisplay ---------------------------------------------------------

VirtualDisplay::VirtualDisplay(const PrivateProfile& profile) : frameBufferFolder_(profile.root() / "screen") {
    const auto xvfb = onPath("Xvfb");
    if (::access(xvfb.c_str(), X_OK) != 0) {
        unavailable_ = "Xvfb is not installed (scripts/bootstrap installs it)";
        return;
    }
    fs::create_directories(frameBufferFolder_);
    // Xvfb writes its display number to the write end given with -displayfd, so that end must stay
    // inheritable. Only the read end is marked close-on-exec.
    int number[2];
    if (::pipe(number) != 0) {
        unavailable_ = "pipe failed";
        return;
    }
    ::fcntl(number[0], F_SETFD, FD_CLOEXEC);
    // Xvfb picks a free display and writes its number to the descriptor; its
    // screen lives in a file we can read.
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{xvfb, "-displayfd", std::to_string(number[1]), "-screen", "0", "1280x800x24", "-br", "-fbdir",
                                 frameBufferFolder_.string(), "-nolisten", "tcp"},
        profile.environment(), profile.root() / "xvfb.log");
    ::close(number[1]);
    // The number arrives as decimal text ended by a newline.
    std::string digits;
    waitUntil([&] {
        pollfd p{number[0], POLLIN, 0};
        // Polls 100 ms at a time; while no data has arrived, the wait ends early only if Xvfb
        // died.
        if (::poll(&p, 1, 100) <= 0) return !server_->running();
        char buffer[16];
        const ssize_t n = ::read(number[0], buffer, sizeof buffer);
        // End of file or a read error ends the wait, possibly with no digits.
        if (n <= 0) return true;
        digits.append(buffer, static_cast<std::size_t>(n));
        return digits.find('\n') != std::string::npos;
    });
    ::close(number[0]);
    while (!digits.empty() && (digits.back() == '\n' || digits.back() == ' ')) digits.pop_back();
    if (digits.empty()) {
        unavailable_ = "Xvfb did not start: " + readAll(profile.root() / "xvfb.log");
        return;
    }
    // "1\n" trimmed to "1" becomes the display name ":1".
    name_ = ":" + digits;
}

VirtualDisplay::~VirtualDisplay() = default;

namespace {

// The screen file is in X window dump format: a header of big-endian 32-bit
// fields, the window name, the colour map, then the pixels.
QImage screenImage(const std::string& dump) {
    // Reads the index-th big-endian 32-bit field: bytes 00 00 05 00 give 1280.
    auto field = [&](int index) -> std::uint32_t {
        const auto* p = reinterpret_cast<const unsigned char*>(dump.data()) + index * 4;
        return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
    };
    // The largest field read is index 19, ending at byte 80, so 100 bytes cover every read below.
    if (dump.size() < 100) return {};
    const auto headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7),
               bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
    // The header size covers the window name, and each colour map entry takes 12 bytes; the pixels
    // start after both.
    const std::size_t start = headerSize + colours * 12;
    // Only 32-bit pixels with byte order 0 are decoded. Any other format, or a pixel area running
    // past the end of the dump, gives a null image.
    if (bitsPerPixel != 32 || byteOrder != 0 || start + std::size_t(bytesPerLine) * height > dump.size()) return {};
    return QImage(reinterpret_cast<const uchar*>(dump.data() + start), int(width), int(height), int(bytesPerLine),
                  QImage::Format_RGB32)
        .copy();
}

}  // namespace

std::string VirtualDisplay::screenBytes() const {
    // Empty when Xvfb never started.
    if (!server_) return {};
    return readAll(frameBufferFolder_ / "Xvfb_screen0");
}

bool VirtualDisplay::showsSomething() const {
    const auto screen = screenImage(screenBytes());
    // Samples every fourth pixel in each direction, ignoring the top byte. A null image has zero
    // height, so it shows nothing.
    for (int y = 0; y < screen.height(); y += 4) {
        const auto* line = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
        for (int x = 0; x < screen.width(); x += 4) {
            if ((line[x] & 0xFFFFFF) != 0) return true;
        }
    }
    return false;
}

bool VirtualDisplay::saveScreenshot(const fs::path& file) const {
    const auto screen = screenImage(screenBytes());
    // No file is written when the dump could not be decoded.
    if (screen.isNull()) return false;
    fs::create_directories(file.parent_path());
    return screen.save(QString::fromStdString(file.string()), "PNG");
}

// ---- TrayHost ------------------------------------------------------------------

TrayHost::TrayHost(const PrivateProfile& profile)
    : environment_(profile.environment()), output_(profile.root() / "tray-host.out") {
    // The helper's path is fixed at build time. It writes READY and ITEM lines to the output file.
    process_ = std::make_unique<ChildProcess>(std::vector<std::string>{STATUS_NOTIFIER_WATCHER_PATH}, environment_, output_);
    // Waits until the helper prints READY or dies.
    const bool ready = waitUntil([&] { return readAll(output_).find("READY") != std::string::npos || !process_->running(); });
    if (!ready || !process_->running()) unavailable_ = "the tray host stand-in did not start: " + readAll(output_);
}

TrayHost::~TrayHost() = default;

// Takes the text after the first "ITEM " only once that line's newline has arrived, so a
// half-written line is never used.
bool TrayHost::waitForItem(std::chrono::seconds deadline) {
    return waitUntil(
        [&] {
            const auto text = readAll(output_);
            const auto at = text.find("ITEM ");
            if (at == std::string::npos) return false;
            const auto end = text.find('\n', at);
            if (end == std::string::npos) return false;
            item_ = text.substr(at + 5, end - at - 5);
            return true;
        },
        deadline);
}

bool TrayHost::clickItem() {
    // item_ holds a bus name and an object path separated by a space: "a.b /item" sends to a.b at
    // /item. Activate is called with coordinates 0,0, and only dbus-send's exit code is reported.
    const auto space = item_.find(' ');
    if (space == std::string::npos) return false;
    std::string output;
    const int code = runToEnd({onPath("dbus-send"), "--session", "--print-reply", "--dest=" + item_.substr(0, space),
                               item_.substr(space + 1), "org.kde.StatusNotifierItem.Activate", "int32:0", "int32:0"},
                              environment_, &output);
    return code == 0;
}

}  // namespace tavo::program
