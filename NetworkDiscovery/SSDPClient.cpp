/*
 * Runs SSDP searches over IPv4 UDP. search() logs the start and end of a search and hands the work
 * to blockingSearch(), which opens its own socket, sends the request() bytes twice, then polls for
 * unicast replies until the deadline or until one satisfies the predicate. Replies are parsed by
 * SSDPResponse::parse, kept once per source address and USN, and capped at maxRepliesPerSearch.
 * announcedMACs() runs a search and keeps only the MACs that one host puts in its USNs, turning
 * socket errors into an empty result. Nothing outlives a call: socket, buffer and seen-set are all
 * locals.
 */
#include "NetworkDiscovery/SSDPClient.hpp"
#include "NetworkDiscovery/PosixHandles.hpp"

#include "NetworkDiscovery/DiscoveryLog.hpp"
#include "TavoLogging/Duration.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <fmt/format.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <set>
#include <system_error>
#include <thread>

namespace tavo {

namespace {

using discovery::knownErrno;

// Fixed function names that the log macros print, so the lines from blockingSearch and send are
// labelled alike.
constexpr const char* kBlocking = "blockingSearch(searchTarget:mx:timeout:isEnough:)";
constexpr const char* kSend = "send(_:)";

// knownErrno turns 0, negatives and values of 4096 or more into EIO, so a failure read as 0 still
// throws with a real code.
std::system_error posixError(int value) {
    return std::system_error(std::error_code(knownErrno(value), std::generic_category()));
}

// Closes the socket on every return and throw in blockingSearch, including the throw when the
// destination address does not parse.
struct UDPSocket {
    int fd = -1;
    ~UDPSocket() {
        if (fd >= 0) ::close(fd);
    }
};

// Absent headers show as "none" in the reply log line.
std::string orNone(const std::optional<std::string>& value) { return value ? *value : "none"; }

// Sends the request once; false (with the error line) when it is refused.
bool send(int fd, const std::string& bytes, const sockaddr_in& to, const std::string& label, int& failure) {
    // Only a negative result counts as refused; the byte count is just logged.
    const ssize_t sent = ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (sent < 0) {
        // errno is copied before logging, since the logging call could change it.
        failure = errno;
        TAVO_LOG_ERROR(discovery::ssdpLogger(), kSend, fmt::format("SSDP send {} failed (errno {})", label, failure));
        return false;
    }
    TAVO_LOG_DEBUG(discovery::ssdpLogger(), kSend, fmt::format("SSDP send {}: {} bytes", label, sent));
    return true;
}

// Poll waits are whole milliseconds that fit a signed 32-bit number.
int pollMilliseconds(std::chrono::steady_clock::duration wait) {
    // Working in double milliseconds and clamping means a remaining 0.4 ms still waits 1 ms and an
    // overdue (negative) wait also becomes 1 ms. So poll never gets 0 and spins, and never gets a
    // negative value, which would block without limit. For example, 3 s gives 3000.
    const double ms = std::chrono::duration<double, std::milli>(wait).count();
    return static_cast<int>(std::clamp(ms, 1.0, static_cast<double>(std::numeric_limits<int>::max())));
}

}  // namespace

std::string SSDPClient::request(const std::string& searchTarget, int mx) {
    return fmt::format("M-SEARCH * HTTP/1.1\r\nHOST: {}:{}\r\nMAN: \"ssdp:discover\"\r\nMX: {}\r\nST: {}\r\n\r\n",
                       multicastAddress, port, mx, searchTarget);
}

std::vector<SSDPResponse> SSDPClient::blockingSearch(const std::string& searchTarget, int mx, double timeout,
                                                     const Predicate& isEnough, const Destination& destination) {
    const auto& logger = discovery::ssdpLogger();
    // SOCK_CLOEXEC keeps the descriptor out of any program started by exec.
    UDPSocket socket{::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP)};
    if (socket.fd < 0) {
        const int failure = errno;
        TAVO_LOG_ERROR(logger, kBlocking, fmt::format("Could not open a UDP socket for SSDP (errno {})", failure));
        throw posixError(failure);
    }

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(destination.port);
    // inet_pton returns 1 only for a dotted IPv4 address; a host name or anything else fails as
    // EINVAL.
    if (::inet_pton(AF_INET, destination.address.c_str(), &to.sin_addr) != 1) throw posixError(EINVAL);
    const std::string bytes = request(searchTarget, mx);

