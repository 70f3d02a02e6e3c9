#pragma once
// What the whole simulated camera shares between its links: battery, power,
// the stop signal, and the records of received passwords and silent links.

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

namespace camsim {

class CameraState {
public:
    CameraState(int batteryPercent, std::filesystem::path stateDir);

    int batteryPercent() const { return battery_.load(); }
    // The vendor's level code for the battery: 3..10 for eight steps of charge.
    std::uint8_t batteryLevelCode() const;

    // Power off: every link closes, listeners stop. Runs onPowerOff once.
    void powerOff();
    bool poweredOff() const { return poweredOff_.load(); }
    void setOnPowerOff(std::function<void()> callback);

    // Process shutdown (signal).
    void requestStop();
    bool stopping() const { return stop_.load(); }
    // Waits until stop or power off, or the timeout; answers whether it was
    // woken by either.
    bool waitForStop(std::chrono::milliseconds timeout);

    // Records that a password arrived (never the password itself).
    void recordPasswordAttempt(const std::string& user, bool accepted);
    bool passwordEverReceived() const { return passwordReceived_.load(); }
    // Records that a connection is held without a word (fault).
    void recordSilentLink();

    // Busy answers left (fault).
    bool takeBusyAnswer();
    void setBusyAnswers(std::uint32_t n) { busyLeft_.store(n); }

    const std::filesystem::path& stateDir() const { return stateDir_; }

private:
    std::atomic<int> battery_;
    std::atomic<bool> poweredOff_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> passwordReceived_{false};
    std::atomic<std::uint32_t> busyLeft_{0};
    std::filesystem::path stateDir_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> onPowerOff_;
};

} // namespace camsim
