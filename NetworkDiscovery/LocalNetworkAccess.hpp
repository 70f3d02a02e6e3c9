#pragma once

#include "NetworkDiscovery/DiscoveryTime.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace tavo {

// The state of the application's access to the local network.
struct LocalNetworkAccessState {
    enum class Case : std::uint8_t { undetermined, granted, denied };
    Case caseOf = Case::undetermined;
    std::string reason;  // why it is undetermined; empty otherwise

    static LocalNetworkAccessState undetermined(std::string reason) { return {Case::undetermined, std::move(reason)}; }
    static LocalNetworkAccessState granted() { return {Case::granted, {}}; }
    static LocalNetworkAccessState denied() { return {Case::denied, {}}; }

    // "granted", "denied", or undetermined(reason: "...").
    std::string description() const;

    friend bool operator==(const LocalNetworkAccessState&, const LocalNetworkAccessState&) = default;
};

// Learns whether the local network can be reached by trying: one TCP
// connection to a LAN host (by default the IPv4 default gateway). An answer
// of any kind (connected, or refused) means granted. The logic also reads a
// system denial of local network access from the connection's path; Linux
// has no such permission, so a check here ends granted or undetermined.
struct LocalNetworkAccess {
    using GatewayLookup = std::function<std::optional<std::string>()>;

    // Blocks its thread for at most about `timeout` (or `quietTimeout`, when
    // given, if nothing answered and no denial was seen). Never throws.
    static LocalNetworkAccessState check(const std::optional<std::string>& host, std::uint16_t port, Seconds timeout,
                                         std::optional<Seconds> quietTimeout);
    // With the gateway lookup of a test.
    static LocalNetworkAccessState check(const std::optional<std::string>& host, std::uint16_t port, Seconds timeout,
                                         std::optional<Seconds> quietTimeout, const GatewayLookup& gateway);

    // The IPv4 default gateway of the routing table, or none.
    static std::optional<std::string> defaultGateway();

    // What a connection reports, and how one check turns those reports and
    // its two timers into one outcome. The first outcome wins.
    enum class ConnectionState { setup, preparing, waiting, ready, failed, cancelled };

    class Check {
    public:
        Check(std::string host, std::uint16_t port, Seconds timeout, std::optional<Seconds> quietTimeout);

        // A connection report; `error` is a POSIX code (0 for none) with its text.
        void report(ConnectionState state, bool pathDenied, int error, const std::string& errorDescription);
        void quietTimerFired();
        void mainTimerFired();
        // Ends the check with `outcome` unless it has ended; true when this call ended it.
        bool finish(LocalNetworkAccessState outcome);

        std::optional<LocalNetworkAccessState> outcome() const;
        bool denialSeen() const;

    private:
        std::string host_;
        std::uint16_t port_;
        Seconds timeout_;
        std::optional<Seconds> quietTimeout_;
        std::chrono::steady_clock::time_point start_;
        mutable std::mutex finishedLock_;
        std::optional<LocalNetworkAccessState> outcome_;
        mutable std::mutex denialLock_;
        bool denialSeen_ = false;
    };
};

}  // namespace tavo

template <>
struct std::hash<tavo::LocalNetworkAccessState> {
    std::size_t operator()(const tavo::LocalNetworkAccessState& state) const noexcept;
};
