/*
 * Runs rich text through the real Qt text layout and checks what comes out of it. Most tests build
 * a RichText, either with RichTextBuilder or by hand, hand it to RichTextDocument::setContent,
 * then read back character formats, positions, sizes or painted pixels. Tests that depend on where
 * things fall call setTextWidth first. Two tests need no document: one flattens an input span into
 * format ranges, the other catches the addresses passed on to the desktop. Each test makes its own
 * builder and document, so the tests share no state beyond the constant text colour.
 */
#include "rendering/RichTextDocument.h"

#include "emoji/EmojiImage.h"
#include "rendering/Graphemes.h"

#include <QtTest>

#include <QDesktopServices>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>

namespace {

// fromRgba keeps the alpha byte, so this is an opaque dark grey. The builder and the IRC parser
// are both given it as their base text colour.
const QColor kThemeText = QColor::fromRgba(0xFF202020);

// Returns a fresh builder by value, so a test can change its fields or install a shortcodeImage
// callback without touching the other tests.
RichTextBuilder builder()
{
    RichTextBuilder b;
    b.settings.textPrimary = kThemeText;
    return b;
}

// Layout position of one character of the first block (document coordinates).
QPointF pointOf(const QTextDocument *doc, int position)
{
    // The layout counts positions from the start of its block, so the block's own offset is
    // subtracted before asking for the line and x. The block must already be laid out, otherwise
    // there is no line to find.
    const QTextBlock block = doc->findBlock(position);
    const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
    const qreal x = line.cursorToX(position - block.position());
    // Line coordinates are relative to the layout, so the layout's position is added to reach
    // document coordinates. One pixel to the right and half the line height down puts the point
    // inside the character instead of on its edge with the previous one.
    return block.layout()->position() + QPointF(x + 1, line.y() + line.height() / 2);
}

// Makes an image with a single Asset step, so the bundled resource is its only source. The same
// size goes to the step and to the image, and "?" is the text given alongside.
std::shared_ptr<EmojiImage> assetImage(const QString &asset, double size)
{
    EmojiImageStep step;
    step.kind = EmojiImageStep::Kind::Asset;
    step.source = asset;
    step.size = size;
    return std::make_shared<EmojiImage>(std::vector<EmojiImageStep>{step}, QStringLiteral("?"), size,
                                        QColor(Qt::black), nullptr);
}

// Stands in for the desktop's URL opener and records what it is asked to open. QDesktopServices
// calls the handler by its method name, so open has to stay a slot with this exact name and a QUrl
// parameter.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace

class TestRichTextDocument : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void linksAreTappable()
    {
        RichTextBuilder b = builder();
        RichTextDocument doc;
        doc.setContent(b.buildRichText(QStringLiteral("visita ejemplo.es ahora"), false, false));
        // The width is far more than the text needs, so everything stays on one line and the
        // positions below do not depend on wrapping.
        doc.setTextWidth(2000);
        // The closing line feed draws nothing: one block, the text as written.
        QCOMPARE(doc.document()->blockCount(), 1);
        QCOMPARE(doc.document()->toPlainText(), QStringLiteral("visita ejemplo.es ahora"));
        QVERIFY(!doc.isSelectable());

        // "visita " takes positions 0 to 6 and the link 7 to 16, so 9 falls on the link and 2 on
        // plain text. The address has no scheme in the text, yet the link carries https.
        QCOMPARE(doc.linkAt(pointOf(doc.document(), 9)), QStringLiteral("https://ejemplo.es"));
        QVERIFY(doc.linkAt(pointOf(doc.document(), 2)).isEmpty());

        QTextCursor cursor(doc.document());
        // QTextCursor::charFormat describes the character before the cursor, so position 10 reads
        // character 9, inside the link. The other tests that read formats rely on the same shift
        // of one.
        cursor.setPosition(10);
        const QTextCharFormat link = cursor.charFormat();
        QVERIFY(link.fontUnderline());
        QCOMPARE(link.foreground().color(), QColor::fromRgba(0xFF2196F3));
        QCOMPARE(link.underlineColor(), QColor::fromRgba(0xFF2196F3));
        QCOMPARE(link.property(QTextFormat::FontPixelSize).toInt(), 15);
    }

