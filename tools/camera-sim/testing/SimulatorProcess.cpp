#include "tools/camera-sim/testing/SimulatorProcess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <sstream>

extern char** environ;

namespace camsim::testing {

std::filesystem::path freshDir(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / ("camsim-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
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
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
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
        if (n <= 0) return;
        output.append(buffer, static_cast<std::size_t>(n));
        const auto end = output.find('\n');
        if (end == std::string::npos) continue;
        readyLine_ = output.substr(0, end);
        if (readyLine_.rfind("READY ", 0) != 0) return;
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
    return it == fields_.end() ? 0 : static_cast<std::uint16_t>(std::stoul(it->second));
}

std::string SimulatorProcess::fingerprint() const {
    auto it = fields_.find("fingerprint");
    return it == fields_.end() ? std::string{} : it->second;
}

} // namespace camsim::testing
