// An independent PTP/IP client (gphoto2) lists and downloads the simulated
// card over plain PTP/IP and must get the very bytes the card holds. gphoto2
// opens its event connection on port 15740 whatever the command port, so the
// simulator listens there, on loopback.

#include "tools/camera-sim/tests/SimProcess.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace camsim::testing;

namespace {

bool loopbackPortFree(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    ::close(fd);
    return free;
}

// Lower-cases byte by byte; taking the byte as unsigned char keeps tolower defined for bytes above
// 127.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string.
std::string contents(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(GphotoCrossCheck, ListsAndDownloadsTheSameCard) {
    // The test is skipped rather than failed when gphoto2 is missing or its fixed event port is
    // busy.
    if (std::system("command -v gphoto2 >/dev/null 2>&1") != 0) GTEST_SKIP() << "gphoto2 is not installed";
    if (!loopbackPortFree(15740)) GTEST_SKIP() << "127.0.0.1:15740 is taken; gphoto2 needs it for its event channel";

    const auto dir = freshDir("gphoto2");
    // The exporter and the served simulator get these same generation options, so both hold the
    // same card: twelve generated files plus the big one.
    const std::vector<std::string> card{"--generate", "12", "--files-per-day", "5", "--file-size", "150000",
                                        "--big-file", "3500000"};
    std::vector<std::string> exportArgs = card;
    exportArgs.insert(exportArgs.end(), {"--export-card", (dir / "expected").string()});
    {
        // The exporter writes the card to dir/expected, one subdirectory per day. It is terminated
        // at the end of this scope, before serving starts.
        SimProcess exporter(exportArgs, "unused");
        EXPECT_EQ(WEXITSTATUS(exporter.terminate()), 0);
    }
    std::vector<std::string> serveArgs = card;
    // Serves plain PTP/IP on the fixed port, with a fresh state directory and without SSH.
    serveArgs.insert(serveArgs.end(), {"--state", (dir / "state").string(), "--no-ssh", "--plain-ptpip", "15740"});
    SimProcess sim(serveArgs, "unused");
    ASSERT_TRUE(sim.ready()) << sim.readyLine();
    ASSERT_EQ(sim.port("ptpip"), 15740);

    std::filesystem::create_directories(dir / "got");
    // Each gphoto2 run starts inside dir/got, so downloads land there. Its output goes one level
    // up into a log that the failure message prints, and timeout stops a hung run after 120
    // seconds.
    const std::string gphoto = "cd '" + (dir / "got").string() + "' && timeout 120 gphoto2 --quiet --port ptpip:127.0.0.1:15740 ";
    ASSERT_EQ(std::system((gphoto + "--list-files > ../listing.txt 2>&1").c_str()), 0) << contents(dir / "listing.txt");
    ASSERT_EQ(std::system((gphoto + "--get-all-files > ../download.txt 2>&1").c_str()), 0) << contents(dir / "download.txt");

    // Every exported file must have come back identical, and nothing else
    // (some gphoto2 versions write the names in lower case).
    const std::string listing = contents(dir / "listing.txt");
    std::size_t expectedCount = 0;
    for (const auto& day : std::filesystem::directory_iterator(dir / "expected")) {
        for (const auto& file : std::filesystem::directory_iterator(day.path())) {
            ++expectedCount;
            const std::string name = file.path().filename().string();
            EXPECT_NE(listing.find(name), std::string::npos) << name;
            auto got = dir / "got" / name;
            // Falls back to the lower-cased name when gphoto2 saved the file that way.
            if (!std::filesystem::exists(got)) got = dir / "got" / lower(name);
            ASSERT_TRUE(std::filesystem::exists(got)) << name;
            EXPECT_TRUE(contents(got) == contents(file.path())) << name << " differs";
        }
    }
    EXPECT_EQ(expectedCount, 13u);
    // The download directory must hold exactly as many entries as were exported, so no extra file
    // came back; the logs sit in dir, outside it.
    EXPECT_EQ(static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir / "got"),
                                                     std::filesystem::directory_iterator())),
              expectedCount);
    sim.terminate();
    // A failed ASSERT returns before this line and leaves the directory in place.
    std::filesystem::remove_all(dir);
}
