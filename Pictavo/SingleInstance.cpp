#include "Pictavo/SingleInstance.hpp"

#include "Pictavo/PictavoLog.hpp"
#include "TavoLogging/AppLogger.hpp"

#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

namespace tavo {
namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

// A hand-over is a few arguments; anything longer is not one of ours.
constexpr std::size_t kLargestMessage = 64 * 1024;

std::optional<sockaddr_un> socketAddress(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto& text = path.native();
    if (text.size() >= sizeof address.sun_path) return std::nullopt;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

std::optional<std::vector<std::string>> decode(const std::string& line) {
    const auto json = nlohmann::json::parse(line, nullptr, false);
    if (!json.is_array()) return std::nullopt;
    std::vector<std::string> arguments;
    for (const auto& item : json) {
        if (!item.is_string()) return std::nullopt;
        arguments.push_back(item.get<std::string>());
    }
    return arguments;
}

int millisecondsLeft(Steady::time_point deadline) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
    return static_cast<int>(std::clamp<long long>(ms, 0, 60'000));
}

// Waits until `fd` is ready for `events`; false at the deadline.
bool waitFor(int fd, short events, Steady::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, millisecondsLeft(deadline));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

enum class Connected { yes, nothingListens, notInTime };

// Connects `fd` (non-blocking) by `deadline`. A listener whose queue is full
// turns a Unix socket's connect away at once (EAGAIN) rather than queueing
// it: try again until there is room or the deadline has passed.
Connected connectBefore(int fd, const sockaddr_un& address, Steady::time_point deadline) {
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return Connected::yes;
        const int error = errno;
        if (error == EINTR) continue;
        if (error == EINPROGRESS) {
            if (!waitFor(fd, POLLOUT, deadline)) return Connected::notInTime;
            int result = 0;
            socklen_t length = sizeof result;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &length) != 0 || result != 0) {
                return Connected::nothingListens;
            }
            return Connected::yes;
        }
        if (error != EAGAIN) return Connected::nothingListens;
        const auto now = Steady::now();
        if (now >= deadline) return Connected::notInTime;
        std::this_thread::sleep_for(std::min<Steady::duration>(std::chrono::milliseconds(20), deadline - now));
    }
}

}  // namespace

struct SingleInstance::Connection {
    int fd = -1;
    std::uint64_t order = 0;
    std::unique_ptr<QSocketNotifier> notifier;
    // Drops the client when its line has not come within kHandOverLimit.
    std::unique_ptr<QTimer> limit;
    std::string received;
};

SingleInstance::SingleInstance(fs::path folder, fs::path profileLock, QObject* parent)
    : QObject(parent), folder_(std::move(folder)) {
    if (!profileLock.empty()) profile_ = std::make_unique<ProfileLock>(std::move(profileLock));
}

SingleInstance::~SingleInstance() {
    for (auto& [fd, connection] : connections_) ::close(fd);
    connections_.clear();
    listening_.reset();
    if (listenFd_ >= 0) ::close(listenFd_);
    if (lockFd_ >= 0) ::close(lockFd_);
}

fs::path SingleInstance::defaultFolder() {
    // Qt answers $XDG_RUNTIME_DIR, or makes a private folder of the user's in
    // the temporary folder when it is not set.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toStdString();
}

