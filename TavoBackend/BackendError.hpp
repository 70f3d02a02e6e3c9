#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

namespace tavo {

// The failures of the service client. what() is the user-facing text, which
// depends only on the case and its payload.
class BackendError : public std::exception {
public:
    enum class Case : std::uint8_t {
        status,           // an HTTP answer outside 200...299 (0: not an HTTP answer); 413 also for an archive not sent
        transport,        // no answer arrived; the payload is the transfer's own description
        invalidResponse,  // a 2xx answer whose body is not the expected answer
        cancelled,        // the caller stopped the request; not a failure of the network
        archiveMissing,   // the log archive to send does not exist
    };

    static BackendError status(std::int64_t code) { return BackendError(Case::status, code, {}); }
    static BackendError transport(std::string message) { return BackendError(Case::transport, 0, std::move(message)); }
    static BackendError invalidResponse() { return BackendError(Case::invalidResponse, 0, {}); }
    static BackendError cancelled() { return BackendError(Case::cancelled, 0, {}); }
    static BackendError archiveMissing() { return BackendError(Case::archiveMissing, 0, {}); }

    Case caseOf() const { return case_; }
    // The HTTP status of `status`; 0 for every other case.
    std::int64_t statusCode() const { return statusCode_; }
    // The transfer's description of `transport`; empty for every other case.
    const std::string& message() const { return message_; }

    const std::string& errorDescription() const { return text_; }
    const char* what() const noexcept override { return text_.c_str(); }

    friend bool operator==(const BackendError& a, const BackendError& b) {
        return a.case_ == b.case_ && a.statusCode_ == b.statusCode_ && a.message_ == b.message_;
    }

private:
    BackendError(Case errorCase, std::int64_t statusCode, std::string message);

    Case case_;
    std::int64_t statusCode_;
    std::string message_;
    std::string text_;
};

}  // namespace tavo

template <>
struct std::hash<tavo::BackendError> {
    std::size_t operator()(const tavo::BackendError& error) const noexcept;
};
