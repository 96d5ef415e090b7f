#include "settings/NotificationSettings.h"

#include <QJsonValue>

QString storedText(NotificationLevel level)
{
    switch (level) {
    case NotificationLevel::allMessages:
        return QStringLiteral("all");
    case NotificationLevel::mentionsOnly:
        return QStringLiteral("mentions");
    case NotificationLevel::muted:
        return QStringLiteral("muted");
    }
    return QStringLiteral("all");
}

QString storedText(MentionSound sound)
{
    switch (sound) {
    case MentionSound::cuack:
        return QStringLiteral("cuack");
    case MentionSound::systemAlert:
        return QStringLiteral("alert");
    case MentionSound::systemClick:
        return QStringLiteral("click");
    }
    return QStringLiteral("cuack");
}

QString storedText(MessageTimestampPosition position)
{
    switch (position) {
    case MessageTimestampPosition::afterNick:
        return QStringLiteral("afterNick");
    case MessageTimestampPosition::beforeNick:
        return QStringLiteral("beforeNick");
    case MessageTimestampPosition::afterMessage:
        return QStringLiteral("afterMessage");
    }
    return QStringLiteral("beforeNick");
}

QString storedText(ChannelAvatarPosition position)
{
    switch (position) {
    case ChannelAvatarPosition::left:
        return QStringLiteral("left");
    case ChannelAvatarPosition::right:
        return QStringLiteral("right");
    case ChannelAvatarPosition::hidden:
        return QStringLiteral("hidden");
    }
    return QStringLiteral("left");
}

NotificationLevel notificationLevelFromStored(const QString &text)
{
    if (text == QLatin1String("mentions"))
        return NotificationLevel::mentionsOnly;
    if (text == QLatin1String("muted"))
        return NotificationLevel::muted;
    return NotificationLevel::allMessages;
}

MentionSound mentionSoundFromStored(const QString &text, MentionSound fallback)
{
    if (text == QLatin1String("cuack"))
        return MentionSound::cuack;
    if (text == QLatin1String("alert"))
        return MentionSound::systemAlert;
    if (text == QLatin1String("click"))
        return MentionSound::systemClick;
    return fallback;
}

MessageTimestampPosition timestampPositionFromStored(const QString &text)
{
    // One default for a missing or unknown text: the record's own.
    if (text == QLatin1String("afterNick"))
        return MessageTimestampPosition::afterNick;
    if (text == QLatin1String("afterMessage"))
        return MessageTimestampPosition::afterMessage;
    return MessageTimestampPosition::beforeNick;
}

ChannelAvatarPosition channelAvatarPositionFromStored(const QString &text)
{
    if (text == QLatin1String("right"))
        return ChannelAvatarPosition::right;
    if (text == QLatin1String("hidden"))
        return ChannelAvatarPosition::hidden;
    return ChannelAvatarPosition::left;
}

QString enumText(NotificationLevel level)
{
    switch (level) {
    case NotificationLevel::allMessages:
        return QStringLiteral("NotificationLevel.allMessages");
    case NotificationLevel::mentionsOnly:
        return QStringLiteral("NotificationLevel.mentionsOnly");
    case NotificationLevel::muted:
        return QStringLiteral("NotificationLevel.muted");
    }
    return {};
}

QString enumText(MentionSound sound)
{
    switch (sound) {
    case MentionSound::cuack:
        return QStringLiteral("MentionSound.cuack");
    case MentionSound::systemAlert:
        return QStringLiteral("MentionSound.systemAlert");
    case MentionSound::systemClick:
        return QStringLiteral("MentionSound.systemClick");
    }
    return {};
}

QString enumText(MessageTimestampPosition position)
{
    switch (position) {
    case MessageTimestampPosition::afterNick:
        return QStringLiteral("MessageTimestampPosition.afterNick");
    case MessageTimestampPosition::beforeNick:
        return QStringLiteral("MessageTimestampPosition.beforeNick");
    case MessageTimestampPosition::afterMessage:
        return QStringLiteral("MessageTimestampPosition.afterMessage");
    }
    return {};
}

QString enumText(ChannelAvatarPosition position)
{
    switch (position) {
    case ChannelAvatarPosition::left:
        return QStringLiteral("ChannelAvatarPosition.left");
    case ChannelAvatarPosition::right:
        return QStringLiteral("ChannelAvatarPosition.right");
    case ChannelAvatarPosition::hidden:
        return QStringLiteral("ChannelAvatarPosition.hidden");
    }
    return {};
}

QString mentionSoundLabel(MentionSound sound)
{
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
#define TERTULIA_NS_APPLY(Type, ChangeType, name, def) \
    if (changes.name)                                 \
        out.name = *changes.name;
    TERTULIA_NOTIFICATION_SETTINGS_FIELDS(TERTULIA_NS_APPLY)
#undef TERTULIA_NS_APPLY
    return out;
}

NotificationLevel NotificationSettings::levelFor(const QString &conversation) const
{
    return channelLevels.value(conversation.toLower(), NotificationLevel::mentionsOnly);
}

bool NotificationSettings::isMuted(const QString &nick) const { return mutedUsers.contains(nick.toLower()); }
