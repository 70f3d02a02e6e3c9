/*
 * Builds the description of this computer: an identifier derived from the platform UUID, or else a
 * random one kept in the keychain, plus the operating system version, model name and locale. Both
 * identifier paths go through hashedIdentifier, so either gives 43 URL-safe characters. The
 * keychain is touched only when no UUID is read.
 */
#include "TavoBackend/DeviceIdentity.hpp"

#include "Platform/DeviceInfo/CurrentLocale.hpp"
#include "TavoBackend/TavoBackendLog.hpp"
#include "TavoKeychain/KeychainError.hpp"
#include "TavoKeychain/KeychainItem.hpp"
#include "TavoLogging/AppLogger.hpp"
#include "TavoRuntime/Base64.hpp"
#include "TavoRuntime/UUID.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <stdexcept>

namespace tavo {

namespace {

constexpr std::size_t kIdentifierLength = 43;

// The item's service is the bundle identifier plus ".device", so each application keeps its own
// fallback identifier; with no store in sources the shared one is used.
KeychainItem fallbackIdentifierItem(const std::string& bundleID, const DeviceIdentity::Sources& sources) {
    return KeychainItem(bundleID + ".device", "identifier", "Pictavo device identifier", "the device identifier",
                        sources.keychain ? sources.keychain : SecItemStore::shared());
}

Bytes sha256(const std::string& text) {
    Bytes digest(SHA256_DIGEST_LENGTH);
    unsigned int length = 0;
    // Rejecting a short digest keeps every identifier at exactly 43 characters.
    if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != SHA256_DIGEST_LENGTH) {
        // Only a broken crypto library fails here; there is no identifier without it.
        throw std::runtime_error("SHA-256 is not available");
    }
    return digest;
}

}  // namespace

DeviceDescription DeviceIdentity::current(const std::string& bundleID, const Sources& sources) {
    DeviceDescription description;
    if (const auto uuid = hardwareUUID(sources)) {
        description.id = hashedIdentifier(*uuid, bundleID);
    } else {
        TAVO_LOG_WARNING(backendLog(), "current(bundleID:)",
                         "No hardware UUID from /etc/machine-id; using a stored random device identifier");
        description.id = storedIdentifier(bundleID, sources);
    }
    description.osVersion = osVersionText(OperatingSystemVersion::current(sources.releaseFiles));
    description.model = model(sources);
    description.locale = currentLocaleIdentifier();
    return description;
}

std::optional<std::string> DeviceIdentity::hardwareUUID(const Sources& sources) {
    return readPlatformUUID(sources.machineIDFile);
}

std::string DeviceIdentity::hashedIdentifier(const std::string& value, const std::string& bundleID) {
    // The 32-byte digest encodes to 44 base64 characters ending in one "="; swapping "+" and "/"
    // and dropping the padding leaves 43 URL-safe ones. Upper-casing the value makes "ab12" and
    // "AB12" give the same identifier.
    std::string text = base64Encode(sha256(bundleID + ":" + uppercased(value)));
    std::replace(text.begin(), text.end(), '+', '-');
    std::replace(text.begin(), text.end(), '/', '_');
    std::erase(text, '=');
    return text;
}

std::string DeviceIdentity::storedIdentifier(const std::string& bundleID, const Sources& sources) {
    const KeychainItem item = fallbackIdentifierItem(bundleID, sources);
    std::optional<Bytes> stored;
    try {
        stored = item.read();
    } catch (const KeychainError&) {
        // An unreadable keychain counts as no item; a new identifier replaces it below.
    }
    // A stored value is reused only when it is exactly 43 bytes of valid UTF-8; anything else,
    // like a missing item, gets a new identifier that replaces it.
    if (stored && stored->size() == kIdentifierLength) {
        std::string text(stored->begin(), stored->end());
        if (isValidUTF8(text)) return text;
    }

    std::string identifier = hashedIdentifier(UUID::random().uuidString(), bundleID);
    try {
        item.write(Bytes(identifier.begin(), identifier.end()));
    } catch (const KeychainError& error) {
        TAVO_LOG_ERROR(backendLog(), "storedIdentifier(bundleID:)",
                       std::string("Could not store the device identifier; this launch's identifier will not be reused: ") +
                           error.what());
    }
    return identifier;
}

std::string DeviceIdentity::model(const Sources& sources) {
    const std::string raw = readHardwareModel(sources.hardwareModelFile);
    // When there is no zero byte, find gives npos and substr keeps the whole string.
    if (raw.empty()) return genericModel;
    // Firmware strings are bytes: stop at a zero byte and repair what is not UTF-8.
    return repairedUTF8(raw.substr(0, raw.find('\0')));
}

std::string DeviceIdentity::osVersionText(const OperatingSystemVersion& version) {
    // An empty or all-zero patch counts as zero: "14", "2", "0" gives "14.2", while "14", "2", "1"
    // gives "14.2.1".
    const bool patchIsZero = version.patchVersion.find_first_not_of('0') == std::string::npos;
    std::string text = version.majorVersion + "." + version.minorVersion;
    if (!patchIsZero) text += "." + version.patchVersion;
    return text;
}

}  // namespace tavo
