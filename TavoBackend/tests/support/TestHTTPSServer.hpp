#pragma once

#include "TavoBackend/tests/support/TestCertificateAuthority.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;

namespace tavo::testing {

// One request as the server read it.
struct RecordedRequest {
    std::string method;
    std::string target;  // as sent: the percent-encoded path and query
    std::vector<std::pair<std::string, std::string>> headers;  // in order, names as sent
    std::string body;
    std::size_t bodyLength = 0;

    // The value of the first header of that name (any letter case), or none.
    std::optional<std::string> header(const std::string& name) const;
    bool hasHeader(const std::string& name) const { return header(name).has_value(); }
};

// What the server does with a request it has read.
struct Reply {
    enum class Kind {
        answer,          // an HTTP answer
        dropConnection,  // close the connection without a word
        stall,           // never answer; wait until the client gives up
    };
    Kind kind = Kind::answer;
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    static Reply json(int status, std::string body);
    static Reply empty(int status);
    static Reply redirect(int status, std::string location);
    static Reply drop();
    static Reply stall();
};

// An HTTPS/1.1 server on 127.0.0.1 (a port of the system's choice) with a
// certificate from the test's own authority. Each connection is served on a
// thread of its own and carries one request; replies come from a script, in
// order, then from the handler (404 without one).
class TestHTTPSServer {
public:
    using Handler = std::function<Reply(const RecordedRequest&)>;

    explicit TestHTTPSServer(const TestCertificateAuthority& authority,
                             const std::string& subjectAltNames = "IP:127.0.0.1,DNS:localhost");
    ~TestHTTPSServer();
    TestHTTPSServer(const TestHTTPSServer&) = delete;
    TestHTTPSServer& operator=(const TestHTTPSServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "https://127.0.0.1:<port>" + path.
    std::string url(const std::string& path = "/") const;

    void script(std::vector<Reply> replies);
    // Closes each connection right after the request's headers, leaving any
    // body unread (a server that gives up in the middle of an upload).
    void setClosesBeforeBody(bool closes);
    void setHandler(Handler handler);

    std::vector<RecordedRequest> requests() const;
    std::size_t connectionCount() const;
    // Waits until at least `count` requests have been read; false after `limit`.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

private:
    void acceptLoop();
    void serve(int socket);
    Reply replyFor(const RecordedRequest& request);

    std::shared_ptr<SSL_CTX> context_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread acceptThread_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    std::deque<Reply> script_;
    Handler handler_;
    std::vector<RecordedRequest> requests_;
    std::size_t connections_ = 0;
    bool closesBeforeBody_ = false;
    std::vector<int> openSockets_;
    std::list<std::thread> connectionThreads_;
};

}  // namespace tavo::testing
