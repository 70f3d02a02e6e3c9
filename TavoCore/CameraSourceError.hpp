/*
 * Declares the camera source error as an exception whose value is a variant of sixteen payload
 * structs, one per failure case. A static factory per case wraps the payload, and the constructor
 * fixes the user-facing text from it. caseOf, getIf and value let callers branch on the case.
 * Equality and hashing go by the variant, while what() and description() return the stored text.
 */
#pragma once

#include "TavoCore/CameraEndpoint.hpp"

#include "TavoRuntime/UnicodeText.hpp"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <variant>

namespace tavo {

// The failures of a camera source. what() is the user-facing text that alerts
// and log lines show.
class CameraSourceError : public std::exception {
public:
    // Payload-free cases default their equality, so any two values of one such case compare equal.
    struct NotConnected {
        friend bool operator==(const NotConnected&, const NotConnected&) = default;
    };
    struct AlreadyConnected {
        friend bool operator==(const AlreadyConnected&, const AlreadyConnected&) = default;
    };
    struct InvalidConfiguration {
        std::string text;
        // Text fields compare through textEqual, as in every struct below that carries text.
        friend bool operator==(const InvalidConfiguration& a, const InvalidConfiguration& b) { return textEqual(a.text, b.text); }
    };
    struct Unreachable {
        // Compared through CameraEndpoint's own operator==; its description also goes into the
        // user-facing text.
        CameraEndpoint endpoint;
        std::string reason;
        friend bool operator==(const Unreachable& a, const Unreachable& b) {
            return a.endpoint == b.endpoint && textEqual(a.reason, b.reason);
        }
    };
    struct SessionFailed {
        std::string reason;
        friend bool operator==(const SessionFailed& a, const SessionFailed& b) { return textEqual(a.reason, b.reason); }
    };
    struct UntrustedHost {
        // The key fingerprint the camera offered; only printedForm shows it, and the user-facing
        // text leaves it out.
        std::string presentedFingerprint;
        friend bool operator==(const UntrustedHost& a, const UntrustedHost& b) {
            return textEqual(a.presentedFingerprint, b.presentedFingerprint);
        }
    };
    struct HostFingerprintMismatch {
        // The trusted fingerprint and the one now offered; both appear only in printedForm, not in
        // what().
        std::string expected;
        std::string presented;
        friend bool operator==(const HostFingerprintMismatch& a, const HostFingerprintMismatch& b) {
            return textEqual(a.expected, b.expected) && textEqual(a.presented, b.presented);
        }
    };
    struct CredentialsRequired {
        std::string text;
        friend bool operator==(const CredentialsRequired& a, const CredentialsRequired& b) { return textEqual(a.text, b.text); }
    };
    struct AuthenticationFailed {
        friend bool operator==(const AuthenticationFailed&, const AuthenticationFailed&) = default;
    };
    struct CameraBusy {
        std::string text;
        friend bool operator==(const CameraBusy& a, const CameraBusy& b) { return textEqual(a.text, b.text); }
    };
    struct UnsupportedOperation {
        std::string text;
        friend bool operator==(const UnsupportedOperation& a, const UnsupportedOperation& b) { return textEqual(a.text, b.text); }
    };
    struct TransferFailed {
        std::string filename;
        std::string reason;
        friend bool operator==(const TransferFailed& a, const TransferFailed& b) {
            return textEqual(a.filename, b.filename) && textEqual(a.reason, b.reason);
        }
    };
    struct ListingIncomplete {
        std::string group;
        // Counts of items that failed to read and items never tried; they are signed, and only a
        // positive remaining count adds a clause to the text.
        std::int64_t unreadable = 0;
        std::int64_t remaining = 0;
        friend bool operator==(const ListingIncomplete& a, const ListingIncomplete& b) {
            return textEqual(a.group, b.group) && a.unreadable == b.unreadable && a.remaining == b.remaining;
        }
    };
    struct Timeout {
        std::string text;
        friend bool operator==(const Timeout& a, const Timeout& b) { return textEqual(a.text, b.text); }
    };
    struct Cancelled {
        friend bool operator==(const Cancelled&, const Cancelled&) = default;
    };
    struct Vendor {
        // The vendor's own numeric code, shown in both the user-facing text and the printed form.
        std::int64_t code = 0;
        std::string message;
        friend bool operator==(const Vendor& a, const Vendor& b) { return a.code == b.code && textEqual(a.message, b.message); }
    };

