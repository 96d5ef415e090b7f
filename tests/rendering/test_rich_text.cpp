/*
 * These tests cover the text layer below message bodies: finding links, splitting text into
 * graphemes, repairing surrogates, and building the tree of RichSpan that is drawn. Most builder
 * tests go through Fixture, whose image callback records its calls, so a test can check both the
 * spans and what was asked of the image side. Helpers walk the finished tree and flatten it to
 * leaves or to one string, passing inherited style down as drawing would. The letter colour tests
 * depend on a running index kept in the builder's fields, so the order of builds matters there.
 */
#include "rendering/Graphemes.h"
#include "rendering/Links.h"
#include "rendering/RichText.h"

#include "emoji/EmojiImage.h"

#include <QtTest>

namespace {

// The theme colour is set apart from the white used for one's own messages, so a span that picks
// the wrong one of the two fails a comparison.
const QColor kThemeText = QColor::fromRgba(0xFFDDDDDD);
const QColor kWhite = QColor::fromRgba(0xFFFFFFFF);
const QColor kRobot = QColor::fromRgba(0xFF8B6914);
const QColor kLink = QColor::fromRgba(0xFF2196F3);
const QColor kOwnLink = QColor::fromRgba(0xFF40C4FF);

// One recorded request for a shortcode image, with the values as the builder passed them.
struct ImageCall {
    QString token;
    double size;
    QColor colour;
};

// A builder whose shortcode images are recorded; known tokens get an image.
struct Fixture {
    RichTextBuilder builder;
    QList<ImageCall> calls;

    Fixture()
    {
        builder.settings.textPrimary = kThemeText;
        builder.settings.messageEmojiSize = 40;
        // The callback captures this, so a Fixture must stay where it was made: a copy would go on
        // recording into the first one's list.
        builder.shortcodeImage = [this](const QString &token, double size, const QColor &colour) {
            calls.append({token, size, colour});
            EmojiInline placed;
            // This token stands for a shortcode without an image. It comes back as text with its
            // own size and colour, which exercises the fallback path of the builder.
            if (token == QLatin1String(":nada:")) {
                placed.text = token;
                placed.fontSize = 15;
                placed.colour = colour;
                return placed;
            }
            // The image has no steps, so nothing is there to be loaded; a non-null pointer is
            // enough for the span to count as an image.
            placed.image = std::make_shared<EmojiImage>(std::vector<EmojiImageStep>{}, token, size, colour, nullptr);
            return placed;
        };
    }

    void letters(QList<QColor> colours)
    {
        builder.fields.letterColoursOn = true;
        builder.fields.letterColours = std::move(colours);
        // Starting at zero makes the first letter take the first colour. Builds made after this
        // call keep counting until it is called again.
        builder.fields.letterColourIndex = 0;
    }
};

// The leaf texts of a span with their colours, in drawing order.
void leaves(const RichSpan &span, std::optional<QColor> inherited, QList<QPair<QString, QColor>> &out)
{
    // A span's own colour wins over the one handed down, and an unset one lets the parent's
    // through, so each leaf gets the colour it would be drawn in.
    const std::optional<QColor> colour = span.style.colour ? span.style.colour : inherited;
    if (span.isInline()) {
        // Images are listed with an invalid colour, since no text colour applies to them.
        out.append({QStringLiteral("<img>"), QColor()});
        return;
    }
    // A span can hold both text and children; its own text comes first. Without a colour anywhere
    // above it the leaf gets an invalid QColor.
    if (!span.text.isEmpty())
        out.append({span.text, colour.value_or(QColor())});
    for (const RichSpan &child : span.children)
        leaves(child, colour, out);
}

QList<QPair<QString, QColor>> leavesOf(const RichText &text)
{
    QList<QPair<QString, QColor>> out;
    leaves(text.root, std::nullopt, out);
    return out;
}

// Builds a string from raw UTF-16 units, so that a test can write lone surrogates, which a string
// literal can't hold. The cast relies on QChar being a single 16-bit unit like char16_t.
QString units(std::initializer_list<char16_t> codes)
{
    return QString(reinterpret_cast<const QChar *>(codes.begin()), qsizetype(codes.size()));
}

// The drawn leaves joined with '|': "<img>" for an image, else the text with
// "*" bold, "/" italic, "_" underline, a colour other than the theme text as
// #aarrggbb, and "@address" for a link.
struct Effective {
    // The defaults describe plain text, so a leaf that no span has styled gets no marks at all.
    QColor colour = kThemeText;
    int weight = 400;
    bool italic = false;
    bool underline = false;
};
// The style is passed by value: each child starts from its parent's state, and what it changes
// doesn't reach its siblings.
void describeInto(const RichSpan &span, Effective e, QStringList &out)
{
    // A size of zero or less hides the closing line feed, so the expected strings needn't mention
    // it. The return also skips any children of such a span.
    if (span.style.fontSize && *span.style.fontSize <= 0)
        return; // the closing line feed
    if (span.style.colour)
        e.colour = *span.style.colour;
    if (span.style.weight)
        e.weight = *span.style.weight;
    if (span.style.italic)
        e.italic = *span.style.italic;
    // An explicit underline replaces the inherited one, even when it is false, whereas
    // strike-through alone can add to it but not take it away. The mark further down is held back
    // on a leaf whose own style is struck through.
    if (span.style.underline)
        e.underline = *span.style.underline || span.style.lineThrough.value_or(false);
    else if (span.style.lineThrough)
        e.underline = e.underline || *span.style.lineThrough;
    if (span.isInline()) {
        out << QStringLiteral("<img>");
        return;
    }
    if (!span.text.isEmpty()) {
        QString leaf = span.text;
        if (e.weight >= 700)
            leaf += u'*';
        if (e.italic)
            leaf += u'/';
        // A link leaves this mark out because its own suffix already begins with an underscore;
        // otherwise it would show twice.
        if (e.underline && span.link.isEmpty() && !span.style.lineThrough.value_or(false))
            leaf += u'_';
        // The name includes alpha, so link blue reads as #ff2196f3 and palette red as #fffc0000 in
        // the rows that use this helper.
        if (e.colour != kThemeText)
            leaf += e.colour.name(QColor::HexArgb);
        if (!span.link.isEmpty())
            leaf += QStringLiteral("_@") + span.link;
        out << leaf;
    }
    for (const RichSpan &child : span.children)
        describeInto(child, e, out);
}
QString describeSpans(const RichSpan &root)
{
    QStringList out;
    describeInto(root, {}, out);
    return out.join(u'|');
}

bool isClosingLineFeed(const RichSpan &span)
{
    // The sizes are optionals, and an unset one is not equal to 0.0, so a plain "\n" without
    // explicit zero sizes doesn't pass.
    return span.plainText() == QLatin1String("\n") && span.style.fontSize == 0.0 && span.style.lineHeight == 0.0;
}

} // namespace

