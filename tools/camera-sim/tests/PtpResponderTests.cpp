/*
 * Drives a PtpResponder directly, one operation at a time, against a generated card, and checks
 * its answers as a host would decode them. The fixture gives each request a fresh transaction id,
 * passes any data-out bytes, and uses collect to gather the data phase and the response. The
 * responder's return value, kept in last_, says whether the link stays open. Subclasses pass
 * Faults that make the responder answer busy, send malformed datasets or flood events. Standalone
 * tests build their own card and responder when they need other options.
 */
#include "tools/camera-sim/PtpResponder.hpp"

#include "plugins/ptp-ip/wire/ByteWriter.hpp"
#include "plugins/ptp-ip/wire/PtpCodes.hpp"
#include "plugins/ptp-ip/wire/PtpDatasets.hpp"
#include "tools/camera-sim/ThumbnailJpeg.hpp"
#include "tools/camera-sim/tests/PacketCollector.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace camsim;
using namespace ptpip;
using camsim::testing::collect;
using camsim::testing::Exchange;
using camsim::testing::PacketCollector;

namespace {

class ResponderFixture : public ::testing::Test {
protected:
    // Seven files at five per day make two date folders, with five files in the first and two in
    // the second. The second folder also holds the big file of 4 GiB plus 123 bytes. The handles 1
    // to 8 used below are these files, with the big one at 8.
    explicit ResponderFixture(Faults faults = {}) : faults_(std::move(faults)) {
        GenerateOptions o;
        o.count = 7;
        o.filesPerDay = 5;
        o.fileSize = 3000;
        o.bigFile = (4ULL << 30) + 123;
        card_ = Card::generate(o);
        // The busy count goes into the shared state before the responder is built.
        state_.setBusyAnswers(faults_.busyAnswers);
        responder_ = std::make_unique<PtpResponder>(card_, profile_, state_, faults_);
    }

    Exchange run(std::uint16_t code, std::vector<std::uint32_t> params = {}, std::vector<std::uint8_t> dataOut = {}) {
        PacketCollector out;
        // A request carrying data is sent with the Out data phase, and all others use NoDataOrIn.
        // Each call takes the next transaction id, starting at 1.
        OperationRequest r{dataOut.empty() ? dataphase::NoDataOrIn : dataphase::Out, code, ++transaction_, std::move(params)};
        last_ = responder_->handle(r, dataOut, out);
        Exchange e = collect(out);
        // A response, when one came, must echo the transaction id of its request.
        EXPECT_TRUE(!e.complete || e.response.transactionId == transaction_);
        return e;
    }

    void openSession() { ASSERT_EQ(run(op::OpenSession, {1}).response.code, rc::OK); }

    Faults faults_;
    Card card_;
    CameraProfile profile_;
    // The battery is at 64 percent, which PropertiesCarryTheBattery reads back.
    CameraState state_{64, {}};
    std::unique_ptr<PtpResponder> responder_;
    std::uint32_t transaction_ = 0;
    bool last_ = true;
};

} // namespace

TEST_F(ResponderFixture, DeviceInfoNamesTheVendorOperations) {
    const Exchange e = run(op::GetDeviceInfo);
    ASSERT_EQ(e.response.code, rc::OK);
    // The length StartData announced must equal the number of bytes that actually followed.
    EXPECT_EQ(e.announcedLength, e.data.size());
    auto info = decodeDeviceInfo(e.data);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->vendorExtensionId, kVendorExtensionId);
    EXPECT_FALSE(info->vendorExtensionDesc.empty());
    EXPECT_EQ(utf16ToLatin1(info->model), "VCE-7M4");
    EXPECT_EQ(info->serialNumber.size(), 32u);
    for (auto code : {op::SetRemoteSdkInfo, op::GetAllDevicePropData, op::SetContentsTransferMode, op::GetPartialObject64})
        EXPECT_NE(std::find(info->operationsSupported.begin(), info->operationsSupported.end(), code),
                  info->operationsSupported.end())
            << std::hex << code;
}

// Card operations before OpenSession, a session id of 0, a second OpenSession and an unknown
// operation code are each refused with their own response code. After CloseSession, card
// operations are refused again.
TEST_F(ResponderFixture, SessionRules) {
    EXPECT_EQ(run(op::GetStorageIDs).response.code, rc::SessionNotOpen);
    EXPECT_EQ(run(op::OpenSession, {0}).response.code, rc::InvalidParameter);
    openSession();
    EXPECT_EQ(run(op::OpenSession, {1}).response.code, rc::SessionAlreadyOpen);
    EXPECT_EQ(run(0x9999).response.code, rc::OperationNotSupported);
    EXPECT_EQ(run(op::CloseSession).response.code, rc::OK);
    EXPECT_EQ(run(op::GetStorageIDs).response.code, rc::SessionNotOpen);
}

