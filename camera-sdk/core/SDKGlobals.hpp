#pragma once

#include <memory>

#include "camera-sdk/core/LjSDKAdaptorManager.hpp"
#include "camera-sdk/core/LjSDKController.hpp"
#include "camera-sdk/core/LjSDKDeviceManager.hpp"
#include "camera-sdk/core/LjSDKEnumerator.hpp"
#include "camera-sdk/core/VericManager.hpp"

namespace DZSDK {

// The process-wide objects that Init creates and Release drops. Read and
// written without a lock: Init and Release never run beside another call.
// Each call copies what it needs, which keeps the objects alive for it.
extern std::shared_ptr<LjSDKAdaptorManager> g_pAdaptorManager;
extern std::shared_ptr<LjSDKDeviceManager> g_pDeviceManager;
extern std::shared_ptr<LjSDKEnumerator> g_pEnumerator;
extern std::shared_ptr<LjSDKController> g_pController;
extern std::shared_ptr<VericManager> g_pVericManager;

}  // namespace DZSDK
