/*
 * Turns the notification enumerations into stored texts, value names and labels, and implements
 * the record's copying, lookups and custom-action JSON. One table per enumeration serves both
 * directions, so writing and reading share the same texts. The lookups lower-case their argument
 * and rely on the record holding lower-case names.
 */
#include "settings/NotificationSettings.h"

#include "settings/StoredEnum.h"

#include <QJsonValue>

namespace {

using L = NotificationLevel;
using M = MentionSound;
using T = MessageTimestampPosition;
using A = ChannelAvatarPosition;

// Columns are the value, its stored text and its value name: mentionsOnly is saved as "mentions"
// but named "mentionsOnly". Changing a stored text makes records saved with the old one read as
// the fallback.
const EnumText<L> kLevels[] = {{L::allMessages, "all", "allMessages"},
                               {L::mentionsOnly, "mentions", "mentionsOnly"},
                               {L::muted, "muted", "muted"}};
// A new sound also needs its stored text in the list of known sounds in
// NotificationSettingsNotifier::load(), and a case in mentionSoundLabel().
const EnumText<M> kSounds[] = {
    {M::cuack, "cuack", "cuack"}, {M::systemAlert, "alert", "systemAlert"}, {M::systemClick, "click", "systemClick"}};
const EnumText<T> kTimestampPositions[] = {{T::afterNick, "afterNick", "afterNick"},
                                           {T::beforeNick, "beforeNick", "beforeNick"},
                                           {T::afterMessage, "afterMessage", "afterMessage"}};
const EnumText<A> kAvatarPositions[] = {
    {A::left, "left", "left"}, {A::right, "right", "right"}, {A::hidden, "hidden", "hidden"}};

} // namespace

QString storedText(NotificationLevel level) { return storedTextIn(kLevels, level, "all"); }
QString storedText(MentionSound sound) { return storedTextIn(kSounds, sound, "cuack"); }
QString storedText(MessageTimestampPosition position)
{
    return storedTextIn(kTimestampPositions, position, "beforeNick");
}
QString storedText(ChannelAvatarPosition position) { return storedTextIn(kAvatarPositions, position, "left"); }

// An entry with an unknown text becomes allMessages, while a conversation with no entry gets
// mentionsOnly from levelFor().
NotificationLevel notificationLevelFromStored(const QString &text)
{
    return valueOfStored(kLevels, text, L::allMessages);
}

// The caller picks the fallback because two fields share this type with different defaults: cuack
// for mentions, systemClick for sending.
MentionSound mentionSoundFromStored(const QString &text, MentionSound fallback)
{
    return valueOfStored(kSounds, text, fallback);
}

// One default for a missing or unknown text: the record's own.
MessageTimestampPosition timestampPositionFromStored(const QString &text)
{
    return valueOfStored(kTimestampPositions, text, T::beforeNick);
}

ChannelAvatarPosition channelAvatarPositionFromStored(const QString &text)
{
    return valueOfStored(kAvatarPositions, text, A::left);
}

QString enumText(NotificationLevel level) { return enumTextIn("NotificationLevel", kLevels, level); }
QString enumText(MentionSound sound) { return enumTextIn("MentionSound", kSounds, sound); }
QString enumText(MessageTimestampPosition position)
{
    return enumTextIn("MessageTimestampPosition", kTimestampPositions, position);
}
QString enumText(ChannelAvatarPosition position)
{
    return enumTextIn("ChannelAvatarPosition", kAvatarPositions, position);
}

QString mentionSoundLabel(MentionSound sound)
{
    // With no default case, a compiler can warn when a new sound lacks a label. The return after
    // the switch covers values outside the enumeration.
    switch (sound) {
    case MentionSound::cuack:
        return QStringLiteral("Cuack de Anatix");
    case MentionSound::systemAlert:
        return QStringLiteral("Alerta del sistema");
    case MentionSound::systemClick:
        return QStringLiteral("Click del sistema");
    }
    return {};
}

QJsonObject NotificationCustomAction::toJson() const
{
    return QJsonObject{{QStringLiteral("emoji"), emoji}, {QStringLiteral("label"), label}};
}

// A missing key yields an undefined value, which isn't a string, so {"emoji": "x"} alone is
// rejected. Empty strings are accepted and extra keys ignored.
std::optional<NotificationCustomAction> NotificationCustomAction::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue emoji = o.value(QStringLiteral("emoji"));
    const QJsonValue label = o.value(QStringLiteral("label"));
    if (!emoji.isString() || !label.isString())
        return std::nullopt;
    return NotificationCustomAction{emoji.toString(), label.toString()};
}

NotificationSettings NotificationSettings::copyWith(const Changes &changes) const
{
    NotificationSettings out = *this;
// Expands to one test per field. It asks whether a replacement is present, not whether it is true
// or non-empty, so a change holding false switches a flag off.
#define TERTULIA_NS_APPLY(Type, ChangeType, name, def) \
    if (changes.name)                                 \
        out.name = *changes.name;
    TERTULIA_NOTIFICATION_SETTINGS_FIELDS(TERTULIA_NS_APPLY)
#undef TERTULIA_NS_APPLY
    return out;
}

// "#Qt" is looked up as "#qt", so an entry is found only if its key is lower-case, as load() and
// setConversationLevel() make it.
NotificationLevel NotificationSettings::levelFor(const QString &conversation) const
{
    return channelLevels.value(conversation.toLower(), NotificationLevel::mentionsOnly);
}

// Relies on lower-case entries, which load() and toggleMutedUser() insert.
bool NotificationSettings::isMuted(const QString &nick) const { return mutedUsers.contains(nick.toLower()); }
