#pragma once
// The camera's SSH service: password login, then direct-tcpip channels to its
// PTP port, each channel carrying one PTP/IP byte stream. Nothing is forwarded
// anywhere: the channel itself is the camera's PTP/IP socket.

#include "tools/camera-sim/HostKeyStore.hpp"
#include "tools/camera-sim/ServerContext.hpp"
#include "tools/camera-sim/Sockets.hpp"

#include <atomic>
#include <list>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <libssh/server.h>

namespace camsim {

struct Credentials {
    std::string user;
    std::string password;
};

class SshServer {
public:
    SshServer(const ServerContext& context, const HostKey& hostKey, Credentials credentials, std::uint16_t port);
    ~SshServer();
    SshServer(const SshServer&) = delete;
    SshServer& operator=(const SshServer&) = delete;

    std::uint16_t port() const { return port_; }
    void start();
    // Stops accepting; later connections are refused (power off).
    void closeListener();
    // Cuts every open session (power off).
    void cutSessions();
    // Closes the listener, cuts the sessions and waits for them to end.
    void stop();

private:
    void acceptLoop();
    void runSession(int fd);
    // Holds a new connection without a word while the silence file exists;
    // false when there is none. The caller closes the connection.
    bool heldSilent(int fd);
    void forgetSession(int fd);
    bool checkPassword(const std::string& user, const std::string& password) const;

    const ServerContext& context_;
    Credentials credentials_;
    ssh_bind bind_ = nullptr;
    Fd listener_;
    std::mutex listenerMutex_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    std::mutex sessionsMutex_;
    std::list<std::thread> sessions_;
    std::set<int> sessionFds_;
};

} // namespace camsim
