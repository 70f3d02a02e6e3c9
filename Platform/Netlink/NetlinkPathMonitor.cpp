#include "Platform/Netlink/NetlinkSocket.hpp"
#include "Platform/Netlink/PathMonitor.hpp"

#include "TavoRuntime/TaskGroup.hpp"

#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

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

// The loop runs as the one job of its task group, which joins it; the
// handler is the monitor's, not the loop's, so the loop's end never lets go
// of whatever the handler holds (and with it, maybe, the monitor itself).
class NetlinkPathMonitor final : public PathMonitor {
public:
    NetlinkPathMonitor() {
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    }
    // Must not run on the monitor's own thread (from its handler).
    ~NetlinkPathMonitor() override {
        cancel();
        loop_.joinAll();
        ::close(wake_);
    }

    void start(Handler handler) override {
        std::lock_guard lock(mutex_);
        if (started_) return;
        started_ = true;
        handler_ = std::move(handler);
        // Refused once cancelled: the handler is then never called.
        loop_.start([this](std::stop_token stop) { run(stop); });
    }

    void cancel() override {
        loop_.stopAll();
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
        // Cancelled from its own handler, the loop sees the wake-up and ends;
        // the destructor joins it.
        if (!loop_.isCurrent()) loop_.joinAll();
    }

private:
    void run(const std::stop_token& stop) {
        std::unique_ptr<NetlinkSocket> events;
        try {
            events = std::make_unique<NetlinkSocket>(RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE);
        } catch (const std::system_error&) {
            // Without events the first path is still reported.
        }
        if (stop.stop_requested()) return;
        handler_(readCurrentNetworkPath());
        std::vector<std::uint8_t> buffer(16 * 1024);
        for (;;) {
            pollfd fds[2] = {{wake_, POLLIN, 0}, {events ? events->fd() : -1, POLLIN, 0}};
            const int ready = ::poll(fds, 2, -1);
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0 || stop.stop_requested()) return;
            if (fds[0].revents) return;
            if (!(fds[1].revents & POLLIN)) continue;
            // Drain the burst of events one change makes, then read the path once.
            for (;;) {
                const ssize_t got = ::recv(events->fd(), buffer.data(), buffer.size(), MSG_DONTWAIT);
                if (got > 0) continue;
                if (got < 0 && (errno == ENOBUFS || errno == EINTR)) continue;  // overrun: the read below catches up
                break;
            }
            if (stop.stop_requested()) return;
            handler_(readCurrentNetworkPath());
        }
    }

    std::mutex mutex_;
    bool started_ = false;  // under mutex_
    Handler handler_;       // set once by start(), before the loop starts; then the loop's
    int wake_ = -1;
    TaskGroup loop_{"path-monitor"};  // declared last: joined before the rest goes
};

}  // namespace

std::unique_ptr<PathMonitor> makeNetlinkPathMonitor() { return std::make_unique<NetlinkPathMonitor>(); }

}  // namespace tavo
