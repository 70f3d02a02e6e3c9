// The plug-in's device connection against the simulated camera, over SSH and
// PTP/IP on loopback: the contents-transfer road slot by slot, and the
// failures a real camera link has (wrong password, changed host key, a camera
// that dies or stalls mid-pull, power off).

#include "plugins/ptp-ip/PtpIpDeviceConnection.hpp"
#include "plugins/ptp-ip/tests/PluginLoader.hpp"
#include "plugins/ptp-ip/tests/SimulatedCamera.hpp"
#include "plugins/ptp-ip/wire/ByteReader.hpp"
#include "plugins/ptp-ip/wire/ByteWriter.hpp"
#include "plugins/ptp-ip/wire/PtpCodes.hpp"
#include "plugins/ptp-ip/wire/PtpDatasets.hpp"
#include "tools/camera-sim/Card.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <random>
#include <vector>

using namespace ptpip::plugin::testing;
namespace fs = std::filesystem;
namespace E = DZSDK::DzErrorCode;
using namespace std::chrono_literals;

namespace {

// Connect's mode argument: 1 opens a contents-transfer session and 0 a remote-control one, as the
// tests below use them.
constexpr std::uint32_t kContentsTransfer = 1;
constexpr std::uint32_t kRemoteControl = 0;

// handle may run on a different thread from waitFor, so every access locks the mutex. waitFor also
// counts events logged before it was called, so an event that arrives early is not missed. When p1
// is given, it receives the first parameter of the last matching event.
struct EventLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::uint16_t, std::uint32_t>> events;

    // Matches the connection's event handler signature, with the context pointer being the
    // EventLog; only the code and the first parameter are kept.
    static void handle(void* context, std::uint16_t code, std::uint32_t p1, std::uint32_t, std::uint32_t) {
        auto* self = static_cast<EventLog*>(context);
        std::lock_guard lock(self->mutex);
        self->events.emplace_back(code, p1);
        self->changed.notify_all();
    }
    bool waitFor(std::uint16_t code, std::uint32_t* p1 = nullptr, std::chrono::seconds timeout = 20s) {
        std::unique_lock lock(mutex);
        const bool seen = changed.wait_for(lock, timeout, [&] {
            for (const auto& e : events)
                if (e.first == code)
                    return true;
            return false;
        });
        if (seen && p1 != nullptr)
            for (const auto& e : events)
                if (e.first == code)
                    *p1 = e.second;
        return seen;
    }
};

// A fixed seed gives the same bytes on each run, and each generator output is cut to its low byte.
std::vector<std::uint8_t> randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 generator(seed);
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(generator());
    return bytes;
}

void writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct Item {
    std::uint32_t handle = 0;
    std::string name;
    std::uint64_t size = 0;
};

