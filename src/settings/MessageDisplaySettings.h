/*
 * Groups the look of messages and avatars into one comparable value, names the preference keys for
 * it, and declares the notifier that publishes it. A setter's change travels as a pair: a Mutation
 * that edits the record and a Write that puts the result into Preferences. Stored values come in
 * through load(), which callers can await with ensureLoaded() or test for with isLoaded().
 */
#pragma once

#include "core/StateNotifier.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <vector>

class AppContainer;
class Preferences;
class RecordLoadOnce;

// Stored as text. A new value needs its own text in messageFormatFromStored(), because a text it
// doesn't name reads back as compact.
enum class MessageFormat { bubble, plain, compact };

QString storedText(MessageFormat format);
// "bubble" and "plain" by name; anything else (or none) is compact.
MessageFormat messageFormatFromStored(const QString &text);
QString enumText(MessageFormat format);

// How messages and avatars look.
struct MessageDisplaySettings {
    // Inclusive-looking bounds for the sizes and scale below. The defaults (15 for fonts, 40 for
    // emoji, 1.0 for avatars) lie inside them, so a default record already satisfies its limits.
    static constexpr double kMinFontSize = 10;
    static constexpr double kMaxFontSize = 30;
    static constexpr double kMinEmojiSize = 16;
    static constexpr double kMaxEmojiSize = 80;
    static constexpr double kMinAvatarScale = 0.6;
    static constexpr double kMaxAvatarScale = 1.6;

    // compact is also what messageFormatFromStored() gives for a missing text, so an empty store
    // and a default record agree. Keep the two in step.
    MessageFormat channelFormat = MessageFormat::compact;
    MessageFormat privateFormat = MessageFormat::compact;
    bool showTimestamp = true;
    bool showInlineChannelAvatar = true;
    double channelFontSize = 15;
    double privateFontSize = 15;
    QString channelFontFamily = QStringLiteral("Roboto");
    QString privateFontFamily = QStringLiteral("Roboto");
    double emojiSize = 40;
    double avatarScale = 1.0;
    // A plain text, not an enumeration. normalizeAvatarShape() reduces it to "circle" or
    // "rounded", and the default is the shape it falls back to.
    QString avatarShape = QStringLiteral("circle");
    bool threadsInChannels = true;
    bool reactionsEnabled = true;
    bool animatedAvatars = true;
    bool doubleTapOpensPrivate = true;
    // Read from the store once; no setter changes them.
    bool groupMessages = true;
    bool collapseJoinPart = true;
    // This field and the next do have setters, setCompactDensity() and setShowInactiveTime(),
    // unlike the pair above.
    bool compactDensity = false;
    bool showInactiveTime = false;

    // Compares member by member, so a new field takes part without further work. The doubles are
    // compared exactly, with no tolerance.
    bool operator==(const MessageDisplaySettings &) const = default;

    static double clampFontSize(double size);
    static double clampEmojiSize(double size);
    static double clampAvatarScale(double scale);
    // "rounded" stays, anything else is "circle".
    static QString normalizeAvatarShape(const QString &shape);
};

namespace MessageDisplayKeys {
// These texts are the stored names: changing one leaves values saved under the old text unread.
// Their prefixes vary, so a key can't be built from the field name.
inline const QString channelFormat = QStringLiteral("message_format_channel");
inline const QString privateFormat = QStringLiteral("message_format_private");
inline const QString showTimestamp = QStringLiteral("message_show_timestamp");
inline const QString showInlineChannelAvatar = QStringLiteral("message_show_inline_channel_avatar");
inline const QString channelFontSize = QStringLiteral("message_channel_font_size");
inline const QString privateFontSize = QStringLiteral("message_private_font_size");
inline const QString channelFontFamily = QStringLiteral("message_channel_font_family");
inline const QString privateFontFamily = QStringLiteral("message_private_font_family");
inline const QString emojiSize = QStringLiteral("message_emoji_size");
inline const QString avatarScale = QStringLiteral("avatar_scale");
inline const QString avatarShape = QStringLiteral("avatar_shape");
inline const QString threadsInChannels = QStringLiteral("enable_threads_in_channels");
inline const QString reactionsEnabled = QStringLiteral("enable_reactions_v2");
inline const QString animatedAvatars = QStringLiteral("enable_animated_avatars");
inline const QString doubleTapOpensPrivate = QStringLiteral("double_tap_opens_private_message");
inline const QString groupMessages = QStringLiteral("message_group_messages");
inline const QString collapseJoinPart = QStringLiteral("message_collapse_join_part");
inline const QString compactDensity = QStringLiteral("message_compact_density");
// The stored name says idle where the field says inactive; both mean the same setting.
inline const QString showInactiveTime = QStringLiteral("message_show_idle");
} // namespace MessageDisplayKeys

// Publishes MessageDisplaySettings; each setter publishes at once and writes
// its key behind it.
class MessageDisplayNotifier : public StateNotifier<MessageDisplaySettings>
{
public:
    // Keeps a reference to the preferences, not a copy, so they must outlive the notifier.
    explicit MessageDisplayNotifier(Preferences &prefs, QObject *parent = nullptr);

    QCoro::Task<> ensureLoaded();
    bool isLoaded() const;

    void setChannelFormat(MessageFormat format);
    void setPrivateFormat(MessageFormat format);
    void setShowTimestamp(bool on);
    void setShowInlineChannelAvatar(bool on);
    void setChannelFontSize(double size);
    void setPrivateFontSize(double size);
    void setChannelFontFamily(const QString &family);
    void setPrivateFontFamily(const QString &family);
    void setEmojiSize(double size);
    void setAvatarScale(double scale);
    void setAvatarShape(const QString &shape);
    void setThreadsInChannels(bool on);
    void setReactionsEnabled(bool on);
    void setAnimatedAvatars(bool on);
    void setDoubleTapOpensPrivate(bool on);
    void setCompactDensity(bool on);
    void setShowInactiveTime(bool on);

private:
    using Mutation = std::function<void(MessageDisplaySettings &)>;
    using Write = std::function<void(Preferences &, const MessageDisplaySettings &)>;
    // The write is handed the record as well as the store, so it can take values from the record
    // instead of capturing the setter's argument.
    void change(Mutation mutation, Write write);
    // Sets one field and writes it under `key`.
    template <class T>
    void setField(T MessageDisplaySettings::*field, const QString &key, T value);
    QCoro::Task<bool> load();
    // The function is taken by value because a coroutine may go on after its caller has returned;
    // a reference parameter could then dangle.
    QCoro::Task<> writeBehind(Write write);

    Preferences &m_prefs;
    RecordLoadOnce *m_load;
    // Order matters here: when two entries set the same field, the later one has to be applied
    // last.
    std::vector<Mutation> m_pendingMutations;
};

MessageDisplayNotifier &messageDisplayProvider(AppContainer &container);
// A second name that only forwards, so it builds no notifier of its own.
inline MessageDisplayNotifier &messageDisplaySettingsProvider(AppContainer &container)
{
    return messageDisplayProvider(container);
}
