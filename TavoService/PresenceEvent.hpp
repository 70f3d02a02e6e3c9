#pragma once

#include "TavoRuntime/UUID.hpp"
#include "TavoService/CameraPresence.hpp"

#include <cstdint>
#include <utility>
#include <variant>

namespace tavo {

// What the presence monitor publishes.
class PresenceEvent {
public:
    // The presence of one camera after a recorded check or after the LAN path
    // went away; `changed` tells whether its state or endpoint changed.
    struct Observed {
        UUID cameraID;
        CameraPresence presence;
        bool changed = false;
        friend bool operator==(const Observed&, const Observed&) = default;
    };
    // Monitoring started (true) or stopped (false).
    struct MonitoringChanged {
        bool isRunning = false;
        friend bool operator==(const MonitoringChanged&, const MonitoringChanged&) = default;
    };
    enum class Case : std::uint8_t { observed, monitoringChanged };
    using Value = std::variant<Observed, MonitoringChanged>;

    PresenceEvent(Observed value) : value_(std::move(value)) {}
    PresenceEvent(MonitoringChanged value) : value_(value) {}

    static PresenceEvent observed(UUID cameraID, CameraPresence presence, bool changed) {
        return Observed{cameraID, std::move(presence), changed};
    }
    static PresenceEvent monitoringChanged(bool isRunning) { return MonitoringChanged{isRunning}; }

    Case caseOf() const { return static_cast<Case>(value_.index()); }
    const Value& value() const { return value_; }
    template <class C>
    const C* getIf() const {
        return std::get_if<C>(&value_);
    }

    friend bool operator==(const PresenceEvent&, const PresenceEvent&) = default;

private:
    Value value_;
};

}  // namespace tavo
