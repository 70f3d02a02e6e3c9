#pragma once

#include "TavoCore/MACAddress.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tavo {

// One "HTTP/1.1 200" answer to an SSDP search.
struct SSDPResponse {
    std::string address;                         // the sender's dotted IPv4 address
    std::map<std::string, std::string> headers;  // upper-cased names, trimmed values; the last of a repeated name wins

    // Nullopt unless the first line, upper-cased, begins "HTTP/1.1 200".
    static std::optional<SSDPResponse> parse(std::string_view text, const std::string& from);

    std::optional<std::string> location() const { return header("LOCATION"); }
    std::optional<std::string> server() const { return header("SERVER"); }
    std::optional<std::string> searchTarget() const { return header("ST"); }
    std::optional<std::string> usn() const { return header("USN"); }
    // The explicit port of the LOCATION URL.
    std::optional<std::uint16_t> locationPort() const;
    // The MAC address in the last group of the USN's UUID.
    std::optional<MACAddress> macFromUSN() const;

    std::optional<std::string> header(const std::string& name) const;

    friend bool operator==(const SSDPResponse&, const SSDPResponse&) = default;
};

// The explicit port of a URL, or nullopt when the text is no absolute URL or
// names no port.
std::optional<std::uint16_t> explicitURLPort(const std::string& url);

// The MAC address in the last group of the first "uuid:" of `usn` (any case).
std::optional<MACAddress> macFromUSNText(std::string_view usn);

}  // namespace tavo

template <>
struct std::hash<tavo::SSDPResponse> {
    std::size_t operator()(const tavo::SSDPResponse& response) const noexcept;
};
