#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavo {

// The version of the operating system as its release file names it. Each
// component is a run of decimal digits kept as written ("24.04" stays "04"),
// so that the version reads as the distribution writes it; a missing
// component is "0".
struct OperatingSystemVersion {
    std::string majorVersion = "0";
    std::string minorVersion = "0";
    std::string patchVersion = "0";

    friend bool operator==(const OperatingSystemVersion&, const OperatingSystemVersion&) = default;

    // The release files in the order the system looks them up.
    static std::vector<std::filesystem::path> defaultReleaseFiles();

    // The version of the running system: VERSION_ID of the first release file
    // that can be read; 0.0.0 when none can or it holds no numeric version.
    static OperatingSystemVersion current(const std::vector<std::filesystem::path>& releaseFiles = defaultReleaseFiles());

    // The leading numeric components of a version text ("12", "24.04",
    // "3.19.1", "13.1~beta"); none when it does not start with a digit.
    static std::optional<OperatingSystemVersion> parse(std::string_view versionText);

    // The value of VERSION_ID in os-release text, unquoted; none when absent.
    static std::optional<std::string> versionID(std::string_view osReleaseText);
};

}  // namespace tavo
