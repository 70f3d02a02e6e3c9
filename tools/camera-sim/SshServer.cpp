/*
 * Runs a password-only SSH server on libssh whose accepted direct-tcpip channels are used directly
 * as the simulated camera's PTP/IP sockets, or as raw byte-stream channels for measuring the link.
 * The constructor prepares the bind object and the listening socket. start runs acceptLoop on its
 * own thread, and acceptLoop gives each accepted fd a session thread and records it in sessionFds_
 * so that cutSessions can shut it down. Each session completes key exchange, and libssh callbacks
 * queue newly accepted channels in a stack-held SessionState. The session's poll loop then wraps
 * each queued channel as a ChannelStream and services it. stop must come before the bind is freed,
 * and it joins every thread.
 */
#include "tools/camera-sim/SshServer.hpp"

#include "plugins/ptp-ip/wire/ByteWriter.hpp"
#include "plugins/ptp-ip/wire/PtpCodes.hpp"
#include "tools/camera-sim/FaultyWriter.hpp"
#include "tools/camera-sim/PtpIpStream.hpp"

#include <libssh/callbacks.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace camsim {
namespace {

// The digest is always 32 bytes, so the two digests that checkPassword compares have equal lengths
// whatever the passwords' lengths.
std::array<unsigned char, 32> sha256(const std::string& text) {
    std::array<unsigned char, 32> digest{};
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return digest;
}

// Sends a packet in pieces of at most 1 MiB and advances by the count each ssh_channel_write
// reports. For example, 2.5 MiB goes out as 1 MiB, 1 MiB and 0.5 MiB when every write completes.
// It answers false on the first write that returns zero or less, and by then an earlier part may
// already have been sent.
class ChannelWriter : public PacketWriter {
public:
    explicit ChannelWriter(ssh_channel channel) : channel_(channel) {}
    bool write(std::span<const std::uint8_t> bytes) override {
        while (!bytes.empty()) {
            // The cap keeps the length within the uint32 that ssh_channel_write takes.
            const std::uint32_t piece = static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size(), 1 << 20));
            const int n = ssh_channel_write(channel_, bytes.data(), piece);
            if (n <= 0) return false;
            bytes = bytes.subspan(static_cast<std::size_t>(n));
        }
        return true;
    }

private:
    ssh_channel channel_;
};

// A channel to the raw stream port: the host asks for N bytes (u64, little
// endian) and gets them, so the SSH link can be measured without PTP on top.
class RawByteStream {
public:
    // Answers false once the channel is to be closed.
    bool pump(ssh_channel channel) {
        // The 8-byte count may arrive across several pumps, and countHave_ keeps the progress
        // between them. Once all 8 bytes are in, the value is built from index 7 down to 0, so
        // count_[0] is the lowest byte. For example, bytes 00 10 00 00 00 00 00 00 give 0x1000 =
        // 4096. On later calls this loop is skipped, so each channel serves only one request.
        while (countHave_ < count_.size()) {
            const int n = ssh_channel_read_nonblocking(channel, count_.data() + countHave_,
                                                       static_cast<std::uint32_t>(count_.size() - countHave_), 0);
            // A zero read without EOF or close means no data yet, so the channel stays open and is
            // tried again on the next turn.
            if (n < 0 || (n == 0 && (ssh_channel_is_eof(channel) || ssh_channel_is_closed(channel)))) return false;
            if (n == 0) return true;
            countHave_ += static_cast<std::size_t>(n);
            if (countHave_ == count_.size())
                for (int i = 7; i >= 0; --i) remaining_ = (remaining_ << 8) | count_[static_cast<std::size_t>(i)];
        }
        // This is reached both for a request of zero bytes and after the last piece is sent. In
        // each case the host gets EOF and the channel is closed.
        if (remaining_ == 0) {
            ssh_channel_send_eof(channel);
            return false;
        }
        // The pattern is generated once per channel, and every piece resends the first bytes of
        // it. For example, 2.5 MiB goes out as three sends of the pattern's first 1 MiB, 1 MiB and
        // 0.5 MiB.
        if (pattern_.empty()) {
            pattern_.resize(kPiece);
            generateBody("raw-stream", 0, pattern_);
        }
        // One piece per turn keeps the session's other channels served.
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, kPiece));
        ChannelWriter writer(channel);
        if (!writer.write(std::span<const std::uint8_t>(pattern_.data(), n))) return false;
        remaining_ -= n;
        return true;
    }

