/*
 * Normalises a fingerprint to the camera's labelled form: "SHA256:" is prefixed only when the
 * fingerprint is neither empty nor labelled already.
 */
#include "Pictavo/Models/FingerprintText.hpp"

namespace tavo {

std::string fingerprintAsShownOnCamera(std::string_view fingerprint) {
    constexpr std::string_view label = "SHA256:";
    if (fingerprint.empty() || fingerprint.starts_with(label)) return std::string(fingerprint);
    return std::string(label) + std::string(fingerprint);
}

}  // namespace tavo
