// The camera session: state, connecting, SDK events, tear-down, retries,
// listing, downloads, thumbnails, status and power off.
#include "VuvaCameraRemote/VuvaCameraRemoteSource.hpp"

#include "TavoCore/MACAddress.hpp"
#include "TavoRuntime/ApplicationFolders.hpp"
#include "TavoLogging/Duration.hpp"
#include "VuvaCameraRemote/CancellationError.hpp"
#include "VuvaCameraRemote/DZSDKConnection.hpp"
#include "VuvaCameraRemote/DZSDKControlMode.hpp"
#include "VuvaCameraRemote/DZSDKError.hpp"
#include "VuvaCameraRemote/DZSDKLibrary.hpp"
#include "VuvaCameraRemote/VuvaDates.hpp"
#include "VuvaCameraRemote/VuvaEventRelay.hpp"
#include "VuvaCameraRemote/VuvaSDKSupport.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>

namespace tavo {

// A one-shot continuation: resumed once, with a value or an error.
struct VuvaCameraRemoteSource::Waiter {
    bool resumed = false;
    std::exception_ptr error;
    std::string value;
    std::stop_source signal;  // fired on resumption, to wake a clock sleep
};

namespace {

constexpr const char* kCredentialsHint =
    "The camera shows them under MENU \xE2\x86\x92 Network \xE2\x86\x92 Network Option \xE2\x86\x92 Access Authen. Info.";

Microseconds micros(Seconds s) { return std::chrono::duration_cast<Microseconds>(s); }

std::string setText(const std::optional<std::string>& value) {
    return value && !value->empty() ? "set" : "not set";
}

bool isSessionGone(const CameraSourceError& e) {
    const auto c = e.caseOf();
    return c == CameraSourceError::Case::unreachable || c == CameraSourceError::Case::sessionFailed ||
           c == CameraSourceError::Case::notConnected;
}

bool isRejection(const VuvaErrorInfo& info) { return info.symbol == "Contents_RejectRequest" || info.code == 0x8C07; }

std::optional<std::string> macText(const CameraIdentity& identity) {
    if (const auto* mac = identity.hardwareID.getIf<HardwareIdentifier::MacAddress>()) return mac->address.description();
    return std::nullopt;
}

template <class T>
T valueOrThrow(std::optional<T> value, std::optional<DZSDKError>& error) {
    if (value) return std::move(*value);
    if (error) throw *error;
    throw DZSDKBridgeError("The SDK bridge gave no answer");
}

void checkOrThrow(bool ok, std::optional<DZSDKError>& error) {
    if (ok) return;
    if (error) throw *error;
    throw DZSDKBridgeError("The SDK bridge gave no answer");
}

// The rethrown form of a caught error, for the failure lines.
std::string printed(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CameraSourceError& e) {
        return e.printedForm();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

// " (underlying: …)" for a failure that was not already a camera-source error
// (its mapped form alone would hide what really went wrong); empty otherwise.
std::string underlyingSuffix(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CameraSourceError&) {
        return {};
    } catch (...) {
        return " (underlying: " + printed(error) + ")";
    }
}

std::optional<std::uint32_t> parseHandle(std::string_view text) {
    if (text.starts_with('+') || text.starts_with('-')) {
        const bool negative = text.front() == '-';
        text.remove_prefix(1);
        if (negative) {
            std::uint64_t v = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
            if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v != 0) return std::nullopt;
            return 0u;
        }
    }
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Bytes of all regular files directly in `folder`: grows while the SDK
// writes, whatever name it chose for the file.
std::int64_t folderBytes(const std::filesystem::path& folder) {
    std::int64_t total = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code sizeError;
        const auto size = it->is_regular_file(sizeError) ? it->file_size(sizeError) : 0;
        if (!sizeError) total += static_cast<std::int64_t>(size);
    }
    return total;
}

}  // namespace

std::optional<VuvaCameraRemoteSource::PowerOffSessionMode> VuvaCameraRemoteSource::powerOffSessionMode(
    std::string_view raw) {
    if (raw == "remoteTransfer") return PowerOffSessionMode::remoteTransfer;
    if (raw == "remoteControl") return PowerOffSessionMode::remoteControl;
    return std::nullopt;
}

std::string_view VuvaCameraRemoteSource::rawValue(PowerOffSessionMode mode) {
    return mode == PowerOffSessionMode::remoteTransfer ? "remoteTransfer" : "remoteControl";
}

VuvaCameraRemoteSource::VuvaCameraRemoteSource(CameraConfiguration configuration, Settings settings)
    : VuvaCameraRemoteSource(std::move(configuration), settings, Dependencies{}) {}

VuvaCameraRemoteSource::VuvaCameraRemoteSource(CameraConfiguration configuration, Settings settings,
                                               Dependencies dependencies)
    : configuration_(std::move(configuration)),
      capabilities_(CameraSourceCapabilities(0x7D)),
      settings_(settings),
      clock_(dependencies.clock ? std::move(dependencies.clock) : Clock::system()),
      probe_(dependencies.probe ? std::move(dependencies.probe) : TCPReachability::check),
      queue_(dependencies.queue ? dependencies.queue : &SDKCallQueue::shared()) {
    // The download time-out divides by the assumed rate.
    if (settings_.pessimisticBytesPerSecond <= 0) {
        throw CameraSourceError::invalidConfiguration("the assumed transfer rate must be above 0 bytes per second");
    }
    // A limit of nothing would call every transfer stalled at its start.
    if (settings_.stallLimit <= Seconds(0)) {
        throw CameraSourceError::invalidConfiguration("the stall limit must be above 0 seconds");
    }
}

VuvaCameraRemoteSource::~VuvaCameraRemoteSource() {
    // The pump may be the thread that drops the last reference; it ends by itself.
    if (pump_.joinable()) {
        pump_.request_stop();
        pump_.detach();
    }
}

ConnectionState VuvaCameraRemoteSource::connectionState() const {
    std::lock_guard lock(mutex_);
    return connectionState_;
}

std::optional<CameraEndpoint> VuvaCameraRemoteSource::endpoint() const {
    std::lock_guard lock(mutex_);
    return endpoint_;
}
std::optional<std::string> VuvaCameraRemoteSource::presentedFingerprint() const {
    std::lock_guard lock(mutex_);
    return presentedFingerprint_;
}
std::optional<CameraSourceError> VuvaCameraRemoteSource::sessionFailure() const {
    std::lock_guard lock(mutex_);
    return sessionFailure_;
}
std::int64_t VuvaCameraRemoteSource::propertyCallbacksThisSession() const {
    std::lock_guard lock(mutex_);
    return propertyCallbacksThisSession_;
}
std::size_t VuvaCameraRemoteSource::pendingTransferCount() const {
    std::lock_guard lock(mutex_);
    return pendingTransfers_.size();
}
bool VuvaCameraRemoteSource::holdsConnection() const {
    std::lock_guard lock(mutex_);
    return box_ != nullptr;
}

std::string VuvaCameraRemoteSource::since(Date start) const { return logDescription(now() - start); }

void VuvaCameraRemoteSource::setState(ConnectionState state) {
    if (state == connectionState_) return;
    TAVO_LOG_NOTICE(logger(), "connectionState",
                    N() + ": " + std::string(caseName(connectionState_)) + " \xE2\x86\x92 " + std::string(caseName(state)));
    connectionState_ = state;
}

std::shared_ptr<ConnectionBox> VuvaCameraRemoteSource::requireConnection() const {
    return requireConnection(N(), sessionFailure_, box_, connectionState_);
}

// --- Waiters

VuvaCameraRemoteSource::WaiterPtr VuvaCameraRemoteSource::makeWaiter() { return std::make_shared<Waiter>(); }

void VuvaCameraRemoteSource::resume(const WaiterPtr& waiter, std::exception_ptr error, std::string value) {
    if (!waiter || waiter->resumed) return;
    waiter->resumed = true;
    waiter->error = std::move(error);
    waiter->value = std::move(value);
    waiter->signal.request_stop();
    changed_.notify_all();
}