    int failure = 0;
    if (!send(socket.fd, bytes, to, "1 of 2", failure)) throw posixError(failure);
    // Two identical sends 150 ms apart mean one lost datagram does not lose the whole search.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    if (!send(socket.fd, bytes, to, "2 of 2", failure)) throw posixError(failure);

    std::vector<SSDPResponse> replies;
    // The negated test also catches NaN. A zero, negative, NaN or infinite time-out returns no
    // replies right after the two sends, without listening.
    if (!(timeout > 0) || !std::isfinite(timeout)) return replies;
    // Beyond about 24.8 days a wait no longer fits poll; nobody listens that long.
    timeout = std::min(timeout, 2'000'000.0);

    auto now = std::chrono::steady_clock::now();
    // The deadline counts from after the sends, so the 150 ms pause is not part of the listening
    // time.
    const auto deadline = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(Seconds(timeout));
    std::optional<std::chrono::steady_clock::time_point> resendAt;
    // A third request is planned one second in, and only when a reply is being awaited.
    if (isEnough) resendAt = now + std::chrono::seconds(1);

    std::set<std::string> taken;
    std::vector<char> buffer(8192, 0);
    bool capNoted = false;
    for (;;) {
        // The resend happens at most once because resendAt is cleared. A failure here is ignored,
        // unlike the first two sends.
        if (resendAt && *resendAt <= now) {
            resendAt.reset();
            int ignored = 0;
            send(socket.fd, bytes, to, "3, asking again after a second without the awaited reply", ignored);
        } else {
            auto until = deadline;
            // poll wakes at whichever comes first, the resend time or the deadline, so a long wait
            // cannot delay the resend.
            if (resendAt && *resendAt < until) until = *resendAt;
            pollfd descriptor{socket.fd, POLLIN, 0};
            const int ready = ::poll(&descriptor, 1, pollMilliseconds(until - now));
            // EINTR is not fatal: the loop goes on to the deadline check and polls again.
            if (ready < 0 && errno != EINTR) {
                TAVO_LOG_DEBUG(logger, kBlocking,
                               fmt::format("SSDP poll failed (errno {}); not listening any longer", errno));
                return replies;
            }
            if (ready > 0) {
                sockaddr_in from{};
                socklen_t fromLength = sizeof from;
                // The buffer is 8192 bytes; recvfrom cuts a longer datagram to that size.
                const ssize_t received = ::recvfrom(socket.fd, buffer.data(), buffer.size(), 0,
                                                    reinterpret_cast<sockaddr*>(&from), &fromLength);
                char addressText[INET_ADDRSTRLEN] = {};
                if (received < 1) {
                    TAVO_LOG_DEBUG(logger, kBlocking,
                                   fmt::format("SSDP receive returned {} (errno {}); ignoring", received, errno));
                } else if (::inet_ntop(AF_INET, &from.sin_addr, addressText, sizeof addressText) == nullptr) {
                    TAVO_LOG_DEBUG(logger, kBlocking, "SSDP reply from an address inet_ntop could not format; ignoring");
                } else {
                    const std::string address(addressText);
                    // Only the received length is read, because the buffer is reused and never
                    // cleared between replies.
                    const std::string text = repairedUTF8(std::string_view(buffer.data(), static_cast<std::size_t>(received)));
                    auto reply = SSDPResponse::parse(text, address);
                    if (!reply) {
                        TAVO_LOG_DEBUG(logger, kBlocking,
                                       fmt::format("SSDP reply from {} was not a 200 response ({} bytes); ignoring",
                                                   address, received));
                    } else {
                        const std::string key = address + "|" + reply->usn().value_or("");
                        if (!taken.count(key)) {
                            // Up to 256 distinct replies are taken. After that only an awaited one
                            // gets in, and the warning is logged once per search through capNoted.
                            const bool room = replies.size() < maxRepliesPerSearch;
                            const bool awaited = isEnough && isEnough(*reply);
                            if (!room && !awaited && !capNoted) {
                                capNoted = true;
                                TAVO_LOG_WARNING(logger, kBlocking,
                                                 fmt::format("SSDP search already holds {} replies; ignoring further "
                                                             "ones except the one being waited for",
                                                             maxRepliesPerSearch));
                            }
                            if (room || awaited) {
                                taken.insert(key);
                                TAVO_LOG_DEBUG(logger, kBlocking,
                                               fmt::format("SSDP reply from {}: USN {}, SERVER {}, LOCATION {}", address,
                                                           orNone(reply->usn()), orNone(reply->server()),
                                                           orNone(reply->location())));
                                replies.push_back(std::move(*reply));
                                // The awaited reply ends the search at once, often well before the
                                // deadline.
                                if (awaited) {
                                    TAVO_LOG_DEBUG(logger, kBlocking,
                                                   fmt::format("SSDP reply from {} is the one being waited for; not "
                                                               "listening any longer",
                                                               address));
                                    return replies;
                                }
                            }
                        }
                    }
                }
            }
        }
        // The clock is read again after every step, so a steady stream of replies cannot keep the
        // loop going past the deadline.
        now = std::chrono::steady_clock::now();
        if (now >= deadline) return replies;
    }
}

