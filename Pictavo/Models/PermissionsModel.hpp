#pragma once

#include "NetworkDiscovery/DiscoveryTime.hpp"
#include "NetworkDiscovery/LocalNetworkAccess.hpp"
#include "Pictavo/Models/MainThread.hpp"
#include "TavoRuntime/UserDefaults.hpp"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tavo {

// What the application knows of its access to the local network: asks by
// probing a LAN host, remembers a clear answer under
// "Pictavo.permissions.localNetworkGranted" for the next launch, and rechecks
// after a refusal. Main thread only; probes run on worker threads.
class PermissionsModel : public QObject {
    Q_OBJECT

public:
    static constexpr std::string_view kGrantedKey = "Pictavo.permissions.localNetworkGranted";

    struct Access {
        enum class Case { undetermined, unknown, checking, granted, denied };
        Case caseOf = Case::unknown;
        std::string reason;  // undetermined only

        static Access undetermined(std::string reason) { return {Case::undetermined, std::move(reason)}; }
        static Access unknown() { return {Case::unknown, {}}; }
        static Access checking() { return {Case::checking, {}}; }
        static Access granted() { return {Case::granted, {}}; }
        static Access denied() { return {Case::denied, {}}; }

        // The case name; undetermined("reason") with its reason.
        std::string description() const;
        friend bool operator==(const Access&, const Access&) = default;
    };

    // The host to probe when asking; none means the default gateway.
    using ProbeHost = std::function<std::optional<std::string>()>;
    using AccessCheck = std::function<LocalNetworkAccessState(const std::optional<std::string>& host, std::uint16_t port,
                                                              Seconds timeout, std::optional<Seconds> quietTimeout)>;
    using GatewayLookup = std::function<std::optional<std::string>()>;

    struct Options {
        std::shared_ptr<UserDefaults> defaults;  // none: UserDefaults::standard()
        AccessCheck check;                       // none: LocalNetworkAccess::check
        GatewayLookup gateway;                   // none: LocalNetworkAccess::defaultGateway
    };

    explicit PermissionsModel(ProbeHost probeHost, QObject* parent = nullptr);
    PermissionsModel(ProbeHost probeHost, Options options, QObject* parent = nullptr);
    ~PermissionsModel() override;

    const Access& localNetwork() const { return localNetwork_; }
    bool isRechecking() const { return isRechecking_; }

    // Takes the state from the saved answer (not while a request runs).
    void refresh();
    // Probes to learn the answer and saves a clear one; `done` runs on the main
    // thread when it has ended or was refused at once.
    void requestLocalNetwork(std::function<void()> done = {});
    // After a refusal, probes the gateway again briefly.
    void recheckLocalNetwork(std::function<void()> done = {});
    // The system has no settings page for this access; logged only.
    void openLocalNetworkSettings();

signals:
    void changed();

private:
    void setLocalNetwork(Access access);
    void setRechecking(bool value);

    ProbeHost probeHost_;
    std::shared_ptr<UserDefaults> defaults_;
    AccessCheck check_;
    GatewayLookup gateway_;
    Access localNetwork_ = Access::unknown();
    bool isRechecking_ = false;

    // Declared last: its destructor joins the probes while the rest lives.
    BackgroundTasks tasks_;
};

}  // namespace tavo
