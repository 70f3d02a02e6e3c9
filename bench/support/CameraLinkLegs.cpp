/*
 * Times reference ways of moving a simulated camera's card, and holds helpers the benchmarks
 * share. rawBytesOverSsh connects to a simulator that is already running. It checks the host key
 * against the fingerprint the simulator announced, sends the password, asks the raw stream for a
 * byte count and times the read. pullWithGphoto2 starts its own plain PTP/IP simulator and times a
 * gphoto2 run that fetches every file. Each returns a Leg whose seconds is set only on full
 * success and whose note otherwise says why; print and printRatio turn Legs into report lines, and
 * parseSize reads size arguments.
 */
#include "bench/support/CameraLinkLegs.hpp"

#include "tools/camera-sim/testing/SimulatorProcess.hpp"

#include <libssh/libssh.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace fs = std::filesystem;
using WallClock = std::chrono::steady_clock;

namespace bench {

// Draws 24 hex digits from std::random_device, so each password carries 24 × 4 = 96 random bits.
std::string freshPassword() {
    std::random_device random;
    std::string text;
    for (int i = 0; i < 24; ++i) text += "0123456789abcdef"[random() % 16];
    return text;
}

bool loopbackPortFree(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return free;
}

// Sums regular files under dir at any depth and skips directories and other non-regular entries. A
// missing folder gives zero files and zero bytes rather than an error.
FolderTotals folderTotals(const fs::path& dir) {
    FolderTotals totals;
    if (!fs::exists(dir)) return totals;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        ++totals.files;
        totals.bytes += entry.file_size();
    }
    return totals;
}

Leg rawBytesOverSsh(const camsim::testing::SimulatorProcess& sim, const std::string& host, const std::string& user,
                    const std::string& password, std::uint64_t bytes) {
    // seconds stays empty unless the whole transfer succeeds; every early exit fills note instead.
    Leg leg{"raw bytes through an SSH channel", std::nullopt, ""};
    ssh_session session = ssh_new();
    // The comma expression sets note and then yields leg, the pattern each early return in these
    // legs uses.
    if (!session) return leg.note = "no SSH session", leg;
    // libssh reads SSH_OPTIONS_PORT through a pointer to unsigned int, hence the local copy of the
    // simulator's "ssh" port.
    const unsigned port = sim.port("ssh");
    ssh_options_set(session, SSH_OPTIONS_HOST, host.c_str());
    ssh_options_set(session, SSH_OPTIONS_PORT, &port);
    ssh_options_set(session, SSH_OPTIONS_USER, user.c_str());
    // Turning off config processing keeps the user's ssh_config files from changing host, port or
    // user.
    const int noConfig = 0;
    ssh_options_set(session, SSH_OPTIONS_PROCESS_CONFIG, &noConfig);
    ssh_channel channel = nullptr;
    // Runs the connection steps in a lambda so each failure can return early with a note, while
    // the channel and session cleanup below still runs on every path.
    [&] {
        if (ssh_connect(session) != SSH_OK) return void(leg.note = "cannot connect");
        ssh_key key = nullptr;
        unsigned char* hash = nullptr;
        std::size_t hashLength = 0;
        bool trusted = false;
        // Compares the SHA256 fingerprint of the key the server presents with the one the
        // simulator announced. Any failure to get or hash the key leaves trusted false.
        if (ssh_get_server_publickey(session, &key) == SSH_OK &&
            ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &hashLength) == 0) {
            char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hashLength);
            trusted = text && sim.fingerprint() == text;
            ssh_string_free_char(text);
            ssh_clean_pubkey_hash(&hash);
        }
        ssh_key_free(key);
        // The password goes only to the camera that announced this key.
        if (!trusted) return void(leg.note = "the camera's host key is not the one it announced");
        if (ssh_userauth_password(session, nullptr, password.c_str()) != SSH_AUTH_SUCCESS)
            return void(leg.note = "login refused");
        channel = ssh_channel_new(session);
        // Opens a direct TCP/IP forward to host at kRawStreamPort, which the simulator answers
        // inside the SSH connection.
        if (!channel || ssh_channel_open_forward(channel, host.c_str(), kRawStreamPort, host.c_str(), 0) != SSH_OK)
            return void(leg.note = "the raw stream channel was refused");
        // The request is the byte count as 8 bytes, least significant first: 0x0102 goes out as 02
        // 01 00 00 00 00 00 00.
        std::uint8_t count[8];
        for (int i = 0; i < 8; ++i) count[i] = static_cast<std::uint8_t>(bytes >> (8 * i));
        // The clock starts before the request, so the time includes the simulator's reply latency
        // as well as the transfer.
        const auto start = WallClock::now();
        if (ssh_channel_write(channel, count, sizeof count) != static_cast<int>(sizeof count))
            return void(leg.note = "cannot ask for the bytes");
        // Reads in 1 MiB chunks. A read of zero or less ends the loop early, and a last chunk that
        // overshoots also fails the equality check below.
        std::vector<char> buffer(1 << 20);
        std::uint64_t received = 0;
        while (received < bytes) {
            const int n = ssh_channel_read(channel, buffer.data(), static_cast<std::uint32_t>(buffer.size()), 0);
            if (n <= 0) break;
            received += static_cast<std::uint64_t>(n);
        }
        if (received != bytes)
            return void(leg.note = "received " + std::to_string(received) + " of " + std::to_string(bytes) + " bytes");
        leg.seconds = std::chrono::duration<double>(WallClock::now() - start).count();
    }();
    // A channel can exist here even when opening the forward failed, so it is closed and freed
    // first. Disconnect and free run whether or not the connection succeeded.
    if (channel) {
        ssh_channel_close(channel);
        ssh_channel_free(channel);
    }
    ssh_disconnect(session);
    ssh_free(session);
    return leg;
}

