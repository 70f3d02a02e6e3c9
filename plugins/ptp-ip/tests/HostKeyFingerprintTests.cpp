/*
 * Checks the fingerprint helpers: formatting a digest as "SHA256:" plus unpadded base64, exact and
 * case-sensitive matching that never accepts an empty side, and trimming a fixed-size buffer to
 * its text.
 */
#include "plugins/ptp-ip/HostKeyFingerprint.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace ptpip::plugin;

TEST(HostKeyFingerprint, FormatsDigestAsUnpaddedBase64) {
    // SHA-256 of the empty input; base64 "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=".
    const std::array<std::uint8_t, 32> digest = {0xe3, 0xb0, 0xc4, 0x42, 0x98, 0xfc, 0x1c, 0x14, 0x9a, 0xfb, 0xf4,
                                                 0xc8, 0x99, 0x6f, 0xb9, 0x24, 0x27, 0xae, 0x41, 0xe4, 0x64, 0x9b,
                                                 0x93, 0x4c, 0xa4, 0x95, 0x99, 0x1b, 0x78, 0x52, 0xb8, 0x55};
    EXPECT_EQ(formatSha256Fingerprint(digest), "SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU");
}

TEST(HostKeyFingerprint, FormatsShortTails) {
    const std::vector<std::uint8_t> one = {0xff};
    const std::vector<std::uint8_t> two = {0xff, 0xff};
    // One 0xff byte splits into 111111 and 11 padded to 110000, giving "/w" with the "==" dropped;
    // two bytes give "//8" without its "=".
    EXPECT_EQ(formatSha256Fingerprint(one), "SHA256:/w");
    EXPECT_EQ(formatSha256Fingerprint(two), "SHA256://8");
}

TEST(HostKeyFingerprint, MatchesOnlyIdenticalNonEmptyFingerprints) {
    struct Case {
        const char* trusted;
        const char* presented;
        bool match;
    };
    const Case cases[] = {
        {"SHA256:abc", "SHA256:abc", true},
        {"SHA256:abc", "SHA256:abd", false},
        {"SHA256:abc", "SHA256:ab", false},
        {"sha256:abc", "SHA256:abc", false},
        {"", "", false},
        {"", "SHA256:abc", false},
        {"SHA256:abc", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fingerprintsMatch(c.trusted, c.presented), c.match) << c.trusted << " / " << c.presented;
}

TEST(HostKeyFingerprint, TrimsTheCoreBufferToItsText) {
    const char padded[16] = "SHA256:xyz";
    // Trimming stops at the first NUL or at the given length and drops a trailing newline; a null
    // pointer or zero length gives an empty string.
    EXPECT_EQ(trimmedFingerprint(padded, sizeof padded), "SHA256:xyz");
    EXPECT_EQ(trimmedFingerprint("SHA256:xyz\n", 11), "SHA256:xyz");
    EXPECT_EQ(trimmedFingerprint("SHA256:xyzzy", 10), "SHA256:xyz");
    EXPECT_EQ(trimmedFingerprint(nullptr, 10), "");
    EXPECT_EQ(trimmedFingerprint(padded, 0), "");
}
