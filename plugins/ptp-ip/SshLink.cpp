/*
 * Wraps one libssh session for the camera link: the constructor creates it, and the destructor
 * disconnects and frees it. connect, authenticate and openDirectTcpip each retry a non-blocking
 * libssh call while it answers "again", checking the cancel callback and the steady-clock deadline
 * and waiting briefly on the session socket between tries. hostKeyFingerprint reads the server key
 * after connect and turns its SHA-256 hash into text for the caller's trust check before
 * authenticate sends the password.
 */
#include "plugins/ptp-ip/SshLink.hpp"

#include "plugins/ptp-ip/HostKeyFingerprint.hpp"

#include <poll.h>

#include <thread>

namespace ptpip::plugin {

namespace E = DZSDK::DzErrorCode;

namespace {
// Longest wait in milliseconds between retries, so a cancel or a passed deadline is noticed within
// about this time even when the socket stays quiet.
constexpr int kPumpWaitMs = 10;
}

SshLink::SshLink() : session_(ssh_new()) {}

// disconnect acts only on a connected session, so destroying a link that never connected just
// frees the session.
SshLink::~SshLink() {
    disconnect();
    if (session_ != nullptr)
        ssh_free(session_);
}

// -1 when ssh_new failed or no socket is open yet.
int SshLink::fd() const { return session_ == nullptr ? -1 : ssh_get_fd(session_); }

bool SshLink::connected() const { return session_ != nullptr && ssh_is_connected(session_) != 0; }

// With no socket yet it sleeps instead of polling, so the retry loops still pace themselves rather
// than spin. The poll result is ignored: readiness, timeout and error all lead to the next try.
void SshLink::waitSocket(int timeoutMs) const {
    const int socket = fd();
    if (socket < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return;
    }
    pollfd p{socket, POLLIN, 0};
    ::poll(&p, 1, timeoutMs);
}

// Returns E::None once the handshake finishes. A failure to set any option gives
// Connect_SSH_InvalidParameter; a hard ssh_connect error or a passed deadline gives
// Connect_SSH_ServerConnectFailed.
DzError SshLink::connect(const std::string& host, std::uint16_t port, Clock::time_point deadline,
                         const CancelCheck& cancelled) {
    if (session_ == nullptr)
        return E::Connect_SSH_ServerConnectFailed;
    // The camera link must not depend on the user's ssh configuration.
    int processConfig = 0;
    int verbosity = SSH_LOG_NOLOG;
    unsigned int sshPort = port;
    // libssh's own timeout in seconds; the caller's deadline is enforced separately by the loop
    // below.
    long timeoutSeconds = 10;
    // Requests and window updates are small writes; held back by Nagle
    // behind the camera's delayed ACK they would stall every data phase.
    int noDelay = 1;
    if (ssh_options_set(session_, SSH_OPTIONS_PROCESS_CONFIG, &processConfig) != SSH_OK ||
        ssh_options_set(session_, SSH_OPTIONS_LOG_VERBOSITY, &verbosity) != SSH_OK ||
        ssh_options_set(session_, SSH_OPTIONS_HOST, host.c_str()) != SSH_OK ||
        ssh_options_set(session_, SSH_OPTIONS_PORT, &sshPort) != SSH_OK ||
        ssh_options_set(session_, SSH_OPTIONS_TIMEOUT, &timeoutSeconds) != SSH_OK ||
        ssh_options_set(session_, SSH_OPTIONS_NODELAY, &noDelay) != SSH_OK)
        return E::Connect_SSH_InvalidParameter;
    // Non-blocking mode makes ssh_connect return SSH_AGAIN instead of waiting, which is what lets
    // the loop check cancel and deadline. The mode stays set on the session, so the later steps'
    // calls are non-blocking too.
    ssh_set_blocking(session_, 0);
    for (;;) {
        const int rc = ssh_connect(session_);
        if (rc == SSH_OK)
            return E::None;
        if (rc != SSH_AGAIN)
            return E::Connect_SSH_ServerConnectFailed;
        // Cancel is checked before the deadline, so a cancelled step reports Connect_Cancel even
        // when its time has also run out.
        if (cancelled && cancelled())
            return E::Connect_Cancel;
        if (Clock::now() >= deadline)
            return E::Connect_SSH_ServerConnectFailed;
        waitSocket(kPumpWaitMs);
    }
}

// Needs a session that has connected; the fingerprint is left empty on every failure.
DzError SshLink::hostKeyFingerprint(std::string& fingerprint) {
    fingerprint.clear();
    ssh_key key = nullptr;
    if (session_ == nullptr || ssh_get_server_publickey(session_, &key) != SSH_OK || key == nullptr)
        return E::Connect_SSH_GetFingerprintFailed;
    unsigned char* hash = nullptr;
    size_t length = 0;
    const int rc = ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length);
    // The key is freed right after hashing, whether or not hashing succeeded.
    ssh_key_free(key);
    if (rc != SSH_OK || hash == nullptr || length == 0) {
        if (hash != nullptr)
            ssh_clean_pubkey_hash(&hash);
        return E::Connect_SSH_GetFingerprintFailed;
    }
    // A 32-byte digest becomes "SHA256:" followed by 43 unpadded base64 characters.
    fingerprint = formatSha256Fingerprint(std::span<const std::uint8_t>(hash, length));
    ssh_clean_pubkey_hash(&hash);
    return E::None;
}

