#pragma once
// A small SSH server on 127.0.0.1 for the plug-in's trust and login tests:
// password authentication against one account, a fresh host key per server,
// and a record of every authentication request it saw. It refuses every
// channel, so a login that succeeds ends at the port-forward step.

#include <libssh/libssh.h>
#include <libssh/server.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ptpip::plugin::testing {

class TestSshServer {
public:
    TestSshServer(std::string user, std::string password);
    ~TestSshServer();

    std::uint16_t port() const { return port_; }
    const std::string& fingerprint() const { return fingerprint_; }
    // The public key as an OpenSSH public key file, for ssh-keygen.
    const std::string& publicKeyFile() const { return publicKeyFile_; }

    int authRequests() const { return authRequests_; }
    std::vector<std::string> passwordsSeen() const;
    int channelRequests() const { return channelRequests_; }

private:
    void serve();
    void serveSession(ssh_session session);

    std::string user_;
    std::string password_;
    ssh_bind bind_ = nullptr;
    std::uint16_t port_ = 0;
    std::string fingerprint_;
    std::string publicKeyFile_;
    int stopFd_ = -1;
    std::atomic<int> authRequests_{0};
    std::atomic<int> channelRequests_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> passwords_;
    std::thread thread_;
};

} // namespace ptpip::plugin::testing
