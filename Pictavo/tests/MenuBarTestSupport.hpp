#pragma once

#include "TavoService/tests/EngineTestSupport.hpp"

#include <fmt/format.h>

#include <memory>
#include <string>

namespace tavo::testing {

// Registers a camera with a MAC address of its own (the fixture's helper gives
// every camera the same one), backed by a scripted fake source.
inline std::shared_ptr<FakeCameraSource> registerDistinctCamera(EngineFixture& fixture, const std::string& name) {
    static int next = 0;
    auto configuration = makeCameraConfiguration(name, fmt::format("02:00:00:00:{:02X}:{:02X}", (next >> 8) & 0xFF, next & 0xFF));
    ++next;
    fixture.store->add(ConfiguredCamera{configuration, SyncSettings{}, Date{}});
    auto source = std::make_shared<FakeCameraSource>(configuration, CameraSourceCapabilities(0x7D));
    fixture.provider->provide(configuration.id, source);
    return source;
}

}  // namespace tavo::testing
