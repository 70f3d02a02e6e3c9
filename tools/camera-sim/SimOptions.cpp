/*
 * Turns the simulator's argument list into a SimOptions and supplies the usage text that documents
 * it. parseOptions walks the arguments once and stores each option into SimOptions, its
 * CameraProfile, its Faults or a local GenerateOptions. Numbers go through number() and malformed
 * kinds through malformedDatasetNamed. Only after the walk does it check how the options combine.
 * Every problem is thrown as a UsageError that names the argument, so a caller can print it next
 * to usageText().
 */
#include "tools/camera-sim/SimOptions.hpp"

#include <charconv>

namespace camsim {
namespace {

// Accepts only a whole unsigned decimal no larger than max. from_chars rejects empty text, a sign
// or leading blanks, and ptr != end rejects trailing text, so "80" passes while "80x", " 80", "-1"
// and, for a port, "70000" all throw. Digits too large for uint64 throw as well.
std::uint64_t number(const std::string& option, const std::string& text, std::uint64_t max) {
    std::uint64_t value = 0;
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value > max)
        throw UsageError(option + " needs a number up to " + std::to_string(max) + ", not \"" + text + "\"");
    return value;
}

// The 65535 bound makes the narrowing cast lossless; 0 passes and means any free port once bound.
std::uint16_t port(const std::string& option, const std::string& text) {
    return static_cast<std::uint16_t>(number(option, text, 65535));
}

} // namespace

std::string usageText() {
    return R"(usage: vuva-camera-sim --state DIR (--card DIR | --generate N | --manifest FILE) [options]

A simulated network camera: SSH with password login and direct-tcpip channels to
its PTP/IP port 15740, SSDP and a UPnP description, battery and power off.
Prints one line "READY ssh=P ptpip=P ssdp=P http=P fingerprint=SHA256:..." once
every service listens (0 for a service that is off).

Card:
  --card DIR             day folders under DIR, files inside them
  --generate N           N generated files (bodies made from name and offset)
  --files-per-day K      generated files per day folder (10)
  --file-size BYTES      size of every generated file
  --big-file BYTES       one more generated file of this size
  --manifest FILE        lines "FOLDER/NAME SIZE [YYYYMMDDThhmmss]", bodies generated
  --export-card DIR      write the card as files under DIR and exit
Services (ports: 0 = any free port):
  --state DIR            host keys and records of this camera (created if missing)
  --address A            the address every service binds (127.0.0.1)
  --ssh-port P           SSH service (0); --no-ssh to switch it off
  --plain-ptpip P        PTP/IP straight over TCP, without SSH
  --raw-stream-port P    also take SSH direct-tcpip channels to port P: the host
                         sends a little-endian u64 N and receives N bytes (for
                         measuring the SSH link itself)
  --ssdp-port P          SSDP responder, unicast (0)
  --ssdp-multicast       also answer searches sent to 239.255.255.250:1900 on
                         the interface of --address (for private network
                         namespaces; off by default)
  --http-port P          UPnP description (0)
  --user NAME            SSH user name (admin)
  --password-file FILE   SSH password: the file's first line; or the environment
                         variable VUVA_CAMERA_SIM_PASSWORD
Camera:
  --model M --name N --serial S --mac AA:BB:CC:DD:EE:FF --software-version V
  --battery PERCENT      (80)
Faults:
  --drop-after-bytes N   close the link after N bytes on its command channel
  --stall-after-bytes N  stop sending after N bytes, keep the link open
  --busy N               answer the first N card requests "device busy"
  --transfer-mode-busy   refuse the contents-transfer switch as busy
  --malformed KIND       broken dataset: device-info, ext-device-info,
                         properties, folder-list, handles, prop-value
  --hostile-names        add files named "../x", "a/b", "../x.JPG", "a/b.JPG", "..",
                         "/etc/passwd.JPG" and "VID" U+202E "gpj.MP4" (a
                         right-to-left override) to the first day folder
  --wrong-sizes          every file claims 4096 bytes more than it has; reads
                         end where its body ends
  --event-flood N        N property-changed events after the mode switch
  --refuse-password      no password is ever right
  --change-host-key      present the state folder's other host key
  --silent-while FILE    while FILE exists, accept SSH connections and never
                         answer them; each is closed once FILE is gone
  --hold-open-session F  answer OpenSession only once the file F exists
)";
}

// Only these exact lowercase spellings map to a kind; anything else gives nullopt, which
// parseOptions turns into a UsageError.
std::optional<MalformedDataset> malformedDatasetNamed(const std::string& name) {
    if (name == "device-info") return MalformedDataset::DeviceInfo;
    if (name == "ext-device-info") return MalformedDataset::ExtDeviceInfo;
    if (name == "properties") return MalformedDataset::Properties;
    if (name == "folder-list") return MalformedDataset::FolderList;
    if (name == "handles") return MalformedDataset::Handles;
    if (name == "prop-value") return MalformedDataset::PropValue;
    return std::nullopt;
}