private:
    static constexpr std::size_t kPiece = 1 << 20;
    std::array<std::uint8_t, 8> count_{};
    std::size_t countHave_ = 0;
    std::uint64_t remaining_ = 0;
    std::vector<std::uint8_t> pattern_;
};

// One direct-tcpip channel and the PTP/IP stream (or raw bytes) it carries.
struct ChannelStream {
    ssh_channel channel = nullptr;
    // The members are destroyed in reverse order of declaration. That order removes stream before
    // faulty, and faulty before raw, so nothing outlives the writer it refers to.
    std::unique_ptr<ChannelWriter> raw;
    std::unique_ptr<FaultyWriter> faulty;
    std::unique_ptr<PtpIpStream> stream;
    std::unique_ptr<RawByteStream> rawBytes;
    // Set by the PtpIpStream's close callback, by a failed pump or by a read error or EOF. The
    // session loop then closes and frees the channel.
    bool closing = false;
};

// A channel accepted inside the message callback waits here until the session loop wraps it.
// rawBytes records whether the destination was the raw-stream port.
struct OpenedChannel {
    ssh_channel channel = nullptr;
    bool rawBytes = false;
};

// The auth and message callbacks of one session share this state as userdata. It lives on
// runSession's stack, so those callbacks rely on it only while runSession runs. authenticated is
// set only by a successful password callback, and channel opens are refused until it is true.
struct SessionState {
    const SshServer* server = nullptr;
    bool authenticated = false;
    std::vector<OpenedChannel> opened;
};

} // namespace

// Fails with HostKeyError if the bind cannot be created or will not take a duplicate of the host
// key. port_ holds whatever localPort reports for the listening socket.
SshServer::SshServer(const ServerContext& context, const HostKey& hostKey, Credentials credentials, std::uint16_t port)
    : context_(context), credentials_(std::move(credentials)) {
    bind_ = ssh_bind_new();
    if (!bind_) throw HostKeyError("cannot create the SSH server");
    if (ssh_bind_options_set(bind_, SSH_BIND_OPTIONS_IMPORT_KEY, hostKey.duplicate()) != SSH_OK)
        throw HostKeyError("the SSH server does not take the host key");
    listener_ = listenTcp(context_.address, port);
    port_ = localPort(listener_.get());
}

SshServer::~SshServer() {
    // stop joins every session thread before bind_ is freed, because sessions pass bind_ to
    // ssh_bind_accept_fd.
    stop();
    if (bind_) ssh_bind_free(bind_);
}

void SshServer::start() { acceptThread_ = std::thread([this] { acceptLoop(); }); }

void SshServer::closeListener() {
    // The lock keeps acceptLoop from calling accept4 on a listener that is being reset. After the
    // reset, acceptLoop finds no socket and returns.
    std::lock_guard lock(listenerMutex_);
    // shutdown() stops the listening at once, even while a poll still holds the socket.
    if (listener_) ::shutdown(listener_.get(), SHUT_RDWR);
    listener_.reset();
}

void SshServer::cutSessions() {
    // A session blocked in a write to a host that stopped reading wakes up
    // once its socket is shut down.
    std::lock_guard lock(sessionsMutex_);
    // The fds are shut down but not closed, because each still belongs to its session thread,
    // which frees it.
    for (int fd : sessionFds_) ::shutdown(fd, SHUT_RDWR);
}

void SshServer::forgetSession(int fd) {
    std::lock_guard lock(sessionsMutex_);
    // Sessions call this before their fd is closed, so cutSessions never shuts down a number the
    // system may already have reused.
    sessionFds_.erase(fd);
}

// stopping_ is set first so that acceptLoop leaves after its current wait. The accept thread is
// joined before the swap, so no thread can be added to sessions_ afterwards. The session threads
// are joined outside sessionsMutex_ because each calls forgetSession, which takes that lock;
// joining while holding it would deadlock.
void SshServer::stop() {
    stopping_.store(true);
    if (acceptThread_.joinable()) acceptThread_.join();
    closeListener();
    cutSessions();
    std::list<std::thread> sessions;
    {
        std::lock_guard lock(sessionsMutex_);
        sessions.swap(sessions_);
    }
    for (auto& t : sessions)
        if (t.joinable()) t.join();
}

void SshServer::acceptLoop() {
    while (!stopping_.load() && !context_.state.stopping()) {
        int listenFd;
        {
            std::lock_guard lock(listenerMutex_);
            listenFd = listener_.get();
        }
        if (listenFd < 0) return;
        // The wait runs without listenerMutex_, so closeListener is never held up for the whole
        // wait.
        if (!waitReadable(listenFd, 100)) continue;
        std::lock_guard lock(listenerMutex_);
        if (!listener_) return;
        const int fd = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // The fd and its thread are recorded under one lock, so stop's swap and cutSessions see
        // both or neither. Finished threads stay in sessions_ until stop joins them.
        std::lock_guard sessionsLock(sessionsMutex_);
        sessionFds_.insert(fd);
        sessions_.emplace_back([this, fd] { runSession(fd); });
    }
}

