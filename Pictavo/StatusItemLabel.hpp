#pragma once

// The application's icon in the system tray, the stand-in for the menu-bar
// label. Besides showing the status image it does two jobs that need the tray
// to be live: each time it is shown it registers the window opener's action
// (the last one shown wins), and the first time any label is shown in the
// process it starts the application's launch handling, once.

#include "Pictavo/WindowOpener.hpp"

#include <QIcon>
#include <QObject>

#include <functional>

class QSystemTrayIcon;

namespace tavo {

class StatusItemLabel : public QObject {
    Q_OBJECT
public:
    // `openWindow` is what the registered opener calls; `onLaunch` the launch
    // handling. `tray` may be null (no system tray: nothing is drawn, the jobs
    // still run).
    StatusItemLabel(WindowOpener& opener, WindowOpener::Action openWindow, std::function<void()> onLaunch,
                    QSystemTrayIcon* tray, QObject* parent = nullptr);

    // Shows the label with `image`: registers the opener at once, then, on the
    // main thread's next turn, starts the launch handling unless it ran already.
    void show(const QIcon& image);
    void setImage(const QIcon& image);

    // Whether the launch handling was started in this process.
    static bool hasLaunched();
    // For tests: forget that it ran.
    static void resetForTesting();

private:
    WindowOpener& opener_;
    WindowOpener::Action openWindow_;
    std::function<void()> onLaunch_;
    QSystemTrayIcon* tray_;
};

}  // namespace tavo
