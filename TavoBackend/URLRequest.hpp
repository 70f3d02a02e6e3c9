#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavo {

// One HTTP request as the caller shapes it before sending: address, method,
// header fields in the order they were set, body and time-out.
struct URLRequest {
    using Header = std::pair<std::string, std::string>;

    std::optional<std::string> url;
    std::optional<std::string> httpMethod;  // none: "GET"
    std::vector<Header> headers;
    std::optional<std::string> httpBody;
    // How long the request may go without any progress before it fails.
    std::chrono::milliseconds timeoutInterval{60'000};

    friend bool operator==(const URLRequest&, const URLRequest&) = default;

    // Sets a header field, replacing one of the same name (names compare
    // without regard to case); an empty value is still sent.
    void setValue(std::string value, std::string_view field);
    // The value of a header field, or none.
    std::optional<std::string> value(std::string_view field) const;
};

}  // namespace tavo
