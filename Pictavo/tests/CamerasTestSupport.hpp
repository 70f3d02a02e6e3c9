#pragma once

// Fixtures for the settings model and the Cameras pane: scripted camera
// browsers and a settings model over a real engine with fake cameras.

// The log capture's system-log stand-in has a member named like Qt's `emit`
// keyword macro: include it before any Qt header.
#include "tests/support/LogCapture.hpp"
#include "TavoService/tests/EngineTestSupport.hpp"

#include "Pictavo/Models/SettingsModel.hpp"
#include "Pictavo/tests/support/AppTestSupport.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavo::testing {

// A camera browser that answers a fixed list or fails, optionally only once
// released (its wait ends early when the scan stops it).
class ScriptedBrowser final : public CameraBrowser {
public:
    ScriptedBrowser(std::string name, bool fast, std::vector<CameraSighting> sightings = {},
                    std::optional<std::string> failure = std::nullopt)
        : name_(std::move(name)), fast_(fast), sightings_(std::move(sightings)), failure_(std::move(failure)) {}

    std::string displayName() const override { return name_; }
    bool isFast() const override { return fast_; }

    std::vector<CameraSighting> browse(Microseconds timeout, std::stop_token stop) override {
        std::unique_lock lock(mutex_);
        ++calls_;
        lastTimeout_ = timeout;
        changed_.notify_all();
        changed_.wait(lock, stop, [this] { return !held_; });
        if (failure_) throw std::runtime_error(*failure_);
        return sightings_;
    }

    // Answers only after release().
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }
    int calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    Microseconds lastTimeout() const {
        std::lock_guard lock(mutex_);
        return lastTimeout_;
    }

private:
    const std::string name_;
    const bool fast_;
    const std::vector<CameraSighting> sightings_;
    const std::optional<std::string> failure_;
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    bool held_ = false;
    int calls_ = 0;
    Microseconds lastTimeout_{0};
};

// A camera whose connect waits until answered, then fails with the given
// error (or connects when none is given): lets a test act while a connection
// test runs.
class HeldConnectSource final : public CameraSource {
public:
    explicit HeldConnectSource(CameraConfiguration configuration) : configuration_(std::move(configuration)) {}

    bool entered() {
        std::lock_guard lock(mutex_);
        return entered_;
    }
    void answer(std::optional<CameraSourceError> error) {
        {
            std::lock_guard lock(mutex_);
            error_ = std::move(error);
            answered_ = true;
        }
        changed_.notify_all();
    }

    CameraConfiguration configuration() const override { return configuration_; }
    CameraSourceCapabilities capabilities() const override { return CameraSourceCapabilities(0x01); }
    ConnectionState connectionState() const override { return ConnectionState::disconnected; }
    void connect(const CameraEndpoint&, std::stop_token stop) override {
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, stop, [this] { return answered_; });
        if (!answered_) throw CameraSourceError::cancelled();
        if (error_) throw *error_;
    }
    void disconnect() override {}
    std::vector<AssetGroup> assetGroups(std::stop_token) override { return {}; }
    AsyncStream<CameraAsset> assets(const AssetGroup&, AssetOrder) override {
        auto [stream, continuation] = AsyncStream<CameraAsset>::makeStream();
        continuation.finish();
        return std::move(stream);
    }
    std::filesystem::path download(const CameraAsset&, const std::filesystem::path&, const TransferProgressObserver&,
                                   std::stop_token) override {
        throw CameraSourceError::unsupportedOperation("downloads");
    }

private:
    const CameraConfiguration configuration_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool entered_ = false;
    bool answered_ = false;
    std::optional<CameraSourceError> error_;
};

inline CameraSighting sightingOf(std::optional<std::string> model, std::optional<std::string> mac, CameraEndpoint endpoint,
                                 std::optional<CameraSourceKind> kind = CameraSourceKind{"test.camera"}) {
    std::optional<CameraIdentity> identity;
    if (model) {
        identity = CameraIdentity{"Testa", *model,
                                  mac ? HardwareIdentifier::macAddress(*MACAddress::parse(*mac))
                                      : HardwareIdentifier::serialNumber("SN-" + *model)};
    }
    return CameraSighting{identity, std::move(endpoint), std::move(kind), Date{}, "test"};
}

// An engine with fake cameras, the log captured, and a settings model made on
// demand (after the test registered cameras and browsers).
struct SettingsFixture {
    LogCapture logs;
    EngineFixture engine;
    std::unique_ptr<SettingsModel> model;

    SettingsModel& makeModel() {
        model = std::make_unique<SettingsModel>(*engine.engine);
        return *model;
    }

    // Registers a camera with its own MAC address and a scripted source.
    std::shared_ptr<FakeCameraSource> addCamera(const std::string& name, const std::string& mac) {
        auto configuration = makeCameraConfiguration(name, mac);
        engine.store->add(ConfiguredCamera{configuration, SyncSettings{}, Date{}});
        auto source = std::make_shared<FakeCameraSource>(configuration);
        engine.provider->provide(configuration.id, source);
        return source;
    }

    UUID idOf(const std::string& name) const {
        for (const auto& camera : engine.store->cameras()) {
            if (camera.configuration.displayName == name) return camera.id();
        }
        throw std::logic_error("no camera named " + name);
    }

    // Waits until the model has taken in the store's latest state.
    bool modelFollowsStore() {
        return processEventsUntil([&] { return model->cameras() == engine.store->cameras(); });
    }

    std::vector<std::string> messages(const std::string& level) {
        std::vector<std::string> result;
        for (const auto& entry : logs.entries("settings", level)) result.push_back(entry.message);
        return result;
    }

    bool logged(const std::string& level, const std::string& message) { return logs.contains("settings", level, message); }
};

}  // namespace tavo::testing
