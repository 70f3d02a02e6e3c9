#pragma once

// Header only, so that every test target can use it, the SDK core's included
// (which must not link the application's modules).

#include <chrono>
#include <thread>

namespace test_support {

// Checks `condition` again and again, pausing `pause` between checks, until it
// holds; true then. For state that the code under test changes on its own
// threads without an event to wait on. Gives up after `bound` (false) so that
// a fault fails the test instead of hanging it; the bound is no statement
// about speed, so keep it generous.
template <class Condition>
bool eventually(Condition&& condition, std::chrono::steady_clock::duration bound = std::chrono::seconds(20),
                std::chrono::steady_clock::duration pause = std::chrono::milliseconds(1)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
    }
}

}  // namespace test_support
