/*
 * Maps PresenceState to and from its raw string, which is also its JSON form; decoding accepts
 * only an exact match and treats any other string as corrupted data.
 */
#include "TavoService/PresenceState.hpp"

#include "TavoRuntime/JSONCoding.hpp"

#include <array>
#include <string>

namespace tavo {

std::optional<PresenceState> presenceStateFromRawValue(std::string_view text) {
    // Listing every state lets the search compare `text` against each raw value in turn.
    static constexpr std::array kAll = {PresenceState::unknown, PresenceState::notSeen, PresenceState::onNetwork,
                                        PresenceState::ready};
    for (const PresenceState state : kAll) {
        if (rawValue(state) == text) return state;
    }
    return std::nullopt;
}

Json JSONCoding<PresenceState>::encode(PresenceState value, const Encoder&) { return std::string(rawValue(value)); }

PresenceState JSONCoding<PresenceState>::decode(const Decoder& decoder) {
    const auto text = decoder.decode<std::string>();
    if (auto state = presenceStateFromRawValue(text)) return *state;
    throw decoder.dataCorrupted("Cannot initialize PresenceState from invalid String value " + text);
}

}  // namespace tavo
