// The built module, loaded as the core loads it, against a loopback SSH
// server: its exported surface, its refusal of an untrusted camera before any
// credential is sent, and the error codes of each failed connect step.

#include "camera-sdk/include/DZSDK/DzAdaptorPlugin.hpp"
#include "plugins/ptp-ip/tests/PluginLoader.hpp"
#include "plugins/ptp-ip/tests/TestSshServer.hpp"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <thread>

using ptpip::plugin::testing::TestSshServer;
namespace E = DZSDK::DzErrorCode;

namespace {

using Plugin = ptpip::plugin::testing::PluginLoader;
using ptpip::plugin::testing::CameraRecord;
using ptpip::plugin::testing::ConnectOutcome;
using ptpip::plugin::testing::kLoopbackIpv4;
constexpr std::uint32_t kLoopback = kLoopbackIpv4;

// Every connect in these tests uses mode 1, the value the link tests name kContentsTransfer.
ConnectOutcome connect(const Plugin& plugin, CameraRecord& camera, const char* user, const char* password,
                       const std::string& fingerprint, DZSDK::LjCoreInfo* core = nullptr) {
    return ptpip::plugin::testing::connectCamera(plugin, camera, 1, user, password, fingerprint, core);
}

// Binds a loopback socket to port 0 so the kernel picks a free port, reads that port back, then
// closes the socket without ever listening. The result is a port where a connect is expected to be
// refused.
std::uint16_t closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

} // namespace

// Symbols are kept only when nm's type letter is an uppercase T, D or B, the global code, data and
// BSS kinds; lowercase local symbols are dropped. Comparing whole sets makes an extra export fail
// as well as a missing one, whatever the order.
TEST(PluginModule, ExportsExactlyThePluginContract) {
    FILE* pipe = ::popen("nm -D --defined-only " PTPIP_PLUGIN_PATH, "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> exported;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        char address[64], kind[8], name[400];
        if (std::sscanf(line, "%63s %7s %399s", address, kind, name) == 3 && (kind[0] == 'T' || kind[0] == 'D' || kind[0] == 'B'))
            exported.insert(name);
    }
    ::pclose(pipe);
    const std::set<std::string> contract = {"Init", "Release", "GetConnectionTypeName", "GetAdaptorName",
                                            "GetFingerprint", "EnumCameraObjects", "ReleaseEnum", "Connect",
                                            "ReleaseConnection", "CancelConnection"};
    EXPECT_EQ(exported, contract);
}

TEST(PluginModule, NamesItsConnectionTypeAndAdaptor) {
    Plugin plugin;
    ASSERT_TRUE(plugin.loaded()) << dlerror();
    char type[256] = {};
    ASSERT_TRUE(plugin.entry<DZSDK::AdaptorGetConnectionTypeNameFunc>("GetConnectionTypeName")(type, sizeof type));
    EXPECT_STREQ(type, "IP");
    char name[128] = {};
    ASSERT_TRUE(plugin.entry<DZSDK::AdaptorGetAdaptorNameFunc>("GetAdaptorName")(name, sizeof name));
    EXPECT_STREQ(name, "dodIz_PTP_IP");
    // Two bytes are too few for the adaptor name, and GetAdaptorName must then return false.
    char tiny[2] = {};
    EXPECT_FALSE(plugin.entry<DZSDK::AdaptorGetAdaptorNameFunc>("GetAdaptorName")(tiny, sizeof tiny));
    // Init and Release tolerate repeated calls.
    plugin.entry<DZSDK::AdaptorInitFunc>("Init")();
    plugin.entry<DZSDK::AdaptorInitFunc>("Init")();
    plugin.entry<DZSDK::AdaptorReleaseFunc>("Release")();
}

TEST(PluginModule, ReadsTheHostKeyFingerprintAsSshKeygenPrintsIt) {
    Plugin plugin;
    TestSshServer server("camera", "secret");
    char buffer[128] = {};
    std::uint32_t length = 0;
    // Only the host key is read: authRequests() staying at 0 below shows no authentication was
    // attempted. The fingerprint is taken by the returned length, not by a terminating NUL.
    const auto rc = plugin.entry<DZSDK::AdaptorGetFingerprintFunc>("GetFingerprint")(kLoopback, server.port(), buffer,
                                                                                      sizeof buffer, &length, 0);
    ASSERT_EQ(rc, 0u);
    const std::string fingerprint(buffer, length);
    EXPECT_EQ(fingerprint, server.fingerprint());

    const std::string command = "ssh-keygen -l -E sha256 -f " + server.publicKeyFile();
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[512] = {};
    ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
    ::pclose(pipe);
    // Requiring a space on both sides makes a prefix or a fragment of the ssh-keygen fingerprint
    // fail the check.
    EXPECT_NE(std::string(line).find(" " + fingerprint + " "), std::string::npos) << line;
    EXPECT_EQ(server.authRequests(), 0);
}

TEST(PluginModule, FingerprintOfAnUnreachableCameraIsAServerConnectFailure) {
    Plugin plugin;
    char buffer[128] = {};
    // length starts at 7 so the check below shows the plug-in reset it to 0 on failure.
    std::uint32_t length = 7;
    const auto rc = plugin.entry<DZSDK::AdaptorGetFingerprintFunc>("GetFingerprint")(kLoopback, closedPort(), buffer,
                                                                                      sizeof buffer, &length, 0);
    EXPECT_EQ(rc, E::Connect_SSH_ServerConnectFailed);
    EXPECT_EQ(length, 0u);
}

