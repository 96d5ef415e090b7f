#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

class AppContainer;
class DesktopNotifier;
class UnreadCountsNotifier;

// The bridge from the chat to the desktop's notification centre and the
// launcher badge. The badge counts the notifications of conversations not
// yet opened: opening one (its unread count cleared) takes its share off.
class NativeNotifications : public QObject
{
    Q_OBJECT
public:
    explicit NativeNotifications(DesktopNotifier &desktop, QObject *parent = nullptr);

    int badgeCount() const { return m_badgeCount; }

    QCoro::Task<> initialize();
    QCoro::Task<> show(QString body, QString subtitle, QString title);
    // Stores the count first, then hands it to the desktop.
    QCoro::Task<> updateBadge(int count);
    // One more notification of `conversation` on the badge, without waiting.
    void incrementBadge(const QString &conversation = QString());
    // The conversation was read: its notifications leave the badge.
    void conversationRead(const QString &conversation);
    // Follows the unread counts: a conversation whose count drops to zero was opened.
    void followUnreadCounts(UnreadCountsNotifier &unread);

private:
    DesktopNotifier &m_desktop;
    int m_badgeCount = 0;
    QHash<QString, int> m_byConversation;
    QHash<QString, int> m_lastCounts;
};

NativeNotifications &nativeNotificationsProvider(AppContainer &container);
