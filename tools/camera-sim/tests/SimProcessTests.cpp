// The simulated camera as a process: its SSH service, trust and login records,
// forwarding rules, faults on the link, discovery and power off, seen from a
// plain libssh client on loopback.

#include "plugins/ptp-ip/wire/ByteReader.hpp"
#include "plugins/ptp-ip/wire/ByteWriter.hpp"
#include "plugins/ptp-ip/wire/PacketAssembler.hpp"
#include "plugins/ptp-ip/wire/PtpCodes.hpp"
#include "plugins/ptp-ip/wire/PtpDatasets.hpp"
#include "tools/camera-sim/Card.hpp"
#include "tools/camera-sim/HostKeyStore.hpp"
#include "tools/camera-sim/tests/SimProcess.hpp"
#include "tests/support/Eventually.hpp"

#include <gtest/gtest.h>
#include <libssh/libssh.h>

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace camsim;
using namespace camsim::testing;
using namespace ptpip;

namespace {

// The same password is given to each simulator at start and used by every login that is meant to
// succeed.
const std::string kPassword = "correct horse";

// Minimal libssh client for user admin on loopback. The constructor only connects and records
// success in connected rather than throwing, so tests can assert on it. It owns the session and
// every channel opened through forward, and frees them all on destruction.
struct SshClient {
    explicit SshClient(std::uint16_t port) {
        session = ssh_new();
        const int verbosity = SSH_LOG_NOLOG;
        const bool no = false;
        ssh_options_set(session, SSH_OPTIONS_HOST, "127.0.0.1");
        ssh_options_set(session, SSH_OPTIONS_USER, "admin");
        const unsigned int p = port;
        ssh_options_set(session, SSH_OPTIONS_PORT, &p);
        ssh_options_set(session, SSH_OPTIONS_LOG_VERBOSITY, &verbosity);
        // Turning off config processing keeps the user's SSH config files from changing the host,
        // port or user.
        ssh_options_set(session, SSH_OPTIONS_PROCESS_CONFIG, &no);
        // Connecting does the key exchange but no authentication, so the server key can be read
        // before any password is sent.
        connected = ssh_connect(session) == SSH_OK;
    }
    ~SshClient() {
        // Channels are closed and freed before the session that carries them is disconnected.
        for (auto c : channels) {
            ssh_channel_close(c);
            ssh_channel_free(c);
        }
        ssh_disconnect(session);
        ssh_free(session);
    }
    // Formats the server key's SHA-256 hash as "SHA256:" plus unpadded base64, the form compared
    // with sim.fingerprint(); an empty string means no key could be read.
    std::string fingerprint() const {
        ssh_key key = nullptr;
        if (ssh_get_server_publickey(session, &key) != SSH_OK) return {};
        unsigned char* hash = nullptr;
        size_t length = 0;
        ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length);
        std::string out = "SHA256:" + base64Unpadded(hash, length);
        ssh_clean_pubkey_hash(&hash);
        ssh_key_free(key);
        return out;
    }
    // A null user name makes libssh use the session's configured user, admin.
    bool login(const std::string& password) { return ssh_userauth_password(session, nullptr, password.c_str()) == SSH_AUTH_SUCCESS; }
    ssh_channel forward(int port) {
        ssh_channel c = ssh_channel_new(session);
        if (ssh_channel_open_forward(c, "127.0.0.1", port, "127.0.0.1", 40000) != SSH_OK) {
            ssh_channel_free(c);
            return nullptr;
        }
        channels.push_back(c);
        return c;
    }

    ssh_session session = nullptr;
    bool connected = false;
    std::vector<ssh_channel> channels;
};

// A PTP/IP host over one channel.
struct Stream {
    // The channel is owned and freed by the SshClient that opened it, not by the Stream.
    ssh_channel channel;
    PacketAssembler assembler;

