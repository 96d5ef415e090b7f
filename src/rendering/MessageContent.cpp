/*
 * Decides how one chat line is shown and builds its MessageContent. build() first sets the
 * renderer's fields for the line, then tries the forms in a fixed order: markdown, media
 * addresses, a call room, a link preview, a data picture and last plain rich text; the first that
 * applies takes the whole line. Text pieces are made through the shared `rich` builder, whose
 * fields hold the state of the current line, so one builder handles one line at a time.
 * parseVideoRoomLink() stands apart and extracts the room from a call address.
 */
#include "rendering/MessageContent.h"

#include <QUrl>

#include <cmath>
#include <QUrlQuery>

namespace {

// Space that the body's layout puts both above and below a media part.
constexpr double kMediaGap = 8;
// Before the text scale, which MessageBody multiplies in.
constexpr double kBodySize = 15;

// The line patterns need the multiline option so that ^ matches after each line break. They also
// require white space after the mark: "# title" and "- item" count as markdown, while "#channel"
// and "-5" don't.
struct Patterns {
    QRegularExpression inlineCode{QStringLiteral("`[^`\\n]+`")};
    QRegularExpression heading{QStringLiteral("^\\s{0,3}#{1,6}\\s"), QRegularExpression::MultilineOption};
    QRegularExpression bold{QStringLiteral("\\*\\*[^*\\n]+\\*\\*")};
    QRegularExpression bullet{QStringLiteral("^\\s*[-*+]\\s"), QRegularExpression::MultilineOption};
    QRegularExpression numbered{QStringLiteral("^\\s*\\d+[.)]\\s"), QRegularExpression::MultilineOption};
    QRegularExpression quote{QStringLiteral("^\\s*>\\s"), QRegularExpression::MultilineOption};
    // The extension counts only where the path ends: a query, a fragment, or
    // closing punctuation up to white space may follow, nothing else.
    QRegularExpression media{
        QStringLiteral("(https?://[^\\s\\x00-\\x1f]+\\.(jpg|jpeg|png|gif|webp|mp4|webm|mov|avi))"
                       "(?=[?#]|(?:[.,;:!)\\]}>\"'\\x02\\x0f\\x11\\x16\\x1d\\x1e\\x1f]|\\x03(?:\\d{1,2}(?:,\\d{1,2})?)?)*"
                       "(?:\\s|$))"),
        QRegularExpression::CaseInsensitiveOption};
    // Accepts any host, as the "#/video?room=" part is what marks a room. The constructor reuses
    // this pattern's text as one of its alternatives.
    QRegularExpression anyRoom{QStringLiteral("https?://[^\\s#\\x00-\\x1f]+#/video\\?room=[^\\s\\x00-\\x1f]+")};

    Patterns()
    {
        for (QRegularExpression *re : {&inlineCode, &heading, &bold, &bullet, &numbered, &quote, &media, &anyRoom})
            re->optimize();
    }
};

// Built on the first call and shared by every builder afterwards, so the patterns are compiled
// once.
const Patterns &patterns()
{
    static const Patterns p;
    return p;
}

bool hasFormattingCodes(const QString &text)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case IrcCode::Colour:
        case IrcCode::Bold:
        case IrcCode::Underline:
        case IrcCode::Italic:
        case IrcCode::StrikeThrough:
        case IrcCode::Reverse:
        case IrcCode::Reset:
            return true;
        default:
            break;
        }
    }
    return false;
}

// A piece that is only formatting codes draws nothing: no piece for it.
bool drawsSomething(const QString &text)
{
    return !text.isEmpty() && (!hasIrcFormatting(text) || !ircVisibleText(text).isEmpty());
}

// Relative luminance from 0 for black to 1 for white, with the sRGB curve undone first. The scale
// is linear light: a grey of 128 per channel gives about 0.22, so isDarkTheme() counts it as dark.
double luminance(const QColor &colour)
{
    auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF())
           + 0.0722 * channel(colour.blueF());
}

ContentPiece gapPiece(double height)
{
    ContentPiece piece;
    piece.kind = ContentPiece::Kind::Gap;
    piece.gap = height;
    return piece;
}

} // namespace

