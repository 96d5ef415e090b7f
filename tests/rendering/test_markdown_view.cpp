/*
 * Checks the text document that MarkdownMessageView builds from a message. A test makes a view
 * from a text and the shared style, then reads character formats, plain text or object sizes back
 * from view.document(). Most lookups go through formatAt(), which finds a piece of text and
 * returns the format it is drawn with. Other people's links, images and HTML have to end as inert
 * content, without anchors or network requests.
 */
#include "rendering/MarkdownView.h"

#include "FakeHttpServer.h"

#include "emoji/EmojiImage.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QtTest>

namespace {

const QColor kPrimary = QColor::fromRgba(0xFF6750A4);

// The size of 15 is the base that the heading rows are measured against: 15 for a paragraph, 23,
// 20 and 17 for the three heading levels.
MarkdownStyle style(QColor base = Qt::white)
{
    MarkdownStyle s;
    s.base = base;
    s.size = 15;
    s.dark = true;
    s.primary = kPrimary;
    return s;
}

// The char format at the first occurrence of `needle`.
QTextCharFormat formatAt(const QTextDocument *doc, const QString &needle)
{
    // Looks inside single fragments first. A needle that runs across a change of format is in no
    // single fragment and is left to find() below.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (it.fragment().text().contains(needle))
                return it.fragment().charFormat();
        }
    }
    const QTextCursor found = doc->find(needle);
    if (!found.isNull()) {
        QTextCursor c(found);
        // charFormat() describes the character before the cursor, so the cursor has to stand one
        // past the start of the match. At the start it would report the text in front.
        c.setPosition(found.selectionStart() + 1);
        return c.charFormat();
    }
    // No match gives an empty format, in which no property is set.
    return {};
}

} // namespace