SingleInstance::Claim SingleInstance::claim(const std::vector<std::string>& arguments,
                                            std::chrono::milliseconds patience, std::chrono::milliseconds quitWait) {
    std::error_code error;
    if (fs::create_directories(folder_, error)) fs::permissions(folder_, fs::perms::owner_all, error);
    auto deadline = Steady::now() + patience;
    bool waitingForQuit = false;
    // The holder is quitting and took nothing: this start runs once it has ended.
    auto waitForQuit = [&] {
        if (waitingForQuit) return;
        waitingForQuit = true;
        deadline = std::max(deadline, Steady::now() + quitWait);
        TAVO_LOG_NOTICE(appLog(), "claim(_:)",
                        fmt::format("Pictavo is quitting; this start runs once it has ended (waiting up to {} s)",
                                    std::chrono::duration_cast<std::chrono::seconds>(quitWait).count()));
        if (quitWaitNotice_) quitWaitNotice_();
    };
    auto giveUp = [&] {
        if (!waitingForQuit) return unanswered();
        TAVO_LOG_ERROR(appLog(), "claim(_:)", "Pictavo is still quitting; not starting a second one");
        return Claim::stillQuitting;
    };
    for (;;) {
        // The holder may end while we wait; then this process is the first.
        if (tryLock()) {
            // Listen only once the profile is ours too: a start that may not
            // run the engine must never take a launch handed over to it.
            if (!profile_ || profile_->tryHold()) {
                listen();
                return Claim::first;
            }
            ::flock(lockFd_, LOCK_UN);
            // Held from another runtime folder, where no hand-over reaches.
            if (!profile_->holderQuitting()) {
                TAVO_LOG_ERROR(appLog(), "claim(_:)",
                               fmt::format("Pictavo already runs for this profile (it holds {}); not starting a "
                                           "second engine on it",
                                           profile_->file().string()));
                return Claim::profileInUse;
            }
            waitForQuit();
        } else {
            switch (handOver(arguments, deadline)) {
                case HandOver::answered:
                    TAVO_LOG_NOTICE(appLog(), "claim(_:)",
                                    "Pictavo is already running; handed the launch arguments over to it");
                    return Claim::handedOver;
                case HandOver::unconfirmed:
                    // One that said it quits takes no launch: its silence says no more.
                    if (waitingForQuit) return giveUp();
                    // Not sent again: the holder runs the one it has when it reads it.
                    TAVO_LOG_NOTICE(appLog(), "claim(_:)",
                                    fmt::format("Pictavo is already running (it holds {}); handed the launch "
                                                "arguments over to it, but it has not confirmed them yet",
                                                lockFile().string()));
                    return Claim::handedOverUnconfirmed;
                case HandOver::unanswered:
                    // Nothing went over, and the deadline has passed.
                    return giveUp();
                case HandOver::quitting:
                    waitForQuit();
                    break;
                case HandOver::closed:
                    // It ended the hand-over without taking it: it is ending.
                case HandOver::notListening:
                    // Past its event loop, a quitting holder no longer listens.
                    if (profileHolderQuitting()) waitForQuit();
                    break;
            }
        }
        if (Steady::now() >= deadline) return giveUp();
        // The first process takes the lock before it listens, and a quitting
        // one holds it until it has ended: look again shortly.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void SingleInstance::markQuitting() {
    if (profile_) profile_->markQuitting();
}

bool SingleInstance::profileHolderQuitting() const { return profile_ && profile_->holderQuitting(); }

std::optional<pid_t> SingleInstance::profileHolder() const {
    if (!profile_) return std::nullopt;
    return profile_->holder();
}

SingleInstance::Claim SingleInstance::unanswered() const {
    TAVO_LOG_ERROR(appLog(), "claim(_:)",
                   fmt::format("Pictavo is already running (it holds {}) but took no launch arguments in time",
                               lockFile().string()));
    return Claim::unanswered;
}

bool SingleInstance::tryLock() {
    if (lockFd_ < 0) {
        lockFd_ = ::open(lockFile().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lockFd_ < 0) {
            // Without a lock file there is nothing to share: run, and say why.
            TAVO_LOG_ERROR(appLog(), "claim(_:)",
                           fmt::format("Could not open {}: {}; not checking for another Pictavo", lockFile().string(),
                                       std::strerror(errno)));
            return true;
        }
    }
    return ::flock(lockFd_, LOCK_EX | LOCK_NB) == 0;
}

void SingleInstance::listen() {
    auto cannot = [this](const std::string& why) {
        TAVO_LOG_ERROR(appLog(), "claim(_:)",
                       fmt::format("Could not listen on {}: {}; later launches cannot hand over their arguments",
                                   socketFile().string(), why));
        if (listenFd_ >= 0) ::close(listenFd_);
        listenFd_ = -1;
    };
    const auto address = socketAddress(socketFile());
    if (!address) return cannot("the path is too long for a socket");
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd_ < 0) return cannot(std::strerror(errno));
    // We hold the lock, so a socket file left here belongs to a process that is gone.
    ::unlink(socketFile().c_str());
    // Owner only, from the moment it exists.
    const mode_t mask = ::umask(0077);
    const int bound = ::bind(listenFd_, reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
    ::umask(mask);
    if (bound != 0 || ::listen(listenFd_, 8) != 0) return cannot(std::strerror(errno));
    listening_ = std::make_unique<QSocketNotifier>(listenFd_, QSocketNotifier::Read);
    connect(listening_.get(), &QSocketNotifier::activated, this, &SingleInstance::accept);
    acceptPause_ = std::make_unique<QTimer>();
    acceptPause_->setSingleShot(true);
    connect(acceptPause_.get(), &QTimer::timeout, this, &SingleInstance::resumeAccepting);
}

void SingleInstance::stopListening() {
    if (acceptPause_) acceptPause_->stop();
    listening_.reset();
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
}

void SingleInstance::accept() {
    if (listenFd_ < 0) return;
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            const int error = errno;
            if (error == EINTR || error == ECONNABORTED) continue;
            if (error == EAGAIN || error == EWOULDBLOCK) break;
            // Out of descriptors (or memory): the client stays queued, and the
            // notifier, which fires while one is queued, would spin the event
            // loop. Take it once a descriptor is free.
            return pauseAccepting(error);
        }
        // The newest is the one most likely to be a start waiting for its answer.
        if (connections_.size() >= kMostConnections) dropOldest();
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->order = ++accepted_;
        connection->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(connection->notifier.get(), &QSocketNotifier::activated, this, [this, fd] { read(fd); });
        connection->limit = std::make_unique<QTimer>();
        connection->limit->setSingleShot(true);
        connect(connection->limit.get(), &QTimer::timeout, this, [this, fd, order = connection->order] {
            const auto found = connections_.find(fd);
            if (found == connections_.end() || found->second->order != order) return;
            TAVO_LOG_DEBUG(appLog(), "accept()", "A later launch sent no launch arguments in time; dropped it");
            drop(fd);
        });
        connection->limit->start(handOverLimit_);
        connections_.emplace(fd, std::move(connection));
    }
    if (nextAcceptPause_ != kAcceptPause) {
        nextAcceptPause_ = kAcceptPause;
        TAVO_LOG_NOTICE(appLog(), "accept()", "Taking later launches again");
    }
}

