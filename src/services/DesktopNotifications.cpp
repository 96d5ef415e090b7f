/*
 * Shows desktop notifications and a launcher badge through D-Bus, without blocking the event loop.
 * initialize() asks the server whether it reads markup, and showNotification() escapes its text by
 * that answer, so it should run first; until then text goes out unescaped. Both await their reply
 * through callAsync, while updateBadge() emits a signal that has no reply. Failures end in a
 * single log line for the object's lifetime, through a flag that the bus check and both calls
 * share.
 */
#include "services/DesktopNotifications.h"

#include "core/AppContainer.h"
#include "core/IrcText.h"
#include "core/Log.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>
#include <QVariantMap>

#include <QCoro/QCoroSignal>

namespace {
const QString kTag = QStringLiteral("Notificaciones");
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
constexpr int kMaxChars = 200;

// A non-empty name looks up a connection opened elsewhere and opens nothing itself; an unknown
// name gives a disconnected object, which busUsable() then reports.
QDBusConnection connectionNamed(const QString &name)
{
    return name.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(name);
}

// Awaits a call's reply without blocking the loop; an error reply is returned as is.
QCoro::Task<QDBusMessage> callAsync(QString connectionName, QDBusMessage message, int timeoutMs)
{
    // Connection name and message are parameters by value, so the coroutine's frame owns them
    // while it is suspended. A time-out also ends the wait and comes back as an error message.
    QDBusPendingCall pending = connectionNamed(connectionName).asyncCall(message, timeoutMs);
    if (!pending.isFinished()) {
        QDBusPendingCallWatcher watcher(pending);
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    }
    co_return pending.reply();
}
} // namespace

// The order matters: formatting codes are stripped first so they don't use up the limit, and
// escaping comes last so the cut can't fall inside an entity. The escaped result may therefore be
// longer than 200.
QString notificationPlainText(const QString &text, bool escapeMarkup)
{
    QString plain = stripIrcFormatting(text);
    if (plain.size() > kMaxChars) {
        // For 250 characters the cut is at 200, or at 199 if the character at index 199 is the
        // first half of a surrogate pair.
        qsizetype cut = kMaxChars;
        // Never split a surrogate pair.
        if (plain.at(cut - 1).isHighSurrogate())
            --cut;
        plain.truncate(cut);
    }
    // Quotes need no escaping in body text, so they are restored. A typed "&quot;" is not
    // affected: it has become "&amp;quot;", which the replacement doesn't match.
    if (escapeMarkup)
        plain = plain.toHtmlEscaped().replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    return plain;
}

DBusDesktopNotifier::DBusDesktopNotifier(QString connectionName, QObject *parent)
    : QObject(parent), m_connectionName(std::move(connectionName))
{
}

DBusDesktopNotifier::~DBusDesktopNotifier() = default;

// Tested on each call, so a notifier whose connection is down at first works once that connection
// is up.
bool DBusDesktopNotifier::busUsable()
{
    if (connectionNamed(m_connectionName).isConnected())
        return true;
    if (!m_reported) {
        m_reported = true;
        Log::info(kTag, QStringLiteral("Sin bus de sesión: las notificaciones del escritorio no se muestran"));
    }
    return false;
}

QCoro::Task<> DBusDesktopNotifier::initialize()
{
    if (m_capabilitiesAsked || !busUsable())
        co_return;
    // Set before the wait so that overlapping calls ask once. Without a bus it stays false and a
    // later call may ask; after a failed reply it is not asked again and markup stays off.
    m_capabilitiesAsked = true;
    QPointer<DBusDesktopNotifier> self(this);
    const QDBusMessage reply = co_await callAsync(
        m_connectionName,
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("GetCapabilities")), callTimeoutMs);
    // The notifier may be destroyed during the wait, so no member may be touched before this test.
    if (!self)
        co_return;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        if (!m_reported) {
            m_reported = true;
            Log::info(kTag, QStringLiteral("El servidor de notificaciones no responde: ") + reply.errorMessage());
        }
        co_return;
    }
    m_bodyMarkup = reply.arguments().constFirst().toStringList().contains(QStringLiteral("body-markup"));
}

QCoro::Task<> DBusDesktopNotifier::showNotification(QString title, QString body, QString subtitle)
{
    if (!busUsable())
        co_return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), desktopEntry);
    hints.insert(QStringLiteral("x-tertulia-subtitle"), notificationPlainText(subtitle, false));
    // Argument order and types form the Notify signature, hence the explicit uint and int: 0
    // replaces no earlier notification, the empty string is the icon, the empty list means no
    // actions, and -1 leaves the expiry to the server.
    call << appName << uint(0) << QString() << notificationPlainText(title, m_bodyMarkup)
         << notificationPlainText(body, m_bodyMarkup) << QStringList() << hints << int(-1);
    QPointer<DBusDesktopNotifier> self(this);
    const QDBusMessage reply = co_await callAsync(m_connectionName, call, callTimeoutMs);
    if (self && reply.type() == QDBusMessage::ErrorMessage && !m_reported) {
        m_reported = true;
        Log::info(kTag, QStringLiteral("No se pudo mostrar la notificación: ") + reply.errorMessage());
    }
}

QCoro::Task<> DBusDesktopNotifier::updateBadge(int count)
{
    if (!busUsable())
        co_return;
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/tertulia"),
                                                     QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                     QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("count"), qint64(count));
    // A count of 3 shows the badge with 3; zero hides it.
    properties.insert(QStringLiteral("count-visible"), count > 0);
    signal << launcherUri << properties;
    connectionNamed(m_connectionName).send(signal);
    co_return;
}

DesktopNotifier &desktopNotifierProvider(AppContainer &container)
{
    return container.provide<DesktopNotifier>("desktopNotifier", [] { return std::make_unique<DBusDesktopNotifier>(); });
}