SimOptions parseOptions(const std::vector<std::string>& args) {
    SimOptions o;
    GenerateOptions generate;
    bool generateGiven = false;
    // A later occurrence of an option overwrites an earlier one, so "--ssh-port 22 --no-ssh"
    // leaves SSH off and "--no-ssh --ssh-port 22" turns it back on; --malformed is the one option
    // that accumulates.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Consumes the following argument by advancing i, so a value is never read again as an
        // option; an option given last with no value throws instead of reading past the end.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            return args[++i];
        };
        // Arguments are handled in order, so an unknown argument or a bad number after --help
        // still throws.
        if (a == "--help" || a == "-h") o.help = true;
        else if (a == "--state") o.stateDir = value();
        else if (a == "--card") o.cardDir = value();
        else if (a == "--manifest") o.manifest = value();
        else if (a == "--generate") { generate.count = static_cast<std::uint32_t>(number(a, value(), 10'000'000)); generateGiven = true; }
        else if (a == "--files-per-day") generate.filesPerDay = static_cast<std::uint32_t>(number(a, value(), 1'000'000));
        else if (a == "--file-size") generate.fileSize = number(a, value(), UINT64_MAX);
        else if (a == "--big-file") generate.bigFile = number(a, value(), UINT64_MAX);
        else if (a == "--export-card") o.exportCard = value();
        else if (a == "--address") o.address = value();
        else if (a == "--ssh-port") o.sshPort = port(a, value());
        else if (a == "--no-ssh") o.sshPort.reset();
        else if (a == "--plain-ptpip") o.plainPtpIpPort = port(a, value());
        else if (a == "--raw-stream-port") o.rawStreamPort = port(a, value());
        else if (a == "--ssdp-port") o.ssdpPort = port(a, value());
        else if (a == "--http-port") o.httpPort = port(a, value());
        else if (a == "--ssdp-multicast") o.ssdpMulticast = true;
        else if (a == "--user") o.user = value();
        else if (a == "--password-file") o.passwordFile = value();
        else if (a == "--model") o.profile.model = value();
        else if (a == "--name") o.profile.friendlyName = value();
        else if (a == "--serial") o.profile.serialNumber = value();
        else if (a == "--mac") o.profile.mac = value();
        else if (a == "--software-version") o.profile.softwareVersion = value();
        else if (a == "--battery") o.batteryPercent = static_cast<int>(number(a, value(), 100));
        else if (a == "--drop-after-bytes") o.faults.dropAfterBytes = number(a, value(), UINT64_MAX);
        else if (a == "--stall-after-bytes") o.faults.stallAfterBytes = number(a, value(), UINT64_MAX);
        else if (a == "--busy") o.faults.busyAnswers = static_cast<std::uint32_t>(number(a, value(), UINT32_MAX));
        else if (a == "--transfer-mode-busy") o.faults.transferModeBusy = true;
        else if (a == "--malformed") {
            // Each --malformed adds its kind to faults.malformed and keeps the kinds added before
            // it, so several datasets can be broken at once.
            const std::string& kind = value();
            auto m = malformedDatasetNamed(kind);
            if (!m) throw UsageError("--malformed does not know \"" + kind + "\"");
            o.faults.malformed.insert(*m);
        }
        else if (a == "--hostile-names") o.faults.hostileNames = true;
        else if (a == "--wrong-sizes") o.faults.wrongSizes = true;
        else if (a == "--event-flood") o.faults.eventFlood = static_cast<std::uint32_t>(number(a, value(), 1'000'000));
        else if (a == "--refuse-password") o.faults.refusePassword = true;
        else if (a == "--change-host-key") o.faults.changeHostKey = true;
        else if (a == "--silent-while") o.faults.silentWhile = value();
        else if (a == "--hold-open-session") o.faults.holdOpenSessionUntil = value();
        else throw UsageError("unknown argument \"" + a + "\"");
    }
    // --help skips every combination check, so "--help" alone succeeds without --state or a card
    // source.
    if (o.help) return o;
    // Generation settings are collected aside during the walk and attached only here, so
    // --files-per-day or --file-size on their own never make generate present or count as a card
    // source.
    if (generateGiven) o.generate = generate;
    // Exactly one card source is allowed: "--card D --generate 5" counts 2 and no source counts 0,
    // and both throw.
    const int sources = (o.cardDir ? 1 : 0) + (o.manifest ? 1 : 0) + (o.generate ? 1 : 0);
    if (sources != 1) throw UsageError("give exactly one of --card, --generate and --manifest");
    // Rejects size options given with a --card or --manifest card, because the local
    // GenerateOptions holding them is dropped in that case.
    if (!o.generate && (generate.fileSize || generate.bigFile))
        throw UsageError("--file-size and --big-file go with --generate");
    // With --export-card the card is written and the program exits, so only that mode may run
    // without a state folder.
    if (!o.exportCard && o.stateDir.empty()) throw UsageError("--state is required");
    return o;
}

} // namespace camsim