    bool send(const std::vector<std::uint8_t>& bytes) {
        return ssh_channel_write(channel, bytes.data(), static_cast<std::uint32_t>(bytes.size())) == static_cast<int>(bytes.size());
    }
    // Hands out an already assembled packet first and only then reads more. Each read waits up to
    // timeoutMs, so nullopt means timeout, end of channel or error with no whole packet pending.
    std::optional<RawPacket> next(int timeoutMs = 10000) {
        std::vector<std::uint8_t> buffer(64 * 1024);
        while (true) {
            if (auto p = assembler.next()) return p;
            const int n = ssh_channel_read_timeout(channel, buffer.data(), static_cast<std::uint32_t>(buffer.size()), 0, timeoutMs);
            if (n <= 0) return std::nullopt;
            assembler.feed(std::span(buffer.data(), static_cast<std::size_t>(n)));
        }
    }
    // Runs one operation; answers the data phase (empty when none) and the response.
    std::pair<std::vector<std::uint8_t>, std::optional<OperationResponse>> run(std::uint16_t code, std::uint32_t tid,
                                                                              std::vector<std::uint32_t> params,
                                                                              std::vector<std::uint8_t> out = {}) {
        // The data phase is Out only when there is host data to send. That data then follows as
        // StartData with the total length and one EndData carrying the whole payload.
        send(encode(OperationRequest{out.empty() ? dataphase::NoDataOrIn : dataphase::Out, code, tid, std::move(params)}));
        if (!out.empty()) {
            send(encode(StartData{tid, out.size()}));
            send(encodeEndData(tid, out));
        }
        std::vector<std::uint8_t> data;
        // Data and EndData pieces are concatenated until the response arrives. If the stream ends
        // first, the data so far is returned without a response, which the dropped-link test
        // relies on.
        while (auto p = next()) {
            if (p->type == PacketType::Data || p->type == PacketType::EndData) {
                auto piece = decodeDataPiece(p->payload);
                data.insert(data.end(), piece->payload.begin(), piece->payload.end());
            } else if (p->type == PacketType::OperationResponse) {
                return {data, decodeOperationResponse(p->payload)};
            }
        }
        return {data, std::nullopt};
    }
};

// When the file cannot be opened, nothing is copied and the result is an empty string, so find()
// on it fails.
std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// True only when a TCP connect to the loopback port succeeds; used to show the listener is gone
// after power off.
bool tcpConnects(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    ::close(fd);
    return ok;
}

// Sends one M-SEARCH by unicast straight to the simulator's SSDP port, with the multicast group
// still named in HOST. Replies are gathered until a full second passes with nothing new, so an
// empty result means silence for one second.
std::vector<std::string> ssdpSearch(std::uint16_t port, const std::string& st) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string request = "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 2\r\nST: " + st + "\r\n\r\n";
    ::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    std::vector<std::string> replies;
    char buffer[8192];
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, 1000) > 0) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        replies.emplace_back(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return replies;
}

// Sends one GET and reads until the server closes the connection, returning status line, headers
// and body together; an empty string means the connect failed.
std::string httpGet(std::uint16_t port, const std::string& path) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return {};
    }
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return answer;
}

class SimProcessTest : public ::testing::Test {
protected:
    // Each test gets its own directory named after the test, so simulator state never carries
    // over; TearDown deletes it.
    void SetUp() override { state_ = freshDir(::testing::UnitTest::GetInstance()->current_test_info()->name()); }
    void TearDown() override { std::filesystem::remove_all(state_); }
    std::vector<std::string> args(std::vector<std::string> extra) const {
        // Default card: 6 generated files of 70000 bytes at 3 per day, which gives 2 day folders
        // of 3 files each, the counts the content test checks.
        std::vector<std::string> a{"--state", (state_ / "state").string(), "--generate", "6", "--file-size", "70000",
                                   "--files-per-day", "3"};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    std::filesystem::path state_;
};

} // namespace

