/*
 * Provides test helpers that spawn the simulator, give each test its own temporary folders and
 * loopback address, and end the process. SimulatorProcess starts the program through posix_spawn
 * with its stdout on a pipe and the password placed in the environment. It reads the first line
 * for up to 30 seconds and splits a READY line into key=value fields, which port and fingerprint
 * later look up. The destructor calls terminate, which sends SIGTERM and then SIGKILL. freshDir
 * records each folder it makes in a function-local static, and that static removes them all when
 * it is destroyed at normal exit.
 */
#include "tools/camera-sim/testing/SimulatorProcess.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <random>
#include <sstream>

extern char** environ;

namespace camsim::testing {

namespace {

// The folders freshDir made; they go when the process ends normally, so test
// runs leave no cards, ledgers or staged files behind in the temporary folder.
class MadeFolders {
public:
    ~MadeFolders() {
        // This runs during static destruction, when the process exits normally. Removal errors are
        // ignored, so a folder that is already gone does no harm.
        for (const auto& folder : folders_) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }
    void add(const std::filesystem::path& folder) {
        std::lock_guard lock(mutex_);
        folders_.push_back(folder);
    }

private:
    std::mutex mutex_;
    std::vector<std::filesystem::path> folders_;
};

MadeFolders& madeFolders() {
    // Being a function-local static, it is built on first use by freshDir.
    static MadeFolders folders;
    return folders;
}

}  // namespace

std::filesystem::path freshDir(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / ("camsim-" + name + "-" + std::to_string(::getpid()));
    // Removes anything left under the same name by an earlier process that had the same pid.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    madeFolders().add(dir);
    return dir;
}

namespace {

// 0 when address:port can be bound here, else the errno of the attempt.
int tryBind(const std::string& address, std::uint16_t port) {
    // Only an IPv4 TCP bind is tried, and the socket is closed again at once.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &where.sin_addr);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const int result = ::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

}  // namespace

std::string freeLoopbackAddress(std::uint16_t port, std::string& why) {
    // Each octet of a candidate is drawn from 1 to 254, so one candidate might be 127.34.200.7.
    // The generator is shared across calls and is not locked.
    static std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> byte(1, 254);
    for (int attempt = 0; attempt < 20; ++attempt) {
        const std::string candidate =
            "127." + std::to_string(byte(random)) + "." + std::to_string(byte(random)) + "." + std::to_string(byte(random));
        const int error = tryBind(candidate, port);
        if (error == 0) return candidate;
        // A permission error stops the search at once, because another address would meet the same
        // refusal.
        if (error == EACCES || error == EPERM) {
            why = "port " + std::to_string(port) + " cannot be bound here (needs root or CAP_NET_BIND_SERVICE)";
            return {};
        }
    }
    why = "no loopback address with a free port " + std::to_string(port) + " was found";
    return {};
}

SimulatorProcess::SimulatorProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                                   const std::string& password) {
    std::vector<std::string> all{program.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "VUVA_CAMERA_SIM_PASSWORD=", 25) != 0) environment.emplace_back(*e);
    environment.push_back("VUVA_CAMERA_SIM_PASSWORD=" + password);
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    int fds[2];
    // If the pipe fails, pid_ stays -1 and ready() stays false.
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 leaves the child's new stdout without close-on-exec, while both original pipe ends
    // close on exec.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    // argv[0] is used as a path with no PATH search.
    const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    stdoutFd_ = fds[0];
    if (rc != 0) {
        pid_ = -1;
        return;
    }
    // The READY line is the first line; anything else means the simulator
    // did not start.
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{stdoutFd_, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[512];
        const ssize_t n = ::read(stdoutFd_, buffer, sizeof buffer);
        // When the child closes its stdout, or the read fails, the simulator counts as not ready.
        if (n <= 0) return;
        output.append(buffer, static_cast<std::size_t>(n));
        const auto end = output.find('\n');
        if (end == std::string::npos) continue;
        readyLine_ = output.substr(0, end);
        if (readyLine_.rfind("READY ", 0) != 0) return;
        // Fields are split on whitespace at the first '='. For example, "READY ssh=2222 ptpip=0"
        // gives fields_["ssh"] = "2222" and fields_["ptpip"] = "0".
        std::istringstream words(readyLine_.substr(6));
        std::string word;
        while (words >> word)
            if (const auto eq = word.find('='); eq != std::string::npos) fields_[word.substr(0, eq)] = word.substr(eq + 1);
        ready_ = true;
        return;
    }
}

SimulatorProcess::~SimulatorProcess() {
    terminate();
    if (stdoutFd_ >= 0) ::close(stdoutFd_);
}

void SimulatorProcess::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

// The exit is polled 250 times at 20 ms, about 5 s in all, before SIGKILL is sent. The answer is
// the raw waitpid status.
int SimulatorProcess::terminate() {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 250; ++i) {
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return status;
        }
        ::usleep(20000);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
}

std::uint16_t SimulatorProcess::port(const std::string& service) const {
    auto it = fields_.find(service);
    // An absent name and a name given as 0 both answer 0.
    return it == fields_.end() ? 0 : static_cast<std::uint16_t>(std::stoul(it->second));
}

std::string SimulatorProcess::fingerprint() const {
    auto it = fields_.find("fingerprint");
    return it == fields_.end() ? std::string{} : it->second;
}

} // namespace camsim::testing
