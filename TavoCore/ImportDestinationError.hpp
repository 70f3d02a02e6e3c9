/*
 * Describes each way a destination can fail as a variant of six payload structs, wrapped in an
 * exception. Factory functions build each case, and the constructor turns the payload into the
 * what() text at once, so the text is fixed for the error's life. Callers branch on caseOf() or
 * getIf<C>() and show what() or description(). Equality and hashing look only at the payload,
 * never at the cached text.
 */
#pragma once

#include "TavoRuntime/UnicodeText.hpp"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <variant>

namespace tavo {

// The failures of a destination. what() is the user-facing text.
class ImportDestinationError : public std::exception {
public:
    // Text fields compare through textEqual rather than ==, as in each payload below.
    struct NotAuthorized {
        std::string text;
        friend bool operator==(const NotAuthorized& a, const NotAuthorized& b) { return textEqual(a.text, b.text); }
    };
    struct Unavailable {
        std::string text;
        friend bool operator==(const Unavailable& a, const Unavailable& b) { return textEqual(a.text, b.text); }
    };
    // The file name and the reason are kept apart, so each can be compared on its own and placed
    // separately in the message.
    struct DeliveryFailed {
        std::string filename;
        std::string reason;
        friend bool operator==(const DeliveryFailed& a, const DeliveryFailed& b) {
            return textEqual(a.filename, b.filename) && textEqual(a.reason, b.reason);
        }
    };
    struct UnsupportedMedia {
        std::string filename;
        friend bool operator==(const UnsupportedMedia& a, const UnsupportedMedia& b) { return textEqual(a.filename, b.filename); }
    };
    struct UnsupportedOperation {
        std::string text;
        friend bool operator==(const UnsupportedOperation& a, const UnsupportedOperation& b) { return textEqual(a.text, b.text); }
    };
    // The user declined a removal; nothing was changed.
    struct RemovalCancelled {
        friend bool operator==(const RemovalCancelled&, const RemovalCancelled&) = default;
    };
    // The enumerators follow the variant's alternatives in order; caseOf() casts the index
    // straight to this enum, so the two lists must change together.
    enum class Case : std::uint8_t { notAuthorized, unavailable, deliveryFailed, unsupportedMedia, unsupportedOperation, removalCancelled };
    using Value = std::variant<NotAuthorized, Unavailable, DeliveryFailed, UnsupportedMedia, UnsupportedOperation, RemovalCancelled>;

    // Explicit, so a bare payload struct does not turn into an error by implicit conversion; the
    // factories below are the usual way in.
    explicit ImportDestinationError(Value value);

    static ImportDestinationError notAuthorized(std::string text) { return ImportDestinationError(NotAuthorized{std::move(text)}); }
    static ImportDestinationError unavailable(std::string text) { return ImportDestinationError(Unavailable{std::move(text)}); }
    static ImportDestinationError deliveryFailed(std::string filename, std::string reason) {
        return ImportDestinationError(DeliveryFailed{std::move(filename), std::move(reason)});
    }
    static ImportDestinationError unsupportedMedia(std::string filename) {
        return ImportDestinationError(UnsupportedMedia{std::move(filename)});
    }
    static ImportDestinationError unsupportedOperation(std::string text) {
        return ImportDestinationError(UnsupportedOperation{std::move(text)});
    }
    // RemovalCancelled carries no fields, so every removalCancelled error compares equal to every
    // other.
    static ImportDestinationError removalCancelled() { return ImportDestinationError(RemovalCancelled{}); }

    Case caseOf() const { return static_cast<Case>(value_.index()); }
    const Value& value() const { return value_; }
    template <class C>
    const C* getIf() const {
        return std::get_if<C>(&value_);
    }

    // Points into text_, so the pointer stays valid only while this error lives.
    const char* what() const noexcept override { return text_.c_str(); }
    const std::string& description() const { return text_; }

    // Compares payloads only; text_ follows from value_ and needs no comparison of its own.
    friend bool operator==(const ImportDestinationError& a, const ImportDestinationError& b) { return a.value_ == b.value_; }

private:
    // Must stay declared before text_, because the constructor reads value_ to build text_.
    Value value_;
    std::string text_;
};

}  // namespace tavo

template <>
struct std::hash<tavo::ImportDestinationError> {
    std::size_t operator()(const tavo::ImportDestinationError& error) const noexcept;
};
