#pragma once

// SIGINT and SIGTERM as a request to quit: the signal handler only writes to
// a pipe; the main thread reads it and calls `quit`, so quitting goes through
// the delegate's orderly path (engine teardown first).

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace tavo {

class PlatformQuitSignals : public QObject {
    Q_OBJECT
public:
    // One per process. Installs the handlers; the destructor restores the defaults.
    explicit PlatformQuitSignals(std::function<void()> quit, QObject* parent = nullptr);
    ~PlatformQuitSignals() override;

private:
    void readPipe();

    std::function<void()> quit_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace tavo