VuvaCameraRemoteSource::WaitEnd VuvaCameraRemoteSource::sleepOn(Lock& lock, const WaiterPtr& waiter, Date deadline,
                                                                const std::stop_token& stop) {
    if (waiter->resumed) return WaitEnd::resumed;
    if (stop.stop_requested()) return WaitEnd::cancelled;
    std::stop_source wake;
    std::stop_callback onResume(waiter->signal.get_token(), [&wake] { wake.request_stop(); });
    std::stop_callback onStop(stop, [&wake] { wake.request_stop(); });
    lock.unlock();
    const bool reached = clock_->sleepUntil(deadline, wake.get_token());
    lock.lock();
    if (waiter->resumed) return WaitEnd::resumed;
    if (stop.stop_requested()) return WaitEnd::cancelled;
    return reached ? WaitEnd::timedOut : WaitEnd::resumed;
}

void VuvaCameraRemoteSource::releasePropertiesWaiter() { resume(std::exchange(propertiesWaiter_, nullptr)); }
void VuvaCameraRemoteSource::releaseLinkDropWaiter() { resume(std::exchange(linkDropWaiter_, nullptr)); }
void VuvaCameraRemoteSource::releasePendingDisconnect() { resume(std::exchange(pendingDisconnect_, nullptr)); }

void VuvaCameraRemoteSource::releaseTransferWaiters() {
    if (!pendingTransfers_.empty()) return;
    for (const auto& waiter : std::exchange(transferWaiters_, {})) resume(waiter);
}

void VuvaCameraRemoteSource::awaitNoTransfer(Lock& lock, const std::string& what) {
    if (pendingTransfers_.empty()) return;
    TAVO_LOG_DEBUG(logger(), "awaitNoTransfer(for:)",
                   N() + ": " + what + " waits for " + std::to_string(pendingTransfers_.size()) +
                       " transfer(s) to finish; the camera would reject it meanwhile");
    auto waiter = makeWaiter();
    transferWaiters_.push_back(waiter);
    changed_.wait(lock, [&] { return waiter->resumed; });
}

// --- The SDK queue

template <class F>
auto VuvaCameraRemoteSource::onQueue(Lock& lock, F&& function) {
    lock.unlock();
    struct Relock {
        Lock& lock;
        ~Relock() { lock.lock(); }
    } relock{lock};
    return queue_->run(std::forward<F>(function));
}

template <class F>
auto VuvaCameraRemoteSource::retryingRejects(Lock& lock, const std::string& what, F&& function,
                                             const std::stop_token& stop) {
    static constexpr std::array<double, 8> pauses{0.1, 0.2, 0.4, 0.8, 1.6, 3.2, 5, 5};
    std::int64_t rejected = 0;
    for (;;) {
        if (stop.stop_requested()) throw CancellationError();
        if (sessionFailure_) throw *sessionFailure_;
        try {
            return onQueue(lock, function);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            const VuvaErrorInfo info = VuvaErrorInfo::from(error);
            const CameraSourceError mapped = mapError(error, endpoint_);
            if (isSessionGone(mapped)) {
                invalidateSession(mapped);
                throw mapped;
            }
            if (!isRejection(info) || rejected > 7) throw;
            const Seconds pause{pauses[static_cast<std::size_t>(rejected)]};
            TAVO_LOG_WARNING(logger(), "retryingRejects(_:_:)",
                             N() + ": the camera rejected " + what + " (try " + std::to_string(rejected + 1) +
                                 " of 9); asking again in " + logDescription(pause));
            lock.unlock();
            const bool slept = clock_->sleepFor(micros(pause), stop);
            lock.lock();
            if (!slept) throw CancellationError();
            ++rejected;
        }
    }
}

// --- Connecting

std::shared_ptr<ConnectionBox> VuvaCameraRemoteSource::openConnection(Lock& lock, const std::string& model,
                                                                      const std::string& host,
                                                                      const std::optional<std::string>& mac) {
    SDKCallQueue* queue = queue_;
    auto box = onQueue(lock, [&model, &host, &mac, queue] {
        std::optional<DZSDKError> error;
        auto connection = DZSDKConnection::make(model, host, mac, true, &error, *queue);
        if (!connection) throw error.value_or(DZSDKBridgeError("The camera object could not be made"));
        return std::make_shared<ConnectionBox>(std::move(connection));
    });
    auto relay = std::make_shared<VuvaEventRelay>();
    box->connection()->setDelegate(relay);
    box_ = box;
    relay_ = relay;
    startEventPump(relay);
    return box;
}

void VuvaCameraRemoteSource::connect(const CameraEndpoint& to, std::stop_token stop) {
    Lock lock(mutex_);
    if (connectionState_ != ConnectionState::disconnected || box_) {
        TAVO_LOG_WARNING(logger(), "connect(to:)",
                         N() + ": connect refused, already " + std::string(caseName(connectionState_)));
        throw CameraSourceError::alreadyConnected();
    }
    const auto* network = to.getIf<CameraEndpoint::Network>();
    if (!network) {
        TAVO_LOG_ERROR(logger(), "connect(to:)", N() + ": connect refused, " + to.description() + " is not a network endpoint");
        throw CameraSourceError::invalidConfiguration("Vuva Ziroro Raruze ZUD sources need a network endpoint");
    }
    const std::string host = network->host;
    const CameraIdentity identity = configuration_.identity;
    const CameraCredentials credentials = configuration_.credentials;
    const std::optional<std::string> mac = macText(identity);
    TAVO_LOG_INFO(logger(), "connect(to:)",
                  N() + ": connecting to " + host + " (" + identity.ledgerKey() + "), username " +
                      setText(credentials.username) + ", password " + setText(credentials.password) +
                      ", trusted fingerprint " + (credentials.trustedHostFingerprint ? "set" : "not set"));
    const Date connectStart = now();
    setState(ConnectionState::connecting);
    endpoint_ = to;
    Date phase = now();
    const auto port = std::to_string(settings_.sshPort);

    try {
        onQueue(lock, [] {
            std::optional<DZSDKError> error;
            checkOrThrow(DZSDKLibrary::startReturningError(&error), error);
        });
        TAVO_LOG_INFO(logger(), "connect(to:)", N() + ": SDK ready in " + since(phase));
        phase = now();

        lock.unlock();
        const TCPProbeResult probed = probe_(host, settings_.sshPort, settings_.probeTimeout);
        lock.lock();
        if (probed != TCPProbeResult::open) {
            TAVO_LOG_ERROR(logger(), "connect(to:)",
                           N() + ": nothing answered on " + host + ":" + port + " within " +
                               logDescription(settings_.probeTimeout) + "; not involving the SDK");
            throw CameraSourceError::unreachable(
                to, "nothing answered on TCP port " + port + "; the camera is off, asleep, or PC Remote is disabled");
        }
        TAVO_LOG_INFO(logger(), "connect(to:)", N() + ": " + host + ":" + port + " answered in " + since(phase));
        phase = now();

        auto box = openConnection(lock, identity.model, host, mac);
        sessionMode_ = DZSDKControlModeContentsTransfer;
        TAVO_LOG_INFO(logger(), "connect(to:)",
                      N() + ": SDK camera object built for " + identity.model + " at " + host + " in " + since(phase));
        phase = now();

        const std::string presented = onQueue(lock, [box] {
            std::optional<DZSDKError> error;
            return valueOrThrow(box->connection()->fetchHostFingerprintReturningError(&error), error);
        });
        presentedFingerprint_ = presented;
        TAVO_LOG_INFO(logger(), "connect(to:)", N() + ": host fingerprint fetched in " + since(phase));
        try {
            verifyHostFingerprint(N(), credentials.trustedHostFingerprint, presented);
        } catch (const CameraSourceError& refusal) {
            if (refusal.caseOf() == CameraSourceError::Case::untrustedHost) {
                TAVO_LOG_WARNING(logger(), "connect(to:)",
                                 N() + ": no trusted fingerprint yet; the camera must be trusted before it can connect");
            } else {
                TAVO_LOG_ERROR(logger(), "connect(to:)",
                               N() + ": host fingerprint mismatched the trusted one; refusing to connect");
            }
            throw;
        }
        if (setText(credentials.username) != "set" || setText(credentials.password) != "set") {
            TAVO_LOG_ERROR(logger(), "connect(to:)",
                           N() + ": connect refused, username " + setText(credentials.username) + " and password " +
                               setText(credentials.password) + "; the SDK needs both");
            throw CameraSourceError::credentialsRequired(kCredentialsHint);
        }

        phase = now();
        awaitConnected(lock, box, DZSDKControlModeContentsTransfer, true, credentials.username, credentials.password,
                       presented);
        TAVO_LOG_INFO(logger(), "connect(to:)", N() + ": SDK reported connected in " + since(phase));
        phase = now();

        awaitContentsTransferReady(lock, box, stop);
        TAVO_LOG_INFO(logger(), "connect(to:)", N() + ": contents transfer mode ready in " + since(phase));

        const std::uint32_t megabytes = settings_.partialBufferMegabytes;
        try {
            onQueue(lock, [box, megabytes] {
                std::optional<DZSDKError> error;
                checkOrThrow(box->connection()->setPartialTransferBufferMegabytes(megabytes, &error), error);
            });
        } catch (...) {
            TAVO_LOG_WARNING(logger(), "connect(to:)",
                             N() + ": could not set the " + std::to_string(megabytes) +
                                 " MB transfer chunk size, keeping the SDK default: " +
                                 VuvaErrorInfo::from(std::current_exception()).description());
        }
        if (sessionFailure_) throw *sessionFailure_;
        setState(ConnectionState::connected);
        TAVO_LOG_NOTICE(logger(), "connect(to:)", N() + ": connected to " + host + " in " + since(connectStart));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        const CameraSourceError mapped = mapError(error, to);
        const std::string suffix = underlyingSuffix(error);
        TAVO_LOG_ERROR(logger(), "connect(to:)",
                       N() + ": connect to " + host + " failed after " + since(connectStart) + ": " +
                           mapped.description() + " [" + mapped.caseName() + "]" + suffix);
        tearDown(lock);
        throw mapped;
    }
}