class SimulatedCameraLink : public ::testing::Test {
protected:
    // The raw file is 3 MiB + 17 bytes, so the 1 MiB pulls in the road test take three full chunks
    // and a last one of 17 bytes. The two day folders hold two files and one file.
    void SetUp() override {
        char pattern[] = "/tmp/ptpip-link-XXXXXX";
        root_ = ::mkdtemp(pattern);
        state_ = root_ / "state";
        card_ = root_ / "card";
        arw_ = randomBytes(3 * 1024 * 1024 + 17, 1);
        writeFile(card_ / "2024-05-01" / "DSC00002.ARW", arw_);
        writeFile(card_ / "2024-05-01" / "DSC00001.JPG", randomBytes(200 * 1024, 2));
        writeFile(card_ / "2024-05-02" / "C0001.MP4", randomBytes(100 * 1024, 3));
    }
    // Releases a connection the test left open. ReleaseConnection sets connection_ to null, so a
    // connection the test already released is skipped here.
    void TearDown() override {
        if (connection_ != nullptr)
            plugin_.entry<DZSDK::AdaptorReleaseConnectionFunc>("ReleaseConnection")(&connection_);
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // EXPECT rather than ASSERT lets the helper return a value; a camera that did not start then
    // fails at open.
    std::unique_ptr<SimulatedCamera> start(std::vector<std::string> args) {
        auto camera = std::make_unique<SimulatedCamera>(VUVA_CAMERA_SIM_PATH, state_, std::move(args));
        EXPECT_TRUE(camera->ready()) << "the simulated camera did not start";
        return camera;
    }
    std::unique_ptr<SimulatedCamera> startWithCard(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--card", card_.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return start(std::move(args));
    }

    // Connects and installs the event log; fails the test when it cannot.
    DZSDK::IDeviceConnection* open(const SimulatedCamera& camera, std::uint32_t mode = kContentsTransfer) {
        // The record is kept in the fixture rather than on the stack, so the identifier its id
        // points at stays alive after open returns.
        record_ = std::make_unique<CameraRecord>(camera.sshPort());
        const auto outcome = connectCamera(plugin_, *record_, mode, SimulatedCamera::kUser, SimulatedCamera::kPassword,
                                           camera.fingerprint());
        EXPECT_EQ(outcome.error, 0u);
        EXPECT_EQ(outcome.accepted, 1u);
        EXPECT_EQ(outcome.cameraGuid, "0a1b2c3d-4e5f-0007-0000-000000000000");
        connection_ = outcome.connection;
        if (connection_ != nullptr)
            connection_->SetEventHandler(&events_, &EventLog::handle);
        return connection_;
    }

    // Entering contents transfer is confirmed by the StoreAdded event, whose first parameter must
    // be the storage id.
    void enterContentsTransfer() {
        ASSERT_EQ(connection_->SetContentsTransferMode(1), 0u);
        std::uint32_t storage = 0;
        ASSERT_TRUE(events_.waitFor(ptpip::ev::StoreAdded, &storage));
        EXPECT_EQ(storage, ptpip::kStorageId);
    }

    std::vector<std::pair<std::uint32_t, std::string>> folders() {
        std::vector<std::uint8_t> buffer(1240512);
        // The five request parameters. 0xDC07 is also the property that items() decodes as a file
        // name, and each element's text becomes a folder name here.
        std::uint32_t params[5] = {0, 0x3001, 0xDC07, 0, 1};
        std::int32_t length = 0;
        EXPECT_EQ(connection_->GetObjectPropList(params, 5, static_cast<std::uint32_t>(buffer.size()), buffer.data(), &length), 0u);
        std::vector<std::pair<std::uint32_t, std::string>> out;
        // length is the byte count the connection wrote, and only that much is decoded.
        const auto list = ptpip::decodeObjectPropList(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(length)));
        EXPECT_TRUE(list.has_value());
        if (list)
            for (const auto& element : *list)
                out.emplace_back(element.handle, ptpip::utf16ToLatin1(element.text));
        return out;
    }

    std::vector<Item> items(std::uint32_t folder) {
        std::vector<std::uint8_t> buffer(0x58000);
        std::int32_t length = 0;
        EXPECT_EQ(connection_->GetObjectHandles(ptpip::kStorageId, 0, folder, static_cast<std::uint32_t>(buffer.size()),
                                                buffer.data(), &length), 0u);
        const auto handles = ptpip::decodeU32Array(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(length)));
        std::vector<Item> out;
        if (!handles)
            return out;
        for (const auto handle : *handles) {
            Item item;
            item.handle = handle;
            std::uint8_t value[512] = {};
            std::int32_t n = 0;
            // The first property is decoded as a PTP string for the name. The buffer is cleared
            // before the second read, so a short answer leaves the high bytes of the 8-byte size
            // at zero.
            EXPECT_EQ(connection_->GetObjectPropValue(handle, 0xDC07, sizeof value, value, &n), 0u);
            ptpip::ByteReader nameReader(std::span<const std::uint8_t>(value, static_cast<std::size_t>(n)));
            item.name = ptpip::utf16ToLatin1(nameReader.ptpString());
            std::memset(value, 0, sizeof value);
            EXPECT_EQ(connection_->GetObjectPropValue(handle, 0xDC04, sizeof value, value, &n), 0u);
            std::memcpy(&item.size, value, 8);
            out.push_back(item);
        }
        return out;
    }

    // Scans every folder; on a miss it records a failure and returns an Item with handle 0.
    Item itemNamed(const std::string& name) {
        for (const auto& [folder, folderName] : folders())
            for (const auto& item : items(folder))
                if (item.name == name)
                    return item;
        ADD_FAILURE() << name << " is not on the card";
        return {};
    }

    PluginLoader plugin_;
    fs::path root_, state_, card_;
    std::vector<std::uint8_t> arw_;
    std::unique_ptr<CameraRecord> record_;
    DZSDK::IDeviceConnection* connection_ = nullptr;
    EventLog events_;
};

} // namespace