TEST_F(ResponderFixture, CardListingThroughObjectProperties) {
    openSession();
    // The date folders: handle 0, format folders, file name, group 0, depth 1.
    Exchange folders = run(op::GetObjectPropList, {0, fmt::Association, objprop::ObjectFileName, 0, 1});
    ASSERT_EQ(folders.response.code, rc::OK);
    auto list = decodeObjectPropList(folders.data);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ(utf16ToLatin1((*list)[0].text), "2024-05-01");
    // The second folder's handle directly follows the first's.
    EXPECT_EQ((*list)[1].handle, Card::kFirstFolderHandle + 1);

    // Lists the children of the second date folder, of any format.
    Exchange handles = run(op::GetObjectHandles, {kStorageId, 0, (*list)[1].handle});
    auto second = decodeU32Array(handles.data);
    ASSERT_TRUE(second);
    ASSERT_EQ(second->size(), 3u); // two generated files and the big one
    const std::uint32_t big = second->back();

    auto size = run(op::GetObjectPropValue, {big, objprop::ObjectSize}).data;
    ASSERT_EQ(size.size(), 8u);
    std::uint64_t v = 0;
    // ObjectSize is a 64-bit little-endian value, so the bytes are folded from the last to the
    // first, and size[0] ends up lowest.
    for (int i = 7; i >= 0; --i) v = v << 8 | size[static_cast<std::size_t>(i)];
    EXPECT_EQ(v, (4ULL << 30) + 123);
    auto name = run(op::GetObjectPropValue, {big, objprop::ObjectFileName}).data;
    EXPECT_EQ(name[0], 13); // "DSC90000.MP4" and the terminator
    auto date = run(op::GetObjectPropValue, {1, objprop::DateCreated}).data;
    // The creation date is a 15-character PTP date-time string plus its terminating null, hence a
    // count of 16.
    EXPECT_EQ(date[0], 16);
    EXPECT_EQ(run(op::GetObjectPropValue, {1, objprop::Width}).data.size(), 4u);
    EXPECT_EQ(run(op::GetObjectPropValue, {1, 0xDC99}).response.code, rc::InvalidObjectPropCode);
    EXPECT_EQ(run(op::GetObjectPropValue, {999, objprop::ObjectSize}).response.code, rc::InvalidObjectHandle);
    // Handle 3 is a file and cannot be a parent, and any storage other than kStorageId is refused.
    EXPECT_EQ(run(op::GetObjectHandles, {kStorageId, 0, 3}).response.code, rc::InvalidParentObject);
    EXPECT_EQ(run(op::GetObjectHandles, {0x20001, 0, 0}).response.code, rc::InvalidStorageID);
}

TEST_F(ResponderFixture, StandardListingForIndependentClients) {
    openSession();
    // As the storage, 0xFFFFFFFF means all storages. As the parent, it means the root, which holds
    // the two date folders, while parent 0 lists every object: 2 folders and 8 files.
    auto root = decodeU32Array(run(op::GetObjectHandles, {0xFFFFFFFF, 0, 0xFFFFFFFF}).data);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->size(), 2u);
    auto all = decodeU32Array(run(op::GetObjectHandles, {0xFFFFFFFF, 0, 0}).data);
    EXPECT_EQ(all->size(), 2u + 8u);
    auto jpegs = decodeU32Array(run(op::GetObjectHandles, {0xFFFFFFFF, fmt::ExifJpeg, 0}).data);
    EXPECT_EQ(jpegs->size(), 3u);
    // GetNumObjects returns the same count of 10 as its single response parameter.
    EXPECT_EQ(run(op::GetNumObjects, {0xFFFFFFFF, 0, 0}).response.params, std::vector<std::uint32_t>{10});

    auto folder = decodeObjectInfo(run(op::GetObjectInfo, {(*root)[0]}).data);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->objectFormat, fmt::Association);
    // Handle 8 is the big file, and its parent must be the second date folder.
    auto bigInfo = decodeObjectInfo(run(op::GetObjectInfo, {8}).data);
    ASSERT_TRUE(bigInfo);
    EXPECT_EQ(bigInfo->objectCompressedSize, 0xFFFFFFFFu); // 4 GiB or more
    EXPECT_EQ(bigInfo->parentObject, (*root)[1]);
    EXPECT_EQ(utf16ToLatin1(bigInfo->filename), "DSC90000.MP4");
}

