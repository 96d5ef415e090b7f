#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Room names, links and the privilege rule of the call entry points.
namespace CallRules {

inline const QString privateRoomPrefix = QStringLiteral("parlavox-private-");

// "parlavox-private-<ms>-<32 hex>": the random tail keeps a private room from
// being found by guessing the time.
QString privateRoomName(qint64 nowMs);
bool isPrivateRoom(const QString &room);
// A room link with the room's frame key added to its fragment, the part of
// a link no browser sends to a server.
QString linkWithFrameKey(const QString &link, const QByteArray &key);
// The frame key in a link's fragment (16 bytes), or empty.
QByteArray frameKeyOfLink(const QString &link);
// "channel_<channel without #>_<ms>".
QString conferenceRoomName(const QString &channel, qint64 nowMs);
// The channel a conference room belongs to ("channel_amigos_1" -> "#amigos").
std::optional<QString> channelOfConferenceRoom(const QString &room);

// Channel prefixes that may start a conference; the owner's "~" among them.
bool isPrivilegedPrefix(const QString &prefix);
// The role symbol a WHO status carries, looked for in privilege order.
std::optional<QString> prefixFromWhoStatus(const QString &status);

// Announcements of the entry points.
QString privateInvitation(const QString &link);
QString conferenceAnnouncement(const QString &link);
QString voiceRoomAnnouncement(const QString &nick, const QString &roomName, bool stream);

} // namespace CallRules
