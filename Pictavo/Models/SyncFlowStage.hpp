#pragma once

#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavo {

// Where a pass of the Sync window stands; the window shows one pane per stage.
// Only `trustRequired` (the fingerprint the camera presented) and `failed`
// (the message shown) carry a text.
class SyncFlowStage {
public:
    enum class Case : std::uint8_t {
        trustRequired,
        failed,
        idle,
        destinationRequired,
        connecting,
        planning,
        choosing,
        importing,
        loadingReview,
        reviewing,
        removing,
        finished,
    };

    static SyncFlowStage trustRequired(std::string fingerprint) { return {Case::trustRequired, std::move(fingerprint)}; }
    static SyncFlowStage failed(std::string message) { return {Case::failed, std::move(message)}; }
    static SyncFlowStage idle() { return {Case::idle, {}}; }
    static SyncFlowStage destinationRequired() { return {Case::destinationRequired, {}}; }
    static SyncFlowStage connecting() { return {Case::connecting, {}}; }
    static SyncFlowStage planning() { return {Case::planning, {}}; }
    static SyncFlowStage choosing() { return {Case::choosing, {}}; }
    static SyncFlowStage importing() { return {Case::importing, {}}; }
    static SyncFlowStage loadingReview() { return {Case::loadingReview, {}}; }
    static SyncFlowStage reviewing() { return {Case::reviewing, {}}; }
    static SyncFlowStage removing() { return {Case::removing, {}}; }
    static SyncFlowStage finished() { return {Case::finished, {}}; }

    Case caseOf() const { return case_; }
    bool is(Case c) const { return case_ == c; }
    // The fingerprint of `trustRequired`; empty for every other case.
    const std::string& fingerprint() const { return case_ == Case::trustRequired ? text_ : empty(); }
    // The message of `failed`; empty for every other case.
    const std::string& message() const { return case_ == Case::failed ? text_ : empty(); }

    // The case name alone ("planning").
    std::string caseName() const;
    // As log lines write it: the case name, or failed("message") and
    // trustRequired(fingerprint: "SHA256:…").
    std::string description() const;

    friend bool operator==(const SyncFlowStage& a, const SyncFlowStage& b) {
        return a.case_ == b.case_ && textEqual(a.text_, b.text_);
    }

private:
    SyncFlowStage(Case c, std::string text) : case_(c), text_(std::move(text)) {}
    static const std::string& empty();

    Case case_;
    std::string text_;
};

}  // namespace tavo

template <>
struct std::hash<tavo::SyncFlowStage> {
    std::size_t operator()(const tavo::SyncFlowStage& s) const noexcept {
        tavo::Hasher hasher;
        hasher.combine(s.caseOf());
        hasher.combine(s.fingerprint());
        hasher.combine(s.message());
        return hasher.finalize();
    }
};
