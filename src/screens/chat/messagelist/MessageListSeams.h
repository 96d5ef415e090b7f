#pragma once

// What the message list takes from the chat screen and from the subsystems
// that draw or act on its rows. Every callback has a stand-in, so the list works on its own; the chat
// screen replaces them with the real nick identity, bodies, operations and
// menus.

#include "irc/ChatMessage.h"
#include "rendering/MessageBody.h"
#include "rendering/MessageContent.h"
#include "rendering/RichText.h"
#include "screens/chat/messagelist/MessageSession.h"
#include "settings/MessageDisplaySettings.h"
#include "settings/NotificationSettings.h"
#include "settings/ThemePalette.h"
#include "store/MessageMarks.h"

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>

#include <memory>
#include <optional>

class AppContainer;
class Clock;
class QPainter;
class QWidget;

// The values rows are drawn from; a change of any of them redraws the list
// (and lays rows out again when a measure depends on it).
struct MessageListContext {
    AppTheme theme;
    MessageDisplaySettings display;
    MessageTimestampPosition timestampPosition = MessageTimestampPosition::beforeNick;
    ChannelAvatarPosition avatarPosition = ChannelAvatarPosition::left;
    std::optional<quint32> ownNickColour; // notification_nick_color_v1
    QString nickAura = QStringLiteral("none"); // notification_nick_aura_v1
    QStringList customHighlights;
    std::optional<QString> ownNick;
    QString conversation;
    double textScale = 1.0;
    // The robot list's nicks, for senders without channel data.
    QStringList robotNicks;
    // notification_nick_letter_colors_v1: own bodies coloured letter by letter.
    bool nickLetterColours = false;
    // The chosen chat style: one colour for every nick and for time stamps.
    std::optional<quint32> styleNickColour;
    std::optional<quint32> styleTimestampColour;
    // The own season level: the own nick's badge widens its label.
    int ownLevel = 0;

    bool isChannel() const { return conversation.startsWith(u'#'); }
    bool operator==(const MessageListContext &) const = default;
};

class AppContainer;
// The nick service's reply cards, drawn and tapped by their owner.
class NickServiceCards
{
public:
    virtual ~NickServiceCards() = default;
    virtual bool usesCard(const ChatMessage &message, const std::optional<QString> &ownNick) const = 0;
    virtual qreal height(const ChatMessage &message, const AppTheme &theme, qreal width) const = 0;
    virtual void paint(QPainter &p, const QRectF &rect, const ChatMessage &message, const AppTheme &theme) const = 0;
    // `at` is the tap inside the card's `size`; `view` the list that got it.
    virtual void tap(const ChatMessage &message, const AppTheme &theme, const QSizeF &size, const QPointF &at,
                     QWidget *view) const = 0;
};
// Where the owner installs its cards; lists read it when they draw, so they
// may be made before the install. Empty: the list's own stand-in card for
// registration notices.
struct NickServiceCardSlot {
    std::unique_ptr<NickServiceCards> cards;
};
NickServiceCardSlot &nickServiceCardProvider(AppContainer &container);

// The body of a message: rich text for its text, own and robot flags, and the
// emoji size a compact row asks for.
using RenderMessageText =
    std::function<RichText(const ChatMessage &message, bool own, bool robot, std::optional<double> emojiSize)>;

// The laid-out body of a message (markdown, code, media, previews, cards).
using RenderMessageBody = std::function<std::shared_ptr<MessageBody>(
    const ChatMessage &message, bool own, bool robot, std::optional<double> emojiSize)>;

// A row drawn whole in place of the message (the radio
// bot's banners), at the list's width.
struct MessageRowBanner {
    qreal height = 0;
    std::function<void(QPainter &p, const QRectF &rect)> paint;
};
using BuildRowBanner =
    std::function<std::optional<MessageRowBanner>(const ChatMessage &message, qreal width, const MessageListContext &context)>;
// Set at start-up by the owner of the banners; the chat screen's list reads it.
struct MessageRowBannerHook {
    BuildRowBanner build;
};
MessageRowBannerHook &messageRowBannerHookProvider(AppContainer &container);

// How senders show on their rows. The answers here are the list's own (the
// palette colour, the robot list, initials on the nick colour); the chat
// screen's look derives from it and answers from the session, the nick
// styles and the avatars.
class SenderLook
{
public:
    virtual ~SenderLook() = default;
    virtual QColor nickColor(const QString &nick) const;
    // With a record of the conversation the robot rule and the prefix come
    // from it; without one the list's robot nicks decide.
    virtual bool hasChannelRecord(const QString &conversation) const;
    virtual bool isRobotUser(const QString &conversation, const QString &nick) const;
    virtual std::optional<QString> prefixOf(const QString &conversation, const QString &nick) const;
    virtual QString userListIconFor(const std::optional<QString> &prefix, bool robot, const QString &nick) const;
    virtual QString nickAuraOf(const QString &nick) const;
    // Whether avatars and nicks are drawn here at paint time; otherwise the
    // row draws the initial on the nick colour and the nick as plain text.
    virtual bool paintsAvatars() const;
    virtual void paintAvatar(QPainter &p, const QRectF &square, const QString &nick, bool own, bool robot) const;
    virtual bool paintsNicks() const;
    // In its box, with the font and colour the row chose.
    virtual void paintNick(QPainter &p, const QRectF &box, const QString &nick, const QFont &font, const QColor &colour) const;
    // Room the drawn nick takes beside its text (a badge).
    virtual qreal nickExtraWidth(const QString &nick, const QFont &font) const;
};

