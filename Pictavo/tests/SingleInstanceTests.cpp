// One Pictavo per user session and one engine per profile: the lock in the
// runtime folder, the profile's lock, the hand-over of a later launch's
// arguments, idle clients, and what a dead or silent first process leaves.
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

#include <algorithm>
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

TEST(SingleInstanceTest, IdleClientsAreDroppedAndNeverKeepALaterLaunchOut) {
    const auto folder = freshFolder("idle");
    SingleInstance first(folder);
    ASSERT_EQ(first.claim({"pictavo"}), SingleInstance::Claim::first);
    std::vector<std::vector<std::string>> received;
    first.setLaunchHandler([&](std::vector<std::string> arguments) { received.push_back(std::move(arguments)); });

    // Twice as many silent clients as are kept open at once.
    std::vector<int> idle;
    std::atomic<bool> connected{false};
    std::thread connector([&] {
        for (int i = 0; i < 32; ++i) idle.push_back(connectTo(first.socketFile()));
        connected = true;
    });
    ASSERT_TRUE(processEventsUntil([&] { return connected.load(); }));
    connector.join();
    ASSERT_EQ(std::count(idle.begin(), idle.end(), -1), 0);

    std::atomic<int> claimed{-1};
    std::thread later([&] {
        SingleInstance second(folder);
        claimed = static_cast<int>(second.claim({"pictavo", "--show-activity"}));
    });
    ASSERT_TRUE(processEventsUntil([&] { return claimed != -1; }));
    later.join();
    EXPECT_EQ(claimed, static_cast<int>(SingleInstance::Claim::handedOver));
    ASSERT_TRUE(processEventsUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received.front(), (std::vector<std::string>{"pictavo", "--show-activity"}));

    // The newest silent client is dropped too once its time is up: it reads
    // the end of the stream.
    std::atomic<bool> ended{false};
    std::thread reader([&] {
        char byte = 0;
        ended = ::read(idle.back(), &byte, 1) == 0;
    });
    ASSERT_TRUE(processEventsUntil([&] { return ended.load(); }));
    reader.join();
    for (const int fd : idle) ::close(fd);
}

TEST(SingleInstanceTest, AStartFromAnotherRuntimeFolderOnTheSameProfileIsRefusedAndNamesTheHolder) {
    const auto base = freshFolder("profile");
    const auto profileLock = base / "data" / "pictavo.lock";
    fs::create_directories(profileLock.parent_path());
    auto first = std::make_unique<SingleInstance>(base / "run-a", profileLock);
    ASSERT_EQ(first->claim({"pictavo"}), SingleInstance::Claim::first);

    // Nothing listens in the other runtime folder; the profile is taken.
    SingleInstance second(base / "run-b", profileLock);
    EXPECT_EQ(second.claim({"pictavo"}, std::chrono::milliseconds(300)), SingleInstance::Claim::profileInUse);
    EXPECT_EQ(second.profileHolder(), std::optional<pid_t>(::getpid()));
    EXPECT_FALSE(fs::exists(second.socketFile())) << "a start that may not run the engine takes no hand-over";
    // Nor does it hold its runtime folder: the next start there is told the same.
    SingleInstance third(base / "run-b", profileLock);
    EXPECT_EQ(third.claim({"pictavo"}, std::chrono::milliseconds(300)), SingleInstance::Claim::profileInUse);

    // Once the holder is gone, a start from either folder runs the engine.
    first.reset();
    EXPECT_EQ(second.claim({"pictavo"}, std::chrono::milliseconds(300)), SingleInstance::Claim::first);
    struct stat info {};
    ASSERT_EQ(::stat(profileLock.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace tavo