TEST_F(ResponderFixture, PartialReadsBeyondFourGiB) {
    openSession();
    const CardFile& big = *card_.file(8);
    const std::uint64_t offset = (4ULL << 30) + 100;
    // The 64-bit offset travels as its low and then its high 32-bit half, followed by the length
    // to read.
    Exchange e = run(op::GetPartialObject64, {8, static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(offset >> 32), 1000});
    ASSERT_EQ(e.response.code, rc::OK);
    ASSERT_EQ(e.data.size(), 23u); // only 23 bytes are left
    // The response parameter reports the bytes actually sent, not the length asked for.
    EXPECT_EQ(e.response.params, std::vector<std::uint32_t>{23});
    std::vector<std::uint8_t> expected(23);
    generateBody(big.name, offset, expected);
    EXPECT_EQ(e.data, expected);

    // A read larger than one data packet arrives in several pieces, intact.
    const std::uint32_t length = PtpResponder::kDataPieceSize * 2 + 5;
    // Two full pieces plus 5 bytes arrive as three data packets. Starting at offset 7, the joined
    // bytes must match the generated body exactly across the piece boundaries.
    Exchange many = run(op::GetPartialObject64, {8, 7, 0, length});
    ASSERT_EQ(many.data.size(), length);
    std::vector<std::uint8_t> expectedMany(length);
    generateBody(big.name, 7, expectedMany);
    EXPECT_EQ(many.data, expectedMany);

    Exchange whole = run(op::GetObject, {1});
    EXPECT_EQ(whole.data.size(), 3000u);
    // The 32-bit GetPartialObject is clamped the same way: 3000 minus 2990 leaves 10 bytes.
    Exchange old = run(op::GetPartialObject, {1, 2990, 100});
    EXPECT_EQ(old.data.size(), 10u);
}

TEST_F(ResponderFixture, ReadsInAnyOrderGetTheirOwnBytes) {
    // The responder reads ahead of a host that goes front to back; a host
    // that jumps about, or turns to another file, must never see those bytes.
    openSession();
    const std::uint32_t piece = PtpResponder::kDataPieceSize;
    const struct {
        std::uint32_t handle;
        std::uint64_t offset;
        std::uint32_t length;
    } reads[] = {
        {8, 0, 4096},                  // read ahead: 4096 onwards
        {8, 4096, 4096},               // as foreseen
        {8, 100, 4096},                // back
        {8, 9000, piece * 2 + 5},      // several data packets
        {8, 9000 + piece * 2 + 5, 10}, // as foreseen, but shorter
        {1, 0, 3000},                  // another file, to its end
        {8, 9015 + piece * 2, 4096},   // back to the first, past its read-ahead
        {8, (4ULL << 30) + 100, 4096}, // near its end: 23 bytes
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(::testing::Message() << "handle " << r.handle << " offset " << r.offset);
        Exchange e = run(op::GetPartialObject64, {r.handle, static_cast<std::uint32_t>(r.offset),
                                                  static_cast<std::uint32_t>(r.offset >> 32), r.length});
        ASSERT_EQ(e.response.code, rc::OK);
        const CardFile& file = *card_.file(r.handle);
        // The expected length is clamped to what remains of the body. For the last read, (4 GiB +
        // 123) − (4 GiB + 100) leaves 23.
        std::vector<std::uint8_t> expected(std::min<std::uint64_t>(r.length, file.bodySize - r.offset));
        // generateBody fills the buffer with the file's bytes from the given offset, using the
        // file's name, so every read can be checked on its own.
        generateBody(file.name, r.offset, expected);
        EXPECT_EQ(e.data, expected);
    }
}

TEST_F(ResponderFixture, ThumbnailsAreJpeg) {
    openSession();
    // Both the vendor thumbnail operation and the standard GetThumb must return data that starts
    // with the JPEG start-of-image marker FF D8.
    for (auto e : {run(op::GetThumbnailOrScreennail, {1, kThumbnailKind}), run(op::GetThumb, {2})}) {
        ASSERT_EQ(e.response.code, rc::OK);
        ASSERT_GT(e.data.size(), 2u);
        EXPECT_EQ(e.data[0], 0xFF);
        EXPECT_EQ(e.data[1], 0xD8);
    }
    // Only kThumbnailKind is accepted as the second parameter, and a folder has no thumbnail.
    EXPECT_EQ(run(op::GetThumbnailOrScreennail, {1, 0x1234}).response.code, rc::InvalidParameter);
    EXPECT_EQ(run(op::GetThumbnailOrScreennail, {Card::kFirstFolderHandle, kThumbnailKind}).response.code,
              rc::InvalidObjectHandle);
}

