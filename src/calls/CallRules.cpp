#include "calls/CallRules.h"

#include <QRandomGenerator>

namespace CallRules {

QString privateRoomName(qint64 nowMs)
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString tail;
    for (quint32 w : words)
        tail += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
    return privateRoomPrefix + QString::number(nowMs) + QLatin1Char('-') + tail;
}

QString conferenceRoomName(const QString &channel, qint64 nowMs)
{
    QString bare = channel;
    bare.remove(QLatin1Char('#'));
    return QStringLiteral("channel_") + bare + QLatin1Char('_') + QString::number(nowMs);
}

std::optional<QString> channelOfConferenceRoom(const QString &room)
{
    if (!room.startsWith(QStringLiteral("channel_")))
        return std::nullopt;
    const QString rest = room.mid(8);
    const qsizetype end = rest.indexOf(QLatin1Char('_'));
    const QString name = end < 0 ? rest : rest.left(end);
    if (name.isEmpty())
        return std::nullopt;
    return QLatin1Char('#') + name;
}

bool isPrivilegedPrefix(const QString &prefix)
{
    static const QStringList privileged{QStringLiteral("~"), QStringLiteral("@"), QStringLiteral("&"),
                                        QStringLiteral("%"), QStringLiteral("!"), QStringLiteral("h")};
    return privileged.contains(prefix);
}

std::optional<QString> prefixFromWhoStatus(const QString &status)
{
    static const QStringList order{QStringLiteral("~"), QStringLiteral("@"), QStringLiteral("&"), QStringLiteral("%"),
                                   QStringLiteral("!"), QStringLiteral("h"), QStringLiteral("+")};
    // The leading here/gone flag ("H"/"G") is not a role.
    const QString flags = status.mid(status.startsWith(QLatin1Char('H')) || status.startsWith(QLatin1Char('G')) ? 1 : 0);
    for (const QString &symbol : order)
        if (flags.contains(symbol))
            return symbol;
    return std::nullopt;
}

QString privateInvitation(const QString &link)
{
    return QStringLiteral("🎥 Te invita a una videollamada: ") + link;
}

QString conferenceAnnouncement(const QString &link)
{
    return QStringLiteral("🎥 Ha iniciado una videoconferencia. ¡Únete! ") + link;
}

QString voiceRoomAnnouncement(const QString &nick, const QString &roomName, bool stream)
{
    const QString quoted = QLatin1Char('"') + roomName + QLatin1Char('"');
    if (stream)
        return QStringLiteral("📢 ") + nick + QStringLiteral(" ha iniciado el stream ") + quoted +
               QStringLiteral(". ¡Únete desde la sección Canales de voz!");
    return QStringLiteral("🎧 ") + nick + QStringLiteral(" te invita a su sala de voz ") + quoted +
           QStringLiteral(". ¡Conéctate desde la sección Canales de voz!");
}

} // namespace CallRules