DzError SshLink::authenticate(const std::string& user, const std::string& password, Clock::time_point deadline,
                              const CancelCheck& cancelled) {
    if (session_ == nullptr)
        return E::Connect_SSH_ServerConnectFailed;
    for (;;) {
        const int rc = ssh_userauth_password(session_, user.c_str(), password.c_str());
        if (rc == SSH_AUTH_SUCCESS)
            return E::None;
        // Denied or partial means the server answered and refused, so retrying would not help.
        if (rc == SSH_AUTH_DENIED || rc == SSH_AUTH_PARTIAL)
            return E::Connect_SSH_UserAuthenticationFailed;
        // For any other code, a dropped session is reported as a connection failure rather than an
        // authentication one.
        if (rc != SSH_AUTH_AGAIN)
            return connected() ? E::Connect_SSH_UserAuthenticationFailed : E::Connect_SSH_ServerConnectFailed;
        if (cancelled && cancelled())
            return E::Connect_Cancel;
        // Unlike connect, a passed deadline here reports Connect_TimeOut.
        if (Clock::now() >= deadline)
            return E::Connect_TimeOut;
        waitSocket(kPumpWaitMs);
    }
}

DzError SshLink::openDirectTcpip(std::uint16_t port, Clock::time_point deadline, const CancelCheck& cancelled,
                                 ssh_channel& channel) {
    channel = nullptr;
    // One channel is created and reused across retries. It is freed on every failure path, so only
    // a successful open hands it to the caller through channel.
    ssh_channel candidate = ssh_channel_new(session_);
    if (candidate == nullptr)
        return E::Connect_SSH_PortForwardFailed;
    for (;;) {
        // Asks the server to connect to port on its own "localhost"; the originator address and
        // port are only reported to the server.
        const int rc = ssh_channel_open_forward(candidate, "localhost", port, "127.0.0.1", 0);
        if (rc == SSH_OK) {
            channel = candidate;
            return E::None;
        }
        // failure stays E::None only while the open is pending and neither cancel nor deadline has
        // hit.
        DzError failure = E::None;
        if (rc != SSH_AGAIN)
            failure = connected() ? E::Connect_SSH_PortForwardFailed : E::Connect_Disconnected;
        else if (cancelled && cancelled())
            failure = E::Connect_Cancel;
        else if (Clock::now() >= deadline)
            failure = E::Connect_TimeOut;
        if (failure != E::None) {
            ssh_channel_free(candidate);
            return failure;
        }
        waitSocket(kPumpWaitMs);
    }
}

void SshLink::disconnect() {
    if (session_ != nullptr && ssh_is_connected(session_) != 0)
        ssh_disconnect(session_);
}

} // namespace ptpip::plugin
