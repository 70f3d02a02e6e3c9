#pragma once
// The faults the simulated camera can be told to show.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace camsim {

enum class MalformedDataset { DeviceInfo, ExtDeviceInfo, Properties, FolderList, Handles, PropValue };

struct Faults {
    std::optional<std::uint64_t> dropAfterBytes;  // close the link once this much went out on it
    std::optional<std::uint64_t> stallAfterBytes; // stop sending, keep the link open
    std::uint32_t busyAnswers = 0;                // card requests answered DeviceBusy first
    bool transferModeBusy = false;                // the contents-transfer switch is refused as busy
    std::set<MalformedDataset> malformed;
    bool hostileNames = false;
    bool wrongSizes = false;
    std::uint32_t eventFlood = 0;                 // extra property-changed events after the mode switch
    bool refusePassword = false;
    bool changeHostKey = false;
    // While this file exists, an SSH connection is accepted and never
    // answered (a camera that hangs); it is closed once the file is gone.
    std::optional<std::filesystem::path> silentWhile;
    // OpenSession is answered only once this file exists: a connect held open
    // for as long as a test needs it.
    std::optional<std::filesystem::path> holdOpenSessionUntil;
};

std::optional<MalformedDataset> malformedDatasetNamed(const std::string& name);

} // namespace camsim
