#pragma once

#include "TavoBackend/URLRequest.hpp"
#include "TavoBackend/URLSessionConfiguration.hpp"

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <variant>

namespace tavo {

// The short-lived HTTPS session of one service request, over libcurl. Every
// task gets its own handles and connection, used once and closed: nothing
// (connection, TLS session, cookie, DNS entry, credential) outlives it or is
// shared with another task. Only HTTPS is spoken, certificates and host names
// are always verified, and redirects are never followed: a 3xx answer is the
// task's final answer.
class URLSession {
public:
    // An HTTP answer, whatever its status.
    struct Answer {
        std::int64_t statusCode = 0;  // 0: the answer was not an HTTP answer
        std::string body;
    };
    // No answer arrived.
    struct Failure {
        enum class Reason { failed, cancelled };
        Reason reason = Reason::failed;
        std::string description;  // the transfer's own wording
    };
    using Result = std::variant<Answer, Failure>;

    explicit URLSession(URLSessionConfiguration configuration);

    // Sends the request with its own body, if any.
    Result data(const URLRequest& request, std::stop_token stop = {}) const;
    // Sends the request with the file's contents as its body, streamed from disk.
    Result upload(const URLRequest& request, const std::filesystem::path& file, std::stop_token stop = {}) const;

    // The percent-encoded path of an address ("/v1/diagnostics"), without
    // scheme, host or query; none when it cannot be parsed.
    static std::optional<std::string> pathOf(const std::string& url);

private:
    Result run(const URLRequest& request, const std::filesystem::path* file, std::stop_token stop) const;

    URLSessionConfiguration configuration_;
};

}  // namespace tavo