// The call pattern takes the video host as it is at construction. Without a host its alternative
// must be left out, or it would match every web address. The host is escaped so that its dots
// match only dots. `opts` has been moved from, so the body reads `options`.
MessageContentBuilder::MessageContentBuilder(ContentBuilderOptions opts) : options(std::move(opts))
{
    QStringList alternatives;
    if (!options.videoHost.isEmpty())
        alternatives << QStringLiteral("https?://%1[^\\s\\x00-\\x1f]+").arg(QRegularExpression::escape(options.videoHost));
    alternatives << patterns().anyRoom.pattern();
    m_callRoom = QRegularExpression(alternatives.join(u'|'));
    m_callRoom.optimize();
}

QColor MessageContentBuilder::lineColour(bool own) const
{
    return own ? QColor::fromRgba(RichTextColours::OwnLine) : theme.textPrimary;
}

bool MessageContentBuilder::isDarkTheme() const
{
    return luminance(theme.background) < 0.5;
}

// Runs once per build(), before any text piece is made. The colour index therefore restarts with
// each line but not between the pieces of a column. Both callbacks are optional and tested before
// they are called; without a nick, letter colours stay off.
void MessageContentBuilder::setRendererFields(bool own, std::optional<double> emojiSize)
{
    RenderFields &f = rich.fields;
    f.renderEmojiSize = emojiSize;
    const QString nick = options.sessionNick ? options.sessionNick() : QString();
    f.letterColoursOn = own && options.nickLetterColours && !nick.isEmpty();
    f.letterColours = f.letterColoursOn && options.nickGradientColors ? options.nickGradientColors(nick)
                                                                      : QList<QColor>{};
    f.letterColourIndex = 0;
    rich.settings.textPrimary = theme.textPrimary;
}

// One sign is enough. The fence test also catches the fences that build() puts around indented
// text.
bool MessageContentBuilder::looksLikeMarkdown(const QString &text) const
{
    const Patterns &p = patterns();
    return text.contains(QStringLiteral("```")) || p.inlineCode.match(text).hasMatch()
           || p.heading.match(text).hasMatch() || p.bold.match(text).hasMatch()
           || p.bullet.match(text).hasMatch() || p.numbered.match(text).hasMatch()
           || p.quote.match(text).hasMatch();
}

QList<QRegularExpressionMatch> MessageContentBuilder::mediaMatches(const QString &text) const
{
    QList<QRegularExpressionMatch> out;
    auto it = patterns().media.globalMatch(text);
    while (it.hasNext())
        out.append(it.next());
    return out;
}

ContentPiece MessageContentBuilder::textPiece(const QString &text, bool own, bool robot)
{
    ContentPiece piece;
    piece.kind = ContentPiece::Kind::Text;
    piece.rich = rich.buildRichText(text, robot, own);
    return piece;
}

