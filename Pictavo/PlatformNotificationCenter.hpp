#pragma once

// The desktop's user notifications, shaped after what the notifier needs: the
// authorization state, a permission request, posting one notification, and
// the user's click on one. Every operation answers through a callback on the
// main thread, so no caller waits on the bus.
//
// FreedesktopNotificationCenter speaks org.freedesktop.Notifications over the
// session bus; where no notification service runs it falls back to the tray
// icon's balloon message. A click (the "default" action, or the balloon) hands
// the notification's "runID" to the activation handler.

#include <QDBusConnection>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <optional>
#include <string>

class QSystemTrayIcon;
class QDBusPendingCallWatcher;

namespace tavo {

class NotificationCenter {
public:
    // The platform's authorization values: not determined (0), denied (1),
    // authorized (2), provisional (3), ephemeral (4).
    static constexpr int notDetermined = 0;
    static constexpr int denied = 1;
    static constexpr int authorized = 2;

    struct Request {
        std::string identifier;
        std::string title;
        std::string body;
        std::map<std::string, std::string> userInfo;
        // The default sound, or none.
        bool playsSound = false;
    };

    virtual ~NotificationCenter() = default;

    virtual void authorizationStatus(std::function<void(int status)> done) = 0;
    // Answers whether notifications are allowed, or the error's description.
    virtual void requestAuthorization(std::function<void(bool granted, std::optional<std::string> error)> done) = 0;
    // Answers the error's description, or none once the notification is shown.
    virtual void add(const Request& request, std::function<void(std::optional<std::string> error)> done) = 0;
    // Called with the "runID" of a notification the user clicked.
    virtual void setActivationHandler(std::function<void(std::string runID)> handler) = 0;
};

class FreedesktopNotificationCenter final : public QObject, public NotificationCenter {
    Q_OBJECT
public:
    // `bus` is the session bus unless a test hands in a private one.
    explicit FreedesktopNotificationCenter(QObject* parent = nullptr, QDBusConnection bus = QDBusConnection::sessionBus());
    ~FreedesktopNotificationCenter() override;

    // The tray icon whose balloon stands in when no notification service runs.
    void setFallbackTray(QSystemTrayIcon* tray);

    void authorizationStatus(std::function<void(int status)> done) override;
    void requestAuthorization(std::function<void(bool granted, std::optional<std::string> error)> done) override;
    void add(const Request& request, std::function<void(std::optional<std::string> error)> done) override;
    void setActivationHandler(std::function<void(std::string runID)> handler) override;

private slots:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    bool canFallBack() const;

    QDBusConnection bus_;
    QPointer<QSystemTrayIcon> tray_;
    std::function<void(std::string)> activationHandler_;
    // The runID of each notification the service is showing, by its id.
    std::map<uint, std::string> shown_;
    // The runID of the tray balloon shown last (the tray reports no identity).
    std::optional<std::string> lastBalloon_;
};

}  // namespace tavo
