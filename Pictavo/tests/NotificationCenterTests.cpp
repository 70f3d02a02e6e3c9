/*
 * Tests the freedesktop notification center against a fake Notifications service on a dbus-daemon
 * started just for the fixture. PrivateBus runs the daemon and hands out named connections to its
 * address. The fake service is exported on the "service" connection, and the center talks over
 * "client". The fixture skips when no daemon starts, and invoke sends ActionInvoked from the
 * service side, as a server would after a click. The tests cover posting with and without sound,
 * which clicks reach the handler, escaping of bodies for servers that read markup, and a bus with
 * no service.
 */
#include "Pictavo/PlatformNotificationCenter.hpp"

#include "Pictavo/tests/support/AppTestSupport.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace tavo {
namespace {

using testing::processEventsUntil;

// A notification service on a private bus that records what it was asked to show.
class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One Notify call as received, kept in arrival order in shown.
    struct Shown {
        QString summary, body;
        QStringList actions;
        QVariantMap hints;
    };
    std::vector<Shown> shown;
    // Advertised through GetCapabilities; the markup test swaps this list before each post.
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};

public slots:
    QStringList GetCapabilities() { return capabilities; }
    // The arguments follow the Notifications interface. The ids handed out are the count plus 40,
    // so the first post gets 41 and the second gets 42.
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int) {
        shown.push_back({summary, body, actions, hints});
        return static_cast<uint>(shown.size()) + 40;
    }
};

// A dbus-daemon of this test's own, ended with the fixture.
class PrivateBus {
public:
    // The daemon prints its address on stdout. If it fails to start or print, the address stays
    // empty and isRunning is false.
    PrivateBus() {
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted() || !daemon_.waitForReadyRead()) return;
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    // Kills the daemon and waits, so no process outlives the fixture.
    ~PrivateBus() {
        daemon_.kill();
        daemon_.waitForFinished();
    }
    bool isRunning() const { return !address_.isEmpty(); }
    // Qt returns the existing connection when the name is already in use, so invoke reuses the
    // connection that registered the service.
    QDBusConnection connect(const QString& name) { return QDBusConnection::connectToBus(address_, name); }

private:
    QProcess daemon_;
    QString address_;
};

class NotificationCenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bus.isRunning()) GTEST_SKIP() << "no dbus-daemon to run a private bus";
    }
    // Connections are dropped by name, so the next test gets fresh connections to its own daemon
    // instead of ones pointing at this daemon.
    void TearDown() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    }

    void startService() {
        auto connection = bus.connect(QStringLiteral("service"));
        ASSERT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.Notifications")));
        ASSERT_TRUE(connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                              QDBusConnection::ExportAllSlots));
    }

    // Emits ActionInvoked with the notification id and action key from the service's connection.
    void invoke(uint id, const QString& action) {
        auto signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                 QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
        signal << id << action;
        bus.connect(QStringLiteral("service")).send(signal);
    }

    PrivateBus bus;
    FakeNotificationService service;
};

// Both posts carry runID run-1. Of the three invocations, only the default action on id 41, the
// first post, belongs to this client and is a click, so the handler sees run-1 exactly once.
TEST_F(NotificationCenterTest, PostsThroughTheServiceAndReportsTheClick) {
    startService();
    FreedesktopNotificationCenter center(nullptr, bus.connect(QStringLiteral("client")));
    std::vector<std::string> clicked;
    center.setActivationHandler([&](std::string runID) { clicked.push_back(std::move(runID)); });

    std::optional<int> status;
    center.authorizationStatus([&](int value) { status = value; });
    ASSERT_TRUE(processEventsUntil([&] { return status.has_value(); }));
    EXPECT_EQ(*status, NotificationCenter::authorized);

    struct Case {
        bool sound;
        const char* hint;
    };
    for (const auto& c : {Case{true, "sound-name"}, Case{false, "suppress-sound"}}) {
        bool done = false;
        // Starts set, so the check passes only when the completion handler replaces it with an
        // empty optional.
        std::optional<std::string> error = "not answered";
        center.add({"run-1", "Studio synced", "Nothing new to import.", {{"runID", "run-1"}}, c.sound},
                   [&](std::optional<std::string> e) {
                       error = std::move(e);
                       done = true;
                   });
        ASSERT_TRUE(processEventsUntil([&] { return done; }));
        EXPECT_FALSE(error) << *error;
        // A post with sound carries a sound-name hint, and one without carries suppress-sound.
        EXPECT_TRUE(service.shown.back().hints.contains(QString::fromLatin1(c.hint)));
    }
    ASSERT_EQ(service.shown.size(), 2u);
    EXPECT_EQ(service.shown[0].summary, "Studio synced");
    EXPECT_EQ(service.shown[0].body, "Nothing new to import.");
    EXPECT_TRUE(service.shown[0].actions.contains("default"));

    // Another client's notification, and an action that is not the click, open nothing.
    invoke(7, QStringLiteral("default"));
    invoke(41, QStringLiteral("dismiss"));
    invoke(41, QStringLiteral("default"));
    ASSERT_TRUE(processEventsUntil([&] { return !clicked.empty(); }));
    // Drains after the first click, so a late report of the other invocations would still show up.
    testing::drainEvents();
    EXPECT_EQ(clicked, (std::vector<std::string>{"run-1"}));
}

// A body with a link and an ampersand is sent verbatim when the server lacks body-markup, and
// entity-escaped when it has it.
TEST_F(NotificationCenterTest, ABodyIsShownAsTextEvenWhereTheServerReadsMarkup) {
    startService();
    FreedesktopNotificationCenter center(nullptr, bus.connect(QStringLiteral("client")));
    const std::string body = "<a href=\"file:///etc\">DSC&1.JPG</a> could not be read";
    struct Case {
        bool markup;
        QString shown;
    };
    for (const auto& c : {Case{false, QString::fromStdString(body)},
                          Case{true, QStringLiteral("&lt;a href=&quot;file:///etc&quot;&gt;DSC&amp;1.JPG&lt;/a&gt; could not be read")}}) {
        service.capabilities = c.markup ? QStringList{QStringLiteral("body"), QStringLiteral("body-markup")}
                                        : QStringList{QStringLiteral("body")};
        bool done = false;
        center.add({"r", "<b>Studio</b>", body, {{"runID", "r"}}, false}, [&](std::optional<std::string>) { done = true; });
        ASSERT_TRUE(processEventsUntil([&] { return done; }));
        EXPECT_EQ(service.shown.back().body, c.shown);
        EXPECT_EQ(service.shown.back().summary, "<b>Studio</b>");  // the summary is never markup
    }
}

// No service is started, so authorization is not granted and the completion of the post reports an
// error.
TEST_F(NotificationCenterTest, WithoutAServiceNothingIsAllowedAndPostingFails) {
    FreedesktopNotificationCenter center(nullptr, bus.connect(QStringLiteral("client")));
    std::optional<int> status;
    center.authorizationStatus([&](int value) { status = value; });
    ASSERT_TRUE(processEventsUntil([&] { return status.has_value(); }));
    EXPECT_NE(*status, NotificationCenter::authorized);

    std::optional<std::string> error;
    bool done = false;
    center.add({"run-1", "t", "b", {{"runID", "run-1"}}, false}, [&](std::optional<std::string> e) {
        error = std::move(e);
        done = true;
    });
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_TRUE(error.has_value());
}

}  // namespace
}  // namespace tavo

#include "NotificationCenterTests.moc"
