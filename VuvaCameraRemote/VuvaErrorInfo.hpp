#pragma once

#include "TavoRuntime/Hasher.hpp"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

namespace tavo {

class DZSDKError;

// An SDK or bridge error as a plain value, safe to copy across threads.
struct VuvaErrorInfo {
    std::int64_t code = 0;
    std::string symbol;   // the "DZSDKErrorSymbol" entry; empty when the error has none
    std::string message;  // the localized description

    // From any error: a bridge error gives its code, symbol and description,
    // any other its code and description with an empty symbol.
    static VuvaErrorInfo from(const std::exception_ptr& error);
    static VuvaErrorInfo from(const DZSDKError& error);

    // The symbol (the message when there is none) + " (code " + code + ")".
    std::string description() const;

    friend bool operator==(const VuvaErrorInfo&, const VuvaErrorInfo&) = default;
};

}  // namespace tavo

template <>
struct std::hash<tavo::VuvaErrorInfo> {
    std::size_t operator()(const tavo::VuvaErrorInfo& e) const noexcept {
        return tavo::Hasher().combineAll(e.code, e.symbol, e.message).finalize();
    }
};
