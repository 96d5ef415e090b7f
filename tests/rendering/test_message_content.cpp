/*
 * These tests check how MessageContentBuilder turns one message into a body: a Markdown block, a
 * single rich text, or a list of pieces such as text, media, call cards, previews and data
 * pictures. makeBuilder supplies a builder with fixed options and theme colours, and small helpers
 * flatten the result to short strings so that a table row can state a whole layout. The later
 * tests look at what such a string hides: link spans, decoded bytes, base colours and the renderer
 * fields that one build leaves behind for the next. parseVideoRoomLink is tested on its own at the
 * end.
 */
#include "rendering/MessageContent.h"

#include "emoji/EmojiImage.h"

#include <QtTest>

namespace {

const QString kVideoHost = QStringLiteral("video.parlavox.net");
const QString kVoice = QStringLiteral("www.parlavox.net/audio/");

// With the defaults the session nick is a null string and letter colours are off, so a test opts
// in by passing both, as in makeBuilder("ana", true).
MessageContentBuilder makeBuilder(QString nick = {}, bool letters = false)
{
    ContentBuilderOptions o;
    o.videoHost = kVideoHost;
    o.voiceMessagePrefix = kVoice;
    o.nickLetterColours = letters;
    // The nick is captured by value because the builder, and this callback with it, outlives the
    // parameter.
    o.sessionNick = [nick] { return nick; };
    // One nick has a gradient and any other gets an empty list, so a test can tell a missing
    // gradient from a missing nick. Three colours are few enough for a four-letter text to wrap
    // round.
    o.nickGradientColors = [](const QString &n) {
        return n == QLatin1String("ana") ? QList<QColor>{Qt::red, Qt::green, Qt::blue} : QList<QColor>{};
    };
    MessageContentBuilder b(o);
    b.theme.textPrimary = QColor::fromRgba(0xFF202020);
    b.theme.background = QColor::fromRgba(0xFFFAFAFA);
    return b;
}

// One letter per piece kind: T text, M media (a/v/i), C call card, L preview,
// D data picture (x when broken), _ gap; "md" and "rich" for whole bodies.
QString shape(const MessageContent &c)
{
    // Markdown and Rich bodies are told apart by kind alone, so the piece list is read just for
    // the remaining kind.
    if (c.kind == MessageContent::Kind::Markdown)
        return QStringLiteral("md");
    if (c.kind == MessageContent::Kind::Rich)
        return c.rich.selectable ? QStringLiteral("rich-sel") : QStringLiteral("rich");
    QString out;
    for (const ContentPiece &p : c.pieces) {
        switch (p.kind) {
        case ContentPiece::Kind::Text: out += u'T'; break;
        // Audio is tested before video, so a piece with both flags set would read as 'a'; a piece
        // with neither counts as a picture.
        case ContentPiece::Kind::Media: out += p.isAudio ? u'a' : p.isVideo ? u'v' : u'i'; break;
        case ContentPiece::Kind::CallCard: out += u'C'; break;
        case ContentPiece::Kind::LinkPreview: out += u'L'; break;
        case ContentPiece::Kind::DataImage: out += p.broken ? u'x' : u'D'; break;
        case ContentPiece::Kind::Gap: out += u'_'; break;
        }
    }
    return out;
}

// Text pieces and piece addresses, joined with '|'.
QString contents(const MessageContent &c)
{
    QStringList parts;
    // A gap has no address here and adds an empty part, which is why the expected strings hold
    // doubled bars: T_C_T gives "ven||address||ya". Text is trimmed, so these rows don't pin the
    // spaces around a piece.
    for (const ContentPiece &p : c.pieces)
        parts << (p.kind == ContentPiece::Kind::Text ? p.rich.root.plainText().trimmed() : p.url);
    return parts.join(u'|');
}

// Collects colours depth first, parent before children, which is the order the letters are drawn
// in. Blank spans are left out, so the closing line feed that a rich text may carry adds no colour
// to the list.
QList<QColor> leafColours(const RichSpan &span)
{
    QList<QColor> out;
    if (!span.text.isEmpty() && !span.text.trimmed().isEmpty() && span.style.colour)
        out << *span.style.colour;
    for (const RichSpan &child : span.children)
        out << leafColours(child);
    return out;
}

const QString kPng = QStringLiteral("iVBORw0KGgo=");

} // namespace

