/*
 * URLRequest's header setter and lookup; both scan the header vector in order and compare field
 * names without regard to case, so the first match wins and a new field goes to the end.
 */
#include "TavoBackend/URLRequest.hpp"

#include <algorithm>
#include <cctype>

namespace tavo {

namespace {

// Lengths must match; each pair of chars is lowered after a cast to unsigned char, since
// std::tolower of a negative char is undefined.
bool sameFieldName(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

void URLRequest::setValue(std::string value, std::string_view field) {
    for (auto& header : headers) {
        if (sameFieldName(header.first, field)) {
            header.second = std::move(value);
            return;
        }
    }
    headers.emplace_back(std::string(field), std::move(value));
}

std::optional<std::string> URLRequest::value(std::string_view field) const {
    for (const auto& header : headers) {
        if (sameFieldName(header.first, field)) return header.second;
    }
    return std::nullopt;
}

}  // namespace tavo
