/*
 * Tests MessageBody along the way from raw text through MessageContentBuilder::build() to layout,
 * hit areas and painting. Bodies get a width before their size, live parts or hit areas are read,
 * because all of these depend on the layout. The emoji tests look further down, at the
 * RichTextDocument, since a message may lay out as one document or as a column of pieces. The last
 * test paints stacks of bodies in a light and a dark theme and saves them as pictures.
 */
#include "rendering/MessageBody.h"

#include "emoji/EmojiImage.h"
#include "emoji/EmojiPictures.h"
#include "rendering/Graphemes.h"
#include "rendering/MarkdownView.h"
#include "rendering/RichTextDocument.h"

#include "TestImages.h"
#include "WidgetSnapshot.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QWidget>
#include <QtTest>

namespace {

MessageContentBuilder builder(bool dark)
{
    ContentBuilderOptions o;
    // Addresses on this host become a call card, and those that start with the voice prefix become
    // an audio part. The texts in the tests use exactly these two values.
    o.videoHost = QStringLiteral("video.parlavox.net");
    o.voiceMessagePrefix = QStringLiteral("www.parlavox.net/audio/");
    MessageContentBuilder b(o);
    // These colours belong to the builder. The BodyTheme handed to a body is separate and has to
    // be set as well.
    b.theme.textPrimary = dark ? QColor::fromRgba(0xFFECECEC) : QColor::fromRgba(0xFF202124);
    b.theme.background = dark ? QColor::fromRgba(0xFF121212) : QColor::fromRgba(0xFFFAFAFA);
    return b;
}

// Paints a stack of bodies on a theme background, like rows of the list.
class BodyStack : public QWidget
{
public:
    BodyStack(QColor background, QColor bubble) : m_background(background), m_bubble(bubble) { resize(460, 100); }
    // Takes over the body and gives it a width first, since its height is known only after layout.
    // Own rows are narrower, as messages in a bubble are.
    void add(std::unique_ptr<MessageBody> body, bool own)
    {
        body->setWidth(own ? 360 : 420);
        m_rows.push_back({std::move(body), own});
        // Adds up the rows again with the same 12 and 36 that paintEvent() uses, so the two must
        // change together or the last rows are cut off. Bodies of 20 and 40 px give 12 + 56 + 76 =
        // 144.
        int h = 12;
        for (const auto &r : m_rows)
            h += int(r.body->size().height()) + 36;
        resize(460, h);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), m_background);
        qreal y = 12;
        for (const auto &r : m_rows) {
            const QSizeF s = r.body->size();
            // Own rows stand 24 px from the right edge: a body 200 px wide in the 460 px widget
            // starts at 236. The others start at 12.
            const qreal x = r.own ? width() - s.width() - 24 : 12;
            if (r.own) {
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::NoPen);
                p.setBrush(m_bubble);
                // The bubble reaches 10 px past the body at the sides and 8 px above and below,
                // which fits in the 24 px margin and the 36 px between rows. It has to be painted
                // before the body, or it would cover the text.
                p.drawRoundedRect(QRectF(x - 10, y - 8, s.width() + 20, s.height() + 16), 14, 14);
            }
            r.body->paint(p, QPointF(x, y));
            y += s.height() + 36;
        }
    }

private:
    struct Row {
        std::unique_ptr<MessageBody> body;
        bool own;
    };
    std::vector<Row> m_rows;
    QColor m_background, m_bubble;
};

// The font a body draws the first occurrence of `needle` with.
QFont fontAt(const QTextDocument *doc, const QString &needle)
{
    const QTextCursor found = doc->find(needle);
    if (found.isNull())
        return {};
    QTextCursor c(found);
    // The step past the first character is needed because charFormat() reports the character
    // before the cursor.
    c.setPosition(found.selectionStart() + 1);
    // A format holds only what was set on it. resolve() fills the rest from the document's default
    // font, which gives the family and size really used.
    return c.charFormat().font().resolve(doc->defaultFont());
}

