#pragma once

// The reference legs that the camera benchmarks measure our stack against, on
// the same simulated camera and card: raw bytes through one SSH channel, and
// gphoto2 over plain PTP/IP. Also the small helpers the benchmarks share.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace camsim::testing {
class SimulatorProcess;
}

namespace bench {

inline constexpr std::uint16_t kRawStreamPort = 15799;   // an SSH destination only, never a listening port
inline constexpr std::uint16_t kPlainPtpIpPort = 15740;  // gphoto2 knows no other
inline constexpr double kMiB = 1024.0 * 1024.0;

// One way of moving the card, timed.
struct Leg {
    std::string name;
    std::optional<double> seconds;  // none: skipped or failed
    std::string note;               // why there is no time
};

// A password made for this run only.
std::string freshPassword();

bool loopbackPortFree(std::uint16_t port);

struct FolderTotals {
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
};
FolderTotals folderTotals(const std::filesystem::path& dir);

// `bytes` asked of the simulator's raw stream through an SSH channel to
// `host`, after checking the host key it announced; the password goes to no
// other key.
Leg rawBytesOverSsh(const camsim::testing::SimulatorProcess& sim, const std::string& host, const std::string& user,
                    const std::string& password, std::uint64_t bytes);

// The card served over plain PTP/IP by a second simulator (started with
// `cardArgs`) and fetched whole by gphoto2 into a folder under `root`.
Leg pullWithGphoto2(const std::string& simulatorPath, const std::vector<std::string>& cardArgs,
                    const std::filesystem::path& root, std::uint64_t cardBytes);

void print(const Leg& leg, std::uint64_t bytes);
// `oursName` says what the ratio's numerator is ("our stack", "the import road").
void printRatio(const char* what, const Leg& ours, const Leg& other, const char* oursName);

// "2G", "500MB", "64MiB", a plain byte count; none when unreadable or below `minimum`.
std::optional<std::uint64_t> parseSize(const std::string& text, double minimum);

}  // namespace bench
