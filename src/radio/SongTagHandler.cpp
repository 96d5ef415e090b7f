/*
 * Filters TAGMSG lines and re-emits those with a song tag for a channel as a signal, which keeps
 * them from further handling. The handler is a child of the service, which is how of() finds it
 * again.
 */
#include "radio/SongTagHandler.h"

#include <QPointer>

SongTagHandler &SongTagHandler::of(IRCService &service)
{
    if (auto *existing = service.findChild<SongTagHandler *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new SongTagHandler(service);
}

SongTagHandler::SongTagHandler(IRCService &service) : QObject(&service), m_service(service)
{
    // The dispatcher keeps this lambda, so the guarded pointer lets it return false once the
    // handler is destroyed.
    QPointer<SongTagHandler> self(this);
    service.dispatcher().addFilter(u"TAGMSG", [self](const IrcMessage &line) { return self && self->take(line); });
}

bool SongTagHandler::take(const IrcMessage &line)
{
    bool song = false;
    for (const auto &tag : line.tags) {
        if (tag.first.startsWith(u"+parlavox/song")) {
            song = true;
            break;
        }
    }
    if (!song)
        return false;
    const std::optional<QString> conversation = m_service.clientTagConversation(line);
    // Private song tags are nothing of the song social's: the session's own tags go on.
    if (!conversation || !conversation->startsWith(u'#'))
        return false;
    IrcTagMap tags;
    for (const auto &[key, value] : line.tags)
        tags.insert(key, value);
    Q_EMIT songTagsReceived(*conversation, line.sourceNick(), tags);
    return true;
}