TEST_F(SimulatedCameraLink, WalksTheContentsTransferRoad) {
    auto camera = startWithCard();
    ASSERT_NE(open(*camera), nullptr);

    std::uint32_t version = 0;
    EXPECT_EQ(connection_->RefProxyVersion(version), 0u);
    EXPECT_EQ(version, 300u);
    std::uint8_t* info = nullptr;
    std::int32_t infoSize = 0;
    ASSERT_EQ(connection_->RefDeviceInfo(&info, &infoSize), 0u);
    ASSERT_GT(infoSize, 0);
    EXPECT_TRUE(ptpip::decodeDeviceInfo(std::span<const std::uint8_t>(info, static_cast<std::size_t>(infoSize))));
    ASSERT_EQ(connection_->RefExtDeviceInfo(&info, &infoSize), 0u);
    EXPECT_GT(infoSize, 0);

    std::vector<std::uint8_t> properties(16384);
    std::uint32_t kind[1] = {0};
    ASSERT_EQ(connection_->GetAllProperties(kind, 1, static_cast<std::uint32_t>(properties.size()), properties.data()), 0u);
    std::uint32_t records = 0;
    // The first 4 bytes of the GetAllProperties answer are read as the record count.
    std::memcpy(&records, properties.data(), 4);
    EXPECT_GT(records, 0u);

    // 38 bytes with only the first set to 3; the rest stay zero.
    std::uint8_t remoteSdkInfo[38] = {3, 0};
    EXPECT_EQ(connection_->SetRemoteSDKInfo(remoteSdkInfo), 0u);
    enterContentsTransfer();

    const auto days = folders();
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0].second, "2024-05-01");
    EXPECT_EQ(days[1].second, "2024-05-02");

    const Item arw = itemNamed("DSC00002.ARW");
    ASSERT_EQ(arw.size, arw_.size());
    std::vector<std::uint8_t> pulled;
    std::vector<std::uint8_t> chunk(1024 * 1024);
    // For the 3 MiB + 17 file this asks three times for 1 MiB and once for 17 bytes, each at the
    // running offset. Requiring received > 0 keeps the loop from spinning on an empty answer.
    while (pulled.size() < arw.size) {
        const auto length = static_cast<std::uint32_t>(std::min<std::uint64_t>(chunk.size(), arw.size - pulled.size()));
        std::uint32_t received = 0;
        ASSERT_EQ(connection_->GetContentsBody(arw.handle, pulled.size(), length, chunk.data(), &received), 0u);
        ASSERT_GT(received, 0u);
        pulled.insert(pulled.end(), chunk.begin(), chunk.begin() + received);
    }
    EXPECT_EQ(pulled, arw_);

    const Item jpeg = itemNamed("DSC00001.JPG");
    std::vector<std::uint8_t> thumbnail(0x28000);
    DZSDK::ImageDataBlock block{};
    block.size = static_cast<std::uint32_t>(thumbnail.size());
    block.data = thumbnail.data();
    // The answer starts with a 4-byte image length, so imageSize counts those 4 bytes plus the
    // image. The image's first two bytes, FF D8, are the JPEG start marker.
    ASSERT_EQ(connection_->GetThumbnailOrScreennail(jpeg.handle, ptpip::kThumbnailKind, &block), 0u);
    ASSERT_GT(block.imageSize, 6u);
    std::uint32_t imageLength = 0;
    std::memcpy(&imageLength, thumbnail.data(), 4);
    EXPECT_EQ(imageLength + 4, block.imageSize);
    EXPECT_EQ(thumbnail[4], 0xFF);
    EXPECT_EQ(thumbnail[5], 0xD8);

    // ReleaseConnection nulls the pointer it is given, so TearDown skips this connection.
    EXPECT_TRUE(plugin_.entry<DZSDK::AdaptorReleaseConnectionFunc>("ReleaseConnection")(&connection_));
    EXPECT_EQ(connection_, nullptr);
}

