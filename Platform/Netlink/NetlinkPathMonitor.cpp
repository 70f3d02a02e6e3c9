#include "Platform/Netlink/NetlinkSocket.hpp"
#include "Platform/Netlink/PathMonitor.hpp"

#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>

namespace tavo {

NetworkPath readCurrentNetworkPath() {
    try {
        NetlinkSocket socket;
        ifinfomsg linkRequest{};
        linkRequest.ifi_family = AF_UNSPEC;
        const auto links = parseLinkDump(
            socket.dump(RTM_GETLINK, std::span(reinterpret_cast<const std::uint8_t*>(&linkRequest), sizeof linkRequest)));
        ifaddrmsg addressRequest{};
        addressRequest.ifa_family = AF_INET;
        const auto addressed = parseIPv4AddressDump(
            socket.dump(RTM_GETADDR, std::span(reinterpret_cast<const std::uint8_t*>(&addressRequest), sizeof addressRequest)));
        return evaluateNetworkPath(links, addressed);
    } catch (const std::system_error&) {
        return NetworkPath{};
    }
}

namespace {

class NetlinkPathMonitor final : public PathMonitor {
public:
    NetlinkPathMonitor() {
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    }
    ~NetlinkPathMonitor() override {
        cancel();
        ::close(wake_);
    }

    void start(Handler handler) override {
        std::lock_guard lock(mutex_);
        if (thread_.joinable() || cancelled_) return;
        thread_ = std::thread([this, handler = std::move(handler)] { run(handler); });
    }

    void cancel() override {
        std::thread thread;
        {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
            thread = std::move(thread_);
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
        if (!thread.joinable()) return;
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();  // cancelled from its own handler: the loop sees the wake-up and ends
        } else {
            thread.join();
        }
    }

private:
    void run(const Handler& handler) {
        std::unique_ptr<NetlinkSocket> events;
        try {
            events = std::make_unique<NetlinkSocket>(RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE);
        } catch (const std::system_error&) {
            // Without events the first path is still reported.
        }
        if (stopping()) return;
        handler(readCurrentNetworkPath());
        std::vector<std::uint8_t> buffer(16 * 1024);
        for (;;) {
            pollfd fds[2] = {{wake_, POLLIN, 0}, {events ? events->fd() : -1, POLLIN, 0}};
            const int ready = ::poll(fds, 2, -1);
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0 || stopping()) return;
            if (fds[0].revents) return;
            if (!(fds[1].revents & POLLIN)) continue;
            // Drain the burst of events one change makes, then read the path once.
            for (;;) {
                const ssize_t got = ::recv(events->fd(), buffer.data(), buffer.size(), MSG_DONTWAIT);
                if (got > 0) continue;
                if (got < 0 && (errno == ENOBUFS || errno == EINTR)) continue;  // overrun: the read below catches up
                break;
            }
            if (stopping()) return;
            handler(readCurrentNetworkPath());
        }
    }

    bool stopping() {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }

    std::mutex mutex_;
    bool cancelled_ = false;
    std::thread thread_;
    int wake_ = -1;
};

}  // namespace

std::unique_ptr<PathMonitor> makeNetlinkPathMonitor() { return std::make_unique<NetlinkPathMonitor>(); }

}  // namespace tavo
