#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace tavo {

// Any caught error seen the way the platform's error objects are: a domain,
// an integer code, the SDK symbol when the error carries one, and the
// localized description.
//   DZSDKError            its own domain, code, symbol and description
//   std::system_error     the category's name, the error value, what()
//   other std::exception  the exception's type name, code 0, what()
//   anything else         "unknown", code 0, "An unknown error occurred."
struct ErrorFacts {
    std::string domain;
    std::int64_t code = 0;
    std::optional<std::string> symbol;
    std::string message;

    static ErrorFacts of(const std::exception_ptr& error);
};

}  // namespace tavo
