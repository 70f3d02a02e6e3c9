/*
 * Runs a loopback HTTPS/1.1 server for tests. The constructor loads a freshly issued certificate
 * into an OpenSSL context, binds a kernel-chosen port and starts an accept thread, which starts
 * one thread per connection. Each connection thread completes the TLS handshake and reads one
 * request through a buffered Connection. It records the request, asks replyFor for a Reply (first
 * from the script queue, then from the handler) and writes it with Connection: close. Shared state
 * sits behind one mutex, and the destructor shuts sockets down before joining threads so that
 * blocked reads return.
 */
#include "TavoBackend/tests/support/TestHTTPSServer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace tavo::testing {

namespace {

// Cap on the request head: readUntil gives up once this much is buffered without finding the blank
// line.
constexpr std::size_t kMaximumHeaderBytes = 64 * 1024;
// Bodies are counted whole but kept only up to this size.
constexpr std::size_t kKeptBodyBytes = 1024 * 1024;

// Used for header names and the chunked token; the cast to unsigned char keeps tolower defined for
// bytes above 127.
std::string lowercased(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Strips only spaces and tabs, so a value of two spaces, gzip and a tab becomes gzip; an all-blank
// value becomes empty.
std::string trimmed(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    const auto end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

// Buffered reading from one TLS connection.
class Connection {
public:
    // Does not own the SSL object; serve frees it.
    explicit Connection(SSL* ssl) : ssl_(ssl) {}

    // Reads until `delimiter`; the text before it, or none at the end of the stream.
    std::optional<std::string> readUntil(const std::string& delimiter, std::size_t limit) {
        // The whole buffer is searched on each pass, so a delimiter split across two reads is
        // still found. The limit is checked only after a failed search, so up to one further 64
        // KiB read can land before it gives up.
        while (true) {
            const auto at = buffer_.find(delimiter);
            if (at != std::string::npos) {
                std::string head = buffer_.substr(0, at);
                // Drops the delimiter too; bytes already read past it stay buffered for the body.
                buffer_.erase(0, at + delimiter.size());
                return head;
            }
            if (buffer_.size() > limit || !fill()) return std::nullopt;
        }
    }

    // Reads `count` bytes, keeping at most `keep` of them in `into`.
    bool readBody(std::size_t count, std::string& into, std::size_t& total) {
        // Example: count 10 with 4 bytes buffered takes 4, fills, then takes 6. total grows by 10,
        // while into stops growing at kKeptBodyBytes.
        while (count > 0) {
            if (buffer_.empty() && !fill()) return false;
            const std::size_t take = std::min(count, buffer_.size());
            if (into.size() < kKeptBodyBytes) into.append(buffer_, 0, std::min(take, kKeptBodyBytes - into.size()));
            buffer_.erase(0, take);
            total += take;
            count -= take;
        }
        return true;
    }

    bool write(const std::string& data) {
        std::size_t written = 0;
        while (written < data.size()) {
            // SSL_write may send only part, so the loop resumes at the offset. Any non-positive
            // result, such as after the client left, ends with false.
            const int n = SSL_write(ssl_, data.data() + written, static_cast<int>(data.size() - written));
            if (n <= 0) return false;
            written += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Blocks until the peer closes the connection (or the socket is shut down).
    void waitForClose() {
        while (fill()) buffer_.clear();
    }

private:
    // End of stream, a TLS error or the 60-second receive timeout set in serve all return false,
    // which every reader treats as end of input.
    bool fill() {
        char chunk[64 * 1024];
        const int n = SSL_read(ssl_, chunk, sizeof chunk);
        if (n <= 0) return false;
        buffer_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    SSL* ssl_;
    std::string buffer_;
};

// Fills method, target and headers; the request line's version is not kept. With withBody false it
// returns after the head and leaves any body unread.
std::optional<RecordedRequest> readRequest(Connection& connection, bool withBody) {
    const auto head = connection.readUntil("\r\n\r\n", kMaximumHeaderBytes);
    if (!head) return std::nullopt;
    RecordedRequest request;
    std::size_t lineStart = 0;
    bool first = true;
    // Uses <= because the last line has no CRLF, since readUntil stripped it. Example: head GET /
    // HTTP/1.1, CRLF, Host: x visits both lines, then lineStart 25 passes size 23.
    while (lineStart <= head->size()) {
        const auto lineEnd = std::min(head->find("\r\n", lineStart), head->size());
        const std::string line = head->substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 2;
        if (first) {
            first = false;
            const auto space1 = line.find(' ');
            const auto space2 = line.find(' ', space1 + 1);
            // A request line without two spaces makes the request unreadable, and serve then sends
            // nothing.
            if (space1 == std::string::npos || space2 == std::string::npos) return std::nullopt;
            request.method = line.substr(0, space1);
            request.target = line.substr(space1 + 1, space2 - space1 - 1);
            continue;
        }
        if (line.empty()) continue;
        const auto colon = line.find(':');
        if (colon == std::string::npos) return std::nullopt;
        // Names keep their case and order, and duplicates are all kept; header() returns the
        // first.
        request.headers.emplace_back(line.substr(0, colon), trimmed(line.substr(colon + 1)));
    }

    if (!withBody) return request;
    // Content-Length is used even when chunked is also declared; with neither, no body is read.
    if (const auto length = request.header("Content-Length")) {
        if (!connection.readBody(std::stoull(*length), request.body, request.bodyLength)) return std::nullopt;
    } else if (lowercased(request.header("Transfer-Encoding").value_or("")) == "chunked") {
        while (true) {
            const auto sizeLine = connection.readUntil("\r\n", 1024);
            if (!sizeLine) return std::nullopt;
            const std::size_t size = std::stoull(*sizeLine, nullptr, 16);
            if (size == 0) {
                connection.readUntil("\r\n", kMaximumHeaderBytes);
                break;
            }
            if (!connection.readBody(size, request.body, request.bodyLength)) return std::nullopt;
            // Each chunk's data is followed by its own CRLF.
            if (!connection.readUntil("\r\n", 16)) return std::nullopt;
        }
    }
    return request;
}

std::string responseText(const Reply& reply) {
    std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
    for (const auto& [name, value] : reply.headers) text += name + ": " + value + "\r\n";
    // Added after the reply's own headers; 204 and 304 get none, every other status gets the
    // body's byte count.
    if (reply.status != 204 && reply.status != 304) text += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    // Every response closes the connection, one request per connection.
    text += "Connection: close\r\n\r\n";
    text += reply.body;
    return text;
}

}  // namespace

// Linear scan over lower-cased names, so the first match in sending order wins.
std::optional<std::string> RecordedRequest::header(const std::string& name) const {
    const std::string wanted = lowercased(name);
    for (const auto& [key, value] : headers) {
        if (lowercased(key) == wanted) return value;
    }
    return std::nullopt;
}

Reply Reply::json(int status, std::string body) {
    Reply reply;
    reply.status = status;
    reply.reason = "Status";
    reply.headers = {{"Content-Type", "application/json"}};
    reply.body = std::move(body);
    return reply;
}

Reply Reply::empty(int status) {
    Reply reply;
    reply.status = status;
    reply.reason = "Status";
    return reply;
}

Reply Reply::redirect(int status, std::string location) {
    Reply reply = empty(status);
    reply.headers = {{"Location", std::move(location)}};
    return reply;
}

Reply Reply::drop() {
    Reply reply;
    reply.kind = Kind::dropConnection;
    return reply;
}

Reply Reply::stall() {
    Reply reply;
    reply.kind = Kind::stall;
    return reply;
}

TestHTTPSServer::TestHTTPSServer(const TestCertificateAuthority& authority, const std::string& subjectAltNames) {
    const auto issued = authority.issueServerCertificate(subjectAltNames);
    // SSL_CTX_free is the deleter, so the context lives as long as the server.
    context_.reset(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
    if (!context_ || SSL_CTX_use_certificate(context_.get(), issued.certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(context_.get(), issued.key.get()) != 1) {
        throw std::runtime_error("could not set up the test server's TLS");
    }

    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname reads back the chosen one into port_.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener_);
        throw std::runtime_error("could not listen on loopback");
    }
    port_ = ntohs(address.sin_port);
    // Started last, once port_ and the context are set, since the threads read them.
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

// Order matters: set stopping_ and shut down open sockets so blocked reads return, then shut the
// listener so accept4 returns, join the accept thread so no new threads appear, and only then join
// the connection threads.
TestHTTPSServer::~TestHTTPSServer() {
    std::list<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // shutdown, not close: each descriptor stays valid until its serve closes it.
        for (int socket : openSockets_) ::shutdown(socket, SHUT_RDWR);
    }
    ::shutdown(listener_, SHUT_RDWR);
    acceptThread_.join();
    ::close(listener_);
    {
        std::lock_guard lock(mutex_);
        // The threads are moved out and joined without the lock, which each serve takes at its
        // end.
        threads.swap(connectionThreads_);
    }
    for (auto& thread : threads) thread.join();
}

std::string TestHTTPSServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

void TestHTTPSServer::script(std::vector<Reply> replies) {
    std::lock_guard lock(mutex_);
    // Replaces any replies still queued rather than appending.
    script_.assign(std::make_move_iterator(replies.begin()), std::make_move_iterator(replies.end()));
}

void TestHTTPSServer::setClosesBeforeBody(bool closes) {
    std::lock_guard lock(mutex_);
    closesBeforeBody_ = closes;
}

void TestHTTPSServer::setHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

std::vector<RecordedRequest> TestHTTPSServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t TestHTTPSServer::connectionCount() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

bool TestHTTPSServer::waitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    // Woken by replyFor after each recorded request; false only if fewer than count arrived within
    // limit.
    return changed_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

void TestHTTPSServer::acceptLoop() {
    while (true) {
        const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        // Checked under the lock, so once the destructor sets stopping_ no socket or thread is
        // added.
        std::lock_guard lock(mutex_);
        if (stopping_) {
            if (socket >= 0) ::close(socket);
            return;
        }
        if (socket < 0) continue;
        ++connections_;
        openSockets_.push_back(socket);
        // std::list keeps existing thread objects in place as new ones are appended.
        connectionThreads_.emplace_back([this, socket] { serve(socket); });
    }
}

Reply TestHTTPSServer::replyFor(const RecordedRequest& request) {
    std::unique_lock lock(mutex_);
    // Recorded before a reply is chosen, so waitForRequests also sees requests answered with a
    // drop or a stall.
    requests_.push_back(request);
    changed_.notify_all();
    if (!script_.empty()) {
        Reply reply = std::move(script_.front());
        script_.pop_front();
        return reply;
    }
    // The handler is copied and called without the lock, so it may call requests() or other
    // locking members.
    Handler handler = handler_;
    lock.unlock();
    if (handler) return handler(request);
    return Reply::json(404, "{}");
}

void TestHTTPSServer::serve(int socket) {
    // Writes to a client that went away must fail here, not end the test
    // process; the client code under test has to cope with SIGPIPE on its own.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    bool withBody = true;
    {
        std::lock_guard lock(mutex_);
        // Read once when the connection starts, so a later change affects only later connections.
        withBody = !closesBeforeBody_;
    }
    // A safety net so that a forgotten client cannot hold a test forever.
    timeval limit{60, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(context_.get()), SSL_free);
    SSL_set_fd(ssl.get(), socket);
    // Set to false only after a whole response is written; a TLS shutdown is then sent before
    // close.
    bool closeQuietly = true;
    if (SSL_accept(ssl.get()) == 1) {
        Connection connection(ssl.get());
        if (auto request = readRequest(connection, withBody)) {
            Reply reply = replyFor(*request);
            // The scripted or handler reply is still consumed and recorded, but replaced by a
            // drop.
            if (!withBody) reply = Reply::drop();
            switch (reply.kind) {
                case Reply::Kind::answer:
                    closeQuietly = !connection.write(responseText(reply));
                    break;
                case Reply::Kind::dropConnection:
                    break;
                case Reply::Kind::stall:
                    // Reads and discards input until the client closes, the timeout expires or the
                    // destructor's shutdown ends the read.
                    connection.waitForClose();
                    break;
            }
        }
    }
    // Empties this thread's OpenSSL error queue, so a failed handshake or read leaves no errors
    // for later calls on the thread.
    ERR_clear_error();
    if (!closeQuietly) SSL_shutdown(ssl.get());
    std::lock_guard lock(mutex_);
    // Removed under the lock before close, so the destructor never shuts down a descriptor number
    // that was closed and reused.
    std::erase(openSockets_, socket);
    ::close(socket);
}

}  // namespace tavo::testing
