// Camera status and remote power off.
#include "VuvaCameraRemote/VuvaPowerAndBattery.hpp"

#include "NetworkDiscovery/TCPReachability.hpp"
#include "VuvaCameraRemote/DZSDKConnection.hpp"
#include "VuvaCameraRemote/DZSDKControlMode.hpp"
#include "VuvaCameraRemote/VuvaCameraRemoteSession.hpp"
#include "VuvaCameraRemote/VuvaSessionConnector.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace tavo {

using vuva::checkOrThrow;
using vuva::micros;
using vuva::valueOrThrow;

namespace {

// Log tag shared by every step of power off, so one search of the log finds the whole sequence.
constexpr const char* kPowerOff = "powerOff()";

}  // namespace

VuvaPowerAndBattery::VuvaPowerAndBattery(VuvaCameraRemoteSession& session, VuvaSessionConnector& connector)
    : session_(session), connector_(connector) {}

// Reads the battery under the session lock. It needs a live connection and waits until no transfer
// is running. It then reads on the SDK side through the session's retryingRejects wrapper, which
// is given the stop token.
CameraStatus VuvaPowerAndBattery::status(const std::stop_token& stop) {
    auto& session = session_;
    auto lock = session.lock();
    const auto box = session.requireConnection();
    session.awaitNoTransfer(lock, "the status read");
    const Date start = session.now();
    const DZSDKBatteryReading reading = session.retryingRejects(
        lock, "the status read",
        [box] {
            std::optional<DZSDKError> error;
            return valueOrThrow(box->connection()->readBatteryReturningError(&error), error);
        },
        stop);
    const CameraStatus::Battery level = VuvaCameraRemoteSource::battery(reading);
    // The level code is logged in hexadecimal next to the percentage; a code of 42 prints as 2A.
    TAVO_LOG_INFO(session.logger(), "status()",
                  session.name() + ": battery " + level.description() + " (remain " + std::to_string(reading.percent) +
                      ", level " + fmt::format("{:X}", reading.levelCode) + ") in " + session.since(start));
    // The status is stamped with the system clock, not the session clock used for the log timings.
    return CameraStatus{level, systemNow()};
}

// Power off ends the current session, opens a fresh session of the configured mode only to send
// PowerOff, then probes the network to confirm the camera went away. The target is read first,
// while the ending session's endpoint, host key and box are still there to check.
void VuvaPowerAndBattery::powerOff(const std::stop_token& stop) {
    auto& session = session_;
    auto lock = session.lock();
    const PowerOffTarget target = powerOffTarget();
    TAVO_LOG_INFO(session.logger(), kPowerOff,
                  session.name() + ": turning the camera off: closing the contents transfer session, then opening a " +
                      VuvaCameraRemoteSource::modeName(target.mode) + " session for the PowerOff command");
    const Date overall = session.now();
    session.tearDown(lock);
    // If opening or sending fails, the error is mapped to a CameraSourceError for the target
    // endpoint. The session opened for PowerOff is torn down again before the mapped error is
    // thrown.
    try {
        sendPowerOff(lock, target, stop);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        const CameraSourceError mapped = VuvaCameraRemoteSource::mapError(error, target.endpoint);
        TAVO_LOG_ERROR(session.logger(), kPowerOff,
                       session.name() + ": power off failed after " + session.since(overall) + ": " +
                           mapped.description() + " [" + mapped.caseName() + "]" + vuva::underlyingSuffix(error));
        session.tearDown(lock);
        throw mapped;
    }
    // This is reached only when the link dropped after PowerOff; a camera still answering
    // afterwards makes power off fail here.
    confirmTurnedOff(lock, target.host, overall, stop);
}

// Refuses with notConnected when there is no connection box or the endpoint is not a network one,
// since the new session is opened by host. Refuses with credentialsRequired when the presented
// host key or either credential is missing, because the new session logs in with them.
VuvaPowerAndBattery::PowerOffTarget VuvaPowerAndBattery::powerOffTarget() const {
    const auto& session = session_;
    const auto* network = session.endpoint_ ? session.endpoint_->getIf<CameraEndpoint::Network>() : nullptr;
    if (!session.box_ || !network) {
        TAVO_LOG_WARNING(session.logger(), kPowerOff,
                         session.name() + ": power off refused while " +
                             std::string(caseName(session.connectionState_)) + "; no session to work from");
        throw CameraSourceError::notConnected();
    }
    if (!session.presentedFingerprint_ || !vuva::bothCredentialsSet(session.configuration().credentials)) {
        TAVO_LOG_ERROR(session.logger(), kPowerOff,
                       session.name() + ": power off refused; the session's host key or credentials are missing");
        throw CameraSourceError::credentialsRequired(vuva::kCredentialsHint);
    }
    // Any settings value other than remoteControl picks the remote transfer mode.
    const auto mode = session.settings().powerOffMode == VuvaCameraRemoteSource::PowerOffSessionMode::remoteControl
                          ? DZSDKControlModeRemoteControl
                          : DZSDKControlModeRemoteTransfer;
    return PowerOffTarget{*session.endpoint_, network->host, *session.presentedFingerprint_, mode};
}

