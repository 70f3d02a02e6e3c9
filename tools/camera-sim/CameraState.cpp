/*
 * Holds the state every link of the simulated camera shares. Battery, power, stop and password
 * flags are atomics that callers read without locking. mutex_ serializes the power-off callback,
 * the stderr and log-file records, and the wait on wake_. powerOff() and requestStop() both notify
 * wake_, so any thread blocked in waitForStop() returns early once either has happened.
 */
#include "tools/camera-sim/CameraState.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>

namespace camsim {

CameraState::CameraState(int batteryPercent, std::filesystem::path stateDir)
    : battery_(batteryPercent), stateDir_(std::move(stateDir)) {}

std::uint8_t CameraState::batteryLevelCode() const {
    // Examples: 100% gives 3 + 99/13 = 10, 50% gives 3 + 49/13 = 6, 6% gives 3 + 0 = 3; values
    // outside 0..100 are clamped first.
    const int p = std::clamp(battery_.load(), 0, 100);
    if (p <= 5) return 2; // pre-end: "almost empty" as the camera says it
    return static_cast<std::uint8_t>(3 + std::min(7, (p - 1) / 13));
}

void CameraState::setOnPowerOff(std::function<void()> callback) {
    std::lock_guard lock(mutex_);
    onPowerOff_ = std::move(callback);
}

void CameraState::powerOff() {
    // exchange() lets only the first caller through, so the callback runs once even if several
    // threads power off together.
    if (poweredOff_.exchange(true)) return;
    std::function<void()> callback;
    {
        std::lock_guard lock(mutex_);
        callback = onPowerOff_;
    }
    wake_.notify_all();
    // The callback is copied under the lock but run after releasing it, so it may itself call
    // members that take mutex_.
    if (callback) callback();
}

void CameraState::requestStop() {
    stop_.store(true);
    wake_.notify_all();
}

bool CameraState::waitForStop(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Returns the predicate's value, so a timeout with neither flag set answers false and callers
    // can loop on it.
    return wake_.wait_for(lock, timeout, [this] { return stop_.load() || poweredOff_.load(); });
}

void CameraState::recordPasswordAttempt(const std::string& user, bool accepted) {
    passwordReceived_.store(true);
    std::string printable;
    // The name is cut to 64 bytes and every non-printable byte becomes '?', so control bytes never
    // reach the terminal.
    for (unsigned char c : user.substr(0, 64)) printable.push_back(std::isprint(c) ? static_cast<char>(c) : '?');
    std::lock_guard lock(mutex_);
    std::fprintf(stderr, "AUTH password received for user \"%s\": %s\n", printable.c_str(), accepted ? "accepted" : "refused");
    std::fflush(stderr);
    // Without a state directory the record goes to stderr only; the log file gets just the
    // outcome, not the user name.
    if (stateDir_.empty()) return;
    std::ofstream log(stateDir_ / "auth.log", std::ios::app);
    log << "password " << (accepted ? "accepted" : "refused") << '\n';
}

void CameraState::recordSilentLink() {
    std::lock_guard lock(mutex_);
    std::fprintf(stderr, "SILENT holding a connection without a word\n");
    std::fflush(stderr);
    if (stateDir_.empty()) return;
    std::ofstream log(stateDir_ / "silent.log", std::ios::app);
    log << "held\n";
}

bool CameraState::takeBusyAnswer() {
    std::uint32_t left = busyLeft_.load();
    while (left > 0)
        if (busyLeft_.compare_exchange_weak(left, left - 1)) return true;
    return false;
}

} // namespace camsim
