#include "store/TemporaryMessages.h"

#include "core/Clock.h"
#include "irc/IRCService.h"
#include "store/MessagesNotifier.h"

#include <QTimer>

TemporaryMessagesKeeper::TemporaryMessagesKeeper(IRCService &service, MessagesNotifier &messages, Clock &clock, QObject *parent)
    : QObject(parent), m_service(&service), m_messages(messages), m_clock(clock)
{
    service.setExpirySweepHook([this](qint64 now) { sweep(now); });
    // The list changes when it is loaded and when history arrives: an overdue record never stays.
    // It also changes with every line: one walk of the list when the turn ends, not one per line.
    QObject::connect(&messages, &NotifierBase::changed, this, [this] {
        if (m_sweepQueued)
            return;
        m_sweepQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_sweepQueued = false;
            sweep(m_clock.nowMs());
        });
    });
    sweep(m_clock.nowMs());
}

TemporaryMessagesKeeper::~TemporaryMessagesKeeper()
{
    if (m_service)
        m_service->setExpirySweepHook({});
}

void TemporaryMessagesKeeper::sweep(qint64 nowMs)
{
    if (m_sweeping)
        return;
    m_sweeping = true;
    QList<std::pair<QString, QString>> due;
    for (const ChatMessage &m : m_messages.state()) {
        if (m.expiresAt && m.messageId && m.expiresAt->toMSecsSinceEpoch() < nowMs)
            due.append({m.channel, *m.messageId});
    }
    for (const auto &[channel, id] : std::as_const(due)) {
        if (m_service)
            m_service->markRemovedAsExpired(id);
        m_messages.removeMessage(channel, id);
    }
    m_sweeping = false;
}
