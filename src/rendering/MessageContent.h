#pragma once

// What one message text becomes in its row: the decision chain over the whole
// text (markdown, inline media, call-room card, text plus one preview card,
// inline data picture, formatted or plain rich text). Value code only; the
// body layer (rendering/MessageBody.h) lays the result out and paints it.

#include "rendering/RichText.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <functional>
#include <optional>

struct ContentPiece {
    enum class Kind { Text, Media, CallCard, LinkPreview, DataImage, Gap };

    Kind kind = Kind::Text;
    RichText rich;          // Text
    QString url;            // Media, CallCard, LinkPreview (with scheme), DataImage address
    bool isAudio = false;   // Media
    bool isVideo = false;   // Media
    QByteArray imageBytes;  // DataImage of a non-GIF type: the decoded payload
    bool dataGif = false;   // DataImage: the address itself is loaded
    bool broken = false;    // DataImage: no comma or a payload that is not base64
    double gap = 0;         // Gap, and the space above and below a Media piece
};

struct MessageContent {
    enum class Kind { Markdown, Column, Rich };

    Kind kind = Kind::Rich;
    // Markdown
    QString markdownText;
    bool dark = false;
    QColor baseColour;
    double baseSize = 15;
    // Shortcodes in its text become what a plain body places for them.
    ShortcodeImageBuilder shortcodeImage;
    double emojiSize = 40;
    // Column
    QList<ContentPiece> pieces;
    // Rich (the plain branch)
    RichText rich;
};

// The parts of the current theme the builder reads.
struct ContentTheme {
    QColor textPrimary = QColor::fromRgba(0xFF212121);
    QColor background = QColor::fromRgba(0xFFFFFFFF);
};

struct ContentBuilderOptions {
    QString videoHost;          // e.g. "video.parlavox.net"
    QString voiceMessagePrefix; // web host + "/audio/", e.g. "www.parlavox.net/audio/"
    bool nickLetterColours = false;                  // notification_nick_letter_colors_v1
    std::function<QString()> sessionNick;            // sessionNickProvider
    std::function<QList<QColor>(const QString &)> nickGradientColors;
};

class MessageContentBuilder
{
public:
    explicit MessageContentBuilder(ContentBuilderOptions options = {});

    ContentBuilderOptions options;
    ContentTheme theme;
    RichTextBuilder rich; // renderer fields and rich-text settings live here

    // renderMessageText / buildMessageContent of the chat screen.
    MessageContent build(const QString &text, bool own, bool robot,
                         std::optional<double> emojiSize = std::nullopt);

    QColor lineColour(bool own) const;
    bool isDarkTheme() const;

    // The media addresses of a text (match start, length), in order.
    QList<QRegularExpressionMatch> mediaMatches(const QString &text) const;

private:
    void setRendererFields(bool own, std::optional<double> emojiSize);
    bool looksLikeMarkdown(const QString &text) const;
    std::optional<MessageContent> callRoomBranch(const QString &text, bool own, bool robot);
    std::optional<MessageContent> linkBranch(const QString &text, bool own, bool robot);
    std::optional<MessageContent> dataImageBranch(const QString &text, bool own, bool robot);
    MessageContent plainBranch(const QString &text, bool own, bool robot);
    ContentPiece textPiece(const QString &text, bool own, bool robot);

    QRegularExpression m_callRoom;
};

// The room of a call-room link: the first "room=" value after "video?room=",
// else the path of a link on the video host; empty when neither.
QString parseVideoRoomLink(const QString &link, const QString &videoHost);