class TestMarkdownView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void headings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("px");   // pixels, as a plain body sizes its text
        QTest::newRow("h1") << "# uno" << 23;
        QTest::newRow("h2") << "## uno" << 20;
        QTest::newRow("h3") << "### uno" << 17;
        QTest::newRow("paragraph") << "**uno**" << 15;
    }
    void headings()
    {
        QFETCH(QString, text);
        QFETCH(int, px);
        MarkdownMessageView view(text, style());
        const QTextCharFormat f = formatAt(view.document(), QStringLiteral("uno"));
        // The pixel size is read as a raw property, and the next check makes sure no point size is
        // set beside it.
        QCOMPARE(f.property(QTextFormat::FontPixelSize).toInt(), px);
        QVERIFY(!f.hasProperty(QTextFormat::FontPointSize));
        // Holds for the paragraph row too, because its text is marked as strong.
        QCOMPARE(f.fontWeight(), 700);
    }

    void ownTextIsWhiteAndQuotesItalicPrimary()
    {
        MarkdownMessageView view(QStringLiteral("hola *tú*\n\n> cita"), style(Qt::white));
        QCOMPARE(formatAt(view.document(), QStringLiteral("hola")).foreground().color(), QColor(Qt::white));
        QVERIFY(formatAt(view.document(), QStringLiteral("tú")).fontItalic());
        // Quoted text replaces the base colour with the primary one, while the paragraph above
        // keeps the base.
        const QTextCharFormat quote = formatAt(view.document(), QStringLiteral("cita"));
        QVERIFY(quote.fontItalic());
        QCOMPARE(quote.foreground().color(), kPrimary);
    }

    // A link keeps its look, underlined and in the primary colour, but has no anchor or address in
    // its format, so the document offers nothing to open.
    void linksAreInert()
    {
        MarkdownMessageView view(QStringLiteral("ve a [sitio](https://ejemplo.com) o https://otro.com"), style());
        const QTextCharFormat link = formatAt(view.document(), QStringLiteral("sitio"));
        QVERIFY(link.fontUnderline());
        QCOMPARE(link.foreground().color(), kPrimary);
        QVERIFY(!link.isAnchor());
        QVERIFY(link.anchorHref().isEmpty());
        const QTextCharFormat autolink = formatAt(view.document(), QStringLiteral("otro.com"));
        QVERIFY(!autolink.isAnchor());
    }

    void codeBlocksAreHighlightedBoxes()
    {
        MarkdownMessageView view(QStringLiteral("mira:\n\n```python\ndef f():\n\treturn 1\n```\n\nusa `ls -l` ya"), style());
        QTextDocument *doc = view.document();
        // The tab in the source has to show as eight spaces.
        QVERIFY(doc->toPlainText().contains(QStringLiteral("        return 1")));
        const QTextCharFormat keyword = formatAt(doc, QStringLiteral("def"));
        QCOMPARE(keyword.property(kCodeLanguageProperty).toString(), QStringLiteral("python"));
        QCOMPARE(keyword.foreground().color(), QColor::fromRgba(0xFF8BE9FD));
        // Inline code is one object in the line, its box 8 px clear above and below.
        const QTextCharFormat inlineCode = formatAt(doc, QString(QChar::ObjectReplacementCharacter));
        QCOMPARE(inlineCode.objectType(), kInlineCodeObjectType);
        // The document's text holds one U+FFFC where the code stands, and the typed characters
        // live in this property.
        QCOMPARE(inlineCode.property(kInlineCodeTextProperty).toString(), QStringLiteral("ls -l"));
        QVERIFY(doc->toPlainText().contains(QStringLiteral("usa \uFFFC ya")));
        // Asks the handler registered for the object type, which is what the layout asks for the
        // room to reserve. The 16 in the sum is the 8 px above plus the 8 px below.
        const QSizeF box = doc->documentLayout()->handlerForObject(kInlineCodeObjectType)
                               ->intrinsicSize(doc, 0, inlineCode);
        QVERIFY(box.height() >= 12 + 24 + 16);
    }

    void fenceLanguages_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("language");
        QTest::newRow("c is not offered") << "```c\nint x;\n```" << "plaintext";
        QTest::newRow("no language") << "```\nint x;\n```" << "plaintext";
        QTest::newRow("indented, fenced by the builder") << "```\n  int x;\n```" << "plaintext";
        QTest::newRow("alias") << "```yml\nint x: 1\n```" << "yaml";
    }
    void fenceLanguages()
    {
        QFETCH(QString, text);
        MarkdownMessageView view(text, style());
        const QTextCharFormat f = formatAt(view.document(), QStringLiteral("int"));
        QTEST(f.property(kCodeLanguageProperty).toString(), "language");
        // Plain text has one colour throughout, so its colour can be checked. The yaml row tests
        // only that the alias was resolved.
        if (f.property(kCodeLanguageProperty).toString() == QLatin1String("plaintext"))
            QCOMPARE(f.foreground().color(), QColor::fromRgba(0xFFF8F8F2));
    }

    // Shortcodes and emoticons of every text run are placed as in a plain
    // body, whatever markup holds them; code and links keep what was typed.
    void shortcodesInTextRuns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("placed");
        QTest::addColumn<QString>("shown");   // the document's text, U+FFFC per image
        QTest::newRow("emphasis and strong") << "*hola :smile:* y **:wink:** fin" << QStringList{":smile:", ":wink:"}
                                             << "hola \uFFFC y \uFFFC fin";
        // The emoticon is requested under its shortcode, so :) reaches the callback as :smile:.
        QTest::newRow("emoticon in a quote") << "> vale :)" << QStringList{":smile:"} << "vale \uFFFC";
        QTest::newRow("table cell") << "| a |\n|---|\n| :smile: |" << QStringList{":smile:"} << "";
        QTest::newRow("heading and list") << "# :smile: sí\n- uno :wink:" << QStringList{":smile:", ":wink:"} << "";
        QTest::newRow("code span and block") << "`:smile:` y\n\n```\n:wink: :)\n```" << QStringList() << "";
        // Neither the :b: inside the address nor the shortcode used as a link label may be asked
        // for.
        QTest::newRow("addresses") << "**mira** https://ejemplo.com/a:b:c y [:smile:](https://x.es)" << QStringList()
                                   << "mira https://ejemplo.com/a:b:c y :smile:";
    }
    void shortcodesInTextRuns()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, placed);
        QFETCH(QString, shown);
        MarkdownStyle s = style();
        QStringList asked;
        s.emojiSize = 32;
        // Records the tokens in the order they are asked for. The list is captured by reference
        // and is declared before the view, so it outlives it.
        s.shortcodeImage = [&asked](const QString &token, double size, const QColor &colour) {
            asked << token;
            EmojiInline in;
            // The test looks only at tokens and at the document's text, so the asset named here
            // doesn't have to exist.
            in.image = std::make_shared<EmojiImage>(
                std::vector<EmojiImageStep>{{EmojiImageStep::Kind::Asset, QStringLiteral("assets/no.png"), size, 0}}, token,
                15, colour, nullptr);
            return in;
        };
        MarkdownMessageView view(text, s);
        QCOMPARE(asked, placed);
        // An empty column means that the row checks just the requested tokens.
        if (!shown.isEmpty())
            QCOMPARE(view.document()->toPlainText(), shown);
        // Without a picture the shortcode shows as text in the body's colour.
        s.shortcodeImage = {};
        MarkdownMessageView bare(QStringLiteral("**hola** :smile:"), s);
        QCOMPARE(bare.document()->toPlainText(), QStringLiteral("hola :smile:"));
    }

    void othersHtmlAndImagesStayText()
    {
        // A local server makes an attempt to load a picture visible as a counted request. The same
        // address fills all three places of the text.
        FakeHttpServer server;
        QVERIFY(server.listen());
        const QString img = server.url(QStringLiteral("/a.png")).toString();
        const QString text = QStringLiteral("**ojo** <img src=\"%1\"> y ![gato](%1)\n\n<div><img src=\"%1\"></div>").arg(img);
        MarkdownMessageView view(text, style());
        // Laying out and painting are part of the test, because a text document loads its images
        // only when it needs their size or pixels.
        view.document()->setTextWidth(400);
        QImage canvas(400, 300, QImage::Format_ARGB32);
        QPainter painter(&canvas);
        view.document()->drawContents(&painter);
        painter.end();
        // Network traffic needs a running event loop, so this gives a started request time to
        // arrive before the count is read.
        QTest::qWait(200);
        QCOMPARE(server.requests().size(), 0);
        const QString shown = view.document()->toPlainText();
        // Raw HTML stays visible as typed, while a Markdown image leaves only its alternative
        // text, gato.
        QVERIFY(shown.contains(QStringLiteral("<img src=")));
        QVERIFY(shown.contains(QStringLiteral("gato")));
        QVERIFY(!shown.contains(QStringLiteral("![gato]")));
    }
};

// Fonts, layout and painting need a GUI application object, so the guiless main would not do here.
QTEST_MAIN(TestMarkdownView)
#include "test_markdown_view.moc"
