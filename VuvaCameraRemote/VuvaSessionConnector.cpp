// Connecting a camera session, and disconnecting it.
#include "VuvaCameraRemote/VuvaSessionConnector.hpp"

#include "NetworkDiscovery/TCPReachability.hpp"
#include "VuvaCameraRemote/DZSDKConnection.hpp"
#include "VuvaCameraRemote/DZSDKControlMode.hpp"
#include "VuvaCameraRemote/DZSDKLibrary.hpp"
#include "VuvaCameraRemote/VuvaCameraRemoteSession.hpp"
#include "VuvaCameraRemote/VuvaEventDispatcher.hpp"
#include "VuvaCameraRemote/VuvaEventRelay.hpp"

namespace tavo {

using vuva::checkOrThrow;
using vuva::micros;
using vuva::setText;
using vuva::valueOrThrow;

namespace {

// Label shared by every log line of the connect path, including the lines written by the helpers
// that connect calls, so one connect attempt can be followed in the log under a single function
// name.
constexpr const char* kConnect = "connect(to:)";

}  // namespace

// Order matters: the idle and endpoint checks come first, then SDK start, port probe, SDK camera
// object, host key, credentials, connect, ready wait and chunk size. Any throw after the state
// becomes connecting is mapped, logged and followed by teardown, so the caller only ever sees a
// CameraSourceError.
void VuvaSessionConnector::connect(const CameraEndpoint& to, const std::stop_token& stop) {
    auto& session = session_;
    auto lock = session.lock();
    refuseUnlessIdle(to);
    // Cannot be null here, because refuseUnlessIdle has already thrown for any endpoint that is
    // not a network one.
    const std::string host = to.getIf<CameraEndpoint::Network>()->host;
    const CameraIdentity identity = session.configuration().identity;
    const CameraCredentials credentials = session.configuration().credentials;
    TAVO_LOG_INFO(session.logger(), kConnect,
                  session.name() + ": connecting to " + host + " (" + identity.ledgerKey() + "), username " +
                      setText(credentials.username) + ", password " + setText(credentials.password) +
                      ", trusted fingerprint " + (credentials.trustedHostFingerprint ? "set" : "not set"));
    const Date connectStart = session.now();
    session.setState(ConnectionState::connecting);
    // The endpoint is recorded before any SDK work, so the failure path and teardown below run
    // against the endpoint being tried.
    session.endpoint_ = to;
    try {
        Date phase = session.now();
        session.onQueue(lock, [] {
            std::optional<DZSDKError> error;
            checkOrThrow(DZSDKLibrary::startReturningError(&error), error);
        });
        TAVO_LOG_INFO(session.logger(), kConnect, session.name() + ": SDK ready in " + session.since(phase));
        // The port probe runs before any SDK camera object exists, so an unreachable camera fails
        // fast and never reaches the SDK.
        probeSSHPort(lock, to, host);

        phase = session.now();
        auto box = openConnection(lock, identity.model, host, vuva::macText(identity));
        // The mode is recorded before awaitConnected, whose connect request asks for the same
        // contents-transfer mode.
        session.sessionMode_ = DZSDKControlModeContentsTransfer;
        TAVO_LOG_INFO(session.logger(), kConnect,
                      session.name() + ": SDK camera object built for " + identity.model + " at " + host + " in " +
                          session.since(phase));
        // verifiedFingerprint stores the presented key on the session before it checks trust. A
        // camera that is not trusted yet still leaves its key recorded after this throws.
        const std::string presented = verifiedFingerprint(lock, box);
        // Checked only after the host key has been fetched and recorded, so missing credentials
        // still leave presentedFingerprint_ set. The SDK connect below never runs with either
        // credential missing or empty.
        if (!vuva::bothCredentialsSet(credentials)) {
            TAVO_LOG_ERROR(session.logger(), kConnect,
                           session.name() + ": connect refused, username " + setText(credentials.username) +
                               " and password " + setText(credentials.password) + "; the SDK needs both");
            throw CameraSourceError::credentialsRequired(vuva::kCredentialsHint);
        }

        phase = session.now();
        awaitConnected(lock, box, DZSDKControlModeContentsTransfer, true, credentials.username, credentials.password,
                       presented);
        TAVO_LOG_INFO(session.logger(), kConnect, session.name() + ": SDK reported connected in " + session.since(phase));
        phase = session.now();
        // The SDK's connected callback alone is not enough; the camera must also report contents
        // transfer enabled before the session counts as connected.
        awaitContentsTransferReady(lock, box, stop);
        TAVO_LOG_INFO(session.logger(), kConnect,
                      session.name() + ": contents transfer mode ready in " + session.since(phase));
        // Failure here is only logged and does not end the connect; see setTransferChunkSize.
        setTransferChunkSize(lock, box);
        // A failure recorded on the session during the steps above ends the connect here instead
        // of reporting connected.
        if (session.sessionFailure_) throw *session.sessionFailure_;
        session.setState(ConnectionState::connected);
        TAVO_LOG_NOTICE(session.logger(), kConnect,
                        session.name() + ": connected to " + host + " in " + session.since(connectStart));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // The raw error is mapped against the endpoint being tried, so SDK and bridge errors reach
        // the caller as camera-source errors. underlyingSuffix keeps the raw text in the log line
        // when the two differ.
        const CameraSourceError mapped = VuvaCameraRemoteSource::mapError(error, to);
        TAVO_LOG_ERROR(session.logger(), kConnect,
                       session.name() + ": connect to " + host + " failed after " + session.since(connectStart) + ": " +
                           mapped.description() + " [" + mapped.caseName() + "]" + vuva::underlyingSuffix(error));
        // Teardown runs on every failure, including the credentials refusal and a cancel, before
        // the mapped error is thrown.
        session.tearDown(lock);
        throw mapped;
    }
}

void VuvaSessionConnector::refuseUnlessIdle(const CameraEndpoint& to) const {
    const auto& session = session_;
    // Both must be idle: a state other than disconnected, or a leftover connection box, each
    // refuses the connect.
    if (session.connectionState_ != ConnectionState::disconnected || session.box_) {
        TAVO_LOG_WARNING(session.logger(), kConnect,
                         session.name() + ": connect refused, already " +
                             std::string(caseName(session.connectionState_)));
        throw CameraSourceError::alreadyConnected();
    }
    if (!to.getIf<CameraEndpoint::Network>()) {
        TAVO_LOG_ERROR(session.logger(), kConnect,
                       session.name() + ": connect refused, " + to.description() + " is not a network endpoint");
        throw CameraSourceError::invalidConfiguration("Vuva Ziroro Raruze ZUD sources need a network endpoint");
    }
}

void VuvaSessionConnector::probeSSHPort(VuvaSessionLock& lock, const CameraEndpoint& to, const std::string& host) {
    auto& session = session_;
    const auto& settings = session.settings();
    const auto port = std::to_string(settings.sshPort);
    const Date phase = session.now();
    // The session lock is released for the probe, which can block for up to probeTimeout, and is
    // taken again before session state is read.
    lock.unlock();
    const TCPProbeResult probed = session.probe_(host, settings.sshPort, settings.probeTimeout);
    lock.lock();
    // Any result other than open, whether closed, timed out or failed, is reported as unreachable.
    if (probed != TCPProbeResult::open) {
        TAVO_LOG_ERROR(session.logger(), kConnect,
                       session.name() + ": nothing answered on " + host + ":" + port + " within " +
                           logDescription(settings.probeTimeout) + "; not involving the SDK");
        throw CameraSourceError::unreachable(
            to, "nothing answered on TCP port " + port + "; the camera is off, asleep, or PC Remote is disabled");
    }
    TAVO_LOG_INFO(session.logger(), kConnect,
                  session.name() + ": " + host + ":" + port + " answered in " + session.since(phase));
}

std::string VuvaSessionConnector::verifiedFingerprint(VuvaSessionLock& lock, const std::shared_ptr<ConnectionBox>& box) {
    auto& session = session_;
    const Date phase = session.now();
    // The key is fetched on the SDK queue. A missing answer throws the bridge's error, or a
    // generic bridge error when there is none.
    const std::string presented = session.onQueue(lock, [box] {
        std::optional<DZSDKError> error;
        return valueOrThrow(box->connection()->fetchHostFingerprintReturningError(&error), error);
    });
    // Stored before verification, so a refused key is still available on the session after the
    // throw.
    session.presentedFingerprint_ = presented;
    TAVO_LOG_INFO(session.logger(), kConnect, session.name() + ": host fingerprint fetched in " + session.since(phase));
    try {
        VuvaCameraRemoteSource::verifyHostFingerprint(session.name(),
                                                      session.configuration().credentials.trustedHostFingerprint,
                                                      presented);
    } catch (const CameraSourceError& refusal) {
        // untrustedHost means no key has been trusted yet (a warning); any other refusal is logged
        // as a mismatch with the trusted key. In both cases the original error is rethrown.
        if (refusal.caseOf() == CameraSourceError::Case::untrustedHost) {
            TAVO_LOG_WARNING(session.logger(), kConnect,
                             session.name() +
                                 ": no trusted fingerprint yet; the camera must be trusted before it can connect");
        } else {
            TAVO_LOG_ERROR(session.logger(), kConnect,
                           session.name() + ": host fingerprint mismatched the trusted one; refusing to connect");
        }
        throw;
    }
    return presented;
}

void VuvaSessionConnector::setTransferChunkSize(VuvaSessionLock& lock, const std::shared_ptr<ConnectionBox>& box) {
    const std::uint32_t megabytes = session_.settings().partialBufferMegabytes;
    // Failures are deliberately swallowed: the connection keeps the SDK's default chunk size and
    // connect continues.
    try {
        session_.onQueue(lock, [box, megabytes] {
            std::optional<DZSDKError> error;
            checkOrThrow(box->connection()->setPartialTransferBufferMegabytes(megabytes, &error), error);
        });
    } catch (...) {
        TAVO_LOG_WARNING(session_.logger(), kConnect,
                         session_.name() + ": could not set the " + std::to_string(megabytes) +
                             " MB transfer chunk size, keeping the SDK default: " +
                             VuvaErrorInfo::from(std::current_exception()).description());
    }
}

std::shared_ptr<ConnectionBox> VuvaSessionConnector::openConnection(VuvaSessionLock& lock, const std::string& model,
                                                                    const std::string& host,
                                                                    const std::optional<std::string>& mac) {
    SDKCallQueue* queue = session_.queue_;
    // The connection object is built on the SDK queue, and the queue itself is handed to it. A
    // null result throws the SDK's error, or a bridge error when the SDK gave none.
    auto box = session_.onQueue(lock, [&model, &host, &mac, queue] {
        std::optional<DZSDKError> error;
        auto connection = DZSDKConnection::make(model, host, mac, true, &error, *queue);
        if (!connection) throw error.value_or(DZSDKBridgeError("The camera object could not be made"));
        return std::make_shared<ConnectionBox>(std::move(connection));
    });
    auto relay = std::make_shared<VuvaEventRelay>();
    // The relay is installed as delegate and stored on the session before the pump starts, so
    // events raised by the new connection have somewhere to go.
    box->connection()->setDelegate(relay);
    // Once box_ is set, refuseUnlessIdle treats the session as busy until teardown.
    session_.box_ = box;
    session_.relay_ = relay;
    events_.startPump(relay);
    return box;
}

void VuvaSessionConnector::awaitConnected(VuvaSessionLock& lock, const std::shared_ptr<ConnectionBox>& box, std::int64_t mode,
                                          bool reconnecting, const std::optional<std::string>& username,
                                          const std::optional<std::string>& password,
                                          const std::optional<std::string>& fingerprint) {
    static constexpr const char* function = "awaitConnected(box:mode:reconnecting:username:password:fingerprint:)";
    auto& session = session_;
    TAVO_LOG_INFO(session.logger(), function,
                  session.name() + ": asking the SDK to connect in " + VuvaCameraRemoteSource::modeName(mode) + " mode");
    auto waiter = session.makeWaiter();
    // The waiter is registered as the pending connect; the connected callback, the refusal path
    // below, or the timeout must clear it before resuming, so only one of them resumes it.
    session.pendingConnect_ = waiter;
    // The posted job holds only a weak pointer, so it does not keep the session alive. If the
    // session is gone when the SDK refuses, the refusal is only logged.
    std::weak_ptr<VuvaCameraRemoteSession> weak = session.weak_from_this();
    const auto runsAt = session.postAndAwaitStart(
        lock, waiter, [weak, box, mode, reconnecting, username, password, fingerprint, waiter, name = session.name()] {
            std::optional<DZSDKError> error;
            if (box->connection()->connectWithMode(mode, reconnecting, username, password, fingerprint, &error)) return;
            const DZSDKError refusal = error.value_or(DZSDKBridgeError("The connect request was refused"));
            TAVO_LOG_ERROR(VuvaCameraRemoteSession::logger(), function,
                           name + ": the SDK refused the connect request: " + VuvaErrorInfo::from(refusal).description());
            if (auto self = weak.lock()) {
                std::lock_guard guard(self->mutex_);
                // The waiter is resumed only if it is still the pending connect; if a timeout or
                // callback already took it, this refusal is dropped.
                if (self->pendingConnect_ == waiter) {
                    self->pendingConnect_ = nullptr;
                    self->resume(waiter, std::make_exception_ptr(refusal));
                }
            }
        });
    // The connect timeout counts from when the job actually started on the SDK queue, not from
    // posting, so time spent waiting in the queue does not use it up. Without a start time no wait
    // is done, and only the waiter's error decides the result.
    if (runsAt) {
        const Seconds limit = session.settings().connectTimeout;
        session.awaitUntil(lock, waiter, *runsAt + micros(limit), [&] {
            TAVO_LOG_ERROR(session.logger(), function,
                           session.name() + ": the camera did not accept the connection within " + logDescription(limit));
            // The callback may already have resumed and cleared the waiter; in that case the
            // timeout only leaves its log line.
            if (session.pendingConnect_ != waiter) return;
            session.pendingConnect_ = nullptr;
            session.resume(waiter,
                           std::make_exception_ptr(CameraSourceError::timeout("the camera to accept the connection")));
        });
    }
    // No error means the waiter was resumed without one, and the connect succeeded.
    if (waiter->error) std::rethrow_exception(waiter->error);
}

void VuvaSessionConnector::awaitContentsTransferReady(VuvaSessionLock& lock, const std::shared_ptr<ConnectionBox>& box,
                                                      const std::stop_token& stop) {
    static constexpr const char* function = "awaitContentsTransferReady(box:)";
    auto& session = session_;
    const Seconds limit = session.settings().readyTimeout;
    const Date deadline = session.now() + micros(limit);
    // The deadline is checked only after a poll reports off, so at least one poll always runs.
    // With instant polls and a 1 s limit, polls run at about 0, 0.3, 0.6, 0.9 and 1.2 s, and the
    // fifth throws the timeout.
    for (std::int64_t poll = 1;; ++poll) {
        const bool on = session.onQueue(lock, [box] {
            std::optional<DZSDKError> error;
            return valueOrThrow(box->connection()->readContentsTransferEnabledReturningError(&error), error);
        });
        const std::string polls = std::to_string(poll);
        if (on) {
            TAVO_LOG_DEBUG(session.logger(), function,
                           session.name() + ": contents transfer status on after " + polls + " poll(s)");
            return;
        }
        TAVO_LOG_DEBUG(session.logger(), function,
                       session.name() + ": contents transfer status still off (poll " + polls + ")");
        if (session.now() >= deadline) {
            TAVO_LOG_ERROR(session.logger(), function,
                           session.name() + ": the camera did not enter contents transfer mode within " +
                               logDescription(limit) + " (" + polls + " polls)");
            throw CameraSourceError::timeout("the camera to enter contents transfer mode");
        }
        // The lock is released during the 300 ms pause. sleepFor returning false means the stop
        // token fired, which ends the wait with CancellationError.
        lock.unlock();
        const bool slept = session.clock_->sleepFor(std::chrono::milliseconds(300), stop);
        lock.lock();
        if (!slept) throw CancellationError();
    }
}

void VuvaSessionConnector::disconnect() {
    auto& session = session_;
    auto lock = session.lock();
    // With no connection box, disconnect only forces the state to disconnected, so calling it
    // again or calling it on an idle session does nothing else.
    if (!session.box_) {
        TAVO_LOG_DEBUG(session.logger(), "disconnect()", session.name() + ": disconnect with no session; nothing to do");
        session.setState(ConnectionState::disconnected);
        return;
    }
    TAVO_LOG_INFO(session.logger(), "disconnect()", session.name() + ": disconnecting");
    const Date start = session.now();
    // The state moves to disconnecting before teardown, which runs under the same lock.
    session.setState(ConnectionState::disconnecting);
    session.tearDown(lock);
    TAVO_LOG_INFO(session.logger(), "disconnect()", session.name() + ": disconnected in " + session.since(start));
}

}  // namespace tavo
