#pragma once

#include "NetworkDiscovery/DiscoveryTime.hpp"
#include "TavoCore/MACAddress.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace tavo {

// For each camera MAC, the one host where it was last proven to answer and
// when, on the continuous clock (which counts suspended time). Nothing
// expires by itself; the reader decides how old a proof may be. One per
// process, empty at launch, never on disk. Any thread.
class VerifiedAddressMemory {
public:
    using Now = std::function<ContinuousInstant()>;

    // The process-wide memory on the continuous clock.
    static VerifiedAddressMemory& shared();

    // A memory of its own (tests) reading the time from `now`.
    explicit VerifiedAddressMemory(Now now);

    // Records a proof of `mac` at `host` now, replacing any earlier one.
    void remember(const MACAddress& mac, const std::string& at);
    // Drops the MAC's proof, whatever host it names.
    void forget(const MACAddress& mac);
    // The age of the MAC's proof when it names exactly `host`.
    std::optional<ContinuousInstant> proofAge(const MACAddress& of, const std::string& at) const;

private:
    struct Proof {
        std::string host;
        ContinuousInstant at;
    };
    mutable std::mutex lock_;
    std::unordered_map<MACAddress, Proof> proofs_;
    Now now_;
};

}  // namespace tavo
