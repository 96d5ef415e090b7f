/*
 * Describes the user's notification and chat choices as one value built from a single macro list
 * of fields. The same list generates the members of the record, the optional replacements in
 * Changes and the assignments in copyWith(), so a new row reaches all three. Storage isn't
 * generated: load() and writeAll() in the notifier name the keys by hand, so a new field needs a
 * key and a line in each to survive a restart. Conversation and nick lookups work on lower-case
 * names.
 */
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// How much of a conversation makes a sound.
enum class NotificationLevel { allMessages, mentionsOnly, muted };
// Serves two fields with different defaults: mentionSound starts as cuack and sendSound as
// systemClick.
enum class MentionSound { cuack, systemAlert, systemClick };
enum class MessageTimestampPosition { afterNick, beforeNick, afterMessage };
// Hiding the avatar is a third position here, so no separate flag has to agree with it.
enum class ChannelAvatarPosition { left, right, hidden };

// Stored forms ("all", "alert", "beforeNick", ...).
QString storedText(NotificationLevel level);
// The stored text can differ from the value name: systemAlert is saved as "alert" and systemClick
// as "click".
QString storedText(MentionSound sound);
QString storedText(MessageTimestampPosition position);
QString storedText(ChannelAvatarPosition position);

// Reading stored texts: an unknown text (or none) gives the fallback named in
// each function.
NotificationLevel notificationLevelFromStored(const QString &text); // else allMessages
// "cuack", "alert" and "click" by name, anything else `fallback`.
MentionSound mentionSoundFromStored(const QString &text, MentionSound fallback);
// The fallback equals the record's default, so an unreadable text and an untouched setting end up
// the same. The level reader differs: its allMessages isn't what levelFor() gives an unset
// conversation.
MessageTimestampPosition timestampPositionFromStored(const QString &text); // else beforeNick
ChannelAvatarPosition channelAvatarPositionFromStored(const QString &text); // else left

// Text forms: the enumeration's name, a point and the value name.
QString enumText(NotificationLevel level);
// Not a stored form: systemAlert gives its full value name here, which mentionSoundFromStored()
// would answer with the fallback.
QString enumText(MentionSound sound);
QString enumText(MessageTimestampPosition position);
QString enumText(ChannelAvatarPosition position);

// Labels shown to the user.
QString mentionSoundLabel(MentionSound sound);

// One entry of customActions. Two entries are equal when both texts match, and nothing here keeps
// a list from holding the same entry twice.
struct NotificationCustomAction {
    QString emoji;
    QString label;

    bool operator==(const NotificationCustomAction &) const = default;

    // Writes both keys even when a text is empty, so fromJson() accepts the result and gives back
    // an equal action.
    QJsonObject toJson() const;
    // Both keys must be present and texts.
    static std::optional<NotificationCustomAction> fromJson(const QJsonValue &value);
};

using ChannelLevels = QMap<QString, NotificationLevel>;
using OptionalColor = std::optional<quint32>;
using OptionalInt = std::optional<int>;

