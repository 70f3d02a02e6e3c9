/*
 * Tracks whether the app may reach the local network, as one Access value that views read and that
 * emits changed() on every real change. refresh() restores a saved yes/no answer from the user
 * defaults. requestLocalNetwork() probes a host on a worker task and records a clear answer, and
 * recheckLocalNetwork() briefly probes the gateway again after a denial. localNetwork_ is written
 * only by the public calls and by the probe completions, and while a request is checking,
 * refresh() and a second request leave it alone.
 */
#include "Pictavo/Models/PermissionsModel.hpp"

#include "TavoLogging/AppLogger.hpp"

#include <nlohmann/json.hpp>

namespace tavo {
namespace {

// Created on first use and never deleted, so the logger outlives static destruction and stays
// usable from any late log call.
const AppLogger& permissionsLog() {
    static const auto* l = new AppLogger("permissions");
    return *l;
}

// The port and timeouts of the two probes: a request waits up to 60 s with a 5 s quiet period,
// while a recheck waits only 3 s and passes no quiet period.
constexpr std::uint16_t kProbePort = 80;
constexpr Seconds kRequestTimeout{60};
constexpr Seconds kRequestQuietPeriod{5};
constexpr Seconds kRecheckTimeout{3};

}  // namespace

std::string PermissionsModel::Access::description() const {
    switch (caseOf) {
        // Only the undetermined case carries text; a reason "timeout", for example, gives
        // undetermined("timeout").
        case Case::undetermined: return "undetermined(\"" + reason + "\")";
        case Case::unknown: return "unknown";
        case Case::checking: return "checking";
        case Case::granted: return "granted";
        case Case::denied: return "denied";
    }
    // Reached only for a value outside the enumeration, which then reads as unknown.
    return "unknown";
}

PermissionsModel::PermissionsModel(ProbeHost probeHost, QObject* parent)
    : PermissionsModel(std::move(probeHost), Options{}, parent) {}

// Each empty Options field falls back on its own to the standard user defaults or a
// LocalNetworkAccess function, so storage, probe and gateway lookup can be replaced separately.
PermissionsModel::PermissionsModel(ProbeHost probeHost, Options options, QObject* parent)
    : QObject(parent),
      probeHost_(std::move(probeHost)),
      defaults_(options.defaults ? std::move(options.defaults) : UserDefaults::standard()),
      check_(options.check ? std::move(options.check)
                           : AccessCheck([](const std::optional<std::string>& host, std::uint16_t port, Seconds timeout,
                                            std::optional<Seconds> quiet) {
                                 return LocalNetworkAccess::check(host, port, timeout, quiet);
                             })),
      gateway_(options.gateway ? std::move(options.gateway) : GatewayLookup(&LocalNetworkAccess::defaultGateway)) {}

PermissionsModel::~PermissionsModel() = default;

void PermissionsModel::setLocalNetwork(Access access) {
    // Access equality compares the case and the reason, so an undetermined state with a new reason
    // still counts as a change and emits.
    if (localNetwork_ == access) return;
    localNetwork_ = std::move(access);
    emit changed();
}

void PermissionsModel::setRechecking(bool value) {
    if (isRechecking_ == value) return;
    isRechecking_ = value;
    emit changed();
}

void PermissionsModel::refresh() {
    if (localNetwork_.caseOf == Access::Case::checking) return;  // the request in flight owns the state
    // The saved value counts only when it is a JSON boolean; any other type is treated like no
    // saved answer.
    const auto saved = defaults_->object(kGrantedKey);
    if (saved && saved->is_boolean()) {
        setLocalNetwork(saved->get<bool>() ? Access::granted() : Access::denied());
    } else if (localNetwork_.caseOf == Access::Case::granted || localNetwork_.caseOf == Access::Case::denied) {
        setLocalNetwork(Access::unknown());
    }
    TAVO_LOG_INFO(permissionsLog(), "refresh()", "Permissions: Local Network " + localNetwork_.description());
}

void PermissionsModel::requestLocalNetwork(std::function<void()> done) {
    if (localNetwork_.caseOf == Access::Case::checking) {
        if (done) done();
        return;
    }
    setLocalNetwork(Access::checking());
    // A missing probe-host function and one that returns nothing both leave the host absent, which
    // the check takes as the default gateway.
    const std::optional<std::string> host = probeHost_ ? probeHost_() : std::nullopt;
    TAVO_LOG_INFO(permissionsLog(), "requestLocalNetwork()",
                  "Requesting Local Network access by probing " + host.value_or("the gateway"));
    // The worker lambda holds copies of the check function and the host and never touches this;
    // the completion, which does, runs once the probe returns.
    tasks_.run<LocalNetworkAccessState>(
        this, [check = check_, host](std::stop_token) { return check(host, kProbePort, kRequestTimeout, kRequestQuietPeriod); },
        [this, done = std::move(done)](LocalNetworkAccessState state) {
            switch (state.caseOf) {
                case LocalNetworkAccessState::Case::granted:
                    setLocalNetwork(Access::granted());
                    defaults_->set(kGrantedKey, true);
                    TAVO_LOG_NOTICE(permissionsLog(), "requestLocalNetwork()", "Local Network access granted");
                    break;
                case LocalNetworkAccessState::Case::denied:
                    setLocalNetwork(Access::denied());
                    // Saving false lets refresh() in a later launch restore denied without
                    // probing.
                    defaults_->set(kGrantedKey, false);
                    TAVO_LOG_WARNING(permissionsLog(), "requestLocalNetwork()", "Local Network access denied");
                    break;
                case LocalNetworkAccessState::Case::undetermined:
                    // An unclear answer never overwrites what an earlier launch learned.
                    setLocalNetwork(Access::undetermined(state.reason));
                    TAVO_LOG_WARNING(permissionsLog(), "requestLocalNetwork()",
                                     "Local Network access undetermined: " + state.reason);
                    break;
            }
            // done runs after the state and the saved answer are updated, whatever the probe
            // answered.
            if (done) done();
        });
}

void PermissionsModel::recheckLocalNetwork(std::function<void()> done) {
    // finish captures done by reference; it is called only on the early returns, before done is
    // moved into the completion.
    const auto finish = [&done] {
        if (done) done();
    };
    // Only a denied state is rechecked, and only one recheck runs at a time; anything else ends at
    // once with done.
    if (localNetwork_.caseOf != Access::Case::denied || isRechecking_) return finish();
    // Without a default gateway there is nothing to probe, so no task starts and the state stays
    // denied.
    if (!gateway_()) {
        TAVO_LOG_INFO(permissionsLog(), "recheckLocalNetwork()", "Local Network recheck skipped: no network to ask");
        return finish();
    }
    setRechecking(true);
    TAVO_LOG_INFO(permissionsLog(), "recheckLocalNetwork()", "Rechecking Local Network access after a refusal");
    tasks_.run<LocalNetworkAccessState>(
        this, [check = check_](std::stop_token) { return check(std::nullopt, kProbePort, kRecheckTimeout, std::nullopt); },
        [this, done = std::move(done)](LocalNetworkAccessState state) {
            switch (state.caseOf) {
                case LocalNetworkAccessState::Case::denied:
                    // A repeated denial changes neither the state nor the saved answer.
                    TAVO_LOG_INFO(permissionsLog(), "recheckLocalNetwork()", "Local Network access is still denied");
                    break;
                case LocalNetworkAccessState::Case::granted:
                    setLocalNetwork(Access::granted());
                    defaults_->set(kGrantedKey, true);
                    TAVO_LOG_NOTICE(permissionsLog(), "recheckLocalNetwork()", "Local Network access is now granted");
                    break;
                case LocalNetworkAccessState::Case::undetermined:
                    // An unclear answer after a denial removes the saved false, so the state
                    // becomes unknown and the next refresh() no longer restores denied.
                    setLocalNetwork(Access::unknown());
                    defaults_->removeObject(kGrantedKey);
                    TAVO_LOG_NOTICE(permissionsLog(), "recheckLocalNetwork()",
                                    "Local Network access is no longer refused, though unconfirmed (" + state.reason + ")");
                    break;
            }
            // The flag is cleared before done runs, so done already sees isRechecking() false and
            // could start another recheck.
            setRechecking(false);
            if (done) done();
        });
}

void PermissionsModel::openLocalNetworkSettings() {
    TAVO_LOG_INFO(permissionsLog(), "openLocalNetworkSettings()",
                  "Local Network access has no settings page on this system; nothing to open");
}

}  // namespace tavo
