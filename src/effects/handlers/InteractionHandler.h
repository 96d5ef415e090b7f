#pragma once

#include "irc/IRCService.h"

#include <QObject>
#include <QString>

// Kisses, buzz and the other interactions other people send: read from the
// session's CTCP events (a PING is a buzz, an ACTION that opens with one of
// the interaction emoji is that interaction), so the session's own rules
// (ignore lists, whispers, replay) have already run.
class InteractionHandler final : public QObject
{
    Q_OBJECT
public:
    // The handler of this session, made on first use; it lives as long as the session.
    static InteractionHandler &of(IRCService &service);

Q_SIGNALS:
    // A buzz from `sender`.
    void effectReceived(const QString &sender);
    // A kiss from `sender`.
    void interactionNoticeReceived(const QString &sender);
    // `action` is the interaction's word ("wave", "hug", "beer", …).
    void interactionReceived(const QString &sender, const QString &action);

private:
    explicit InteractionHandler(IRCService &service);
    void onCtcp(const QString &sender, const QString &conversation, const QString &command, const QString &text);

    IRCService &m_service;
};
