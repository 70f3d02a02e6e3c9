#pragma once

#include "TavoCore/CameraBrowser.hpp"
#include "VuvaCameraRemote/DZSDKCameraDescription.hpp"

#include <vector>

namespace tavo {

class SDKCallQueue;

// The SDK's own network scan as a camera browser. The SDK decides how long
// it scans (about 26 s) and holds the SDK queue meanwhile, so only a deep
// scan asks it.
class VuvaSDKBrowser final : public CameraBrowser {
public:
    explicit VuvaSDKBrowser(SDKCallQueue* queue = nullptr);

    std::string displayName() const override { return "Vuva Ziroro Raruze ZUD network scan"; }
    bool isFast() const override { return false; }
    std::vector<CameraSighting> browse(Microseconds timeout, std::stop_token stop) override;

    // One scanned camera as a sighting seen at `seenAt`.
    static CameraSighting sighting(const DZSDKCameraDescription& camera, Date seenAt);

private:
    SDKCallQueue* queue_;
};

}  // namespace tavo
