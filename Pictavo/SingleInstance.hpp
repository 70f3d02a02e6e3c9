#pragma once

// One Pictavo per user session and one engine per profile. The first process
// to start holds an advisory lock on "pictavo.lock" in the user's runtime
// folder, then the profile's lock (ProfileLock, beside the ledger), and only
// then listens on the Unix socket "pictavo.socket" in the runtime folder
// (owner only). A later start in the same runtime folder finds the first lock
// taken, hands its launch arguments to the first through the socket and ends;
// a start from another runtime folder (cron, su, ssh without a login session)
// cannot reach that socket and finds the profile's lock taken instead: it
// waits when the holder says there that it is quitting, and ends otherwise. The
// kernel drops both locks with the process that held them, so the locks of a
// process that died never block a start, and its left-over socket file is
// replaced by the next first process.
//
// Hand-over message: one line, a JSON array of the arguments (the program path
// first), answered with the line "ok", or "quitting" by a Pictavo that is
// quitting: that one takes no launch any more, and the later start waits for
// it to end (at most `quitWait`) and then runs itself. A hand-over closed
// without an answer was not taken either (the holder is ending): the later
// start looks at the lock again. The connect, the line and the answer share
// one deadline: a start whose line went out whole but got no answer in time
// has handed its launch over (the holder takes it when it reads it, unless it
// said that it quits), and one that could not connect or send in time has
// handed nothing over. A client
// that sends no whole line within the
// hand-over limit is dropped, and beyond `kMostConnections` open ones the
// oldest goes first, so idle clients never keep a later start out. When the
// process has no descriptor left for a new client, it stops accepting for a
// moment instead of spinning on the queued one, and takes it when it can.

#include "Pictavo/ProfileLock.hpp"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace tavo {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // How long a connected client has to send its whole line.
    static constexpr std::chrono::milliseconds kHandOverLimit{1500};
    // Open connections kept at once.
    static constexpr std::size_t kMostConnections = 16;
    // How long a later start waits for a quitting Pictavo to end: its engine's
    // teardown is bounded well below this.
    static constexpr std::chrono::seconds kQuitWait{60};
    // First pause of accepting when descriptors run out; doubled while they
    // stay out, up to kMostAcceptPause.
    static constexpr std::chrono::milliseconds kAcceptPause{100};
    static constexpr std::chrono::milliseconds kMostAcceptPause{2000};

    enum class Claim {
        // This process is the one Pictavo; launches handed over reach the handler.
        first,
        // Another process runs and took the arguments; this one should end.
        handedOver,
        // The arguments went to the process that runs, whole, but it did not
        // confirm them in time (busy): it takes them when it reads them. This
        // one should end.
        handedOverUnconfirmed,
        // Another process holds the lock but took no arguments in time: it
        // accepted no connection, or not the whole line.
        unanswered,
        // Another process, started from another runtime folder, runs the
        // engine on this profile (`profileHolder()` names it).
        profileInUse,
        // Another process is quitting (it said so at the hand-over or in the
        // profile's lock) and did not end within the wait.
        stillQuitting,
    };

    using LaunchHandler = std::function<void(std::vector<std::string> arguments)>;

    // `folder`: where the lock and the socket live (created 0700 when missing);
    // `profileLock`: the profile's lock file (ProfileLock::defaultFile()), or
    // empty for none.
    explicit SingleInstance(std::filesystem::path folder, std::filesystem::path profileLock = {},
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // The user's runtime folder ($XDG_RUNTIME_DIR, else Qt's per-user fallback).
    static std::filesystem::path defaultFolder();

    // Takes the lock, or hands `arguments` to the process that holds it,
    // trying for at most `patience` (the first may still be starting up).
    // When the holder answers that it is quitting, or the profile's holder
    // says so in its lock, waits up to `quitWait` from then on for it to end.
    Claim claim(const std::vector<std::string>& arguments,
                std::chrono::milliseconds patience = std::chrono::seconds(30),
                std::chrono::milliseconds quitWait = kQuitWait);

    // Where arguments of later launches go (on this object's thread); until
    // one is set they are dropped after their answer.
    void setLaunchHandler(LaunchHandler handler) { handler_ = std::move(handler); }
    // Asked at each hand-over: once it answers true, later launches are told
    // "quitting" and reach no handler.
    void setQuittingCheck(std::function<bool()> quitting) { quitting_ = std::move(quitting); }
    // Told once per claim, when the holder said that it is quitting and the
    // claim starts waiting for it to end.
    void setQuitWaitNotice(std::function<void()> notice) { quitWaitNotice_ = std::move(notice); }
    // How long a connected client has to send its whole line (kHandOverLimit
    // unless set); for connections accepted from then on.
    void setHandOverLimit(std::chrono::milliseconds limit) { handOverLimit_ = limit; }

    // This process has begun to quit: says so in the profile's lock, for a
    // start from another runtime folder to wait for it to end.
    void markQuitting();

    // Closes the hand-over socket: the process is ending, and a start that
    // comes now finds nothing to hand over to and waits for the lock.
    void stopListening();

    // After `Claim::profileInUse`: the process id the holder wrote, if any.
    std::optional<pid_t> profileHolder() const;

    std::filesystem::path lockFile() const { return folder_ / "pictavo.lock"; }
    std::filesystem::path socketFile() const { return folder_ / "pictavo.socket"; }

private:
    enum class HandOver { notListening, answered, quitting, closed, unanswered, unconfirmed };
    struct Connection;

    bool tryLock();
    void listen();
    void accept();
    void pauseAccepting(int error);
    void resumeAccepting();
    void read(int fd);
    void drop(int fd);
    void dropOldest();
    HandOver handOver(const std::vector<std::string>& arguments, std::chrono::steady_clock::time_point deadline) const;
    Claim unanswered() const;
    bool profileHolderQuitting() const;

    std::filesystem::path folder_;
    std::unique_ptr<ProfileLock> profile_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    std::unique_ptr<QSocketNotifier> listening_;
    std::map<int, std::unique_ptr<Connection>> connections_;
    // Accepted in this order; the front is the oldest still open.
    std::uint64_t accepted_ = 0;
    std::chrono::milliseconds handOverLimit_ = kHandOverLimit;
    // Set while accepting is paused for want of a descriptor.
    std::unique_ptr<QTimer> acceptPause_;
    std::chrono::milliseconds nextAcceptPause_ = kAcceptPause;
    bool toldQuitting_ = false;
    LaunchHandler handler_;
    std::function<bool()> quitting_;
    std::function<void()> quitWaitNotice_;
};

}  // namespace tavo
