#pragma once
// Finds the vendor's cameras on the local network: an SSDP M-SEARCH for the
// cameras' imaging service, then each responder's UPnP device description
// (manufacturer, model, name, UDN). The destination of the search is a seam:
// the multicast group by default, a unicast address (a loopback responder in
// tests) when asked for.

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ptpip::plugin {

inline constexpr char kVendorSearchTarget[] = "urn:schemas-vuva-com:service:DigitalImaging:1";

struct SsdpDestination {
    std::string address = "239.255.255.250";
    std::uint16_t port = 1900;
    bool operator==(const SsdpDestination&) const = default;
};

struct FoundCamera {
    std::string address;  // dotted IPv4 of the responder
    std::uint32_t ipv4 = 0; // first octet in the lowest byte
    std::array<std::uint8_t, 6> mac{};
    std::string friendlyName;
    std::string modelName;
    std::string udn;
    bool operator==(const FoundCamera&) const = default;
};

struct DeviceDescription {
    std::optional<std::string> friendlyName;
    std::optional<std::string> manufacturer;
    std::optional<std::string> modelName;
    std::optional<std::string> udn;
};

class SsdpCameraFinder {
public:
    // A crowded or hostile network cannot make one search fetch without bound.
    static constexpr std::size_t kMaxResponders = 64;

    explicit SsdpCameraFinder(SsdpDestination destination = SsdpDestination{},
                              std::chrono::milliseconds descriptionTimeout = std::chrono::seconds(4));

    // The destination given by the environment variable DODIZ_PTPIP_SSDP_TARGET
    // ("address:port"), else the multicast group.
    static SsdpDestination destinationFromEnvironment();

    // Searches for the listening time and answers the cameras identified,
    // ordered by address, one per responding address. Each responder's
    // description is fetched as soon as it answers, all at once, and every
    // fetch ends with the listening time: the search never outlasts it.
    std::vector<FoundCamera> search(std::chrono::milliseconds listen) const;

    // The LOCATION of a reply when it is a plain http URL on the responder
    // itself (its dotted address as the host), else none: a device may only
    // send the search to itself.
    static std::optional<std::string> sameHostLocation(std::string_view location, std::string_view responder);

    // Header map (names upper-cased) of an "HTTP/1.1 200" reply, else none.
    static std::optional<std::map<std::string, std::string>> parseReply(std::string_view text);
    // The MAC address in the last group of the USN's UUID.
    static std::optional<std::array<std::uint8_t, 6>> macFromUsn(std::string_view usn);
    static DeviceDescription parseDescription(std::string_view xml);
    static std::string searchRequest(std::string_view searchTarget, int mx);

    // The camera a reply and its fetched description name, or none.
    static std::optional<FoundCamera> identify(const std::string& address,
                                               const std::map<std::string, std::string>& headers,
                                               std::string_view descriptionXml);

private:

    SsdpDestination destination_;
    std::chrono::milliseconds descriptionTimeout_;
};

} // namespace ptpip::plugin
