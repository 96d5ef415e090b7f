// Desktop notifications over a real message bus: a private dbus-daemon with
// a small recording notification server and a listener of the launcher badge.

#include "core/Clock.h"
#include "services/DesktopNotifications.h"
#include "services/NativeNotifications.h"

#include "PrivateBus.h"
#include "TestEnv.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTask>

namespace {

// One Notify call as the server received it, reduced to the arguments the tests compare; the
// replaced id, the icon and the actions are left out.
struct Notified {
    QString app, summary, body;
    QVariantMap hints;
    int expire = 0;
};

// Stands in for the desktop's notification server.
class RecordingNotificationServer : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Read by the notifier when it initializes, so a test that needs another capability adds it
    // before that.
    QStringList capabilities{QStringLiteral("body")};
    // When false, both methods mark their reply as delayed and none is ever sent. The value they
    // return is then ignored and the caller keeps waiting.
    bool answer = true;
    QList<Notified> notified;
    int capabilityCalls = 0;

public Q_SLOTS:
    // The slots are exported by name and signature, so both must match the D-Bus interface
    // declared above; renaming one would make the method unreachable on the bus.
    QStringList GetCapabilities()
    {
        ++capabilityCalls;
        if (!answer)
            setDelayedReply(true);
        return capabilities;
    }
    uint Notify(const QString &app, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &hints, int expire)
    {
        // Recorded before the reply is decided, so a call left unanswered still counts as
        // received.
        notified.append({app, summary, body, hints, expire});
        if (!answer)
            setDelayedReply(true);
        // The count after appending serves as the notification id: the first call gets 1, the
        // second 2, and 0 is never handed out.
        return uint(notified.size());
    }
};

// Hears the launcher-entry signal.
class BadgeListener : public QObject
{
    Q_OBJECT
public:
    // Each entry pairs the count with whether the badge is visible, in order of arrival.
    QList<std::pair<int, bool>> updates;
    QString lastUri;
public Q_SLOTS:
    void onUpdate(const QString &uri, const QVariantMap &properties)
    {
        lastUri = uri;
        updates.append({properties.value(QStringLiteral("count")).toInt(),
                        properties.value(QStringLiteral("count-visible")).toBool()});
    }
};

// Both ends of the conversation in one process: the server and the client have separate
// connections to the same private bus. The bus has to outlive this object, so tests declare it
// first.
struct Desk {
    explicit Desk(PrivateBus &bus) : server(bus.connect(QStringLiteral("server"))), client(bus.connect(QStringLiteral("client")))
    {
        // The object is exported before the name is claimed, so whoever finds the name also finds
        // the object behind it. If either step fails, registered stays false.
        registered = server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &recorder,
                                           QDBusConnection::ExportAllSlots) &&
                     server.registerService(QStringLiteral("org.freedesktop.Notifications"));
        // Empty service and path match any sender, so the listener needs to know neither the
        // client's unique name nor the path it emits from.
        server.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"),
                       &badges, SLOT(onUpdate(QString, QVariantMap)));
        // The notifier gets the connection's name, not the connection, and finds it in Qt's table
        // of named connections.
        notifier = std::make_unique<DBusDesktopNotifier>(client.name());
    }
    QDBusConnection server;
    QDBusConnection client;
    RecordingNotificationServer recorder;
    BadgeListener badges;
    std::unique_ptr<DBusDesktopNotifier> notifier;
    bool registered = false;
};

} // namespace

