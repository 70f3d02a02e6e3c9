// One Pictavo per user: the lock in the runtime folder, the hand-over of a
// later launch's arguments, and what a dead or silent first process leaves.
// (The whole road with two real processes is in tests/program.)

#include "Pictavo/SingleInstance.hpp"

#include "Pictavo/tests/support/AppTestSupport.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>

namespace tavo {
namespace {

namespace fs = std::filesystem;
using testing::processEventsUntil;

fs::path freshFolder(const std::string& name) {
    const auto folder = testing::testHome() / ("single-instance-" + name);
    fs::remove_all(folder);
    return folder;
}

// Connects to the socket at `path`; -1 when nothing listens there.
int connectTo(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    ::close(fd);
    return -1;
}

TEST(SingleInstanceTest, ALaterLaunchHandsItsArgumentsToTheFirstAndEnds) {
    const auto folder = freshFolder("hand-over");
    SingleInstance first(folder);
    ASSERT_EQ(first.claim({"pictavo"}), SingleInstance::Claim::first);
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    std::vector<std::vector<std::string>> received;
    first.setLaunchHandler([&](std::vector<std::string> arguments) { received.push_back(std::move(arguments)); });

    // The later launch blocks until the first answers from its event loop.
    std::atomic<int> claimed{-1};
    std::thread later([&] {
        SingleInstance second(folder);
        claimed = static_cast<int>(second.claim({"pictavo", "--show-activity", "--auto-import=all"}));
    });
    ASSERT_TRUE(processEventsUntil([&] { return claimed != -1; }));
    later.join();
    EXPECT_EQ(claimed, static_cast<int>(SingleInstance::Claim::handedOver));
    ASSERT_TRUE(processEventsUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received.front(), (std::vector<std::string>{"pictavo", "--show-activity", "--auto-import=all"}));
}

TEST(SingleInstanceTest, SomethingThatIsNoArgumentListIsRefusedAndReachesNoOne) {
    const auto folder = freshFolder("garbage");
    SingleInstance first(folder);
    ASSERT_EQ(first.claim({"pictavo"}), SingleInstance::Claim::first);
    int handled = 0;
    first.setLaunchHandler([&](std::vector<std::string>) { ++handled; });

    for (const char* message : {"not json\n", "{\"a\": 1}\n", "[1, 2]\n", "[\"no line end\"]"}) {
        std::atomic<bool> done{false};
        std::string answer;
        std::thread sender([&] {
            // The last one ends its side without a line: half a message.
            const int fd = connectTo(first.socketFile());
            if (fd >= 0) {
                (void)!::send(fd, message, std::strlen(message), MSG_NOSIGNAL);
                if (std::strchr(message, '\n') == nullptr) ::shutdown(fd, SHUT_WR);
                char buffer[64];
                ssize_t n = 0;
                while ((n = ::read(fd, buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
                ::close(fd);
            }
            done = true;
        });
        ASSERT_TRUE(processEventsUntil([&] { return done.load(); })) << message;
        sender.join();
        EXPECT_EQ(answer, "") << message << ": dropped without an answer";
    }
    testing::drainEvents();
    EXPECT_EQ(handled, 0);
}

TEST(SingleInstanceTest, TheLockAndSocketOfADeadProcessDoNotBlockAStart) {
    const auto folder = freshFolder("stale");
    fs::create_directories(folder);
    // What a killed Pictavo leaves: its lock file (the kernel dropped the lock)
    // and its socket file, which nothing listens on any more.
    std::ofstream(folder / "pictavo.lock") << "";
    std::ofstream(folder / "pictavo.socket") << "";

    SingleInstance next(folder);
    EXPECT_EQ(next.claim({"pictavo"}, std::chrono::milliseconds(200)), SingleInstance::Claim::first);
    const int fd = connectTo(next.socketFile());
    EXPECT_GE(fd, 0) << "the new first process listens in place of the stale socket";
    if (fd >= 0) ::close(fd);
    struct stat info {};
    ASSERT_EQ(::stat(next.socketFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u) << "only the user may hand launches over";
}

TEST(SingleInstanceTest, AHolderThatNeverAnswersLeavesTheLaterLaunchUnanswered) {
    const auto folder = freshFolder("silent");
    fs::create_directories(folder);
    // A process that holds the lock but takes no hand-over.
    const int held = ::open((folder / "pictavo.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    SingleInstance later(folder);
    EXPECT_EQ(later.claim({"pictavo"}, std::chrono::milliseconds(300)), SingleInstance::Claim::unanswered);
    ::close(held);

    // Once the holder is gone, the next start is the first.
    EXPECT_EQ(later.claim({"pictavo"}, std::chrono::milliseconds(300)), SingleInstance::Claim::first);
}

}  // namespace
}  // namespace tavo
