/*
 * Shows the tray icon, registers the window opener's action on each show, and on the first show in
 * the process queues the launch callback through postToMain. A file-wide flag, not a member,
 * records that launch. It therefore holds across every label, and only resetForTesting clears it.
 */
#include "Pictavo/StatusItemLabel.hpp"

#include "Pictavo/Models/MainThread.hpp"

#include <QSystemTrayIcon>

namespace tavo {
namespace {

bool launched = false;

}  // namespace

StatusItemLabel::StatusItemLabel(WindowOpener& opener, WindowOpener::Action openWindow, std::function<void()> onLaunch,
                                 QSystemTrayIcon* tray, QObject* parent)
    : QObject(parent), opener_(opener), openWindow_(std::move(openWindow)), onLaunch_(std::move(onLaunch)), tray_(tray) {}

void StatusItemLabel::show(const QIcon& image) {
    setImage(image);
    if (tray_ != nullptr) tray_->show();
    // Registered on every show, so the label shown last decides what the opener runs.
    opener_.setAction(openWindow_);
    if (launched) return;
    // Set before the launch runs, so a label shown again meanwhile starts nothing.
    launched = true;
    postToMain(this, [launch = onLaunch_] {
        if (launch) launch();
    });
}

void StatusItemLabel::setImage(const QIcon& image) {
    if (tray_ != nullptr) tray_->setIcon(image);
}

bool StatusItemLabel::hasLaunched() {
    return launched;
}

void StatusItemLabel::resetForTesting() {
    launched = false;
}

}  // namespace tavo
