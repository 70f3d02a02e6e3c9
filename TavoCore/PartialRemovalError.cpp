/*
 * Builds the error as the unavailable case of its base, with the given text, and keeps the removal
 * report beside it.
 */
#include "TavoCore/PartialRemovalError.hpp"

#include <utility>

namespace tavo {

PartialRemovalError::PartialRemovalError(std::string unavailableText, RemovalReport report)
    : ImportDestinationError(Unavailable{std::move(unavailableText)}), report_(std::move(report)) {}

}  // namespace tavo