TEST_F(SimulatedCameraLink, RefusesAWrongPasswordAndAChangedHostKey) {
    std::string trusted;
    {
        // The first camera lives only in this block and stops before the second starts on the same
        // state folder. Its wrong password fails at user authentication, not at the host key.
        auto camera = startWithCard();
        trusted = camera->fingerprint();
        CameraRecord record(camera->sshPort());
        const auto outcome = connectCamera(plugin_, record, kContentsTransfer, SimulatedCamera::kUser, "not-it", trusted);
        EXPECT_EQ(outcome.connection, nullptr);
        EXPECT_EQ(outcome.error, E::Connect_SSH_UserAuthenticationFailed);
    }
    // The new host key makes the trusted fingerprint stale, so the refusal comes at server
    // authentication, before the password matters.
    auto changed = startWithCard({"--change-host-key"});
    EXPECT_NE(changed->fingerprint(), trusted);
    CameraRecord record(changed->sshPort());
    const auto outcome = connectCamera(plugin_, record, kContentsTransfer, SimulatedCamera::kUser,
                                       SimulatedCamera::kPassword, trusted);
    EXPECT_EQ(outcome.connection, nullptr);
    EXPECT_EQ(outcome.error, E::Connect_SSH_ServerAuthenticationFailed);
}

TEST_F(SimulatedCameraLink, ReadsPiecesBeyondFourGibibytes) {
    // 4 GiB + 3 MiB. The offset 4 GiB + 12345 does not fit in 32 bits, and the 1 MiB piece ends
    // 2084807 bytes before the file end, so the whole length must come back.
    constexpr std::uint64_t kBig = (4ull << 30) + 3 * 1024 * 1024;
    auto camera = start({"--generate", "1", "--file-size", "4096", "--big-file", std::to_string(kBig)});
    ASSERT_NE(open(*camera), nullptr);
    enterContentsTransfer();
    Item big;
    for (const auto& [folder, name] : folders())
        for (const auto& item : items(folder))
            if (item.size == kBig)
                big = item;
    ASSERT_NE(big.handle, 0u);
    const std::uint64_t offset = (4ull << 30) + 12345;
    std::vector<std::uint8_t> piece(1024 * 1024);
    std::uint32_t received = 0;
    ASSERT_EQ(connection_->GetContentsBody(big.handle, offset, static_cast<std::uint32_t>(piece.size()), piece.data(), &received), 0u);
    ASSERT_EQ(received, piece.size());
    std::vector<std::uint8_t> expected(piece.size());
    // generateBody recomputes the simulator's bytes from the file name and offset.
    camsim::generateBody(big.name, offset, expected);
    EXPECT_EQ(piece, expected);
}

TEST_F(SimulatedCameraLink, ReportsACameraThatDiesMidPullAsALostLink) {
    auto camera = start({"--generate", "1", "--file-size", std::to_string(64 * 1024 * 1024)});
    ASSERT_NE(open(*camera), nullptr);
    enterContentsTransfer();
    const auto day = folders();
    ASSERT_FALSE(day.empty());
    const auto files = items(day[0].first);
    ASSERT_EQ(files.size(), 1u);

    std::vector<std::uint8_t> chunk(16 * 1024 * 1024);
    std::uint32_t received = 0;
    // The first 16 MiB arrives intact. The second request runs on another thread while the camera
    // is killed with SIGKILL.
    ASSERT_EQ(connection_->GetContentsBody(files[0].handle, 0, static_cast<std::uint32_t>(chunk.size()), chunk.data(), &received), 0u);
    auto pull = std::async(std::launch::async, [&] {
        std::uint32_t got = 0;
        return connection_->GetContentsBody(files[0].handle, chunk.size(), static_cast<std::uint32_t>(chunk.size()),
                                            chunk.data(), &got);
    });
    camera->kill();
    const auto result = pull.get();
    EXPECT_NE(result, 0u);
    // The link reports the loss with event 0xFFF6, and later reads answer Connect_Disconnected
    // instead of trying the camera again.
    EXPECT_TRUE(events_.waitFor(0xFFF6));
    std::uint32_t got = 0;
    EXPECT_EQ(connection_->GetContentsBody(files[0].handle, 0, 16, chunk.data(), &got), E::Connect_Disconnected);
}

