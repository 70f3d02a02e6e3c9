/*
 * Keeps one proof per MAC in a map guarded by a mutex. The clock is read before locking and
 * logging happens after unlocking, so each critical section holds only map work.
 */
#include "NetworkDiscovery/VerifiedAddressMemory.hpp"

#include "NetworkDiscovery/DiscoveryLog.hpp"

#include <fmt/format.h>

namespace tavo {

VerifiedAddressMemory& VerifiedAddressMemory::shared() {
    // Never destroyed: probes on other threads may still use it during exit.
    static auto* memory = new VerifiedAddressMemory(continuousNow);
    return *memory;
}

VerifiedAddressMemory::VerifiedAddressMemory(Now now) : now_(std::move(now)) {}

void VerifiedAddressMemory::remember(const MACAddress& mac, const std::string& at) {
    const ContinuousInstant instant = now_();
    std::optional<std::string> earlier;
    {
        std::lock_guard lock(lock_);
        const auto it = proofs_.find(mac);
        if (it != proofs_.end()) earlier = it->second.host;
        proofs_.insert_or_assign(mac, Proof{at, instant});
    }
    // Only a change of host is logged; renewing a proof at the same host updates its time
    // silently.
    if (earlier == at) return;
    TAVO_LOG_DEBUG(discovery::probeLogger(), "remember(_:at:)",
                   fmt::format("{} is remembered at {}{}", mac.description(), at,
                               earlier ? fmt::format(" (was {})", *earlier) : std::string()));
}

void VerifiedAddressMemory::forget(const MACAddress& mac) {
    std::optional<std::string> removed;
    {
        std::lock_guard lock(lock_);
        const auto it = proofs_.find(mac);
        // Forgetting a MAC with no proof does nothing and logs nothing.
        if (it == proofs_.end()) return;
        removed = std::move(it->second.host);
        proofs_.erase(it);
    }
    TAVO_LOG_DEBUG(discovery::probeLogger(), "forget(_:)",
                   fmt::format("{} is no longer remembered at {}", mac.description(), *removed));
}

std::optional<ContinuousInstant> VerifiedAddressMemory::proofAge(const MACAddress& of, const std::string& at) const {
    const ContinuousInstant instant = now_();
    std::lock_guard lock(lock_);
    const auto it = proofs_.find(of);
    if (it == proofs_.end() || it->second.host != at) return std::nullopt;
    // The age is measured from the time read before the lock: a proof taken at 100 s and read at
    // 160 s is 60 s old.
    return instant - it->second.at;
}

}  // namespace tavo
