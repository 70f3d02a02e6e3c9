/*
 * Builds an AuthorizationState's log text: the case name looked up by the enum's value, followed
 * by the quoted reason for unavailable.
 */
#include "TavoCore/AuthorizationState.hpp"

#include <array>
#include <string_view>

namespace tavo {

namespace {

// Indexed by Case's value, so the order must match the enum.
constexpr std::array<std::string_view, 6> kAuthorizationStateNames = {"notDetermined", "authorized",  "limited",
                                                        "denied",        "notRequired", "unavailable"};

}  // namespace

std::string AuthorizationState::description() const {
    const std::string name(kAuthorizationStateNames[static_cast<std::size_t>(case_)]);
    if (case_ == Case::unavailable) return name + "(\"" + reason_ + "\")";
    return name;
}

}  // namespace tavo
