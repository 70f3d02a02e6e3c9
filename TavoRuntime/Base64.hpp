#pragma once

#include "TavoRuntime/Bytes.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tavo {

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string base64Encode(const Bytes& data);

// Strict: only the standard alphabet, length a multiple of four, padding only at
// the end, unused bits zero. Nullopt for anything else.
std::optional<Bytes> base64Decode(std::string_view text);

}  // namespace tavo
