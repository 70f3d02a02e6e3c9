#pragma once
// One SSH client session to a camera, driven in non-blocking mode so that
// every step can be given up on a deadline or when the caller cancels.
//
// Order of use: connect, hostKeyFingerprint (and the caller's trust check),
// authenticate, openDirectTcpip. The password is sent only by authenticate,
// so a caller that refuses the host key before it never sends a credential.
// Not thread-safe: one thread owns the session at a time.

#include "camera-sdk/include/DZSDK/DzError.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include <libssh/libssh.h>

namespace ptpip::plugin {

using Clock = std::chrono::steady_clock;
using DzError = DZSDK::DzError;

class SshLink {
public:
    // Answers true when the step in progress must stop.
    using CancelCheck = std::function<bool()>;

    SshLink();
    ~SshLink();
    SshLink(const SshLink&) = delete;
    SshLink& operator=(const SshLink&) = delete;

    DzError connect(const std::string& host, std::uint16_t port, Clock::time_point deadline, const CancelCheck& cancelled);
    DzError hostKeyFingerprint(std::string& fingerprint);
    DzError authenticate(const std::string& user, const std::string& password, Clock::time_point deadline,
                         const CancelCheck& cancelled);
    // A direct-tcpip channel to the camera's own port (host "localhost" as the
    // camera sees it); no port is opened on this computer.
    DzError openDirectTcpip(std::uint16_t port, Clock::time_point deadline, const CancelCheck& cancelled,
                            ssh_channel& channel);

    void disconnect();
    ssh_session session() const { return session_; }
    int fd() const;
    bool connected() const;

private:
    // Waits up to a few milliseconds for the socket to become readable.
    void waitSocket(int timeoutMs) const;

    ssh_session session_ = nullptr;
};

} // namespace ptpip::plugin
