/*
 * Builds the user-facing text, the log forms and the hash of a camera source error. The
 * constructor visits the payload once with TextOf to fix the text. caseName and printedForm look
 * up the case name by variant index and append the PayloadOf text. The hash combines the index,
 * then the fields HashOf feeds in. Each visitor needs one overload per Value alternative, so a new
 * case must be added to all three visitors and to the name table, in the variant's order.
 */
#include "TavoCore/CameraSourceError.hpp"

#include "TavoRuntime/Hasher.hpp"

#include <array>
#include <string_view>

namespace tavo {

namespace {

// Indexed by the variant's index, so the entries must keep the same order and count as the Value
// alternatives; an alternative with no entry would index past the end.
constexpr std::array<std::string_view, 16> kCameraSourceErrorNames = {
    "notConnected",  "alreadyConnected",     "invalidConfiguration", "unreachable",    "sessionFailed",
    "untrustedHost", "hostFingerprintMismatch", "credentialsRequired", "authenticationFailed", "cameraBusy",
    "unsupportedOperation", "transferFailed", "listingIncomplete",   "timeout",        "cancelled",
    "vendor",
};

// Builds a sentence such as "3 items in DCIM could not be read from the camera, and 2 more were
// not tried."; a count of exactly 1 takes "item" or "was".
std::string listingIncompleteText(const CameraSourceError::ListingIncomplete& e) {
    std::string text = std::to_string(e.unreadable) + " " + (e.unreadable == 1 ? "item" : "items") + " in " + e.group +
                       " could not be read from the camera";
    // Only a positive remaining count is mentioned; zero or a negative count ends the sentence
    // after "camera".
    if (e.remaining > 0) {
        text += ", and " + std::to_string(e.remaining) + " more " + (e.remaining == 1 ? "was" : "were") + " not tried";
    }
    return text + ".";
}

// Builds the user-facing sentences, inserting payload texts as given so that their own punctuation
// and casing show through.
struct TextOf {
    std::string operator()(const CameraSourceError::NotConnected&) const { return "The camera is not connected."; }
    std::string operator()(const CameraSourceError::AlreadyConnected&) const { return "The camera is already connected."; }
    std::string operator()(const CameraSourceError::InvalidConfiguration& e) const {
        return "Invalid camera configuration: " + e.text;
    }
    std::string operator()(const CameraSourceError::Unreachable& e) const {
        return "Could not reach the camera at " + e.endpoint.description() + ": " + e.reason;
    }
    std::string operator()(const CameraSourceError::SessionFailed& e) const {
        return "The camera session failed: " + e.reason + ". Reconnect the camera and try syncing again.";
    }
    std::string operator()(const CameraSourceError::UntrustedHost&) const {
        return "The camera presented a host key that has not been trusted yet.";
    }
    std::string operator()(const CameraSourceError::HostFingerprintMismatch&) const {
        return "The camera's host key does not match the one that was trusted. If the camera was reset, clear its "
               "fingerprint in its settings and trust it again.";
    }
    std::string operator()(const CameraSourceError::CredentialsRequired& e) const {
        return "The camera needs a username and password. " + e.text;
    }
    std::string operator()(const CameraSourceError::AuthenticationFailed&) const {
        return "The camera rejected the username or password.";
    }
    std::string operator()(const CameraSourceError::CameraBusy& e) const { return "The camera is busy: " + e.text; }
    std::string operator()(const CameraSourceError::UnsupportedOperation& e) const {
        return "This camera does not support " + e.text + ".";
    }
    std::string operator()(const CameraSourceError::TransferFailed& e) const {
        return "Transfer of " + e.filename + " failed: " + e.reason;
    }
    std::string operator()(const CameraSourceError::ListingIncomplete& e) const { return listingIncompleteText(e); }
    std::string operator()(const CameraSourceError::Timeout& e) const { return "Timed out waiting for " + e.text + "."; }
    std::string operator()(const CameraSourceError::Cancelled&) const { return "The operation was cancelled."; }
    std::string operator()(const CameraSourceError::Vendor& e) const {
        // vendor(7, "Card full") reads "Card full (vendor code 7)".
        return e.message + " (vendor code " + std::to_string(e.code) + ")";
    }
};

// Wraps the text in double quotes, leaving any quotes or backslashes already inside it as they
// are.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Builds the payload text for printedForm from labelled fields joined by ", ", with texts quoted
// and numbers bare. Cases without a payload return an empty string, which printedForm turns into
// the bare case name.
struct PayloadOf {
    std::string operator()(const CameraSourceError::NotConnected&) const { return {}; }
    std::string operator()(const CameraSourceError::AlreadyConnected&) const { return {}; }
    std::string operator()(const CameraSourceError::InvalidConfiguration& e) const { return quoted(e.text); }
    std::string operator()(const CameraSourceError::Unreachable& e) const {
        return "endpoint: " + e.endpoint.description() + ", reason: " + quoted(e.reason);
    }
    std::string operator()(const CameraSourceError::SessionFailed& e) const { return "reason: " + quoted(e.reason); }
    std::string operator()(const CameraSourceError::UntrustedHost& e) const {
        return "presentedFingerprint: " + quoted(e.presentedFingerprint);
    }
    std::string operator()(const CameraSourceError::HostFingerprintMismatch& e) const {
        return "expected: " + quoted(e.expected) + ", presented: " + quoted(e.presented);
    }
    std::string operator()(const CameraSourceError::CredentialsRequired& e) const { return quoted(e.text); }
    std::string operator()(const CameraSourceError::AuthenticationFailed&) const { return {}; }
    std::string operator()(const CameraSourceError::CameraBusy& e) const { return quoted(e.text); }
    std::string operator()(const CameraSourceError::UnsupportedOperation& e) const { return quoted(e.text); }
    std::string operator()(const CameraSourceError::TransferFailed& e) const {
        return "filename: " + quoted(e.filename) + ", reason: " + quoted(e.reason);
    }
    std::string operator()(const CameraSourceError::ListingIncomplete& e) const {
        // Group "DCIM" with 3 unreadable and 2 remaining gives: group: "DCIM", unreadable: 3,
        // remaining: 2.
        return "group: " + quoted(e.group) + ", unreadable: " + std::to_string(e.unreadable) +
               ", remaining: " + std::to_string(e.remaining);
    }
    std::string operator()(const CameraSourceError::Timeout& e) const { return quoted(e.text); }
    std::string operator()(const CameraSourceError::Cancelled&) const { return {}; }
    std::string operator()(const CameraSourceError::Vendor& e) const {
        return "code: " + std::to_string(e.code) + ", message: " + quoted(e.message);
    }
};

// Feeds each payload field into the referenced hasher. It holds only a reference, so the Hasher
// must outlive the visit, as it does in the hash operator below. Cases without a payload add
// nothing.
struct HashOf {
    Hasher& hasher;
    void operator()(const CameraSourceError::NotConnected&) const {}
    void operator()(const CameraSourceError::AlreadyConnected&) const {}
    void operator()(const CameraSourceError::InvalidConfiguration& e) const { hasher.combine(e.text); }
    void operator()(const CameraSourceError::Unreachable& e) const { hasher.combineAll(e.endpoint, e.reason); }
    void operator()(const CameraSourceError::SessionFailed& e) const { hasher.combine(e.reason); }
    void operator()(const CameraSourceError::UntrustedHost& e) const { hasher.combine(e.presentedFingerprint); }
    void operator()(const CameraSourceError::HostFingerprintMismatch& e) const { hasher.combineAll(e.expected, e.presented); }
    void operator()(const CameraSourceError::CredentialsRequired& e) const { hasher.combine(e.text); }
    void operator()(const CameraSourceError::AuthenticationFailed&) const {}
    void operator()(const CameraSourceError::CameraBusy& e) const { hasher.combine(e.text); }
    void operator()(const CameraSourceError::UnsupportedOperation& e) const { hasher.combine(e.text); }
    void operator()(const CameraSourceError::TransferFailed& e) const { hasher.combineAll(e.filename, e.reason); }
    void operator()(const CameraSourceError::ListingIncomplete& e) const { hasher.combineAll(e.group, e.unreadable, e.remaining); }
    void operator()(const CameraSourceError::Timeout& e) const { hasher.combine(e.text); }
    void operator()(const CameraSourceError::Cancelled&) const {}
    void operator()(const CameraSourceError::Vendor& e) const { hasher.combineAll(e.code, e.message); }
};

}  // namespace

// text_ is built from value_ in the initializer list, which works only because value_ is declared
// first; the text is fixed here and never recomputed.
CameraSourceError::CameraSourceError(Value value) : value_(std::move(value)), text_(std::visit(TextOf{}, value_)) {}

// Looks the name up by variant index, so a Timeout gives "timeout".
std::string CameraSourceError::caseName() const { return std::string(kCameraSourceErrorNames[value_.index()]); }

std::string CameraSourceError::printedForm() const {
    const std::string payload = std::visit(PayloadOf{}, value_);
    // A case with no payload prints as its bare name, such as "cancelled"; vendor(7, "Card full")
    // prints as vendor(code: 7, message: "Card full").
    if (payload.empty()) return caseName();
    return caseName() + "(" + payload + ")";
}

}  // namespace tavo

std::size_t std::hash<tavo::CameraSourceError>::operator()(const tavo::CameraSourceError& error) const noexcept {
    tavo::Hasher hasher;
    // The case index goes in first, so cases with the same payload, such as cameraBusy("x") and
    // timeout("x"), hash apart.
    hasher.combine(error.value().index());
    std::visit(tavo::HashOf{hasher}, error.value());
    return hasher.finalize();
}
