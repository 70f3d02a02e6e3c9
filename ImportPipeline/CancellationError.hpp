#pragma once

#include <exception>

namespace tavo {

// Thrown by an import run, or a step of it, once its consumer stopped
// listening. A camera source's own `cancelled` is turned into this, so that a
// run's caller has one way to tell a cancelled run from a failed one.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "The operation was cancelled."; }
};

}  // namespace tavo