MessageContent MessageContentBuilder::build(const QString &input, bool own, bool robot,
                                            std::optional<double> emojiSize)
{
    // Must come first: the text pieces and the markdown emoji size below read these fields.
    setRendererFields(own, emojiSize);
    QString text = input;

    if (!robot && !text.contains(QStringLiteral("```"))) {
        // Every person's line comes here: compiled once.
        static const QRegularExpression indented(QStringLiteral("(^|\\n)[ \\t]{2,}\\S"));
        // A line starting with two or more spaces or tabs turns the whole message into a code
        // block, which keeps its indentation. The line breaks put each fence on a line of its own.
        // Text that already has a fence isn't wrapped again.
        if (indented.match(text).hasMatch())
            text = QStringLiteral("```\n") + text + QStringLiteral("\n```");
    }

    // Robot lines skip this, so their asterisks and dashes stay as written.
    if (!robot && looksLikeMarkdown(text)) {
        MessageContent md;
        md.kind = MessageContent::Kind::Markdown;
        md.markdownText = stripIrcFormatting(text, false);
        md.dark = isDarkTheme();
        md.baseColour = lineColour(own);
        md.baseSize = kBodySize;
        md.shortcodeImage = rich.shortcodeImage;
        md.emojiSize = rich.fields.renderEmojiSize.value_or(rich.settings.messageEmojiSize);
        return md;
    }

    // Media wins over the later forms: a line with a picture and a room address gets the player
    // and no call card.
    const QList<QRegularExpressionMatch> media = mediaMatches(text);
    if (!media.isEmpty()) {
        MessageContent column;
        column.kind = MessageContent::Kind::Column;
        qsizetype cursor = 0;
        for (const QRegularExpressionMatch &m : media) {
            QString before = text.mid(cursor, m.capturedStart(1) - cursor);
            ContentPiece player;
            player.kind = ContentPiece::Kind::Media;
            player.url = m.captured(1);
            const QString lower = player.url.toLower();
            // The empty prefix is ruled out first because every string contains the empty string,
            // which would make all media audio.
            player.isAudio = !options.voiceMessagePrefix.isEmpty()
                             && lower.contains(options.voiceMessagePrefix.toLower());
            // Audio is settled first, so a voice message ending in .webm isn't taken for a video.
            player.isVideo = !player.isAudio
                             && (lower.contains(QStringLiteral(".mp4")) || lower.contains(QStringLiteral(".webm"))
                                 || lower.contains(QStringLiteral(".mov")) || lower.contains(QStringLiteral(".avi")));
            player.gap = kMediaGap;
            // The address stays in the text as a link: while the picture loads
            // and after it fails the reader can still open or copy it.
            if (!player.isAudio)
                before += player.url;
            // False when a voice message has no text before it; other media have their address
            // here, so they get a text piece.
            if (drawsSomething(before))
                column.pieces.append(textPiece(before, own, robot));
            column.pieces.append(player);
            cursor = m.capturedEnd(1);
        }
        const QString after = text.mid(cursor);
        if (drawsSomething(after))
            column.pieces.append(textPiece(after, own, robot));
        return column;
    }

    if (auto card = callRoomBranch(text, own, robot))
        return *card;
    if (auto links = linkBranch(text, own, robot))
        return *links;
    if (auto picture = dataImageBranch(text, own, robot))
        return *picture;
    return plainBranch(text, own, robot);
}

// Only the first room becomes a card; another one later in the text stays in the text after it.
// The gap above the card is added even when no text comes before it, the one below only when text
// follows.
std::optional<MessageContent> MessageContentBuilder::callRoomBranch(const QString &text, bool own, bool robot)
{
    const QRegularExpressionMatch m = m_callRoom.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    MessageContent column;
    column.kind = MessageContent::Kind::Column;
    const QString before = text.left(m.capturedStart()).trimmed();
    const QString after = text.mid(m.capturedEnd()).trimmed();
    if (drawsSomething(before))
        column.pieces.append(textPiece(before, own, robot));
    column.pieces.append(gapPiece(8));
    ContentPiece card;
    card.kind = ContentPiece::Kind::CallCard;
    card.url = m.captured();
    column.pieces.append(card);
    if (drawsSomething(after)) {
        column.pieces.append(gapPiece(8));
        column.pieces.append(textPiece(after, own, robot));
    }
    return column;
}

std::optional<MessageContent> MessageContentBuilder::linkBranch(const QString &text, bool own, bool robot)
{
    static const QStringList excluded = {
        QStringLiteral(".jpg"),  QStringLiteral(".jpeg"), QStringLiteral(".png"),
        QStringLiteral(".gif"),  QStringLiteral(".webp"), QStringLiteral(".mp4"),
        QStringLiteral(".webm"), QStringLiteral(".mov"),  QStringLiteral(".avi"),
        QStringLiteral("#/video?room="),
    };
    // Links are found in what the reader sees: colour digits never join one.
    for (const TextLink &link : findLinks(ircVisibleText(text))) {
        const QString lower = link.text.toLower();
        // An empty host is tested first, since it would be found in every link and exclude them
        // all.
        bool keep = !(options.videoHost.size() && lower.contains(options.videoHost.toLower()));
        for (const QString &word : excluded)
            keep = keep && !lower.contains(word);
        if (!keep)
            continue;
        MessageContent column;
        column.kind = MessageContent::Kind::Column;
        column.pieces.append(textPiece(text, own, robot));
        ContentPiece card;
        card.kind = ContentPiece::Kind::LinkPreview;
        card.url = linkAddressOf(link.text);
        column.pieces.append(card);
        return column;
    }
    return std::nullopt;
}

