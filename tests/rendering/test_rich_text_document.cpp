#include "rendering/RichTextDocument.h"

#include "emoji/EmojiImage.h"

#include <QtTest>

#include <QDesktopServices>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>

namespace {

const QColor kThemeText = QColor::fromRgba(0xFF202020);

RichTextBuilder builder()
{
    RichTextBuilder b;
    b.settings.textPrimary = kThemeText;
    return b;
}

// Layout position of one character of the first block (document coordinates).
QPointF pointOf(const QTextDocument *doc, int position)
{
    const QTextBlock block = doc->findBlock(position);
    const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
    const qreal x = line.cursorToX(position - block.position());
    return block.layout()->position() + QPointF(x + 1, line.y() + line.height() / 2);
}

std::shared_ptr<EmojiImage> assetImage(const QString &asset, double size)
{
    EmojiImageStep step;
    step.kind = EmojiImageStep::Kind::Asset;
    step.source = asset;
    step.size = size;
    return std::make_shared<EmojiImage>(std::vector<EmojiImageStep>{step}, QStringLiteral("?"), size,
                                        QColor(Qt::black), nullptr);
}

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
        doc.setTextWidth(2000);
        // The closing line feed draws nothing: one block, the text as written.
        QCOMPARE(doc.document()->blockCount(), 1);
        QCOMPARE(doc.document()->toPlainText(), QStringLiteral("visita ejemplo.es ahora"));
        QVERIFY(!doc.isSelectable());

        QCOMPARE(doc.linkAt(pointOf(doc.document(), 9)), QStringLiteral("https://ejemplo.es"));
        QVERIFY(doc.linkAt(pointOf(doc.document(), 2)).isEmpty());

        QTextCursor cursor(doc.document());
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
            placed.image = assetImage(asset, size + 2);
            return placed;
        };
        b.fields.renderEmojiSize = 30;
        RichTextDocument doc;
        doc.setContent(b.buildRichText(QStringLiteral("a :llorando: b"), false, false));
        doc.setTextWidth(2000);
        QCOMPARE(doc.images().size(), std::size_t(1));
        QCOMPARE(doc.images().front()->state(), EmojiImage::State::Image);
        QCOMPARE(doc.document()->toPlainText(), QStringLiteral("a ") + QChar::ObjectReplacementCharacter
                                                    + QStringLiteral(" b"));
        QVERIFY(doc.size().height() >= 32);

        QImage canvas(doc.size().toSize() + QSize(4, 4), QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        {
            QPainter painter(&canvas);
            doc.paint(painter, QPointF(0, 0));
        }
        // Something is painted inside the image's box.
        const QPointF centre = pointOf(doc.document(), 2) + QPointF(15, 0);
        int painted = 0;
        for (int dx = -8; dx <= 8; ++dx) {
            for (int dy = -8; dy <= 8; ++dy) {
                if (qAlpha(canvas.pixel((centre + QPointF(dx, dy)).toPoint())) > 0)
                    ++painted;
            }
        }
        QVERIFY(painted > 0);
    }

    void imageProgressRepaints()
    {
        RichTextBuilder b = builder();
        std::shared_ptr<EmojiImage> image = assetImage(QStringLiteral("assets/avatars/avatar_llorando.png"), 20);
        b.shortcodeImage = [&](const QString &, double, const QColor &) {
            EmojiInline placed;
            placed.image = image;
            return placed;
        };
        RichTextDocument doc;
        doc.setContent(b.buildRichText(QStringLiteral(":x:"), false, false));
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
        QCOMPARE(inlines, 2);
        QVERIFY(rich.root.plainText().contains(QStringLiteral(":nadadenada:")));

        RichTextDocument doc;
        doc.setContent(rich);
        doc.setTextWidth(2000);
        QCOMPARE(doc.images().size(), std::size_t(2));
        for (const auto &image : doc.images()) {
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
        for (const char *scheme : {"http", "https", "file", "ftp"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
        openMessageLink(address);
        for (const char *scheme : {"http", "https", "file", "ftp"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        QCOMPARE(catcher.opened.size(), opened ? 1 : 0);
        if (opened)
            QCOMPARE(catcher.opened.first(), QUrl(address));
    }
};

QTEST_MAIN(TestRichTextDocument)
#include "test_rich_text_document.moc"