    void letterColoursReachTheFormats()
    {
        RichTextBuilder b = builder();
        b.fields.letterColoursOn = true;
        // Colours go letter by letter: cursor position 1 reads "a" in red and position 2 reads "b"
        // in green. Position 5 reads the dot of "x.es", which is character 4.
        b.fields.letterColours = {QColor(Qt::red), QColor(Qt::green)};
        RichTextDocument doc;
        doc.setContent(b.buildRichText(QStringLiteral("ab x.es"), false, true));
        QTextCursor cursor(doc.document());
        cursor.setPosition(1);
        QCOMPARE(cursor.charFormat().foreground().color(), QColor(Qt::red));
        cursor.setPosition(2);
        QCOMPARE(cursor.charFormat().foreground().color(), QColor(Qt::green));
        // Coloured letters of a link still open it and keep its underline colour.
        cursor.setPosition(5);
        QCOMPARE(cursor.charFormat().anchorHref(), QStringLiteral("https://x.es"));
        QCOMPARE(cursor.charFormat().underlineColor(), QColor::fromRgba(0xFF40C4FF));
    }

    void inlineImageDrawnInTheLine()
    {
        const QString asset = QStringLiteral("assets/avatars/avatar_llorando.png");
        QVERIFY(QFile::exists(emojiAssetResourcePath(asset)));

        RichTextBuilder b = builder();
        b.shortcodeImage = [&](const QString &, double size, const QColor &) {
            EmojiInline placed;
            // The callback returns an image two units larger than the size it is asked for. With
            // renderEmojiSize at 30 that makes 32, the least height the document must then report,
            // so the line has to make room for the image's own size.
            placed.image = assetImage(asset, size + 2);
            return placed;
        };
        b.fields.renderEmojiSize = 30;
        RichTextDocument doc;
        doc.setContent(b.buildRichText(QStringLiteral("a :llorando: b"), false, false));
        doc.setTextWidth(2000);
        QCOMPARE(doc.images().size(), std::size_t(1));
        QCOMPARE(doc.images().front()->state(), EmojiImage::State::Image);
        // The whole shortcode collapses into one object replacement character, so the image sits
        // at position 2, after "a ".
        QCOMPARE(doc.document()->toPlainText(), QStringLiteral("a ") + QChar::ObjectReplacementCharacter
                                                    + QStringLiteral(" b"));
        QVERIFY(doc.size().height() >= 32);

        QImage canvas(doc.size().toSize() + QSize(4, 4), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels. Clearing it to transparent means that any alpha
        // found later was put there by paint. The painter's own scope ends it before the pixels
        // are read.
        canvas.fill(Qt::transparent);
        {
            QPainter painter(&canvas);
            doc.paint(painter, QPointF(0, 0));
        }
        // Something is painted inside the image's box.
        const QPointF centre = pointOf(doc.document(), 2) + QPointF(15, 0);
        // pointOf adds 1 to the left edge and the offset adds 15, which lands on 16, the middle of
        // a 32-wide image. The loops then sample a 17 by 17 square around it, well within the
        // image.
        int painted = 0;
        for (int dx = -8; dx <= 8; ++dx) {
            for (int dy = -8; dy <= 8; ++dy) {
                if (qAlpha(canvas.pixel((centre + QPointF(dx, dy)).toPoint())) > 0)
                    ++painted;
            }
        }
        QVERIFY(painted > 0);
    }

    // Emoji characters of a run are blanks of the run's own font, so the run
    // is shaped once and never with the colour font; their pictures are
    // painted over the blanks, a line of them wraps like words, and the
    // text comes back whole.
    void emojiCharactersAreBlanksInTheirRun_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wraps");
        // One grapheme made of four code points, seven UTF-16 units in all, so code that steps by
        // character or by code point would break it apart.
        const QString astronaut = QStringLiteral("👩🏿‍🚀");
        QTest::newRow("between words") << QStringLiteral("hola ") + astronaut + QStringLiteral(" y 🇪🇸 fin") << 600 << false;
        // A keycap begins with an ordinary digit and the sun with a character that also exists as
        // plain text. It is the code points after them that make them emoji.
        QTest::newRow("keycap and selector") << QStringLiteral("paso 1️⃣ con ☀️") << 600 << false;
        QTest::newRow("joined to a word") << QStringLiteral("hola") + astronaut + QStringLiteral("adiós") << 600 << false;
        // Thirty pictures in 160 pixels would leave about 5 pixels each, far below the size
        // checked later, so they cannot fit on one line. In the last row the expected second line
        // comes from the line feed, not from the width.
        QTest::newRow("a line of emoji wraps") << astronaut.repeated(30) << 160 << true;
        QTest::newRow("spaced emoji wrap") << (astronaut + u' ').repeated(20) << 160 << true;
        QTest::newRow("lines of text") << QStringLiteral("uno 🇪🇸\ndos ") + astronaut << 600 << true;
    }
    void emojiCharactersAreBlanksInTheirRun()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(bool, wraps);
        if (!QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji")))
            QSKIP("The colour emoji font is not installed");
        RichText rich;
        rich.root.text = text;
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(15);
        RichTextDocument doc;
        doc.setContent(rich, font);
        doc.setTextWidth(width);
        QStringList emoji;
        // The expected pictures are the emoji graphemes of the source text in reading order. The
        // document's pictures are compared with this list index by index.
        for (const QString &g : splitGraphemes(text))
            if (isEmojiGrapheme(g))
                emoji << g;
        // Nothing left for the colour font, and no inline object cuts the run.
        const QString laid = doc.document()->toPlainText();
        for (const QString &g : splitGraphemes(laid))
            QVERIFY2(!isEmojiGrapheme(g), qPrintable(g));
        QVERIFY(!laid.contains(QChar::ObjectReplacementCharacter));
        // Blanking must not add or drop paragraphs: one line feed gives two blocks. originalText
        // has to give back the source exactly, although the laid-out text no longer holds the
        // emoji.
        QCOMPARE(doc.document()->blockCount(), int(text.count(u'\n')) + 1);
        QCOMPARE(doc.originalText(), text);

        const QList<RichTextDocument::RunPicture> pictures = doc.runPictures();
        // A failed QCOMPARE returns from the test, so past this line the two lists have equal
        // length and emoji.at(i) stays in range.
        QCOMPARE(pictures.size(), emoji.size());
        const qreal side = QFontMetrics(font).height();
        QList<qreal> tops;
        for (qsizetype i = 0; i < pictures.size(); ++i) {
            const QRectF r = pictures.at(i).rect;
            QCOMPARE(pictures.at(i).text, emoji.at(i));
            // Each picture is a square between 80% and 100% of the font's line height, so it never
            // outgrows the text around it. The message gives index, left, top, width and height.
            QVERIFY2(r.width() >= side * 0.8 && r.width() <= side && r.width() == r.height(), qPrintable(QStringLiteral("%1 %2,%3 %4x%5").arg(i).arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height())));
            // Inside the width, never past the end of a line.
            QVERIFY2(r.left() >= 0 && r.right() <= width + 0.5, qPrintable(QString::number(r.right())));
            QVERIFY2(r.top() >= 0 && r.bottom() <= doc.size().height() + 0.5, qPrintable(QStringLiteral("%1 %2 %3").arg(r.top()).arg(r.bottom()).arg(doc.size().height())));
            // Earlier rectangles are shrunk by half a pixel on each side, so neighbours that
            // merely touch or differ by rounding do not count as overlapping.
            for (qsizetype j = 0; j < i; ++j)
                QVERIFY(!r.intersects(pictures.at(j).rect.adjusted(0.5, 0.5, -0.5, -0.5)));
            if (!tops.contains(r.top()))
                tops << r.top();
        }
        // Pictures on one line share the same top, so more than one distinct top means that the
        // emoji were spread over several lines.
        QCOMPARE(tops.size() > 1, wraps);