// The inline emoji images of a document.
int emojiObjects(const QTextDocument *doc)
{
    int n = 0;
    // Neighbouring objects with the same format can share one fragment, so its length is added
    // instead of 1.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().objectType() == RichTextDocument::kEmojiObjectType)
                n += int(it.fragment().length());
    return n;
}

// The body's laid out text: the whole body, or the first text piece of a column.
struct LaidOut {
    std::unique_ptr<MessageBody> body;
    std::unique_ptr<RichTextDocument> piece;
    // Both accessors need one of the two members to be set. layOut() fills piece from the first
    // text piece of a column and body for the other kinds of content.
    const QTextDocument *document() const { return piece ? piece->document() : body->textDocument(); }
    const RichTextDocument *rich() const { return piece ? piece.get() : body->richText(); }
};

// The result owns the document, so a caller has to keep it for as long as it uses pointers from
// document() or rich().
LaidOut layOut(MessageContentBuilder &b, const QString &text, const BodyTheme &theme)
{
    LaidOut out;
    const MessageContent content = b.build(text, false, false);
    if (content.kind == MessageContent::Kind::Column) {
        // Takes only the first text piece and lays it out at the same 600 px as a whole body, so
        // the checks on positions hold for both branches.
        for (const ContentPiece &piece : content.pieces) {
            if (piece.kind == ContentPiece::Kind::Text) {
                out.piece = std::make_unique<RichTextDocument>();
                out.piece->setContent(piece.rich, theme.baseFont);
                out.piece->setTextWidth(600);
                break;
            }
        }
        return out;
    }
    out.body = std::make_unique<MessageBody>(content, theme);
    out.body->setWidth(600);
    return out;
}

// Emoji characters still in the text of a layout (shaped with the font).
QStringList emojiLeftAsText(const QTextDocument *doc)
{
    // Works by grapheme, so a joined family or a flag is one entry, not one for each code point.
    QStringList left;
    for (const QString &g : splitGraphemes(doc->toPlainText()))
        if (isEmojiGrapheme(g))
            left << g;
    return left;
}

} // namespace