TEST_F(SimulatedCameraLink, CancelReceiveRetryWakesAPullFromAStalledCamera) {
    // The camera stops sending after 8 MiB, so a 16 MiB read cannot finish and must still be
    // waiting after 300 ms.
    auto camera = start({"--generate", "1", "--file-size", std::to_string(32 * 1024 * 1024), "--stall-after-bytes",
                         std::to_string(8 * 1024 * 1024)});
    ASSERT_NE(open(*camera), nullptr);
    enterContentsTransfer();
    const auto day = folders();
    ASSERT_FALSE(day.empty());
    const auto files = items(day[0].first);
    ASSERT_EQ(files.size(), 1u);

    std::vector<std::uint8_t> chunk(16 * 1024 * 1024);
    auto pull = std::async(std::launch::async, [&] {
        std::uint32_t got = 0;
        return connection_->GetContentsBody(files[0].handle, 0, static_cast<std::uint32_t>(chunk.size()), chunk.data(), &got);
    });
    EXPECT_EQ(pull.wait_for(300ms), std::future_status::timeout); // the camera stalls
    connection_->SetCancelReceiveRetry();
    // SetCancelReceiveRetry ends the waiting read with Generic_Abort and stays in force, as the
    // next read shows.
    EXPECT_EQ(pull.get(), E::Generic_Abort);
    std::uint32_t got = 0;
    EXPECT_EQ(connection_->GetContentsBody(files[0].handle, 0, 16, chunk.data(), &got), E::Generic_Abort);
}

TEST_F(SimulatedCameraLink, AnswersBusyCardRequestsAsRejected) {
    // With --busy 1 the first card request is refused as Contents_RejectRequest; the later folder
    // listing shows the camera answers again.
    auto camera = startWithCard({"--busy", "1"});
    ASSERT_NE(open(*camera), nullptr);
    enterContentsTransfer();
    std::vector<std::uint8_t> buffer(1240512);
    std::uint32_t params[5] = {0, 0x3001, 0xDC07, 0, 1};
    std::int32_t length = 0;
    EXPECT_EQ(connection_->GetObjectPropList(params, 5, static_cast<std::uint32_t>(buffer.size()), buffer.data(), &length),
              E::Contents_RejectRequest);
    EXPECT_EQ(folders().size(), 2u); // the camera is ready again
}

TEST_F(SimulatedCameraLink, PowersTheCameraOffInARemoteControlSession) {
    auto camera = startWithCard();
    ASSERT_NE(open(*camera, kRemoteControl), nullptr);
    std::uint32_t params[1] = {ptpip::ctrl::PowerOff};
    // A press and then a release of the power-off control, with only the press's result checked.
    // The link loss is then reported as event 0xFFF6.
    EXPECT_EQ(connection_->SendCommand(params, 1, DZSDK::DzDataType_UInt16, ptpip::ctrl::kPress), 0u);
    connection_->SendCommand(params, 1, DZSDK::DzDataType_UInt16, ptpip::ctrl::kRelease);
    EXPECT_TRUE(events_.waitFor(0xFFF6));

    char buffer[128] = {};
    std::uint32_t length = 0;
    // A host-key read on the same SSH port now fails to connect, which shows the simulated camera
    // stopped listening.
    const auto rc = plugin_.entry<DZSDK::AdaptorGetFingerprintFunc>("GetFingerprint")(kLoopbackIpv4, camera->sshPort(),
                                                                                       buffer, sizeof buffer, &length, 0);
    EXPECT_EQ(rc, E::Connect_SSH_ServerConnectFailed);
}

TEST_F(SimulatedCameraLink, KeepsServingTheCardThroughAnEventFlood) {
    // 20000 events from the camera must not crowd out the folder listing or a 64 KiB read, whose
    // bytes must match the start of the file.
    auto camera = startWithCard({"--event-flood", "20000"});
    ASSERT_NE(open(*camera), nullptr);
    enterContentsTransfer();
    EXPECT_EQ(folders().size(), 2u);
    const Item arw = itemNamed("DSC00002.ARW");
    std::vector<std::uint8_t> piece(64 * 1024);
    std::uint32_t received = 0;
    ASSERT_EQ(connection_->GetContentsBody(arw.handle, 0, static_cast<std::uint32_t>(piece.size()), piece.data(), &received), 0u);
    EXPECT_TRUE(std::equal(piece.begin(), piece.end(), arw_.begin()));
}

