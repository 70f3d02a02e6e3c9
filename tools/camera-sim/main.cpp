// vuva-camera-sim: one process that is a network camera (see --help).

#include "tools/camera-sim/DescriptionServer.hpp"
#include "tools/camera-sim/HostKeyStore.hpp"
#include "tools/camera-sim/PlainPtpIpServer.hpp"
#include "tools/camera-sim/SimOptions.hpp"
#include "tools/camera-sim/SshServer.hpp"
#include "tools/camera-sim/SsdpResponder.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <pthread.h>

namespace {

using namespace camsim;

Card loadCard(const SimOptions& o) {
    // The card comes from cardDir first, then from the manifest, and otherwise from *o.generate.
    // The options must therefore hold one of the three.
    Card card = o.cardDir ? Card::fromFolder(*o.cardDir)
                : o.manifest ? Card::fromManifest(*o.manifest)
                             : Card::generate(*o.generate);
    if (o.faults.hostileNames) card.addHostileNames();
    // Every file's reported size grows by 4096 while its body stays the same. A 10-byte file, for
    // example, is reported as 4106 bytes.
    if (o.faults.wrongSizes) card.misreportSizes(4096);
    return card;
}

std::string readPassword(const SimOptions& o) {
    // Only the first line of the file is the password. A file whose first line is empty gives an
    // empty password, whereas an empty environment variable is passed over.
    if (o.passwordFile) {
        std::ifstream in(*o.passwordFile);
        std::string line;
        if (!in || !std::getline(in, line)) throw UsageError("cannot read the password file " + o.passwordFile->string());
        return line;
    }
    if (const char* env = std::getenv("VUVA_CAMERA_SIM_PASSWORD"); env && *env) return env;
    throw UsageError("the SSH service needs a password: --password-file FILE or VUVA_CAMERA_SIM_PASSWORD");
}

int run(const SimOptions& o) {
    Card card = loadCard(o);
    // Exporting the card writes it out and ends before any server or state is set up.
    if (o.exportCard) {
        card.exportTo(*o.exportCard);
        return 0;
    }
    std::filesystem::create_directories(o.stateDir);
    // owner_all replaces every permission bit, so group and others get no access to the state
    // folder.
    std::filesystem::permissions(o.stateDir, std::filesystem::perms::owner_all);

    // Signals go to the main thread only; every other thread is started after this.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Threads inherit this mask, so SIGINT and SIGTERM stay pending until the sigwait below takes
    // them. Because SIGPIPE is ignored, a write to a closed socket returns an error instead of
    // ending the process.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    CameraState state(o.batteryPercent, o.stateDir);
    state.setBusyAnswers(o.faults.busyAnswers);
    const ServerContext context{card, o.profile, state, o.faults, o.address, o.rawStreamPort};

    std::optional<HostKey> presentedKey;
    std::unique_ptr<SshServer> ssh;
    if (o.sshPort) {
        const std::string password = readPassword(o);
        // The usual key is loaded, or created, even when the changed-key fault presents the other
        // key.
        HostKey usual = HostKey::loadOrCreate(o.stateDir / "ssh_host_ed25519_key");
        if (o.faults.changeHostKey)
            presentedKey.emplace(HostKey::loadOrCreate(o.stateDir / "ssh_host_ed25519_key.changed"));
        else
            presentedKey.emplace(std::move(usual));
        ssh = std::make_unique<SshServer>(context, *presentedKey, Credentials{o.user, password}, *o.sshPort);
    }
    std::unique_ptr<PlainPtpIpServer> plain;
    if (o.plainPtpIpPort) plain = std::make_unique<PlainPtpIpServer>(context, *o.plainPtpIpPort);
    DescriptionServer http(context, o.httpPort);
    SsdpResponder ssdp(context, o.ssdpPort, http.port(), o.ssdpMulticast);

    // Power off only stops the services from accepting and cuts open sessions. Their threads are
    // joined later, by the stop calls after sigwait.
    state.setOnPowerOff([&] {
        if (ssh) {
            ssh->closeListener();
            ssh->cutSessions();
        }
        if (plain) plain->closeAll();
        http.closeListener();
        std::fprintf(stderr, "STATE powered off\n");
        std::fflush(stderr);
    });

    if (ssh) ssh->start();
    if (plain) plain->start();
    http.start();
    ssdp.start();

    // This first line on stdout is parsed by SimulatorProcess. Absent services show port 0, and
    // the fingerprint is "none" when there is no SSH service.
    std::printf("READY ssh=%u ptpip=%u ssdp=%u http=%u fingerprint=%s\n", ssh ? ssh->port() : 0u,
                plain ? plain->port() : 0u, static_cast<unsigned>(ssdp.port()), static_cast<unsigned>(http.port()),
                presentedKey ? presentedKey->fingerprint().c_str() : "none");
    std::fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    // requestStop comes first so that every loop checking the state's stopping flag can finish,
    // and then each service is stopped and joined.
    state.requestStop();
    ssdp.stop();
    http.stop();
    if (plain) plain->stop();
    if (ssh) ssh->stop();
    return 0;
}

} // namespace

// Usage errors exit with 2 and print a pointer to --help. Any other exception exits with 1.
int main(int argc, char** argv) {
    try {
        const SimOptions options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
        if (options.help) {
            std::fputs(usageText().c_str(), stdout);
            return 0;
        }
        return run(options);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "vuva-camera-sim: %s\n(see --help)\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vuva-camera-sim: %s\n", e.what());
        return 1;
    }
}
