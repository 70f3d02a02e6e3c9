#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

struct nlmsghdr;

namespace tavo {

// One rtnetlink socket (NETLINK_ROUTE), closed with its owner.
class NetlinkSocket {
public:
    // Opens the socket, bound to the given multicast groups (0 for a plain
    // request socket). Throws std::system_error when the kernel refuses.
    explicit NetlinkSocket(std::uint32_t groups = 0);
    ~NetlinkSocket();
    NetlinkSocket(const NetlinkSocket&) = delete;
    NetlinkSocket& operator=(const NetlinkSocket&) = delete;

    int fd() const { return fd_; }

    // Sends one dump request (message type, and a family header of `header`)
    // and gathers the answer's messages up to NLMSG_DONE into one buffer.
    // Throws std::system_error with the kernel's error.
    std::vector<std::uint8_t> dump(std::uint16_t type, std::span<const std::uint8_t> header);

private:
    int fd_ = -1;
    std::uint32_t sequence_ = 0;
};

// Walks the netlink messages of `bytes`, stopping at a truncated message or
// NLMSG_DONE. Every message handed on is whole: its length lies inside the
// buffer and covers its header.
void forEachNetlinkMessage(std::span<const std::uint8_t> bytes,
                           const std::function<void(const nlmsghdr& header, std::span<const std::uint8_t> payload)>& visit);

// Walks the route attributes of `bytes` (type, payload), stopping at a
// truncated attribute.
void forEachRouteAttribute(std::span<const std::uint8_t> bytes,
                           const std::function<void(std::uint16_t type, std::span<const std::uint8_t> payload)>& visit);

// The bytes of a message's payload after its family header of `headerSize`
// bytes (aligned), or empty when the payload is shorter than the header.
std::span<const std::uint8_t> attributesAfter(std::span<const std::uint8_t> payload, std::size_t headerSize);

}  // namespace tavo
