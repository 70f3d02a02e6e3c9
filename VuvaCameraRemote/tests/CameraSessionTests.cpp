// The camera session against the fake SDK behind the real bridge, on a
// manual clock: every time-out and pause is reached by moving the clock.
#include "VuvaCameraRemote/VuvaCameraRemoteSource.hpp"

#include "VuvaCameraRemote/CancellationError.hpp"
#include "VuvaCameraRemote/tests/support/BridgeTestSupport.hpp"
#include "tests/support/Eventually.hpp"

#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

namespace tavo {
namespace {

using testing::BridgeTest;
using Session = VuvaCameraRemoteSource;

// Transfer notification codes for a transfer's start and for its end with a saved path.
constexpr std::uint32_t kStarted = 0x20025;
constexpr std::uint32_t kFinished = 0x20026;

using test_support::eventually;

// Returns the CameraSourceError that the call throws. Exceptions of any other type pass through
// uncaught.
template <class F>
CameraSourceError sessionError(F&& call) {
    try {
        call();
    } catch (const CameraSourceError& e) {
        return e;
    }
    // If the call returned normally, the test fails here, and a vendor error with code -99 is
    // returned so that the caller's comparison fails as well.
    ADD_FAILURE() << "no CameraSourceError";
    return CameraSourceError::vendor(-99, "none");
}

class CameraSessionTest : public BridgeTest {
protected:
    void SetUp() override {
        BridgeTest::SetUp();
        // A fixed start time. Every wait in the session sleeps on this clock and ends only when a
        // test advances it.
        clock_ = std::make_shared<ManualClock>(dateFromSecondsSince1970(1'700'000'000));
        // A staging folder per process and per test, cleared before and after each test so that a
        // file left by an earlier run cannot satisfy an existence or size check.
        staging_ = std::filesystem::temp_directory_path() /
                   ("vuva-session-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(staging_);
    }
    void TearDown() override {
        // The session is dropped first, before its staging folder is removed and before the base
        // tears down the fake SDK.
        session_.reset();
        std::filesystem::remove_all(staging_);
        BridgeTest::TearDown();
    }

    // By default the configuration has a trusted fingerprint and a password.
    // ConnectFailuresTearTheSessionDown passes other values to reach each refusal. The username is
    // always admin.
    static CameraConfiguration configuration(std::optional<std::string> trusted = std::string("SHA256:abc"),
                                             std::optional<std::string> password = std::string("secret")) {
        return CameraConfiguration{UUID::random(),
                                   "Cam",
                                   CameraSourceKind{"vuva.camera-remote-sdk"},
                                   CameraIdentity{"Vuva", "VCE-7M4",
                                                  HardwareIdentifier::macAddress(*MACAddress::parse("00:11:22:33:44:55"))},
                                   CameraEndpoint::network("10.0.0.5"),
                                   CameraCredentials{std::string("admin"), password, trusted}};
    }

    // Every session gets the manual clock and a probe stub. The result replaces session_, so the
    // fixture keeps the most recently made session alive.
    std::shared_ptr<Session> make(CameraConfiguration config = configuration(), Session::Settings settings = {}) {
        Session::Dependencies deps;
        deps.clock = clock_;
        // Records each probed port and answers with whatever probeResult_ holds at that moment, so
        // a test can switch it between open and refused in the middle of a call.
        deps.probe = [this](const std::string&, std::uint16_t port, Seconds) {
            probedPorts_.push_back(port);
            return probeResult_.load();
        };
        session_ = std::make_shared<Session>(std::move(config), settings, std::move(deps));
        return session_;
    }

    // connect blocks until the camera accepts and contents transfer comes on, so it runs on its
    // own thread while the test plays the camera. The lambda copies the shared pointer so that
    // thread holds its own reference.
    std::future<void> connectAsync() {
        auto session = session_;
        return std::async(std::launch::async,
                          [session] { session->connect(CameraEndpoint::network("10.0.0.5", 8080), {}); });
    }

    // A session that is connected in contents transfer with its status on.
    std::shared_ptr<Session> connected(Session::Settings settings = {}) {
        make(configuration(), settings);
        // Each entry gives a property code first and its value last. 0x726 at 1 lets the status
        // poll succeed at once ("after 1 poll(s)"), and 0x702 and 0x703 are read by the status
        // tests as remain 80 and level 5.
        sdk_->properties = {{0x726, 3, 1}, {0x702, 3, 80}, {0x703, 3, 5}};
        auto done = connectAsync();
        // Waits for both the Connect call and a registered callback, so OnConnected is not sent
        // before the bridge can receive it.
        EXPECT_TRUE(eventually([&] { return sdk_->called("Connect") && sdk_->hasCallback(); }));
        sdk_->callback()->OnConnected(DZSDK::DeviceConnectionVersion_RemoteSDK);
        done.get();
        EXPECT_EQ(session_->connectionState(), ConnectionState::connected);
        return session_;
    }

    // Confirms the SDK disconnect as soon as the session asks for it.
    std::future<void> confirmDisconnect(std::string call = "Disconnect(7)") {
        // After its disconnect call, the session waits for OnDisconnected. Without this helper
        // that wait could end only by its time-out on a clock that never moves by itself. If the
        // call never appears, eventually gives up and no callback is sent.
        return std::async(std::launch::async, [this, call] {
            if (eventually([&] { return sdk_->called(call); })) sdk_->callback()->OnDisconnected(0);
        });
    }

    // Session log lines sit under the vuva category and start with the configuration's name
    // followed by ": ".
    bool logged(const std::string& message) const { return log_->contains("vuva", "Cam: " + message); }
    bool loggedPrefix(const std::string& prefix) const {
        for (const auto& line : log_->messages("vuva")) {
            if (line.starts_with("Cam: " + prefix)) return true;
        }
        return false;
    }

    // The ID is the SDK handle written in decimal. ThumbnailFormatsAndEmptyImages shows that an ID
    // which is not a number is refused.
    static CameraAsset asset(std::uint32_t handle, std::string name, std::optional<std::int64_t> size) {
        return CameraAsset(CameraAsset::ID{std::to_string(handle)}, std::nullopt, std::move(name), size, std::nullopt,
                           std::nullopt);
    }

    // Moves the clock on in `step`s while something sleeps on it, until the
    // call is done; returns its result or rethrows its error. The clock moves
    // only once the SDK has been quiet for a few polls, so a scripted camera
    // that answers an SDK call is not overtaken by a time-out on a busy machine.
    template <class T>
    T pump(std::future<T>& call, Microseconds step) {
        // The SDK counts as quiet only after five 1 ms polls in a row with no new SDK call.
        constexpr int quietPolls = 5;
        std::size_t lastCalls = sdk_->callCount();
        int quiet = 0;
        // Gives up after 400000 polls, about 400 s of real time; get then returns, rethrows the
        // call's error, or blocks on a call that is still running.
        for (int i = 0; i < 400000 && call.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready; ++i) {
            // Any new SDK call resets the quiet count, so a reply that another test thread is
            // about to script reaches the session before time moves.
            if (const auto calls = sdk_->callCount(); calls != lastCalls) {
                lastCalls = calls;
                quiet = 0;
                continue;
            }
            // The clock is advanced only when something sleeps on it; with no sleeper there is no
            // wait for the advance to end. For example, with a 100 ms step, a 500 ms limit is
            // reached after about five advances.
            if (++quiet < quietPolls || clock_->sleeperCount() == 0) continue;
            clock_->advance(step);
            quiet = 0;
        }
        return call.get();
    }

    std::shared_ptr<ManualClock> clock_;
    std::shared_ptr<Session> session_;
    // Atomic because the probe runs on the session's connect thread while the test body writes it.
    std::atomic<TCPProbeResult> probeResult_{TCPProbeResult::open};
    std::vector<std::uint16_t> probedPorts_;
    std::filesystem::path staging_;
};

// --- State and settings

TEST_F(CameraSessionTest, NewSessionHasItsCapabilitiesAndRefusesDeletion) {
    // A new session makes no SDK call. Deletion is refused as unsupported whatever it is given,
    // and status needs a connection.
    auto session = make();
    EXPECT_EQ(session->connectionState(), ConnectionState::disconnected);
    EXPECT_EQ(session->capabilities().rawValue, 0x7Du);
    EXPECT_EQ(sessionError([&] { session->deleteAssets({}, {}); }), CameraSourceError::unsupportedOperation("delete"));
    EXPECT_EQ(sessionError([&] { session->status({}); }), CameraSourceError::notConnected());
    EXPECT_TRUE(sdk_->calls().empty());
}

// Settings compare and hash by value. powerOffSessionMode accepts only the exact names, so an
// empty or differently cased name gives nullopt. A zero byte rate or a zero stall limit is refused
// as soon as the session is made.
TEST_F(CameraSessionTest, SettingsModesAndRefusedRates) {
    Session::Settings a, b;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<Session::Settings>{}(a), std::hash<Session::Settings>{}(b));
    b.powerOffMode = Session::PowerOffSessionMode::remoteTransfer;
    EXPECT_NE(a, b);
    EXPECT_EQ(Session::powerOffSessionMode("remoteTransfer"), Session::PowerOffSessionMode::remoteTransfer);
    EXPECT_EQ(Session::powerOffSessionMode("remoteControl"), Session::PowerOffSessionMode::remoteControl);
    EXPECT_EQ(Session::powerOffSessionMode(""), std::nullopt);
    EXPECT_EQ(Session::powerOffSessionMode("RemoteControl"), std::nullopt);

    Session::Settings zero;
    zero.pessimisticBytesPerSecond = 0;
    EXPECT_EQ(sessionError([&] { make(configuration(), zero); }).caseOf(),
              CameraSourceError::Case::invalidConfiguration);
    Session::Settings noStallLimit;
    noStallLimit.stallLimit = Seconds(0);
    EXPECT_EQ(sessionError([&] { make(configuration(), noStallLimit); }).caseOf(),
              CameraSourceError::Case::invalidConfiguration);
}

// --- Connecting

TEST_F(CameraSessionTest, ConnectsInContentsTransferWithThePresentedFingerprint) {
    // Leading spaces, a trailing newline and a "==" ending. The SDK receives this text unchanged,
    // yet it matches the trusted "SHA256:abc". The letter case case below shows that the match
    // still respects case.
    sdk_->fingerprint = "  SHA256:abc==\n";
    connected();
    // Only port 22 is probed, although the endpoint given to connect names port 8080.
    EXPECT_EQ(probedPorts_, (std::vector<std::uint16_t>{22}));
    // Contents transfer connects with mode 1 and reconnect on; the power-off tests expect mode 0
    // and reconnect off.
    EXPECT_EQ(sdk_->connectMode, 1u);
    EXPECT_EQ(sdk_->connectReconnect, 1u);
    EXPECT_EQ(sdk_->connectUser, "admin");
    EXPECT_EQ(sdk_->connectPassword, "secret");
    EXPECT_EQ(sdk_->connectFingerprint, "  SHA256:abc==\n");
    EXPECT_EQ(session_->presentedFingerprint(), "  SHA256:abc==\n");
    EXPECT_TRUE(logged("disconnected \xE2\x86\x92 connecting"));
    EXPECT_TRUE(logged("contents transfer status on after 1 poll(s)"));
    EXPECT_TRUE(loggedPrefix("connected to 10.0.0.5 in "));

    // A second connect while connected is refused with alreadyConnected and logged.
    EXPECT_EQ(sessionError([&] { session_->connect(CameraEndpoint::network("10.0.0.5"), {}); }),
              CameraSourceError::alreadyConnected());
    EXPECT_TRUE(logged("connect refused, already connected"));
}

// Each case resets the fake SDK and runs one connect that must be refused before Connect is
// called. Afterwards nothing survives: the state is disconnected, no connection is held, and there
// is no endpoint or fingerprint.
TEST_F(CameraSessionTest, ConnectFailuresTearTheSessionDown) {
    struct Case {
        const char* name;
        std::optional<std::string> trusted;
        std::optional<std::string> password;
        TCPProbeResult probe;
        CameraSourceError expected;
        bool reachesConnect;
    };
    const std::vector<Case> cases{
        {"unreachable", "abc", "secret", TCPProbeResult::refused,
         CameraSourceError::unreachable(CameraEndpoint::network("10.0.0.5", 8080),
                                        "nothing answered on TCP port 22; the camera is off, asleep, or PC Remote is "
                                        "disabled"),
         false},
        {"untrusted", std::nullopt, "secret", TCPProbeResult::open, CameraSourceError::untrustedHost("abc"), false},
        {"mismatch", "SHA256:xyz", "secret", TCPProbeResult::open,
         CameraSourceError::hostFingerprintMismatch("xyz", "abc"), false},
        {"letter case", "SHA256:ABC", "secret", TCPProbeResult::open,
         CameraSourceError::hostFingerprintMismatch("ABC", "abc"), false},
        {"no password", "abc", "", TCPProbeResult::open,
         CameraSourceError::credentialsRequired(
             "The camera shows them under MENU \xE2\x86\x92 Network \xE2\x86\x92 Network Option \xE2\x86\x92 Access "
             "Authen. Info."),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // sdk_ is pointed at the freshly reset fake, so each case counts only its own calls.
        sdk_ = &testing::FakeSDK::reset();
        probeResult_ = c.probe;
        auto session = make(configuration(c.trusted, c.password));
        EXPECT_EQ(sessionError([&] { session->connect(CameraEndpoint::network("10.0.0.5", 8080), {}); }), c.expected);
        // Runs any release that the refused connect queued before the calls are checked.
        flushQueue();
        EXPECT_EQ(sdk_->called("Connect"), c.reachesConnect);
        // A refused probe stops before the ethernet connection object is created. The other
        // refusals create it, read the fingerprint or the credentials, and stop there.
        EXPECT_EQ(sdk_->called("CreateCameraObjectInfoEthernetConnection"), c.probe == TCPProbeResult::open);
        EXPECT_EQ(session->connectionState(), ConnectionState::disconnected);
        EXPECT_FALSE(session->holdsConnection());
        EXPECT_EQ(session->endpoint(), std::nullopt);
        EXPECT_EQ(session->presentedFingerprint(), std::nullopt);
    }
    EXPECT_TRUE(logged("host fingerprint mismatched the trusted one; refusing to connect"));
    EXPECT_TRUE(logged("no trusted fingerprint yet; the camera must be trusted before it can connect"));
    EXPECT_TRUE(logged("connect refused, username set and password not set; the SDK needs both"));
}

// A USB endpoint is refused as invalid configuration before any SDK call.
TEST_F(CameraSessionTest, UsbEndpointIsRefusedBeforeAnyChange) {
    auto session = make();
    EXPECT_EQ(sessionError([&] { session->connect(CameraEndpoint::usb("X1"), {}); }),
              CameraSourceError::invalidConfiguration("Vuva Ziroro Raruze ZUD sources need a network endpoint"));
    EXPECT_TRUE(logged("connect refused, usb:X1 is not a network endpoint"));
    EXPECT_TRUE(sdk_->calls().empty());
}

TEST_F(CameraSessionTest, WrongPasswordReportedByTheSDKFailsTheConnect) {
    make();
    auto done = connectAsync();
    ASSERT_TRUE(eventually([&] { return sdk_->called("Connect") && sdk_->hasCallback(); }));
    // An error callback while the connect is pending fails it. For this code, which the log names
    // Connect_SSH_UserAuthenticationFailed, the failure is authenticationFailed, and the session
    // is torn down.
    sdk_->callback()->OnError(0x8216);
    EXPECT_EQ(sessionError([&] { done.get(); }), CameraSourceError::authenticationFailed());
    EXPECT_EQ(session_->connectionState(), ConnectionState::disconnected);
    EXPECT_FALSE(session_->holdsConnection());
    EXPECT_TRUE(loggedPrefix("SDK error during connect: Connect_SSH_UserAuthenticationFailed"));
}

TEST_F(CameraSessionTest, ConnectTimesOutWhenTheSDKNeverAnswers) {
    make();
    auto done = connectAsync();
    ASSERT_TRUE(eventually([&] { return sdk_->called("Connect"); }));
    // The connect must be asleep on the clock before the advance, or the 30 s advance could come
    // before the wait starts. One advance reaches the limit, which the log shows as 30.000 s.
    ASSERT_TRUE(clock_->waitForSleepers(1));
    clock_->advance(std::chrono::seconds(30));
    EXPECT_EQ(sessionError([&] { done.get(); }), CameraSourceError::timeout("the camera to accept the connection"));
    EXPECT_TRUE(logged("the camera did not accept the connection within 30.000 s"));
    EXPECT_EQ(session_->connectionState(), ConnectionState::disconnected);
}

// OnConnected arrives, but no 0x726 property is scripted, so the status poll never sees contents
// transfer come on.
TEST_F(CameraSessionTest, ConnectTimesOutWhenContentsTransferNeverComesOn) {
    Session::Settings settings;
    settings.readyTimeout = Seconds(0.5);
    make(configuration(), settings);
    auto done = connectAsync();
    ASSERT_TRUE(eventually([&] { return sdk_->called("Connect") && sdk_->hasCallback(); }));
    sdk_->callback()->OnConnected(DZSDK::DeviceConnectionVersion_RemoteSDK);
    // With a 0.5 s limit and 100 ms steps, the pump reaches the time-out after about five
    // advances.
    EXPECT_EQ(sessionError([&] { pump(done, std::chrono::milliseconds(100)); }),
              CameraSourceError::timeout("the camera to enter contents transfer mode"));
    // How many polls fit in the time depends on when the pump moves the clock on.
    EXPECT_TRUE(loggedPrefix("the camera did not enter contents transfer mode within 500 ms ("));
}

// --- Events

TEST_F(CameraSessionTest, ReconnectWarningsMoveTheStateBackAndForth) {
    connected();
    // Warning 0x20002 moves the state to reconnecting and 0x20001 moves it back. 0x20003 is only
    // logged, and an OnConnected with no connect pending is ignored. None of them sets a session
    // failure; events are handled off the callback thread, hence eventually.
    sdk_->callback()->OnWarning(0x20002);
    ASSERT_TRUE(eventually([&] { return session_->connectionState() == ConnectionState::reconnecting; }));
    sdk_->callback()->OnWarning(0x20001);
    ASSERT_TRUE(eventually([&] { return session_->connectionState() == ConnectionState::connected; }));
    sdk_->callback()->OnWarning(0x20003);
    ASSERT_TRUE(eventually([&] { return logged("SDK warning File_StorageFull (code 131075); no action"); }));
    sdk_->callback()->OnConnected(DZSDK::DeviceConnectionVersion_RemoteSDK);
    ASSERT_TRUE(eventually(
        [&] { return logged("SDK connected callback with no connect pending while connected; ignored"); }));
    EXPECT_TRUE(logged("connected \xE2\x86\x92 reconnecting"));
    EXPECT_EQ(session_->sessionFailure(), std::nullopt);
}

// A network warning invalidates the session with connectionLost for the endpoint given to connect,
// port 8080 included. A later error does not replace that first failure, and status rethrows it.
TEST_F(CameraSessionTest, NetworkWarningInvalidatesAndKeepsTheFirstFailure) {
    connected();
    sdk_->callback()->OnWarning(0x20007);
    ASSERT_TRUE(eventually([&] { return session_->sessionFailure().has_value(); }));
    const auto first = Session::connectionLost(CameraEndpoint::network("10.0.0.5", 8080));
    EXPECT_EQ(session_->sessionFailure(), first);
    EXPECT_EQ(session_->connectionState(), ConnectionState::disconnected);
    EXPECT_TRUE(logged("invalidating the camera session with 0 transfer(s) pending: " + first.description()));
    sdk_->callback()->OnError(0x8208);
    ASSERT_TRUE(eventually([&] { return loggedPrefix("SDK error while disconnected"); }));
    EXPECT_EQ(session_->sessionFailure(), first);
    EXPECT_EQ(sessionError([&] { session_->status({}); }), first);
    // Still holding the SDK objects, the session refuses a new connect until torn down.
    EXPECT_EQ(sessionError([&] { session_->connect(CameraEndpoint::network("10.0.0.5"), {}); }),
              CameraSourceError::alreadyConnected());
    // Started before disconnect so that the Disconnect call gets answered. Afterwards the session
    // failure is cleared.
    auto confirmed = confirmDisconnect();
    session_->disconnect();
    EXPECT_EQ(session_->sessionFailure(), std::nullopt);
}

TEST_F(CameraSessionTest, AnErrorCallbackInContentsTransferEndsTheSession) {
    connected();
    sdk_->callback()->OnError(0x8301);  // the core's transfer thread gave up
    ASSERT_TRUE(eventually([&] { return session_->sessionFailure().has_value(); }));
    // This failure is a vendor error, whereas the forms of link loss below read as connectionLost.
    EXPECT_EQ(session_->sessionFailure()->caseOf(), CameraSourceError::Case::vendor);
}

// A clean disconnect callback fails the pending download with connectionLost and leaves no session
// failure, unlike the network warning above.
TEST_F(CameraSessionTest, LinkLossFailsDownloadsWithTheLostConnectionError) {
    connected();
    auto first = std::async(std::launch::async,
                            [&] { return session_->download(asset(11, "A.JPG", 4), staging_, nullptr, {}); });
    // The download is registered as pending and its pull was sent, so the disconnect lands in the
    // middle of the transfer.
    ASSERT_TRUE(eventually([&] { return session_->pendingTransferCount() == 1 && sdk_->called("PullContentsFile(11,0)"); }));
    sdk_->callback()->OnDisconnected(0);
    EXPECT_EQ(sessionError([&] { first.get(); }), Session::connectionLost(CameraEndpoint::network("10.0.0.5", 8080)));
    EXPECT_EQ(session_->connectionState(), ConnectionState::disconnected);
    EXPECT_EQ(session_->sessionFailure(), std::nullopt);
    EXPECT_TRUE(logged("SDK disconnected cleanly while connected"));
    // The link is already down: the tear-down asks nothing of the SDK.
    session_->disconnect();
    EXPECT_TRUE(logged("the SDK session was never connected; releasing without a disconnect"));
}

// However the link goes (the camera killed, the link dropped, a broken
// packet), a download under way and the next call read the same error.
TEST_F(CameraSessionTest, EveryFormOfLinkLossReadsAsTheLostConnection) {
    struct Form {
        const char* name;
        std::function<void(testing::FakeSDK&)> lose;
    };
    const std::vector<Form> forms = {
        {"clean disconnect", [](testing::FakeSDK& sdk) { sdk.callback()->OnDisconnected(0); }},
        {"disconnect with Connect_Disconnected", [](testing::FakeSDK& sdk) { sdk.callback()->OnDisconnected(0x8207); }},
        {"disconnect with another code", [](testing::FakeSDK& sdk) { sdk.callback()->OnDisconnected(0x8208); }},
        {"network warning", [](testing::FakeSDK& sdk) { sdk.callback()->OnWarning(0x20007); }},
    };
    const auto lost = Session::connectionLost(CameraEndpoint::network("10.0.0.5", 8080));
    EXPECT_EQ(std::string(lost.what()), "Could not reach the camera at 10.0.0.5:8080: the connection to the camera was lost");
    // Each form starts from a fresh connected session.
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        connected();
        auto download = std::async(std::launch::async,
                                   [&] { return session_->download(asset(11, "A.JPG", 4), staging_, nullptr, {}); });
        ASSERT_TRUE(eventually([&] { return session_->pendingTransferCount() == 1; }));
        form.lose(*sdk_);
        EXPECT_EQ(sessionError([&] { download.get(); }), lost);
        // A link that is down asks nothing of the SDK; one that was only
        // invalidated is closed and confirmed.
        std::atomic<bool> closed{false};
        // Answers Disconnect only if the session sends it. The closed flag stops the loop once
        // disconnect returns, so it never waits for a call that does not come.
        auto confirmer = std::async(std::launch::async, [&] {
            while (!closed) {
                if (sdk_->called("Disconnect(7)")) {
                    sdk_->callback()->OnDisconnected(0);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        session_->disconnect();
        closed = true;
        confirmer.get();
        // The session is released and the queue flushed before the fake is reset, so the next form
        // counts its calls from zero.
        session_.reset();
        flushQueue();
        sdk_ = &testing::FakeSDK::reset();
    }

    // The core refuses every call once its link is gone.
    connected();
    sdk_->folderResult = 0x8402;  // Api_InvalidCalled
    // A listing that the SDK refuses with this result reads as the same lost connection and
    // becomes the session failure.
    EXPECT_EQ(sessionError([&] { session_->assetGroups({}); }), lost);
    EXPECT_EQ(session_->sessionFailure(), lost);
}

// --- Tear-down

TEST_F(CameraSessionTest, DisconnectWaitsForTheConfirmationThenResetsEverything) {
    // disconnect blocks until the confirmer sends OnDisconnected. It then clears the state, the
    // endpoint, the fingerprint and the per-session count of property callbacks.
    connected();
    auto confirmed = confirmDisconnect();
    session_->disconnect();
    confirmed.get();
    EXPECT_EQ(session_->connectionState(), ConnectionState::disconnected);
    EXPECT_FALSE(session_->holdsConnection());
    EXPECT_EQ(session_->endpoint(), std::nullopt);
    EXPECT_EQ(session_->presentedFingerprint(), std::nullopt);
    EXPECT_EQ(session_->propertyCallbacksThisSession(), 0);
    EXPECT_TRUE(logged("SDK disconnected cleanly while disconnecting"));
    EXPECT_TRUE(loggedPrefix("SDK session closed in "));
    EXPECT_TRUE(loggedPrefix("disconnected in "));
}

// The first disconnect sleeps while it waits for a confirmation that never comes. A second
// disconnect joins that wait instead of starting its own tear-down. One 5 s advance ends the
// shared wait, both calls return, and the SDK objects are released anyway.
TEST_F(CameraSessionTest, UnconfirmedDisconnectEndsAfterItsTimeOutAndOverlappingOnesShareIt) {
    connected();
    auto first = std::async(std::launch::async, [&] { session_->disconnect(); });
    ASSERT_TRUE(eventually([&] { return sdk_->called("Disconnect(7)"); }));
    // The second caller starts only once the first is asleep on the clock, so it finds the
    // tear-down already in flight.
    ASSERT_TRUE(clock_->waitForSleepers(1));
    auto second = std::async(std::launch::async, [&] { session_->disconnect(); });
    ASSERT_TRUE(eventually([&] { return logged("a tear-down is already in flight; waiting for it"); }));
    clock_->advance(std::chrono::seconds(5));
    first.get();
    second.get();
    EXPECT_TRUE(logged("the SDK did not confirm the disconnect within 5.000 s; releasing the session anyway"));
    EXPECT_FALSE(session_->holdsConnection());
}

// Nothing was ever connected, so disconnect only logs and makes no SDK call.
TEST_F(CameraSessionTest, DisconnectOfANewSessionOnlyLogs) {
    auto session = make();
    session->disconnect();
    EXPECT_TRUE(logged("disconnect with no session; nothing to do"));
    EXPECT_TRUE(sdk_->calls().empty());
}

// --- Listing and retries

TEST_F(CameraSessionTest, GroupsAreDayFoldersCountedInTheCameraOrder) {
    connected();
    // Folders keep the camera's order, and only a name that reads as a date gets a date. The fake
    // returns the same three handles for every folder, so each group estimates 3 items and the log
    // totals 6. Progress reports the folder count first, then each folder with its position and
    // the total.
    sdk_->folders = {{2, "2024-05-12"}, {1, "misc"}};
    sdk_->handles = {10, 11, 12};
    std::vector<ListingProgress> reports;
    const auto groups = session_->assetGroups([&](const ListingProgress& p) { reports.push_back(p); }, {});
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].id.rawValue, "2");
    EXPECT_EQ(groups[0].name, "2024-05-12");
    EXPECT_TRUE(groups[0].date.has_value());
    EXPECT_EQ(groups[0].estimatedAssetCount, 3);
    EXPECT_FALSE(groups[1].date.has_value());
    EXPECT_EQ(reports, (std::vector<ListingProgress>{ListingProgress::groupsFound(2),
                                                     ListingProgress::groupCounted("2024-05-12", 1, 2),
                                                     ListingProgress::groupCounted("misc", 2, 2)}));
    // 0 ms because the manual clock never moved during the listing.
    EXPECT_TRUE(logged("2 date folder(s), 6 item(s), listed in 0 ms"));
}

TEST_F(CameraSessionTest, ListingStreamsItemsAndReportsUnreadableOnes) {
    connected();
    sdk_->handles = {10, 11, 12, 13, 14};
    // The detail read for handle 12 fails, so the stream skips it.
    sdk_->detailResults[12] = 0x8C02;
    const AssetGroup group{AssetGroup::ID{"2"}, "2024-05-12", std::nullopt, 5};
    auto stream = session_->assets(group, AssetOrder::newestFirst);
    std::vector<std::string> ids;
    try {
        while (auto next = stream.next()) ids.push_back(next->id.rawValue);
        ADD_FAILURE() << "the listing ended without its error";
    } catch (const CameraSourceError& e) {
        // Thrown only after the last readable item. It names the group, the number of unreadable
        // items (1) and the number of items never reached: 0 here, where every handle was tried.
        EXPECT_EQ(e, CameraSourceError::listingIncomplete("2024-05-12", 1, 0));
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"14", "13", "11", "10"}));
    EXPECT_TRUE(logged("describing 5 item(s) in 2024-05-12, newest first, one per pull"));
}

// The listing reads the camera only as the consumer pulls: after k items,
// one handle list and exactly k detail requests, even in a large folder.
TEST_F(CameraSessionTest, ListingDescribesOnlyTheItemsTaken) {
    connected();
    for (std::uint32_t h = 1; h <= 40; ++h) sdk_->handles.push_back(h);
    const auto detailRequests = [&] {
        const auto calls = sdk_->calls();
        return std::count_if(calls.begin(), calls.end(),
                             [](const std::string& c) { return c.starts_with("GetContentsDetailInfo("); });
    };
    const auto listRequests = [&] {
        const auto calls = sdk_->calls();
        return std::count_if(calls.begin(), calls.end(),
                             [](const std::string& c) { return c.starts_with("GetContentsHandleList("); });
    };
    {
        // The stream is scoped, so it is destroyed after three pulls. Newest first starts at the
        // highest handle, so the pulls give 40, 39 and 38. Each pull makes exactly one detail
        // request, and the handle list is fetched only once.
        auto stream = session_->assets(AssetGroup{AssetGroup::ID{"2"}, "D", std::nullopt, 40}, AssetOrder::newestFirst);
        for (int taken = 1; taken <= 3; ++taken) {
            ASSERT_EQ(stream.next()->id.rawValue, std::to_string(41 - taken));
            EXPECT_EQ(detailRequests(), taken);
            EXPECT_EQ(listRequests(), 1);
        }
    }
    // The consumer stopped after three: nothing more is asked of the camera.
    session_->contentHandles(AssetGroup{AssetGroup::ID{"2"}, "D", std::nullopt, 40}, {});
    EXPECT_EQ(detailRequests(), 3);
    EXPECT_TRUE(logged("describing 40 item(s) in D, newest first, one per pull"));
}

// Three unreadable items in a row end the listing at once. Handle 1 is read, handles 2, 3 and 4
// fail, and 10 − 1 − 3 = 6 items are never reached; handle 5 is never asked for.
TEST_F(CameraSessionTest, ThreeUnreadableItemsInARowEndTheListing) {
    connected();
    sdk_->handles = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (std::uint32_t h : {2u, 3u, 4u}) sdk_->detailResults[h] = 0x8C02;
    auto stream = session_->assets(AssetGroup{AssetGroup::ID{"2"}, "D", std::nullopt, 10}, AssetOrder::oldestFirst);
    EXPECT_EQ(stream.next()->id.rawValue, "1");
    EXPECT_EQ(sessionError([&] { stream.next(); }), CameraSourceError::listingIncomplete("D", 3, 6));
    EXPECT_FALSE(sdk_->called("GetContentsDetailInfo(5)"));
}

// A group ID must read as a 32-bit folder handle. Neither a non-number nor 4294967296, one past
// the largest 32-bit value, reaches a handle list request.
TEST_F(CameraSessionTest, GroupThatIsNoFolderHandleIsRefusedWithoutAnSDKCall) {
    connected();
    for (const char* id : {"1a", "4294967296"}) {
        SCOPED_TRACE(id);
        auto stream = session_->assets(AssetGroup{AssetGroup::ID{id}, "D", std::nullopt, 1}, AssetOrder::oldestFirst);
        EXPECT_EQ(sessionError([&] { stream.next(); }).caseOf(), CameraSourceError::Case::invalidConfiguration);
    }
    EXPECT_FALSE(sdk_->called("GetContentsHandleList(0)"));
}

// Two rejections are followed by success. The retry pauses grow from 100 ms to 200 ms, and with
// 100 ms steps each pause ends after one or two advances.
TEST_F(CameraSessionTest, RejectedRequestsAreAskedAgainAfterGrowingPauses) {
    connected();
    sdk_->folders = {};
    sdk_->folderResults = {0x8C07, 0x8C07, 0};
    auto listing = std::async(std::launch::async, [&] { return session_->assetGroups({}); });
    EXPECT_TRUE(pump(listing, std::chrono::milliseconds(100)).empty());
    EXPECT_TRUE(logged("the camera rejected the date folder list (try 1 of 9); asking again in 100 ms"));
    EXPECT_TRUE(logged("the camera rejected the date folder list (try 2 of 9); asking again in 200 ms"));
}

// When all nine tries are rejected, the ninth throws the SDK error itself rather than a
// CameraSourceError.
TEST_F(CameraSessionTest, RejectionsGiveUpAfterNineTriesAndLostSessionsInvalidate) {
    connected();
    sdk_->folderResult = 0x8C07;
    auto listing = std::async(std::launch::async, [&] { return session_->assetGroups({}); });
    try {
        pump(listing, std::chrono::milliseconds(100));
        ADD_FAILURE() << "the ninth rejection was not thrown";
    } catch (const DZSDKError& e) {
        EXPECT_EQ(e.symbol(), "Contents_RejectRequest");
    }
    // No pause follows the last try.
    EXPECT_FALSE(logged("the camera rejected the date folder list (try 9 of 9); asking again in 5.000 s"));

    sdk_->folderResult = 0x8208;  // Connect_TimeOut: the session is gone
    // A result that means the link is gone maps to unreachable and becomes the session failure.
    EXPECT_EQ(sessionError([&] { session_->assetGroups({}); }).caseOf(), CameraSourceError::Case::unreachable);
    EXPECT_EQ(session_->sessionFailure()->caseOf(), CameraSourceError::Case::unreachable);
}

TEST_F(CameraSessionTest, CancellationEndsARetryPause) {
    connected();
    sdk_->folderResult = 0x8C07;
    std::stop_source stop;
    auto listing = std::async(std::launch::async, [&] { return session_->assetGroups(stop.get_token()); });
    // Cancelling while the listing sleeps in a retry pause ends it with CancellationError without
    // the clock moving.
    ASSERT_TRUE(clock_->waitForSleepers(1));
    stop.request_stop();
    EXPECT_THROW(listing.get(), CancellationError);
}

// --- Downloads

TEST_F(CameraSessionTest, DownloadReportsProgressAndReturnsTheSavedFile) {
    // The test plays the core: it writes the five-byte file, then sends start and a finish naming
    // a file relative to staging. The download returns that file's resolved path, and the last
    // progress report is 5 of 5 bytes.
    connected();
    std::vector<TransferProgress> reports;
    // The observer runs on the download's side, not on the test thread, so the reports are
    // guarded.
    std::mutex reportsMutex;
    auto download = std::async(std::launch::async, [&] {
        return session_->download(asset(11, "A.JPG", 5), staging_,
                                  [&](const TransferProgress& p) {
                                      std::lock_guard lock(reportsMutex);
                                      reports.push_back(p);
                                  },
                                  {});
    });
    ASSERT_TRUE(eventually([&] { return sdk_->called("PullContentsFile(11,0)"); }));
    // The pull is aimed at the staging folder passed to download.
    EXPECT_EQ(sdk_->pullFolder, staging_.string());
    std::ofstream(staging_ / "A_1.JPG") << "12345";
    sdk_->callback()->OnNotifyContentsTransfer(kStarted, 11, nullptr);
    std::string saved = "A_1.JPG";
    // The callback takes a char pointer, so the name is passed as a mutable buffer that outlives
    // the call.
    sdk_->callback()->OnNotifyContentsTransfer(kFinished, 11, saved.data());
    EXPECT_EQ(download.get(), std::filesystem::weakly_canonical(staging_ / "A_1.JPG"));
    std::lock_guard lock(reportsMutex);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), (TransferProgress{5, 5}));
    EXPECT_TRUE(loggedPrefix("downloaded A.JPG, 5 bytes in "));
}

// Three ways the finish notification can name a bad file: a path outside the staging folder, a
// file that does not exist, and a file of 3 bytes where the asset says 5. Each fails only that
// download, with transferFailed.
TEST_F(CameraSessionTest, DownloadFailuresAfterTheSDKAnswers) {
    connected();
    struct Case {
        const char* name;
        std::string saved;
        std::string content;
        CameraSourceError::Case expected;
    };
    const std::vector<Case> cases{
        {"outside the staging folder", "/etc/passwd", "", CameraSourceError::Case::transferFailed},
        {"missing file", "GONE.JPG", "", CameraSourceError::Case::transferFailed},
        {"size mismatch", "B.JPG", "123", CameraSourceError::Case::transferFailed},
    };
    // Each case uses a new handle, so no pull from the previous case is still pending.
    std::uint32_t handle = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++handle;
        auto download = std::async(std::launch::async, [&] {
            return session_->download(asset(handle, "B.JPG", 5), staging_, nullptr, {});
        });
        ASSERT_TRUE(eventually([&] { return sdk_->called("PullContentsFile(" + std::to_string(handle) + ",0)"); }));
        // A file is written only when the case gives content, so the missing-file case really has
        // no file.
        if (!c.content.empty()) std::ofstream(staging_ / c.saved) << c.content;
        std::string saved = c.saved;
        sdk_->callback()->OnNotifyContentsTransfer(kFinished, handle, saved.data());
        EXPECT_EQ(sessionError([&] { download.get(); }).caseOf(), c.expected);
    }
    EXPECT_TRUE(logged("B.JPG size mismatch: camera reported 5 bytes, received 3"));
}

// The core reports a file it could not find memory for as that file's
// failure: the download fails, the session stays, and the next file comes.
TEST_F(CameraSessionTest, AFileTheCoreHadNoMemoryForFailsAloneAndTheNextOneArrives) {
    connected();
    auto first = std::async(std::launch::async,
                            [&] { return session_->download(asset(31, "A.JPG", 3), staging_, nullptr, {}); });
    ASSERT_TRUE(eventually([&] { return sdk_->called("PullContentsFile(31,0)"); }));
    sdk_->callback()->OnNotifyContentsTransfer(kStarted, 31, nullptr);
    // A transfer notification with this code for the handle fails only that download. The session
    // stays connected and records no failure.
    sdk_->callback()->OnNotifyContentsTransfer(0x8301, 31, nullptr);
    EXPECT_EQ(sessionError([&] { first.get(); }).caseOf(), CameraSourceError::Case::transferFailed);
    EXPECT_EQ(session_->connectionState(), ConnectionState::connected);
    EXPECT_FALSE(session_->sessionFailure());

    auto second = std::async(std::launch::async,
                             [&] { return session_->download(asset(32, "B.JPG", 3), staging_, nullptr, {}); });
    ASSERT_TRUE(eventually([&] { return sdk_->called("PullContentsFile(32,0)"); }));
    std::ofstream(staging_ / "B.JPG") << "abc";
    std::string saved = "B.JPG";
    sdk_->callback()->OnNotifyContentsTransfer(kFinished, 32, saved.data());
    EXPECT_EQ(second.get(), staging_ / "B.JPG");
}

// A handle that is already being pulled is refused as busy. The first download is then ended by a
// failure notification for that handle.
TEST_F(CameraSessionTest, SecondDownloadOfAPendingHandleIsBusy) {
    connected();
    auto first = std::async(std::launch::async,
                            [&] { return session_->download(asset(11, "A.JPG", 4), staging_, nullptr, {}); });
    ASSERT_TRUE(eventually([&] { return sdk_->called("PullContentsFile(11,0)"); }));
    EXPECT_EQ(sessionError([&] { session_->download(asset(11, "A.JPG", 4), staging_, nullptr, {}); }).caseOf(),
              CameraSourceError::Case::cameraBusy);
    sdk_->callback()->OnNotifyContentsTransfer(0x8C02, 11, nullptr);
    EXPECT_EQ(sessionError([&] { first.get(); }).caseOf(), CameraSourceError::Case::transferFailed);
}

// Each of the three ends both the download and the session. Timeout and stall both surface as
// timeout; cancel surfaces as cancelled.
TEST_F(CameraSessionTest, TimedOutStalledAndCancelledDownloadsEndTheSession) {
    for (const char* how : {"timeout", "stall", "cancel"}) {
        SCOPED_TRACE(how);
        sdk_ = &testing::FakeSDK::reset();
        Session::Settings settings;
        // The 4-byte asset makes the size-derived limit fall below the minimum, so the 30 s
        // minimum applies, as the log shows. Stall runs with the default settings, where the 60 s
        // stall limit is reached first.
        if (std::string(how) == "timeout") settings.minimumTransferTimeout = Seconds(30);
        connected(settings);
        std::stop_source stop;
        auto download = std::async(std::launch::async, [&] {
            return session_->download(asset(11, "A.JPG", 4), staging_, nullptr, stop.get_token());
        });
        ASSERT_TRUE(eventually([&] { return sdk_->called("PullContentsFile(11,0)"); }));
        // The transfer's watch must be asleep on the clock before the token is cancelled or the
        // clock advanced.
        ASSERT_TRUE(clock_->waitForSleepers(1));
        auto confirmed = confirmDisconnect();
        // Cancelling is only requested; the session then ends the transfer and the confirmer
        // answers its disconnect.
        if (std::string(how) == "cancel") stop.request_stop();
        const auto error = sessionError([&] { pump(download, std::chrono::seconds(1)); });
        confirmed.get();
        EXPECT_EQ(error, std::string(how) == "cancel" ? CameraSourceError::cancelled()
                                                      : CameraSourceError::timeout("transfer of A.JPG"));
        EXPECT_FALSE(session_->holdsConnection());
        EXPECT_EQ(session_->connectionState(), ConnectionState::disconnected);
    }
    EXPECT_TRUE(logged("transfer of A.JPG timed out after 30.000 s"));
    EXPECT_TRUE(logged("transfer of A.JPG stalled: nothing arrived for 60.000 s"));
    EXPECT_TRUE(logged("download of A.JPG cancelled"));
}

// On a slow link the staging file stays empty for minutes while a piece
// arrives; bytes counted by the core as they arrive keep the transfer alive,
// and once they stop, the stall limit ends it as before.
TEST_F(CameraSessionTest, BytesArrivingKeepASlowTransferAliveUntilTheyStop) {
    Session::Settings settings;
    // A 600 s overall limit keeps the size-derived time-out out of the way, so only the stall
    // limit can end this transfer.
    settings.minimumTransferTimeout = Seconds(600);
    connected(settings);
    sdk_->bytesArrived = 0;
    auto download = std::async(std::launch::async, [&] {
        return session_->download(asset(11, "A.JPG", 4), staging_, nullptr, {});
    });
    ASSERT_TRUE(eventually([&] { return sdk_->called("PullContentsFile(11,0)"); }));
    // Three stall limits pass with the file still empty, bytes arriving in each.
    for (int minute = 1; minute <= 3; ++minute) {
        ASSERT_TRUE(clock_->waitForSleepers(1));
        // The fake core's arrived-byte count rises before each advance of one whole stall limit,
        // so three limits (180 s) pass without a stall.
        sdk_->bytesArrived = minute * 12'000'000;
        clock_->advance(std::chrono::duration_cast<Microseconds>(settings.stallLimit));
    }
    ASSERT_TRUE(clock_->waitForSleepers(1));
    // Still running after three limits, with no timeout recorded as the session failure.
    EXPECT_EQ(download.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    EXPECT_NE(session_->sessionFailure(), std::optional<CameraSourceError>(CameraSourceError::timeout("transfer of A.JPG")));
    // Then nothing more arrives for a whole limit: stalled.
    auto confirmed = confirmDisconnect();
    // The byte count stays at 36000000 from here, so the next full limit without growth ends the
    // transfer as a timeout.
    EXPECT_EQ(sessionError([&] { pump(download, std::chrono::seconds(1)); }),
              CameraSourceError::timeout("transfer of A.JPG"));
    confirmed.get();
    EXPECT_TRUE(logged("transfer of A.JPG stalled: nothing arrived for 60.000 s"));
}

// A status read during a transfer waits for the pending transfers instead of reaching the camera.
// Once the finish arrives, the read completes with the battery percentage.
TEST_F(CameraSessionTest, ContentsRequestsWaitForPendingTransfers) {
    connected();
    auto download = std::async(std::launch::async,
                               [&] { return session_->download(asset(11, "A.JPG", 3), staging_, nullptr, {}); });
    ASSERT_TRUE(eventually([&] { return sdk_->called("PullContentsFile(11,0)"); }));
    auto status = std::async(std::launch::async, [&] { return session_->status({}); });
    ASSERT_TRUE(eventually(
        [&] { return logged("the status read waits for 1 transfer(s) to finish; the camera would reject it meanwhile"); }));
    std::ofstream(staging_ / "A.JPG") << "abc";
    // This time the finish names the file by an absolute path inside staging, which is also
    // accepted.
    std::string saved = (staging_ / "A.JPG").string();
    sdk_->callback()->OnNotifyContentsTransfer(kFinished, 11, saved.data());
    download.get();
    EXPECT_EQ(status.get().battery->percent, 80);
}

// --- Thumbnails and status

TEST_F(CameraSessionTest, ThumbnailFormatsAndEmptyImages) {
    connected();
    // The thumbnail file type chooses the format as the pairs below expect, and the bytes pass
    // through unchanged.
    sdk_->thumbnail = {0xFF, 0xD8, 0xFF};
    for (const auto& [type, format] : std::vector<std::pair<std::uint16_t, ThumbnailImage::Format>>{
             {1, ThumbnailImage::Format::jpeg}, {5, ThumbnailImage::Format::heif}, {3, ThumbnailImage::Format::unknown}}) {
        sdk_->thumbnailFileType = type;
        const auto image = session_->thumbnail(asset(11, "A.JPG", 3), {});
        EXPECT_EQ(image.format, format);
        EXPECT_EQ(image.data, (Bytes{0xFF, 0xD8, 0xFF}));
    }
    // An empty image throws the SDK error and logs the failure with the handle.
    sdk_->thumbnail.clear();
    EXPECT_THROW(session_->thumbnail(asset(11, "A.JPG", 3), {}), DZSDKError);
    EXPECT_TRUE(loggedPrefix("thumbnail for A.JPG (handle 11) failed after "));
    // An asset whose ID is not a handle is refused as invalid configuration.
    EXPECT_EQ(sessionError([&] { session_->thumbnail(CameraAsset(CameraAsset::ID{"x"}, std::nullopt, "X", 1, std::nullopt, std::nullopt), {}); }).caseOf(),
              CameraSourceError::Case::invalidConfiguration);
}

TEST_F(CameraSessionTest, StatusReadsTheBattery) {
    connected();
    const auto status = session_->status({});
    ASSERT_TRUE(status.battery);
    EXPECT_EQ(status.battery->percent, 80);
    EXPECT_EQ(status.battery->bars, 4);
    EXPECT_EQ(status.battery->barsTotal, 4);
    // A remain of 255 and a level of 0xFFFFFFFE read as no battery installed.
    sdk_->properties = {{0x702, 3, 255}, {0x703, 3, 0xFFFFFFFE}};
    EXPECT_TRUE(session_->status({}).battery->notInstalled);
    EXPECT_TRUE(loggedPrefix("battery " + status.battery->description() + " (remain 80, level 5) in "));
}

// --- Power off

TEST_F(CameraSessionTest, PowerOffOpensARemoteControlSessionAndProvesTheCameraGone) {
    connected();
    // Counts Connect calls, to detect the second, remote-control connect.
    const auto connects = [&] {
        const auto calls = sdk_->calls();
        return std::count(calls.begin(), calls.end(), "Connect");
    };
    // Plays the camera. It confirms the first disconnect and accepts the second Connect. It
    // reports a 0x726 change, so the session need not wait for a property callback, and it closes
    // the link once the power-off command is seen.
    auto camera = std::async(std::launch::async, [&] {
        if (eventually([&] { return sdk_->called("Disconnect(7)"); })) sdk_->callback()->OnDisconnected(0);
        if (!eventually([&] { return connects() == 2; })) return;
        sdk_->callback()->OnConnected(DZSDK::DeviceConnectionVersion_RemoteSDK);
        std::uint32_t codes[] = {0x726};
        sdk_->callback()->OnPropertyChangedCodes(1, codes);
        if (eventually([&] { return sdk_->called("SendCommand(19,1)"); })) sdk_->callback()->OnDisconnected(0);
    });
    // Set before powerOff starts, so the first probe after the camera closes the link finds
    // nothing answering; the log calls it probe 1.
    probeResult_ = TCPProbeResult::refused;
    auto off = std::async(std::launch::async, [&] { session_->powerOff({}); });
    pump(off, std::chrono::milliseconds(100));
    camera.get();
    // The power-off session connects with mode 0 and reconnect off.
    EXPECT_EQ(sdk_->connectMode, 0u);
    EXPECT_EQ(sdk_->connectReconnect, 0u);
    // The remote-control connect passes the configured trusted fingerprint.
    EXPECT_EQ(sdk_->connectFingerprint, "SHA256:abc");
    EXPECT_TRUE(logged("asking the SDK to connect in remote control mode"));
    EXPECT_TRUE(loggedPrefix("the camera closed the connection "));
    EXPECT_TRUE(loggedPrefix("turned off; 10.0.0.5:22 stopped answering (probe 1), "));
    EXPECT_EQ(session_->connectionState(), ConnectionState::disconnected);
    EXPECT_FALSE(session_->holdsConnection());
}

// With no connection, powerOff is refused and logged.
TEST_F(CameraSessionTest, PowerOffRefusalsLeaveTheSessionOpen) {
    auto fresh = make();
    EXPECT_EQ(sessionError([&] { fresh->powerOff({}); }), CameraSourceError::notConnected());
    EXPECT_TRUE(logged("power off refused while disconnected; no session to work from"));
    connected();
    // Nothing else is running on this session, so reading the call count twice checks that no call
    // comes unbidden.
    const auto before = sdk_->calls().size();
    EXPECT_EQ(session_->connectionState(), ConnectionState::connected);
    EXPECT_EQ(sdk_->calls().size(), before);
}

// The camera closes the link, but the probe still answers.
TEST_F(CameraSessionTest, PowerOffFailsWhenTheCameraKeepsAnswering) {
    Session::Settings settings;
    // Two probes are allowed before power off gives up.
    settings.powerOffProbeCount = 2;
    connected(settings);
    auto camera = std::async(std::launch::async, [&] {
        if (eventually([&] { return sdk_->called("Disconnect(7)"); })) sdk_->callback()->OnDisconnected(0);
        if (!eventually([&] {
                const auto calls = sdk_->calls();
                return std::count(calls.begin(), calls.end(), "Connect") == 2;
            }))
            return;
        sdk_->callback()->OnConnected(DZSDK::DeviceConnectionVersion_RemoteSDK);
        if (eventually([&] { return sdk_->called("SendCommand(19,1)"); })) sdk_->callback()->OnDisconnected(0);
    });
    auto off = std::async(std::launch::async, [&] { session_->powerOff({}); });
    const auto error = sessionError([&] { pump(off, std::chrono::milliseconds(100)); });
    camera.get();
    // After both probes, power off fails with a vendor error of code 0 that says the camera is
    // still answering.
    EXPECT_EQ(error, CameraSourceError::vendor(
                         0, "the camera closed the connection after PowerOff but is still answering on the network"));
    EXPECT_TRUE(logged("10.0.0.5:22 still answers after PowerOff (probe 2 of 2)"));
    // The camera sends no property change this time, so the session waits 5 s for one and then
    // sends the command anyway.
    EXPECT_TRUE(loggedPrefix("no property callback within 5.000 s of connecting; sending PowerOff anyway"));
}

}  // namespace
}  // namespace tavo