// The controls of a row's action bar and its thread summary.
enum class MessageBarAction { reply, reactMenu, edit, pin, more, thread, sendPendingNow, deletePending };

// What a row asks of the message actions: its context menu, and a bar
// control or a thread summary tapped at `globalPos`.
class MessageRowActions
{
public:
    virtual ~MessageRowActions() = default;
    virtual void contextMenu(const ChatMessage &message, bool own, std::optional<QPoint> globalPos) = 0;
    virtual void barAction(MessageBarAction action, const ChatMessage &message, bool own, QPoint globalPos) = 0;
};

struct MessageListSeams {
    // Set: the body is this rich text only (no content chain).
    RenderMessageText renderMessageText;
    // Unset: the list's own MessageContentBuilder over `contentOptions`.
    RenderMessageBody renderMessageBody;
    ContentBuilderOptions contentOptions;
    // The call-room card's button (stand-in: the link in the browser).
    std::function<void(const QString &link)> openConferenceLink;
    // The call-room card's copy button (stand-in: the clipboard and a snack bar).
    std::function<void(const QString &link)> copyLink;
    // The widget over a live part (player, preview card) while its row is
    // visible, in the list's theme; unset or null: the body's placeholder
    // stays. The widget calls `wantsHeight` when it needs another height (a
    // preview card that loaded or hid).
    std::function<QWidget *(const MessageBody::LivePart &part, const AppTheme &theme, QWidget *parent,
                            std::function<void(qreal height)> wantsHeight)>
        createLivePartWidget;
    // How senders show; unset: SenderLook's own answers.
    std::shared_ptr<const SenderLook> senders;
    const SenderLook &senderLook() const;
    std::function<void(const QString &nick)> showUserOptionsSheet;
    // A reaction chosen on a row (strip, pill or palette).
    std::function<void(const ChatMessage &message, const QString &emoji)> react;
    // This device's pins and stars, shown and flipped in a bubble's header; unset: never marked.
    MessageMarks *localPins = nullptr;
    MessageMarks *favourites = nullptr;
    std::function<void(const QString &text, int ms)> showSnack;
    // Empty: no line.
    std::function<QString(const ChatMessage &message)> translationLine;
    // Threads, quoted messages and held-back own copies; unset: no thread
    // summary, no quote, no countdown.
    std::shared_ptr<MessageSession> session;
    // Unset: no context menu, no action bar, no thread summary to tap.
    std::shared_ptr<MessageRowActions> rowActions;
    // Pending own rows the session holds back: the clock their countdown
    // reads (unset: no countdown, "Enviando..." alone) and the send-delay setting.
    Clock *clock = nullptr;
    std::function<int()> sendDelaySeconds;
    // The title of a radio banner for a radio line, or none.
    std::function<std::optional<QString>(const ChatMessage &message)> radioBanner;
    // A row drawn whole instead; unset or none: the usual row.
    BuildRowBanner rowBanner;
    // The app-wide message list, for the registration card rule.
    std::function<QList<ChatMessage>()> allMessages;
    std::function<void(const QString &address)> openLink;
    // Images of emoji shortcodes in bodies (stand-in: local assets and the
    // colour emoji font, no network).
    ShortcodeImageBuilder shortcodeImage;
    // The nick service's reply cards; unset or empty: the stand-in registration card.
    const NickServiceCardSlot *nickServiceCard = nullptr;
    const NickServiceCards *nickServiceCards() const { return nickServiceCard ? nickServiceCard->cards.get() : nullptr; }

    // Fills every empty callback with its stand-in.
    void fillStandIns();
};

class AppContainer;
class ScreenHost;
class MessageListView;

// Subsystems the list does not link (user sheets, calls, radio, nick
// services) add their callbacks here; each runs, in order, on the seams of
// every message list the centre column makes, before the stand-ins fill the
// rest (the list is there for background layers and the like).
using MessageListSeamsExtension = std::function<void(MessageListSeams &seams, ScreenHost &screen, MessageListView &list)>;
QList<MessageListSeamsExtension> &messageListSeamsExtensions(AppContainer &container);

// The built rich text of a message: IRC formatting, links and emoji images.
RichText defaultRenderMessageText(const ChatMessage &message, bool own, bool robot, std::optional<double> emojiSize,
                                  const QColor &textPrimary, const ShortcodeImageBuilder &shortcodeImage = {});

// The robot test: the rule with channel data, the robot list by nick without.
bool isRobotSender(const MessageListSeams &seams, const MessageListContext &context, const ChatMessage &message);
