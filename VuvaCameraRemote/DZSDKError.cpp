/*
 * Builds the bridge's error values: an SDK result code gets the error table's name as its symbol
 * and a description with the context and hex code, while a bridge refusal gets code -1 and symbol
 * "Bridge"; the Set helpers store only when the caller passed a place.
 */
#include "VuvaCameraRemote/DZSDKError.hpp"

#include "camera-sdk/tables/DzDebugString.hpp"

#include <fmt/format.h>

namespace tavo {

DZSDKError::DZSDKError(std::int64_t code, std::optional<std::string> symbol, std::string description)
    : code_(code), symbol_(std::move(symbol)), description_(std::move(description)) {}

std::string DZSDKErrorName(std::uint32_t code) { return DzErrorString(static_cast<std::int32_t>(code)); }

DZSDKError DZSDKMakeError(std::uint32_t code, std::string_view context) {
    std::string symbol = DZSDKErrorName(code);
    // Example: code 0x80000001 with context "Connect" gives the description "Connect: <name>
    // (0x80000001)" and a stored code of -2147483647.
    std::string description =
        fmt::format("{}{}{} (0x{:08X})", context, context.empty() ? "" : ": ", symbol, code);
    // The code is a 32-bit pattern; widened as signed like the platform's integer codes.
    return DZSDKError(static_cast<std::int32_t>(code), std::move(symbol), std::move(description));
}

DZSDKError DZSDKBridgeError(std::string message) { return DZSDKError(-1, std::string("Bridge"), std::move(message)); }

void DZSDKSetError(std::optional<DZSDKError>* error, std::uint32_t code, std::string_view context) {
    if (error) *error = DZSDKMakeError(code, context);
}

void DZSDKSetBridgeError(std::optional<DZSDKError>* error, std::string message) {
    if (error) *error = DZSDKBridgeError(std::move(message));
}

}  // namespace tavo
