#include "Platform/PhotoLibrary/XmpDates.hpp"

#include <optional>

namespace tavo {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Where `c` next occurs within a short reach of `from`: a date is short, so
// a value that runs on is none, and no occurrence scans the rest of the packet.
std::size_t nearby(std::string_view text, char c, std::size_t from) {
    constexpr std::size_t kReach = 256;
    if (from >= text.size()) return std::string_view::npos;
    const std::size_t found = text.substr(from, kReach).find(c);
    return found == std::string_view::npos ? found : from + found;
}

std::size_t skipSpaces(std::string_view text, std::size_t at) {
    while (at < text.size() && isSpace(text[at])) ++at;
    return at;
}

// The value of the property whose name ends just before `at`, when the name
// there is written as an attribute or an element's start.
std::optional<std::string_view> valueAfter(std::string_view packet, std::size_t nameAt, std::size_t at) {
    if (nameAt == 0) return std::nullopt;
    const char before = packet[nameAt - 1];
    if (before == '<') {
        if (at >= packet.size() || packet[at] != '>') return std::nullopt;
        const std::size_t close = nearby(packet, '<', at + 1);
        if (close == std::string_view::npos) return std::nullopt;
        return trimmed(packet.substr(at + 1, close - at - 1));
    }
    if (!isSpace(before)) return std::nullopt;
    at = skipSpaces(packet, at);
    if (at >= packet.size() || packet[at] != '=') return std::nullopt;
    at = skipSpaces(packet, at + 1);
    if (at >= packet.size() || (packet[at] != '"' && packet[at] != '\'')) return std::nullopt;
    const std::size_t close = nearby(packet, packet[at], at + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return trimmed(packet.substr(at + 1, close - at - 1));
}

std::string firstValue(std::string_view packet, std::string_view name) {
    for (std::size_t at = packet.find(name); at != std::string_view::npos; at = packet.find(name, at + 1)) {
        if (const auto value = valueAfter(packet, at, at + name.size())) {
            return std::string(value->substr(0, XmpDates::kMaxTextBytes));
        }
    }
    return {};
}

}  // namespace

XmpDates scanXmpDates(std::string_view packet) {
    packet = packet.substr(0, XmpDates::kMaxPacketBytes);
    return {firstValue(packet, "exif:DateTimeOriginal"), firstValue(packet, "photoshop:DateCreated"),
            firstValue(packet, "xmp:CreateDate")};
}

}  // namespace tavo
