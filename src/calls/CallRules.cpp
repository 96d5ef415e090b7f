/*
 * Makes and reads the strings that calls depend on: room names, links carrying a frame key, role
 * symbols and chat announcements. Some functions form pairs, one writing a format and the other
 * reading it back, so a change to a separator or prefix must be made on both sides. They keep no
 * state, and the time is passed in by the caller.
 */
#include "calls/CallRules.h"

#include <QRandomGenerator>

#include <algorithm>

namespace CallRules {

QString privateRoomName(qint64 nowMs)
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString tail;
    // Padding each word to 8 hex digits keeps the tail at 32 characters: 0x2a becomes "0000002a".
    for (quint32 w : words)
        tail += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
    return privateRoomPrefix + QString::number(nowMs) + QLatin1Char('-') + tail;
}

bool isPrivateRoom(const QString &room)
{
    return room.startsWith(privateRoomPrefix);
}

namespace {
const QString kKeyField = QStringLiteral("key=");
}

// Picks the joint that frameKeyOfLink() accepts before "key=": a link without "#" gets "#", one
// ending in "#room" gets "?", and one ending in "#room?x=1" gets "&". An empty key leaves the link
// as it was.
QString linkWithFrameKey(const QString &link, const QByteArray &key)
{
    if (key.isEmpty())
        return link;
    const QChar joint = link.indexOf(QLatin1Char('#')) < 0 ? QLatin1Char('#')
                        : link.mid(link.indexOf(QLatin1Char('#'))).contains(QLatin1Char('?')) ? QLatin1Char('&')
                                                                                            : QLatin1Char('?');
    return link + joint + kKeyField + QString::fromLatin1(key.toHex());
}

QByteArray frameKeyOfLink(const QString &link)
{
    const qsizetype hash = link.indexOf(QLatin1Char('#'));
    if (hash < 0)
        return {};
    const QString fragment = link.mid(hash + 1);
    qsizetype at = -1;
    // A match counts only at the start of the fragment or after "?" or "&". In "monkey=1&key=..."
    // the match at 3 follows "n" and is passed over; the one at 9 is taken.
    for (qsizetype from = 0; (from = fragment.indexOf(kKeyField, from)) >= 0; from += kKeyField.size())
        if (from == 0 || fragment.at(from - 1) == QLatin1Char('?') || fragment.at(from - 1) == QLatin1Char('&')) {
            at = from + kKeyField.size();
            break;
        }
    if (at < 0)
        return {};
    qsizetype end = at;
    while (end < fragment.size() && fragment.at(end) != QLatin1Char('&') && !fragment.at(end).isSpace())
        ++end;
    const QString hex = fragment.mid(at, end - at);
    static const QString digits = QStringLiteral("0123456789abcdefABCDEF");
    // The digits are checked first because fromHex() skips characters that are not hex, which
    // would give a shorter key instead of none.
    if (hex.size() != 32 || !std::all_of(hex.begin(), hex.end(), [](QChar c) { return digits.contains(c); }))
        return {};
    return QByteArray::fromHex(hex.toLatin1());
}

QString conferenceRoomName(const QString &channel, qint64 nowMs)
{
    QString bare = channel;
    bare.remove(QLatin1Char('#'));
    return QStringLiteral("channel_") + bare + QLatin1Char('_') + QString::number(nowMs);
}

// For "channel_amigos_1" the rest after the 8-character prefix is "amigos_1", and the text before
// its first underscore gives "#amigos". An empty name, as in "channel_", gives none.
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
    // The order of the list decides, not the order in the status: "H+@" gives "@". A bare "H"
    // gives none.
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