    // In declared order; the order gives the case numbers used in hashing.
    enum class Case : std::uint8_t {
        // Each enumerator's value equals the index of the matching Value alternative, which caseOf
        // relies on when it casts; the name table in the source file follows the same order.
        notConnected,
        alreadyConnected,
        invalidConfiguration,
        unreachable,
        sessionFailed,
        untrustedHost,
        hostFingerprintMismatch,
        credentialsRequired,
        authenticationFailed,
        cameraBusy,
        unsupportedOperation,
        transferFailed,
        listingIncomplete,
        timeout,
        cancelled,
        vendor,
    };
    using Value = std::variant<NotConnected, AlreadyConnected, InvalidConfiguration, Unreachable, SessionFailed, UntrustedHost,
                               HostFingerprintMismatch, CredentialsRequired, AuthenticationFailed, CameraBusy,
                               UnsupportedOperation, TransferFailed, ListingIncomplete, Timeout, Cancelled, Vendor>;

    // Explicit, so a payload struct never turns into an error implicitly; the factories below wrap
    // each case.
    explicit CameraSourceError(Value value);

    static CameraSourceError notConnected() { return CameraSourceError(NotConnected{}); }
    static CameraSourceError alreadyConnected() { return CameraSourceError(AlreadyConnected{}); }
    static CameraSourceError invalidConfiguration(std::string text) { return CameraSourceError(InvalidConfiguration{std::move(text)}); }
    static CameraSourceError unreachable(CameraEndpoint endpoint, std::string reason) {
        return CameraSourceError(Unreachable{std::move(endpoint), std::move(reason)});
    }
    static CameraSourceError sessionFailed(std::string reason) { return CameraSourceError(SessionFailed{std::move(reason)}); }
    static CameraSourceError untrustedHost(std::string presentedFingerprint) {
        return CameraSourceError(UntrustedHost{std::move(presentedFingerprint)});
    }
    static CameraSourceError hostFingerprintMismatch(std::string expected, std::string presented) {
        return CameraSourceError(HostFingerprintMismatch{std::move(expected), std::move(presented)});
    }
    static CameraSourceError credentialsRequired(std::string text) { return CameraSourceError(CredentialsRequired{std::move(text)}); }
    static CameraSourceError authenticationFailed() { return CameraSourceError(AuthenticationFailed{}); }
    static CameraSourceError cameraBusy(std::string text) { return CameraSourceError(CameraBusy{std::move(text)}); }
    static CameraSourceError unsupportedOperation(std::string text) { return CameraSourceError(UnsupportedOperation{std::move(text)}); }
    static CameraSourceError transferFailed(std::string filename, std::string reason) {
        return CameraSourceError(TransferFailed{std::move(filename), std::move(reason)});
    }
    // The counts are taken as given, with no check of sign or range.
    static CameraSourceError listingIncomplete(std::string group, std::int64_t unreadable, std::int64_t remaining) {
        return CameraSourceError(ListingIncomplete{std::move(group), unreadable, remaining});
    }
    static CameraSourceError timeout(std::string text) { return CameraSourceError(Timeout{std::move(text)}); }
    static CameraSourceError cancelled() { return CameraSourceError(Cancelled{}); }
    static CameraSourceError vendor(std::int64_t code, std::string message) { return CameraSourceError(Vendor{code, std::move(message)}); }

    Case caseOf() const { return static_cast<Case>(value_.index()); }
    const Value& value() const { return value_; }
    template <class C>
    const C* getIf() const {
        // Null when the error holds a different case.
        return std::get_if<C>(&value_);
    }

    // The user-facing text.
    const char* what() const noexcept override { return text_.c_str(); }
    // Returns the same string what() points into; that pointer stays valid as long as the error is
    // neither destroyed nor assigned to.
    const std::string& description() const { return text_; }

    // The case's name without its payload ("unreachable"), for log lines.
    std::string caseName() const;

    // The case name with its payload, for log lines: unreachable(endpoint:
    // 10.0.0.5:22, reason: "refused"); texts quoted, unlabelled values bare.
    std::string printedForm() const;

    // Compares only the payload variant; text_ is derived from it, so it needs no separate
    // comparison.
    friend bool operator==(const CameraSourceError& a, const CameraSourceError& b) { return a.value_ == b.value_; }

private:
    Value value_;
    // Built once by the constructor from value_, so it must stay declared after value_.
    std::string text_;
};

}  // namespace tavo

// Defined in the source file, where the case index and then the payload fields are combined.
template <>
struct std::hash<tavo::CameraSourceError> {
    std::size_t operator()(const tavo::CameraSourceError& error) const noexcept;
};