void SingleInstance::pauseAccepting(int error) {
    listening_->setEnabled(false);
    if (nextAcceptPause_ == kAcceptPause) {
        TAVO_LOG_WARNING(appLog(), "accept()",
                         fmt::format("Cannot take a later launch now: {}; trying again shortly", std::strerror(error)));
    }
    acceptPause_->start(nextAcceptPause_);
    nextAcceptPause_ = std::min(nextAcceptPause_ * 2, kMostAcceptPause);
}

void SingleInstance::resumeAccepting() {
    if (!listening_) return;
    listening_->setEnabled(true);
    accept();
}

void SingleInstance::dropOldest() {
    const auto oldest = std::min_element(connections_.begin(), connections_.end(), [](const auto& a, const auto& b) {
        return a.second->order < b.second->order;
    });
    if (oldest != connections_.end()) drop(oldest->first);
}

void SingleInstance::read(int fd) {
    const auto found = connections_.find(fd);
    if (found == connections_.end()) return;
    auto& received = found->second->received;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            received.append(buffer, static_cast<std::size_t>(n));
            if (received.size() > kLargestMessage) return drop(fd);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
        // The other side closed before a whole line.
        if (received.find('\n') == std::string::npos) return drop(fd);
        break;
    }
    const auto end = received.find('\n');
    if (end == std::string::npos) return;
    const auto arguments = decode(received.substr(0, end));
    if (!arguments) {
        TAVO_LOG_WARNING(appLog(), "accept()", "A later launch sent something that is not an argument list; ignored");
        return drop(fd);
    }
    if (quitting_ && quitting_()) {
        // A launch taken now would run against an engine that is going away.
        if (!toldQuitting_) {
            toldQuitting_ = true;
            TAVO_LOG_NOTICE(appLog(), "accept()",
                            "A later launch came while quitting; told it to run once this one has ended");
        }
        [[maybe_unused]] const auto told = ::send(fd, "quitting\n", 9, MSG_NOSIGNAL);
        return drop(fd);
    }
    // A short answer on a fresh socket goes out whole; the sender waits for it.
    [[maybe_unused]] const auto written = ::send(fd, "ok\n", 3, MSG_NOSIGNAL);
    drop(fd);
    if (handler_) handler_(*arguments);
}

void SingleInstance::drop(int fd) {
    const auto found = connections_.find(fd);
    if (found == connections_.end()) return;
    found->second->notifier->setEnabled(false);
    found->second->limit->stop();
    // The notifier or the timer may be the one whose signal runs now: delete them later.
    found->second->notifier.release()->deleteLater();
    found->second->limit.release()->deleteLater();
    ::close(fd);
    connections_.erase(found);
}

SingleInstance::HandOver SingleInstance::handOver(const std::vector<std::string>& arguments,
                                                  Steady::time_point deadline) const {
    const auto address = socketAddress(socketFile());
    if (!address) return HandOver::notListening;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return HandOver::notListening;
    switch (connectBefore(fd, *address, deadline)) {
        case Connected::yes:
            break;
        case Connected::nothingListens:
            ::close(fd);
            return HandOver::notListening;
        case Connected::notInTime:
            // Its queue stayed full: nothing went over.
            ::close(fd);
            return HandOver::unanswered;
    }
    const std::string message = nlohmann::json(arguments).dump() + "\n";
    // The holder closing the connection before it answered took nothing: it
    // is ending (or dropped us); unlike silence, that is safe to try again.
    bool closed = false;
    auto ended = [&closed](ssize_t n) {
        closed = n == 0 || errno == EPIPE || errno == ECONNRESET;
    };
    // The first process answers from its event loop, which may still be busy
    // starting: wait for it as long as the caller allows.
    std::size_t sent = 0;
    while (sent < message.size()) {
        if (!waitFor(fd, POLLOUT, deadline)) break;
        const ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            ended(n);
            break;
        }
        sent += static_cast<std::size_t>(n);
    }
    std::string answer;
    while (sent == message.size() && answer.find('\n') == std::string::npos && waitFor(fd, POLLIN, deadline)) {
        char buffer[16];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            ended(n);
            break;
        }
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (answer == "ok\n") return HandOver::answered;
    if (answer == "quitting\n") return HandOver::quitting;
    if (closed && answer.empty()) return HandOver::closed;
    // A whole line is with the holder, which reads it when it can: the launch
    // is handed over, only not confirmed. Part of one it drops unread.
    return sent == message.size() ? HandOver::unconfirmed : HandOver::unanswered;
}

}  // namespace tavo
