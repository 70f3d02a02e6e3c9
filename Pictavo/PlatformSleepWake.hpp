#pragma once

// The computer going to sleep and waking up, as notifications that observers
// subscribe to and unsubscribe from by token. On Linux the signal is logind's
// PrepareForSleep on the system bus (true: about to sleep, false: woke); where
// there is no system bus or no logind, nothing is ever posted.

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>

namespace tavo {

enum class SleepWakeEvent { willSleep, didWake };

class SleepWakeNotifications {
public:
    using Token = std::uint64_t;
    using Handler = std::function<void()>;

    virtual ~SleepWakeNotifications() = default;
    // The handler runs on the thread that posts the notification.
    virtual Token addObserver(SleepWakeEvent event, Handler handler) = 0;
    virtual void removeObserver(Token token) = 0;
};

// Observers kept in a table; post() calls those of one event. Also the fake
// that tests post through.
class SleepWakeCentre : public SleepWakeNotifications {
public:
    Token addObserver(SleepWakeEvent event, Handler handler) override;
    void removeObserver(Token token) override;
    void post(SleepWakeEvent event);
    std::size_t observerCount() const { return observers_.size(); }

private:
    struct Observer {
        SleepWakeEvent event;
        Handler handler;
    };
    std::map<Token, Observer> observers_;
    Token next_ = 1;
};

// logind's PrepareForSleep, posted on the main thread.
class LogindSleepWake : public QObject, public SleepWakeCentre {
    Q_OBJECT
public:
    explicit LogindSleepWake(QObject* parent = nullptr);
    // Whether the system bus subscription was made.
    bool isConnected() const { return connected_; }

private slots:
    void prepareForSleep(bool sleeping);

private:
    bool connected_ = false;
};

}  // namespace tavo