TEST_F(SimulatedCameraLink, TreatsAnEmptyAnswerToAPieceRequestAsAFailedRead) {
    auto camera = startWithCard();
    ASSERT_NE(open(*camera), nullptr);
    enterContentsTransfer();
    const Item arw = itemNamed("DSC00002.ARW");
    std::vector<std::uint8_t> piece(4096);
    // received starts at 7 so the test sees it reset to 0. The read at an offset equal to the size
    // gets an empty answer, reported as Adaptor_GetInfo, and a read at offset 0 afterwards still
    // works.
    std::uint32_t received = 7;
    // A reader that asks past the end would otherwise be told "0 bytes, fine"
    // and ask again at the same offset for ever.
    EXPECT_EQ(connection_->GetContentsBody(arw.handle, arw.size, static_cast<std::uint32_t>(piece.size()), piece.data(), &received),
              E::Adaptor_GetInfo);
    EXPECT_EQ(received, 0u);
    EXPECT_EQ(connection_->GetContentsBody(arw.handle, 0, 16, piece.data(), &received), 0u);
    EXPECT_EQ(received, 16u);
}

TEST_F(SimulatedCameraLink, ReleasingTheConnectionEndsAPullThatIsStillWaiting) {
    auto camera = start({"--generate", "1", "--file-size", std::to_string(32 * 1024 * 1024), "--stall-after-bytes",
                         std::to_string(4 * 1024 * 1024)});
    ASSERT_NE(open(*camera), nullptr);
    enterContentsTransfer();
    const auto day = folders();
    ASSERT_FALSE(day.empty());
    const auto files = items(day[0].first);
    ASSERT_EQ(files.size(), 1u);

    std::vector<std::uint8_t> chunk(16 * 1024 * 1024);
    // A copy of the pointer, since ReleaseConnection nulls connection_ while the pull may still be
    // running.
    DZSDK::IDeviceConnection* connection = connection_;
    auto pull = std::async(std::launch::async, [&] {
        std::uint32_t got = 0;
        return connection->GetContentsBody(files[0].handle, 0, static_cast<std::uint32_t>(chunk.size()), chunk.data(), &got);
    });
    EXPECT_EQ(pull.wait_for(200ms), std::future_status::timeout);
    // Release must return while the pull is waiting, and the pull must then end with a nonzero
    // code.
    EXPECT_TRUE(plugin_.entry<DZSDK::AdaptorReleaseConnectionFunc>("ReleaseConnection")(&connection_));
    EXPECT_NE(pull.get(), 0u);
}

TEST_F(SimulatedCameraLink, HandsABrokenDeviceInfoOnForTheCoreToJudge) {
    // A broken device info is still handed over with a nonzero size. GetContentsTransferSupport
    // then returns 0, yet the card stays usable.
    auto camera = startWithCard({"--malformed", "device-info"});
    ASSERT_NE(open(*camera), nullptr);
    std::uint8_t* info = nullptr;
    std::int32_t size = 0;
    EXPECT_EQ(connection_->RefDeviceInfo(&info, &size), 0u);
    EXPECT_GT(size, 0);
    EXPECT_EQ(connection_->GetContentsTransferSupport(), 0u);
    enterContentsTransfer(); // the card is still served
    EXPECT_EQ(folders().size(), 2u);
}

