/*
 * Supplies the message list with defaults for what the chat screen may leave unset, and with
 * container slots where other subsystems install cards, banners and seam extensions. SenderLook's
 * base methods give plain answers that a derived look overrides. MessageListSeams::senderLook
 * picks between an installed look and that base, and isRobotSender asks its questions through it.
 * fillStandIns completes a set of seams once the real callbacks are in place.
 */
#include "screens/chat/messagelist/MessageListSeams.h"

#include "core/AppContainer.h"
#include "emoji/EmojiImage.h"
#include "rendering/RichTextDocument.h"
#include "screens/chat/messagelist/MessageRowStyle.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {
constexpr qsizetype kDrawnEmojiCap = 512;
} // namespace

NickServiceCardSlot &nickServiceCardProvider(AppContainer &container)
{
    return container.provide<NickServiceCardSlot>("nickServiceCard", [] { return std::make_unique<NickServiceCardSlot>(); });
}

QColor SenderLook::nickColor(const QString &nick) const { return standInNickColor(nick); }
bool SenderLook::hasChannelRecord(const QString &) const { return false; }
bool SenderLook::isRobotUser(const QString &, const QString &) const { return false; }
std::optional<QString> SenderLook::prefixOf(const QString &, const QString &) const { return std::nullopt; }
// The robot mark wins over any prefix: a robot with prefix "@" shows the robot icon, a person with
// "@" shows "@", and no prefix gives an empty string.
QString SenderLook::userListIconFor(const std::optional<QString> &prefix, bool robot, const QString &) const
{
    if (robot)
        return QStringLiteral("🤖");
    return prefix.value_or(QString());
}
QString SenderLook::nickAuraOf(const QString &) const { return QStringLiteral("none"); }
bool SenderLook::paintsAvatars() const { return false; }
void SenderLook::paintAvatar(QPainter &, const QRectF &, const QString &, bool, bool) const {}
bool SenderLook::paintsNicks() const { return false; }
void SenderLook::paintNick(QPainter &, const QRectF &, const QString &, const QFont &, const QColor &) const {}
qreal SenderLook::nickExtraWidth(const QString &, const QFont &) const { return 0; }

const SenderLook &MessageListSeams::senderLook() const
{
    static const SenderLook listOwn;
    return senders ? *senders : listOwn;
}

void MessageListSeams::fillStandIns()
{
    if (!openLink)
        openLink = openMessageLink;
    if (!openConferenceLink)
        openConferenceLink = openMessageLink;
    if (!copyLink)
        copyLink = [snack = showSnack](const QString &link) {
            if (QClipboard *clipboard = QGuiApplication::clipboard())
                clipboard->setText(link);
            if (snack)
                snack(QStringLiteral("Enlace copiado al portapapeles"), 2000);
        };
    if (!shortcodeImage) {
        // Held by shared pointers so that copies of the callback go on using one image source and
        // one cache.
        auto images = std::make_shared<EmojiImages>(EmojiImages::Bases{}, nullptr);
        // Rows laid out again reuse the picture drawn for the same emoji: drawing
        // one with the colour font costs more than the rest of a short row.
        auto drawn = std::make_shared<QHash<QString, EmojiInline>>();
        shortcodeImage = [images, drawn](const QString &token, double size, const QColor &colour) {
            // Token, size and colour all shape the picture, so all three form the key: "x" at size
            // 20 in opaque red gives "x|20|ffff0000".
            const QString key = token + u'|' + QString::number(size) + u'|' + QString::number(colour.rgba(), 16);
            if (const auto it = drawn->constFind(key); it != drawn->constEnd())
                return *it;
            if (drawn->size() >= kDrawnEmojiCap)
                drawn->clear();
            const EmojiInline made = images->buildShortcodeImage(token, size, colour);
            drawn->insert(key, made);
            return made;
        };
    }
}

RichText defaultRenderMessageText(const ChatMessage &message, bool own, bool robot, std::optional<double> emojiSize,
                                  const QColor &textPrimary, const ShortcodeImageBuilder &shortcodeImage)
{
    RichTextBuilder builder;
    builder.shortcodeImage = shortcodeImage;
    builder.settings.textPrimary = textPrimary;
    builder.fields.renderEmojiSize = emojiSize;
    return builder.buildRichText(message.message, robot, own);
}

// A channel record settles the question alone, even when it says no; the nick list is searched,
// ignoring case, only when there is no record.
bool isRobotSender(const MessageListSeams &seams, const MessageListContext &context, const ChatMessage &message)
{
    const SenderLook &look = seams.senderLook();
    if (look.hasChannelRecord(message.channel))
        return look.isRobotUser(message.channel, message.nick);
    for (const QString &nick : context.robotNicks)
        if (nick.compare(message.nick, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

namespace {
struct SeamsExtensions {
    QList<MessageListSeamsExtension> list;
};
} // namespace

QList<MessageListSeamsExtension> &messageListSeamsExtensions(AppContainer &container)
{
    return container.provide<SeamsExtensions>("messageListSeamsExtensions", [] {
        return std::make_unique<SeamsExtensions>();
    }).list;
}

MessageRowBannerHook &messageRowBannerHookProvider(AppContainer &container)
{
    return container.provide<MessageRowBannerHook>("messageRowBannerHook",
                                                   [] { return std::make_unique<MessageRowBannerHook>(); });
}