std::optional<MessageContent> MessageContentBuilder::dataImageBranch(const QString &text, bool own, bool robot)
{
    static const QString marker = QStringLiteral("data:image/");
    const qsizetype at = text.indexOf(marker);
    if (at < 0)
        return std::nullopt;
    // The second part of a split at the marker: up to a further marker.
    QString second = text.mid(at + marker.size());
    const qsizetype next = second.indexOf(marker);
    if (next >= 0)
        second.truncate(next);
    // The address ends at the first space and the rest is the caption: "data:image/png;base64,AAAA
    // hola" splits into the address and "hola".
    const qsizetype space = second.indexOf(u' ');
    const QString address = marker + (space < 0 ? second : second.left(space));
    const QString caption = space < 0 ? QString() : second.mid(space + 1);

    MessageContent column;
    column.kind = MessageContent::Kind::Column;
    if (text.startsWith(QStringLiteral("[Imagen]"))) {
        ContentPiece picture;
        picture.kind = ContentPiece::Kind::DataImage;
        picture.url = address;
        // A GIF keeps its data in the address, and MessageBody decodes it from there.
        if (address.startsWith(QStringLiteral("data:image/gif"))) {
            picture.dataGif = true;
        } else {
            const qsizetype comma = address.indexOf(u',');
            if (comma < 0) {
                picture.broken = true;
            } else {
                // One illegal character makes the decoding fail instead of being skipped. An empty
                // result counts as broken too; whether the bytes form a picture is found out
                // later, when MessageBody decodes them.
                auto decoded = QByteArray::fromBase64Encoding(address.mid(comma + 1).toLatin1(),
                                                              QByteArray::AbortOnBase64DecodingErrors);
                picture.broken = !decoded || decoded.decoded.isEmpty();
                picture.imageBytes = decoded.decoded;
            }
        }
        column.pieces.append(picture);
    }
    if (!caption.isEmpty())
        column.pieces.append(textPiece(caption, own, robot));
    return column;
}

// A robot line with visible text is built as plain rich text even when it carries codes. For the
// others, a single formatting code selects the formatted build.
MessageContent MessageContentBuilder::plainBranch(const QString &text, bool own, bool robot)
{
    MessageContent out;
    out.kind = MessageContent::Kind::Rich;
    if (robot) {
        if (!stripIrcFormatting(text, true).isEmpty()) {
            out.rich = rich.buildRichText(text, robot, own);
            return out;
        }
    }
    if (!hasFormattingCodes(text)) {
        out.rich = rich.buildRichText(text, robot, own);
        return out;
    }
    // Runs first, then emoji and links inside each run's visible text.
    const RichText formatted = rich.buildFormattedText(text, robot, own);
    out.rich = formatted;
    return out;
}

QString parseVideoRoomLink(const QString &link, const QString &videoHost)
{
    const qsizetype marker = link.indexOf(QStringLiteral("video?room="));
    if (marker >= 0) {
        // 5 is the length of "room="; the search can't fail, as the marker just found contains it.
        const qsizetype start = link.indexOf(QStringLiteral("room="), marker) + 5;
        qsizetype end = start;
        while (end < link.size() && link.at(end) != u'&' && !link.at(end).isSpace())
            ++end;
        return QUrl::fromPercentEncoding(link.mid(start, end - start).toUtf8());
    }
    // Without a room parameter the link must be on the video host, compared without regard to
    // case, and its path is the room. "/sala/" gives "sala"; the bare host gives an empty string.
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || videoHost.isEmpty() || url.host().compare(videoHost, Qt::CaseInsensitive) != 0)
        return {};
    QString path = url.path(QUrl::FullyDecoded);
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    while (path.endsWith(u'/'))
        path.chop(1);
    return path;
}