bool SshServer::checkPassword(const std::string& user, const std::string& password) const {
    // The refusePassword fault turns every login away, even one with the right credentials. The
    // user name is compared after the password digests, using ordinary string equality.
    if (context_.faults.refusePassword) return false;
    // Compared as digests so that the time taken says nothing about the secret.
    const auto given = sha256(password);
    const auto expected = sha256(credentials_.password);
    const bool passwordOk = CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0;
    return passwordOk && user == credentials_.user;
}

// The silence begins only if silentWhile names a file that exists right now. Incoming bytes are
// read and thrown away until the file is gone, the peer closes, a read fails with an error other
// than EINTR or EAGAIN, or a stop is requested. The error_code overload of exists makes a
// filesystem error count as "no file" instead of throwing.
bool SshServer::heldSilent(int fd) {
    const auto& file = context_.faults.silentWhile;
    std::error_code error;
    if (!file || !std::filesystem::exists(*file, error)) return false;
    context_.state.recordSilentLink();
    // What the host sends (its banner) is read and dropped; nothing is said.
    char scratch[512];
    while (!stopping_.load() && !context_.state.stopping() && std::filesystem::exists(*file, error)) {
        if (!waitReadable(fd, 100)) continue;
        const ssize_t n = ::read(fd, scratch, sizeof scratch);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;
    }
    return true;
}