TEST_F(SimProcessTest, ContentsRoadOverSshChannels) {
    SimProcess sim(args({}), kPassword);
    ASSERT_TRUE(sim.ready()) << sim.readyLine();
    SshClient client(sim.port("ssh"));
    ASSERT_TRUE(client.connected);
    EXPECT_EQ(client.fingerprint(), sim.fingerprint());
    ASSERT_TRUE(client.login(kPassword));

    ssh_channel commandChannel = client.forward(kPtpIpPort);
    ssh_channel eventChannel = client.forward(kPtpIpPort);
    ASSERT_TRUE(commandChannel && eventChannel);
    Stream command{commandChannel, PacketAssembler()};
    Stream events{eventChannel, PacketAssembler()};
    // PTP/IP setup order: the command channel's init ack carries a connection number that the
    // event channel's init request must quote.
    ASSERT_TRUE(command.send(encode(InitCommandRequest{{}, u"test host", kPtpIpProtocolVersion})));
    auto ackPacket = command.next();
    ASSERT_TRUE(ackPacket);
    auto ack = decodeInitCommandAck(ackPacket->payload);
    ASSERT_TRUE(ack);
    ASSERT_TRUE(events.send(encode(InitEventRequest{ack->connectionNumber})));
    ASSERT_EQ(events.next()->type, PacketType::InitEventAck);

    // Transaction ids rise by one per operation on this session, from 1 to 11.
    auto [info, infoResponse] = command.run(op::GetDeviceInfo, 1, {});
    ASSERT_TRUE(decodeDeviceInfo(info));
    EXPECT_EQ(command.run(op::OpenSession, 2, {1}).second->code, rc::OK);
    // The data phase is 38 bytes all set to 1; only the response code is checked.
    EXPECT_EQ(command.run(op::SetRemoteSdkInfo, 3, {}, std::vector<std::uint8_t>(38, 1)).second->code, rc::OK);
    EXPECT_EQ(command.run(op::SetContentsTransferMode, 4, {1}).second->code, rc::OK);
    // Turning on contents transfer makes the camera report StoreAdded on the event channel, not
    // the command channel.
    auto storeAdded = events.next();
    ASSERT_TRUE(storeAdded);
    EXPECT_EQ(decodeEvent(storeAdded->payload)->code, ev::StoreAdded);

    // Lists the folder objects by file name; with 6 files at 3 per day exactly two come back, and
    // the second folder's handles are listed next.
    auto folders = decodeObjectPropList(command.run(op::GetObjectPropList, 5, {0, fmt::Association, objprop::ObjectFileName, 0, 1}).first);
    ASSERT_TRUE(folders);
    ASSERT_EQ(folders->size(), 2u);
    auto handles = decodeU32Array(command.run(op::GetObjectHandles, 6, {kStorageId, 0, (*folders)[1].handle}).first);
    ASSERT_TRUE(handles);
    ASSERT_EQ(handles->size(), 3u);
    auto name = command.run(op::GetObjectPropValue, 7, {handles->front(), objprop::ObjectFileName}).first;
    ByteReader nameReader(name);
    // The PTP string is UTF-16 and is narrowed to Latin-1 for comparison.
    const std::string fileName = utf16ToLatin1(nameReader.ptpString());
    EXPECT_EQ(fileName, "DSC00004.JPG");

    // Pulled in two chunks, the body equals what the card generates.
    std::vector<std::uint8_t> body = command.run(op::GetPartialObject64, 8, {handles->front(), 0, 0, 40000}).first;
    // Offset 40000 asking for 40000 more leaves only 70000 − 40000 = 30000 bytes, and the response
    // parameter reports that 30000.
    auto rest = command.run(op::GetPartialObject64, 9, {handles->front(), 40000, 0, 40000});
    body.insert(body.end(), rest.first.begin(), rest.first.end());
    EXPECT_EQ(rest.second->params, std::vector<std::uint32_t>{30000});
    std::vector<std::uint8_t> expected(70000);
    // The card body is generated from the file name and offset, so the same bytes can be rebuilt
    // here for comparison.
    generateBody(fileName, 0, expected);
    EXPECT_EQ(body, expected);

    // Power off: press, release; the answer comes, then the camera is gone.
    const std::vector<std::uint8_t> press{2, 0}, release{1, 0};
    EXPECT_EQ(command.run(op::ControlDevice, 10, {ctrl::PowerOff, 1}, press).second->code, rc::OK);
    EXPECT_EQ(command.run(op::ControlDevice, 11, {ctrl::PowerOff, 1}, release).second->code, rc::OK);
    // After the release, no packet arrives within 3 s, the SSH port refuses connections and
    // discovery is silent; the exit status of 0 shows the process ended by itself.
    EXPECT_FALSE(command.next(3000));
    EXPECT_FALSE(tcpConnects(sim.port("ssh")));
    EXPECT_TRUE(ssdpSearch(sim.port("ssdp"), "ssdp:all").empty());
    EXPECT_NE(readFile(state_ / "state" / "auth.log").find("password accepted"), std::string::npos);
    EXPECT_EQ(sim.terminate(), 0);
}

TEST_F(SimProcessTest, ReadingTheFingerprintSendsNoPassword) {
    std::string first;
    {
        SimProcess sim(args({}), kPassword);
        ASSERT_TRUE(sim.ready());
        SshClient client(sim.port("ssh"));
        ASSERT_TRUE(client.connected);
        first = client.fingerprint();
        EXPECT_EQ(first, sim.fingerprint());
    }
    // Reading the key needs only the key exchange, so no login record, and hence no auth.log, is
    // written.
    EXPECT_FALSE(std::filesystem::exists(state_ / "state" / "auth.log"));

    // The key persists in the state folder; the fault presents another one.
    SimProcess again(args({}), kPassword);
    // A second run on the same state folder presents the stored key again.
    EXPECT_EQ(again.fingerprint(), first);
    // The --change-host-key fault makes the simulator present a different key from the one stored.
    SimProcess changed(args({"--change-host-key"}), kPassword);
    ASSERT_TRUE(changed.ready());
    EXPECT_NE(changed.fingerprint(), first);
    SshClient client(changed.port("ssh"));
    EXPECT_EQ(client.fingerprint(), changed.fingerprint());
}

