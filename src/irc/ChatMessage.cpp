#include "irc/ChatMessage.h"

#include "core/Clock.h"

ChatMessage ChatMessage::system(const QString &channel, const QString &text, const QDateTime &at)
{
    ChatMessage m;
    m.nick = kSystemNick;
    m.channel = channel;
    m.message = text;
    m.timestamp = at;
    m.isSystem = true;
    return m;
}

QString newLocalMessageId(const Clock &clock)
{
    const qint64 ms = clock.nowMs();
    const qint64 micros = clock.nowMs() * 1000 + clock.nowMicros();
    return QStringLiteral("msg_") + QString::number(ms) + QLatin1Char('_') + QString::number(micros);
}