TEST_F(ResponderFixture, PropertiesCarryTheBattery) {
    openSession();
    auto records = decodePropertyDataset(run(op::GetAllDevicePropData, {0}).data);
    ASSERT_TRUE(records);
    auto find = [&](std::uint16_t code) {
        return std::find_if(records->begin(), records->end(), [code](const auto& r) { return r.code == code; });
    };
    ASSERT_NE(find(prop::BatteryRemain), records->end());
    EXPECT_EQ(find(prop::BatteryRemain)->currentValue, 64u);
    // The level property is not a fixed value; it must match the code CameraState derives from the
    // same battery percentage.
    EXPECT_EQ(find(prop::BatteryLevel)->currentValue, state_.batteryLevelCode());
    EXPECT_EQ(utf16ToLatin1(find(prop::SoftwareVersion)->currentText), "1.00");
    auto ext = decodeExtDeviceInfo(run(op::GetExtDeviceInfo).data);
    ASSERT_TRUE(ext);
    EXPECT_NE(std::find(ext->controlCodes.begin(), ext->controlCodes.end(), ctrl::PowerOff), ext->controlCodes.end());
}

TEST(CameraState, BatteryLevelCodes) {
    struct Case {
        int percent;
        std::uint8_t code;
    };
    // The cases pin both ends of the range and the step between 5 and 6 percent, where the code
    // goes from 2 to 3.
    for (const Case c : {Case{0, 2}, Case{5, 2}, Case{6, 3}, Case{50, 6}, Case{100, 10}}) {
        CameraState s(c.percent, {});
        EXPECT_EQ(s.batteryLevelCode(), c.code) << c.percent;
    }
}

TEST_F(ResponderFixture, ContentsTransferModeAnnouncesTheStorage) {
    openSession();
    EXPECT_EQ(run(op::SetContentsTransferMode, {1}).response.code, rc::OK);
    // Events are queued in the responder, and takeEvents empties the queue, so the next take sees
    // only the removal.
    auto events = responder_->takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, ev::StoreAdded);
    EXPECT_EQ(events[0].params, std::vector<std::uint32_t>{kStorageId});
    run(op::SetContentsTransferMode, {0});
    EXPECT_EQ(responder_->takeEvents().at(0).code, ev::StoreRemoved);
}

TEST_F(ResponderFixture, PowerOffNeedsPressThenRelease) {
    openSession();
    const std::vector<std::uint8_t> press{2, 0}, release{1, 0};
    run(op::ControlDevice, {ctrl::PowerOff}, release); // a release without a press does nothing
    EXPECT_FALSE(state_.poweredOff());
    // A press followed by a release switches the camera off; the press alone leaves it on.
    EXPECT_EQ(run(op::ControlDevice, {ctrl::PowerOff, 1}, press).response.code, rc::OK);
    EXPECT_FALSE(state_.poweredOff());
    Exchange off = run(op::ControlDevice, {ctrl::PowerOff, 1}, release);
    EXPECT_TRUE(off.complete); // the answer still goes out
    EXPECT_EQ(off.response.code, rc::OK);
    EXPECT_TRUE(state_.poweredOff());
    EXPECT_FALSE(last_); // and then the link closes
}

namespace {

Faults busyTwice() {
    Faults f;
    f.busyAnswers = 2;
    f.transferModeBusy = true;
    f.eventFlood = 3;
    return f;
}

Faults malformedEverything() {
    Faults f;
    f.malformed = {MalformedDataset::DeviceInfo, MalformedDataset::ExtDeviceInfo, MalformedDataset::Properties,
                   MalformedDataset::FolderList, MalformedDataset::Handles, MalformedDataset::PropValue};
    return f;
}

class BusyResponder : public ResponderFixture {
protected:
    BusyResponder() : ResponderFixture(busyTwice()) {}
};

class MalformedResponder : public ResponderFixture {
protected:
    MalformedResponder() : ResponderFixture(malformedEverything()) {}
};

} // namespace

