/*
 * Probes local network access by opening one non-blocking TCP connection and feeding each
 * connection event and timer into a Check, which keeps the first outcome it is given. check()
 * resolves the host or the default gateway, starts connect(), then loops. Each pass fires the
 * quiet timer once, then the main timer, and otherwise polls the socket until the nearer deadline.
 * The loop ends as soon as outcome() holds a value and returns it. Two separate mutexes guard the
 * outcome and the denial flag.
 */
#include "NetworkDiscovery/LocalNetworkAccess.hpp"
#include "NetworkDiscovery/PosixHandles.hpp"

#include "NetworkDiscovery/DiscoveryLog.hpp"
#include "Platform/Netlink/DefaultGateway.hpp"
#include "TavoLogging/Duration.hpp"
#include "TavoRuntime/Hasher.hpp"

#include <fmt/format.h>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace tavo {

namespace {

using discovery::FileDescriptor;

constexpr const char* kCheck = "check(host:port:timeout:quietTimeout:)";

// Truncates toward zero for log and reason text: 2.9 s gives 2.
long long wholeSeconds(Seconds duration) { return static_cast<long long>(duration.count()); }

// Errors after which a connection keeps waiting for the network to change,
// as opposed to failing outright.
bool isWaitingError(int error) {
    // A connect error listed here becomes a waiting report, which ends nothing by itself; any
    // other error becomes a failed report.
    return error == EHOSTUNREACH || error == ENETUNREACH || error == ETIMEDOUT || error == EHOSTDOWN || error == ENETDOWN;
}

}  // namespace

std::string LocalNetworkAccessState::description() const {
    switch (caseOf) {
        case Case::granted: return "granted";
        case Case::denied: return "denied";
        case Case::undetermined: return fmt::format("undetermined(reason: \"{}\")", reason);
    }
    // Reached only for a caseOf outside the three enumerators.
    return "undetermined";
}

LocalNetworkAccess::Check::Check(std::string host, std::uint16_t port, Seconds timeout, std::optional<Seconds> quietTimeout)
    : host_(std::move(host)), port_(port), timeout_(timeout), quietTimeout_(quietTimeout), start_(std::chrono::steady_clock::now()) {}

bool LocalNetworkAccess::Check::finish(LocalNetworkAccessState outcome) {
    {
        // Only the first call stores its outcome and logs; later calls return false and leave the
        // outcome unchanged.
        std::lock_guard lock(finishedLock_);
        if (outcome_) return false;
        outcome_ = outcome;
    }
    TAVO_LOG_NOTICE(discovery::localNetworkLogger(), "finish(_:)",
                    fmt::format("Local network check against {}: {} after {}", host_, outcome.description(),
                                logDescription(std::chrono::steady_clock::now() - start_)));
    return true;
}

std::optional<LocalNetworkAccessState> LocalNetworkAccess::Check::outcome() const {
    std::lock_guard lock(finishedLock_);
    return outcome_;
}

bool LocalNetworkAccess::Check::denialSeen() const {
    std::lock_guard lock(denialLock_);
    return denialSeen_;
}

void LocalNetworkAccess::Check::report(ConnectionState state, bool pathDenied, int error, const std::string& errorDescription) {
    const auto& logger = discovery::localNetworkLogger();
    const std::string hp = fmt::format("{}:{}", host_, port_);
    // ECONNREFUSED or ECONNRESET means a device on the LAN answered, so either one counts as
    // granted, whether the state is waiting or failed.
    const bool refusal = error == ECONNREFUSED || error == ECONNRESET;
    switch (state) {
        case ConnectionState::setup:
        case ConnectionState::preparing:
            return;
        case ConnectionState::waiting:
            if (pathDenied) {
                TAVO_LOG_DEBUG(logger, kCheck,
                               hp + " waiting: the path reports local network denied (prompt pending, or declined)");
                // A denial only sets the flag here. It becomes a denied outcome when the main
                // timer fires, and it stops the quiet timer from ending the check early.
                std::lock_guard lock(denialLock_);
                denialSeen_ = true;
                return;
            }
            if (refusal) {
                TAVO_LOG_DEBUG(logger, kCheck, hp + " refused the connection, which proves the LAN is reachable");
                finish(LocalNetworkAccessState::granted());
                return;
            }
            TAVO_LOG_DEBUG(logger, kCheck, hp + " waiting: " + errorDescription);
            return;
        case ConnectionState::failed:
            if (pathDenied) {
                TAVO_LOG_WARNING(logger, kCheck, hp + " failed with local network denied by the path");
                finish(LocalNetworkAccessState::denied());
                return;
            }
            if (refusal) {
                finish(LocalNetworkAccessState::granted());
                return;
            }
            TAVO_LOG_WARNING(logger, kCheck, hp + " failed: " + errorDescription);
            finish(LocalNetworkAccessState::undetermined(errorDescription));
            return;
        case ConnectionState::ready:
            finish(LocalNetworkAccessState::granted());
            return;
        case ConnectionState::cancelled:
            finish(LocalNetworkAccessState::undetermined("cancelled"));
            return;
    }
}

