#pragma once

// Small helpers that the parts of a camera session share: the bridge's
// answer-or-error convention, the error classes that end a session, and the
// texts of the session's log lines.

#include "TavoCore/CameraConfiguration.hpp"
#include "TavoCore/CameraSourceError.hpp"
#include "TavoCore/MACAddress.hpp"
#include "NetworkDiscovery/DiscoveryTime.hpp"
#include "TavoRuntime/Clock.hpp"
#include "VuvaCameraRemote/DZSDKError.hpp"
#include "VuvaCameraRemote/VuvaErrorInfo.hpp"

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace tavo::vuva {

inline constexpr const char* kCredentialsHint =
    "The camera shows them under MENU \xE2\x86\x92 Network \xE2\x86\x92 Network Option \xE2\x86\x92 Access Authen. Info.";

inline Microseconds micros(Seconds span) { return std::chrono::duration_cast<Microseconds>(span); }

// "set" or "not set", for credentials in log lines.
inline std::string setText(const std::optional<std::string>& value) {
    return value && !value->empty() ? "set" : "not set";
}

inline bool bothCredentialsSet(const CameraCredentials& credentials) {
    return setText(credentials.username) == "set" && setText(credentials.password) == "set";
}

// Errors after which the session cannot be used any more.
inline bool isSessionGone(const CameraSourceError& error) {
    const auto kind = error.caseOf();
    return kind == CameraSourceError::Case::unreachable || kind == CameraSourceError::Case::sessionFailed ||
           kind == CameraSourceError::Case::notConnected;
}

// The camera refused a request because it was busy; asking again may work.
inline bool isRejection(const VuvaErrorInfo& info) {
    return info.symbol == "Contents_RejectRequest" || info.code == 0x8C07;
}

inline std::optional<std::string> macText(const CameraIdentity& identity) {
    if (const auto* mac = identity.hardwareID.getIf<HardwareIdentifier::MacAddress>()) return mac->address.description();
    return std::nullopt;
}

// The bridge answers a value, or nothing and an error.
template <class T>
T valueOrThrow(std::optional<T> value, std::optional<DZSDKError>& error) {
    if (value) return std::move(*value);
    if (error) throw *error;
    throw DZSDKBridgeError("The SDK bridge gave no answer");
}

inline void checkOrThrow(bool ok, std::optional<DZSDKError>& error) {
    if (ok) return;
    if (error) throw *error;
    throw DZSDKBridgeError("The SDK bridge gave no answer");
}

// The rethrown form of a caught error, for the failure lines.
inline std::string printed(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CameraSourceError& e) {
        return e.printedForm();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

// " (underlying: …)" for a failure that was not already a camera-source error
// (its mapped form alone would hide what really went wrong); empty otherwise.
inline std::string underlyingSuffix(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CameraSourceError&) {
        return {};
    } catch (...) {
        return " (underlying: " + printed(error) + ")";
    }
}

}  // namespace tavo::vuva