void VuvaCameraRemoteSource::awaitConnected(Lock& lock, const std::shared_ptr<ConnectionBox>& box, std::int64_t mode,
                                            bool reconnecting, const std::optional<std::string>& username,
                                            const std::optional<std::string>& password,
                                            const std::optional<std::string>& fingerprint) {
    static constexpr const char* function = "awaitConnected(box:mode:reconnecting:username:password:fingerprint:)";
    TAVO_LOG_INFO(logger(), function, N() + ": asking the SDK to connect in " + modeName(mode) + " mode");
    auto waiter = makeWaiter();
    pendingConnect_ = waiter;
    // The time-out counts from when the request runs, not from when it was
    // queued behind another camera's call.
    auto runsAt = std::make_shared<std::optional<Date>>();
    std::weak_ptr<VuvaCameraRemoteSource> weak = weak_from_this();
    queue_->post([weak, box, mode, reconnecting, username, password, fingerprint, waiter, runsAt, clock = clock_,
                  name = N()] {
        if (auto self = weak.lock()) {
            std::lock_guard guard(self->mutex_);
            *runsAt = clock->now();
            self->changed_.notify_all();
        }
        std::optional<DZSDKError> error;
        if (box->connection()->connectWithMode(mode, reconnecting, username, password, fingerprint, &error)) return;
        const DZSDKError refusal = error.value_or(DZSDKBridgeError("The connect request was refused"));
        TAVO_LOG_ERROR(logger(), function,
                       name + ": the SDK refused the connect request: " + VuvaErrorInfo::from(refusal).description());
        if (auto self = weak.lock()) {
            std::lock_guard guard(self->mutex_);
            if (self->pendingConnect_ == waiter) {
                self->pendingConnect_ = nullptr;
                self->resume(waiter, std::make_exception_ptr(refusal));
            }
        }
    });
    changed_.wait(lock, [&] { return waiter->resumed || runsAt->has_value(); });
    while (!waiter->resumed) {
        if (sleepOn(lock, waiter, **runsAt + micros(settings_.connectTimeout), {}) != WaitEnd::timedOut) continue;
        TAVO_LOG_ERROR(logger(), function,
                       N() + ": the camera did not accept the connection within " +
                           logDescription(settings_.connectTimeout));
        if (pendingConnect_ == waiter) {
            pendingConnect_ = nullptr;
            resume(waiter, std::make_exception_ptr(CameraSourceError::timeout("the camera to accept the connection")));
        }
    }
    if (waiter->error) std::rethrow_exception(waiter->error);
}

void VuvaCameraRemoteSource::awaitContentsTransferReady(Lock& lock, const std::shared_ptr<ConnectionBox>& box,
                                                        const std::stop_token& stop) {
    static constexpr const char* function = "awaitContentsTransferReady(box:)";
    const Date deadline = now() + micros(settings_.readyTimeout);
    for (std::int64_t poll = 1;; ++poll) {
        const bool on = onQueue(lock, [box] {
            std::optional<DZSDKError> error;
            return valueOrThrow(box->connection()->readContentsTransferEnabledReturningError(&error), error);
        });
        if (on) {
            TAVO_LOG_DEBUG(logger(), function,
                           N() + ": contents transfer status on after " + std::to_string(poll) + " poll(s)");
            return;
        }
        TAVO_LOG_DEBUG(logger(), function,
                       N() + ": contents transfer status still off (poll " + std::to_string(poll) + ")");
        if (now() >= deadline) {
            TAVO_LOG_ERROR(logger(), function,
                           N() + ": the camera did not enter contents transfer mode within " +
                               logDescription(settings_.readyTimeout) + " (" + std::to_string(poll) + " polls)");
            throw CameraSourceError::timeout("the camera to enter contents transfer mode");
        }
        lock.unlock();
        const bool slept = clock_->sleepFor(std::chrono::milliseconds(300), stop);
        lock.lock();
        if (!slept) throw CancellationError();
    }
}

// --- SDK events

void VuvaCameraRemoteSource::startEventPump(std::shared_ptr<VuvaEventRelay> relay) {
    if (pump_.joinable()) pump_.detach();
    std::weak_ptr<VuvaCameraRemoteSource> weak = weak_from_this();
    pump_ = std::jthread([weak, relay = std::move(relay)](std::stop_token stop) {
        while (auto event = relay->stream().next(stop)) {
            auto self = weak.lock();
            if (!self) return;
            self->dispatch(*event, stop);
        }
    });
}

void VuvaCameraRemoteSource::dispatch(const VuvaEvent& event, const std::stop_token& pumpStop) {
    std::lock_guard lock(mutex_);
    // A torn-down connection's events stay unhandled.
    if (pumpStop.stop_requested()) return;
    handle(event);
}

