/*
 * Checks that a BackendError's message comes only from its case and payload, that equality and
 * hashing compare both, and that DiagnosticReceipt round-trips through JSON under the keys "id",
 * "reference" and "receivedAt".
 */
#include "TavoBackend/BackendError.hpp"
#include "TavoBackend/DiagnosticReceipt.hpp"
#include "TavoRuntime/JSONCoding.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace tavo {
namespace {

// Status 403 has its own text; every other status code, 0 included, fills the same sentence with
// the number.
TEST(BackendError, TextsDependOnlyOnCaseAndPayload) {
    const struct {
        BackendError error;
        const char* text;
    } cases[] = {
        {BackendError::status(0), "The Pictavo service could not complete the request (HTTP 0)."},
        {BackendError::status(418), "The Pictavo service could not complete the request (HTTP 418)."},
        {BackendError::status(403), "This is not available for this version of Pictavo."},
        {BackendError::transport("The request timed out."), "Could not reach the Pictavo service: The request timed out."},
        {BackendError::invalidResponse(), "The Pictavo service gave an answer this version does not understand."},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.error.what(), c.text);
        // what() and errorDescription() must give the same text for each case.
        EXPECT_EQ(c.error.errorDescription(), c.text);
    }
}

TEST(BackendError, EqualityAndHashFollowCaseAndPayload) {
    EXPECT_EQ(BackendError::status(413), BackendError::status(413));
    EXPECT_NE(BackendError::status(413), BackendError::status(414));
    EXPECT_NE(BackendError::transport("a"), BackendError::transport("b"));
    // The case alone makes these unequal, even though the transport message is empty.
    EXPECT_NE(BackendError::cancelled(), BackendError::transport(""));
    // The two equal status(413) values hash alike and collapse into one element, so the set holds
    // two.
    std::unordered_set<BackendError> set{BackendError::status(413), BackendError::status(413), BackendError::cancelled()};
    EXPECT_EQ(set.size(), 2u);
}

TEST(DiagnosticReceipt, CodesItsFieldsByName) {
    const DiagnosticReceipt receipt{"T-1", "PIC-1", "yesterday at noon"};
    EXPECT_EQ(decodeFromJSON<DiagnosticReceipt>(encodeToJSON(receipt)), receipt);
    EXPECT_EQ(encodeToJSON(receipt), (Json{{"id", "T-1"}, {"reference", "PIC-1"}, {"receivedAt", "yesterday at noon"}}));
    // A record without "receivedAt" is rejected with DecodingError rather than decoded with an
    // empty field.
    EXPECT_THROW(decodeFromJSONText<DiagnosticReceipt>(R"({"id":"T-1","reference":"PIC-1"})"), DecodingError);
}

}  // namespace
}  // namespace tavo
