// Any datagram a LAN device sends in answer to a search.
#include "NetworkDiscovery/SSDPResponse.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

// Raw bytes go through repairedUTF8 before parse, so the parser sees that output rather than the
// bytes as sent.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = tavo::repairedUTF8(std::string_view(reinterpret_cast<const char*>(data), size));
    // Port, MAC and hash are taken only from an accepted reply; macFromUSNText runs on every
    // input, accepted or not.
    if (auto reply = tavo::SSDPResponse::parse(text, "192.0.2.1")) {
        (void)reply->locationPort();
        (void)reply->macFromUSN();
        (void)std::hash<tavo::SSDPResponse>{}(*reply);
    }
    (void)tavo::macFromUSNText(text);
    return 0;
}