class TestMessageBody : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void callCardHitAreas()
    {
        MessageContentBuilder b = builder(false);
        MessageBody body(b.build(QStringLiteral("ven a https://video.parlavox.net/sala"), false, false), {});
        body.setWidth(400);
        const auto live = body.liveParts();
        // The call card is part of the body's own painting and must not be reported as a live
        // part.
        QVERIFY(live.isEmpty());
        // The button is the first thing under the text and its gap.
        MessageBody::Hit hit;
        // Walks down at x = 100 in steps of 2 px and stops at the first hit, so the test doesn't
        // depend on the exact height of the text above the button.
        for (qreal y = 0; y < body.size().height() && hit.kind == MessageBody::Hit::Kind::None; y += 2)
            hit = body.hitTest(QPointF(100, y));
        QCOMPARE(hit.kind, MessageBody::Hit::Kind::OpenConference);
        QCOMPARE(hit.address, QStringLiteral("https://video.parlavox.net/sala"));
        bool copied = false;
        // Looks for the copy area 24 px in from the right edge over the whole height. Once it is
        // found, the flag stays true and no further hit tests are made.
        for (qreal y = 0; y < body.size().height(); y += 2)
            copied = copied || body.hitTest(QPointF(body.size().width() - 24, y)).kind == MessageBody::Hit::Kind::CopyLink;
        QVERIFY(copied);
    }

    void livePartsReserveTheirBoxes()
    {
        MessageContentBuilder b = builder(false);
        MessageBody body(b.build(QStringLiteral("mira https://media.parlavox.net/a.png y https://www.parlavox.net/audio/v.webm"),
                                 false, false), {});
        body.setWidth(500);
        // The picture and the voice message are listed in text order, and their boxes of 300 x 200
        // and 320 x 64 are there before anything is loaded.
        QCOMPARE(body.liveParts().size(), 2);
        QCOMPARE(body.liveParts().at(0).rect.size(), QSizeF(300, 200));
        QCOMPARE(body.liveParts().at(1).rect.size(), QSizeF(320, 64));
        QVERIFY(body.liveParts().at(1).piece.isAudio);
        const QPointF inside = body.liveParts().at(0).rect.center();
        QCOMPARE(body.hitTest(inside).kind, MessageBody::Hit::Kind::LivePart);
        // part is the index into liveParts(), so a hit leads back to the piece it belongs to.
        QCOMPARE(body.hitTest(inside).part, 0);
        // A hidden preview card takes no room.
        MessageBody card(b.build(QStringLiteral("ve ejemplo.com"), false, false), {});
        card.setWidth(400);
        const qreal loading = card.size().height();
        // Sets part 0 to height 0. The body must shrink by exactly the loading height it had
        // reserved, so the text around the card keeps its room.
        card.setLivePartHeight(0, 0);
        QCOMPARE(card.size().height(), loading - BodyMetrics::PreviewLoadingHeight);
    }

    void markdownLinksAreInertButRichLinksOpen()
    {
        MessageContentBuilder b = builder(false);
        MessageBody md(b.build(QStringLiteral("**mira** https://ejemplo.com"), false, false), {});
        md.setWidth(400);
        // Sweeps the middle of the body in steps of 3 px, since the place of the link in the line
        // is not known. No point on the way may react.
        for (qreal x = 0; x < md.size().width(); x += 3)
            QCOMPARE(md.hitTest(QPointF(x, md.size().height() / 2)).kind, MessageBody::Hit::Kind::None);
        MessageBody rich(b.build(QStringLiteral("https://ejemplo.com"), false, false), {});
        rich.setWidth(400);
        // The same address without markup is a rich body, where a point inside the first line must
        // give the address to open.
        QCOMPARE(rich.hitTest(QPointF(10, 10)).address, QStringLiteral("https://ejemplo.com"));
    }

    // A markdown body reads like a plain one: the same font at the same size
    // (text scale included), and shortcodes in its text placed the same way;
    // code keeps them as typed.
    void markdownBodyMatchesAPlainBody_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("own");
        QTest::newRow("1.0") << 1.0 << false;
        QTest::newRow("1.3 own") << 1.3 << true;
        QTest::newRow("0.8") << 0.8 << false;
    }
    void markdownBodyMatchesAPlainBody()
    {
        QFETCH(double, scale);
        QFETCH(bool, own);
        MessageContentBuilder b = builder(true);
        QStringList asked;
        EmojiImages images(EmojiImages::Bases{}, nullptr);
        // Notes each requested token and then builds the real image, so the test can count both
        // the requests and the objects in the document.
        b.rich.shortcodeImage = [&](const QString &token, double size, const QColor &colour) {
            asked << token;
            return images.buildShortcodeImage(token, size, colour);
        };
        BodyTheme theme;
        theme.own = own;
        theme.textScale = scale;
        theme.baseFont = QFont(QStringLiteral("DejaVu Sans"));
        // The base font has to carry the scale already: 15 px at 1.3 is 19.5 and rounds to 20, and
        // at 0.8 it is 12. The check on the markdown font further down repeats this sum.
        theme.baseFont.setPixelSize(int(std::lround(15 * scale)));
        MessageBody plain(b.build(QStringLiteral("hola :smile: amigos"), own, false), theme);
        QCOMPARE(plain.content().kind, MessageContent::Kind::Rich);
        QCOMPARE(asked, QStringList{QStringLiteral(":smile:")});
        // Cleared so that the next comparison counts only the requests of the markdown body.
        asked.clear();
        MessageBody md(b.build(QStringLiteral("hola :smile: **amigos** `:wink:`\n\n```\n:wink:\n```"), own, false), theme);
        QCOMPARE(md.content().kind, MessageContent::Kind::Markdown);
        // One request is right although the text holds three shortcodes: the two :wink: tokens are
        // in an inline code span and a code block.
        QCOMPARE(asked, QStringList{QStringLiteral(":smile:")});
        QCOMPARE(emojiObjects(md.textDocument()), 1);
        QCOMPARE(emojiObjects(plain.textDocument()), 1);
        const QFont p = fontAt(plain.textDocument(), QStringLiteral("hola"));
        const QFont m = fontAt(md.textDocument(), QStringLiteral("hola"));
        QCOMPARE(m.pixelSize(), int(std::lround(15 * scale)));
        QCOMPARE(m.pixelSize(), p.pixelSize());
        QCOMPARE(m.family(), p.family());
        QCOMPARE(m.weight(), p.weight());
        QCOMPARE(QFontMetricsF(m).height(), QFontMetricsF(p).height());
    }


    // Every emoji character of a body is an inline picture of a fixed size,
    // whichever branch lays it out; the layout still gives back the text.
    void emojiCharactersArePictures_data()
    {
        // text is what was typed and visible is what is left without codes and markup. pictures
        // counts the emoji drawn as images, and typed lists those that stay characters.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("visible");
        QTest::addColumn<int>("pictures");
        QTest::addColumn<QStringList>("typed"); // emoji characters left to the font
        // Seven code points, four people and three joiners, that must come out as one picture.
        const QString family = QStringLiteral("👨‍👩‍👧‍👦");
        QTest::newRow("plain") << QStringLiteral("hola 😀 amigos") << QStringLiteral("hola 😀 amigos") << 1 << QStringList();
        QTest::newRow("joined family") << QStringLiteral("familia ") + family << QStringLiteral("familia ") + family << 1 << QStringList();
        QTest::newRow("skin tone") << QStringLiteral("vale 👍🏽") << QStringLiteral("vale 👍🏽") << 1 << QStringList();
        QTest::newRow("heart with selector") << QStringLiteral("te quiero ❤️") << QStringLiteral("te quiero ❤️") << 1 << QStringList();
        // A flag is a pair of regional indicator letters, so four code points make two pictures
        // here.
        QTest::newRow("flag") << QStringLiteral("desde 🇪🇸 y 🇯🇵") << QStringLiteral("desde 🇪🇸 y 🇯🇵") << 2 << QStringList();
        // A keycap starts with an ordinary digit or sign, so it can be recognised only by looking
        // at the whole cluster.
        QTest::newRow("keycap") << QStringLiteral("paso 1️⃣ y #️⃣") << QStringLiteral("paso 1️⃣ y #️⃣") << 2 << QStringList();
        QTest::newRow("subdivision flag") << QStringLiteral("🏴󠁧󠁢󠁳󠁣󠁴󠁿 arriba") << QStringLiteral("🏴󠁧󠁢󠁳󠁣󠁴󠁿 arriba") << 1 << QStringList();
        QTest::newRow("inside bold") << QStringLiteral("\x02negrita 🎉👩🏿‍🚀\x02 fin") << QStringLiteral("negrita 🎉👩🏿‍🚀 fin") << 2 << QStringList();
        QTest::newRow("inside colour") << QStringLiteral("\x03" "04rojo 🔥🧑‍🤝‍🧑") << QStringLiteral("rojo 🔥🧑‍🤝‍🧑") << 2 << QStringList();
        QTest::newRow("beside a link") << QStringLiteral("mira https://ejemplo.org 🙌🏻") << QStringLiteral("mira https://ejemplo.org 🙌🏻") << 1 << QStringList();
        QTest::newRow("markdown") << QStringLiteral("**hola** ❤️‍🔥 y 🇦🇷") << QStringLiteral("hola ❤️‍🔥 y 🇦🇷") << 2 << QStringList();
        // Without a selector these signs are text by default. They get no picture and do not count
        // as emoji left behind either.
        QTest::newRow("text presentation stays text") << QStringLiteral("mira https://ejemplo.org ☺ ✌")
                                                      << QStringLiteral("mira https://ejemplo.org ☺ ✌") << 0 << QStringList();
        // No table and no font has it: its characters stay as typed.
        QTest::newRow("unknown falls back") << QStringLiteral("nuevo \U0001FAEF\uFE0F") << QStringLiteral("nuevo \U0001FAEF\uFE0F") << 0
                                            << QStringList{QStringLiteral("\U0001FAEF\uFE0F")};
    }
    void emojiCharactersArePictures()
    {
        QFETCH(QString, text);
        QFETCH(QString, visible);
        QFETCH(int, pictures);
        QFETCH(QStringList, typed);
        // The expected picture counts depend on this font, so a machine without it skips the row
        // instead of failing it.
        if (!QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji")))
            QSKIP("The colour emoji font is not installed");
        MessageContentBuilder b = builder(true);
        EmojiImages images(EmojiImages::Bases{}, nullptr);
        b.rich.shortcodeImage = [&](const QString &token, double size, const QColor &colour) {
            return images.buildShortcodeImage(token, size, colour);
        };
        BodyTheme theme;
        theme.baseFont = QFont(QStringLiteral("DejaVu Sans"));
        theme.baseFont.setPixelSize(15);
        // Has to stay alive to the end of the slot, because doc and rich point into it.
        const LaidOut laid = layOut(b, text, theme);
        const QTextDocument *doc = laid.document();
        QVERIFY(doc);
        const RichTextDocument *rich = laid.rich();
        QVERIFY(rich);
        // Emoji characters a text run holds are blanks in it, their pictures
        // painted over them; the rest are inline objects.
        const QList<RichTextDocument::RunPicture> inRun = rich->runPictures();
        // Characters that got a picture must be gone from the laid out text, so only the ones
        // named in typed may remain.
        QCOMPARE(emojiLeftAsText(doc), typed);
        // A picture is either an inline object or painted over a blank in a text run. Which way is
        // used may vary, so only the sum is checked.
        QCOMPARE(emojiObjects(doc) + int(inRun.size()), pictures);
        // Blanks and object characters have to turn back into the emoji that were typed, though
        // the document itself no longer holds them.
        QCOMPARE(rich->originalText().trimmed(), visible);
        // A character's picture is a square as tall as its line's font, on the baseline.
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                if (!f.hasProperty(RichTextDocument::kEmojiBoxProperty))
                    continue;
                // Measured with the fragment's own font, so the box follows the text it stands in
                // and not the body's base font.
                QCOMPARE(f.doubleProperty(RichTextDocument::kEmojiBoxProperty), qreal(QFontMetrics(f.font()).height()));
                QCOMPARE(f.verticalAlignment(), QTextCharFormat::AlignBaseline);
            }
        }
        const qreal side = QFontMetrics(theme.baseFont).height();
        for (const RichTextDocument::RunPicture &picture : inRun) {
            QVERIFY(visible.contains(picture.text));
            QCOMPARE(picture.rect.width(), picture.rect.height());
            // A picture inside a run may be a little smaller than the line: with a font height of
            // 20 px, a side from 16 to 20 passes.
            QVERIFY2(picture.rect.width() >= side * 0.8 && picture.rect.width() <= side, qPrintable(picture.text));
            // 600 is the width that layOut() sets, so no picture may stick out of the line.
            QVERIFY(picture.rect.left() >= 0 && picture.rect.right() <= 600);
        }
        // Laid out again, the same characters take the pictures already made.
        const int made = EmojiPictures::shared().count();
        const LaidOut again = layOut(b, text, theme);
        QCOMPARE(EmojiPictures::shared().count(), made);
    }

    void dataPicturesAreBounded_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("broken");
        QTest::newRow("small png") << testPng(QSize(40, 30), Qt::blue) << false;
        // Only the size in the header is huge. At 4 bytes a pixel, 30000 x 30000 would need 3.6
        // GB, so the picture has to be refused without being decoded.
        QTest::newRow("30000x30000 header") << pngClaimingSize(30000, 30000) << true;
        QTest::newRow("not an image") << QByteArray("hola") << true;
    }
    void dataPicturesAreBounded()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, broken);
        // A null image is how the decoder refuses its input, both for a size that is too large and
        // for bytes that are no picture.
        QCOMPARE(decodeBoundedImage(bytes, 600).isNull(), broken);
        MessageContentBuilder b = builder(false);
        MessageBody body(b.build("[Imagen] data:image/png;base64," + QString::fromLatin1(bytes.toBase64()), false, false), {});
        body.setWidth(400);
        // A broken picture makes the body exactly 88 px high. Comparing the result with broken
        // checks both directions, so the good 40 x 30 picture must give another height.
        QCOMPARE(body.size().height() == 80.0 + 8, broken);
    }

    void snapshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void snapshots()
    {
        QFETCH(bool, dark);
        MessageContentBuilder b = builder(dark);
        EmojiImages images(EmojiImages::Bases{}, nullptr);
        b.rich.shortcodeImage = [&images](const QString &token, double size, const QColor &colour) {
            return images.buildShortcodeImage(token, size, colour);
        };
        BodyTheme theme;
        theme.primary = dark ? QColor::fromRgba(0xFF90CAF9) : QColor::fromRgba(0xFF1565C0);
        theme.surface = dark ? QColor::fromRgba(0xFF1E1E1E) : QColor::fromRgba(0xFFFFFFFF);
        theme.textSecondary = dark ? QColor::fromRgba(0xFFB0B0B0) : QColor::fromRgba(0xFF5F6368);
        BodyStack stack(b.theme.background, QColor::fromRgba(0xFF1976D2));
        auto add = [&](const QString &text, bool own) {
            // Works on a copy, so the own flag of one row doesn't carry over to the next.
            BodyTheme t = theme;
            t.own = own;
            stack.add(std::make_unique<MessageBody>(b.build(text, own, false), t), own);
        };
        add(QStringLiteral("# Título\nUn **párrafo** con `código` y un [enlace](https://x.es).\n\n> una cita\n\n"
                           "```python\ndef hola(nombre):\n\treturn f\"hola {nombre}\"  # saludo\n```\n- uno\n- dos"),
            false);
        add(QStringLiteral("## Mío\ntexto *propio* y `ls -l`"), true);
        // The same line plain and with markdown: one font, one emoji.
        add(QStringLiteral("texto llano :smile: con emoji"), false);
        add(QStringLiteral("texto **marcado** :smile: con emoji"), false);
        add(QStringLiteral("entra: https://video.parlavox.net/sala-abierta ya"), false);
        add(QStringLiteral("mira https://media.parlavox.net/foto.png y https://www.parlavox.net/audio/nota.webm"), false);
        add(QStringLiteral("una web: ejemplo.com"), false);
        add("[Imagen] data:image/png;base64," + QString::fromLatin1(testPng(QSize(160, 90), QColor(0xFF, 0x98, 0x00)).toBase64())
                + " foto de hoy",
            false);
        // The @ sign is not in the base64 alphabet, so this row covers a picture that can't be
        // decoded, here inside an own bubble.
        add(QStringLiteral("[Imagen] data:image/png;base64,@@@ rota"), true);
        // The slot checks only that saving worked and compares no pixels. The theme is part of the
        // name, so the second run doesn't overwrite the first picture.
        QVERIFY(saveWidgetPng(&stack, QStringLiteral("message_bodies_%1.png").arg(dark ? "dark" : "light")));
    }
};

// BodyStack is a QWidget and needs a QApplication, which this macro creates when the widgets
// module is in use.
QTEST_MAIN(TestMessageBody)
#include "test_message_body.moc"