void VuvaCameraRemoteSource::handle(const VuvaEvent& event) {
    static constexpr const char* function = "handle(_:)";
    const std::string state(caseName(connectionState_));
    const std::string pending = std::to_string(pendingTransfers_.size());
    if (event.getIf<VuvaEvent::Connected>()) {
        if (pendingConnect_) {
            TAVO_LOG_INFO(logger(), function, N() + ": SDK connected callback; completing the connect");
            resume(std::exchange(pendingConnect_, nullptr));
            if (connectionState_ == ConnectionState::reconnecting) setState(ConnectionState::connected);
        } else if (connectionState_ == ConnectionState::reconnecting) {
            TAVO_LOG_NOTICE(logger(), function, N() + ": SDK connected callback while reconnecting; back to connected");
            setState(ConnectionState::connected);
        } else {
            TAVO_LOG_WARNING(logger(), function,
                             N() + ": SDK connected callback with no connect pending while " + state + "; ignored");
        }
    } else if (const auto* down = event.getIf<VuvaEvent::Disconnected>()) {
        if (!down->error) {
            TAVO_LOG_NOTICE(logger(), function, N() + ": SDK disconnected cleanly while " + state);
            // A connect still waiting hears that the camera closed it; a link
            // that was up was lost.
            linkLoss(pendingConnect_ ? CameraSourceError::unreachable(endpoint_.value_or(CameraEndpoint::network("?")),
                                                                      "the camera closed the connection")
                                     : connectionLost(endpoint_));
        } else {
            // A connect still waiting hears why it failed; a link that was up
            // was lost, whatever code came with the loss.
            const CameraSourceError e = pendingConnect_ ? mapSDKError(*down->error, endpoint_) : connectionLost(endpoint_);
            TAVO_LOG_WARNING(logger(), function,
                             N() + ": SDK disconnected with " + down->error->description() + " while " + state +
                                 " \xE2\x86\x92 " + e.printedForm());
            linkLoss(e);
        }
    } else if (const auto* failed = event.getIf<VuvaEvent::Failed>()) {
        const CameraSourceError e = mapSDKError(failed->error, endpoint_);
        if (pendingConnect_) {
            TAVO_LOG_ERROR(logger(), function,
                           N() + ": SDK error during connect: " + failed->error.description() + " \xE2\x86\x92 " +
                               e.printedForm());
            resume(std::exchange(pendingConnect_, nullptr), std::make_exception_ptr(e));
            return;
        }
        TAVO_LOG_ERROR(logger(), function,
                       N() + ": SDK error while " + state + " with " + pending + " transfer(s) pending: " +
                           failed->error.description() + " \xE2\x86\x92 " + e.printedForm());
        // In contents transfer an error callback means the core's worker or
        // transfer thread has ended: no later pull would ever complete.
        if (isSessionGone(e) || sessionMode_ == DZSDKControlModeContentsTransfer) {
            invalidateSession(e);
        } else {
            failAllTransfers(e);
        }
    } else if (const auto* warning = event.getIf<VuvaEvent::Warning>()) {
        const std::string& symbol = warning->error.symbol;
        const std::string d = warning->error.description();
        if (symbol == "NetworkErrorOccurred") {
            if (connectionState_ == ConnectionState::connecting || connectionState_ == ConnectionState::connected ||
                connectionState_ == ConnectionState::reconnecting) {
                invalidateSession(connectionLost(endpoint_));
            } else {
                TAVO_LOG_DEBUG(logger(), function,
                               N() + ": network warning while " + state + "; no active session to invalidate");
            }
        } else if (symbol == "Connect_Reconnecting") {
            TAVO_LOG_WARNING(logger(), function, N() + ": the SDK is reconnecting (transport dropped)");
            if (connectionState_ == ConnectionState::connected) setState(ConnectionState::reconnecting);
        } else if (symbol == "Connect_Reconnected") {
            TAVO_LOG_NOTICE(logger(), function, N() + ": the SDK reconnected");
            if (connectionState_ == ConnectionState::reconnecting) setState(ConnectionState::connected);
        } else if (symbol.starts_with("ContentsTransferMode_")) {
            TAVO_LOG_ERROR(logger(), function,
                           N() + ": contents transfer warning " + d + "; failing " + pending + " pending transfer(s)");
            failAllTransfers(CameraSourceError::vendor(warning->error.code, warning->error.message));
        } else {
            TAVO_LOG_INFO(logger(), function, N() + ": SDK warning " + d + "; no action");
        }
    } else if (event.getIf<VuvaEvent::ContentsTransferStatusChanged>()) {
        TAVO_LOG_DEBUG(logger(), function, N() + ": contents transfer status changed on the camera");
    } else if (const auto* changed = event.getIf<VuvaEvent::PropertiesChanged>()) {
        ++propertyCallbacksThisSession_;
        TAVO_LOG_DEBUG(logger(), function,
                       N() + ": property callback " + std::to_string(propertyCallbacksThisSession_) +
                           " of this session with " + std::to_string(changed->count) + " code(s)");
        releasePropertiesWaiter();
    } else if (const auto* started = event.getIf<VuvaEvent::TransferStarted>()) {
        const std::string h = std::to_string(started->handle);
        if (auto it = pendingTransfers_.find(started->handle); it != pendingTransfers_.end()) {
            TAVO_LOG_DEBUG(logger(), function,
                           N() + ": the camera started sending " + it->second.filename + " (handle " + h + ") after " +
                               since(it->second.startedAt));
        } else {
            TAVO_LOG_WARNING(logger(), function, N() + ": transfer started for handle " + h + " with no download pending");
        }
    } else if (const auto* finished = event.getIf<VuvaEvent::TransferFinished>()) {
        const std::string h = std::to_string(finished->handle);
        auto it = pendingTransfers_.find(finished->handle);
        if (it == pendingTransfers_.end()) {
            TAVO_LOG_WARNING(logger(), function,
                             N() + ": transfer finished for handle " + h + " at " + finished->path +
                                 " with no download pending; ignored");
            return;
        }
        TAVO_LOG_INFO(logger(), function,
                      N() + ": the camera finished sending " + it->second.filename + " (handle " + h + ") to " +
                          finished->path + " after " + since(it->second.startedAt));
        const PendingTransfer record = std::move(it->second);
        pendingTransfers_.erase(it);
        resume(record.continuation, nullptr, finished->path);
        releaseTransferWaiters();
    } else if (const auto* failedTransfer = event.getIf<VuvaEvent::TransferFailed>()) {
        const std::string h = std::to_string(failedTransfer->handle);
        const std::string d = failedTransfer->error.description();
        auto it = pendingTransfers_.find(failedTransfer->handle);
        if (it == pendingTransfers_.end()) {
            TAVO_LOG_WARNING(logger(), function,
                             N() + ": transfer failed for handle " + h + " with no download pending (" + d + "); ignored");
            return;
        }
        TAVO_LOG_ERROR(logger(), function,
                       N() + ": the camera failed sending " + it->second.filename + " (handle " + h + ") after " +
                           since(it->second.startedAt) + ": " + d);
        const PendingTransfer record = std::move(it->second);
        pendingTransfers_.erase(it);
        resume(record.continuation, std::make_exception_ptr(CameraSourceError::transferFailed(
                                        record.filename, failedTransfer->error.message)));
        releaseTransferWaiters();
    }
}

void VuvaCameraRemoteSource::linkLoss(const CameraSourceError& error) {
    if (pendingConnect_) resume(std::exchange(pendingConnect_, nullptr), std::make_exception_ptr(error));
    // The downloads under way hear the same loss as everyone else.
    failAllTransfers(error);
    setState(ConnectionState::disconnected);
    releasePendingDisconnect();
    releaseLinkDropWaiter();
}

// --- Ending a session

void VuvaCameraRemoteSource::disconnect() {
    Lock lock(mutex_);
    if (!box_) {
        TAVO_LOG_DEBUG(logger(), "disconnect()", N() + ": disconnect with no session; nothing to do");
        setState(ConnectionState::disconnected);
        return;
    }
    TAVO_LOG_INFO(logger(), "disconnect()", N() + ": disconnecting");
    const Date start = now();
    setState(ConnectionState::disconnecting);
    tearDown(lock);
    TAVO_LOG_INFO(logger(), "disconnect()", N() + ": disconnected in " + since(start));
}