TEST(PluginModule, RefusesAnUntrustedHostKeyBeforeSendingAnyCredential) {
    Plugin plugin;
    TestSshServer server("camera", "secret");
    CameraRecord camera(server.port());
    // A well-formed but foreign fingerprint: SHA256: followed by 43 characters, the length of an
    // unpadded base64 SHA-256 digest. The key check must fail before any authentication request
    // reaches the server.
    const auto outcome = connect(plugin, camera, "camera", "secret", "SHA256:" + std::string(43, 'A'));
    EXPECT_EQ(outcome.connection, nullptr);
    EXPECT_EQ(outcome.error, E::Connect_SSH_ServerAuthenticationFailed);
    EXPECT_EQ(server.authRequests(), 0);
    EXPECT_TRUE(server.passwordsSeen().empty());
}

TEST(PluginModule, ReportsEachFailedConnectStepWithItsOwnCode) {
    Plugin plugin;
    TestSshServer server("camera", "secret");
    CameraRecord camera(server.port());

    // The password attempt reaches the server exactly once, so passwordsSeen() holds only this
    // wrong value.
    const auto wrongPassword = connect(plugin, camera, "camera", "wrong", server.fingerprint());
    EXPECT_EQ(wrongPassword.connection, nullptr);
    EXPECT_EQ(wrongPassword.error, E::Connect_SSH_UserAuthenticationFailed);
    EXPECT_EQ(server.passwordsSeen(), std::vector<std::string>{"wrong"});

    // This server logs in but opens no channel to the camera's PTP port.
    const auto noForward = connect(plugin, camera, "camera", "secret", server.fingerprint());
    EXPECT_EQ(noForward.connection, nullptr);
    EXPECT_EQ(noForward.error, E::Connect_SSH_PortForwardFailed);
    // At least one channel request shows that login succeeded and the forward was attempted before
    // it failed.
    EXPECT_GE(server.channelRequests(), 1);

    // The SSH port itself is closed, so this connect fails at the very first step.
    CameraRecord nobody(closedPort());
    const auto unreachable = connect(plugin, nobody, "camera", "secret", server.fingerprint());
    EXPECT_EQ(unreachable.error, E::Connect_SSH_ServerConnectFailed);
}

TEST(PluginModule, RejectsUnusableConnectArgumentsWithoutTouchingTheNetwork) {
    Plugin plugin;
    TestSshServer server("camera", "secret");
    CameraRecord camera(server.port());
    // An empty password and a null user are rejected as invalid parameters, before any network
    // step that authRequests() would count.
    EXPECT_EQ(connect(plugin, camera, "camera", "", server.fingerprint()).error, E::Connect_SSH_InvalidParameter);
    EXPECT_EQ(connect(plugin, camera, nullptr, "secret", server.fingerprint()).error, E::Connect_SSH_InvalidParameter);
    // An empty trusted fingerprint never matches.
    EXPECT_EQ(connect(plugin, camera, "camera", "secret", "").error, E::Connect_SSH_ServerAuthenticationFailed);
    // 100 differs from sizeof the identifier the record points at, so the camera record itself is
    // judged invalid.
    camera.record.idSize = 100;
    EXPECT_EQ(connect(plugin, camera, "camera", "secret", server.fingerprint()).error, E::Generic_InvalidParameter);
    EXPECT_EQ(server.authRequests(), 0);

    DZSDK::ConnectionInfo info{};
    DZSDK::ConnectionInfo* infoPointer = &info;
    // Null camera record and null core, with the fingerprint "c" passed as length 2 to count its
    // NUL. The failure is still written through the info pointer.
    EXPECT_EQ(plugin.entry<DZSDK::AdaptorConnectFunc>("Connect")(nullptr, nullptr, &infoPointer, 1, "a", "b", "c", 2, 0),
              nullptr);
    EXPECT_EQ(info.error, E::Generic_InvalidParameter);
    EXPECT_FALSE(plugin.entry<DZSDK::AdaptorReleaseConnectionFunc>("ReleaseConnection")(nullptr));
}

TEST(PluginModule, CancelConnectionStopsAConnectThatWaitsForTheCamera) {
    Plugin plugin;
    // A camera that accepts the TCP connection and then says nothing.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(silent, 4);
    // The kernel completes the TCP handshake into the listen backlog of 4 even though nothing
    // calls accept, so Connect gets a connection and then waits for a reply.
    socklen_t length = sizeof address;
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
    CameraRecord camera(ntohs(address.sin_port));

    DZSDK::LjCoreInfo core{};
    std::atomic<bool> done{false};
    ConnectOutcome outcome;
    // outcome is written on this thread and read only after join(). done is atomic so the loop
    // below sees the end.
    std::thread connecting([&] {
        outcome = connect(plugin, camera, "camera", "secret", "SHA256:x", &core);
        done = true;
    });
    auto cancel = plugin.entry<DZSDK::AdaptorCancelConnectionFunc>("CancelConnection");
    // Cancel is sent every 20 ms until the connect returns, because one early cancel could find
    // nothing in progress yet, just as the final cancel finds nothing and returns false.
    while (!done) {
        cancel(true, &core);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    connecting.join();
    ::close(silent);
    EXPECT_EQ(outcome.connection, nullptr);
    EXPECT_EQ(outcome.error, E::Connect_Cancel);
    EXPECT_FALSE(cancel(true, &core)); // nothing in progress any more
}