class TestRichText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void linkCandidate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        // Without a scheme the last label has to be on the known list; with one, its form is what
        // counts. The next two rows show both sides with the same label.
        QTest::newRow("known label without scheme") << "ejemplo.es" << true;
        QTest::newRow("unknown label without scheme") << "ejemplo.test" << false;
        QTest::newRow("scheme allows any label") << "https://ejemplo.test" << true;
        QTest::newRow("scheme any case") << "HTTPS://ejemplo.test" << true;
        QTest::newRow("ftp scheme") << "ftp://archivos.lan" << true;
        // With a scheme the last label must be 2 to 24 letters without digits. The rows here and
        // below sit on both edges: 1 fails, 24 passes, 25 fails.
        QTest::newRow("one-letter label") << "https://ejemplo.x" << false;
        QTest::newRow("digit in label") << "https://ejemplo.m3" << false;
        QTest::newRow("24-letter label") << "https://a.abcdefghijklmnopqrstuvwx" << true;
        QTest::newRow("25-letter label") << "https://a.abcdefghijklmnopqrstuvwxy" << false;
        // A colon before the at sign means a password, and that refuses the whole text, while a
        // bare user name in front of the host is accepted.
        QTest::newRow("user and password refused") << "ana:clave@ejemplo.com" << false;
        QTest::newRow("user at host accepted") << "ana@ejemplo.com" << true;
        QTest::newRow("numeric host") << "192.168.1.1" << false;
        // A scheme doesn't help a numeric host, as its last label, "1", has no letters.
        QTest::newRow("numeric host with scheme") << "http://192.168.1.1/x" << false;
        QTest::newRow("www and path") << "WWW.Ejemplo.COM/ruta?x=1#a" << true;
        QTest::newRow("port") << "ejemplo.com:8080/x" << true;
        QTest::newRow("leading dot") << ".com" << false;
        QTest::newRow("trailing dot") << "ejemplo." << false;
        QTest::newRow("blank") << "   " << false;
        QTest::newRow("trimmed") << "  ejemplo.org " << true;
    }

    void linkCandidate()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(isLinkCandidate(text), expected);
    }

    void topLevelLabels_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("known");
        // The pieces are joined by the compiler, so each line but the last needs its trailing
        // space. Without it "store" and "shop" would merge into one label.
        const QString known = QStringLiteral(
            "com net org edu gov mil int io ai app dev sh me tv info biz co xyz online site blog tech store "
            "shop club live news wiki page link top icu cloud run chat social group team work works studio "
            "design media photo video audio music help click pro es us uk de fr it pt nl eu mx ar cl br ca "
            "jp cn ru ch se no fi pl cz gr tr au nz za in id kr tw hk sg ve ec uy py bo pe do cr pa hn is be "
            "at dk ie ro hu bg rs hr sk si lt lv ee lu ua il qa sa ae th vn ph my by kz");
        const QStringList labels = known.split(u' ');
        // The count catches a lost space or a dropped label, which would otherwise just mean fewer
        // rows. It has to be changed along with the list.
        QCOMPARE(labels.size(), 121);
        for (const QString &label : labels)
            QTest::newRow(qPrintable(label)) << label << true;
        // These are refused without a scheme. "online2" differs from the others in that its digit
        // makes it fail with a scheme too.
        for (const char *label : {"test", "local", "lan", "example", "gg", "ly", "to", "fm", "cc", "mobi",
                                  "online2", "museum"})
            QTest::newRow(label) << QString::fromLatin1(label) << false;
    }

    void topLevelLabels()
    {
        // Without a scheme only the known labels make a link, in any case;
        // with one every alphabetic label does.
        QFETCH(QString, label);
        QFETCH(bool, known);
        QCOMPARE(isLinkCandidate(QStringLiteral("ejemplo.") + label), known);
        QCOMPARE(isLinkCandidate(QStringLiteral("www.Ejemplo.") + label.toUpper() + QStringLiteral("/x")), known);
        // Works out the expected answer from the label itself, so the table needs no third column:
        // "museum" gives true and "online2" false.
        const bool alphabetic = !label.contains(QRegularExpression(QStringLiteral("[^a-z]")));
        QCOMPARE(isLinkCandidate(QStringLiteral("http://ejemplo.") + label), alphabetic);
        // The same rule is checked through the search in running text, so the two functions can't
        // drift apart unnoticed.
        QCOMPARE(findLinks(QStringLiteral("mira ejemplo.") + label + QStringLiteral(" ya")).size(), known ? 1 : 0);
    }

    void findLinksKeepsCandidates()
    {
        const QString text = QStringLiteral("mira ejemplo.es y hola.test y https://x.test/a?b=1 fin");
        const QList<TextLink> links = findLinks(text);
        QCOMPARE(links.size(), 2);
        // The end is exclusive: "mira " takes positions 0 to 4, the ten characters of the host 5
        // to 14, so the link is 5 to 15. "hola.test" is passed over because its label is unknown
        // and it has no scheme.
        QCOMPARE(links[0], (TextLink{5, 15, QStringLiteral("ejemplo.es")}));
        QCOMPARE(links[1].text, QStringLiteral("https://x.test/a?b=1"));
        // The offsets have to index the text that was passed in, because callers cut the pieces
        // around a link with them.
        QCOMPARE(text.mid(links[1].start, links[1].end - links[1].start), links[1].text);
        QVERIFY(findLinks(QStringLiteral("sin enlaces aquí")).isEmpty());
    }

    void linkAddress()
    {
        QCOMPARE(linkAddressOf(QStringLiteral("ejemplo.es")), QStringLiteral("https://ejemplo.es"));
        QCOMPARE(linkAddressOf(QStringLiteral("http://a.com")), QStringLiteral("http://a.com"));
        QCOMPARE(linkAddressOf(QStringLiteral("ftp://a.com")), QStringLiteral("ftp://a.com"));
        // The scheme test is case-sensitive, as written.
        QCOMPARE(linkAddressOf(QStringLiteral("HTTP://a.com")), QStringLiteral("https://HTTP://a.com"));
        QCOMPARE(linkAddressOf(QStringLiteral("www.a.com/x?y=1")), QStringLiteral("https://www.a.com/x?y=1"));
    }

    void graphemes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("ascii") << "abc" << QStringList{"a", "b", "c"};
        // A flag is two regional indicators, each a surrogate pair, so one grapheme here spans
        // four UTF-16 units.
        QTest::newRow("flag") << QStringLiteral("🇪🇸a") << QStringList{QStringLiteral("🇪🇸"), "a"};
        QTest::newRow("two flags") << QStringLiteral("🇪🇸🇲🇽") << QStringList{QStringLiteral("🇪🇸"), QStringLiteral("🇲🇽")};
        // Indicators are paired from the left, so with an odd number the last one stands alone and
        // isn't added to the flag before it.
        QTest::newRow("three indicators")
            << QStringLiteral("🇪🇸🇲") << QStringList{QStringLiteral("🇪🇸"), QStringLiteral("🇲")};
        QTest::newRow("skin tone") << QStringLiteral("👍🏽!") << QStringList{QStringLiteral("👍🏽"), "!"};
        QTest::newRow("combining accent") << QStringLiteral("e\u0301x") << QStringList{QStringLiteral("e\u0301"), "x"};
        QTest::newRow("variation selector") << QStringLiteral("❤️a") << QStringList{QStringLiteral("❤️"), "a"};
        // Three people held together by zero-width joiners must come out as one part; splitting at
        // the joiners would draw three separate faces.
        QTest::newRow("joined family")
            << QStringLiteral("👨‍👩‍👧b") << QStringList{QStringLiteral("👨‍👩‍👧"), "b"};
        QTest::newRow("keycap") << QStringLiteral("1\uFE0F\u20E3") << QStringList{QStringLiteral("1\uFE0F\u20E3")};
        // A joiner with nothing after it stays with the letter before it and doesn't make a part
        // of its own.
        QTest::newRow("trailing joiner") << QStringLiteral("a\u200D") << QStringList{QStringLiteral("a\u200D")};
        // Broken input must neither be dropped nor swallow the next letter: the lone half becomes
        // a part of its own.
        QTest::newRow("lone surrogate") << QString(QChar(0xD83D)) + u'a' << QStringList{QString(QChar(0xD83D)), "a"};
        QTest::newRow("empty") << QString() << QStringList();
    }

    void graphemes()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        const QStringList parts = splitGraphemes(text);
        QCOMPARE(parts, expected);
        // Whatever the split, joining the parts gives the text back unchanged, so no unit is lost
        // or repeated.
        QCOMPARE(parts.join(QString()), text);
    }

    void pairedSurrogates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Single halves of a surrogate pair and the replacement character. Each half without its
        // partner is replaced by one U+FFFD, so the length of the text doesn't change.
        const char16_t high = 0xD83D, low = 0xDE00, fffd = 0xFFFD;
        QTest::newRow("pair kept") << QStringLiteral("a😀b") << QStringLiteral("a😀b");
        QTest::newRow("lone high") << units({u'a', high, u'b'}) << units({u'a', fffd, u'b'});
        QTest::newRow("lone low") << units({low, u'b'}) << units({fffd, u'b'});
        QTest::newRow("high at the end") << units({u'a', high}) << units({u'a', fffd});
        QTest::newRow("reversed pair") << units({low, high}) << units({fffd, fffd});
        // The first high has another high after it and not a low, so it is replaced; the second
        // still finds its low and the pair survives.
        QTest::newRow("two highs then low") << units({high, high, low}) << units({fffd, high, low});
        QTest::newRow("empty") << QString() << QString();
    }

    void pairedSurrogates()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(withPairedSurrogates(text), expected);
    }

    void straySurrogateKeepsLinksAndEmoji()
    {
        // A lone low half in front of the text mustn't stop the link search or shift its offsets,
        // which are applied to the unrepaired string below.
        const QString text = QString(QChar(0xDC00)) + QStringLiteral(" mira ejemplo.es");
        const QList<TextLink> links = findLinks(text);
        QCOMPARE(links.size(), 1);
        QCOMPARE(text.mid(links[0].start, links[0].end - links[0].start), QStringLiteral("ejemplo.es"));

        Fixture f;
        const RichText rich = f.builder.buildRichText(QString(QChar(0xD83D)) + QStringLiteral(" :smile:"), false, false);
        QCOMPARE(f.calls.size(), 1);
        // The stray half is drawn as U+FFFD, and the shortcode after it is still recognised, as
        // the single recorded call shows.
        QCOMPARE(rich.root.children.at(0).text, units({0xFFFD, u' '}));
    }

    void controlCharactersRemoved()
    {
        // The literal holds a NUL, so its length comes from sizeof, less one for the terminator; a
        // plain conversion would stop before "g". It is split after some escapes to keep "a", "0"
        // and "f" from being read as hex digits.
        const char raw[] = "\x02" "a\x03" "04b\tc\nd\re\x7F\x1B" "f\x00g";
        // Tab, line feed and carriage return survive. The "04" stays too, since this function
        // takes out the characters alone and knows nothing of the colour digits that may follow
        // one.
        QCOMPARE(removeControlCharacters(QString::fromUtf8(raw, sizeof(raw) - 1)),
                 QString::fromUtf8("a04b\tc\nd\refg"));
    }

    void linkMode()
    {
        Fixture f;
        // A text in which a link is found takes the link path. The shortcode is there to show that
        // this path leaves emoji alone.
        const RichText rich = f.builder.buildRichText(QStringLiteral("visita ejemplo.es ahora :smile:"), false, false);
        QVERIFY(!rich.selectable);
        QCOMPARE(rich.root.style.colour, kThemeText);
        QCOMPARE(rich.root.style.fontSize, 15.0);
        QCOMPARE(rich.root.style.fontFeatures, QStringList{"liga"});

        const QList<RichSpan> &spans = rich.root.children;
        // The text before the link, the link, the text after it and the closing line feed.
        QCOMPARE(spans.size(), 4);
        QCOMPARE(spans[0].text, QStringLiteral("visita "));
        QCOMPARE(spans[0].style.colour, kThemeText);
        QCOMPARE(spans[1].text, QStringLiteral("ejemplo.es"));
        QCOMPARE(spans[1].link, QStringLiteral("https://ejemplo.es"));
        QCOMPARE(spans[1].style.colour, kLink);
        // The underline gets the link's colour explicitly, so it doesn't depend on the colour of
        // the text around it.
        QCOMPARE(spans[1].style.underline, true);
        QCOMPARE(spans[1].style.decorationColour, kLink);
        QVERIFY(spans[1].pointerCursor);
        // Link mode converts nothing: the shortcode stays text.
        QCOMPARE(spans[2].text, QStringLiteral(" ahora :smile:"));
        QVERIFY(isClosingLineFeed(spans[3]));
        QVERIFY(f.calls.isEmpty());
    }

    void colours_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("robot");
        QTest::addColumn<bool>("own");
        QTest::addColumn<QColor>("lineColour");
        QTest::addColumn<double>("size");

        QTest::newRow("person") << "hola" << false << false << kThemeText << 15.0;
        QTest::newRow("own") << "hola" << false << true << kWhite << 15.0;
        QTest::newRow("robot") << "hola" << true << false << kRobot << 16.0;
        // A robot's text loses its own colour as soon as it holds a link and takes the theme's,
        // but keeps the robot's size of 16.
        QTest::newRow("robot with link") << "ver ejemplo.es" << true << false << kThemeText << 16.0;
        QTest::newRow("own with link") << "ver ejemplo.es" << false << true << kWhite << 15.0;
    }

    void colours()
    {
        QFETCH(QString, text);
        QFETCH(bool, robot);
        QFETCH(bool, own);
        QFETCH(QColor, lineColour);
        QFETCH(double, size);
        Fixture f;
        const RichText rich = f.builder.buildRichText(text, robot, own);
        QCOMPARE(rich.root.style.colour, lineColour);
        QCOMPARE(rich.root.style.fontSize, size);
        const RichSpan &first = rich.root.children.first();
        // The line's colour and size are set on the parent and repeated on the first child, so
        // both levels are checked.
        QCOMPARE(first.style.colour, lineColour);
        QCOMPARE(first.style.fontSize, size);
        // The table has no column for links, so the text itself tells which path was taken.
        // Weight, spacing and line height are compared on the path without links; on the other,
        // the link's colour is.
        if (findLinks(text).isEmpty()) {
            QCOMPARE(first.style.weight, robot ? 500 : 400);
            QCOMPARE(first.style.letterSpacing, robot ? 0.3 : 0.0);
            QCOMPARE(first.style.lineHeight, 1.6);
            QCOMPARE(rich.root.style.weight, robot ? 500 : 400);
        } else {
            QCOMPARE(rich.root.children.at(1).style.colour, own ? kOwnLink : kLink);
        }
    }

    void colourDigitsAreNeverText()
    {
        Fixture f;
        const RichText rich = f.builder.buildRichText(QString::fromUtf8("\x03" "04hola"), false, false);
        // The colour code and both its digits are gone. The line feed at the end comes from the
        // closing span, which plainText includes although it is drawn with size zero.
        QCOMPARE(rich.root.plainText(), QStringLiteral("hola\n"));
    }

    // Every formatted run places emoji and links as an unformatted text does,
    // in the plain piece builder and in the formatted body alike.
    void formattedRunsPlaceEmojiAndLinks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QStringList>("tokens");
        // The image comes first and without a mark, then the text with "*" for bold. No further
        // part appears, because the helper leaves the closing line feed out.
        QTest::newRow("bold") << QString::fromUtf8("\x02:red_heart: hola\x0f") << "<img>| hola*"
                              << QStringList{":red_heart:"};
        QTest::newRow("italic") << QString::fromUtf8("\x1d" "a :smile:\x1d") << "a /|<img>" << QStringList{":smile:"};
        QTest::newRow("underline") << QString::fromUtf8("\x1f:smile: b") << "<img>| b_" << QStringList{":smile:"};
        QTest::newRow("strike") << QString::fromUtf8("\x1e:smile:") << "<img>" << QStringList{":smile:"};
        QTest::newRow("colour") << QString::fromUtf8("\x03" "04:smile: rojo") << "<img>| rojo#fffc0000"
                                << QStringList{":smile:"};
        QTest::newRow("reverse") << QString::fromUtf8("\x16:smile:") << "<img>" << QStringList{":smile:"};
        // The emoticon ":)" is turned into the token ":smile:" before the image is asked for, also
        // inside a formatted run.
        QTest::newRow("emoticon in bold") << QString::fromUtf8("\x02hola :)\x02") << "hola *|<img>"
                                          << QStringList{":smile:"};
        // The link's own blue wins over the colour code in front of it, so the expected colour is
        // that of kLink and not palette entry 12.
        QTest::newRow("colour before a link")
            << QString::fromUtf8("\x03" "12https://example.org/a") << "https://example.org/a#ff2196f3_@https://example.org/a"
            << QStringList{};
        QTest::newRow("colour and background before a host")
            << QString::fromUtf8("\x03" "12,04www.example.org") << "www.example.org#ff2196f3_@https://www.example.org"
            << QStringList{};
        QTest::newRow("bold link") << QString::fromUtf8("ve \x02https://example.org\x02 ya")
                                   << "ve |https://example.org*#ff2196f3_@https://example.org| ya" << QStringList{};
        // A text of nothing but codes leaves no spans to draw and asks for no image.
        QTest::newRow("codes only") << QString::fromUtf8("\x02\x02") << "" << QStringList{};
    }
    void formattedRunsPlaceEmojiAndLinks()
    {
        QFETCH(QString, text);
        QFETCH(QString, shape);
        QFETCH(QStringList, tokens);
        // Both entry points must agree on the same shape and tokens. A new Fixture for each keeps
        // the calls recorded for one from counting for the other.
        for (const bool formattedBody : {false, true}) {
            Fixture f;
            const RichText rich = formattedBody ? f.builder.buildFormattedText(text, false, false)
                                                : f.builder.buildRichText(text, false, false);
            QCOMPARE(describeSpans(rich.root), shape);
            QStringList called;
            for (const ImageCall &c : f.calls)
                called << c.token;
            QCOMPARE(called, tokens);
            // The rows that start with a colour code and place an image all use colour 4; those
            // with a link make no calls and are skipped by the second condition.
            if (text.startsWith(QChar(0x03)) && !f.calls.isEmpty())
                QCOMPARE(f.calls.first().colour, ircPaletteColour(4)); // the image takes its run's colour
        }
    }

    void emojiModeImages()
    {
        Fixture f;
        // The size given for one rendering wins over the fixture's setting of 40, as the recorded
        // 48 shows.
        f.builder.fields.renderEmojiSize = 48;
        const RichText rich = f.builder.buildRichText(QStringLiteral("hola :smile: y :nada:"), false, false);
        QCOMPARE(f.calls.size(), 2);
        QCOMPARE(f.calls[0].token, QStringLiteral(":smile:"));
        QCOMPARE(f.calls[0].size, 48.0);
        QCOMPARE(f.calls[0].colour, kThemeText);

        const QList<RichSpan> &spans = rich.root.children;
        // Two texts, one image, the token that had no image, and the closing line feed.
        QCOMPARE(spans.size(), 5);
        QCOMPARE(spans[0].text, QStringLiteral("hola "));
        QVERIFY(spans[1].isInline());
        QVERIFY(spans[1].emoji.isImage());
        QCOMPARE(spans[2].text, QStringLiteral(" y "));
        // A token without an image is put back as text, with the size that the callback returned,
        // so the reader still sees what was typed.
        QCOMPARE(spans[3].text, QStringLiteral(":nada:"));
        QCOMPARE(spans[3].style.fontSize, 15.0);
        QVERIFY(isClosingLineFeed(spans[4]));
        // With an image the parent sets the sizes but no colour.
        QVERIFY(!rich.root.style.colour);
        QCOMPARE(rich.root.style.fontSize, 15.0);
        QCOMPARE(rich.root.style.lineHeight, 1.6);
    }

    void emojiSizeFallsBackToSetting()
    {
        Fixture f;
        f.builder.settings.messageEmojiSize = 33;
        // No rendering size is set here, so the setting of 33 applies. The robot flag also shows
        // that the image is given the robot's text colour.
        f.builder.buildRichText(QStringLiteral(":smile:"), true, false);
        QCOMPARE(f.calls.size(), 1);
        QCOMPARE(f.calls[0].size, 33.0);
        QCOMPARE(f.calls[0].colour, kRobot);
    }

    void emojiCharactersBecomeImages()
    {
        Fixture f;
        const RichText rich = f.builder.buildRichText(QStringLiteral("hola 😀"), false, false);
        QCOMPARE(f.calls.size(), 1);
        // A Unicode emoji is turned into a shortcode token and takes the same path as a typed one.
        // Only the colons are checked, so the test doesn't depend on the name chosen.
        QVERIFY(f.calls[0].token.startsWith(u':') && f.calls[0].token.endsWith(u':'));
        QVERIFY(rich.root.children.at(1).isInline());
    }

    void linkInsideAnEmojiPiece()
    {
        // The whole text holds no link, its pieces do once the token is cut out.
        Fixture f;
        const QString text = QStringLiteral("x:smile:ejemplo.es");
        // This is the condition for the whole test: if a link were found here, the text would take
        // the link path, which places no emoji.
        QVERIFY(findLinks(text).isEmpty());
        const RichText rich = f.builder.buildRichText(text, false, false);
        const QList<RichSpan> &spans = rich.root.children;
        // "x", the image, "ejemplo.es" as a link, and the closing line feed.
        QCOMPARE(spans.size(), 4);
        QCOMPARE(spans[0].text, QStringLiteral("x"));
        QVERIFY(spans[1].isInline());
        QCOMPARE(spans[2].link, QStringLiteral("https://ejemplo.es"));
        QCOMPARE(spans[2].style.fontSize, 15.0);

        // Robots get no links there.
        Fixture r;
        const RichText robot = r.builder.buildRichText(text, true, false);
        QVERIFY(robot.root.children.at(2).link.isEmpty());
    }

    void emptyTextHasNoSpans()
    {
        Fixture f;
        QVERIFY(f.builder.buildRichText(QString(), false, false).root.children.isEmpty());
        // Codes without text must count as empty after they are read, so not even the closing line
        // feed is added.
        QVERIFY(f.builder.buildRichText(QString::fromUtf8("\x02\x02"), false, false).root.children.isEmpty());
    }

    void letterColours()
    {
        Fixture f;
        const QColor c1(Qt::red), c2(Qt::green), c3(Qt::blue);
        f.letters({c1, c2, c3});
        const RichText rich = f.builder.buildRichText(QStringLiteral("abcd"), false, true);
        const auto got = leavesOf(rich);
        QCOMPARE(got.size(), 5); // four letters and the closing line feed
        QCOMPARE(got[0], qMakePair(QStringLiteral("a"), c1));
        QCOMPARE(got[1], qMakePair(QStringLiteral("b"), c2));
        QCOMPARE(got[2], qMakePair(QStringLiteral("c"), c3));
        // The fourth letter has index 3, and 3 modulo 3 colours is 0, so it starts again at the
        // first.
        QCOMPARE(got[3], qMakePair(QStringLiteral("d"), c1));
        // The index counts the four letters and not the closing line feed. With a link in the text
        // the closing line feed does take a colour, as the link mode test below shows.
        QCOMPARE(f.builder.fields.letterColourIndex, 4);

        // The index runs on into the next piece of the same message.
        const auto next = leavesOf(f.builder.buildRichText(QStringLiteral("e"), false, true));
        // The index stands at 4 after the first build, and 4 modulo 3 is 1, hence the second
        // colour. It is the caller who has to reset it for a new message.
        QCOMPARE(next[0], qMakePair(QStringLiteral("e"), c2));
    }

    void letterColoursCountGraphemes()
    {
        Fixture f;
        const QColor c1(Qt::red), c2(Qt::green), c3(Qt::blue);
        f.letters({c1, c2, c3});
        RichSpan span;
        span.text = QStringLiteral("🇪🇸👍🏽a");
        const RichSpan coloured = f.builder.applyLetterColours(span);
        // The flag and the thumb with its skin tone take one colour each. Counting UTF-16 units
        // would give nine parts and cut the emoji in pieces.
        QCOMPARE(coloured.children.size(), 3);
        QCOMPARE(coloured.children[0].text, QStringLiteral("🇪🇸"));
        QCOMPARE(coloured.children[1].style.colour, c2);
        QCOMPARE(coloured.children[2].style.colour, c3);
        // The text moves into the children. If the parent kept it as well, it would be drawn
        // twice.
        QVERIFY(coloured.text.isEmpty());
    }

    void letterColoursInLinkMode()
    {
        Fixture f;
        f.letters({QColor(Qt::red), QColor(Qt::green)});
        const RichText rich = f.builder.buildRichText(QStringLiteral("ver x.es"), false, true);
        // "ver " and "x.es" take four colours each; the closing line feed one.
        QCOMPARE(f.builder.fields.letterColourIndex, 9);
        const RichSpan &link = rich.root.children.at(1);
        QCOMPARE(link.link, QStringLiteral("https://x.es"));
        QVERIFY(link.pointerCursor);
        // The letters change colour but the underline keeps the link's, and the address stays on
        // the parent span, so the whole word is still one link.
        QCOMPARE(link.style.decorationColour, kOwnLink);
        QCOMPARE(link.children.size(), 4);
    }

    void letterColoursOffOrImagesUnchanged()
    {
        Fixture f;
        RichSpan span;
        span.text = QStringLiteral("abc");
        // With the switch off the span comes back as it was, with its text in place and no
        // children.
        const RichSpan same = f.builder.applyLetterColours(span);
        QCOMPARE(same.text, QStringLiteral("abc"));
        QVERIFY(same.children.isEmpty());

        f.letters({QColor(Qt::red)});
        RichSpan image;
        image.kind = RichSpan::Kind::Inline;
        QVERIFY(f.builder.applyLetterColours(image).isInline());
        // An image takes no colour from the list, so the index stays put and the next letter gets
        // the colour that is due.
        QCOMPARE(f.builder.fields.letterColourIndex, 0);
    }

    void inputSpan_data()
    {
        // The region is given as start and exclusive end, so 1 to 3 underlines the second and
        // third letters of "hola".
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<bool>("show");
        QTest::addColumn<QString>("underlined"); // one flag per character
        QTest::newRow("composing shown") << 1 << 3 << true << "0110";
        QTest::newRow("composing hidden") << 1 << 3 << false << "0000";
        QTest::newRow("invalid region") << 3 << 1 << true << "0000";
        QTest::newRow("no region") << -1 << -1 << true << "0000";
        // A region that runs past the text is ignored as a whole and isn't cut to fit: no letter
        // is underlined, although position 2 exists.
        QTest::newRow("region past the end") << 2 << 9 << true << "0000";
    }

    void inputSpan()
    {
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(bool, show);
        QFETCH(QString, underlined);
        const QColor r(Qt::red), g(Qt::green);
        const RichSpan span = buildColouredInputSpan({QStringLiteral("hola"), start, end}, show, QList<QColor>{r, g});
        QCOMPARE(span.children.size(), 4);
        for (int j = 0; j < 4; ++j) {
            // With two colours the even positions are red and the odd ones green, whether or not
            // the letter is being composed.
            QCOMPARE(span.children[j].style.colour, j % 2 ? g : r);
            // An unset underline counts as none, so the test accepts both an empty value and an
            // explicit false.
            QCOMPARE(span.children[j].style.underline.value_or(false), underlined[j] == u'1');
        }
    }

    void inputSpanOffsetsAreUtf16()
    {
        const QColor r(Qt::red);
        // "👍" takes two units: the region 2..3 covers only "a".
        const RichSpan span = buildColouredInputSpan({QStringLiteral("👍ab"), 2, 3}, true, QList<QColor>{r});
        // Three graphemes over four UTF-16 units: the thumb starts at 0, "a" at 2 and "b" at 3, so
        // a region counted in graphemes would underline "b" instead.
        QCOMPARE(span.children.size(), 3);
        QVERIFY(!span.children[0].style.underline);
        QCOMPARE(span.children[1].style.underline, true);
        QVERIFY(!span.children[2].style.underline);
    }

    void inputSpanWithoutColours()
    {
        RichStyle field;
        field.fontSize = 14;
        // Without colours and without a region nothing needs splitting: the text stays in one span
        // that carries the field's style unchanged.
        const RichSpan plain = buildColouredInputSpan({QStringLiteral("hola"), -1, -1}, true, std::nullopt, field);
        QCOMPARE(plain.text, QStringLiteral("hola"));
        QCOMPARE(plain.style, field);

        const RichSpan composing = buildColouredInputSpan({QStringLiteral("hola"), 1, 3}, true, std::nullopt);
        QCOMPARE(composing.plainText(), QStringLiteral("hola"));
        // Without colours the text is cut at the edges of the region and not at each letter: "h",
        // "ol", "a".
        QCOMPARE(composing.children.size(), 3);
        QCOMPARE(composing.children[1].text, QStringLiteral("ol"));
        QCOMPARE(composing.children[1].style.underline, true);

        // An empty field with colours must give an empty span, not a child without text.
        const RichSpan empty = buildColouredInputSpan({QString(), -1, -1}, false, QList<QColor>{Qt::red});
        QVERIFY(empty.children.isEmpty());
        QVERIFY(empty.text.isEmpty());
    }

    void runsBecomeSpans()
    {
        // Monospace, colour 4 on 2 and underline are all set before the single letter, so the
        // first run has to carry all of them at once.
        const auto runs = parseIrcFormatting(QString::fromUtf8("\x11\x03" "04,02\x1F" "x"), kThemeText);
        const RichSpan span = richSpanFromRun(runs.first());
        QCOMPARE(span.style.fontFamily, QStringLiteral("monospace"));
        QCOMPARE(span.style.colour, ircPaletteColour(4));
        QCOMPARE(span.style.background, ircPaletteColour(2));
        // The underline takes the run's text colour, not the background or the theme colour passed
        // to the parser.
        QCOMPARE(span.style.decorationColour, ircPaletteColour(4));
    }
};

QTEST_MAIN(TestRichText)
#include "test_rich_text.moc"
