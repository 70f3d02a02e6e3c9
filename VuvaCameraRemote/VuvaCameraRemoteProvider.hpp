#pragma once

#include "TavoCore/CameraCredentials.hpp"
#include "TavoCore/CameraSourceProvider.hpp"
#include "TavoCore/MACAddress.hpp"
#include "VuvaCameraRemote/VuvaCameraRemoteSource.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tavo {

// The provider of the vendor's network cameras: their sources, presence
// probes and browsers, and the end of the SDK at shutdown.
class VuvaCameraRemoteProvider final : public CameraSourceProvider {
public:
    static constexpr std::string_view kindRawValue = "vuva.camera-remote-sdk";

    explicit VuvaCameraRemoteProvider(VuvaCameraRemoteSource::Settings settings = VuvaCameraRemoteSource::Settings());

    const VuvaCameraRemoteSource::Settings& settings() const { return settings_; }

    CameraSourceKind kind() const override { return CameraSourceKind{std::string(kindRawValue)}; }
    std::string displayName() const override { return "Vuva Ziroro Raruze ZUD"; }
    std::string vendor() const override { return "Vuva"; }
    std::vector<std::string> supportedModels() const override;
    // The model codes this provider connects to, the SDK's codes exactly.
    static const std::vector<std::string>& modelCodes();
    static bool supportsModel(std::string_view code);
    std::vector<std::shared_ptr<CameraBrowser>> browsers() const override;
    std::shared_ptr<CameraSource> makeSource(const CameraConfiguration& configuration) override;
    std::string displayName(const std::string& forModel) const override;
    std::shared_ptr<CameraPresenceProbe> makePresenceProbe(const CameraConfiguration& configuration) override;
    void releaseResources() override;

    // The configuration of a camera known by model and MAC address.
    static CameraConfiguration makeConfiguration(const std::optional<std::string>& name, const std::string& model,
                                                 const MACAddress& mac, const std::optional<std::string>& host,
                                                 const CameraCredentials& credentials);

private:
    VuvaCameraRemoteSource::Settings settings_;
};

}  // namespace tavo
