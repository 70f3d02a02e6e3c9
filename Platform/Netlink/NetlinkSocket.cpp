/*
 * Wraps one rtnetlink socket and the byte walkers that read its replies. The constructor opens and
 * binds the socket, optionally to multicast groups, and gives it a two-second receive timeout.
 * dump sends one request tagged with a fresh sequence number and appends each datagram of the
 * answer, padded to netlink alignment, until a matching NLMSG_DONE or error message arrives.
 * forEachNetlinkMessage and forEachRouteAttribute then walk such a buffer message by message and
 * attribute by attribute, stopping at any length that does not fit, and attributesAfter skips a
 * family header to reach a message's attributes.
 */
#include "Platform/Netlink/NetlinkSocket.hpp"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace tavo {

namespace {

// Reads errno at the call, so it must be built before anything else can change errno.
std::system_error lastError(const char* what) { return std::system_error(errno, std::generic_category(), what); }

}  // namespace

// A nonzero groups mask makes the socket also receive the kernel's broadcasts for those groups,
// not only replies to its own requests.
NetlinkSocket::NetlinkSocket(std::uint32_t groups) {
    fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd_ < 0) throw lastError("netlink socket");
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = groups;
    // nl_pid stays zero in the zero-initialised address, so the kernel assigns the socket's port
    // id.
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        // errno is saved before close, which may overwrite it, so the thrown error reports the
        // bind failure.
        const int saved = errno;
        ::close(fd_);
        throw std::system_error(saved, std::generic_category(), "netlink bind");
    }
    // A kernel that never answers must not hold a reader for ever.
    timeval timeout{2, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

// The constructor throws before returning with a half-set-up descriptor, and copying is deleted,
// so exactly one object closes each descriptor.
NetlinkSocket::~NetlinkSocket() {
    if (fd_ >= 0) ::close(fd_);
}

// Each call takes the next sequence number, so messages from earlier requests or group events on
// the same socket are ignored; the second dump on a socket uses sequence 2.
std::vector<std::uint8_t> NetlinkSocket::dump(std::uint16_t type, std::span<const std::uint8_t> header) {
    const std::uint32_t sequence = ++sequence_;
    // NLMSG_LENGTH adds the aligned 16-byte netlink header to the family header, so a 16-byte
    // ifinfomsg gives a 32-byte request; the zero fill leaves padding zeroed.
    std::vector<std::uint8_t> request(NLMSG_LENGTH(header.size()), 0);
    auto* message = reinterpret_cast<nlmsghdr*>(request.data());
    message->nlmsg_len = static_cast<std::uint32_t>(request.size());
    message->nlmsg_type = type;
    message->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message->nlmsg_seq = sequence;
    if (!header.empty()) std::memcpy(NLMSG_DATA(message), header.data(), header.size());

    // A zeroed netlink address with nl_pid 0 directs the request to the kernel.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd_, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) < 0) {
        throw lastError("netlink send");
    }

    std::vector<std::uint8_t> answer;
    std::vector<std::uint8_t> buffer(64 * 1024);
    for (;;) {
        // Waits at most the two-second timeout; a timeout returns negative with EAGAIN or
        // EWOULDBLOCK and is thrown like any other receive error.
        const ssize_t received = ::recv(fd_, buffer.data(), buffer.size(), 0);
        if (received < 0) {
            if (errno == EINTR) continue;
            throw lastError("netlink receive");
        }
        // A zero-length read is treated as an I/O failure, not as an empty answer.
        if (received == 0) throw std::system_error(EIO, std::generic_category(), "netlink receive");
        bool done = false;
        int failure = 0;
        const std::span<const std::uint8_t> datagram(buffer.data(), static_cast<std::size_t>(received));
        // An NLMSG_ERROR for this sequence ends the dump; its code is a negative errno, stored
        // negated, while a code of zero is a plain acknowledgement and only marks the end.
        forEachNetlinkMessage(datagram, [&](const nlmsghdr& h, std::span<const std::uint8_t> payload) {
            if (h.nlmsg_seq != sequence) return;
            if (h.nlmsg_type == NLMSG_ERROR) {
                if (payload.size() >= sizeof(nlmsgerr)) {
                    nlmsgerr error;
                    std::memcpy(&error, payload.data(), sizeof error);
                    if (error.error != 0) failure = -error.error;
                }
                done = true;
            }
        });
        // NLMSG_DONE ends the walk above without a visit; look for it here.
        for (std::size_t offset = 0; offset + sizeof(nlmsghdr) <= datagram.size();) {
            // Copied into a local so reading the header does not depend on the buffer's alignment.
            nlmsghdr h;
            std::memcpy(&h, datagram.data() + offset, sizeof h);
            // Same bounds rule as forEachNetlinkMessage: a length shorter than a header or running
            // past the datagram ends the scan.
            if (h.nlmsg_len < sizeof(nlmsghdr) || h.nlmsg_len > datagram.size() - offset) break;
            if (h.nlmsg_type == NLMSG_DONE && h.nlmsg_seq == sequence) done = true;
            offset += NLMSG_ALIGN(h.nlmsg_len);
        }
        // Thrown before the datagram is appended, so a failed dump returns no partial answer.
        if (failure != 0) throw std::system_error(failure, std::generic_category(), "netlink dump");
        answer.insert(answer.end(), datagram.begin(), datagram.end());
        // Keep the next datagram aligned to the message boundary.
        answer.resize(NLMSG_ALIGN(answer.size()), 0);
        // Without NLMSG_DONE or an error the loop reads the next datagram of the multipart answer.
        if (done) return answer;
    }
}