TEST_F(SimProcessTest, LoginFailuresAreRecorded) {
    SimProcess sim(args({}), kPassword);
    ASSERT_TRUE(sim.ready());
    {
        SshClient client(sim.port("ssh"));
        EXPECT_FALSE(client.login("wrong"));
    }
    // A wrong password is written to auth.log as refused.
    EXPECT_NE(readFile(state_ / "state" / "auth.log").find("password refused"), std::string::npos);

    SimProcess refusing(args({"--refuse-password"}), kPassword);
    SshClient client(refusing.port("ssh"));
    // With --refuse-password even the right password is refused.
    EXPECT_FALSE(client.login(kPassword));
}

TEST_F(SimProcessTest, OnlyThePtpPortIsForwarded) {
    SimProcess sim(args({}), kPassword);
    ASSERT_TRUE(sim.ready());
    SshClient client(sim.port("ssh"));
    ASSERT_TRUE(client.login(kPassword));
    // Forwards to port 22 and to the camera's own HTTP port are refused; only the PTP/IP port is
    // allowed.
    EXPECT_EQ(client.forward(22), nullptr);
    EXPECT_EQ(client.forward(sim.port("http")), nullptr);
    EXPECT_NE(client.forward(kPtpIpPort), nullptr);
    ssh_channel shell = ssh_channel_new(client.session);
    // A session channel, as a shell would need, is refused as well.
    EXPECT_NE(ssh_channel_open_session(shell), SSH_OK);
    ssh_channel_free(shell);
}

// The raw stream port answers exactly the bytes asked for, then ends; it is
// taken only when switched on.
TEST_F(SimProcessTest, RawStreamChannelSendsTheBytesAskedFor) {
    SimProcess plain(args({}), kPassword);
    ASSERT_TRUE(plain.ready());
    {
        SshClient client(plain.port("ssh"));
        ASSERT_TRUE(client.login(kPassword));
        // Without --raw-stream-port the same port is refused like any other.
        EXPECT_EQ(client.forward(15799), nullptr);
    }
    plain.terminate();

    SimProcess sim(args({"--raw-stream-port", "15799"}), kPassword);
    ASSERT_TRUE(sim.ready());
    SshClient client(sim.port("ssh"));
    ASSERT_TRUE(client.login(kPassword));
    ssh_channel channel = client.forward(15799);
    ASSERT_NE(channel, nullptr);
    // 3 MiB + 5 = 3145733 bytes, chosen so the count is not a round number of reads.
    const std::uint64_t asked = 3 * 1024 * 1024 + 5;
    std::uint8_t count[8];
    // The byte count goes out as 8 bytes, lowest byte first: byte i holds bits 8i to 8i+7.
    for (int i = 0; i < 8; ++i) count[i] = static_cast<std::uint8_t>(asked >> (8 * i));
    ASSERT_EQ(ssh_channel_write(channel, count, sizeof count), 8);
    std::vector<char> buffer(256 * 1024);
    std::uint64_t received = 0;
    // Reads until a read times out or the channel ends; the total must be exactly the count asked
    // for and the channel must be at EOF.
    for (;;) {
        const int n = ssh_channel_read_timeout(channel, buffer.data(), static_cast<std::uint32_t>(buffer.size()), 0, 10000);
        if (n <= 0) break;
        received += static_cast<std::uint64_t>(n);
    }
    EXPECT_EQ(received, asked);
    EXPECT_TRUE(ssh_channel_is_eof(channel));
}

TEST_F(SimProcessTest, DroppedLinkEndsMidTransfer) {
    // The link is cut after 20000 bytes, well short of the 70000-byte file asked for below.
    SimProcess sim(args({"--drop-after-bytes", "20000"}), kPassword);
    ASSERT_TRUE(sim.ready());
    SshClient client(sim.port("ssh"));
    ASSERT_TRUE(client.login(kPassword));
    Stream command{client.forward(kPtpIpPort), PacketAssembler()};
    command.send(encode(InitCommandRequest{}));
    ASSERT_TRUE(command.next());
    command.run(op::OpenSession, 1, {1});
    auto [data, response] = command.run(op::GetPartialObject64, 2, {1, 0, 0, 70000});
    // The cut ends the stream before any response, and fewer than 20000 payload bytes arrive.
    EXPECT_FALSE(response);
    EXPECT_LT(data.size(), 20000u);
}