// Opens the power-off session on the same host with the stored identity, the credentials and the
// host key the ending session presented. It then settles, logs the firmware version and sends
// PowerOff.
void VuvaPowerAndBattery::sendPowerOff(VuvaSessionLock& lock, const PowerOffTarget& target, const std::stop_token& stop) {
    auto& session = session_;
    const CameraConfiguration& configuration = session.configuration();
    session.setState(ConnectionState::connecting);
    session.endpoint_ = target.endpoint;
    const Date phase = session.now();
    const auto box = connector_.openConnection(lock, configuration.identity.model, target.host,
                                               vuva::macText(configuration.identity));
    session.sessionMode_ = target.mode;
    connector_.awaitConnected(lock, box, target.mode, false, configuration.credentials.username,
                              configuration.credentials.password, target.fingerprint);
    // A failure recorded on the session during the connect wait aborts here, even though
    // awaitConnected itself returned.
    if (session.sessionFailure_) throw *session.sessionFailure_;
    TAVO_LOG_INFO(session.logger(), kPowerOff,
                  session.name() + ": " + VuvaCameraRemoteSource::modeName(target.mode) + " session open in " +
                      session.since(phase));
    settleAfterConnecting(lock, stop);
    logFirmwareVersion(lock, box);
    sendUntilLinkDrops(lock, box);
}

// Waits up to powerOffReadyTimeout for the first property callback, then always sleeps
// powerOffSettle; a missing callback is only logged. The lock is released for the sleep and taken
// again before the cancellation check, so the caller holds it again whether this returns or
// throws.
void VuvaPowerAndBattery::settleAfterConnecting(VuvaSessionLock& lock, const std::stop_token& stop) {
    auto& session = session_;
    const auto& settings = session.settings();
    const Date phase = session.now();
    if (awaitProperties(lock, settings.powerOffReadyTimeout)) {
        TAVO_LOG_INFO(session.logger(), kPowerOff,
                      session.name() + ": the camera's property load arrived " + session.since(phase) +
                          " after connecting; settling " + logDescription(settings.powerOffSettle) +
                          " before PowerOff");
    } else {
        TAVO_LOG_WARNING(session.logger(), kPowerOff,
                         session.name() + ": no property callback within " +
                             logDescription(settings.powerOffReadyTimeout) + " of connecting; sending PowerOff anyway");
    }
    lock.unlock();
    const bool settled = session.clock_->sleepFor(micros(settings.powerOffSettle), stop);
    lock.lock();
    if (!settled) throw CancellationError();
}

// The firmware version is read only for the log; any failure is logged and swallowed, so it never
// stops power off.
void VuvaPowerAndBattery::logFirmwareVersion(VuvaSessionLock& lock, const std::shared_ptr<ConnectionBox>& box) {
    auto& session = session_;
    try {
        const std::string version = session.onQueue(lock, [box] {
            std::optional<DZSDKError> error;
            return valueOrThrow(box->connection()->readSoftwareVersionReturningError(&error), error);
        });
        TAVO_LOG_INFO(session.logger(), kPowerOff, session.name() + ": camera firmware " + version);
    } catch (...) {
        TAVO_LOG_INFO(session.logger(), kPowerOff,
                      session.name() + ": firmware version not readable in this session: " +
                          VuvaErrorInfo::from(std::current_exception()).description());
    }
}

// Each attempt queues PowerOff through session.onQueue, then waits up to powerOffTimeout for the
// link to drop. With a 10 s timeout, the camera gets at most 20 s of waiting over the two tries
// before the vendor error is thrown.
void VuvaPowerAndBattery::sendUntilLinkDrops(VuvaSessionLock& lock, const std::shared_ptr<ConnectionBox>& box) {
    auto& session = session_;
    const Seconds limit = session.settings().powerOffTimeout;
    for (int attempt = 1;; ++attempt) {
        const std::string tryText = "try " + std::to_string(attempt);
        Date phase = session.now();
        session.onQueue(lock, [box] {
            std::optional<DZSDKError> error;
            checkOrThrow(box->connection()->sendPowerOffReturningError(&error), error);
        });
        TAVO_LOG_INFO(session.logger(), kPowerOff,
                      session.name() + ": PowerOff queued (" + tryText + " of 2) in " + session.since(phase) +
                          "; waiting up to " + logDescription(limit) + " for the camera to drop the link");
        phase = session.now();
        if (awaitLinkDropped(lock, limit)) {
            // The link counts as dropped when the connection reports itself disconnected or when a
            // session failure was recorded. The log tells which, and either one is treated as the
            // camera shutting down, not as an error.
            const std::string reason =
                !box->connection()->isConnected()
                    ? std::string("the camera closed the connection")
                    : "the SDK gave the session up (" +
                          (session.sessionFailure_ ? session.sessionFailure_->caseName() : std::string("no error")) +
                          ")";
            TAVO_LOG_NOTICE(session.logger(), kPowerOff,
                            session.name() + ": " + reason + " " + session.since(phase) + " after PowerOff (" +
                                tryText + "); the camera is shutting down");
            // The PowerOff session is torn down before confirmTurnedOff probes the network.
            session.tearDown(lock);
            return;
        }
        TAVO_LOG_WARNING(session.logger(), kPowerOff,
                         session.name() + ": the camera kept the connection open for " + logDescription(limit) +
                             " after PowerOff (" + tryText + " of 2)");
        if (attempt == 2) throw CameraSourceError::vendor(0, "the camera took the PowerOff command twice and stayed on");
    }
}