std::vector<SSDPResponse> SSDPClient::search(const std::string& searchTarget, int mx, Seconds timeout,
                                             const Predicate& until, const Destination& destination) {
    const auto& logger = discovery::ssdpLogger();
    const char* function = "search(searchTarget:mx:timeout:until:)";
    TAVO_LOG_INFO(logger, function,
                  fmt::format("M-SEARCH for {} to {}:{}, MX {}, listening {}{}", searchTarget, destination.address,
                              destination.port, mx, logDescription(timeout),
                              until ? " or until the reply being waited for" : ""));
    const auto start = std::chrono::steady_clock::now();
    try {
        // blockingSearch gets the time-out as a plain number of seconds from timeout.count().
        auto replies = blockingSearch(searchTarget, mx, timeout.count(), until, destination);
        TAVO_LOG_INFO(logger, function,
                      fmt::format("M-SEARCH done: {} responder(s) in {}", replies.size(),
                                  logDescription(std::chrono::steady_clock::now() - start)));
        return replies;
    } catch (const std::system_error& error) {
        TAVO_LOG_ERROR(logger, function, fmt::format("M-SEARCH failed: {}", error.code().message()));
        // The exception is rethrown unchanged after logging, so callers see the same
        // std::system_error.
        throw;
    }
}

std::vector<MACAddress> SSDPClient::announcedMACs(const std::string& of, const std::string& searchTarget,
                                                  Seconds timeout, const Destination& destination) {
    const auto& logger = discovery::ssdpLogger();
    const char* function = "announcedMACs(of:searchTarget:timeout:)";
    std::vector<SSDPResponse> replies;
    try {
        // MX is 1. The predicate ends the search as soon as the asked host answers with a USN that
        // carries a MAC.
        replies = search(searchTarget, 1, timeout,
                         [&of](const SSDPResponse& reply) { return reply.address == of && reply.macFromUSN(); },
                         destination);
    } catch (const std::system_error& error) {
        TAVO_LOG_WARNING(logger, function,
                         fmt::format("Could not ask {} who it is by SSDP: {}", of, error.code().message()));
        return {};
    }
    std::vector<MACAddress> macs;
    std::size_t fromHost = 0;
    for (const auto& reply : replies) {
        // Replies from other hosts still count in replies.size() for the log line but add no MAC.
        if (reply.address != of) continue;
        ++fromHost;
        const auto mac = reply.macFromUSN();
        // A linear find keeps first-seen order and drops repeats; at most 256 replies keep this
        // small.
        if (mac && std::find(macs.begin(), macs.end(), *mac) == macs.end()) macs.push_back(*mac);
    }
    std::string listed;
    for (const auto& mac : macs) listed += (listed.empty() ? "" : ", ") + mac.description();
    TAVO_LOG_DEBUG(logger, function,
                   fmt::format("{} sent {} SSDP reply(ies) of {}; MAC in its USN: {}", of, fromHost, replies.size(),
                               listed.empty() ? "none" : listed));
    return macs;
}

}  // namespace tavo