// A camera that hangs: a connection made while the file exists hears
// nothing, not even the SSH banner, and ends when the file goes; the next one
// is served.
TEST_F(SimProcessTest, SilentWhileTheFileExists) {
    const auto silence = state_ / "silence";
    // The silence file must exist before the simulator starts so the first connection is held.
    std::ofstream(silence) << "";
    SimProcess sim(args({"--silent-while", silence.string()}), kPassword);
    ASSERT_TRUE(sim.ready());

    // A plain socket lets the test send its own banner and then read whatever comes back, with no
    // SSH client waiting on the server.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(sim.port("ssh"));
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const std::string banner = "SSH-2.0-probe\r\n";
    ASSERT_EQ(::send(fd, banner.data(), banner.size(), MSG_NOSIGNAL), static_cast<ssize_t>(banner.size()));
    // Waits for the simulator to log "held", so the file is removed only while the connection is
    // being held.
    ASSERT_TRUE(test_support::eventually([&] {
        std::ifstream log(state_ / "state" / "silent.log");
        std::string line;
        return std::getline(log, line) && line == "held";
    }));

    std::filesystem::remove(silence);
    std::string heard;
    char buffer[256];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) heard.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    EXPECT_EQ(heard, "") << "a silent camera says nothing before it lets go";

    // Once the file is gone, the next connection gets normal SSH service and login.
    SshClient client(sim.port("ssh"));
    EXPECT_TRUE(client.connected);
    EXPECT_TRUE(client.login(kPassword));
}

TEST_F(SimProcessTest, StopsPromptlyWhileAHostHasStoppedReading) {
    // One 100000000-byte file, large enough for a 64 MiB request that the host never reads.
    SimProcess sim({"--state", (state_ / "state").string(), "--generate", "1", "--file-size", "100000000"}, kPassword);
    ASSERT_TRUE(sim.ready());
    SshClient client(sim.port("ssh"));
    ASSERT_TRUE(client.login(kPassword));
    Stream command{client.forward(kPtpIpPort), PacketAssembler()};
    command.send(encode(InitCommandRequest{}));
    ASSERT_TRUE(command.next());
    command.run(op::OpenSession, 1, {1});
    // Ask for 64 MiB and never read it: the camera blocks in its write.
    command.send(encode(OperationRequest{dataphase::NoDataOrIn, op::GetPartialObject64, 2, {1, 0, 0, 64u << 20}}));
    ::usleep(300 * 1000);
    const int status = sim.terminate();
    // A normal exit with status 0 shows the simulator stopped despite the blocked write rather
    // than being killed by a signal.
    EXPECT_TRUE(WIFEXITED(status)) << "the camera had to be killed";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(SimProcessTest, DiscoveryAnswersAndDescribesTheCamera) {
    SimProcess sim(args({"--name", "Studio", "--mac", "0A:1B:2C:3D:4E:5F"}), kPassword);
    ASSERT_TRUE(sim.ready());
    auto replies = ssdpSearch(sim.port("ssdp"), "urn:schemas-vuva-com:service:DigitalImaging:1");
    ASSERT_EQ(replies.size(), 1u);
    const std::string location = "http://127.0.0.1:" + std::to_string(sim.port("http")) + "/description.xml";
    EXPECT_NE(replies[0].find("LOCATION: " + location), std::string::npos);
    // The MAC given with colons appears in the reply in lower case with the separators removed.
    EXPECT_NE(replies[0].find("0a1b2c3d4e5f"), std::string::npos);
    const std::string description = httpGet(sim.port("http"), "/description.xml");
    // rfind with position 0 tests that the answer begins with a 200 status line.
    EXPECT_EQ(description.rfind("HTTP/1.1 200 OK", 0), 0u);
    EXPECT_NE(description.find("<friendlyName>Studio</friendlyName>"), std::string::npos);
    EXPECT_NE(description.find("<manufacturer>Vuva</manufacturer>"), std::string::npos);
    // Any other path gets a 404.
    EXPECT_EQ(httpGet(sim.port("http"), "/other").rfind("HTTP/1.1 404", 0), 0u);
}

TEST(SimProcessUsage, BadArgumentsExitWithUsage) {
    // A non-numeric --generate count must stop the simulator before it reports ready, with exit
    // status 2.
    SimProcess sim({"--generate", "x"}, kPassword);
    EXPECT_FALSE(sim.ready());
    const int status = sim.terminate();
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}
