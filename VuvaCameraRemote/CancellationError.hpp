#pragma once

#include <exception>

namespace tavo {

// The error with which a cancelled camera-session task ends (its stop token
// was triggered while it waited).
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "The operation was cancelled."; }
};

}  // namespace tavo
