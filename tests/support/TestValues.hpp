#pragma once

// Small builders of domain values for tests.

#include "TavoCore/AssetGroup.hpp"
#include "TavoCore/CameraAsset.hpp"
#include "TavoCore/CameraConfiguration.hpp"
#include "TavoCore/DayKey.hpp"

#include "TavoRuntime/Calendar.hpp"
#include "TavoRuntime/UUID.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace tavo::testing {

// The camera that a test's files come from.
inline CameraIdentity testCameraIdentity() {
    return CameraIdentity{"Testa", "T-1", HardwareIdentifier::macAddress(*MACAddress::parse("00:11:22:33:44:55"))};
}

// A registered camera identified by its MAC address.
inline CameraConfiguration makeCameraConfiguration(std::string displayName = "Test Camera",
                                                   std::string_view mac = "00:11:22:33:44:55",
                                                   CameraSourceKind kind = CameraSourceKind{"test.camera"}) {
    return CameraConfiguration{UUID::random(),
                               std::move(displayName),
                               std::move(kind),
                               CameraIdentity{"Testa", "T-1", HardwareIdentifier::macAddress(*MACAddress::parse(mac))},
                               CameraEndpoint::network("192.0.2.10"),
                               CameraCredentials{"user", "secret", "SHA256:test"}};
}

// A capture-day group named after its day, dated at the day's start in `calendar`.
inline AssetGroup makeDayGroup(const DayKey& day, std::optional<std::int64_t> estimatedAssetCount = std::nullopt,
                               const Calendar& calendar = Calendar::current()) {
    return AssetGroup{AssetGroup::ID{"day-" + day.description()}, day.description(), day.date(calendar), estimatedAssetCount};
}

inline CameraAsset makeAsset(const std::string& filename, const AssetGroup& group, std::optional<std::int64_t> byteCount = 1000,
                             std::optional<Date> captureDate = std::nullopt) {
    return CameraAsset(CameraAsset::ID{group.id.rawValue + "/" + filename}, group.id, filename, byteCount,
                       captureDate ? captureDate : group.date, std::nullopt);
}

}  // namespace tavo::testing
