// The program: runs the application until it quits.

#include "Pictavo/AppDelegate.hpp"
#include "Pictavo/PictavoApp.hpp"
#include "Pictavo/PlatformQuitSignals.hpp"
#include "Pictavo/ProfileLock.hpp"
#include "Pictavo/SingleInstance.hpp"
#include "TavoLogging/FileLogWriter.hpp"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s\n", PICTAVO_VERSION);
        return 0;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pictavo"));
    QApplication::setApplicationVersion(QStringLiteral(PICTAVO_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("pictavo"));
    // A tray application: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    const std::vector<std::string> arguments(argv, argv + argc);
    // Two engines on one ledger would import the same files twice: a second
    // start hands its arguments to the running Pictavo and ends, and one it
    // cannot reach (another runtime folder) only says that Pictavo runs, or
    // waits for it to end when it is quitting.
    const auto profileLock = tavo::ProfileLock::defaultFile();
    tavo::SingleInstance instance(tavo::SingleInstance::defaultFolder(), profileLock);
    // A Pictavo that is quitting takes no launch: this start then runs itself
    // once that one has ended.
    instance.setQuitWaitNotice([] {
        std::fprintf(stderr, "pictavo: Pictavo is quitting; starting once it has ended (waiting up to %lld s)\n",
                     static_cast<long long>(tavo::SingleInstance::kQuitWait.count()));
    });
    switch (instance.claim(arguments)) {
        case tavo::SingleInstance::Claim::first:
            break;
        case tavo::SingleInstance::Claim::handedOver:
            return 0;
        case tavo::SingleInstance::Claim::handedOverUnconfirmed:
            // The running one has the launch and runs it when it reads it.
            std::fprintf(stderr, "pictavo: Pictavo is already running but busy; handed the launch arguments over to "
                                 "it, which has not confirmed them yet\n");
            return 0;
        case tavo::SingleInstance::Claim::unanswered:
            std::fprintf(stderr, "pictavo: Pictavo is already running but does not answer; not starting a second one\n");
            return 1;
        case tavo::SingleInstance::Claim::stillQuitting:
            std::fprintf(stderr, "pictavo: Pictavo is still quitting; not starting a second one\n");
            return 1;
        case tavo::SingleInstance::Claim::profileInUse: {
            const auto holder = instance.profileHolder();
            const std::string who = holder ? " as process " + std::to_string(*holder) : std::string();
            std::fprintf(stderr, "pictavo: Pictavo already runs for this profile (%s)%s; not starting a second one\n",
                         profileLock.parent_path().c_str(), who.c_str());
            return 1;
        }
    }

    tavo::PictavoApp app(arguments);
    instance.setLaunchHandler([&app](std::vector<std::string> later) { app.launchedAgain(later); });
    instance.setQuittingCheck([&app] { return app.appDelegate().isTerminating(); });
    QObject::connect(&app.appDelegate(), &tavo::AppDelegate::quitRequested, [&instance] { instance.markQuitting(); });
    tavo::PlatformQuitSignals quitSignals([&app] { app.appDelegate().terminate(); });
    app.start();
    const int status = QApplication::exec();
    // Nothing answers hand-overs from here on: a start that comes now waits
    // for the lock, which ends with this process.
    instance.stopListening();
    if (app.services().engine().leftWorkRunning()) {
        // The engine's teardown gave up on a camera or SDK call that never
        // returned (it logged which). That work still uses the engine, so
        // nothing is destroyed: the process ends here, with the log written.
        // What was recorded is in the ledger; the next start picks up from it.
        tavo::FileLogWriter::shared().flush();
        std::_Exit(status);
    }
    return status;
}
