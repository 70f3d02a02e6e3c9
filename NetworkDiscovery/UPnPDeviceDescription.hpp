#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavo {

// The five identifying texts of a UPnP device description, read by a plain
// text search for the elements' opening and closing tags (no XML parsing, no
// entity decoding: nothing in the document can make the reader fetch or
// expand anything).
struct UPnPDeviceDescription {
    std::optional<std::string> friendlyName;
    std::optional<std::string> manufacturer;
    std::optional<std::string> modelName;
    std::optional<std::string> modelDescription;
    std::optional<std::string> udn;

    // The largest description body read; a longer one is refused.
    static constexpr std::size_t maxBodyBytes = 64 * 1024;

    // Reads the description at `url` once over plain HTTP. Only an http URL
    // whose host is `responderAddress` (the address the SSDP reply came
    // from) is fetched; redirects are not followed; the whole exchange is
    // bounded by `timeout` seconds and the body by maxBodyBytes. Nullopt when
    // any of that fails, the status is outside 200-299 or the body is not
    // UTF-8. Blocks its thread; never throws.
    static std::optional<UPnPDeviceDescription> fetch(const std::string& url, double timeout,
                                                      const std::string& responderAddress);

    static UPnPDeviceDescription parse(std::string_view document);

    // The trimmed text between the first matching opening and closing tags
    // of `element`, or nullopt.
    static std::optional<std::string> value(std::string_view element, std::string_view document);

    friend bool operator==(const UPnPDeviceDescription&, const UPnPDeviceDescription&) = default;
};

}  // namespace tavo

template <>
struct std::hash<tavo::UPnPDeviceDescription> {
    std::size_t operator()(const tavo::UPnPDeviceDescription& description) const noexcept;
};
