/*
 * Fixes the user-facing text, case name, equality, hashing and log form of CameraSourceError
 * cases. A parameterized table pairs each constructed error with its exact what() text and
 * caseName. The remaining tests check that payloads take part in equality and hashing, that the
 * error can be caught as std::exception, and how printedForm renders payloads.
 */
#include "TavoCore/CameraSourceError.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace tavo {
namespace {

// One table row: an error, its exact what() text and its case name.
struct TextCase {
    CameraSourceError error;
    const char* text;
    const char* caseName;
};

class CameraSourceErrorTextTest : public ::testing::TestWithParam<TextCase> {};

// what() is compared as a C string, so the text must match byte for byte.
TEST_P(CameraSourceErrorTextTest, UserFacingTextAndCaseName) {
    const TextCase& c = GetParam();
    EXPECT_STREQ(c.error.what(), c.text);
    EXPECT_EQ(c.error.caseName(), c.caseName);
}

// The rows show the payload rules. unreachable uses the endpoint's text form, and neither host key
// error quotes a fingerprint. listingIncomplete says "item" only for 1 unreadable and adds the
// not-tried clause only for a positive remaining count, with "was" for 1 and "were" otherwise, so
// 0 and -2 both drop the clause.
INSTANTIATE_TEST_SUITE_P(
    EveryCase, CameraSourceErrorTextTest,
    ::testing::Values(
        TextCase{CameraSourceError::notConnected(), "The camera is not connected.", "notConnected"},
        TextCase{CameraSourceError::alreadyConnected(), "The camera is already connected.", "alreadyConnected"},
        TextCase{CameraSourceError::invalidConfiguration("no MAC"), "Invalid camera configuration: no MAC", "invalidConfiguration"},
        TextCase{CameraSourceError::unreachable(CameraEndpoint::network("10.0.0.5"), "refused"),
                 "Could not reach the camera at 10.0.0.5: refused", "unreachable"},
        TextCase{CameraSourceError::unreachable(CameraEndpoint::network("10.0.0.5", 22), "refused"),
                 "Could not reach the camera at 10.0.0.5:22: refused", "unreachable"},
        TextCase{CameraSourceError::unreachable(CameraEndpoint::usb("S1"), "gone"), "Could not reach the camera at usb:S1: gone",
                 "unreachable"},
        TextCase{CameraSourceError::sessionFailed("link lost"),
                 "The camera session failed: link lost. Reconnect the camera and try syncing again.", "sessionFailed"},
        TextCase{CameraSourceError::untrustedHost("SHA256:xyz"), "The camera presented a host key that has not been trusted yet.",
                 "untrustedHost"},
        TextCase{CameraSourceError::hostFingerprintMismatch("a", "b"),
                 "The camera's host key does not match the one that was trusted. If the camera was reset, clear its "
                 "fingerprint in its settings and trust it again.",
                 "hostFingerprintMismatch"},
        TextCase{CameraSourceError::credentialsRequired("Enter them in Settings."),
                 "The camera needs a username and password. Enter them in Settings.", "credentialsRequired"},
        TextCase{CameraSourceError::authenticationFailed(), "The camera rejected the username or password.", "authenticationFailed"},
        TextCase{CameraSourceError::cameraBusy("recording"), "The camera is busy: recording", "cameraBusy"},
        TextCase{CameraSourceError::unsupportedOperation("thumbnails"), "This camera does not support thumbnails.",
                 "unsupportedOperation"},
        TextCase{CameraSourceError::transferFailed("A.JPG", "short read"), "Transfer of A.JPG failed: short read", "transferFailed"},
        TextCase{CameraSourceError::listingIncomplete("100MSDCF", 1, 0), "1 item in 100MSDCF could not be read from the camera.",
                 "listingIncomplete"},
        TextCase{CameraSourceError::listingIncomplete("100MSDCF", 0, -2), "0 items in 100MSDCF could not be read from the camera.",
                 "listingIncomplete"},
        TextCase{CameraSourceError::listingIncomplete("D", 2, 1),
                 "2 items in D could not be read from the camera, and 1 more was not tried.", "listingIncomplete"},
        TextCase{CameraSourceError::listingIncomplete("D", 1, 5),
                 "1 item in D could not be read from the camera, and 5 more were not tried.", "listingIncomplete"},
        TextCase{CameraSourceError::timeout("the camera's answer"), "Timed out waiting for the camera's answer.", "timeout"},
        TextCase{CameraSourceError::cancelled(), "The operation was cancelled.", "cancelled"},
        TextCase{CameraSourceError::vendor(-5, "Device busy"), "Device busy (vendor code -5)", "vendor"},
        TextCase{CameraSourceError::vendor(33281, "Not supported"), "Not supported (vendor code 33281)", "vendor"}));

// Errors are equal only when case and payload both match: the same text under two cases differs,
// as does an endpoint with and without a port.
TEST(CameraSourceError, EqualityComparesCaseAndPayload) {
    EXPECT_EQ(CameraSourceError::cancelled(), CameraSourceError::cancelled());
    EXPECT_NE(CameraSourceError::cancelled(), CameraSourceError::notConnected());
    EXPECT_NE(CameraSourceError::timeout("a"), CameraSourceError::timeout("b"));
    EXPECT_NE(CameraSourceError::unreachable(CameraEndpoint::network("h"), "r"),
              CameraSourceError::unreachable(CameraEndpoint::network("h", 22), "r"));
    EXPECT_NE(CameraSourceError::cameraBusy("x"), CameraSourceError::timeout("x"));
}

// The hash treats precomposed é and e followed by a combining acute as the same text, and the set
// keeps the two cancelled errors as one.
TEST(CameraSourceError, EqualErrorsHashAlike) {
    const std::hash<CameraSourceError> hash;
    EXPECT_EQ(hash(CameraSourceError::vendor(1, "m")), hash(CameraSourceError::vendor(1, "m")));
    EXPECT_EQ(hash(CameraSourceError::transferFailed("caf\u00E9", "r")), hash(CameraSourceError::transferFailed("cafe\u0301", "r")));
    std::unordered_set<CameraSourceError> set{CameraSourceError::cancelled(), CameraSourceError::cancelled(),
                                              CameraSourceError::timeout("x")};
    EXPECT_EQ(set.size(), 2u);
}

// Thrown as a value and caught through std::exception, so the error derives from it and what()
// gives the table's text.
TEST(CameraSourceError, CaughtAsAStandardException) {
    try {
        throw CameraSourceError::authenticationFailed();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "The camera rejected the username or password.");
    }
}

// printedForm shows the bare case name when there is no payload, a quoted string for one
// unlabelled text, and labelled parts otherwise, with endpoints in their unquoted text form.
TEST(CameraSourceError, PrintedFormForLogLines) {
    EXPECT_EQ(CameraSourceError::cancelled().printedForm(), "cancelled");
    EXPECT_EQ(CameraSourceError::timeout("x").printedForm(), "timeout(\"x\")");
    EXPECT_EQ(CameraSourceError::unreachable(CameraEndpoint::network("h", 22), "r").printedForm(),
              "unreachable(endpoint: h:22, reason: \"r\")");
    EXPECT_EQ(CameraSourceError::listingIncomplete("D", 1, 2).printedForm(),
              "listingIncomplete(group: \"D\", unreadable: 1, remaining: 2)");
}

}  // namespace
}  // namespace tavo
