#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace tavo {

// The error domain of every failure the SDK bridge reports, and the key under
// which such an error carries the SDK code's symbolic name.
inline constexpr std::string_view DZSDKErrorDomain = "com.kelstra.Pictavo.DZSDK";
inline constexpr std::string_view DZSDKErrorSymbolKey = "DZSDKErrorSymbol";

// One failure of the SDK bridge: the SDK result code (or -1 for the bridge's
// own refusals), the code's symbolic name, and the localized description.
// The symbol is optional because an error of this domain may come from
// elsewhere without one; the bridge always sets it.
class DZSDKError : public std::exception {
public:
    DZSDKError(std::int64_t code, std::optional<std::string> symbol, std::string description);

    std::string_view domain() const { return DZSDKErrorDomain; }
    std::int64_t code() const { return code_; }
    const std::optional<std::string>& symbol() const { return symbol_; }
    const std::string& localizedDescription() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    friend bool operator==(const DZSDKError& a, const DZSDKError& b) {
        return a.code_ == b.code_ && a.symbol_ == b.symbol_ && a.description_ == b.description_;
    }

private:
    std::int64_t code_;
    std::optional<std::string> symbol_;
    std::string description_;
};

// The error table's name of an SDK code ("unknown(0x…)" when it has none).
std::string DZSDKErrorName(std::uint32_t code);

// The error of an SDK result code: symbol = the code's name, description =
// context + ": " (when there is a context) + name + " (0x%08X)".
DZSDKError DZSDKMakeError(std::uint32_t code, std::string_view context);

// A refusal of the bridge itself: code -1, symbol "Bridge".
DZSDKError DZSDKBridgeError(std::string message);

// Stores DZSDKMakeError(code, context) into `error` when the caller passed a place.
void DZSDKSetError(std::optional<DZSDKError>* error, std::uint32_t code, std::string_view context);
// Stores a bridge refusal into `error` when the caller passed a place.
void DZSDKSetBridgeError(std::optional<DZSDKError>* error, std::string message);

}  // namespace tavo
