/*
 * Turns a host-key digest into "SHA256:" plus unpadded base64, compares two such texts without
 * stopping at the first difference, and trims the core's zero-padded fingerprint buffer into a
 * view.
 */
#include "plugins/ptp-ip/HostKeyFingerprint.hpp"

#include <cstring>

namespace ptpip::plugin {

namespace {
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::string formatSha256Fingerprint(std::span<const std::uint8_t> digest) {
    std::string out = "SHA256:";
    std::size_t i = 0;
    // Each three bytes form a 24-bit value split into four 6-bit indexes; a 32-byte digest gives
    // ten groups (40 characters) and leaves two bytes.
    for (; i + 3 <= digest.size(); i += 3) {
        const std::uint32_t v = (std::uint32_t{digest[i]} << 16) | (std::uint32_t{digest[i + 1]} << 8) | digest[i + 2];
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += kBase64[(v >> 6) & 63];
        out += kBase64[v & 63];
    }
    const std::size_t rest = digest.size() - i;
    // One leftover byte yields two characters and two yield three, with no '=' padding, so a
    // 32-byte digest ends at 43 characters.
    if (rest == 1) {
        const std::uint32_t v = std::uint32_t{digest[i]} << 16;
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
    } else if (rest == 2) {
        const std::uint32_t v = (std::uint32_t{digest[i]} << 16) | (std::uint32_t{digest[i + 1]} << 8);
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += kBase64[(v >> 6) & 63];
    }
    return out;
}

bool fingerprintsMatch(std::string_view trusted, std::string_view presented) {
    if (trusted.empty() || presented.empty())
        return false;
    // Fingerprints are public; only the length may be compared early.
    if (trusted.size() != presented.size())
        return false;
    // Every position is ORed into diff and the loop has no exit, so its length depends only on the
    // size.
    volatile unsigned char diff = 0;
    for (std::size_t i = 0; i < trusted.size(); ++i)
        diff = diff | static_cast<unsigned char>(trusted[i] ^ presented[i]);
    return diff == 0;
}

std::string_view trimmedFingerprint(const char* bytes, std::uint32_t size) {
    if (bytes == nullptr)
        return {};
    // strnlen stops at the first zero or at size, so an unterminated buffer is never read past its
    // given length.
    const std::size_t length = strnlen(bytes, size);
    std::string_view view(bytes, length);
    while (!view.empty() && (view.back() == ' ' || view.back() == '\n' || view.back() == '\r'))
        view.remove_suffix(1);
    return view;
}

} // namespace ptpip::plugin