TEST_F(SimulatedCameraLink, DropsTheLinkOfACameraThatStopsAnsweringMidTransfer) {
    auto camera = start({"--generate", "1", "--file-size", std::to_string(32 * 1024 * 1024), "--stall-after-bytes",
                         std::to_string(4 * 1024 * 1024)});
    // The connection is built directly so receiveTimeout can be 300 ms. The camera stalls after 4
    // MiB of the 16 MiB read, so that read times out.
    ptpip::plugin::LinkSettings settings;
    settings.host = "127.0.0.1";
    settings.sshPort = camera->sshPort();
    settings.user = SimulatedCamera::kUser;
    settings.password = SimulatedCamera::kPassword;
    settings.trustedFingerprint = camera->fingerprint();
    settings.receiveTimeout = 300ms;
    ptpip::plugin::PtpIpDeviceConnection connection(std::move(settings), kContentsTransfer);
    ASSERT_EQ(connection.open(), 0u);
    connection.SetEventHandler(&events_, &EventLog::handle);
    ASSERT_EQ(connection.SetContentsTransferMode(1), 0u);
    ASSERT_TRUE(events_.waitFor(ptpip::ev::StoreAdded));

    std::vector<std::uint8_t> chunk(16 * 1024 * 1024);
    std::uint32_t received = 0;
    // The handle of the one generated file is 1.
    EXPECT_EQ(connection.GetContentsBody(1, 0, static_cast<std::uint32_t>(chunk.size()), chunk.data(), &received),
              E::Connect_TimeOut);
    EXPECT_TRUE(events_.waitFor(0xFFF6));
    // After the timeout the link is dropped, event 0xFFF6 is logged, and later reads answer
    // Connect_TimeOut too.
    EXPECT_EQ(connection.GetContentsBody(1, 0, 16, chunk.data(), &received), E::Connect_TimeOut);
}

namespace {

// A connection of our own (not through the loaded module), so a test can see
// what the link holds for a read-ahead.
std::unique_ptr<ptpip::plugin::PtpIpDeviceConnection> openDirect(const SimulatedCamera& camera, EventLog& events) {
    ptpip::plugin::LinkSettings settings;
    settings.host = "127.0.0.1";
    settings.sshPort = camera.sshPort();
    settings.user = SimulatedCamera::kUser;
    settings.password = SimulatedCamera::kPassword;
    settings.trustedFingerprint = camera.fingerprint();
    // However slowly this machine moves the bytes, the link reads ahead.
    settings.readAheadPieceTime = 10min;
    // EXPECT rather than ASSERT, because this helper returns a value.
    auto connection = std::make_unique<ptpip::plugin::PtpIpDeviceConnection>(std::move(settings), kContentsTransfer);
    EXPECT_EQ(connection->open(), 0u);
    connection->SetEventHandler(&events, &EventLog::handle);
    EXPECT_EQ(connection->SetContentsTransferMode(1), 0u);
    EXPECT_TRUE(events.waitFor(ptpip::ev::StoreAdded));
    return connection;
}

} // namespace

TEST_F(SimulatedCameraLink, ReadsAheadOneRangeAndDropsItWhenTheReaderTurnsElsewhere) {
    constexpr std::uint32_t kMiB = 1024 * 1024;
    constexpr std::uint32_t kWire = ptpip::plugin::PtpIpDeviceConnection::kWirePieceBytes;
    // Because the reader's 1 MiB pieces are shorter than a wire request, the table can show
    // read-ahead held at the reader's length, below one wire request.
    static_assert(kWire > kMiB, "the reader's pieces are shorter than a wire request");
    camsim::GenerateOptions options;
    options.count = 2;
    options.filesPerDay = 2;
    // The local card uses the same count, files per day and size as the simulator's arguments
    // below, so file(handle) yields the name and size the camera serves. Each file is three wire
    // requests plus 17 bytes long.
    options.fileSize = 3 * kWire + 17;
    const camsim::Card card = camsim::Card::generate(options);
    auto camera = start({"--generate", "2", "--files-per-day", "2", "--file-size", std::to_string(*options.fileSize)});
    auto connection = openDirect(*camera, events_);

    std::vector<std::uint8_t> piece(2 * kWire);
    // Traced: the second read continues the first, so the link fetches the next 1 MiB ahead, and
    // the third read consumes it and fetches another. Offset 100 breaks the run and the held range
    // is dropped. Offset 1100 continues 100 + 1000, and its read of two wire requests leaves one
    // held. File 2 from 2 * kWire gets kWire + 17 bytes, and file 1 from 3 * kWire gets its last
    // 17, so neither holds anything.
    const struct {
        const char* what;
        std::uint32_t handle;
        std::uint64_t offset;
        std::uint32_t length;
        std::size_t heldAfter; // what the link holds for the range it expects next
    } reads[] = {
        {"the start", 1, 0, kMiB, 0}, // nothing shows yet that the reader goes on
        // As much as the reader asks for, not a whole wire request.
        {"the range after it", 1, kMiB, kMiB, kMiB},
        {"the range read ahead", 1, 2 * kMiB, kMiB, kMiB},
        {"back to an earlier range", 1, 100, 1000, 0},
        {"on from there, two wire requests long", 1, 1100, 2 * kWire, kWire},
        {"another file, to its end", 2, 2 * kWire, 2 * kWire, 0},
        {"the first file again, to its end", 1, 3 * kWire, kMiB, 0},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.what);
        const camsim::CardFile& file = *card.file(r.handle);
        // The expected length is cut at the file end; for example, offset 3 * kWire in a file of 3
        // * kWire + 17 leaves 17 bytes.
        std::vector<std::uint8_t> expected(std::min<std::uint64_t>(r.length, file.bodySize - r.offset));
        camsim::generateBody(file.name, r.offset, expected);
        std::uint32_t received = 0;
        ASSERT_EQ(connection->GetContentsBody(r.handle, r.offset, r.length, piece.data(), &received), 0u);
        ASSERT_EQ(received, expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), piece.begin()));
        // Never more than one wire request's worth, whatever the reader does.
        EXPECT_EQ(connection->readAheadBytes(), r.heldAfter);
    }

    // Other requests wait behind a read-ahead and leave it to its reader.
    std::uint32_t received = 0;
    // Two sequential reads of file 2 leave 1 MiB held ahead. The property read in between must
    // neither consume nor drop it, and the third read at 2 MiB must get the right bytes.
    ASSERT_EQ(connection->GetContentsBody(2, 0, kMiB, piece.data(), &received), 0u);
    ASSERT_EQ(connection->GetContentsBody(2, kMiB, kMiB, piece.data(), &received), 0u);
    std::uint8_t value[512] = {};
    std::int32_t n = 0;
    ASSERT_EQ(connection->GetObjectPropValue(2, 0xDC07, sizeof value, value, &n), 0u);
    EXPECT_EQ(connection->readAheadBytes(), kMiB);
    ASSERT_EQ(connection->GetContentsBody(2, 2 * kMiB, kMiB, piece.data(), &received), 0u);
    std::vector<std::uint8_t> expected(kMiB);
    camsim::generateBody(card.file(2)->name, 2 * kMiB, expected);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), piece.begin()));
}

