#pragma once

#include "irc/IRCService.h"

#include <QObject>
#include <QString>

// Song tags other clients send to a channel (any "+parlavox/song…" client
// tag): a TAGMSG filter on the session's dispatcher, so such a line belongs to
// the song social and the session's own tag handling never sees it.
class SongTagHandler final : public QObject
{
    Q_OBJECT
public:
    // The handler of this session, registered on first use; it lives as long as the session.
    static SongTagHandler &of(IRCService &service);

Q_SIGNALS:
    // Every client tag of the line, the song ones among them.
    void songTagsReceived(const QString &channel, const QString &nick, const IrcTagMap &tags);

private:
    explicit SongTagHandler(IRCService &service);
    bool take(const IrcMessage &line);

    IRCService &m_service;
};
