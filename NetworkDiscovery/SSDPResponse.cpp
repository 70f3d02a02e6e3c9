/*
 * Parses the text of an SSDP search answer into the sender's address and a map of headers, then
 * derives two facts from those headers: the explicit port of the LOCATION URL, found with
 * libcurl's URL parser, and a MAC address read from the last group of the USN's UUID. parse
 * accepts only answers whose status line begins "HTTP/1.1 200" and skips malformed header lines
 * instead of failing. Every accessor goes through header, which looks the name up exactly, so
 * names must be passed upper-cased. The hash mixes the same members that == compares.
 */
#include "NetworkDiscovery/SSDPResponse.hpp"

#include "TavoRuntime/Hasher.hpp"

#include <curl/curl.h>

#include <cctype>
#include <charconv>
#include <memory>
#include <vector>

namespace tavo {

namespace {

// Gives an empty view when the text holds only spaces and tabs; other white space, such as a CR,
// is kept.
std::string_view trimSpacesAndTabs(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string asciiUpper(std::string_view text) {
    std::string out(text);
    // The unsigned char cast keeps std::toupper defined for bytes above 127.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Lines end at LF or CR LF; a lone CR stays in its line.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Only a CR just before an LF is dropped, so the last line keeps a trailing CR: "A\r\nB\r"
        // gives "A" and "B\r". A text ending in LF gives a final empty line.
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

// -1 marks a non-hex character, which the caller rejects.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<SSDPResponse> SSDPResponse::parse(std::string_view text, const std::string& from) {
    const auto lines = splitLines(text);
    // splitLines always returns at least one line, even for empty text, so front() exists; empty
    // text then fails this status check.
    if (asciiUpper(lines.front()).rfind("HTTP/1.1 200", 0) != 0) return std::nullopt;
    SSDPResponse response{from, {}};
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto colon = lines[i].find(':');
        // Lines without a colon, including the blank line that ends the header block, are skipped
        // rather than ending the parse.
        if (colon == std::string_view::npos) continue;
        const auto name = trimSpacesAndTabs(lines[i].substr(0, colon));
        if (name.empty()) continue;
        response.headers[asciiUpper(name)] = std::string(trimSpacesAndTabs(lines[i].substr(colon + 1)));
    }
    return response;
}

std::optional<std::string> SSDPResponse::header(const std::string& name) const {
    const auto it = headers.find(name);
    if (it == headers.end()) return std::nullopt;
    return it->second;
}

std::optional<std::uint16_t> explicitURLPort(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
    char* port = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_PORT, &port, 0) != CURLUE_OK || port == nullptr) return std::nullopt;
    const std::string text(port);
    curl_free(port);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits and fit in 16 bits.
    if (error != std::errc() || end != text.data() + text.size() || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::optional<std::uint16_t> SSDPResponse::locationPort() const {
    const auto value = location();
    if (!value) return std::nullopt;
    return explicitURLPort(*value);
}

std::optional<MACAddress> macFromUSNText(std::string_view usn) {
    const std::string lower = asciiLower(usn);
    const auto at = lower.find("uuid:");
    if (at == std::string::npos) return std::nullopt;
    // Lower-casing first lets "UUID:" match and makes the hex digits uniform. At most 36
    // characters follow, the length of a dashed UUID:
    // "uuid:12345678-1234-1234-1234-0a1b2c3d4e5f::upnp:rootdevice" yields the last group
    // "0a1b2c3d4e5f", which gives 0A:1B:2C:3D:4E:5F.
    const std::string_view uuid = std::string_view(lower).substr(at + 5, 36);
    std::vector<std::string_view> groups;
    std::size_t start = 0;
    while (start <= uuid.size()) {
        const auto dash = uuid.find('-', start);
        const auto group = uuid.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start);
        // Empty groups from doubled or edge dashes are dropped, so the count below counts only
        // non-empty groups.
        if (!group.empty()) groups.push_back(group);
        if (dash == std::string_view::npos) break;
        start = dash + 1;
    }
    // The fifth group must be exactly 12 characters, two hex digits for each of the six bytes.
    if (groups.size() != 5 || groups[4].size() != 12) return std::nullopt;
    MACAddress::Bytes bytes;
    for (std::size_t i = 0; i < 6; ++i) {
        const int high = hexDigit(groups[4][2 * i]);
        const int low = hexDigit(groups[4][2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return MACAddress(bytes);
}

std::optional<MACAddress> SSDPResponse::macFromUSN() const {
    const auto value = usn();
    if (!value) return std::nullopt;
    return macFromUSNText(*value);
}

}  // namespace tavo

std::size_t std::hash<tavo::SSDPResponse>::operator()(const tavo::SSDPResponse& response) const noexcept {
    tavo::Hasher hasher;
    // The header count goes in before the pairs, and std::map iterates names in sorted order, so
    // equal responses feed identical sequences.
    hasher.combine(response.address).combine(response.headers.size());
    for (const auto& [name, value] : response.headers) hasher.combine(name).combine(value);
    return hasher.finalize();
}