TEST_F(SimulatedCameraLink, CancelEndsAReadWaitingOnItsReadAhead) {
    constexpr std::uint32_t kMiB = 1024 * 1024;
    // The camera stops sending half way through the range read ahead.
    auto camera = start({"--generate", "1", "--file-size", std::to_string(8 * kMiB), "--stall-after-bytes",
                         std::to_string(2 * kMiB + kMiB / 2)});
    // The second sequential read makes the link fetch the next 1 MiB ahead, as readAheadBytes()
    // confirms.
    auto connection = openDirect(*camera, events_);
    std::vector<std::uint8_t> piece(kMiB);
    std::uint32_t received = 0;
    ASSERT_EQ(connection->GetContentsBody(1, 0, kMiB, piece.data(), &received), 0u);
    ASSERT_EQ(connection->GetContentsBody(1, kMiB, kMiB, piece.data(), &received), 0u);
    ASSERT_EQ(connection->readAheadBytes(), kMiB);

    // arrived is written by the reading thread while this thread polls it, so both sides go
    // through atomic_ref.
    std::uint32_t arrived = 0;
    auto next = std::async(std::launch::async, [&] {
        return connection->GetContentsBody(1, 2 * kMiB, kMiB, piece.data(), &arrived);
    });
    // Bytes the read-ahead brought before the stall count for the read that took it over.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // The wait ends when some bytes have arrived, when 20 s have passed, or when the read returns
    // early.
    while (std::atomic_ref<std::uint32_t>(arrived).load() == 0 && std::chrono::steady_clock::now() < deadline &&
           next.wait_for(10ms) == std::future_status::timeout) {
    }
    EXPECT_GT(std::atomic_ref<std::uint32_t>(arrived).load(), 0u);
    EXPECT_EQ(next.wait_for(0ms), std::future_status::timeout); // the camera stalls
    // The read took the read-ahead over, so the link holds nothing for a later read.
    EXPECT_EQ(connection->readAheadBytes(), 0u);
    connection->SetCancelReceiveRetry();
    EXPECT_EQ(next.get(), E::Generic_Abort);
    // Ending the connection does not wait for the stalled camera for ever.
    connection.reset();
}
