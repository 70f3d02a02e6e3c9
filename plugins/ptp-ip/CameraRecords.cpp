/*
 * Builds and reads the camera records exchanged with the core. fillRecord copies a found camera's
 * names, model, MAC and GUID into a zeroed CameraObjectInfo and heap-allocates a
 * NetworkIdentifierRecord that record.id points to; releaseRecord deletes it again, and endpointOf
 * reads the address, ports and GUID back out of such a record. initiatorGuid and initiatorName
 * derive the computer's PTP/IP identity from the application GUID text and from the connection
 * request or system host name.
 */
#include "plugins/ptp-ip/CameraRecords.hpp"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace ptpip::plugin {

namespace {

template <std::size_t N>
void copyText(char (&field)[N], const std::string& text) {
    // At most N-1 bytes are copied and a null always follows, so a 40-character name in a char[32]
    // keeps 31.
    const std::size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// The GUID text the core derives for a camera from its MAC address when the
// description carries no UUID.
std::string guidFromMac(const std::array<std::uint8_t, 6>& mac) {
    // Six bytes give twelve hex digits plus the fixed tail, 36 characters, which fits in 40 with
    // the null.
    char text[40];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-0000-0000-000000000000", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

std::string guidOf(const FoundCamera& camera) {
    std::string udn = camera.udn;
    if (udn.rfind("uuid:", 0) == 0)
        udn = udn.substr(5);
    // Only the length is tested, not the digits: any 36-character text is taken as is, anything
    // else falls back to the MAC-derived GUID.
    if (udn.size() == 36)
        return udn;
    return guidFromMac(camera.mac);
}

} // namespace

std::string ipv4Text(std::uint32_t ipv4) {
    char text[16];
    // The low byte prints first, so the first octet is held in the low byte: 0x0100A8C0 prints
    // 192.168.0.1.
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", ipv4 & 0xFF, (ipv4 >> 8) & 0xFF, (ipv4 >> 16) & 0xFF,
                  (ipv4 >> 24) & 0xFF);
    return text;
}

void fillRecord(DZSDK::CameraObjectInfo& record, const FoundCamera& camera) {
    // Fields not set below stay zero, such as destinationPorts, which endpointOf then reads as its
    // default ports.
    std::memset(&record, 0, sizeof record);
    const std::string guid = guidOf(camera);
    // The record owns this through id; releaseRecord must free it, and calling fillRecord on a
    // filled record drops the old pointer at the memset.
    auto* identifier = new DZSDK::NetworkIdentifierRecord{};
    identifier->recordSize = sizeof(DZSDK::NetworkIdentifierRecord);
    identifier->ipv4 = camera.ipv4;
    copyText(identifier->name, camera.friendlyName);
    copyText(identifier->model, camera.modelName);
    std::memcpy(identifier->mac, camera.mac.data(), 6);
    copyText(identifier->guid, guid);
    copyText(identifier->pairingNecessity, "Necessary");
    copyText(identifier->version, "1.00");
    copyText(identifier->mediaServer, "Disable");
    copyText(identifier->text, "00000000");
    identifier->sshSupport = 1;

    copyText(record.connectionTypeName, kConnectionTypeName);
    copyText(record.name, camera.friendlyName);
    copyText(record.model, camera.modelName);
    copyText(record.guid, guid);
    copyText(record.pairingNecessity, "Necessary");
    record.usbPid = 0;
    record.idType = DZSDK::NetworkIdentifierRecord::kIdType;
    record.idSize = sizeof(DZSDK::NetworkIdentifierRecord);
    record.id = reinterpret_cast<std::uint8_t*>(identifier);
    copyText(record.adaptorName, kAdaptorName);
    record.sshSupport = 1;
}

void releaseRecord(DZSDK::CameraObjectInfo& record) {
    // Valid only for an id that fillRecord allocated; with id reset to null, a second call deletes
    // null, which does nothing.
    delete reinterpret_cast<DZSDK::NetworkIdentifierRecord*>(record.id);
    record.id = nullptr;
    record.idSize = 0;
}

std::optional<RecordEndpoint> endpointOf(const DZSDK::CameraObjectInfo& record) {
    // USB records, records with no identifier, and identifiers too short to hold the address give
    // none.
    if (record.usbPid != 0 || record.id == nullptr || record.idSize < DZSDK::NetworkIdentifierRecord::kMinAddressSize)
        return std::nullopt;
    std::uint32_t ipv4 = 0;
    // Copied from a byte offset, as id is a byte pointer with no known alignment.
    std::memcpy(&ipv4, record.id + offsetof(DZSDK::NetworkIdentifierRecord, ipv4), 4);
    if (ipv4 == 0)
        return std::nullopt;
    RecordEndpoint endpoint;
    endpoint.host = ipv4Text(ipv4);
    // SSH is in slot 0 and PTP in slot 2, low 16 bits only; zero keeps the defaults 22 and 15740.
    if (const auto ssh = static_cast<std::uint16_t>(record.destinationPorts[0] & 0xFFFF); ssh != 0)
        endpoint.sshPort = ssh;
    if (const auto ptp = static_cast<std::uint16_t>(record.destinationPorts[2] & 0xFFFF); ptp != 0)
        endpoint.ptpPort = ptp;
    constexpr std::size_t guidOffset = offsetof(DZSDK::NetworkIdentifierRecord, guid);
    // The GUID is read only when idSize covers the whole field, and at most kGuidSize - 1
    // characters, so an unterminated field is not read past.
    if (record.idSize >= guidOffset + DZSDK::NetworkIdentifierRecord::kGuidSize) {
        const char* guid = reinterpret_cast<const char*>(record.id + guidOffset);
        endpoint.cameraGuid.assign(guid, strnlen(guid, DZSDK::NetworkIdentifierRecord::kGuidSize - 1));
    }
    return endpoint;
}

std::optional<Guid> initiatorGuid(const char* applicationGuid) {
    if (applicationGuid == nullptr)
        return std::nullopt;
    Guid guid{};
    std::size_t digits = 0;
    // Dashes and braces are skipped anywhere; reading stops at the 33rd digit, so a longer text
    // fails the count below.
    for (const char* p = applicationGuid; *p != '\0' && digits <= 32; ++p) {
        if (*p == '-' || *p == '{' || *p == '}')
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(*p)))
            return std::nullopt;
        // Each digit fills one nibble, high first: "1f" makes the byte 0x1f.
        const int value = std::isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : std::tolower(*p) - 'a' + 10;
        if (digits < 32)
            guid[digits / 2] = static_cast<std::uint8_t>(guid[digits / 2] | (value << (digits % 2 == 0 ? 4 : 0)));
        ++digits;
    }
    if (digits != 32)
        return std::nullopt;
    return guid;
}

std::u16string initiatorName(const DZSDK::ConnectionInfo* info) {
    if (info != nullptr && info->hostNameLength > 0) {
        // The length is capped at kMaxHostNameLength, and each unit is widened to char16_t
        // unchanged.
        const std::size_t n = std::min<std::size_t>(info->hostNameLength, DZSDK::ConnectionInfo::kMaxHostNameLength);
        std::u16string name;
        for (std::size_t i = 0; i < n; ++i)
            name.push_back(static_cast<char16_t>(info->hostName[i]));
        return name;
    }
    char host[256] = {};
    // One byte is kept back so the name stays null-terminated; an error or empty name gives
    // "Pictavo".
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0')
        return u"Pictavo";
    std::u16string name;
    // Each byte becomes one UTF-16 unit, so a UTF-8 name beyond ASCII becomes its bytes, not its
    // characters.
    for (const char* p = host; *p != '\0'; ++p)
        name.push_back(static_cast<unsigned char>(*p));
    return name;
}

} // namespace ptpip::plugin