void VuvaCameraRemoteSource::tearDown(Lock& lock) {
    static constexpr const char* function = "tearDown()";
    if (tearDownInFlight_) {
        // Share the tear-down in flight rather than lose its waiter.
        TAVO_LOG_DEBUG(logger(), function, N() + ": a tear-down is already in flight; waiting for it");
        changed_.wait(lock, [&] { return !tearDownInFlight_; });
        return;
    }
    TAVO_LOG_DEBUG(logger(), function,
                   N() + ": tearing down the session (" + std::to_string(pendingTransfers_.size()) +
                       " transfer(s) pending, connect " + (pendingConnect_ ? "still" : "not") + " pending)");
    failAllTransfers(CameraSourceError::notConnected());
    if (pendingConnect_) {
        resume(std::exchange(pendingConnect_, nullptr), std::make_exception_ptr(CameraSourceError::notConnected()));
    }
    releaseLinkDropWaiter();
    releasePropertiesWaiter();

    const std::shared_ptr<ConnectionBox> box = box_;
    if (box && box->connection()->isConnected()) {
        tearDownInFlight_ = true;
        const Date start = now();
        auto waiter = makeWaiter();
        pendingDisconnect_ = waiter;
        auto runsAt = std::make_shared<std::optional<Date>>();
        std::weak_ptr<VuvaCameraRemoteSource> weak = weak_from_this();
        queue_->post([weak, box, runsAt, clock = clock_] {
            if (auto self = weak.lock()) {
                std::lock_guard guard(self->mutex_);
                *runsAt = clock->now();
                self->changed_.notify_all();
            }
            box->connection()->disconnect();
        });
        changed_.wait(lock, [&] { return waiter->resumed || runsAt->has_value(); });
        while (!waiter->resumed) {
            if (sleepOn(lock, waiter, **runsAt + micros(settings_.disconnectTimeout), {}) != WaitEnd::timedOut) continue;
            TAVO_LOG_WARNING(logger(), function,
                             N() + ": the SDK did not confirm the disconnect within " +
                                 logDescription(settings_.disconnectTimeout) + "; releasing the session anyway");
            releasePendingDisconnect();
            resume(waiter);
        }
        TAVO_LOG_INFO(logger(), function, N() + ": SDK session closed in " + since(start));
    } else if (box) {
        TAVO_LOG_DEBUG(logger(), function, N() + ": the SDK session was never connected; releasing without a disconnect");
    }

    if (pump_.joinable()) {
        pump_.request_stop();
        pump_.detach();
    }
    if (relay_) relay_->continuation().finish();
    relay_.reset();
    box_.reset();
    endpoint_.reset();
    sessionFailure_.reset();
    presentedFingerprint_.reset();
    propertyCallbacksThisSession_ = 0;
    sessionMode_ = -1;
    setState(ConnectionState::disconnected);
    if (tearDownInFlight_) {
        tearDownInFlight_ = false;
        changed_.notify_all();
    }
}

void VuvaCameraRemoteSource::invalidateSession(const CameraSourceError& error) {
    releaseLinkDropWaiter();
    if (sessionFailure_) return;
    TAVO_LOG_ERROR(logger(), "invalidateSession(with:)",
                   N() + ": invalidating the camera session with " + std::to_string(pendingTransfers_.size()) +
                       " transfer(s) pending: " + error.description());
    sessionFailure_ = error;
    setState(ConnectionState::disconnected);
    if (pendingConnect_) resume(std::exchange(pendingConnect_, nullptr), std::make_exception_ptr(error));
    failAllTransfers(error);
}

void VuvaCameraRemoteSource::failTransfer(std::uint32_t handle, const std::exception_ptr& error) {
    auto it = pendingTransfers_.find(handle);
    if (it == pendingTransfers_.end()) {
        TAVO_LOG_DEBUG(logger(), "failTransfer(_:with:)",
                       N() + ": no transfer pending for handle " + std::to_string(handle) + " to fail (" +
                           printed(error) + "); it already ended");
        return;
    }
    const PendingTransfer record = std::move(it->second);
    pendingTransfers_.erase(it);
    const CameraSourceError mapped = mapError(error, endpoint_);
    TAVO_LOG_WARNING(logger(), "failTransfer(_:with:)",
                     N() + ": failing the transfer of " + record.filename + " (handle " + std::to_string(handle) +
                         ") after " + since(record.startedAt) + ": " + mapped.printedForm());
    resume(record.continuation, std::make_exception_ptr(mapped));
    releaseTransferWaiters();
}

void VuvaCameraRemoteSource::failAllTransfers(const CameraSourceError& error) {
    auto records = std::exchange(pendingTransfers_, {});
    if (records.empty()) return;
    std::string names;
    for (const auto& [handle, record] : records) names += (names.empty() ? "" : ", ") + record.filename;
    TAVO_LOG_WARNING(logger(), "failAllTransfers(with:)",
                     N() + ": failing " + std::to_string(records.size()) + " pending transfer(s) (" + names +
                         "): " + error.printedForm());
    for (const auto& [handle, record] : records) resume(record.continuation, std::make_exception_ptr(error));
    releaseTransferWaiters();
}

// --- Card listing

std::vector<AssetGroup> VuvaCameraRemoteSource::assetGroups(std::stop_token stop) { return listGroups(nullptr, stop); }

std::vector<AssetGroup> VuvaCameraRemoteSource::assetGroups(const ListingProgressObserver& progress,
                                                            std::stop_token stop) {
    return listGroups(progress ? &progress : nullptr, stop);
}

std::vector<AssetGroup> VuvaCameraRemoteSource::listGroups(const ListingProgressObserver* progress,
                                                           const std::stop_token& stop) {
    static constexpr const char* function = "assetGroups(progress:)";
    Lock lock(mutex_);
    const auto box = requireConnection();
    TAVO_LOG_INFO(logger(), function, N() + ": listing date folders");
    awaitNoTransfer(lock, "the date folder list");
    const Date start = now();
    std::vector<DZSDKFolder> folders;
    try {
        folders = retryingRejects(
            lock, "the date folder list",
            [box] {
                std::optional<DZSDKError> error;
                return valueOrThrow(box->connection()->dateFoldersReturningError(&error), error);
            },
            stop);
    } catch (...) {
        TAVO_LOG_ERROR(logger(), function,
                       N() + ": listing date folders failed after " + since(start) + ": " +
                           VuvaErrorInfo::from(std::current_exception()).description());
        throw;
    }
    const auto total = static_cast<std::int64_t>(folders.size());
    TAVO_LOG_INFO(logger(), function,
                  N() + ": " + std::to_string(total) + " date folder(s) in " + since(start) + "; counting each");
    if (progress) (*progress)(ListingProgress::groupsFound(total));
    std::vector<AssetGroup> groups;
    std::int64_t items = 0;
    std::int64_t index = 0;
    for (const DZSDKFolder& folder : folders) {
        ++index;
        const std::string handle = std::to_string(folder.handle);
        std::int64_t count = 0;
        try {
            const std::uint32_t folderHandle = folder.handle;
            count = retryingRejects(
                lock, "the item count of " + folder.name,
                [box, folderHandle] {
                    std::optional<DZSDKError> error;
                    return static_cast<std::int64_t>(
                        valueOrThrow(box->connection()->contentHandlesInFolder(folderHandle, &error), error).size());
                },
                stop);
        } catch (...) {
            TAVO_LOG_ERROR(logger(), function,
                           N() + ": counting items in folder " + folder.name + " (handle " + handle + ") failed: " +
                               VuvaErrorInfo::from(std::current_exception()).description());
            throw;
        }
        TAVO_LOG_DEBUG(logger(), function,
                       N() + ": folder " + folder.name + " (handle " + handle + ") holds " + std::to_string(count) +
                           " item(s)");
        items += count;
        groups.push_back(AssetGroup{AssetGroup::ID{handle}, folder.name, dateFromFolderName(folder.name), count});
        if (progress) (*progress)(ListingProgress::groupCounted(folder.name, index, total));
    }
    TAVO_LOG_INFO(logger(), function,
                  N() + ": " + std::to_string(groups.size()) + " date folder(s), " + std::to_string(items) +
                      " item(s), listed in " + since(start));
    return groups;
}

std::vector<std::uint32_t> VuvaCameraRemoteSource::contentHandles(const AssetGroup& in, std::stop_token stop) {
    Lock lock(mutex_);
    const auto box = requireConnection();
    const auto folder = parseHandle(in.id.rawValue);
    if (!folder) {
        TAVO_LOG_ERROR(logger(), "contentHandles(in:)",
                       N() + ": asset group " + in.id.rawValue + " (" + in.name + ") is not a Vuva folder handle");
        throw CameraSourceError::invalidConfiguration("asset group " + in.id.rawValue + " is not a Vuva folder handle");
    }
    awaitNoTransfer(lock, "the listing of " + in.name);
    const Date start = now();
    const std::uint32_t folderHandle = *folder;
    auto handles = retryingRejects(
        lock, "the listing of " + in.name,
        [box, folderHandle] {
            std::optional<DZSDKError> error;
            return valueOrThrow(box->connection()->contentHandlesInFolder(folderHandle, &error), error);
        },
        stop);
    TAVO_LOG_DEBUG(logger(), "contentHandles(in:)",
                   N() + ": " + std::to_string(handles.size()) + " handle(s) in " + in.name + " (folder " +
                       std::to_string(folderHandle) + ") in " + since(start));
    return handles;
}

