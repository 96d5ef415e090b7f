/*
 * Exercises the emoji text conversions with tables of input and expected output: emoticons to
 * shortcodes, emoji characters to shortcodes, splitting a text into segments, and the composer's
 * conversion to emoji characters. Qt Test runs a slot once for each row of the _data slot of the
 * same name, and QFETCH reads the row by column name. The character conversion is also checked
 * against referenceConversion, a slow and simple form of the same rule over the same character
 * index, with random texts. The test object holds no state, so the slots do not depend on their
 * order.
 */
#include "emoji/EmojiShortcodes.h"
#include "emoji/EmojiTokens.h"

#include "emoji_test_util.h"

#include <QMap>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

namespace {
// The conversion as the straightforward form states it: every key of the
// character index, longest first, replaced wherever it occurs.
// Units that belong to the character before them.
bool continues(const QString &text, qsizetype at)
{
    // Positions outside the text count as "nothing continues here", so callers may pass the end of
    // a match that is also the end of the text.
    if (at < 0 || at >= text.size())
        return false;
    // Skin tones and tag characters lie beyond U+FFFF and take two UTF-16 units, so a pair is
    // joined before the comparison. A lone or low surrogate keeps its own value, which falls in
    // none of the ranges below.
    const char32_t c = text.at(at).isHighSurrogate() && at + 1 < text.size()
                           ? QChar::surrogateToUcs4(text.at(at), text.at(at + 1))
                           : text.at(at).unicode();
    // In order: zero width joiner, emoji and text variation selectors, enclosing keycap, combining
    // diacritics, skin tone modifiers, and tag characters.
    return c == 0x200D || c == 0xFE0F || c == 0xFE0E || c == 0x20E3 || (c >= 0x0300 && c <= 0x036F)
           || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F);
}

// Each key, longest first, replaces every occurrence not taken yet that
// stands for whole characters (no joiner before it, nothing of its
// character before or after it).
QString referenceConversion(const QString &text)
{
    // Texts with no unit above U+203B come back unchanged even if they hold a key: "© 2024" stays,
    // as U+00A9 is below the limit. Surrogates are above it, so one emoji opens the conversion for
    // the whole text, the © included.
    if (!std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() > 0x203B; }))
        return text;
    const auto &index = EmojiShortcodes::characterIndex();
    // Sorted once and kept for later calls, since the random test calls this thousands of times.
    // Keys of equal length are ordered by text, which makes the result independent of the order in
    // which the index lists them.
    static const QStringList keys = [&index] {
        QStringList k = index.keys();
        std::sort(k.begin(), k.end(), [](const QString &a, const QString &b) {
            return a.size() != b.size() ? a.size() > b.size() : a < b;
        });
        return k;
    }();
    QMap<qsizetype, QString> taken; // start -> key
    // Overlap test on half-open ranges. With a key taken at 3 of length 2, covering [3,5), the
    // range [5,7) is free because 5 > 5 fails, while [4,6) is not.
    auto isFree = [&](qsizetype from, qsizetype to) {
        for (auto it = taken.cbegin(); it != taken.cend(); ++it)
            if (it.key() < to && it.key() + it.value().size() > from)
                return false;
        return true;
    };
    // Longest first matters: once a joined sequence has taken its range, the shorter keys inside
    // it find that range occupied.
    for (const QString &k : keys) {
        // The search goes on from at + 1 and not from the end of the match, so a rejected
        // occurrence does not hide another that overlaps it.
        for (qsizetype at = text.indexOf(k); at >= 0; at = text.indexOf(k, at + 1)) {
            const qsizetype end = at + k.size();
            // At position 0 there is no character before, so a key that itself begins with a
            // continuing unit is accepted there and refused anywhere else.
            const bool whole = (at == 0 || (text.at(at - 1).unicode() != 0x200D && !continues(text, at)))
                               && !continues(text, end);
            if (whole && isFree(at, end))
                taken.insert(at, k);
        }
    }
    QString out;
    qsizetype copied = 0;
    // The map iterates by start position, whatever the order of insertion, so one pass can copy
    // the text between matches and put each shortcode in its place.
    for (auto it = taken.cbegin(); it != taken.cend(); ++it) {
        out += text.mid(copied, it.key() - copied) + index.value(it.value());
        copied = it.key() + it.value().size();
    }
    return out + text.mid(copied);
}

using Segments = QList<EmojiSegment>;
EmojiSegment plain(const QString &t) { return {EmojiSegment::Kind::Text, t}; }
EmojiSegment token(const QString &t) { return {EmojiSegment::Kind::Shortcode, t}; }
} // namespace

