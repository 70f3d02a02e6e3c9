// One Pictavo per user session and one engine per profile: the lock in the
// runtime folder, the profile's lock, the hand-over of a later launch's
// arguments, idle clients, a process out of descriptors, a quitting or ending
// first process, and what a dead or silent first process leaves.
// (The whole road with two real processes is in tests/program.)

#include "Pictavo/SingleInstance.hpp"

#include "Pictavo/tests/support/AppTestSupport.hpp"
#include "tests/support/Eventually.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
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

// The profile lock of a test profile under `base`, its folder made.
fs::path profileLockIn(const fs::path& base) {
    auto file = base / "data" / "pictavo.lock";
    fs::create_directories(file.parent_path());
    return file;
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

// A process that holds the lock and listens but accepts nothing (its event
// loop is busy, or it has no descriptor left): connections queue up.
struct StuckHolder {
    int lock = -1;
    int listening = -1;

    explicit StuckHolder(const fs::path& folder) {
        fs::create_directories(folder);
        lock = ::open((folder / "pictavo.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, (folder / "pictavo.socket").c_str(), sizeof address.sun_path - 1);
        listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listening, 4), 0);
    }
    ~StuckHolder() { end(); }
    StuckHolder(const StuckHolder&) = delete;
    StuckHolder& operator=(const StuckHolder&) = delete;

    // The queued connection the holder takes when it gets to it; -1 when none is queued.
    int takeNext() const {
        pollfd p{listening, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) return -1;
        return ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    }
    void end() {
        if (listening >= 0) ::close(listening);
        if (lock >= 0) ::close(lock);
        listening = lock = -1;
    }
};

// What a connection holds to be read now, without waiting.
std::string pending(int fd) {
    std::string text;
    char buffer[512];
    ssize_t n = 0;
    while ((n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    return text;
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

// The line went over whole but no answer came in time: the launch is with the
// holder, which takes it when it gets to it, so the start must not report it
// as refused.
TEST(SingleInstanceTest, ALineTheHolderHasNotConfirmedInTimeIsHandedOverAndReachesIt) {
    const auto folder = freshFolder("unconfirmed");
    StuckHolder holder(folder);

    SingleInstance later(folder);
    EXPECT_EQ(later.claim({"pictavo", "--show-activity"}, std::chrono::milliseconds(300)),
              SingleInstance::Claim::handedOverUnconfirmed);

    const int taken = holder.takeNext();
    ASSERT_GE(taken, 0) << "the start's connection waits for the holder";
    EXPECT_EQ(pending(taken), "[\"pictavo\",\"--show-activity\"]\n");
    ::close(taken);
}

// A holder whose queue stays full (idle clients, no descriptor to accept
// with): the start's connect keeps the hand-over's deadline, and what it
// could not send it does not count as handed over.
TEST(SingleInstanceTest, AQueueThatStaysFullTakesNothingAndTheStartEndsAtItsDeadline) {
    const auto folder = freshFolder("queue-full");
    StuckHolder holder(folder);
    std::vector<int> idle;
    for (;;) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, (folder / "pictavo.socket").c_str(), sizeof address.sun_path - 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ASSERT_EQ(errno, EAGAIN) << std::strerror(errno);
            ::close(fd);
            break;
        }
        idle.push_back(fd);
    }

    std::atomic<int> claimed{-1};
    std::thread later([&] {
        SingleInstance start(folder);
        claimed = static_cast<int>(start.claim({"pictavo", "--show-activity"}, std::chrono::milliseconds(300)));
    });
    const bool ended = test_support::eventually([&] { return claimed != -1; });
    // A start still stuck in its connect gets out once nothing listens.
    if (!ended) holder.end();
    later.join();
    ASSERT_TRUE(ended) << "the start's connect outlasted its deadline";
    EXPECT_EQ(claimed, static_cast<int>(SingleInstance::Claim::unanswered));

    // Only the idle clients were queued, and none of them said anything.
    for (int taken = holder.takeNext(); taken >= 0; taken = holder.takeNext()) {
        EXPECT_EQ(pending(taken), "");
        ::close(taken);
    }
    for (const int fd : idle) ::close(fd);
}

// True once the other side closed the connection: what is left to read ends
// there. Never waits.
bool endedByTheOtherSide(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    char byte = 0;
    return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

TEST(SingleInstanceTest, IdleClientsAreDroppedAndNeverKeepALaterLaunchOut) {
    const auto folder = freshFolder("idle");
    SingleInstance first(folder);
    // No client runs out of time during this test: only the cap drops one.
    first.setHandOverLimit(std::chrono::hours(1));
    ASSERT_EQ(first.claim({"pictavo"}), SingleInstance::Claim::first);
    std::vector<std::vector<std::string>> received;
    first.setLaunchHandler([&](std::vector<std::string> arguments) { received.push_back(std::move(arguments)); });

    // Twice as many silent clients as are kept open at once, oldest first.
    constexpr auto cap = static_cast<std::ptrdiff_t>(SingleInstance::kMostConnections);
    std::vector<int> idle;
    std::atomic<bool> connected{false};
    std::thread connector([&] {
        for (std::ptrdiff_t i = 0; i < 2 * cap; ++i) idle.push_back(connectTo(first.socketFile()));
        connected = true;
    });
    ASSERT_TRUE(processEventsUntil([&] { return connected.load(); }));
    connector.join();
    ASSERT_EQ(std::count(idle.begin(), idle.end(), -1), 0);

    // The oldest half made room for the newest half, which is kept.
    EXPECT_TRUE(processEventsUntil([&] { return std::all_of(idle.begin(), idle.begin() + cap, endedByTheOtherSide); }))
        << "beyond the cap the oldest client goes";
    testing::drainEvents();
    for (std::ptrdiff_t i = cap; i < 2 * cap; ++i) EXPECT_FALSE(endedByTheOtherSide(idle[i])) << "client " << i;

    // With the cap reached, a later launch still gets in, at the oldest's cost.
    std::atomic<int> claimed{-1};
    std::thread later([&] {
        SingleInstance second(folder);
        claimed = static_cast<int>(second.claim({"pictavo", "--show-activity"}, std::chrono::seconds(5)));
    });
    ASSERT_TRUE(processEventsUntil([&] { return claimed != -1; }));
    later.join();
    EXPECT_EQ(claimed, static_cast<int>(SingleInstance::Claim::handedOver));
    ASSERT_TRUE(processEventsUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received.front(), (std::vector<std::string>{"pictavo", "--show-activity"}));
    EXPECT_TRUE(endedByTheOtherSide(idle[cap]));
    for (std::ptrdiff_t i = cap + 1; i < 2 * cap; ++i) EXPECT_FALSE(endedByTheOtherSide(idle[i])) << "client " << i;
    for (const int fd : idle) ::close(fd);
}

TEST(SingleInstanceTest, AClientThatSendsNoWholeLineInTimeIsDropped) {
    const auto folder = freshFolder("no-line");
    SingleInstance first(folder);
    first.setHandOverLimit(std::chrono::milliseconds(50));
    ASSERT_EQ(first.claim({"pictavo"}), SingleInstance::Claim::first);
    int handled = 0;
    first.setLaunchHandler([&](std::vector<std::string>) { ++handled; });

    const int fd = connectTo(first.socketFile());
    ASSERT_GE(fd, 0);
    const std::string half = R"(["pictavo", "--show-act)";
    ASSERT_EQ(::send(fd, half.data(), half.size(), MSG_NOSIGNAL), static_cast<ssize_t>(half.size()));
    EXPECT_TRUE(processEventsUntil([&] { return endedByTheOtherSide(fd); }));
    ::close(fd);
    EXPECT_EQ(handled, 0);
}

// Counts, on the main thread, the activations of the notifier of a listening
// socket and every timer event of the application.
class EventLoopWatch : public QObject {
public:
    EventLoopWatch() { QCoreApplication::instance()->installEventFilter(this); }
    int listeningActivations = 0;
    int timerEvents = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer) ++timerEvents;
        if (event->type() == QEvent::SockAct) {
            const auto* notifier = qobject_cast<QSocketNotifier*>(watched);
            int listening = 0;
            socklen_t size = sizeof listening;
            if (notifier != nullptr &&
                ::getsockopt(static_cast<int>(notifier->socket()), SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 &&
                listening != 0) {
                ++listeningActivations;
            }
        }
        return false;
    }
};

// Leaves this process no free descriptor: lowers its soft limit to just above
// the highest one open and takes every one below. Undone by release().
class DescriptorsExhausted {
public:
    DescriptorsExhausted() {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        int highest = 0;
        for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
            highest = std::max(highest, std::stoi(entry.path().filename().string()));
        }
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(highest) + 1;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        for (;;) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) break;
            taken_.push_back(fd);
        }
    }
    ~DescriptorsExhausted() { release(); }
    void release() {
        for (const int fd : taken_) ::close(fd);
        taken_.clear();
        ::setrlimit(RLIMIT_NOFILE, &saved_);
    }