// The payload handed to visit runs from NLMSG_HDRLEN to the message's stated length, excluding
// trailing padding.
void forEachNetlinkMessage(std::span<const std::uint8_t> bytes,
                           const std::function<void(const nlmsghdr& header, std::span<const std::uint8_t> payload)>& visit) {
    std::size_t offset = 0;
    while (offset + sizeof(nlmsghdr) <= bytes.size()) {
        nlmsghdr header;
        std::memcpy(&header, bytes.data() + offset, sizeof header);
        // A lying length, such as 0xFFFFFF in a buffer of a few dozen bytes, stops the walk before
        // any visit.
        if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > bytes.size() - offset) return;
        if (header.nlmsg_type == NLMSG_DONE) return;
        const std::size_t payloadStart = offset + NLMSG_HDRLEN;
        const std::size_t payloadEnd = offset + header.nlmsg_len;
        // If the stated length ended before the payload start, an empty payload is passed instead
        // of an invalid subspan.
        visit(header, payloadStart <= payloadEnd ? bytes.subspan(payloadStart, payloadEnd - payloadStart)
                                                 : std::span<const std::uint8_t>());
        // Messages start on 4-byte boundaries: a 37-byte message advances the offset by 40.
        offset += NLMSG_ALIGN(header.nlmsg_len);
    }
}

// rta_len counts the 4-byte attribute header plus payload, without padding; a 3-byte name gives a
// length of 7, and the next attribute starts at offset 8.
void forEachRouteAttribute(std::span<const std::uint8_t> bytes,
                           const std::function<void(std::uint16_t type, std::span<const std::uint8_t> payload)>& visit) {
    std::size_t offset = 0;
    while (offset + sizeof(rtattr) <= bytes.size()) {
        rtattr attribute;
        std::memcpy(&attribute, bytes.data() + offset, sizeof attribute);
        if (attribute.rta_len < sizeof(rtattr) || attribute.rta_len > bytes.size() - offset) return;
        const std::size_t payloadStart = offset + RTA_LENGTH(0);
        visit(attribute.rta_type, bytes.subspan(payloadStart, offset + attribute.rta_len - payloadStart));
        offset += RTA_ALIGN(attribute.rta_len);
    }
}

// A 16-byte ifinfomsg puts attributes at payload offset 16; a payload shorter than the aligned
// header yields an empty span, so the attribute walk visits nothing.
std::span<const std::uint8_t> attributesAfter(std::span<const std::uint8_t> payload, std::size_t headerSize) {
    const std::size_t start = NLMSG_ALIGN(headerSize);
    if (payload.size() < start) return {};
    return payload.subspan(start);
}

}  // namespace tavo
