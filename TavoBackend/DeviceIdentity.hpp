#pragma once

#include "Platform/Keychain/SecItemStore.hpp"
#include "Platform/DeviceInfo/HardwareModel.hpp"
#include "Platform/DeviceInfo/OperatingSystemVersion.hpp"
#include "Platform/DeviceInfo/PlatformUUID.hpp"
#include "TavoBackend/DeviceDescription.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavo {

// Describes this computer to the web service. The identifier is a digest of
// the bundle identifier and the platform UUID, so the same application on the
// same machine always gets the same one and two applications get unrelated
// ones; without a platform UUID a random identifier is kept in the keychain.
// Nothing is cached: every call reads the machine again. Any thread.
class DeviceIdentity {
public:
    // Where the machine's facts are read; the defaults are the system's own.
    struct Sources {
        std::filesystem::path machineIDFile = kMachineIDFile;
        std::filesystem::path hardwareModelFile = kHardwareModelFile;
        std::vector<std::filesystem::path> releaseFiles = OperatingSystemVersion::defaultReleaseFiles();
        std::shared_ptr<SecItemStore> keychain;  // none: the session's keychain

        static Sources system() { return {}; }
    };

    // The model name used when the machine reports none.
    static constexpr const char* genericModel = "Computer";

    DeviceIdentity() = delete;

    // A new description of this computer; never fails.
    static DeviceDescription current(const std::string& bundleID, const Sources& sources = Sources::system());

    // The platform UUID, or none.
    static std::optional<std::string> hardwareUUID(const Sources& sources = Sources::system());

    // SHA-256 of bundleID + ":" + the value in upper case, in unpadded
    // base64url: 43 characters.
    static std::string hashedIdentifier(const std::string& value, const std::string& bundleID);

    // The identifier kept in the keychain item of this bundle identifier, or
    // a new one, which is then kept there.
    static std::string storedIdentifier(const std::string& bundleID, const Sources& sources = Sources::system());

    // The machine's model name, or `genericModel`.
    static std::string model(const Sources& sources = Sources::system());

    // The version text: major.minor.patch, or major.minor when the patch is 0.
    static std::string osVersionText(const OperatingSystemVersion& version);
};

}  // namespace tavo