class TestDesktopNotificationsDbus : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void notifyCarriesTitleBodyAndHints()
    {
        PrivateBus bus;
        if (!bus.ok())
            QSKIP("dbus-daemon could not start here: the decision rows run against the recording notifier");
        Desk desk(bus);
        QVERIFY(desk.registered);
        NativeNotifications native(*desk.notifier);
        // The server lives on this same thread, so waitFor() has to run the event loop for the
        // request to be answered; a blocking call would wait for a reply nobody could send.
        QCoro::waitFor(native.initialize());
        QCOMPARE(desk.recorder.capabilityCalls, 1);
        // show() takes body, subtitle and title in that order, while showNotification() on the
        // notifier takes title, body and subtitle. All are strings, so a swap would compile.
        QCoro::waitFor(native.show(QStringLiteral("ana: hola"), QStringLiteral("#x"), QStringLiteral("Mencionado en #x")));
        QCoro::waitFor(native.show(QStringLiteral("bob: \x02hola\x02"), QStringLiteral("bob"), QStringLiteral("Mensaje privado")));
        QCOMPARE(desk.recorder.notified.size(), 2);
        const Notified &mention = desk.recorder.notified.at(0);
        QCOMPARE(mention.app, QStringLiteral("Tertulia"));
        QCOMPARE(mention.summary, QStringLiteral("Mencionado en #x"));
        QCOMPARE(mention.body, QStringLiteral("ana: hola"));
        // An expiry of -1 leaves the display time to the notification server.
        QCOMPARE(mention.expire, -1);
        QCOMPARE(mention.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("tertulia"));
        QCOMPARE(mention.hints.value(QStringLiteral("x-tertulia-subtitle")).toString(), QStringLiteral("#x"));
        QCOMPARE(desk.recorder.notified.at(1).summary, QStringLiteral("Mensaje privado"));
        // The bold control characters around the word are removed before the text goes out.
        QCOMPARE(desk.recorder.notified.at(1).body, QStringLiteral("bob: hola"));
    }

    void aMarkupServerGetsEscapedText()
    {
        PrivateBus bus;
        if (!bus.ok())
            QSKIP("dbus-daemon could not start here");
        Desk desk(bus);
        // Added before initialize(), which is when the notifier learns whether text has to be
        // escaped.
        desk.recorder.capabilities << QStringLiteral("body-markup");
        QCoro::waitFor(desk.notifier->initialize());
        QVERIFY(desk.notifier->serverReadsMarkup());
        QCoro::waitFor(desk.notifier->showNotification(QStringLiteral("Mensaje privado"),
                                                       QStringLiteral("eva: <img src=http://x/a.png>"), QStringLiteral("eva")));
        QCOMPARE(desk.recorder.notified.size(), 1);
        QCOMPARE(desk.recorder.notified.first().body, QStringLiteral("eva: &lt;img src=http://x/a.png&gt;"));
    }

    void theLauncherBadgeCountsAndHidesAtZero()
    {
        PrivateBus bus;
        if (!bus.ok())
            QSKIP("dbus-daemon could not start here");
        Desk desk(bus);
        NativeNotifications native(*desk.notifier);
        native.incrementBadge(QStringLiteral("bob"));
        native.incrementBadge(QStringLiteral("bob"));
        native.incrementBadge(QStringLiteral("#x"));
        // The updates are signals that cross the bus, so the test waits for them to arrive.
        // Waiting here also keeps the three increments apart from the two reads below.
        QTRY_COMPARE(desk.badges.updates.size(), 3);
        native.conversationRead(QStringLiteral("bob"));
        native.conversationRead(QStringLiteral("#x"));
        QTRY_COMPARE(desk.badges.updates.size(), 5);
        // Two for bob and one for #x make 3. Reading bob takes away his two and leaves 1; reading
        // #x leaves 0, which is sent with the badge hidden.
        QCOMPARE(desk.badges.updates, (QList<std::pair<int, bool>>{{1, true}, {2, true}, {3, true}, {1, true}, {0, false}}));
        QCOMPARE(desk.badges.lastUri, QStringLiteral("application://tertulia.desktop"));
    }

    void aServerThatNeverAnswersDoesNotBlockTheLoop()
    {
        PrivateBus bus;
        if (!bus.ok())
            QSKIP("dbus-daemon could not start here");
        Desk desk(bus);
        desk.recorder.answer = false;
        QElapsedTimer elapsed;
        // Started before the timer is armed, so firedAt also includes the time the two calls below
        // take.
        elapsed.start();
        bool fired = false;
        qint64 firedAt = 0;
        QTimer::singleShot(20, [&] {
            fired = true;
            firedAt = elapsed.elapsed();
        });
        // Neither task is awaited: waiting for one would hang the test, since this server never
        // replies.
        desk.notifier->initialize();
        desk.notifier->showNotification(QStringLiteral("Mensaje privado"), QStringLiteral("a: 1"), QStringLiteral("a"));
        // The calls returned at once: the loop is free.
        QVERIFY(elapsed.elapsed() < 20);
        QTRY_VERIFY_WITH_TIMEOUT(fired, 1000);
        QVERIFY2(firedAt < 200, qPrintable(QString::number(firedAt)));
        // Later calls still go out while the first ones wait.
        desk.notifier->showNotification(QStringLiteral("Mensaje privado"), QStringLiteral("a: 2"), QStringLiteral("a"));
        // Both Notify calls reach the server although neither was answered, so a pending reply
        // does not hold up the next notification.
        QTRY_COMPARE(desk.recorder.notified.size(), 2);
    }

    void withoutABusEverythingIsANoOpLoggedOnce()
    {
        TestEnv env;
        // No connection has this name, so Qt hands back a disconnected one and every call has to
        // cope with that.
        DBusDesktopNotifier notifier(QStringLiteral("no-such-connection"));
        NativeNotifications native(notifier);
        QCoro::waitFor(native.initialize());
        QCoro::waitFor(native.show(QStringLiteral("b"), QStringLiteral("s"), QStringLiteral("t")));
        native.incrementBadge(QStringLiteral("x"));
        native.incrementBadge(QStringLiteral("x"));
        // The count is kept locally and rises even when there is no launcher to show it.
        QCOMPARE(native.badgeCount(), 2);
        // Four calls found no bus, yet the log holds a single line about it.
        QCOMPARE(env.countLog(QStringLiteral("Sin bus de sesión")), 1);
    }
};

QTEST_GUILESS_MAIN(TestDesktopNotificationsDbus)
#include "test_desktop_notifications_dbus.moc"