// Probes the SSH port after each powerOffProbeInterval sleep, at least once even when
// powerOffProbeCount is zero or negative; any result other than open counts as off. For example,
// with a count of 3 and the port still open, probes 1 to 3 each log a warning and the third one
// throws.
void VuvaPowerAndBattery::confirmTurnedOff(VuvaSessionLock& lock, const std::string& host, Date overall,
                                           const std::stop_token& stop) {
    auto& session = session_;
    const auto& settings = session.settings();
    const std::int64_t limit = std::max<std::int64_t>(settings.powerOffProbeCount, 1);
    const std::string address = host + ":" + std::to_string(settings.sshPort);
    for (std::int64_t probe = 1;; ++probe) {
        // The lock is dropped across the sleep and the TCP probe, both of which block, and taken
        // again on every path, including cancellation.
        lock.unlock();
        const bool paused = session.clock_->sleepFor(micros(settings.powerOffProbeInterval), stop);
        if (!paused) {
            lock.lock();
            throw CancellationError();
        }
        const TCPProbeResult result = session.probe_(host, settings.sshPort, settings.probeTimeout);
        lock.lock();
        if (result != TCPProbeResult::open) {
            TAVO_LOG_NOTICE(session.logger(), kPowerOff,
                            session.name() + ": turned off; " + address + " stopped answering (probe " +
                                std::to_string(probe) + "), " + session.since(overall) + " in all");
            return;
        }
        TAVO_LOG_WARNING(session.logger(), kPowerOff,
                         session.name() + ": " + address + " still answers after PowerOff (probe " +
                             std::to_string(probe) + " of " + std::to_string(settings.powerOffProbeCount) + ")");
        if (probe >= limit) {
            static const std::string message =
                "the camera closed the connection after PowerOff but is still answering on the network";
            TAVO_LOG_ERROR(session.logger(), kPowerOff,
                           session.name() + ": power off failed after " + session.since(overall) + ": " + message);
            throw CameraSourceError::vendor(0, message);
        }
    }
}

// Answers at once when a property callback already arrived in this session; otherwise it registers
// a waiter and waits until the deadline. On timeout the handler releases the waiter only if it is
// still the registered one, then resumes it. The answer is read from the counter, not from how the
// wait ended.
bool VuvaPowerAndBattery::awaitProperties(VuvaSessionLock& lock, Seconds timeout) {
    auto& session = session_;
    if (session.propertyCallbacksThisSession_ > 0) return true;
    auto waiter = session.makeWaiter();
    session.propertiesWaiter_ = waiter;
    session.awaitUntil(lock, waiter, session.now() + micros(timeout), [&] {
        TAVO_LOG_DEBUG(session.logger(), "awaitProperties(timeout:)",
                       session.name() + ": no property callback within " + logDescription(timeout));
        if (session.propertiesWaiter_ == waiter) session.releasePropertiesWaiter();
        session.resume(waiter);
    });
    return session.propertyCallbacksThisSession_ > 0;
}

// The same waiting pattern as awaitProperties, applied to the link drop. The link counts as gone
// when there is no box, the connection reports disconnected, or a session failure is recorded, and
// this is checked both before and after the wait.
bool VuvaPowerAndBattery::awaitLinkDropped(VuvaSessionLock& lock, Seconds timeout) {
    auto& session = session_;
    const auto box = session.box_;
    const auto gone = [&] {
        return !box || !box->connection()->isConnected() || session.sessionFailure_.has_value();
    };
    if (gone()) return true;
    auto waiter = session.makeWaiter();
    session.linkDropWaiter_ = waiter;
    session.awaitUntil(lock, waiter, session.now() + micros(timeout), [&] {
        TAVO_LOG_DEBUG(session.logger(), "awaitLinkDropped(timeout:)",
                       session.name() + ": no disconnect callback within " + logDescription(timeout) + " of PowerOff");
        if (session.linkDropWaiter_ == waiter) session.releaseLinkDropWaiter();
        session.resume(waiter);
    });
    return gone();
}

}  // namespace tavo