// With busyAnswers at 2, the first two card requests answer DeviceBusy whatever the operation, and
// the third succeeds. OpenSession succeeded regardless.
TEST_F(BusyResponder, CardRequestsAreBusyFirstAndTheModeSwitchIsRefused) {
    openSession();
    EXPECT_EQ(run(op::GetObjectHandles, {kStorageId, 0, 0}).response.code, rc::DeviceBusy);
    EXPECT_EQ(run(op::GetObjectPropValue, {1, objprop::ObjectSize}).response.code, rc::DeviceBusy);
    EXPECT_EQ(run(op::GetObjectHandles, {kStorageId, 0, 0}).response.code, rc::OK);
    // With transferModeBusy set, the switch queues a single ContentsTransferModeAnswer event
    // carrying 1 instead of StoreAdded, and no flood events follow it.
    run(op::SetContentsTransferMode, {1});
    auto events = responder_->takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, ev::ContentsTransferModeAnswer);
    EXPECT_EQ(events[0].params, std::vector<std::uint32_t>{1});
}

TEST_F(MalformedResponder, DatasetsDoNotDecode) {
    // GetDeviceInfo is answered without a session, so it is checked before one is opened.
    EXPECT_FALSE(decodeDeviceInfo(run(op::GetDeviceInfo).data));
    openSession();
    EXPECT_FALSE(decodeExtDeviceInfo(run(op::GetExtDeviceInfo).data));
    EXPECT_FALSE(decodePropertyDataset(run(op::GetAllDevicePropData, {0}).data));
    EXPECT_FALSE(decodeObjectPropList(run(op::GetObjectPropList, {0, fmt::Association, objprop::ObjectFileName, 0, 1}).data));
    EXPECT_FALSE(decodeU32Array(run(op::GetObjectHandles, {kStorageId, 0, 0}).data));
    auto name = run(op::GetObjectPropValue, {1, objprop::ObjectFileName}).data;
    ASSERT_FALSE(name.empty());
    // The count byte claims name[0] UTF-16 units, two bytes each, after the count byte itself, but
    // fewer bytes are present.
    EXPECT_GT(std::size_t{name[0]} * 2 + 1, name.size()); // the count promises more than arrives
}

TEST(ResponderWrongSizes, ReadsEndWhereTheBodyEnds) {
    Faults f;
    f.wrongSizes = true;
    GenerateOptions o;
    o.count = 1;
    o.fileSize = 100;
    Card card = Card::generate(o);
    // misreportSizes adds 4096 to the reported size, while the body stays at 100 bytes.
    card.misreportSizes(4096);
    CameraProfile profile;
    CameraState state(50, {});
    PtpResponder r(card, profile, state, f);
    std::uint32_t tid = 0;
    auto run = [&](std::uint16_t code, std::vector<std::uint32_t> params) {
        PacketCollector out;
        r.handle(OperationRequest{1, code, ++tid, std::move(params)}, {}, out);
        return collect(out);
    };
    run(op::OpenSession, {1});
    const auto size = run(op::GetObjectPropValue, {1, objprop::ObjectSize}).data;
    ASSERT_EQ(size.size(), 8u);
    // Only the low two bytes are combined, and 4196 fits in them.
    EXPECT_EQ(size[0] | (size[1] << 8), 100 + 4096);
    // Reads are bounded by the real body, not by the reported size: asking for 1000 bytes from
    // offset 0 returns 100, and a read at offset 100 returns nothing, with a count of 0.
    EXPECT_EQ(run(op::GetPartialObject64, {1, 0, 0, 1000}).data.size(), 100u);
    Exchange past = run(op::GetPartialObject64, {1, 100, 0, 1000});
    EXPECT_TRUE(past.data.empty());
    EXPECT_EQ(past.response.params, std::vector<std::uint32_t>{0});
    EXPECT_EQ(run(op::GetObject, {1}).data.size(), 100u);
}

TEST(ResponderEventFlood, FloodFollowsTheModeSwitch) {
    Faults f;
    f.eventFlood = 50;
    GenerateOptions o;
    o.count = 1;
    o.fileSize = 1;
    Card card = Card::generate(o);
    CameraProfile profile;
    CameraState state(50, {});
    PtpResponder r(card, profile, state, f);
    PacketCollector out;
    r.handle(OperationRequest{1, op::OpenSession, 1, {1}}, {}, out);
    r.handle(OperationRequest{1, op::SetContentsTransferMode, 2, {1}}, {}, out);
    auto events = r.takeEvents();
    // The 50 flood events come on top of the one event the switch itself queues, making 51, and
    // the last event is DevicePropChanged.
    ASSERT_EQ(events.size(), 51u);
    EXPECT_EQ(events.back().code, ev::DevicePropChanged);
}
