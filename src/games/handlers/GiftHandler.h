#pragma once

#include "irc/IRCService.h"

#include <QObject>
#include <QString>

// Gifts on the wire: a peer's "GIFT emoji|name|price|sender[|recipient]" is
// shown as a gift line of its own (credited to the line's source, between two
// U+200B), the echo of our own is not shown twice, and one written between
// CTCP marks goes out between U+200B. A text filter of the session: its rules
// (ignore lists, whispers, own lines) have run before it sees a line.
class GiftHandler final : public QObject, private IrcTextFilter
{
    Q_OBJECT
public:
    // The handler of this session, registered on first use; it lives as long as the session.
    static GiftHandler &of(IRCService &service);

private:
    explicit GiftHandler(IRCService &service);
    std::optional<QString> replacePeerText(const PeerText &line) override;
    bool echoShownAtSend(const QString &text) override;
    QString wireText(const QString &text) override;
};
