/*
 * Builds each error's user-facing text once, at construction, from its case, status code and
 * transfer message. Errors are hashed by those same three values, so hashing agrees with equality,
 * which ignores the derived text.
 */
#include "TavoBackend/BackendError.hpp"

#include "TavoRuntime/Hasher.hpp"

namespace tavo {

namespace {

// Only `status` varies with the code: for example 404 falls to the default and reads "...(HTTP
// 404)." Only `transport` appends the transfer's message.
std::string describe(BackendError::Case errorCase, std::int64_t statusCode, const std::string& message) {
    switch (errorCase) {
        case BackendError::Case::status:
            switch (statusCode) {
                case 403: return "This is not available for this version of Pictavo.";
                case 413: return "The log archive is too large to send. Choose a shorter span and try again.";
                case 429: return "Too many requests. Wait a little and try again.";
                case 503: return "The Pictavo service is not available right now. Try again later.";
                default:
                    return "The Pictavo service could not complete the request (HTTP " + std::to_string(statusCode) + ").";
            }
        case BackendError::Case::transport: return "Could not reach the Pictavo service: " + message;
        case BackendError::Case::invalidResponse:
            return "The Pictavo service gave an answer this version does not understand.";
        case BackendError::Case::cancelled: return "Sending to the Pictavo service was cancelled.";
        case BackendError::Case::archiveMissing: return "The log archive to send is missing.";
    }
    // Reached only for a value outside the enumeration, which gives empty text.
    return {};
}

}  // namespace

// text_ is declared after the other three members, so they are already set when describe reads
// them.
BackendError::BackendError(Case errorCase, std::int64_t statusCode, std::string message)
    : case_(errorCase), statusCode_(statusCode), message_(std::move(message)), text_(describe(case_, statusCode_, message_)) {}

}  // namespace tavo

std::size_t std::hash<tavo::BackendError>::operator()(const tavo::BackendError& error) const noexcept {
    tavo::Hasher hasher;
    hasher.combine(error.caseOf());
    hasher.combine(error.statusCode());
    hasher.combine(error.message());
    return hasher.finalize();
}