// Ends the check as undetermined only when nothing has answered, no denial was seen and a quiet
// timeout exists; otherwise the check goes on to the main timer.
void LocalNetworkAccess::Check::quietTimerFired() {
    if (outcome() || denialSeen() || !quietTimeout_) return;
    const long long n = wholeSeconds(*quietTimeout_);
    TAVO_LOG_INFO(discovery::localNetworkLogger(), kCheck,
                  fmt::format("{}:{} gave no answer within {} s and the path reported no denial; no prompt is showing, "
                              "so not waiting longer",
                              host_, port_, n));
    finish(LocalNetworkAccessState::undetermined(fmt::format("no answer from {} within {} s", host_, n)));
}

// Always ends a check that is still open: denied if a denial was seen, else undetermined, with the
// whole seconds of the main timeout in the reason.
void LocalNetworkAccess::Check::mainTimerFired() {
    if (outcome()) return;
    const long long n = wholeSeconds(timeout_);
    if (denialSeen()) {
        TAVO_LOG_WARNING(discovery::localNetworkLogger(), kCheck,
                         fmt::format("{}:{} still denied by the path after {} s; treating Local Network as denied", host_,
                                     port_, n));
        finish(LocalNetworkAccessState::denied());
        return;
    }
    TAVO_LOG_WARNING(discovery::localNetworkLogger(), kCheck, fmt::format("{}:{} gave no answer within {} s", host_, port_, n));
    finish(LocalNetworkAccessState::undetermined(fmt::format("no answer from {} within {} s", host_, n)));
}

std::optional<std::string> LocalNetworkAccess::defaultGateway() {
    const auto& logger = discovery::localNetworkLogger();
    // An empty gateway text is treated like no gateway.
    if (auto gateway = readIPv4DefaultGateway(); gateway && !gateway->empty()) {
        TAVO_LOG_DEBUG(logger, "defaultGateway()", "IPv4 default gateway is " + *gateway);
        return gateway;
    }
    TAVO_LOG_WARNING(logger, "defaultGateway()",
                     "No IPv4 default gateway in the routing table; the computer has no LAN route right now");
    return std::nullopt;
}

LocalNetworkAccessState LocalNetworkAccess::check(const std::optional<std::string>& host, std::uint16_t port,
                                                  Seconds timeout, std::optional<Seconds> quietTimeout) {
    return check(host, port, timeout, quietTimeout, defaultGateway);
}

