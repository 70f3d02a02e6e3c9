/*
 * Starts the camera simulator as a child process with posix_spawn, passing it the state folder,
 * the loopback address, the user and any extra arguments. The password reaches the child only
 * through an environment variable. The constructor then reads the child's stdout until a READY
 * line names the SSH and SSDP ports and the host-key fingerprint. The destructor stops the child,
 * escalating to SIGKILL, while kill() ends it at once.
 */
#include "plugins/ptp-ip/tests/SimulatedCamera.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>

extern char** environ;

namespace ptpip::plugin::testing {

SimulatedCamera::SimulatedCamera(const std::filesystem::path& program, const std::filesystem::path& stateDir,
                                 std::vector<std::string> extraArgs) {
    std::vector<std::string> args = {program.string(), "--state", stateDir.string(), "--address", "127.0.0.1",
                                     "--user", kUser};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> environment;
    // Any inherited password variable is dropped, 25 being the length of its prefix, so the child
    // sees exactly the one value added below.
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "VUVA_CAMERA_SIM_PASSWORD=", 25) != 0)
            environment.emplace_back(*e);
    environment.push_back(std::string("VUVA_CAMERA_SIM_PASSWORD=") + kPassword);
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int pipeFds[2];
    // Both pipe ends are close-on-exec, and the dup2 onto stdout yields a descriptor without that
    // flag, so the child keeps only the write end, as its stdout. If the pipe cannot be made, the
    // constructor returns without spawning anything.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    stdoutFd_ = pipeFds[0];
    if (rc != 0) {
        pid_ = -1;
        return;
    }

    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Output accumulates across reads because the READY line may arrive split, and it counts only
    // once its newline has arrived. A poll timeout just loops until the 30-second deadline; end of
    // file or a read error stops waiting without setting ready_.
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{stdoutFd_, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char buffer[512];
        const auto n = ::read(stdoutFd_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        output.append(buffer, static_cast<std::size_t>(n));
        const auto at = output.find("READY ");
        if (at == std::string::npos)
            continue;
        const auto end = output.find('\n', at);
        if (end == std::string::npos)
            continue;
        readyLine_ = output.substr(at, end - at);
        // The tokens after "READY " are key=value pairs; for example, ssh=2222 ssdp=1900 sets the
        // two ports. Unknown keys and tokens without '=' are skipped, and atoi gives 0 for a
        // non-number.
        std::istringstream fields(readyLine_.substr(6));
        std::string field;
        while (fields >> field) {
            const auto eq = field.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string key = field.substr(0, eq);
            const std::string value = field.substr(eq + 1);
            if (key == "ssh")
                sshPort_ = static_cast<std::uint16_t>(std::atoi(value.c_str()));
            else if (key == "ssdp")
                ssdpPort_ = static_cast<std::uint16_t>(std::atoi(value.c_str()));
            else if (key == "fingerprint")
                fingerprint_ = value;
        }
        ready_ = true;
        break;
    }
}

SimulatedCamera::~SimulatedCamera() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        // SIGTERM comes first, then up to 100 non-blocking checks 20 ms apart, about two seconds,
        // before SIGKILL and a blocking wait.
        for (int i = 0; i < 100 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
            ::usleep(20000);
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
    }
    if (stdoutFd_ >= 0)
        ::close(stdoutFd_);
}

void SimulatedCamera::kill() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // pid_ becomes -1 so the destructor neither signals nor waits on an already reaped process
        // id.
        pid_ = -1;
    }
}

} // namespace ptpip::plugin::testing
