#pragma once

// One Pictavo per user session and one engine per profile. The first process
// to start holds an advisory lock on "pictavo.lock" in the user's runtime
// folder, then the profile's lock (ProfileLock, beside the ledger), and only
// then listens on the Unix socket "pictavo.socket" in the runtime folder
// (owner only). A later start in the same runtime folder finds the first lock
// taken, hands its launch arguments to the first through the socket and ends;
// a start from another runtime folder (cron, su, ssh without a login session)
// cannot reach that socket and finds the profile's lock taken instead. The
// kernel drops both locks with the process that held them, so the locks of a
// process that died never block a start, and its left-over socket file is
// replaced by the next first process.
//
// Hand-over message: one line, a JSON array of the arguments (the program path
// first), answered with the line "ok". A client that sends no whole line
// within `kHandOverLimit` is dropped, and beyond `kMostConnections` open ones
// the oldest goes first, so idle clients never keep a later start out.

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

namespace tavo {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // How long a connected client has to send its whole line.
    static constexpr std::chrono::milliseconds kHandOverLimit{1500};
    // Open connections kept at once.
    static constexpr std::size_t kMostConnections = 16;

    enum class Claim {
        // This process is the one Pictavo; launches handed over reach the handler.
        first,
        // Another process runs and took the arguments; this one should end.
        handedOver,
        // Another process holds the lock but did not take the arguments in time.
        unanswered,
        // Another process, started from another runtime folder, runs the
        // engine on this profile (`profileHolder()` names it).
        profileInUse,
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
    Claim claim(const std::vector<std::string>& arguments,
                std::chrono::milliseconds patience = std::chrono::seconds(30));

    // Where arguments of later launches go (on this object's thread); until
    // one is set they are dropped after their answer.
    void setLaunchHandler(LaunchHandler handler) { handler_ = std::move(handler); }

    // After `Claim::profileInUse`: the process id the holder wrote, if any.
    std::optional<pid_t> profileHolder() const;

    std::filesystem::path lockFile() const { return folder_ / "pictavo.lock"; }
    std::filesystem::path socketFile() const { return folder_ / "pictavo.socket"; }

private:
    enum class HandOver { notListening, answered, unanswered };
    struct Connection;

    bool tryLock();
    void listen();
    void accept();
    void read(int fd);
    void drop(int fd);
    void dropOldest();
    HandOver handOver(const std::vector<std::string>& arguments, std::chrono::steady_clock::time_point deadline) const;
    Claim unanswered() const;

    std::filesystem::path folder_;
    std::unique_ptr<ProfileLock> profile_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    std::unique_ptr<QSocketNotifier> listening_;
    std::map<int, std::unique_ptr<Connection>> connections_;
    // Accepted in this order; the front is the oldest still open.
    std::uint64_t accepted_ = 0;
    LaunchHandler handler_;
};

}  // namespace tavo
