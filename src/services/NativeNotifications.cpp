/*
 * Passes notifications to the desktop and keeps the badge total together with each conversation's
 * share of it. Increments raise both; when a followed unread count falls to zero, that
 * conversation's share is taken off the total.
 */
#include "services/NativeNotifications.h"

#include "core/AppContainer.h"
#include "services/DesktopNotifications.h"
#include "store/ConversationNotifiers.h"

#include <QPointer>

NativeNotifications::NativeNotifications(DesktopNotifier &desktop, QObject *parent)
    : QObject(parent), m_desktop(desktop)
{
}

QCoro::Task<> NativeNotifications::initialize() { co_await m_desktop.initialize(); }

QCoro::Task<> NativeNotifications::show(QString body, QString subtitle, QString title)
{
    co_await m_desktop.showNotification(std::move(title), std::move(body), std::move(subtitle));
}

QCoro::Task<> NativeNotifications::updateBadge(int count)
{
    // Stored before the first wait, so two increments in a row from 0 send 1 and then 2.
    m_badgeCount = count;
    co_await m_desktop.updateBadge(count);
}

void NativeNotifications::incrementBadge(const QString &conversation)
{
    m_byConversation[conversation.toLower()] += 1;
    updateBadge(m_badgeCount + 1);
}

void NativeNotifications::conversationRead(const QString &conversation)
{
    // Taking the share also removes it, so reading the same conversation twice lowers the badge
    // once.
    const int share = m_byConversation.take(conversation.toLower());
    if (share == 0)
        return;
    // updateBadge can set a total below the shares: with a badge of 1 and a share of 2, this gives
    // 0, not -1.
    updateBadge(std::max(0, m_badgeCount - share));
}

void NativeNotifications::followUnreadCounts(UnreadCountsNotifier &unread)
{
    QPointer<UnreadCountsNotifier> source(&unread);
    m_lastCounts = unread.state();
    connect(&unread, &NotifierBase::changed, this, [this, source] {
        if (!source)
            return;
        // A count that went to zero is a conversation just opened.
        const QHash<QString, int> now = source->state();
        // Walks the old counts because a conversation may have left the new ones: {a: 3} followed
        // by {} reads as 0 and counts as opened.
        for (auto it = m_lastCounts.cbegin(); it != m_lastCounts.cend(); ++it)
            if (it.value() > 0 && now.value(it.key()) == 0)
                conversationRead(it.key());
        m_lastCounts = now;
    });
}

NativeNotifications &nativeNotificationsProvider(AppContainer &container)
{
    return container.provide<NativeNotifications>("nativeNotifications", [&container] {
        auto made = std::make_unique<NativeNotifications>(desktopNotifierProvider(container));
        made->followUnreadCounts(unreadCountsProvider(container));
        return made;
    });
}
