#include "plugins/ptp-ip/tests/TestSshServer.hpp"

#include "plugins/ptp-ip/HostKeyFingerprint.hpp"

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace ptpip::plugin::testing {

TestSshServer::TestSshServer(std::string user, std::string password)
    : user_(std::move(user)), password_(std::move(password)) {
    ssh_key key = nullptr;
    if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key) != SSH_OK)
        throw std::runtime_error("cannot generate a host key");
    unsigned char* hash = nullptr;
    size_t length = 0;
    ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length);
    fingerprint_ = formatSha256Fingerprint(std::span<const std::uint8_t>(hash, length));
    ssh_clean_pubkey_hash(&hash);
    char pattern[] = "/tmp/ptpip-hostkey-XXXXXX";
    // mkstemp creates a unique empty file and rewrites the Xs in pattern; only the name is kept,
    // and the key is exported over that file.
    const int fd = ::mkstemp(pattern);
    ::close(fd);
    publicKeyFile_ = pattern;
    ssh_pki_export_pubkey_file(key, publicKeyFile_.c_str());

    bind_ = ssh_bind_new();
    int port = 0;
    int verbosity = SSH_LOG_NOLOG;
    ssh_bind_options_set(bind_, SSH_BIND_OPTIONS_BINDADDR, "127.0.0.1");
    // Port 0 lets the kernel choose a free port, read back after listen through the bind's
    // descriptor.
    ssh_bind_options_set(bind_, SSH_BIND_OPTIONS_BINDPORT, &port);
    ssh_bind_options_set(bind_, SSH_BIND_OPTIONS_LOG_VERBOSITY, &verbosity);
    ssh_bind_options_set(bind_, SSH_BIND_OPTIONS_IMPORT_KEY, key);
    if (ssh_bind_listen(bind_) != SSH_OK)
        throw std::runtime_error("cannot listen");
    sockaddr_in address{};
    socklen_t addressLength = sizeof address;
    ::getsockname(ssh_bind_get_fd(bind_), reinterpret_cast<sockaddr*>(&address), &addressLength);
    port_ = ntohs(address.sin_port);
    stopFd_ = ::eventfd(0, EFD_CLOEXEC);
    thread_ = std::thread([this] { serve(); });
}

TestSshServer::~TestSshServer() {
    const std::uint64_t one = 1;
    // The eventfd write wakes serve()'s poll so the thread returns; the join must finish before
    // ssh_bind_free so the thread never touches a freed bind.
    [[maybe_unused]] auto n = ::write(stopFd_, &one, sizeof one);
    thread_.join();
    ssh_bind_free(bind_);
    ::close(stopFd_);
    ::unlink(publicKeyFile_.c_str());
}

std::vector<std::string> TestSshServer::passwordsSeen() const {
    // passwords_ is appended to from the serve thread, so the copy is taken under the lock.
    std::lock_guard lock(mutex_);
    return passwords_;
}

void TestSshServer::serve() {
    for (;;) {
        pollfd fds[2] = {{ssh_bind_get_fd(bind_), POLLIN, 0}, {stopFd_, POLLIN, 0}};
        ::poll(fds, 2, -1);
        // A stop request wins even when a connection is waiting at the same time.
        if (fds[1].revents != 0)
            return;
        ssh_session session = ssh_new();
        // A failed accept or key exchange skips the session, but the session is still disconnected
        // and freed.
        if (ssh_bind_accept(bind_, session) == SSH_OK && ssh_handle_key_exchange(session) == SSH_OK)
            serveSession(session);
        ssh_disconnect(session);
        ssh_free(session);
    }
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void TestSshServer::serveSession(ssh_session session) {
    // The loop ends when ssh_message_get returns null, as it does once the client goes away.
    while (ssh_message message = ssh_message_get(session)) {
        const int type = ssh_message_type(message);
        if (type == SSH_REQUEST_AUTH) {
            ++authRequests_;
            if (ssh_message_subtype(message) == SSH_AUTH_METHOD_PASSWORD) {
                const std::string password = ssh_message_auth_password(message);
                {
                    std::lock_guard lock(mutex_);
                    // Every password offered is recorded before the comparison, wrong ones
                    // included.
                    passwords_.push_back(password);
                }
                // Both the password and the user name must match.
                if (password == password_ && user_ == ssh_message_auth_user(message)) {
                    ssh_message_auth_reply_success(message, 0);
                    ssh_message_free(message);
                    // The message is already freed, so continue skips the free at the end of the
                    // loop body.
                    continue;
                }
            }
            // Any failed or non-password attempt gets a default reply listing password as the
            // method to try.
            ssh_message_auth_set_methods(message, SSH_AUTH_METHOD_PASSWORD);
            ssh_message_reply_default(message);
        } else {
            if (type == SSH_REQUEST_CHANNEL_OPEN)
                ++channelRequests_;
            ssh_message_reply_default(message);
        }
        ssh_message_free(message);
    }
}
#pragma GCC diagnostic pop

} // namespace ptpip::plugin::testing