class TestMessageContent : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void classification_data()
    {
        // An empty contents column means that the addresses are not compared, not that they are
        // expected to be empty; the test body skips the check for such rows.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("robot");
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("contents");

        const QString png = QStringLiteral("https://media.parlavox.net/a.PNG");
        const QString mp4 = QStringLiteral("https://media.parlavox.net/b.mp4");
        // Two leading spaces are enough to make a person's line Markdown, while the same line from
        // a robot stays rich text.
        QTest::newRow("indented person") << "  x = 1" << false << "md" << "";
        QTest::newRow("indented robot") << "  x = 1" << true << "rich" << "";
        // Each sample runs twice with only the robot flag changed, so the pair shows that it is
        // the sender and not the text that decides between Markdown and rich.
        for (const char *md : {"**hola**", "# título", "- uno", "1. uno", "> cita", "usa `ls`", "```\nx\n```"}) {
            QTest::addRow("md person %s", md) << QString::fromUtf8(md) << false << "md" << "";
            QTest::addRow("md robot %s", md) << QString::fromUtf8(md) << true << "rich" << "";
        }
        // Each address appears twice in the contents, once as the end of the text piece and once
        // as the media piece after it. The text between two media goes with the second: "mira
        // a.PNG", picture, "y b.mp4", video. The upper-case extension also shows that case is
        // ignored.
        QTest::newRow("media beats links") << "mira " + png + " y " + mp4 << false << "TiTv"
                                           << "mira " + png + "|" + png + "|y " + mp4 + "|" + mp4;
        // The voice prefix yields a player with no text piece beside it, unlike pictures and
        // videos. The .webm ending doesn't make it a video.
        QTest::newRow("voice") << "https://www.parlavox.net/audio/n.webm" << false << "a"
                               << "https://www.parlavox.net/audio/n.webm";
        // The address ends at the extension, so "?x=1" is cut off and becomes a text piece of its
        // own after the picture.
        QTest::newRow("gif query") << "https://h.net/x.gif?x=1" << false << "TiT"
                                   << "https://h.net/x.gif|https://h.net/x.gif|?x=1";
        QTest::newRow("png comma") << "https://h.net/x.png, bonito" << false << "TiT"
                                   << "https://h.net/x.png|https://h.net/x.png|, bonito";
        // Not media: on to the link step, whose extension filter leaves no card.
        QTest::newRow("gif.html is no media") << "https://h.net/page.gif.html" << false << "rich" << "";
        QTest::newRow("movies is no media") << "https://h.net/x.movies ok" << false << "rich" << "";
        QTest::newRow("html link gets card") << "https://h.net/page.html" << false << "TL"
                                             << "https://h.net/page.html|https://h.net/page.html";
        // Media is looked for before calls: the room address stays in the text piece and gets no
        // card once the message holds a picture.
        QTest::newRow("media and call") << "https://video.parlavox.net/sala " + png << false << "Ti"
                                        << "https://video.parlavox.net/sala " + png + "|" + png;
        QTest::newRow("call card") << "ven https://video.parlavox.net/sala ya" << false << "T_C_T"
                                   << "ven||https://video.parlavox.net/sala||ya";
        // Here the host is not the configured one; the "#/video?room=" part alone makes it a call.
        // With no text in front, the body still begins with a gap.
        QTest::newRow("call any host") << "https://x.org/app#/video?room=abc" << false << "_C"
                                       << "|https://x.org/app#/video?room=abc";
        QTest::newRow("one card with scheme") << "mira ejemplo.com y otro.org" << false << "TL"
                                              << "mira ejemplo.com y otro.org|https://ejemplo.com";
        QTest::newRow("http kept") << "ve http://ejemplo.com" << false << "TL" << "ve http://ejemplo.com|http://ejemplo.com";
        QTest::newRow("data image") << "[Imagen] data:image/png;base64," + kPng + " foto de hoy" << false << "DT"
                                    << "data:image/png;base64," + kPng + "|foto de hoy";
        // Without the "[Imagen]" mark no picture is made, and the data address is dropped from the
        // text as well, leaving just the words after it.
        QTest::newRow("data no prefix") << "data:image/png;base64," + kPng + " foto de hoy" << false << "T"
                                        << "foto de hoy";
        // A payload that can't be decoded still yields a piece, marked broken, and it keeps its
        // address.
        QTest::newRow("data bad base64") << "[Imagen] data:image/png;base64,@@@@" << false << "x"
                                         << "data:image/png;base64,@@@@";
        QTest::newRow("data no comma") << "[Imagen] data:image/png;base64" << false << "x" << "data:image/png;base64";
        QTest::newRow("data gif") << "[Imagen] data:image/gif;base64,R0lG" << false << "D" << "data:image/gif;base64,R0lG";
        // The monospace code alone gives a body that isn't selectable, while the bold code in the
        // next row gives a selectable one.
        QTest::newRow("only x11") << "\x11mono\x11 texto" << false << "rich" << "";
        QTest::newRow("bold code") << "\x02negrita\x02 texto" << false << "rich-sel" << "";
        // The literal is split after the code because a C++ hex escape takes every hex digit that
        // follows: "\x02aviso" would be read as \x02a and lose the letter. The colour rows below
        // are split for the same reason.
        QTest::newRow("robot formatting") << "\x02" "aviso\x02" << true << "rich" << "";
        // Codes are read before links and media are looked for: their digits
        // never join the link text, the card's address or the player's.
        QTest::newRow("colour before a link") << "\x03" "12https://example.org/a" << false << "TL"
                                              << "https://example.org/a|https://example.org/a";
        QTest::newRow("colour and background before a bare host") << "\x03" "12,04www.example.org\x03 ok" << false
                                                                  << "TL" << "www.example.org ok|https://www.example.org";
        QTest::newRow("colour around media") << "\x03" "04" + png + "\x03" << false << "Ti" << png + "|" + png;
        // The closing bold code touches the address, so this row would fail if the code were taken
        // as part of the room link.
        QTest::newRow("bold around a call link") << "\x02https://video.parlavox.net/sala\x02" << false << "_C"
                                                 << "|https://video.parlavox.net/sala";
    }
    void classification()
    {
        QFETCH(QString, text);
        QFETCH(bool, robot);
        MessageContentBuilder b = makeBuilder();
        const MessageContent c = b.build(text, false, robot);
        QFETCH(QString, shape);
        QFETCH(QString, contents);
        // The leading :: is needed because the fetched column is a local variable with the same
        // name as the helper and hides it.
        QCOMPARE(::shape(c), shape);
        if (!contents.isEmpty())
            QCOMPARE(::contents(c), contents);
    }

    // Bubble, plain and compact rows all build their body here: a formatted
    // line places its shortcode as the picture, own or not.
    void formattedBodyPlacesShortcodeImages()
    {
        for (const bool own : {false, true}) {
            MessageContentBuilder b = makeBuilder();
            QStringList tokens;
            // The callback writes to tokens by reference, so the list has to stay alive for as
            // long as the builder may call it.
            b.rich.shortcodeImage = [&tokens](const QString &token, double size, const QColor &colour) {
                tokens << token;
                EmojiInline placed;
                placed.image = std::make_shared<EmojiImage>(std::vector<EmojiImageStep>{}, token, size, colour, nullptr);
                return placed;
            };
            const MessageContent c = b.build(QStringLiteral("\x02:red_heart: hola\x0f"), own, false);
            QCOMPARE(::shape(c), QStringLiteral("rich-sel"));
            QCOMPARE(tokens, QStringList{QStringLiteral(":red_heart:")});
            // The bold run is a span of its own whose children are the picture and the rest of the
            // text, so the weight sits on the parent and not on the picture.
            const RichSpan &run = c.rich.root.children.first();
            QCOMPARE(run.style.weight, 700);
            QVERIFY(run.children.first().isInline());
            // An inline picture adds nothing to the plain text, so what remains is the space after
            // the shortcode and the word.
            QCOMPARE(c.rich.root.plainText(), QStringLiteral(" hola"));
        }
    }

    // A picture or video address keeps its link text beside the player, so
    // that while it loads and after it fails it can still be opened or copied.
    void mediaKeepsItsLinkText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("link");
        QTest::newRow("picture") << "https://example.org/a.png" << "https://example.org/a.png";
        QTest::newRow("picture after text") << "mira https://example.org/a.jpg" << "https://example.org/a.jpg";
        QTest::newRow("video") << "https://example.org/v.mp4" << "https://example.org/v.mp4";
    }
    void mediaKeepsItsLinkText()
    {
        QFETCH(QString, text);
        QFETCH(QString, link);
        MessageContentBuilder b = makeBuilder();
        const MessageContent c = b.build(text, false, false);
        QCOMPARE(c.pieces.size(), 2);
        const ContentPiece &piece = c.pieces.first();
        QCOMPARE(piece.kind, ContentPiece::Kind::Text);
        QStringList links;
        // The lambda calls itself to go down the span tree, which needs a named std::function; an
        // auto variable can't be used inside its own initialiser.
        std::function<void(const RichSpan &)> walk = [&](const RichSpan &span) {
            if (!span.link.isEmpty())
                links << span.link;
            for (const RichSpan &child : span.children)
                walk(child);
        };
        walk(piece.rich.root);
        // Comparing the whole list also shows that the address is linked once and that no other
        // word became a link.
        QCOMPARE(links, QStringList{link});
        QCOMPARE(c.pieces.last().kind, ContentPiece::Kind::Media);
    }

    void markdownBodyIsStrippedAndStyled()
    {
        MessageContentBuilder b = makeBuilder();
        const MessageContent own = b.build(QStringLiteral("**\x02hola\x02**"), true, false);
        // The control codes go and the Markdown asterisks stay, since the Markdown renderer still
        // has to read them.
        QCOMPARE(own.markdownText, QStringLiteral("**hola**"));
        QCOMPARE(own.baseColour, QColor(Qt::white));
        QCOMPARE(own.baseSize, 15.0);
        QVERIFY(!own.dark);
        // The theme is changed on the same builder between two builds, so this also shows that
        // colours are read at build time.
        b.theme.background = QColor::fromRgba(0xFF121212);
        const MessageContent other = b.build(QStringLiteral("  x = 1"), false, false);
        // The indented line is wrapped in a fence with its two spaces kept inside it, so that it
        // is shown as code.
        QCOMPARE(other.markdownText, QStringLiteral("```\n  x = 1\n```"));
        QCOMPARE(other.baseColour, b.theme.textPrimary);
        QVERIFY(other.dark);
    }

    void robotTextLosesCodes()
    {
        MessageContentBuilder b = makeBuilder();
        const MessageContent c = b.build(QStringLiteral("\x02**aviso**\x02"), false, true);
        QCOMPARE(c.kind, MessageContent::Kind::Rich);
        QVERIFY(!c.rich.root.plainText().contains(QChar(0x02)));
    }

    void dataImageDecodesPayload()
    {
        MessageContentBuilder b = makeBuilder();
        const MessageContent c = b.build("[Imagen] data:image/png;base64," + kPng, false, false);
        QCOMPARE(c.pieces.first().imageBytes, QByteArray::fromBase64(kPng.toLatin1()));
    }

    void letterColoursRunAcrossRunsAndResetPerMessage()
    {
        MessageContentBuilder b = makeBuilder(QStringLiteral("ana"), true);
        const QString text = QStringLiteral("ab\x02" "cd");
        const MessageContent first = b.build(text, true, false);
        QVERIFY(b.rich.fields.letterColoursOn);
        // Four letters over three colours: a red, b green, c blue, d red again. The bold code
        // between b and c splits the text into two runs, and the colours go on across the split.
        const QList<QColor> expected{Qt::red, Qt::green, Qt::blue, Qt::red};
        QCOMPARE(leafColours(first.rich.root), expected);
        const MessageContent second = b.build(text, true, false);
        // Had the index run on from the first message, this one would start at position 4 of three
        // colours, which is green; starting at red proves the reset.
        QCOMPARE(leafColours(second.rich.root), expected);
        // Others' messages, or no session nick, get no letter colours.
        b.build(text, false, false);
        // The fields live in the builder and outlast a build, so a message that gets no letter
        // colours has to clear what the previous one set.
        QVERIFY(!b.rich.fields.letterColoursOn);
        QVERIFY(b.rich.fields.letterColours.isEmpty());
        MessageContentBuilder noNick = makeBuilder(QString(), true);
        noNick.build(text, true, false);
        QVERIFY(!noNick.rich.fields.letterColoursOn);
    }

    void emojiSizeIsARendererField()
    {
        MessageContentBuilder b = makeBuilder();
        b.build(QStringLiteral("hola"), false, false, 64.0);
        QCOMPARE(b.rich.fields.renderEmojiSize, std::optional<double>(64.0));
        b.build(QStringLiteral("hola"), false, false);
        // Leaving the size out clears the field, so the 64 of the call before doesn't leak into
        // the next message.
        QVERIFY(!b.rich.fields.renderEmojiSize);
    }

    void videoRoomLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("room");
        // The room is percent-decoded, "sala%20uno" to "sala uno", and ends at the '&' of the next
        // parameter.
        QTest::newRow("fragment") << "https://x.org/#/video?room=sala%20uno&k=1" << "sala uno";
        QTest::newRow("host path") << "https://video.parlavox.net/mi-sala/" << "mi-sala";
        // A plain path names a room on the configured video host alone; a link without a room
        // gives an empty string, which is also the answer to text that is no address.
        QTest::newRow("other host") << "https://otro.net/mi-sala" << "";
        QTest::newRow("garbage") << "::::" << "";
    }
    void videoRoomLinks()
    {
        QFETCH(QString, link);
        QFETCH(QString, room);
        QCOMPARE(parseVideoRoomLink(link, kVideoHost), room);
    }
};

// This main creates a QCoreApplication, so tests added here can't use anything that needs a GUI
// application. The .moc include after it is needed because the Q_OBJECT class is declared in a
// .cpp file.
QTEST_GUILESS_MAIN(TestMessageContent)
#include "test_message_content.moc"
