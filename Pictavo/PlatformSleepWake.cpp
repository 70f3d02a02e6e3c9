/*
 * SleepWakeCentre stores observers by token and calls those matching a posted event.
 * LogindSleepWake posts logind's PrepareForSleep from the system bus.
 */
#include "Pictavo/PlatformSleepWake.hpp"

#include <QDBusConnection>

#include <vector>

namespace tavo {

SleepWakeNotifications::Token SleepWakeCentre::addObserver(SleepWakeEvent event, Handler handler) {
    // Tokens start at 1 and never repeat, so removing a stale token erases nothing.
    const Token token = next_++;
    observers_.emplace(token, Observer{event, std::move(handler)});
    return token;
}

void SleepWakeCentre::removeObserver(Token token) {
    observers_.erase(token);
}

void SleepWakeCentre::post(SleepWakeEvent event) {
    // A handler may remove observers; call a copy.
    std::vector<Handler> handlers;
    for (const auto& [token, observer] : observers_) {
        if (observer.event == event) handlers.push_back(observer.handler);
    }
    // Handlers run in token order, and one removed by an earlier handler in this post still runs.
    for (const auto& handler : handlers) handler();
}

LogindSleepWake::LogindSleepWake(QObject* parent) : QObject(parent) {
    auto bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return;
    connected_ = bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                             QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                             SLOT(prepareForSleep(bool)));
}

void LogindSleepWake::prepareForSleep(bool sleeping) {
    post(sleeping ? SleepWakeEvent::willSleep : SleepWakeEvent::didWake);
}

}  // namespace tavo
