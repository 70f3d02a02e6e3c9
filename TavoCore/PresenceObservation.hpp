#pragma once

#include "TavoCore/CameraEndpoint.hpp"

#include "TavoRuntime/Hasher.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace tavo {

// The answer of one presence check of a registered camera.
class PresenceObservation {
public:
    // On the network at this endpoint and its remote service answers.
    struct Ready {
        CameraEndpoint endpoint;
        friend bool operator==(const Ready&, const Ready&) = default;
    };
    // On the network at this endpoint, but its remote service does not answer.
    struct OnNetwork {
        CameraEndpoint endpoint;
        friend bool operator==(const OnNetwork&, const OnNetwork&) = default;
    };
    struct NotSeen {
        friend bool operator==(const NotSeen&, const NotSeen&) = default;
    };
    enum class Case : std::uint8_t { ready, onNetwork, notSeen };
    using Value = std::variant<Ready, OnNetwork, NotSeen>;

    PresenceObservation(Ready v) : value_(std::move(v)) {}
    PresenceObservation(OnNetwork v) : value_(std::move(v)) {}
    PresenceObservation(NotSeen v) : value_(v) {}

    static PresenceObservation ready(CameraEndpoint endpoint) { return Ready{std::move(endpoint)}; }
    static PresenceObservation onNetwork(CameraEndpoint endpoint) { return OnNetwork{std::move(endpoint)}; }
    static PresenceObservation notSeen() { return NotSeen{}; }

    Case caseOf() const { return static_cast<Case>(value_.index()); }
    const Value& value() const { return value_; }
    template <class C>
    const C* getIf() const {
        return std::get_if<C>(&value_);
    }

    // The endpoint of `ready` and `onNetwork`; absent for `notSeen`.
    std::optional<CameraEndpoint> endpoint() const {
        if (const auto* r = getIf<Ready>()) return r->endpoint;
        if (const auto* o = getIf<OnNetwork>()) return o->endpoint;
        return std::nullopt;
    }

    friend bool operator==(const PresenceObservation&, const PresenceObservation&) = default;

private:
    Value value_;
};

}  // namespace tavo

template <>
struct std::hash<tavo::PresenceObservation> {
    std::size_t operator()(const tavo::PresenceObservation& o) const noexcept {
        tavo::Hasher hasher;
        hasher.combine(o.value().index());
        if (auto endpoint = o.endpoint()) hasher.combine(*endpoint);
        return hasher.finalize();
    }
};
