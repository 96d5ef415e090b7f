#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>

class AppContainer;

// The desktop side of native notifications: the notification centre and the
// launcher badge. Every call swallows its errors and never blocks the loop.
class DesktopNotifier
{
public:
    virtual ~DesktopNotifier() = default;
    virtual QCoro::Task<> initialize() = 0;
    virtual QCoro::Task<> showNotification(QString title, QString body, QString subtitle) = 0;
    virtual QCoro::Task<> updateBadge(int count) = 0;
};

// Plain text for a notification: IRC formatting stripped, at most 200
// characters, and escaped (&, <, >) when the server reads markup.
QString notificationPlainText(const QString &text, bool escapeMarkup);

// The freedesktop notification service and the launcher-entry badge over the
// session bus. Calls are asynchronous with a short time-out; without a bus
// or a server everything is a no-op, logged once.
class DBusDesktopNotifier final : public QObject, public DesktopNotifier
{
    Q_OBJECT
public:
    static constexpr int callTimeoutMs = 3000;
    static inline const QString appName = QStringLiteral("Tertulia");
    static inline const QString desktopEntry = QStringLiteral("tertulia");
    static inline const QString launcherUri = QStringLiteral("application://tertulia.desktop");

    // `connectionName` names an already opened connection (tests: a private bus);
    // empty is the session bus.
    explicit DBusDesktopNotifier(QString connectionName = QString(), QObject *parent = nullptr);
    ~DBusDesktopNotifier() override;

    QCoro::Task<> initialize() override;
    QCoro::Task<> showNotification(QString title, QString body, QString subtitle) override;
    QCoro::Task<> updateBadge(int count) override;

    bool serverReadsMarkup() const { return m_bodyMarkup; }

private:
    bool busUsable();

    QString m_connectionName;
    bool m_capabilitiesAsked = false;
    bool m_bodyMarkup = false;
    bool m_reported = false;
};

// Records every call (tests, and the notifier where no bus exists).
class RecordingDesktopNotifier final : public DesktopNotifier
{
public:
    struct Shown {
        QString title, body, subtitle;
        bool operator==(const Shown &) const = default;
    };
    QCoro::Task<> initialize() override
    {
        ++initializeCalls;
        co_return;
    }
    QCoro::Task<> showNotification(QString title, QString body, QString subtitle) override
    {
        shown.append({title, body, subtitle});
        co_return;
    }
    QCoro::Task<> updateBadge(int count) override
    {
        badges.append(count);
        co_return;
    }
    int initializeCalls = 0;
    QList<Shown> shown;
    QList<int> badges;
};

DesktopNotifier &desktopNotifierProvider(AppContainer &container);