CameraAsset VuvaCameraRemoteSource::describeContent(std::uint32_t handle, const AssetGroup& group,
                                                    std::stop_token stop) {
    Lock lock(mutex_);
    const auto box = requireConnection();
    const std::string h = std::to_string(handle);
    awaitNoTransfer(lock, "the details of item " + h);
    DZSDKContent content;
    try {
        content = retryingRejects(
            lock, "the details of item " + h + " in " + group.name,
            [box, handle] {
                std::optional<DZSDKError> error;
                return valueOrThrow(box->connection()->contentDetailsForHandle(handle, &error), error);
            },
            stop);
    } catch (...) {
        TAVO_LOG_ERROR(logger(), "describeContent(handle:group:)",
                       N() + ": details for handle " + h + " in " + group.name + " failed: " +
                           VuvaErrorInfo::from(std::current_exception()).description());
        throw;
    }
    std::optional<PixelSize> pixels;
    if (content.pixelWidth > 0 && content.pixelHeight > 0) pixels = PixelSize{content.pixelWidth, content.pixelHeight};
    return CameraAsset(CameraAsset::ID{h}, group.id, content.fileName, static_cast<std::int64_t>(content.byteCount),
                       dateFromCompact(content.dateString), pixels);
}

AsyncStream<CameraAsset> VuvaCameraRemoteSource::assets(const AssetGroup& in, AssetOrder order) {
    auto [stream, continuation] = AsyncStream<CameraAsset>::makeStream();
    // The listing runs on a thread of its own and holds the session; the
    // consumer letting go of the stream cancels it. It reads from the camera
    // only when the consumer asks for the next item, so a consumer that stops
    // early has cost no more camera requests than the items it took.
    auto cancel = std::make_shared<std::stop_source>();
    continuation.onTermination([cancel](StreamTermination) { cancel->request_stop(); });
    std::thread([self = shared_from_this(), group = in, order, continuation, cancel] {
        const std::stop_token stop = cancel->get_token();
        const std::string& name = self->N();
        const Date started = self->now();
        std::int64_t described = 0, unreadable = 0, consecutive = 0;
        std::exception_ptr failure;
        try {
            if (!continuation.awaitDemand()) return;
            auto handles = self->contentHandles(group, stop);
            if (order == AssetOrder::newestFirst) std::reverse(handles.begin(), handles.end());
            TAVO_LOG_INFO(logger(), "next()",
                          name + ": describing " + std::to_string(handles.size()) + " item(s) in " + group.name + ", " +
                              (order == AssetOrder::newestFirst ? "newest first" : "oldest first") + ", one per pull");
            const auto count = static_cast<std::int64_t>(handles.size());
            for (std::int64_t index = 0; index < count;) {
                if (!continuation.awaitDemand()) return;
                if (stop.stop_requested()) throw CancellationError();
                const std::uint32_t handle = handles[static_cast<std::size_t>(index++)];
                try {
                    CameraAsset asset = self->describeContent(handle, group, stop);
                    ++described;
                    consecutive = 0;
                    if (continuation.yield(std::move(asset)) == YieldResult::terminated) return;
                } catch (const CancellationError&) {
                    TAVO_LOG_INFO(logger(), "next()",
                                  name + ": listing " + group.name + " cancelled after " + std::to_string(described) +
                                      " item(s) in " + self->since(started));
                    throw;
                } catch (const CameraSourceError& e) {
                    if (e.caseOf() == CameraSourceError::Case::cancelled) throw CancellationError();
                    if (isSessionGone(e)) throw;
                    ++unreadable;
                    ++consecutive;
                    TAVO_LOG_ERROR(logger(), "next()",
                                   name + ": item " + std::to_string(handle) + " in " + group.name +
                                       " could not be described and is skipped (" + std::to_string(unreadable) +
                                       " so far): " + VuvaErrorInfo::from(std::current_exception()).description());
                } catch (...) {
                    ++unreadable;
                    ++consecutive;
                    TAVO_LOG_ERROR(logger(), "next()",
                                   name + ": item " + std::to_string(handle) + " in " + group.name +
                                       " could not be described and is skipped (" + std::to_string(unreadable) +
                                       " so far): " + VuvaErrorInfo::from(std::current_exception()).description());
                }
                if (consecutive >= 3) {
                    const std::int64_t notTried = count - index;
                    TAVO_LOG_ERROR(logger(), "next()",
                                   name + ": " + std::to_string(consecutive) +
                                       " items in a row could not be described; the camera is not answering listings, "
                                       "giving up on " +
                                       group.name + " after " + std::to_string(described) + " item(s) with " +
                                       std::to_string(notTried) + " not tried");
                    throw CameraSourceError::listingIncomplete(group.name, unreadable, notTried);
                }
            }
            if (unreadable > 0) {
                TAVO_LOG_ERROR(logger(), "next()",
                               name + ": listed " + group.name + " in " + self->since(started) + " with " +
                                   std::to_string(unreadable) + " unreadable item(s) of " + std::to_string(count));
                throw CameraSourceError::listingIncomplete(group.name, unreadable, 0);
            }
            TAVO_LOG_INFO(logger(), "next()",
                          name + ": described " + std::to_string(described) + " item(s) in " + group.name + " in " +
                              self->since(started));
            continuation.finish();
            return;
        } catch (...) {
            failure = std::current_exception();
        }
        // Handed over only after the catch has ended: the failure then belongs to
        // the stream alone, and the reader that rethrows it is its last user.
        continuation.finish(std::move(failure));
    }).detach();
    return std::move(stream);
}

// --- Downloads