private:
    rlimit saved_{};
    std::vector<int> taken_;
};

TEST(SingleInstanceTest, OutOfDescriptorsTheEventLoopIdlesAndTakesTheWaitingLaunchOnceOneIsFree) {
    const auto folder = freshFolder("no-descriptor");
    SingleInstance first(folder);
    ASSERT_EQ(first.claim({"pictavo"}), SingleInstance::Claim::first);
    std::vector<std::vector<std::string>> received;
    first.setLaunchHandler([&](std::vector<std::string> arguments) { received.push_back(std::move(arguments)); });

    // While descriptors are plenty: something that is no launch, and a
    // launch, both handled; and a timer. (The undefined-behaviour sanitizer
    // needs a descriptor the first time it meets a type; below, none is free.)
    EventLoopWatch watch;
    auto sendLine = [&](const std::string& line) {
        const int fd = connectTo(first.socketFile());
        EXPECT_EQ(::send(fd, line.data(), line.size(), MSG_NOSIGNAL), static_cast<ssize_t>(line.size()));
        return fd;
    };
    const int garbage = sendLine("not json\n");
    const int plenty = sendLine("[\"pictavo\"]\n");
    QTimer tick;
    tick.setSingleShot(true);
    tick.start(1);
    ASSERT_TRUE(processEventsUntil(
        [&] { return endedByTheOtherSide(garbage) && received.size() == 1 && watch.timerEvents > 0; }));
    ::close(garbage);
    ::close(plenty);

    // A later launch is queued with its line before the first takes it.
    const int client = connectTo(first.socketFile());
    ASSERT_GE(client, 0);
    const std::string line = R"(["pictavo","--show-activity"])"
                             "\n";
    ASSERT_EQ(::send(client, line.data(), line.size(), MSG_NOSIGNAL), static_cast<ssize_t>(line.size()));
    std::string answer;
    std::atomic<bool> answered{false};
    std::thread reader([&] {
        char buffer[16];
        ssize_t n = 0;
        while ((n = ::read(client, buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
        answered = true;
    });

    DescriptorsExhausted exhausted;
    const int activationsBefore = watch.listeningActivations;
    const int timersBefore = watch.timerEvents;
    ASSERT_TRUE(processEventsUntil([&] { return watch.listeningActivations > activationsBefore; }));
    // The queued client cannot be taken now; the loop must not turn on it.
    // Only a timer of the application may bring the notifier back.
    for (int turn = 0; turn < 1000; ++turn) QCoreApplication::processEvents();
    const int activations = watch.listeningActivations - activationsBefore;
    const int timers = watch.timerEvents - timersBefore;
    const std::size_t takenMeanwhile = received.size() - 1;
    // Checked once descriptors are free again: a failure's message needs some.
    exhausted.release();
    EXPECT_LE(activations, timers + 1) << "the event loop spins on a client it cannot take (" << activations
                                        << " activations in 1000 turns)";
    EXPECT_EQ(takenMeanwhile, 0u);

    ASSERT_TRUE(processEventsUntil([&] { return answered.load() && received.size() == 2; }));
    reader.join();
    ::close(client);
    EXPECT_EQ(answer, "ok\n");
    EXPECT_EQ(received.back(), (std::vector<std::string>{"pictavo", "--show-activity"}));
}

// A later start (made by `makeLater`, on a thread of Qt's: it may become the
// first and listen) while `first` quits: with a wait shorter than the quit it
// gives up as still quitting, told once; with the whole wait it waits until
// `first` has ended and then runs itself.
void expectALaterStartToWaitForTheQuitAndThenRun(std::unique_ptr<SingleInstance>& first,
                                                 const std::function<std::unique_ptr<SingleInstance>()>& makeLater) {
    std::atomic<int> notices{0};
    std::atomic<int> claimed{-1};
    auto start = [&](std::chrono::milliseconds quitWait) {
        notices = 0;
        claimed = -1;
        return std::unique_ptr<QThread>(QThread::create([&, quitWait] {
            const auto later = makeLater();
            later->setQuitWaitNotice([&] { ++notices; });
            claimed = static_cast<int>(later->claim({"pictavo", "--auto-import=all"}, quitWait, quitWait));
        }));
    };

    // A quit that outlasts the wait: the later start gives up.
    auto impatient = start(std::chrono::milliseconds(300));
    impatient->start();
    ASSERT_TRUE(processEventsUntil([&] { return claimed != -1; }));
    impatient->wait();
    EXPECT_EQ(claimed, static_cast<int>(SingleInstance::Claim::stillQuitting));
    EXPECT_EQ(notices, 1) << "told once, however often it looked again";

    // A quit that ends: the later start waits for it, then runs itself.
    auto patient = start(SingleInstance::kQuitWait);
    patient->start();
    ASSERT_TRUE(processEventsUntil([&] { return notices > 0; }));
    EXPECT_EQ(claimed, -1) << "it waits while the first quits";
    first.reset();
    ASSERT_TRUE(processEventsUntil([&] { return claimed != -1; }));
    patient->wait();
    EXPECT_EQ(claimed, static_cast<int>(SingleInstance::Claim::first));
}

TEST(SingleInstanceTest, AQuittingPictavoTakesNoLaunchAndTheLaterStartRunsOnceItHasEnded) {
    const auto folder = freshFolder("quitting");
    auto first = std::make_unique<SingleInstance>(folder);
    ASSERT_EQ(first->claim({"pictavo"}), SingleInstance::Claim::first);
    int handled = 0;
    first->setLaunchHandler([&](std::vector<std::string>) { ++handled; });
    first->setQuittingCheck([] { return true; });

    expectALaterStartToWaitForTheQuitAndThenRun(first, [&] { return std::make_unique<SingleInstance>(folder); });
    EXPECT_EQ(handled, 0) << "a quitting Pictavo takes no launch";
}

// A holder that is ending closes a hand-over it has not taken (its event loop
// is over); the later start then runs once the lock is free, instead of
// ending as if the holder did not answer.
TEST(SingleInstanceTest, AHolderThatClosesTheHandOverUnansweredLetsTheLaterStartRunOnceItHasEnded) {
    const auto folder = freshFolder("closed-unanswered");
    StuckHolder holder(folder);

    std::thread ending([&] {
        const int connection = ::accept(holder.listening, nullptr, nullptr);
        char buffer[256];
        (void)!::read(connection, buffer, sizeof buffer);
        // Closed without a word, then the process ends.
        ::close(connection);
        holder.end();
    });
    SingleInstance later(folder);
    EXPECT_EQ(later.claim({"pictavo", "--auto-import=all"}, std::chrono::seconds(20)), SingleInstance::Claim::first);
    ending.join();
}

TEST(SingleInstanceTest, AStartFromAnotherRuntimeFolderOnTheSameProfileIsRefusedAndNamesTheHolder) {
    const auto base = freshFolder("profile");
    const auto profileLock = profileLockIn(base);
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

// A quitting holder says so in the profile's lock, where a start from another
// runtime folder reads it: that start waits for it to end, as one from the
// same runtime folder does, and then runs.
TEST(SingleInstanceTest, AStartFromAnotherRuntimeFolderWaitsForAQuittingHolderAndThenRuns) {
    const auto base = freshFolder("profile-quitting");
    const auto profileLock = profileLockIn(base);
    auto first = std::make_unique<SingleInstance>(base / "run-a", profileLock);
    ASSERT_EQ(first->claim({"pictavo"}), SingleInstance::Claim::first);
    first->markQuitting();

    expectALaterStartToWaitForTheQuitAndThenRun(
        first, [&] { return std::make_unique<SingleInstance>(base / "run-b", profileLock); });
}

// The mark is only believed while the process it names lives: a new holder
// takes the lock before it rewrites the file, and for that moment the file
// still says what the quitting one wrote.
TEST(SingleInstanceTest, AQuittingMarkOfAProcessThatHasEndedDoesNotMakeAStartWait) {
    const auto base = freshFolder("profile-stale-mark");
    const auto profileLock = profileLockIn(base);
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ASSERT_GT(ended, 0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    std::ofstream(profileLock) << ended << "\nquitting\n";
    const int held = ::open(profileLock.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    SingleInstance later(base / "run-b", profileLock);
    int notices = 0;
    later.setQuitWaitNotice([&] { ++notices; });
    EXPECT_EQ(later.claim({"pictavo"}, std::chrono::milliseconds(300), std::chrono::milliseconds(300)),
              SingleInstance::Claim::profileInUse);
    EXPECT_EQ(notices, 0);
    ::close(held);
}

// A mark whose writer holds the lock no more (killed, and its id reused by a
// live process) is not believed: the start treats the runtime folder's holder
// as it would with no mark, and never waits for a quit that is not happening.
TEST(SingleInstanceTest, AQuittingMarkWhoseLockNobodyHoldsIsNotBelieved) {
    struct Case {
        const char* name;
        bool holderListens;
        SingleInstance::Claim expected;
    };
    const Case cases[] = {
        {"silent-holder", false, SingleInstance::Claim::unanswered},
        {"busy-holder", true, SingleInstance::Claim::handedOverUnconfirmed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto base = freshFolder(std::string("leftover-mark-") + c.name);
        const auto profileLock = profileLockIn(base);
        // This process lives and holds no lock on the file.
        std::ofstream(profileLock) << ::getpid() << "\nquitting\n";

        // The runtime folder is held by a Pictavo of another profile.
        std::optional<StuckHolder> busy;
        int silent = -1;
        if (c.holderListens) {
            busy.emplace(base / "run");
        } else {
            fs::create_directories(base / "run");
            silent = ::open((base / "run" / "pictavo.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_EQ(::flock(silent, LOCK_EX | LOCK_NB), 0);
        }

        SingleInstance later(base / "run", profileLock);
        int notices = 0;
        later.setQuitWaitNotice([&] { ++notices; });
        EXPECT_EQ(later.claim({"pictavo", "--show-activity"}, std::chrono::milliseconds(300), std::chrono::seconds(5)),
                  c.expected);
        EXPECT_EQ(notices, 0) << "nobody is quitting";
        if (silent >= 0) ::close(silent);
    }
}

// Quitting in order leaves nothing behind that a later start could take for
// a quit still going on.
TEST(SingleInstanceTest, AnOrderlyEndLeavesNoQuittingMark) {
    const auto base = freshFolder("orderly-end");
    const auto profileLock = profileLockIn(base);
    auto first = std::make_unique<SingleInstance>(base / "run-a", profileLock);
    ASSERT_EQ(first->claim({"pictavo"}), SingleInstance::Claim::first);
    first->markQuitting();
    const auto text = [&] {
        std::ifstream in(profileLock);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(text(), std::to_string(::getpid()) + "\nquitting\n");

    first.reset();
    EXPECT_EQ(text(), "");
    SingleInstance later(base / "run-b", profileLock);
    EXPECT_EQ(later.claim({"pictavo"}, std::chrono::milliseconds(300)), SingleInstance::Claim::first);
}

}  // namespace
}  // namespace tavo