// Makes the segment known to QMetaType, so that a list of them can be a test column for
// addColumn<Segments> and QFETCH. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(EmojiSegment)

class TestEmojiTokens : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emoticons_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("word blank smile") << "hola :)" << "hola :smile:";
        QTest::newRow("xD alone") << "xD" << ":rofl:";
        QTest::newRow("XDD alone") << "XDD" << ":rofl:";
        // Emoticons made of letters need a boundary on both sides; this row and the next two have
        // a letter on both sides, after, and before.
        QTest::newRow("xd inside word") << "exdx" << "exdx";
        QTest::newRow("x then D before letter") << "xDa" << "xDa";
        QTest::newRow("letter then xD") << "axD" << "axD";
        // The longest emoticon is taken, otherwise ":-)" would match first and leave a stray ")".
        QTest::newRow("longer wins") << ":-))" << ":grin:";
        // A shortcode already in the text must come out as it went in, although it begins with
        // ":p".
        QTest::newRow("pensive shortcode kept") << ":pensive:" << ":pensive:";
        // ":D" ends in a letter, so a letter, digit or underscore next to it blocks it. ":)" has
        // no such guard: "hola:)" converts in typedTextKept.
        QTest::newRow(":D after letter") << "a:D" << "a:D";
        QTest::newRow(":D after digit") << "1:D" << "1:D";
        QTest::newRow(":D after underscore") << "_:D" << "_:D";
        QTest::newRow(":D before letter") << ":Da" << ":Da";
        QTest::newRow(":D before colon") << ":D:" << "::anguished:"; // only the "D:" row applies
        QTest::newRow(":D alone") << "ok :D" << "ok :grin:";
        QTest::newRow("heart") << "te quiero <3" << "te quiero :red_heart:";
        QTest::newRow("broken heart") << "</3" << ":broken_heart:";
        QTest::newRow("vertical bars") << ":| :-| :'|" << ":neutral_face: :neutral_face: :cry:";
        QTest::newRow("imp longer than smile") << ">:)" << ":imp_smile:";
        QTest::newRow("innocent") << "O:)" << ":innocent:";
        QTest::newRow("anguished") << "D:" << ":anguished:";
        // The ":/" and ":)" within the address stay because the whole word up to the blank is the
        // address.
        QTest::newRow("web address kept") << "mira https://x.es/a:/b:) ya" << "mira https://x.es/a:/b:) ya";
        QTest::newRow("www kept") << "www.x.es/:) :)" << "www.x.es/:) :smile:";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("several") << ";) ^^ T_T u_u >_< 8)"
                                 << ":wink: :smile: :cry: :pensive: :confounded: :sunglasses_face:";
        QTest::newRow("time of day") << "a las 12:30" << "a las 12:30";
    }
    void emoticons()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(convertTextEmoticons(input), expected);
    }

    // Typed text is never corrupted: addresses, paths and glued emoticons.
    void typedTextKept_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("windows slash") << "C:/Users/ana" << "C:/Users/ana";
        QTest::newRow("windows backslash") << "D:\\" << "D:\\";
        QTest::newRow("windows in sentence") << "abre D:\\fotos :)" << "abre D:\\fotos :smile:";
        QTest::newRow("unix path") << "mira /usr/share/doc" << "mira /usr/share/doc";
        QTest::newRow("name inside a path") << "en ~/fotos/xD.png" << "en ~/fotos/xD.png";
        QTest::newRow("path list") << "PATH=/usr/bin:/usr/local/bin" << "PATH=/usr/bin:/usr/local/bin";
        QTest::newRow("irc") << "irc://irc.parlavox.example/#ayuda" << "irc://irc.parlavox.example/#ayuda";
        QTest::newRow("ircs") << "ircs://irc.parlavox.example:6697/:D" << "ircs://irc.parlavox.example:6697/:D";
        QTest::newRow("file") << "file:///home/ana/:p.txt" << "file:///home/ana/:p.txt";
        QTest::newRow("mailto") << "mailto:ana:)@x.es" << "mailto:ana:)@x.es";
        QTest::newRow("magnet") << "magnet:?xt=urn:btih:xD:3" << "magnet:?xt=urn:btih:xD:3";
        QTest::newRow("ftp") << "ftp://x.es/:(" << "ftp://x.es/:(";
        // ":/" between two word characters is left alone; with blanks around it, as in "mira :/
        // esto", it becomes ":unamused:".
        QTest::newRow("glued both sides") << "abc:/def" << "abc:/def";
        QTest::newRow("glued digits") << "10:/20" << "10:/20";
        QTest::newRow("glued accents") << QStringLiteral("año:/día") << QStringLiteral("año:/día");
        QTest::newRow("x and d between digits") << "color 0xD0" << "color 0xD0";
        QTest::newRow("emoticon inside a path") << "/home/ana/:p" << "/home/ana/:p";
        QTest::newRow("path glued to emoticon") << "ver ~/notas:)" << "ver ~/notas:)";
        QTest::newRow("address then emoticon")
            << "irc://irc.parlavox.example/#ayuda :)" << "irc://irc.parlavox.example/#ayuda :smile:";
        QTest::newRow("drive path then emoticon") << "C:/Users/ana :D" << "C:/Users/ana :grin:";
        // A letter on one side only does not block a punctuation emoticon, unlike the rows glued
        // on both sides.
        QTest::newRow("one side only converts") << "hola:)" << "hola:smile:";
        QTest::newRow("unamused kept working") << "mira :/ esto" << "mira :unamused: esto";
        // The slash in "</3" must not make the word count as a path.
        QTest::newRow("broken heart not a path") << "ay </3" << "ay :broken_heart:";
        QTest::newRow("path then emoticon") << "ver /usr/share :(" << "ver /usr/share :slightly_frowning:";
    }
    void typedTextKept()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(convertTextEmoticons(input), expected);
        // The composer must leave a text alone exactly when the emoticon conversion does. Only
        // change or no change is compared, as the composer writes emoji characters where the other
        // writes shortcodes.
        QCOMPARE(convertShortcodesInInput(input) == input, expected == input);
    }

    void protectAndRestore()
    {
        QStringList addresses;
        const QString text = QStringLiteral("a https://x.es/:) b www.y.es c");
        const QString p = protectWebAddresses(text, addresses);
        // Addresses are listed in order of appearance, and the list index is the number in the
        // placeholder, so restoring needs the same list. An address runs to the next blank and
        // takes the ":)" with it.
        QCOMPARE(addresses, QStringList({"https://x.es/:)", "www.y.es"}));
        // The NUL on each side tells a placeholder from a typed "url0".
        QCOMPARE(p, QStringLiteral("a ") + QChar(0) + "url0" + QChar(0) + " b " + QChar(0) + "url1" + QChar(0)
                     + " c");
        QCOMPARE(restoreWebAddresses(p, addresses), text);
        QStringList none;
        QCOMPARE(protectWebAddresses(QStringLiteral("nada"), none), QStringLiteral("nada"));
        QVERIFY(none.isEmpty());
    }

    void tokenize_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<Segments>("expected");
        QTest::newRow("known between words")
            << "hola :fire: amigo" << Segments{plain("hola "), token(":fire:"), plain(" amigo")};
        QTest::newRow("single colon") << "hora: ya" << Segments{plain("hora: ya")};
        QTest::newRow("lone emoji") << cps({0x1F600}) << Segments{token(":smile:")};
        QTest::newRow("emoticon") << "hola :)" << Segments{plain("hola "), token(":smile:")};
        QTest::newRow("unknown name still a token")
            << "es :tortilla: rica" << Segments{plain("es "), token(":tortilla:"), plain(" rica")};
        // The first colon has no name before the next one, so it stays text; the second opens
        // ":b:", and "c" is left over.
        QTest::newRow("double colon") << "a::b:c" << Segments{plain("a:"), token(":b:"), plain("c")};
        QTest::newRow("empty") << "" << Segments{};
        QTest::newRow("copyright alone stays") << QStringLiteral("© 2024") << Segments{plain(QStringLiteral("© 2024"))};
        // The emoji lifts the text over the U+203B limit, so the © that stays in the row above is
        // converted here.
        QTest::newRow("copyright with emoji")
            << (QStringLiteral("© ") + cps({0x1F525}))
            << Segments{token(":copyright:"), plain(" "), token(":burn:")}; // first row of U+1F525
        // The four code points are one key, which wins over the heart and the fire it contains.
        QTest::newRow("joined sequence first")
            << cps({0x2764, 0xFE0F, 0x200D, 0x1F525}) << Segments{token(":fire_heart:")};
        QTest::newRow("skin tone")
            << (QStringLiteral("ok") + cps({0x1F44D, 0x1F3FB})) << Segments{plain("ok"), token(":+1_tone1:")};
    }
    void tokenize()
    {
        QFETCH(QString, input);
        QFETCH(Segments, expected);
        const Segments got = tokenizeEmoji(input);
        // A different count ends the test here, which keeps expected[i] in range in the loop.
        QCOMPARE(got.size(), expected.size());
        for (int i = 0; i < got.size(); ++i) {
            QCOMPARE(got[i].text, expected[i].text);
            QCOMPARE(got[i].kind, expected[i].kind);
        }
    }

    void composer_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("smile to emoji") << "hola :)" << (QStringLiteral("hola ") + cps({0x1F600}));
        // A shortcode by itself does not trigger the composer; the next row shows that an emoticon
        // in the same text makes both convert.
        QTest::newRow("shortcode alone stays") << "hola :fire:" << "hola :fire:";
        QTest::newRow("shortcode with emoticon")
            << ":fire: :)" << (cps({0x1F525}) + u' ' + cps({0x1F600}));
        // A text that starts as a command is returned whole, emoticon included.
        QTest::newRow("command untouched") << "/me sonríe :)" << "/me sonríe :)";
        QTest::newRow("unknown shortcode kept") << ":tortilla: :)" << (QStringLiteral(":tortilla: ") + cps({0x1F600}));
        QTest::newRow("address kept") << "https://x.es/:fire: :)" << (QStringLiteral("https://x.es/:fire: ") + cps({0x1F600}));
        // ":duck:" stays a shortcode even when the emoticon beside it is converted, just as an
        // unknown name does.
        QTest::newRow("image shortcode kept") << ":duck: :)" << (QStringLiteral(":duck: ") + cps({0x1F600}));
        QTest::newRow("empty") << "" << "";
        QTest::newRow("xD") << "jaja xD" << (QStringLiteral("jaja ") + cps({0x1F923}));
    }
    void composer()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(convertShortcodesInInput(input), expected);
    }

    void characterConversionMatchesReference()
    {
        // Texts built from index keys, their pieces and ASCII, so that
        // overlapping and nested sequences meet.
        const QStringList keys = EmojiShortcodes::characterIndex().keys();
        // Joiner, selector, skin tone and two regional indicators can attach to a neighbouring key
        // or split from it, which puts the whole-character rule to work.
        QStringList pieces = {QStringLiteral("a"), QStringLiteral(" "), QString(QChar(0x200D)),
                              QString(QChar(0xFE0F)), cps({0x1F3FB}), cps({0x1F1EA}), cps({0x1F1F8}),
                              QStringLiteral("©")};
        // The fixed seed repeats the same random numbers on every run, so a failure is not lost on
        // the next one.
        QRandomGenerator rng(20240611);
        for (int round = 0; round < 3000; ++round) {
            QString text;
            const int parts = 1 + int(rng.bounded(8));
            for (int i = 0; i < parts; ++i) {
                if (rng.bounded(2))
                    text += keys.at(int(rng.bounded(keys.size())));
                else
                    text += pieces.at(int(rng.bounded(pieces.size())));
            }
            QCOMPARE(convertEmojiCharactersToShortcodes(text), referenceConversion(text));
        }
    }


    // A key inside a longer joined sequence never splits it: the whole
    // character stays for the renderer to draw.
    void keysInsideSequencesStayWhole_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Each part is blocked by a neighbour: the woman by the skin tone after her, the toned
        // woman by the joiner after the tone, and the rocket by the joiner before it.
        QTest::newRow("astronaut with skin tone") << cps({0x1F469, 0x1F3FF, 0x200D, 0x1F680}) << cps({0x1F469, 0x1F3FF, 0x200D, 0x1F680});
        QTest::newRow("family") << cps({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467, 0x200D, 0x1F466})
                                << cps({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467, 0x200D, 0x1F466});
        QTest::newRow("toned thumbs up is a key") << cps({0x1F44D, 0x1F3FD}) << QStringLiteral(":+1_tone3:");
        QTest::newRow("heart with selector is a key") << cps({0x2764, 0xFE0F}) << QStringLiteral(":red_heart:");
        // The blank ends the joined sequence, so the fire after it is whole and converts while the
        // sequence stays.
        QTest::newRow("sequence then a key") << cps({0x1F9D1, 0x200D, 0x1F91D, 0x200D, 0x1F9D1, 0x20, 0x1F525})
                                             << cps({0x1F9D1, 0x200D, 0x1F91D, 0x200D, 0x1F9D1}) + QStringLiteral(" :burn:");
    }
    void keysInsideSequencesStayWhole()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(convertEmojiCharactersToShortcodes(text), expected);
    }

    void asciiSkipsConversion()
    {
        QCOMPARE(convertEmojiCharactersToShortcodes(QStringLiteral("solo texto")), QStringLiteral("solo texto"));
        // A null string takes the same early way out and compares equal to an empty one.
        QCOMPARE(convertEmojiCharactersToShortcodes(QString()), QString());
    }
};

// Nothing here draws, so a QCoreApplication is enough. The .moc include below is needed because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestEmojiTokens)
#include "test_emoji_tokens.moc"