std::filesystem::path VuvaCameraRemoteSource::download(const CameraAsset& asset, const std::filesystem::path& into,
                                                       const TransferProgressObserver& progress,
                                                       std::stop_token stop) {
    static constexpr const char* function = "download(_:into:progress:)";
    Lock lock(mutex_);
    const auto box = requireConnection();
    const std::uint32_t handle = contentHandle(asset);
    const std::string& F = asset.filename;
    const std::string H = std::to_string(handle);
    if (pendingTransfers_.count(handle)) {
        // One record per handle: a second waiter would never be resumed.
        TAVO_LOG_WARNING(logger(), function, N() + ": " + F + " (handle " + H + ") is already being downloaded");
        throw CameraSourceError::cameraBusy("a download of " + F + " is already in progress");
    }
    // The staged photo is the user's alone until it is delivered.
    ApplicationFolders::createPrivateFolder(into);
    const std::filesystem::path expected = into / F;
    Seconds timeout = settings_.minimumTransferTimeout;
    if (asset.byteCount && *asset.byteCount > 0) {
        const Seconds derived{static_cast<double>(*asset.byteCount) /
                                  static_cast<double>(settings_.pessimisticBytesPerSecond) +
                              30.0};
        timeout = std::max(derived, settings_.minimumTransferTimeout);
    }
    const Date start = now();
    TAVO_LOG_INFO(logger(), function,
                  N() + ": downloading " + F + " (handle " + H + ", " +
                      (asset.byteCount ? std::to_string(*asset.byteCount) + " bytes" : std::string("unknown size")) +
                      ") into " + into.string() + ", timeout " + logDescription(timeout));

    std::jthread poller;
    if (progress) {
        poller = std::jthread([clock = clock_, name = N(), F, expected, total = asset.byteCount, start,
                               progress](std::stop_token pollStop) {
            TAVO_LOG_DEBUG(logger(), "download(_:into:progress:)", name + ": progress poller started for " + F);
            std::int64_t lastTenth = -1;
            while (!pollStop.stop_requested()) {
                if (const auto size = fileSize(expected)) {
                    if (total && *total > 0) {
                        const auto tenth = static_cast<std::int64_t>(
                            std::min(static_cast<double>(*size) / static_cast<double>(*total), 1.0) * 10);
                        if (tenth > lastTenth) {
                            TAVO_LOG_DEBUG(logger(), "download(_:into:progress:)",
                                           name + ": " + F + " at " + std::to_string(tenth * 10) + "%, " +
                                               std::to_string(*size) + " bytes after " +
                                               logDescription(clock->now() - start));
                            lastTenth = tenth;
                        }
                    }
                    progress(TransferProgress{*size, total});
                }
                clock->sleepFor(std::chrono::milliseconds(250), pollStop);
            }
            TAVO_LOG_DEBUG(logger(), "download(_:into:progress:)", name + ": progress poller stopped for " + F);
        });
    }

    auto waiter = makeWaiter();
    pendingTransfers_[handle] = PendingTransfer{F, start, waiter};
    bool accepted = false;
    try {
        retryingRejects(
            lock, "the pull of " + F,
            [box, handle, into, F] {
                std::optional<DZSDKError> error;
                checkOrThrow(box->connection()->pullOriginalContentWithHandle(handle, into, F, &error), error);
            },
            stop);
        accepted = true;
    } catch (const CancellationError&) {
        TAVO_LOG_INFO(logger(), function, N() + ": download of " + F + " cancelled");
        failTransfer(handle, std::current_exception());
    } catch (...) {
        TAVO_LOG_ERROR(logger(), function,
                       N() + ": the SDK refused the pull of " + F + ": " +
                           VuvaErrorInfo::from(std::current_exception()).description());
        failTransfer(handle, std::current_exception());
    }

    // The core's transfer cannot be withdrawn: after a time-out or a cancel
    // the camera would refuse every later request, so the session ends.
    bool endSession = false;
    if (accepted) {
        const Date runsFrom = now();
        const Date deadline = runsFrom + micros(timeout);
        Date lastGrowth = runsFrom;
        // Liveness is bytes arriving on the link, as the core counts them
        // while a piece comes in; the staging file grows only a whole piece
        // at a time, too seldom on a slow link. Its size still counts, for a
        // core that cannot tell.
        std::int64_t lastBytes = folderBytes(into);
        std::optional<std::uint32_t> lastArrived = bytesArrived(lock, box);
        while (!waiter->resumed) {
            const Date wake = std::min(deadline, lastGrowth + micros(settings_.stallLimit));
            const WaitEnd end = sleepOn(lock, waiter, wake, stop);
            if (end == WaitEnd::resumed) continue;
            if (end == WaitEnd::cancelled) {
                TAVO_LOG_INFO(logger(), function, N() + ": download of " + F + " cancelled");
                failTransfer(handle, std::make_exception_ptr(CancellationError()));
                endSession = true;
                break;
            }
            const Date at = now();
            if (at >= deadline) {
                TAVO_LOG_ERROR(logger(), function, N() + ": transfer of " + F + " timed out after " + logDescription(timeout));
                failTransfer(handle, std::make_exception_ptr(CameraSourceError::timeout("transfer of " + F)));
                endSession = true;
                break;
            }
            const std::int64_t bytes = folderBytes(into);
            const std::optional<std::uint32_t> arrived = bytesArrived(lock, box);
            if (waiter->resumed) continue;
            if (bytes != lastBytes || arrived != lastArrived) {
                lastBytes = bytes;
                lastArrived = arrived;
                lastGrowth = at;
                continue;
            }
            TAVO_LOG_ERROR(logger(), function,
                           N() + ": transfer of " + F + " stalled: nothing arrived for " + logDescription(settings_.stallLimit));
            failTransfer(handle, std::make_exception_ptr(CameraSourceError::timeout("transfer of " + F)));
            endSession = true;
            break;
        }
    }
    const auto stopPoller = [&] {
        if (poller.joinable()) poller.request_stop();
    };
    if (waiter->error) {
        TAVO_LOG_ERROR(logger(), function,
                       N() + ": download of " + F + " failed after " + since(start) + ": " + printed(waiter->error));
        stopPoller();
        if (endSession) tearDown(lock);
        std::rethrow_exception(waiter->error);
    }
    const std::string& saved = waiter->value;
    const std::filesystem::path reported = saved.starts_with('/') ? std::filesystem::path(saved) : into / saved;
    const auto file = acceptedSavedPath(reported.string(), into);
    if (!file) {
        stopPoller();
        throw CameraSourceError::transferFailed(F, "the SDK reported a file outside the staging folder: " + saved);
    }
    const auto size = fileSize(*file);
    if (!size) {
        TAVO_LOG_ERROR(logger(), function,
                       N() + ": the SDK reported " + F + " complete but nothing exists at " + file->string());
        stopPoller();
        throw CameraSourceError::transferFailed(F, "the SDK reported success but no file exists at " + file->string());
    }
    if (asset.byteCount && *asset.byteCount != *size) {
        const std::string reason = "size mismatch: camera reported " + std::to_string(*asset.byteCount) +
                                   " bytes, received " + std::to_string(*size);
        TAVO_LOG_ERROR(logger(), function, N() + ": " + F + " " + reason);
        stopPoller();
        throw CameraSourceError::transferFailed(F, reason);
    }
    const auto elapsed = now() - start;
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const std::string rate =
        seconds <= 0 ? std::string("n/a")
                     : fmt::format("{:.1f} MB/s", static_cast<double>(*size) / seconds / 1048576.0);
    TAVO_LOG_INFO(logger(), function,
                  N() + ": downloaded " + F + ", " + std::to_string(*size) + " bytes in " + logDescription(elapsed) +
                      " (" + rate + ") to " + file->string());
    if (progress) progress(TransferProgress{*size, asset.byteCount ? asset.byteCount : size});
    stopPoller();
    return *file;
}

std::optional<std::uint32_t> VuvaCameraRemoteSource::bytesArrived(Lock& lock, const std::shared_ptr<ConnectionBox>& box) {
    lock.unlock();
    const auto arrived = box->connection()->contentsBytesArrived();
    lock.lock();
    return arrived;
}

// --- Thumbnails and status

ThumbnailImage VuvaCameraRemoteSource::thumbnail(const CameraAsset& asset, std::stop_token stop) {
    static constexpr const char* function = "thumbnail(for:)";
    Lock lock(mutex_);
    const auto box = requireConnection();
    const std::uint32_t handle = contentHandle(asset);
    const std::string& F = asset.filename;
    awaitNoTransfer(lock, "the thumbnail of " + F);
    const Date start = now();
    try {
        auto [bytes, raw] = retryingRejects(
            lock, "the thumbnail of " + F,
            [box, handle] {
                std::optional<DZSDKError> error;
                DZSDKImageFormat format = DZSDKImageFormatUnknown;
                auto data = valueOrThrow(box->connection()->thumbnailForHandle(handle, &format, &error), error);
                return std::pair{std::move(data), format};
            },
            stop);
        const auto format = raw == 1   ? ThumbnailImage::Format::jpeg
                            : raw == 2 ? ThumbnailImage::Format::heif
                                       : ThumbnailImage::Format::unknown;
        const char* formatName = raw == 1 ? "jpeg" : raw == 2 ? "heif" : "unknown";
        TAVO_LOG_DEBUG(logger(), function,
                       N() + ": thumbnail for " + F + ": " + std::to_string(bytes.size()) + " bytes, " + formatName +
                           ", in " + since(start));
        ThumbnailImage image;
        image.data = Bytes(bytes.begin(), bytes.end());
        image.format = format;
        return image;
    } catch (...) {
        TAVO_LOG_ERROR(logger(), function,
                       N() + ": thumbnail for " + F + " (handle " + std::to_string(handle) + ") failed after " +
                           since(start) + ": " + VuvaErrorInfo::from(std::current_exception()).description());
        throw;
    }
}

CameraStatus VuvaCameraRemoteSource::status(std::stop_token stop) {
    Lock lock(mutex_);
    const auto box = requireConnection();
    awaitNoTransfer(lock, "the status read");
    const Date start = now();
    const DZSDKBatteryReading reading = retryingRejects(
        lock, "the status read",
        [box] {
            std::optional<DZSDKError> error;
            return valueOrThrow(box->connection()->readBatteryReturningError(&error), error);
        },
        stop);
    const CameraStatus::Battery level = battery(reading);
    TAVO_LOG_INFO(logger(), "status()",
                  N() + ": battery " + level.description() + " (remain " + std::to_string(reading.percent) +
                      ", level " + fmt::format("{:X}", reading.levelCode) + ") in " + since(start));
    return CameraStatus{level, systemNow()};
}

