#pragma once

#include <QObject>
#include <QPointer>

class Clock;
class IRCService;
class MessagesNotifier;

// Keeps temporary messages gone from the app-wide list: overdue records are
// dropped when the list is loaded (they expired while the application was
// closed) and at every sweep of the session, and go from the history files
// like any removal.
class TemporaryMessagesKeeper final : public QObject
{
    Q_OBJECT
public:
    TemporaryMessagesKeeper(IRCService &service, MessagesNotifier &messages, Clock &clock, QObject *parent = nullptr);
    ~TemporaryMessagesKeeper() override;
    // Removes every record of the list whose expiry is before `nowMs`.
    void sweep(qint64 nowMs);

private:
    QPointer<IRCService> m_service;
    MessagesNotifier &m_messages;
    Clock &m_clock;
    bool m_sweeping = false;
    bool m_sweepQueued = false;
};
