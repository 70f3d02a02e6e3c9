#pragma once

// The taskbar stand-in for the Dock icon. A desktop shows a taskbar entry per
// ordinary window; the accessory policy marks the application's windows as
// tool windows, which window managers leave out of the taskbar. The policy is
// process-wide: windows made later take it through prepareWindow().

#include "Pictavo/AppDelegate.hpp"

class QWidget;

namespace tavo {

class PlatformTaskbar {
public:
    static void setActivationPolicy(ActivationPolicy policy);
    static ActivationPolicy activationPolicy();

    // Gives a new top-level window the current policy (before it is shown).
    static void prepareWindow(QWidget& window);

    // Brings the most recently active visible window forward. Forced: raise it
    // and ask for the focus; otherwise only ask, and the window manager decides.
    static void activate(bool force);
};

}  // namespace tavo
