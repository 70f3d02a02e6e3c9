#pragma once

#include "TavoCore/CameraSourceProvider.hpp"

#include "TavoRuntime/UUID.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tavo::testing {

// A presence probe that answers from a table by camera id (default notSeen)
// and counts its calls. Safe to call from several threads.
class FakePresenceProbe final : public CameraPresenceProbe {
public:
    struct Call {
        UUID cameraID;
        bool thorough;
    };

    void answer(const UUID& cameraID, PresenceObservation observation);
    std::vector<Call> calls() const;

    PresenceObservation observe(const CameraConfiguration& camera, bool thorough, std::stop_token stop) override;

private:
    mutable std::mutex mutex_;
    std::map<UUID, PresenceObservation> answers_;
    std::vector<Call> calls_;
};

// A camera-source provider that hands out prepared sources by camera id (a
// camera without one fails makeSource with invalidConfiguration), and an
// optional presence probe for every camera.
class FakeCameraSourceProvider final : public CameraSourceProvider {
public:
    explicit FakeCameraSourceProvider(CameraSourceKind kind = CameraSourceKind{"test.camera"}, std::string vendor = "Testa");

    // The source makeSource returns for that camera; each call returns it again.
    void provide(const UUID& cameraID, std::shared_ptr<CameraSource> source);
    void setPresenceProbe(std::shared_ptr<CameraPresenceProbe> probe);
    void setBrowsers(std::vector<std::shared_ptr<CameraBrowser>> browsers);
    std::size_t makeSourceCount() const;
    std::size_t releaseCount() const;

    CameraSourceKind kind() const override { return kind_; }
    std::string displayName() const override { return vendor_ + " test cameras"; }
    std::string vendor() const override { return vendor_; }
    std::vector<std::string> supportedModels() const override { return {"T-1"}; }
    std::vector<std::shared_ptr<CameraBrowser>> browsers() const override;
    std::shared_ptr<CameraSource> makeSource(const CameraConfiguration& configuration) override;
    using CameraSourceProvider::displayName;
    std::shared_ptr<CameraPresenceProbe> makePresenceProbe(const CameraConfiguration& configuration) override;
    void releaseResources() override;

private:
    const CameraSourceKind kind_;
    const std::string vendor_;
    mutable std::mutex mutex_;
    std::map<UUID, std::shared_ptr<CameraSource>> sources_;
    std::shared_ptr<CameraPresenceProbe> probe_;
    std::vector<std::shared_ptr<CameraBrowser>> browsers_;
    std::size_t makeSourceCount_ = 0;
    std::size_t releaseCount_ = 0;
};

}  // namespace tavo::testing
