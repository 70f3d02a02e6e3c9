/*
 * Routes window requests by identifier to the action registered through setAction and then calls
 * the activator, if one was given. Each request is logged: as INFO when an action runs, as WARNING
 * when none is registered yet. settingsPane builds "settings/<pane>" identifiers.
 */
#include "Pictavo/WindowOpener.hpp"

#include "Pictavo/PictavoLog.hpp"
#include "TavoLogging/AppLogger.hpp"

#include <fmt/format.h>

namespace tavo {

std::string WindowOpener::settingsPane(std::string_view pane) {
    return fmt::format("{}/{}", settings, pane);
}

WindowOpener::WindowOpener(Activator activate, QObject* parent) : QObject(parent), activate_(std::move(activate)) {}

void WindowOpener::setAction(Action action) {
    action_ = std::move(action);
}

void WindowOpener::open(std::string_view identifier) {
    const std::string id(identifier);
    if (action_) {
        TAVO_LOG_INFO(appLog(), "open(_:)", fmt::format("Opening window \"{}\"", id));
        action_(id);
    } else {
        TAVO_LOG_WARNING(appLog(), "open(_:)",
                         fmt::format("Asked to open window \"{}\" before the opener was registered", id));
    }
    if (activate_) activate_();
}

}  // namespace tavo