// X(field type, type accepted by copyWith, name, record default)
#define TERTULIA_NOTIFICATION_SETTINGS_FIELDS(X)                                        \
    X(ChannelLevels, ChannelLevels, channelLevels, {})                                  \
    X(bool, bool, soundPrivates, false)                                                 \
    X(bool, bool, soundMentions, false)                                                 \
    X(bool, bool, systemNotifications, true)                                            \
    X(bool, bool, soundJoinPart, false)                                                 \
    X(bool, bool, soundForSend, false)                                                  \
    X(MentionSound, MentionSound, sendSound, MentionSound::systemClick)                 \
    X(QSet<QString>, QSet<QString>, mutedUsers, {})                                     \
    X(MentionSound, MentionSound, mentionSound, MentionSound::cuack)                    \
    X(bool, bool, nickAutocomplete, true)                                               \
    X(MessageTimestampPosition, MessageTimestampPosition, timestampPosition,            \
      MessageTimestampPosition::beforeNick)                                             \
    X(ChannelAvatarPosition, ChannelAvatarPosition, channelAvatarPosition,              \
      ChannelAvatarPosition::left)                                                      \
    X(OptionalColor, quint32, nickColor, std::nullopt)                                  \
    X(OptionalColor, quint32, timestampColor, std::nullopt)                             \
    X(bool, bool, nickBold, false)                                                      \
    X(bool, bool, nickLetterColors, false)                                              \
    X(bool, bool, doNotDisturb, false)                                                  \
    X(bool, bool, showAvatarNotifications, true)                                        \
    X(bool, bool, showJoinPart, true)                                                   \
    X(bool, bool, showNickChanges, true)                                                \
    X(bool, bool, soundsEnabled, true)                                                  \
    X(bool, bool, connectionMusic, true)                                                \
    X(bool, bool, musicRequests, true)                                                  \
    X(bool, bool, horoscope, false)                                                     \
    X(QString, QString, chatStylePreset, QStringLiteral("default"))                     \
    X(QString, QString, nickAura, QStringLiteral("none"))                               \
    X(int, int, nickAuraRevision, 0)                                                    \
    X(QString, QString, gender, {})                                                     \
    X(QString, QString, biography, {})                                                  \
    X(QString, QString, country, {})                                                    \
    X(OptionalInt, int, age, std::nullopt)                                              \
    X(QString, QString, maritalStatus, {})                                              \
    X(OptionalInt, int, birthdayDay, std::nullopt)                                      \
    X(OptionalInt, int, birthdayMonth, std::nullopt)                                    \
    X(OptionalInt, int, birthdayYear, std::nullopt)                                     \
    X(QString, QString, presenceStatus, QStringLiteral("online"))                       \
    X(bool, bool, privateMessagesOpen, true)                                            \
    X(bool, bool, callsActive, true)                                                    \
    X(QList<NotificationCustomAction>, QList<NotificationCustomAction>, customActions, {}) \
    X(QStringList, QStringList, customHighlights, {})

// The user's notification, sound and chat-presentation choices and a few
// profile fields. A value: changes make a copy.
struct NotificationSettings {
// Makes each row a member with its default: the soundPrivates row becomes "bool soundPrivates =
// false;". ChangeType is unused in this expansion.
#define TERTULIA_NS_MEMBER(Type, ChangeType, name, def) Type name = def;
    // The preprocessor splits arguments at commas that aren't inside parentheses, and braces or
    // angle brackets don't protect them. A type such as QMap<QString, NotificationLevel> therefore
    // needs an alias like ChannelLevels, and a default such as {1, 2} would break its row.
    TERTULIA_NOTIFICATION_SETTINGS_FIELDS(TERTULIA_NS_MEMBER)
#undef TERTULIA_NS_MEMBER

    bool operator==(const NotificationSettings &) const = default;

    // Fields to replace; a field left empty keeps its value (so a nullable
    // field is never cleared through here).
    struct Changes {
// Uses the second column, so a nullable field gets one optional layer and not two. For nickColor,
// empty means "leave alone" and a number means "use this colour"; there is no third state for
// "clear".
#define TERTULIA_NS_CHANGE(Type, ChangeType, name, def) std::optional<ChangeType> name;
        // A default-built Changes is empty in each field, so passing it to copyWith() gives an
        // equal record.
        TERTULIA_NOTIFICATION_SETTINGS_FIELDS(TERTULIA_NS_CHANGE)
#undef TERTULIA_NS_CHANGE
    };

    // Leaves this record untouched and returns the edited copy. The notifier uses it both to lay
    // stored values over the current ones in load() and to apply update().
    NotificationSettings copyWith(const Changes &changes) const;

    // The level of the lower-cased conversation, mentionsOnly when none is set.
    NotificationLevel levelFor(const QString &conversation) const;
    // Ignores the case of the nick passed in, but the entries of mutedUsers must already be
    // lower-case to match.
    bool isMuted(const QString &nick) const;
};

