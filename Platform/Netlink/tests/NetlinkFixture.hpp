/*
 * Builds netlink dump bytes for tests in the layout the parsers read. Each message or done call
 * first closes the open message by writing its final length into its header, then opens a new one;
 * attributes append to the open message, each padded to 4 bytes. bytes closes the last message and
 * returns a copy, so a chain such as message(...).attribute(...).done().bytes() yields a complete
 * dump.
 */
#pragma once

// Builds netlink dump bytes the way the kernel lays them out.

#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace tavo::testing {

class NetlinkFixture {
public:
    // Starts a message of `type` whose family header is `header`.
    template <class Header>
    NetlinkFixture& message(std::uint16_t type, const Header& header) {
        // Closing first writes the previous message's length now that its end is known.
        close();
        start_ = bytes_.size();
        nlmsghdr h{};
        h.nlmsg_type = type;
        // nlmsg_seq stays zero and the length is filled in later by close.
        h.nlmsg_flags = NLM_F_MULTI;
        append(&h, sizeof h);
        append(&header, sizeof header);
        pad();
        return *this;
    }
    NetlinkFixture& attribute(std::uint16_t type, const void* data, std::size_t size) {
        rtattr a{};
        a.rta_type = type;
        // rta_len covers header and data but not padding: 3 data bytes give 7, padded in the
        // buffer to 8.
        a.rta_len = static_cast<unsigned short>(RTA_LENGTH(size));
        append(&a, sizeof a);
        append(data, size);
        pad();
        return *this;
    }
    NetlinkFixture& attribute32(std::uint16_t type, std::uint32_t value) { return attribute(type, &value, 4); }
    // The done message is a 16-byte header followed by a four-byte zero, 20 bytes in all.
    NetlinkFixture& done() {
        close();
        start_ = bytes_.size();
        nlmsghdr h{};
        h.nlmsg_type = NLMSG_DONE;
        append(&h, sizeof h);
        int zero = 0;
        append(&zero, sizeof zero);
        return *this;
    }
    // Calling it again returns the same bytes, since close does nothing once start_ is npos.
    std::vector<std::uint8_t> bytes() {
        close();
        return bytes_;
    }

    // One neighbour entry.
    NetlinkFixture& neighbour(int family, std::uint16_t state, int ifindex, std::vector<std::uint8_t> destination,
                              std::vector<std::uint8_t> hardware) {
        // The family is narrowed to the one byte ndm_family holds.
        ndmsg n{};
        n.ndm_family = static_cast<std::uint8_t>(family);
        n.ndm_state = state;
        n.ndm_ifindex = ifindex;
        message(RTM_NEWNEIGH, n);
        if (!destination.empty()) attribute(NDA_DST, destination.data(), destination.size());
        if (!hardware.empty()) attribute(NDA_LLADDR, hardware.data(), hardware.size());
        return *this;
    }

private:
    void append(const void* data, std::size_t size) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + size);
    }
    // Pads with zero bytes up to the next multiple of 4.
    void pad() { bytes_.resize(NLMSG_ALIGN(bytes_.size()), 0); }
    void close() {
        if (start_ == npos) return;
        const auto length = static_cast<std::uint32_t>(bytes_.size() - start_);
        // nlmsg_len is the header's first field, so the length goes into the message's first four
        // bytes in host byte order.
        std::memcpy(bytes_.data() + start_, &length, 4);
        start_ = npos;
    }
    // start_ holds npos while no message is open.
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    std::vector<std::uint8_t> bytes_;
    std::size_t start_ = npos;
};

}  // namespace tavo::testing
