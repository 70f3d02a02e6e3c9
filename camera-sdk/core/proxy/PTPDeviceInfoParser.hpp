#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// What the proxy keeps of the camera's PTP DeviceInfo dataset.
struct PTPDeviceInfoFields {
    std::vector<std::uint16_t> operations;
    // The model string's units as sent (the terminating NUL included).
    std::optional<std::vector<std::uint16_t>> modelName;
    // The serial-number string's units as sent.
    std::optional<std::vector<std::uint16_t>> serialNumber;
    // False when the dataset ended before the serial number (or a count ran
    // past the end); the fields read up to that point are kept.
    bool complete = false;
};

// Walks a DeviceInfo dataset. A dataset without a vendor extension (identifier
// 0 or an empty description) yields nothing. The walk never reads past size.
PTPDeviceInfoFields parsePTPDeviceInfo(const std::uint8_t* data, std::size_t size);

// Walks the extended device information: a u16, a u32 count and that many u16
// codes, then, when at least four more bytes follow, a second count and codes.
// Both lists come back as one list; a list whose count runs past the end is
// dropped and ends the walk.
std::vector<std::uint16_t> parsePTPExtDeviceInfo(const std::uint8_t* data, std::size_t size);
