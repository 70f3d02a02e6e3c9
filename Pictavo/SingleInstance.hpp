#pragma once

// One Pictavo per user. The first process to start holds an advisory lock on
// "pictavo.lock" in the user's runtime folder and listens on the Unix socket
// "pictavo.socket" beside it (owner only); a later start finds the lock taken,
// hands its launch arguments to the first through the socket and ends. The
// kernel drops the lock with the process that held it, so the lock of a
// process that died never blocks a start, and its left-over socket file is
// replaced by the next first process.
//
// Hand-over message: one line, a JSON array of the arguments (the program path
// first), answered with the line "ok".

#include <QObject>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

namespace tavo {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        // This process is the one Pictavo; launches handed over reach the handler.
        first,
        // Another process runs and took the arguments; this one should end.
        handedOver,
        // Another process holds the lock but did not take the arguments in time.
        unanswered,
    };

    using LaunchHandler = std::function<void(std::vector<std::string> arguments)>;

    // `folder`: where the lock and the socket live (created 0700 when missing).
    explicit SingleInstance(std::filesystem::path folder, QObject* parent = nullptr);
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
    HandOver handOver(const std::vector<std::string>& arguments, std::chrono::steady_clock::time_point deadline) const;
    Claim unanswered() const;

    std::filesystem::path folder_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    std::unique_ptr<QSocketNotifier> listening_;
    std::map<int, std::unique_ptr<Connection>> connections_;
    LaunchHandler handler_;
};

}  // namespace tavo