void SshServer::runSession(int fd) {
    // The check comes before any libssh object exists, so a silenced host never receives the
    // server's banner.
    if (heldSilent(fd)) {
        forgetSession(fd);
        ::close(fd);
        return;
    }
    ssh_session session = ssh_new();
    if (!session) {
        forgetSession(fd);
        ::close(fd);
        return;
    }
    SessionState state;
    state.server = this;
    // libssh keeps pointers to callbacks and to state, and both stay alive on this stack until the
    // function returns.
    ssh_server_callbacks_struct callbacks{};
    ssh_callbacks_init(&callbacks);
    callbacks.userdata = &state;
    // A lambda with no captures converts to the function pointer libssh expects. A null user or
    // password becomes an empty string, and every attempt is recorded together with its outcome.
    callbacks.auth_password_function = [](ssh_session, const char* user, const char* password, void* data) -> int {
        auto* st = static_cast<SessionState*>(data);
        const bool ok = st->server->checkPassword(user ? user : "", password ? password : "");
        st->server->context_.state.recordPasswordAttempt(user ? user : "", ok);
        if (!ok) return SSH_AUTH_DENIED;
        st->authenticated = true;
        return SSH_AUTH_SUCCESS;
    };
    ssh_set_server_callbacks(session, &callbacks);
    // A host that stops talking in the middle of the handshake or of a write
    // must not hold the session for ever.
    const long timeoutSeconds = 30;
    ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &timeoutSeconds);
    ssh_set_auth_methods(session, SSH_AUTH_METHOD_PASSWORD);
    if (ssh_bind_accept_fd(bind_, session, fd) != SSH_OK || ssh_handle_key_exchange(session) != SSH_OK) {
        // The fd leaves sessionFds_ before libssh disconnects and frees the session.
        forgetSession(fd);
        ssh_disconnect(session);
        ssh_free(session);
        return;
    }
    // Returning 0 tells libssh the message was handled. Returning 1 leaves libssh to send its
    // default reply, which refuses the request.
    ssh_set_message_callback(
        session,
        [](ssh_session, ssh_message message, void* data) -> int {
            auto* st = static_cast<SessionState*>(data);
            switch (ssh_message_type(message)) {
            case SSH_REQUEST_SERVICE:
                ssh_message_service_reply_success(message);
                return 0;
            case SSH_REQUEST_AUTH:
                // Password logins arrive through the server callback; every
                // other method is refused with the list of what we take.
                ssh_message_auth_set_methods(message, SSH_AUTH_METHOD_PASSWORD);
                ssh_message_reply_default(message);
                return 0;
            case SSH_REQUEST_CHANNEL_OPEN:
                // A channel is accepted only after a successful login, only for direct-tcpip, and
                // only to the PTP/IP port or the configured raw port. When libssh cannot create
                // the channel, the request still counts as handled and nothing is queued.
                if (st->authenticated && ssh_message_subtype(message) == SSH_CHANNEL_DIRECT_TCPIP) {
                    const int port = ssh_message_channel_request_open_destination_port(message);
                    const auto& rawPort = st->server->context_.rawStreamPort;
                    // If rawStreamPort equals kPtpIpPort, rawBytes is true, so such a channel
                    // carries raw bytes rather than PTP/IP.
                    const bool rawBytes = rawPort && port == *rawPort;
                    if (port == ptpip::kPtpIpPort || rawBytes) {
                        ssh_channel channel = ssh_message_channel_request_open_reply_accept(message);
                        if (channel) st->opened.push_back({channel, rawBytes});
                        return 0;
                    }
                }
                return 1; // refused: no shell, no other destination
            default:
                return 1;
            }
        },
        &state);

    // Callbacks run on this thread, and only when ssh_event_dopoll drives the session.
    ssh_event event = ssh_event_new();
    ssh_event_add_session(event, session);
    // One registry serves every PTP/IP channel of this session, and it builds responders through
    // context_.makeResponder.
    PtpIpConnectionRegistry registry([this] { return context_.makeResponder(); });
    std::list<ChannelStream> streams;
    bool linkDropped = false;
    // FaultyWriter uses this check to ask whether the peer has gone. It polls once without waiting
    // and reports whether the session is still connected.
    auto peerGone = [&] {
        ssh_event_dopoll(event, 0);
        return !ssh_is_connected(session);
    };
    std::vector<std::uint8_t> buffer(256 * 1024);

    while (!linkDropped && !stopping_.load() && !context_.state.stopping() && !context_.state.poweredOff()) {
        // A raw stream with bytes to send keeps the loop turning.
        const bool streaming = std::any_of(streams.begin(), streams.end(), [](const ChannelStream& s) { return s.rawBytes && !s.closing; });
        if (ssh_event_dopoll(event, streaming ? 0 : 100) == SSH_ERROR) break;
        // streams is a std::list, so each element keeps its address. That keeps valid the self
        // pointer captured by the close callback until the element is erased.
        for (const OpenedChannel& opened : state.opened) {
            auto& s = streams.emplace_back();
            s.channel = opened.channel;
            if (opened.rawBytes) {
                s.rawBytes = std::make_unique<RawByteStream>();
                continue;
            }
            s.raw = std::make_unique<ChannelWriter>(opened.channel);
            ChannelStream* self = &s;
            s.faulty = std::make_unique<FaultyWriter>(
                *s.raw, context_.faults, context_.state, [&linkDropped] { linkDropped = true; }, peerGone);
            s.stream = std::make_unique<PtpIpStream>(registry, *s.faulty, ptpip::latin1ToUtf16(context_.profile.friendlyName),
                                                     [self] { self->closing = true; });
        }
        // Cleared so that no channel is wrapped twice on the next turn.
        state.opened.clear();
        for (auto& s : streams) {
            if (s.rawBytes) {
                if (!s.closing && !s.rawBytes->pump(s.channel)) s.closing = true;
                continue;
            }
            // Every available byte is passed on before the next stream is served. A zero read with
            // no EOF or close only breaks out of this loop until the next poll.
            while (!s.closing && !linkDropped) {
                const int n = ssh_channel_read_nonblocking(s.channel, buffer.data(), static_cast<std::uint32_t>(buffer.size()), 0);
                if (n > 0) {
                    if (!s.stream->onBytes(std::span(buffer.data(), static_cast<std::size_t>(n)))) s.closing = true;
                    continue;
                }
                if (n < 0 || ssh_channel_is_eof(s.channel) || ssh_channel_is_closed(s.channel)) s.closing = true;
                break;
            }
        }
        for (auto it = streams.begin(); it != streams.end();) {
            if (!it->closing) {
                ++it;
                continue;
            }
            // The stream is destroyed before its channel is closed and freed, so its teardown
            // still sees a valid channel.
            it->stream.reset();
            ssh_channel_close(it->channel);
            ssh_channel_free(it->channel);
            it = streams.erase(it);
        }
        if (!ssh_is_connected(session)) break;
    }

    // Streams that are still open when the loop ends are freed here, and ssh_disconnect then ends
    // the whole session.
    for (auto& s : streams) {
        s.stream.reset();
        ssh_channel_free(s.channel);
    }
    streams.clear();
    ssh_event_remove_session(event, session);
    ssh_event_free(event);
    forgetSession(fd);
    ssh_disconnect(session);
    ssh_free(session);
}

} // namespace camsim