        // Each picture is painted where it was laid out.
        QImage canvas(doc.size().toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        {
            QPainter painter(&canvas);
            doc.paint(painter, QPointF(0, 0));
        }
        for (const RichTextDocument::RunPicture &picture : pictures) {
            int painted = 0;
            // The box is drawn in by two pixels per side to leave out soft edges and rounding.
            // More than a quarter of what remains must be painted, which allows for transparent
            // areas within a picture.
            const QRect box = picture.rect.toRect().adjusted(2, 2, -2, -2);
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    painted += qAlpha(canvas.pixel(x, y)) > 0;
            QVERIFY2(painted > box.width() * box.height() / 4, qPrintable(picture.text));
        }
    }

    // Any part of an emoji's blank copies as the whole emoji.
    void copiedRangesTakeWholeEmoji_data()
    {
        // Places in "ab", the astronaut's blank, "cd": 'S' the blank's
        // start, 'I' inside it, 'E' its end, 'T' the end of the text.
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("copied");
        const QString astronaut = QStringLiteral("👩🏿‍🚀");
        QTest::newRow("whole") << "0" << "T" << QStringLiteral("ab") + astronaut + QStringLiteral("cd");
        QTest::newRow("up to inside the blank") << "0" << "I" << QStringLiteral("ab") + astronaut;
        QTest::newRow("from inside the blank") << "I" << "T" << astronaut + QStringLiteral("cd");
        QTest::newRow("the blank alone") << "S" << "E" << astronaut;
        QTest::newRow("text after") << "E" << "T" << QStringLiteral("cd");
        QTest::newRow("text before") << "0" << "S" << QStringLiteral("ab");
    }
    void copiedRangesTakeWholeEmoji()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, copied);
        if (!QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji")))
            QSKIP("The colour emoji font is not installed");
        RichText rich;
        rich.root.text = QStringLiteral("ab👩🏿‍🚀cd");
        RichTextDocument doc;
        doc.setContent(rich);
        QCOMPARE(doc.runPictures().size(), 1);
        // characterCount includes the final paragraph separator, so one less is the end of the
        // text. Taking away the four letters of "ab" and "cd" leaves the blank's length, measured
        // here because it need not match the emoji's own length.
        const int end = doc.document()->characterCount() - 1;
        const int blank = end - 4;
        QVERIFY(blank >= 2);
        // With a blank of two characters the text ends at 6, and S, I, E and T become 2, 3, 4 and
        // 6. Position 3 is inside the blank only if it has at least two characters, hence the
        // check above. "0" takes the last branch.
        auto place = [&](const QString &p) {
            return p == u"S" ? 2 : p == u"I" ? 3 : p == u"E" ? 2 + blank : p == u"T" ? end : 0;
        };
        QCOMPARE(doc.originalText(place(from), place(to)), copied);
    }

    void imageProgressRepaints()
    {
        RichTextBuilder b = builder();
        // The test keeps its own reference, so the image outlives the document's hold on it and
        // can still emit after the content is replaced.
        std::shared_ptr<EmojiImage> image = assetImage(QStringLiteral("assets/avatars/avatar_llorando.png"), 20);
        b.shortcodeImage = [&](const QString &, double, const QColor &) {
            EmojiInline placed;
            placed.image = image;
            return placed;
        };
        RichTextDocument doc;
        doc.setContent(b.buildRichText(QStringLiteral(":x:"), false, false));
        // The spy is attached after setContent, so it counts only what follows: one change for the
        // image's signal. The count staying at 1 further down shows that neither the new content
        // nor the released image adds another.
        QSignalSpy spy(&doc, &RichTextDocument::changed);
        Q_EMIT image->changed();
        QCOMPARE(spy.size(), 1);

        // New content lets go of the old images.
        doc.setContent(builder().buildRichText(QStringLiteral("nada"), false, false));
        Q_EMIT image->changed();
        QCOMPARE(spy.size(), 1);
        QVERIFY(doc.images().empty());
    }

    void realEmojiImagesWithoutHosts()
    {
        // The emoji side's own lookups with no image host configured: a
        // known shortcode and an emoji character still draw in the line
        // (from the local font), an unknown token stays text.
        const EmojiImages images(EmojiImages::Bases{}, nullptr);
        RichTextBuilder b = builder();
        b.fields.renderEmojiSize = 24;
        b.shortcodeImage = [&](const QString &token, double size, const QColor &colour) {
            return images.buildShortcodeImage(token, size, colour);
        };
        const RichText rich = b.buildRichText(QStringLiteral("hola :smile: 😀 :nadadenada:"), false, false);
        int inlines = 0;
        for (const RichSpan &span : rich.root.children)
            inlines += span.isInline() ? 1 : 0;
        // The two inline spans are the known shortcode and the emoji character. The unknown token
        // must not become a third and has to survive in the plain text.
        QCOMPARE(inlines, 2);
        QVERIFY(rich.root.plainText().contains(QStringLiteral(":nadadenada:")));

        RichTextDocument doc;
        doc.setContent(rich);
        doc.setTextWidth(2000);
        QCOMPARE(doc.images().size(), std::size_t(2));
        for (const auto &image : doc.images()) {
            // No event loop runs between setContent and this check, so the images must have
            // settled already. Each must also have something to show, either a picture with a size
            // or a fallback text.
            QVERIFY(image->state() != EmojiImage::State::Loading);
            QVERIFY(!image->size().isEmpty() || !image->fallbackText().isEmpty());
        }
        QImage canvas(doc.size().toSize() + QSize(4, 4), QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        doc.paint(painter, QPointF(0, 0));
    }

    void textFallbackTakesItsOwnBox()
    {
        RichTextBuilder b = builder();
        b.shortcodeImage = [&](const QString &token, double size, const QColor &colour) {
            EmojiInline placed;
            // With no steps to try, the image goes straight to its text state and shows the token.
            // The nominal size is 15, so a document wider than 40 proves that the box follows the
            // text and not a square of that size.
            placed.image = std::make_shared<EmojiImage>(std::vector<EmojiImageStep>{}, token, 15, colour, nullptr);
            Q_UNUSED(size);
            return placed;
        };
        RichTextDocument doc;
        doc.setContent(b.buildRichText(QStringLiteral(":desconocido:"), false, false));
        doc.setTextWidth(2000);
        QCOMPARE(doc.images().front()->state(), EmojiImage::State::Text);
        QVERIFY(doc.size().width() > 40);
    }

    void ircRunsAsFormats()
    {
        RichSpan root;
        // The literal is split because a hex escape swallows every hex digit after it: "\x02a"
        // would be read as one escape. The control codes leave only "abc" visible: "a" bold, "b"
        // monospace with bold switched off again, "c" in palette colour 4 on colour 2. Cursor
        // positions 1, 2 and 3 read them in turn.
        for (const StyledRun &run : parseIrcFormatting(QString::fromUtf8("\x02" "a\x02\x11" "b\x11\x03" "04,02c"),
                                                       kThemeText))
            root.children.append(richSpanFromRun(run));
        RichText text;
        text.root = root;
        text.selectable = true;
        RichTextDocument doc;
        doc.setContent(text);
        QVERIFY(doc.isSelectable());
        QTextCursor cursor(doc.document());
        cursor.setPosition(1);
        QCOMPARE(cursor.charFormat().fontWeight(), 700);
        cursor.setPosition(2);
        QCOMPARE(cursor.charFormat().fontFamilies().toStringList(), QStringList{"monospace"});
        QCOMPARE(cursor.charFormat().fontWeight(), 400);
        cursor.setPosition(3);
        QCOMPARE(cursor.charFormat().foreground().color(), ircPaletteColour(4));
        QCOMPARE(cursor.charFormat().background().color(), ircPaletteColour(2));
    }

    void robotSpacingAndLineHeight()
    {
        RichTextBuilder b = builder();
        RichTextDocument doc;
        // The second argument selects the robot style, whose line height, letter spacing, weight
        // and colour are checked below. The line feed between the words splits the text into two
        // blocks.
        doc.setContent(b.buildRichText(QStringLiteral("hola\nmundo"), true, false));
        QCOMPARE(doc.document()->blockCount(), 2);
        QCOMPARE(doc.document()->begin().blockFormat().lineHeight(), 160.0);
        QTextCursor cursor(doc.document());
        cursor.setPosition(1);
        QCOMPARE(cursor.charFormat().fontLetterSpacing(), 0.3);
        QCOMPARE(cursor.charFormat().fontWeight(), 500);
        QCOMPARE(cursor.charFormat().foreground().color(), QColor::fromRgba(0xFF8B6914));
    }

    void inputAsFormatRanges()
    {
        // Positions count UTF-16 units and the thumb takes two, so the range from 1 to 3 covers
        // exactly that emoji and gives a format of start 1 and length 2, the underlined one.
        // Colours advance per visible character and start over when used up: red, blue, then red
        // again for "b".
        const RichSpan span = buildColouredInputSpan({QStringLiteral("a👍b"), 1, 3}, true,
                                                     QList<QColor>{QColor(Qt::red), QColor(Qt::blue)});
        const FormattedText flat = toFormattedText(span);
        QCOMPARE(flat.text, QStringLiteral("a👍b"));
        QCOMPARE(flat.formats.size(), 3);
        QCOMPARE(flat.formats[1].start, 1);
        QCOMPARE(flat.formats[1].length, 2);
        QCOMPARE(flat.formats[1].format.foreground().color(), QColor(Qt::blue));
        QVERIFY(flat.formats[1].format.fontUnderline());
        QVERIFY(!flat.formats[2].format.fontUnderline());
        QCOMPARE(flat.formats[2].format.foreground().color(), QColor(Qt::red));
    }

    void openLinkOnlyForWebAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opened");
        // Only http and https addresses with a host may be opened. The remaining rows must be
        // dropped without reaching any handler.
        QTest::newRow("https") << "https://ejemplo.es/a?b=1" << true;
        QTest::newRow("http") << "http://ejemplo.es" << true;
        QTest::newRow("no host") << "https://" << false;
        QTest::newRow("other scheme") << "file:///etc/passwd" << false;
        QTest::newRow("garbage") << "::::" << false;
    }

    void openLinkOnlyForWebAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, opened);
        UrlCatcher catcher;
        // file and ftp are caught as well, so an address that should have been refused would be
        // recorded here instead of starting a program on the machine running the tests.
        for (const char *scheme : {"http", "https", "file", "ftp"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
        openMessageLink(address);
        // Handlers are registered for the whole process. They are removed before the comparisons
        // because a failed QCOMPARE returns at once and would skip any cleanup placed after it.
        for (const char *scheme : {"http", "https", "file", "ftp"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        QCOMPARE(catcher.opened.size(), opened ? 1 : 0);
        if (opened)
            QCOMPARE(catcher.opened.first(), QUrl(address));
    }
};

// Supplies main with the application object that fonts and text layout need. The moc output is
// included after it because the Q_OBJECT classes are defined in this source file, and it must come
// after their definitions.
QTEST_MAIN(TestRichTextDocument)
#include "test_rich_text_document.moc"
