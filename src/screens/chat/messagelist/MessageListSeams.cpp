#include "screens/chat/messagelist/MessageListSeams.h"

#include "emoji/EmojiImage.h"
#include "rendering/RichTextDocument.h"
#include "screens/chat/messagelist/MessageRowStyle.h"

#include <QClipboard>
#include <QGuiApplication>

void MessageListSeams::fillStandIns()
{
    if (!nickColor)
        nickColor = standInNickColor;
    if (!userListIconFor)
        userListIconFor = [](const std::optional<QString> &prefix, bool robot, const QString &) {
            if (robot)
                return QStringLiteral("🤖");
            return prefix.value_or(QString());
        };
    if (!nickAuraOf)
        nickAuraOf = [](const QString &) { return QStringLiteral("none"); };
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
        auto images = std::make_shared<EmojiImages>(EmojiImages::Bases{}, nullptr);
        shortcodeImage = [images](const QString &token, double size, const QColor &colour) {
            return images->buildShortcodeImage(token, size, colour);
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

bool isRobotSender(const MessageListSeams &seams, const MessageListContext &context, const ChatMessage &message)
{
    if (seams.hasChannelRecord && seams.hasChannelRecord(message.channel) && seams.isRobotUser)
        return seams.isRobotUser(message.channel, message.nick);
    for (const QString &nick : context.robotNicks)
        if (nick.compare(message.nick, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