Leg pullWithGphoto2(const std::string& simulatorPath, const std::vector<std::string>& cardArgs, const fs::path& root,
                    std::uint64_t cardBytes) {
    Leg leg{"gphoto2 over plain PTP/IP", std::nullopt, ""};
    // The shell's command -v tests whether gphoto2 is on PATH; a missing tool makes the leg a
    // skip, not a failure.
    if (std::system("command -v gphoto2 >/dev/null 2>&1") != 0) return leg.note = "skipped: gphoto2 is not installed", leg;
    // Checked before the simulator starts, because the simulator is told to serve plain PTP/IP on
    // this same fixed port.
    if (!loopbackPortFree(kPlainPtpIpPort))
        return leg.note = "skipped: 127.0.0.1:15740 is taken, and gphoto2 needs it for its event connection", leg;
    // The second simulator takes cardArgs as given, with its own state folder under root and SSH
    // turned off.
    std::vector<std::string> args = cardArgs;
    args.insert(args.end(), {"--state", (root / "plain-state").string(), "--no-ssh", "--plain-ptpip",
                             std::to_string(kPlainPtpIpPort)});
    camsim::testing::SimulatorProcess sim(simulatorPath, args, "unused");
    if (!sim.ready()) return leg.note = "the plain PTP/IP camera did not start: " + sim.readyLine(), leg;
    const fs::path target = root / "gphoto2";
    fs::create_directories(target);
    // root is the benchmark's own mkdtemp folder: no quoting surprises in the command.
    const std::string command = "cd '" + target.string() +
                                "' && gphoto2 --quiet --port ptpip:127.0.0.1:15740 --get-all-files >../gphoto2.log 2>&1";
    // The time spans the whole gphoto2 run, including its start-up and session setup, not just the
    // file transfer.
    const auto start = WallClock::now();
    const int status = std::system(command.c_str());
    const double seconds = std::chrono::duration<double>(WallClock::now() - start).count();
    // Success needs a zero exit status and exactly the card's byte total in the folder. Bytes are
    // counted even after a failed run, but only the status is reported then.
    const std::uint64_t fetched = folderTotals(target).bytes;
    if (status != 0) {
        leg.note = "gphoto2 failed; see its output in " + (root / "gphoto2.log").string();
    } else if (fetched != cardBytes) {
        leg.note = "gphoto2 fetched " + std::to_string(fetched) + " bytes, not the card's " + std::to_string(cardBytes);
    } else {
        leg.seconds = seconds;
    }
    // The fetched files are removed on every outcome; the log stays.
    fs::remove_all(target);
    return leg;
}

// Throughput is in MiB per second: 1073741824 bytes in 2 s prints 1024 / 2 = 512.0. A Leg without
// a time prints its note in place of the figures.
void print(const Leg& leg, std::uint64_t bytes) {
    if (leg.seconds) {
        std::printf("  %-36s %8.2f s  %8.1f MiB/s\n", leg.name.c_str(), *leg.seconds,
                    static_cast<double>(bytes) / kMiB / *leg.seconds);
    } else {
        std::printf("  %-36s %s\n", leg.name.c_str(), leg.note.c_str());
    }
}

// Both legs move the same bytes, so the ratio of throughputs equals other's seconds over ours.
// Ours at 2 s and other at 6 s prints 3.00; the ratio is above 1 when ours is faster, and n/a when
// either time is missing.
void printRatio(const char* what, const Leg& ours, const Leg& other, const char* oursName) {
    if (ours.seconds && other.seconds) {
        std::printf("  %-50s %8.2f  (throughput of %s / theirs)\n", what, *other.seconds / *ours.seconds, oursName);
    } else {
        std::printf("  %-50s n/a\n", what);
    }
}

std::optional<std::uint64_t> parseSize(const std::string& text, double minimum) {
    std::size_t used = 0;
    double value = 0;
    try {
        // stod parses the leading number and used counts the characters it took; text with no
        // number throws and yields none.
        value = std::stod(text, &used);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // The unit is everything after the number and must match exactly, with case. No unit means
    // bytes, and any other suffix, such as "kb" or " G" with a space, is refused.
    const std::string unit = text.substr(used);
    double scale = 1;
    if (unit == "K" || unit == "KB") scale = 1e3;
    else if (unit == "M" || unit == "MB") scale = 1e6;
    else if (unit == "G" || unit == "GB") scale = 1e9;
    else if (unit == "MiB") scale = kMiB;
    else if (unit == "GiB") scale = kMiB * 1024;
    else if (!unit.empty()) return std::nullopt;
    // "500MB" gives 500 × 1e6 = 500000000 and "1.5GiB" gives 1.5 × 1073741824 = 1610612736. Zero,
    // negatives and results under minimum give none.
    if (value <= 0 || value * scale < minimum) return std::nullopt;
    // The cast drops any fraction of a byte, so "1.5" gives 1.
    return static_cast<std::uint64_t>(value * scale);
}

}  // namespace bench
