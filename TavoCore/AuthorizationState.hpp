#pragma once

#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

namespace tavo {

// A destination's access state.
class AuthorizationState {
public:
    enum class Case : std::uint8_t { notDetermined, authorized, limited, denied, notRequired, unavailable };

    static AuthorizationState notDetermined() { return AuthorizationState(Case::notDetermined, {}); }
    static AuthorizationState authorized() { return AuthorizationState(Case::authorized, {}); }
    static AuthorizationState limited() { return AuthorizationState(Case::limited, {}); }
    static AuthorizationState denied() { return AuthorizationState(Case::denied, {}); }
    static AuthorizationState notRequired() { return AuthorizationState(Case::notRequired, {}); }
    // The destination cannot be used at all; the text says why.
    static AuthorizationState unavailable(std::string reason) { return AuthorizationState(Case::unavailable, std::move(reason)); }

    Case caseOf() const { return case_; }
    // The reason of `unavailable`; empty for the other cases.
    const std::string& reason() const { return reason_; }

    // The case name; unavailable("reason") for `unavailable`. For log lines.
    std::string description() const;

    friend bool operator==(const AuthorizationState& a, const AuthorizationState& b) {
        return a.case_ == b.case_ && textEqual(a.reason_, b.reason_);
    }

private:
    AuthorizationState(Case c, std::string reason) : case_(c), reason_(std::move(reason)) {}

    Case case_;
    std::string reason_;
};

}  // namespace tavo

template <>
struct std::hash<tavo::AuthorizationState> {
    std::size_t operator()(const tavo::AuthorizationState& s) const noexcept {
        tavo::Hasher hasher;
        hasher.combine(s.caseOf());
        if (s.caseOf() == tavo::AuthorizationState::Case::unavailable) hasher.combine(s.reason());
        return hasher.finalize();
    }
};
