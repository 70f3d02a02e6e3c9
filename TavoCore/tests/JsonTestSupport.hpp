#pragma once

// Helpers for the coding tests: decode a JSON text and capture the error.

#include "TavoRuntime/JSONCoding.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace tavo::testing {

template <class T>
std::optional<DecodingError> decodingErrorOf(std::string_view text, CodingOptions options = {}) {
    try {
        (void)decodeFromJSONText<T>(text, options);
    } catch (const DecodingError& error) {
        return error;
    }
    return std::nullopt;
}

template <class T>
T roundTrip(const T& value, CodingOptions options = {}) {
    return decodeFromJSONText<T>(encodeToJSONText(value, options), options);
}

}  // namespace tavo::testing
