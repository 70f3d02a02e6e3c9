/*
 * Checks the conversion between a found camera and the SDK's camera record: the fields fillRecord
 * sets and its binary network identifier, the GUID taken from the UDN or built from the MAC,
 * reading an endpoint back with endpointOf, and parsing of the initiator GUID and name. Each
 * filled record is passed to releaseRecord, which the first test shows clears id.
 */
#include "plugins/ptp-ip/CameraRecords.hpp"

#include <gtest/gtest.h>

#include <cstring>

using namespace ptpip::plugin;

namespace {

FoundCamera sampleCamera() {
    FoundCamera camera;
    camera.address = "192.168.1.20";
    camera.ipv4 = 192u | (168u << 8) | (1u << 16) | (20u << 24);
    camera.mac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    camera.friendlyName = "Studio camera";
    camera.modelName = "VCE-7M4";
    camera.udn = "uuid:00000000-0000-1010-8000-001A2B3C4D5E";
    return camera;
}

} // namespace

TEST(CameraRecords, FillsTheRecordAndItsNetworkIdentifier) {
    DZSDK::CameraObjectInfo record;
    fillRecord(record, sampleCamera());
    EXPECT_STREQ(record.connectionTypeName, "IP");
    EXPECT_STREQ(record.adaptorName, "dodIz_PTP_IP");
    EXPECT_STREQ(record.model, "VCE-7M4");
    EXPECT_STREQ(record.name, "Studio camera");
    EXPECT_STREQ(record.guid, "00000000-0000-1010-8000-001A2B3C4D5E");
    EXPECT_STREQ(record.pairingNecessity, "Necessary");
    EXPECT_EQ(record.usbPid, 0);
    EXPECT_EQ(record.sshSupport, 1u);
    EXPECT_EQ(record.idType, 2u);
    ASSERT_EQ(record.idSize, 696u);
    ASSERT_NE(record.id, nullptr);

    // The identifier begins with its own size as four bytes and then the IPv4 value. The MAC sits
    // at offset 520, the GUID text at 526 and the SSH flag at 684, out of 696 bytes.
    std::uint32_t size = 0, ipv4 = 0;
    std::memcpy(&size, record.id, 4);
    std::memcpy(&ipv4, record.id + 4, 4);
    EXPECT_EQ(size, 696u);
    EXPECT_EQ(ipv4 & 0xFF, 192u);
    EXPECT_EQ(ipv4 >> 24, 20u);
    EXPECT_EQ(std::memcmp(record.id + 520, "\x00\x1A\x2B\x3C\x4D\x5E", 6), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(record.id + 526), "00000000-0000-1010-8000-001A2B3C4D5E");
    std::uint32_t ssh = 0;
    std::memcpy(&ssh, record.id + 684, 4);
    EXPECT_EQ(ssh, 1u);
    releaseRecord(record);
    EXPECT_EQ(record.id, nullptr);
}

TEST(CameraRecords, DerivesTheGuidFromTheMacWithoutAUuid) {
    auto camera = sampleCamera();
    // With no UDN the GUID is built from the MAC: its six bytes in lowercase hex fill the first
    // twelve digits, and the rest are zeros.
    camera.udn.clear();
    DZSDK::CameraObjectInfo record;
    fillRecord(record, camera);
    EXPECT_STREQ(record.guid, "001a2b3c-4d5e-0000-0000-000000000000");
    releaseRecord(record);
}

TEST(CameraRecords, ReadsAddressAndPortsBackOutOfARecord) {
    DZSDK::CameraObjectInfo record;
    fillRecord(record, sampleCamera());
    auto endpoint = endpointOf(record);
    ASSERT_TRUE(endpoint);
    EXPECT_EQ(endpoint->host, "192.168.1.20");
    EXPECT_EQ(endpoint->sshPort, 22);
    EXPECT_EQ(endpoint->ptpPort, 15740);
    // Index 0 of destinationPorts carries the SSH port and index 2 the PTP port.
    record.destinationPorts[0] = 2222;
    record.destinationPorts[2] = 15999;
    endpoint = endpointOf(record);
    ASSERT_TRUE(endpoint);
    EXPECT_EQ(endpoint->sshPort, 2222);
    EXPECT_EQ(endpoint->ptpPort, 15999);
    EXPECT_EQ(endpoint->cameraGuid, "00000000-0000-1010-8000-001A2B3C4D5E");

    record.idSize = 100; // too short to hold the MAC address
    EXPECT_FALSE(endpointOf(record));
    record.idSize = 696;
    // A record with a nonzero usbPid gives no endpoint, even with a full-size identifier.
    record.usbPid = 0x0CCC;
    EXPECT_FALSE(endpointOf(record));
    record.usbPid = 0;
    releaseRecord(record);
    // Once releaseRecord has run, the identifier is gone and endpointOf answers none.
    EXPECT_FALSE(endpointOf(record));
}

TEST(CameraRecords, ParsesTheInitiatorGuid) {
    const auto guid = initiatorGuid("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
    ASSERT_TRUE(guid);
    EXPECT_EQ((*guid)[0], 0x0a);
    EXPECT_EQ((*guid)[15], 0xf9);
    EXPECT_FALSE(initiatorGuid("not a guid"));
    EXPECT_FALSE(initiatorGuid("0a1b2c3d"));
    EXPECT_FALSE(initiatorGuid(nullptr));
}

TEST(CameraRecords, NamesTheInitiatorAfterTheRequestHostName) {
    DZSDK::ConnectionInfo info{};
    const char16_t name[] = u"Kitchen laptop";
    for (std::size_t i = 0; i < 14; ++i)
        info.hostName[i] = name[i];
    info.hostNameLength = 14;
    EXPECT_EQ(initiatorName(&info), u"Kitchen laptop");
    // With a zero length the name falls back to some non-empty text.
    info.hostNameLength = 0;
    EXPECT_FALSE(initiatorName(&info).empty());
}