LocalNetworkAccessState LocalNetworkAccess::check(const std::optional<std::string>& givenHost, std::uint16_t port,
                                                  Seconds timeout, std::optional<Seconds> quietTimeout,
                                                  const GatewayLookup& gateway) {
    const auto& logger = discovery::localNetworkLogger();
    std::optional<std::string> host = givenHost;
    // The gateway lookup is consulted only when no host was given; an empty lookup function leaves
    // host unset.
    if (!host && gateway) host = gateway();
    if (!host) {
        TAVO_LOG_WARNING(logger, kCheck, "Local network check skipped: no local network detected");
        return LocalNetworkAccessState::undetermined("no local network detected");
    }
    if (port == 0) {
        TAVO_LOG_WARNING(logger, kCheck, fmt::format("Local network check skipped: {} is not a valid port", port));
        return LocalNetworkAccessState::undetermined("bad port");
    }
    TAVO_LOG_INFO(logger, kCheck,
                  fmt::format("Checking local network access against {}:{}, waiting up to {} for the system prompt", *host,
                              port, logDescription(timeout)));

    Check check(*host, port, timeout, quietTimeout);
    const auto start = std::chrono::steady_clock::now();
    // Clamps each delay to between 0 and 365 days before converting. A negative timeout then gives
    // a deadline that has already passed, and a huge one cannot overflow the clock's duration
    // type.
    auto at = [&](Seconds after) {
        return start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::clamp(after, Seconds(0), Seconds(86400.0 * 365)));
    };
    const auto mainDeadline = at(timeout);
    std::optional<std::chrono::steady_clock::time_point> quietDeadline;
    if (quietTimeout) quietDeadline = at(*quietTimeout);

    // report() returns at once for setup and preparing. check() passes pathDenied false on every
    // report, so denials never arise from this function.
    check.report(ConnectionState::setup, false, 0, {});
    check.report(ConnectionState::preparing, false, 0, {});

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    // Resolves both IPv4 and IPv6 addresses for TCP; only the first result is used.
    const int resolved = ::getaddrinfo(host->c_str(), service.c_str(), &hints, &found);
    // Frees the result list on every return path; unique_ptr skips the deleter when a failed
    // lookup left the pointer null.
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);
    FileDescriptor socket;
    bool connecting = false;
    if (resolved != 0 || found == nullptr) {
        // A resolution failure reports failed with no errno, so the check ends undetermined with
        // the gai_strerror text.
        check.report(ConnectionState::failed, false, 0, ::gai_strerror(resolved));
    } else {
        socket.fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
        if (socket.fd < 0) {
            check.report(ConnectionState::failed, false, errno, std::strerror(errno));
        } else if (::connect(socket.fd, found->ai_addr, found->ai_addrlen) == 0) {
            check.report(ConnectionState::ready, false, 0, {});
        } else if (errno == EINPROGRESS) {
            connecting = true;
        } else {
            const int error = errno;
            check.report(isWaitingError(error) ? ConnectionState::waiting : ConnectionState::failed, false, error,
                         std::strerror(error));
        }
    }

    // Terminates because mainTimerFired always ends a check that is still open once the main
    // deadline has passed.
    while (!check.outcome()) {
        const auto now = std::chrono::steady_clock::now();
        // The quiet timer is checked first and cleared, so it fires at most once; if it leaves the
        // check open, the loop runs on toward the main deadline.
        if (quietDeadline && now >= *quietDeadline) {
            quietDeadline.reset();
            check.quietTimerFired();
            continue;
        }
        if (now >= mainDeadline) {
            check.mainTimerFired();
            continue;
        }
        auto until = mainDeadline;
        if (quietDeadline && *quietDeadline < until) until = *quietDeadline;
        // Rounds the wait up so poll does not wake just before the deadline and spin: 1.4 ms left
        // casts to 1 ms, and adding 1 gives 2.
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
        // With no connect in flight the descriptor is -1, which poll ignores, so the call only
        // sleeps until the nearer deadline; the timeout is capped at 2^30 ms so it fits in an int.
        pollfd descriptor{connecting ? socket.fd : -1, POLLOUT, 0};
        const int ready = ::poll(&descriptor, 1, static_cast<int>(std::min<long long>(wait, 1 << 30)));
        // Timeouts and poll errors loop back to recheck the deadlines.
        if (ready <= 0 || !connecting) continue;
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &error, &length);
        // Cleared so later passes only sleep; a waiting result here leaves the outcome to the
        // timers.
        connecting = false;
        if (error == 0) {
            check.report(ConnectionState::ready, false, 0, {});
        } else {
            check.report(isWaitingError(error) ? ConnectionState::waiting : ConnectionState::failed, false, error,
                         std::strerror(error));
        }
    }
    return *check.outcome();
}

}  // namespace tavo

// Hashes the case and the reason, the same two fields that equality compares.
std::size_t std::hash<tavo::LocalNetworkAccessState>::operator()(const tavo::LocalNetworkAccessState& state) const noexcept {
    tavo::Hasher hasher;
    hasher.combine(static_cast<std::uint8_t>(state.caseOf)).combine(state.reason);
    return hasher.finalize();
}
