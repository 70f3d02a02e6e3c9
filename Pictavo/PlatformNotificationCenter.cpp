/*
 * Implements NotificationCenter over org.freedesktop.Notifications, with a tray balloon as
 * fallback. add asks GetCapabilities, then sends Notify, and stores the server's id against the
 * runID in shown_. The ActionInvoked and NotificationClosed signals look that id up or drop it.
 * Every callback runs later from the event loop, either through a queued call or a call watcher.
 */
#include "Pictavo/PlatformNotificationCenter.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSystemTrayIcon>
#include <QVariantMap>

namespace tavo {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");

QDBusMessage notificationsCall(const QString& method) { return QDBusMessage::createMethodCall(kService, kPath, kInterface, method); }

// Runs `done` with the reply once the bus answers; the watcher goes with it.
void whenAnswered(QObject* context, const QDBusPendingCall& call, std::function<void(QDBusPendingCallWatcher&)> done) {
    // The watcher is a child of context, and context receives the connection, so done never runs
    // once context is gone.
    auto* watcher = new QDBusPendingCallWatcher(call, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [done = std::move(done)](QDBusPendingCallWatcher* w) {
        done(*w);
        w->deleteLater();
    });
}

}  // namespace

FreedesktopNotificationCenter::FreedesktopNotificationCenter(QObject* parent, QDBusConnection bus)
    : QObject(parent), bus_(std::move(bus)) {
    if (!bus_.isConnected()) return;
    // These signals arrive for every client's notifications; onActionInvoked filters them through
    // shown_.
    bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(uint, uint)));
}

FreedesktopNotificationCenter::~FreedesktopNotificationCenter() = default;

void FreedesktopNotificationCenter::setFallbackTray(QSystemTrayIcon* tray) {
    // Dropping the old tray's connections keeps a replaced tray's clicks from reaching the
    // handler.
    if (tray_) disconnect(tray_, nullptr, this, nullptr);
    tray_ = tray;
    if (!tray_) return;
    connect(tray_, &QSystemTrayIcon::messageClicked, this, [this] {
        // The tray names no balloon, so any click reports the runID of the latest one.
        if (activationHandler_ && lastBalloon_) activationHandler_(*lastBalloon_);
    });
}

// tray_ is a QPointer, so a deleted tray reads as null and ends the fallback.
bool FreedesktopNotificationCenter::canFallBack() const { return tray_ && QSystemTrayIcon::isSystemTrayAvailable(); }

void FreedesktopNotificationCenter::authorizationStatus(std::function<void(int)> done) {
    if (!bus_.isConnected()) {
        // No bus: the tray's balloon is the only way to show anything.
        QMetaObject::invokeMethod(this, [this, done] { done(canFallBack() ? authorized : -1); }, Qt::QueuedConnection);
        return;
    }
    // The service answers its capabilities once it runs (it is started on
    // demand where the desktop provides it). There is no permission to ask for.
    whenAnswered(this, bus_.asyncCall(notificationsCall(QStringLiteral("GetCapabilities"))),
                 [this, done](QDBusPendingCallWatcher& reply) {
                     if (!reply.isError()) return done(authorized);
                     done(canFallBack() ? authorized : -1);
                 });
}

void FreedesktopNotificationCenter::requestAuthorization(std::function<void(bool, std::optional<std::string>)> done) {
    // No prompt exists: authorized maps to granted, any other status to refused, and the error is
    // always empty.
    authorizationStatus([done](int status) { done(status == authorized, std::nullopt); });
}

void FreedesktopNotificationCenter::add(const Request& request, std::function<void(std::optional<std::string>)> done) {
    const QString title = QString::fromStdString(request.title);
    const QString body = QString::fromStdString(request.body);
    const auto found = request.userInfo.find("runID");
    // Without a runID the notification carries an empty string.
    const std::string runID = found == request.userInfo.end() ? std::string() : found->second;

    auto showBalloon = [this, title, body, runID, done](const std::optional<std::string>& busError) {
        // busError carries the bus failure when there was one; with no bus at all, a fixed message
        // is given.
        if (!canFallBack()) return done(busError.value_or("No notification service is running."));
        lastBalloon_ = runID;
        tray_->showMessage(title, body, QSystemTrayIcon::Information);
        done(std::nullopt);
    };

    if (!bus_.isConnected()) {
        QMetaObject::invokeMethod(this, [showBalloon] { showBalloon(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    // Servers with "body-markup" read the body as markup; names and messages
    // from the camera must show as text, never as links or images.
    auto send = [this, title, body, runID, playsSound = request.playsSound, done, showBalloon](bool bodyIsMarkup) {
        QVariantMap hints;
        hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("pictavo"));
        if (playsSound) {
            hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
        } else {
            hints.insert(QStringLiteral("suppress-sound"), true);
        }
        auto call = notificationsCall(QStringLiteral("Notify"));
        // Notify takes app name, replaces id 0 for a new notification, icon, summary, body, action
        // key and label pairs, hints, and expire timeout -1, which leaves the timeout to the
        // server.
        call << QStringLiteral("Pictavo") << uint(0) << QStringLiteral("pictavo") << title
             << (bodyIsMarkup ? body.toHtmlEscaped() : body) << QStringList{kDefaultAction, QStringLiteral("Open Activity")}
             << hints << int(-1);
        whenAnswered(this, bus_.asyncCall(call), [this, runID, done, showBalloon](QDBusPendingCallWatcher& watcher) {
            QDBusPendingReply<uint> reply = watcher;
            // A failed Notify still tries the balloon, which passes this error on if it cannot
            // show either.
            if (reply.isError()) return showBalloon(reply.error().message().toStdString());
            // The server's id is what ActionInvoked and NotificationClosed carry later.
            shown_[reply.value()] = runID;
            done(std::nullopt);
        });
    };
    // Each add asks for capabilities first, so Notify is sent only from inside this reply; an
    // error here goes straight to the balloon.
    whenAnswered(this, bus_.asyncCall(notificationsCall(QStringLiteral("GetCapabilities"))),
                 [send, showBalloon](QDBusPendingCallWatcher& watcher) {
                     QDBusPendingReply<QStringList> reply = watcher;
                     if (reply.isError()) return showBalloon(reply.error().message().toStdString());
                     send(reply.value().contains(QStringLiteral("body-markup")));
                 });
}

void FreedesktopNotificationCenter::setActivationHandler(std::function<void(std::string)> handler) {
    activationHandler_ = std::move(handler);
}

void FreedesktopNotificationCenter::onActionInvoked(uint id, const QString& actionKey) {
    const auto found = shown_.find(id);
    // The signal goes to every client of the service: only our own count.
    if (found == shown_.end() || actionKey != kDefaultAction) return;
    if (activationHandler_) activationHandler_(found->second);
}

// The close reason is ignored. Erasing the id stops later clicks from mapping to a runID and keeps
// shown_ from growing.
void FreedesktopNotificationCenter::onNotificationClosed(uint id, uint) { shown_.erase(id); }

}  // namespace tavo
