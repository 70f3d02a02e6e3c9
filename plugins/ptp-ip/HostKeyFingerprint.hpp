#pragma once
// The camera's SSH host-key fingerprint in the form `ssh-keygen -l -E sha256`
// prints it ("SHA256:" + unpadded base64 of the key blob's SHA-256), and the
// comparison with the fingerprint the user trusted.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ptpip::plugin {

// "SHA256:" followed by the unpadded base64 text of a 32-byte digest.
std::string formatSha256Fingerprint(std::span<const std::uint8_t> digest);

// Compares a presented fingerprint with the trusted one without leaking, by
// its running time, how many leading characters matched. An empty trusted
// fingerprint never matches: a camera is never trusted by default.
bool fingerprintsMatch(std::string_view trusted, std::string_view presented);

// The trusted fingerprint as the core hands it over: a byte buffer of the
// given size that may carry a terminating zero (or zero padding).
std::string_view trimmedFingerprint(const char* bytes, std::uint32_t size);

} // namespace ptpip::plugin