// Keys in the preference store.
namespace NotificationKeys {
// Holds the text of a JSON object that maps lower-case conversation names to stored levels, for
// example {"#qt":"muted"}. saveChannelLevels() writes it on its own, apart from the full save.
inline const QString channelLevels = QStringLiteral("notification_channel_levels_v1");
// This key and the next have no version suffix, unlike the rest of the namespace. Adding one for
// uniformity would orphan the choices already saved.
inline const QString soundPrivates = QStringLiteral("notification_sound_privates");
inline const QString soundMentions = QStringLiteral("notification_sound_mentions");
inline const QString systemNotifications = QStringLiteral("notification_system_notifications_v1");
inline const QString soundJoinPart = QStringLiteral("notification_sound_join_part_v1");
inline const QString soundForSend = QStringLiteral("notification_sound_for_send_v1");
inline const QString sendSound = QStringLiteral("notification_send_sound_v1");
// A string list, written in sorted order and lower-cased again when read.
inline const QString mutedUsers = QStringLiteral("notification_muted_users_v1");
inline const QString mentionSound = QStringLiteral("notification_mention_sound_v1");
inline const QString nickAutocomplete = QStringLiteral("notification_nick_autocomplete_v1");
inline const QString timestampPosition = QStringLiteral("notification_timestamp_position_v1");
inline const QString channelAvatarPosition = QStringLiteral("notification_channel_avatar_position_v1");
// Colours are decimal text of the unsigned 32-bit value: 0xFFFF0000 is stored as "4294901760".
// With no colour chosen the key is removed.
inline const QString nickColor = QStringLiteral("notification_nick_color_v1");
inline const QString timestampColor = QStringLiteral("notification_timestamp_color_v1");
inline const QString nickBold = QStringLiteral("notification_nick_bold_v1");
inline const QString nickLetterColors = QStringLiteral("notification_nick_letter_colors_v1");
inline const QString doNotDisturb = QStringLiteral("notification_do_not_disturb_v1");
inline const QString showAvatarNotifications = QStringLiteral("notification_show_avatar_notifications_v1");
inline const QString showJoinPart = QStringLiteral("notification_show_join_part_v1");
inline const QString showNickChanges = QStringLiteral("notification_show_nick_changes_v1");
inline const QString soundsEnabled = QStringLiteral("notification_sounds_enabled_v1");
inline const QString connectionMusic = QStringLiteral("notification_connection_music_v1");
inline const QString musicRequests = QStringLiteral("notification_music_requests_v1");
inline const QString horoscope = QStringLiteral("notification_horoscope_v1");
inline const QString chatStylePreset = QStringLiteral("notification_chat_style_preset_v1");
// nickAuraRevision has no key beside this one: it is neither loaded nor saved, so it counts aura
// changes from 0 in each new notifier.
inline const QString nickAura = QStringLiteral("notification_nick_aura_v1");
// gender, biography, country and maritalStatus load differently from the other texts: a value
// already filled in memory wins over the stored one.
inline const QString gender = QStringLiteral("notification_gender_v1");
inline const QString biography = QStringLiteral("notification_biography_v1");
inline const QString country = QStringLiteral("notification_country_v1");
// Removed from the store when no age is set, so a missing key means "not given" and stays distinct
// from 0. The birthday keys work the same way.
inline const QString age = QStringLiteral("notification_age_v1");
inline const QString maritalStatus = QStringLiteral("notification_marital_status_v1");
inline const QString birthdayDay = QStringLiteral("notification_birthday_day_v1");
inline const QString birthdayMonth = QStringLiteral("notification_birthday_month_v1");
inline const QString birthdayYear = QStringLiteral("notification_birthday_year_v1");
// Kept as free text; load() takes whatever is stored and uses "online" only as the default for a
// missing key.
inline const QString presenceStatus = QStringLiteral("notification_presence_status_v1");
inline const QString privateMessagesOpen = QStringLiteral("notification_private_messages_open_v1");
inline const QString callsActive = QStringLiteral("notification_calls_active_v1");
// Holds the text of a JSON array of objects with "emoji" and "label"; their order is the order of
// the list.
inline const QString customActions = QStringLiteral("notification_custom_actions_v1");
inline const QString customHighlights = QStringLiteral("notification_custom_highlights_v1");
} // namespace NotificationKeys
