/*
 * Builds the user-facing text of each destination failure once, at construction, and hashes a
 * failure by its case and fields. Both work by visiting the stored variant with a functor that has
 * one overload per alternative. Because std::visit needs an overload for every alternative, adding
 * a case without one fails to compile.
 */
#include "TavoCore/ImportDestinationError.hpp"

#include "TavoRuntime/Hasher.hpp"


namespace tavo {

namespace {

// Each overload formats one case; for example deliveryFailed("IMG_1.JPG", "disk full") reads
// "Could not add IMG_1.JPG: disk full".
struct TextOf {
    std::string operator()(const ImportDestinationError::NotAuthorized& e) const { return "Not authorized: " + e.text; }
    std::string operator()(const ImportDestinationError::Unavailable& e) const {
        return "The destination is unavailable: " + e.text;
    }
    std::string operator()(const ImportDestinationError::DeliveryFailed& e) const {
        return "Could not add " + e.filename + ": " + e.reason;
    }
    std::string operator()(const ImportDestinationError::UnsupportedMedia& e) const {
        return "The destination cannot store " + e.filename + ".";
    }
    std::string operator()(const ImportDestinationError::UnsupportedOperation& e) const {
        return "This destination does not support " + e.text + ".";
    }
    std::string operator()(const ImportDestinationError::RemovalCancelled&) const {
        return "Removal was cancelled; nothing was changed.";
    }
};

// Holds a reference to the caller's hasher, so visiting adds the payload fields into it;
// removalCancelled has no fields and adds nothing.
struct HashOf {
    Hasher& hasher;
    void operator()(const ImportDestinationError::NotAuthorized& e) const { hasher.combine(e.text); }
    void operator()(const ImportDestinationError::Unavailable& e) const { hasher.combine(e.text); }
    void operator()(const ImportDestinationError::DeliveryFailed& e) const { hasher.combineAll(e.filename, e.reason); }
    void operator()(const ImportDestinationError::UnsupportedMedia& e) const { hasher.combine(e.filename); }
    void operator()(const ImportDestinationError::UnsupportedOperation& e) const { hasher.combine(e.text); }
    void operator()(const ImportDestinationError::RemovalCancelled&) const {}
};

}  // namespace

// text_ is built from value_ after the move, which works because value_ is declared first and so
// is initialized first.
ImportDestinationError::ImportDestinationError(Value value) : value_(std::move(value)), text_(std::visit(TextOf{}, value_)) {}

}  // namespace tavo

std::size_t std::hash<tavo::ImportDestinationError>::operator()(const tavo::ImportDestinationError& error) const noexcept {
    tavo::Hasher hasher;
    // The index goes in before the fields, so notAuthorized and unavailable with the same text
    // feed different input.
    hasher.combine(error.value().index());
    std::visit(tavo::HashOf{hasher}, error.value());
    return hasher.finalize();
}