void VuvaCameraRemoteSource::deleteAssets(const std::vector<CameraAsset>&, std::stop_token) {
    throw CameraSourceError::unsupportedOperation("delete");
}

// --- Power off

bool VuvaCameraRemoteSource::awaitProperties(Lock& lock, Seconds timeout) {
    if (propertyCallbacksThisSession_ > 0) return true;
    auto waiter = makeWaiter();
    propertiesWaiter_ = waiter;
    const Date deadline = now() + micros(timeout);
    while (!waiter->resumed) {
        if (sleepOn(lock, waiter, deadline, {}) != WaitEnd::timedOut) continue;
        TAVO_LOG_DEBUG(logger(), "awaitProperties(timeout:)", N() + ": no property callback within " + logDescription(timeout));
        if (propertiesWaiter_ == waiter) releasePropertiesWaiter();
        resume(waiter);
    }
    return propertyCallbacksThisSession_ > 0;
}

bool VuvaCameraRemoteSource::awaitLinkDropped(Lock& lock, Seconds timeout) {
    const auto box = box_;
    const auto gone = [&] { return !box || !box->connection()->isConnected() || sessionFailure_.has_value(); };
    if (gone()) return true;
    auto waiter = makeWaiter();
    linkDropWaiter_ = waiter;
    const Date deadline = now() + micros(timeout);
    while (!waiter->resumed) {
        if (sleepOn(lock, waiter, deadline, {}) != WaitEnd::timedOut) continue;
        TAVO_LOG_DEBUG(logger(), "awaitLinkDropped(timeout:)",
                       N() + ": no disconnect callback within " + logDescription(timeout) + " of PowerOff");
        if (linkDropWaiter_ == waiter) releaseLinkDropWaiter();
        resume(waiter);
    }
    return gone();
}

void VuvaCameraRemoteSource::powerOff(std::stop_token stop) {
    static constexpr const char* function = "powerOff()";
    Lock lock(mutex_);
    const auto* network = endpoint_ ? endpoint_->getIf<CameraEndpoint::Network>() : nullptr;
    if (!box_ || !network) {
        TAVO_LOG_WARNING(logger(), function,
                         N() + ": power off refused while " + std::string(caseName(connectionState_)) +
                             "; no session to work from");
        throw CameraSourceError::notConnected();
    }
    const CameraCredentials credentials = configuration_.credentials;
    if (!presentedFingerprint_ || setText(credentials.username) != "set" || setText(credentials.password) != "set") {
        TAVO_LOG_ERROR(logger(), function, N() + ": power off refused; the session's host key or credentials are missing");
        throw CameraSourceError::credentialsRequired(kCredentialsHint);
    }
    const CameraEndpoint kept = *endpoint_;
    const std::string host = network->host;
    const std::string fingerprint = *presentedFingerprint_;
    const std::string model = configuration_.identity.model;
    const std::optional<std::string> mac = macText(configuration_.identity);
    const std::int64_t mode = settings_.powerOffMode == PowerOffSessionMode::remoteControl
                                  ? DZSDKControlModeRemoteControl
                                  : DZSDKControlModeRemoteTransfer;
    const std::string modeText = modeName(mode);
    TAVO_LOG_INFO(logger(), function,
                  N() + ": turning the camera off: closing the contents transfer session, then opening a " + modeText +
                      " session for the PowerOff command");
    const Date overall = now();
    tearDown(lock);

    try {
        setState(ConnectionState::connecting);
        endpoint_ = kept;
        Date phase = now();
        const auto box = openConnection(lock, model, host, mac);
        sessionMode_ = mode;
        awaitConnected(lock, box, mode, false, credentials.username, credentials.password, fingerprint);
        if (sessionFailure_) throw *sessionFailure_;
        TAVO_LOG_INFO(logger(), function, N() + ": " + modeText + " session open in " + since(phase));
        phase = now();
        if (awaitProperties(lock, settings_.powerOffReadyTimeout)) {
            TAVO_LOG_INFO(logger(), function,
                          N() + ": the camera's property load arrived " + since(phase) + " after connecting; settling " +
                              logDescription(settings_.powerOffSettle) + " before PowerOff");
        } else {
            TAVO_LOG_WARNING(logger(), function,
                             N() + ": no property callback within " + logDescription(settings_.powerOffReadyTimeout) +
                                 " of connecting; sending PowerOff anyway");
        }
        lock.unlock();
        const bool settled = clock_->sleepFor(micros(settings_.powerOffSettle), stop);
        lock.lock();
        if (!settled) throw CancellationError();
        try {
            const std::string version = onQueue(lock, [box] {
                std::optional<DZSDKError> error;
                return valueOrThrow(box->connection()->readSoftwareVersionReturningError(&error), error);
            });
            TAVO_LOG_INFO(logger(), function, N() + ": camera firmware " + version);
        } catch (...) {
            TAVO_LOG_INFO(logger(), function,
                          N() + ": firmware version not readable in this session: " +
                              VuvaErrorInfo::from(std::current_exception()).description());
        }
        for (int attempt = 1;; ++attempt) {
            phase = now();
            onQueue(lock, [box] {
                std::optional<DZSDKError> error;
                checkOrThrow(box->connection()->sendPowerOffReturningError(&error), error);
            });
            TAVO_LOG_INFO(logger(), function,
                          N() + ": PowerOff queued (try " + std::to_string(attempt) + " of 2) in " + since(phase) +
                              "; waiting up to " + logDescription(settings_.powerOffTimeout) +
                              " for the camera to drop the link");
            phase = now();
            if (awaitLinkDropped(lock, settings_.powerOffTimeout)) {
                const std::string reason =
                    !box->connection()->isConnected()
                        ? std::string("the camera closed the connection")
                        : "the SDK gave the session up (" +
                              (sessionFailure_ ? sessionFailure_->caseName() : std::string("no error")) + ")";
                TAVO_LOG_NOTICE(logger(), function,
                                N() + ": " + reason + " " + since(phase) + " after PowerOff (try " +
                                    std::to_string(attempt) + "); the camera is shutting down");
                tearDown(lock);
                break;
            }
            TAVO_LOG_WARNING(logger(), function,
                             N() + ": the camera kept the connection open for " +
                                 logDescription(settings_.powerOffTimeout) + " after PowerOff (try " +
                                 std::to_string(attempt) + " of 2)");
            if (attempt == 2) throw CameraSourceError::vendor(0, "the camera took the PowerOff command twice and stayed on");
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        const CameraSourceError mapped = mapError(error, kept);
        const std::string suffix = underlyingSuffix(error);
        TAVO_LOG_ERROR(logger(), function,
                       N() + ": power off failed after " + since(overall) + ": " + mapped.description() + " [" +
                           mapped.caseName() + "]" + suffix);
        tearDown(lock);
        throw mapped;
    }

    const std::int64_t limit = std::max<std::int64_t>(settings_.powerOffProbeCount, 1);
    const std::string port = std::to_string(settings_.sshPort);
    for (std::int64_t probe = 1;; ++probe) {
        lock.unlock();
        const bool paused = clock_->sleepFor(micros(settings_.powerOffProbeInterval), stop);
        if (!paused) {
            lock.lock();
            throw CancellationError();
        }
        const TCPProbeResult result = probe_(host, settings_.sshPort, settings_.probeTimeout);
        lock.lock();
        if (result != TCPProbeResult::open) {
            TAVO_LOG_NOTICE(logger(), function,
                            N() + ": turned off; " + host + ":" + port + " stopped answering (probe " +
                                std::to_string(probe) + "), " + since(overall) + " in all");
            return;
        }
        TAVO_LOG_WARNING(logger(), function,
                         N() + ": " + host + ":" + port + " still answers after PowerOff (probe " +
                             std::to_string(probe) + " of " + std::to_string(settings_.powerOffProbeCount) + ")");
        if (probe >= limit) {
            static const std::string message = "the camera closed the connection after PowerOff but is still answering on the network";
            TAVO_LOG_ERROR(logger(), function, N() + ": power off failed after " + since(overall) + ": " + message);
            throw CameraSourceError::vendor(0, message);
        }
    }
}

}  // namespace tavo
