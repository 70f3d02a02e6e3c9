/*
 * Turns SIGINT and SIGTERM into a call of quit on the main thread, using a pipe that a
 * QSocketNotifier watches.
 */
#include "Pictavo/PlatformQuitSignals.hpp"

#include <QSocketNotifier>

#include <csignal>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tavo {
namespace {

int pipeEnds[2] = {-1, -1};

void onSignal(int number) {
    const int saved = errno;
    const auto byte = static_cast<char>(number);
    // Only write and errno are touched, both allowed in a signal handler; errno is restored for
    // the interrupted code.
    [[maybe_unused]] const auto written = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

}  // namespace

PlatformQuitSignals::PlatformQuitSignals(std::function<void()> quit, QObject* parent)
    : QObject(parent), quit_(std::move(quit)) {
    // If the pipe fails, no handler is installed and the signals keep their default action.
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &PlatformQuitSignals::readPipe);
    struct sigaction action {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

PlatformQuitSignals::~PlatformQuitSignals() {
    if (!notifier_) return;
    // The defaults return before the pipe closes, so a late signal never writes to a closed
    // descriptor.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    notifier_.reset();
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void PlatformQuitSignals::readPipe() {
    char buffer[16];
    bool any = false;
    while (::read(pipeEnds[0], buffer, sizeof buffer) > 0) any = true;
    // Draining everything first means several signals queued together cause one quit call.
    if (any && quit_) quit_();
}

}  // namespace tavo
