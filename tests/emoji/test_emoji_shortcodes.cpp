/*
 * Pins down the emoji tables and the functions that turn shortcodes, hex codes and reaction tokens
 * into emoji and back. A shortcode leads to a code in a table, and a hexadecimal code is decoded
 * into an emoji; characterIndex() covers the way back. The tables are consulted in the order
 * animated, classic, extended, so row order and conflicts between tables decide results and are
 * tested as well as the contents. Slots ending in _data feed rows to the slot of the same name,
 * and no state is shared between tests.
 */
#include "emoji/EmojiShortcodes.h"

#include "emoji_test_util.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {
// A set drops repeats, so a result as large as the table proves that its keys are unique.
QSet<QString> keysOf(const EmojiTable &t)
{
    QSet<QString> out;
    for (const auto &row : t.rows())
        out.insert(row.first);
    return out;
}
} // namespace

class TestEmojiShortcodes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Exact sizes, so adding or removing a row means changing the numbers here. The animated
    // table's 1001 rows are 751 written ones plus the 250 skin tone rows.
    void rowCounts()
    {
        QCOMPARE(EmojiShortcodes::animated().size(), 1001);
        QCOMPARE(EmojiShortcodes::classic().size(), 188);
        QCOMPARE(EmojiShortcodes::extended().size(), 596);
        QCOMPARE(EmojiShortcodes::skinTones().size(), 250);
        QCOMPARE(EmojiShortcodes::customEmoticons().size(), 1);
        QCOMPARE(EmojiShortcodes::textEmoticons().size(), 77);
        // No key twice in one table.
        QCOMPARE(keysOf(EmojiShortcodes::animated()).size(), 1001);
        QCOMPARE(keysOf(EmojiShortcodes::classic()).size(), 188);
        QCOMPARE(keysOf(EmojiShortcodes::extended()).size(), 596);
    }

    // Order is part of the contract: where several rows share an emoji, the reverse index keeps
    // the first.
    void orderAndShape()
    {
        const auto &a = EmojiShortcodes::animated().rows();
        QCOMPARE(a.first().first, QStringLiteral(":smile:"));
        // Index 750 is the last written row; the tone rows fill 751 to 1000.
        QCOMPARE(a.at(750).first, QStringLiteral(":wolf:"));
        // The skin tones follow the written rows, in their own order.
        for (int i = 0; i < 250; ++i)
            QCOMPARE(a.at(751 + i), EmojiShortcodes::skinTones().rows().at(i));
        QCOMPARE(a.at(751).first, QStringLiteral(":+1_tone1:"));
        QCOMPARE(a.at(751).second, QStringLiteral("1f44d_1f3fb"));
        QCOMPARE(EmojiShortcodes::skinTones().rows().last().first, QStringLiteral(":writing_hand_tone5:"));
        QCOMPARE(EmojiShortcodes::classic().rows().first().first, QStringLiteral(":smile:"));
        QCOMPARE(EmojiShortcodes::classic().rows().last().first, QStringLiteral(":nine:"));
        // Each key must be strictly less than the next, by QString's code unit order, which also
        // rules out equal neighbours.
        const auto &e = EmojiShortcodes::extended().rows();
        QCOMPARE(e.first().first, QStringLiteral(":ab_button_blood_type:"));
        QCOMPARE(e.last().first, QStringLiteral(":zzz:"));
        for (int i = 1; i < e.size(); ++i)
            QVERIFY2(e[i - 1].first < e[i].first, qPrintable(e[i].first));
        // Image rows: 52 in the animated table.
        int images = 0;
        // A code that is not hexadecimal names an image: "spain_37163" counts, "1f600" does not.
        for (const auto &row : a)
            if (!isHexadecimalCode(row.second))
                ++images;
        QCOMPARE(images, 52);
        // Keycap codes are the ones joined by a dash, such as "0023-20e3": #, * and the digits 0
        // to 9 make twelve.
        int keycaps = 0;
        for (const auto &row : EmojiShortcodes::classic().rows())
            if (row.second.contains(u'-'))
                ++keycaps;
        QCOMPARE(keycaps, 12);
    }

    // Each code must be either a decodable code point sequence or a plain image name; a mistyped
    // hex code that still looks like a name would pass as the latter.
    void everyCodeDecodes()
    {
        for (const EmojiTable *t : {&EmojiShortcodes::animated(), &EmojiShortcodes::classic(),
                                    &EmojiShortcodes::extended()}) {
            for (const auto &[key, code] : t->rows()) {
                // Lookups ignore case, so the tables hold their keys in lower case only.
                QVERIFY2(key.startsWith(u':') && key.endsWith(u':') && key == key.toLower(), qPrintable(key));
                // isHexadecimalCode() does not accept the dash of keycap codes, so they are let in
                // by the second condition.
                if (isHexadecimalCode(code) || code.contains(u'-'))
                    QVERIFY2(emojiFromHexCodes(code).has_value(), qPrintable(key + u' ' + code));
                else
                    QVERIFY2(QRegularExpression(QStringLiteral("^[a-z0-9_]+$")).match(code).hasMatch(),
                             qPrintable(code));
            }
        }
    }

    // The extended table shares no key with the other two, so precedence matters only between
    // animated and classic. Of their 81 common keys, 71 carry the same code and ten differ.
    void sharedKeysAndDifferingCodes()
    {
        const auto animated = keysOf(EmojiShortcodes::animated());
        const auto classic = keysOf(EmojiShortcodes::classic());
        const auto extended = keysOf(EmojiShortcodes::extended());
        const auto tones = keysOf(EmojiShortcodes::skinTones());
        QCOMPARE((animated & classic).size(), 81);
        QVERIFY((animated & extended).isEmpty());
        QVERIFY((extended & tones).isEmpty());
        QVERIFY((classic & extended).isEmpty());
        QSet<QString> differing;
        for (const QString &k : animated & classic)
            if (EmojiShortcodes::animated().value(k) != EmojiShortcodes::classic().value(k))
                differing.insert(k);
        // Compared as a whole set, so both a new conflict and one that disappears fail the test.
        const QSet<QString> expected = {":smile:", ":grin:", ":grinning:", ":ok:", ":heart:", ":fist:",
                                        ":v:", ":dizzy_face:", ":copyright:", ":registered:"};
        QCOMPARE(differing, expected);
    }

    // Pins both sides of every conflict. As the animated table comes first, ":smile:" resolves to
    // 1f600 and the classic 1f604 is not reached through that key.
    void tenDifferingRows_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("animated");
        QTest::addColumn<QString>("classic");
        QTest::newRow("smile") << ":smile:" << "1f600" << "1f604";
        QTest::newRow("grin") << ":grin:" << "1f604" << "1f601";
        QTest::newRow("grinning") << ":grinning:" << "1f601" << "1f600";
        QTest::newRow("ok") << ":ok:" << "1f44c" << "1f197";
        QTest::newRow("heart") << ":heart:" << "2665_fe0f" << "2764";
        QTest::newRow("fist") << ":fist:" << "1f44a" << "270a";
        QTest::newRow("v") << ":v:" << "270c_fe0f" << "270c";
        QTest::newRow("dizzy_face") << ":dizzy_face:" << "1f635_200d_1f4ab" << "1f635";
        // Codes are compared as text. "a9_fe0f" and "00a9" differ in zero padding as well as in
        // the variation selector, though both start from U+00A9.
        QTest::newRow("copyright") << ":copyright:" << "a9_fe0f" << "00a9";
        QTest::newRow("registered") << ":registered:" << "ae_fe0f" << "00ae";
    }
    void tenDifferingRows()
    {
        QFETCH(QString, key);
        QFETCH(QString, animated);
        QFETCH(QString, classic);
        QCOMPARE(EmojiShortcodes::animated().value(key), animated);
        QCOMPARE(EmojiShortcodes::classic().value(key), classic);
    }

    // Several keys may name one image, as ":pato:", ":antipatos:" and ":duck:" do; each is pinned
    // so that none drifts from the others.
    void fixedRows_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("code");
        QTest::newRow("bacteria") << "animated" << ":bacteria:" << "bacteria_14871";
        QTest::newRow("bacteria1") << "animated" << ":bacteria1:" << "bacteria_14871";
        QTest::newRow("bacteria2") << "animated" << ":bacteria2:" << "bacteria_52843";
        QTest::newRow("pato") << "animated" << ":pato:" << "pato_antipatos";
        QTest::newRow("antipatos") << "animated" << ":antipatos:" << "pato_antipatos";
        QTest::newRow("duck") << "animated" << ":duck:" << "pato_antipatos";
        QTest::newRow("spain") << "animated" << ":spain:" << "spain_37163";
        QTest::newRow("es") << "animated" << ":es:" << "spain_37163";
        QTest::newRow("espana") << "animated" << ":espana:" << "spain_37163";
        QTest::newRow("hash") << "classic" << ":hash:" << "0023-20e3";
        QTest::newRow("asterisk") << "classic" << ":asterisk:" << "002a-20e3";
        QTest::newRow("zero") << "classic" << ":zero:" << "0030-20e3";
        QTest::newRow("nine") << "classic" << ":nine:" << "0039-20e3";
        QTest::newRow("ok_button") << "animated" << ":ok_button:" << "1f197";
        // A custom emoticon's value is an asset path, not a code, so it cannot be decoded into an
        // emoji.
        QTest::newRow("custom") << "custom" << ":llorando:" << "assets/avatars/avatar_llorando.png";
        QTest::newRow("tone") << "tones" << ":writing_hand_tone3:" << "270d_1f3fd";
    }
    void fixedRows()
    {
        QFETCH(QString, table);
        QFETCH(QString, key);
        QFETCH(QString, code);
        // A name that matches none of the three falls through to the skin tones, which is how
        // "tones" gets there.
        const EmojiTable &t = table == u"animated" ? EmojiShortcodes::animated()
            : table == u"classic"                  ? EmojiShortcodes::classic()
            : table == u"custom"                   ? EmojiShortcodes::customEmoticons()
                                                   : EmojiShortcodes::skinTones();
        QCOMPARE(t.value(key), code);
    }

    // Matching ignores case and needs both colons. Rows with a null expectation must give no
    // result at all, not an empty string.
    void lookup_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // null: nothing
        QTest::newRow("capital S") << ":Smile:" << cps({0x1F600});
        QTest::newRow("thumbsup classic") << ":thumbsup:" << cps({0x1F44D});
        QTest::newRow("+1 animated") << ":+1:" << cps({0x1F44D});
        // The keycap comes back as "#" followed directly by U+20E3, with no variation selector
        // between them.
        QTest::newRow("hash keycap") << ":hash:" << (QStringLiteral("#") + QChar(0x20E3));
        // The key exists, but its code names an image, so there is no emoji text to return.
        QTest::newRow("duck image") << ":duck:" << QString();
        QTest::newRow("spain image") << ":spain:" << QString();
        QTest::newRow("character image") << ":michi_hola:" << QString();
        QTest::newRow("unknown") << ":zapatilla_rara:" << QString();
        QTest::newRow("no colons") << "smile" << QString();
        QTest::newRow("extended") << ":abacus:" << cps({0x1F9EE});
        QTest::newRow("fire heart") << ":fire_heart:" << cps({0x2764, 0xFE0F, 0x200D, 0x1F525});
        QTest::newRow("pinata n tilde") << QStringLiteral(":PIÑATA:") << cps({0x1FA85});
        // A blank within the name is accepted, while the leading blank in the last row makes the
        // lookup fail.
        QTest::newRow("paw prints blank") << ":paw prints:" << cps({0x1F43E});
        QTest::newRow("tone row") << ":+1_tone5:" << cps({0x1F44D, 0x1F3FF});
        QTest::newRow("custom is no table row") << ":llorando:" << QString();
        QTest::newRow("trimmed never") << " :smile:" << QString();
    }
    void lookup()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const auto got = lookupShortcode(text);
        if (expected.isNull())
            QVERIFY2(!got, qPrintable(got.value_or(QString())));
        else
            QCOMPARE(got.value_or(QStringLiteral("<none>")), expected);
    }

    // Parts may be split by an underscore or a dash, and one bad part voids the whole code; no
    // partial emoji is returned.
    void fromHexCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("single") << "1f600" << cps({0x1F600});
        QTest::newRow("upper case") << "1F44D_1F3FB" << cps({0x1F44D, 0x1F3FB});
        QTest::newRow("keycap dash") << "0023-20e3" << (QStringLiteral("#") + QChar(0x20E3));
        QTest::newRow("zwj sequence") << "2764_fe0f_200d_1f525" << cps({0x2764, 0xFE0F, 0x200D, 0x1F525});
        // Splitting leaves an empty last part, which is not a code point.
        QTest::newRow("trailing underscore") << "1f600_" << QString();
        QTest::newRow("empty") << "" << QString();
        QTest::newRow("not hex") << "1f60g" << QString();
        // "37163" alone would be valid hex, but "spain" is not, so the whole code is refused.
        QTest::newRow("image name") << "spain_37163" << QString();
        // One past U+10FFFF, the last code point of Unicode.
        QTest::newRow("beyond unicode") << "110000" << QString();
        // D800 to DFFF are halves of UTF-16 pairs and stand for no character on their own.
        QTest::newRow("surrogate half") << "d83d" << QString();
        // Qt's own base 16 conversion accepts a 0x prefix and skips leading blanks, so this row
        // and the next fail if the digits are not checked separately.
        QTest::newRow("0x prefix") << "0x41" << QString();
        QTest::newRow("blank") << " 41" << QString();
    }
    void fromHexCodes()
    {
        QFETCH(QString, code);
        QFETCH(QString, expected);
        const auto got = emojiFromHexCodes(code);
        if (expected.isNull())
            QVERIFY(!got);
        else
            QCOMPARE(got.value_or(QString()), expected);
    }

    // Takes exactly one code point, so "1f600_1f601" is refused here although emojiFromHexCodes()
    // would split it.
    void hexCodePoint()
    {
        // U+1F600 lies above U+FFFF and takes two QChars, D83D and DE00.
        QCOMPARE(hexCodePointToString(QStringLiteral("1f600"))->size(), 2); // a surrogate pair
        QCOMPARE(*hexCodePointToString(QStringLiteral("41")), QStringLiteral("A"));
        QVERIFY(!hexCodePointToString(QStringLiteral("zz")));
        QVERIFY(!hexCodePointToString(QStringLiteral("1f600_1f601")));
        // Fits in 32 bits, so the number parses and only the Unicode range check can refuse it.
        QVERIFY(!hexCodePointToString(QStringLiteral("ffffffff")));
    }

    // A token is trimmed and then resolved if it names an emoji; otherwise the trimmed text comes
    // back, so the caller always gets a string.
    void reactionToken_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("expected");
        // A bare name works here, whereas lookupShortcode() finds nothing for "smile" without its
        // colons.
        QTest::newRow("name with blanks") << "  smile  " << cps({0x1F600});
        QTest::newRow("shortcode") << ":fire:" << cps({0x1F525});
        QTest::newRow("open shortcode") << ":smile" << ":smile";
        QTest::newRow("emoji unchanged") << cps({0x1F44D}) << cps({0x1F44D});
        // Stays as it is although lookupShortcode() resolves ":PIÑATA:", so the two functions do
        // not accept the same names.
        QTest::newRow("not ascii") << QStringLiteral(":piñata:") << QStringLiteral(":piñata:");
        // ":duck:" has only an image, so there is no emoji to put in its place.
        QTest::newRow("image only") << "duck" << "duck";
        QTest::newRow("unknown") << "hola" << "hola";
        QTest::newRow("empty") << "   " << "";
    }
    void reactionToken()
    {
        QFETCH(QString, token);
        QFETCH(QString, expected);
        QCOMPARE(reactionEmojiFromToken(token), expected);
    }

    void reverseLookup_data()
    {
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<QString>("expected");
        // U+1F604 is ":grin:" in the animated table and ":smile:" in the classic one; the animated
        // row wins.
        QTest::newRow("1f604 animated first") << cps({0x1F604}) << ":grin:";
        QTest::newRow("1f600") << cps({0x1F600}) << ":smile:";
        QTest::newRow("1f197 ok_button") << cps({0x1F197}) << ":ok_button:";
        // The index also holds each emoji with U+FE0F appended, so a trailing selector does not
        // hide the match.
        QTest::newRow("selector stripped") << cps({0x1F44D, 0xFE0F}) << ":+1:";
        QTest::newRow("tone row") << cps({0x1F44D, 0x1F3FD}) << ":+1_tone3:";
        QTest::newRow("classic only") << cps({0x1F46A}) << ":family:";
        QTest::newRow("extended only") << cps({0x1F9EE}) << ":abacus:";
        QTest::newRow("unknown") << QStringLiteral("a") << "";
        QTest::newRow("zwj with selector") << cps({0x2764, 0xFE0F, 0x200D, 0x1F525}) << ":fire_heart:";
        QTest::newRow("selector inside single") << cps({0x261D, 0xFE0F}) << ":index_finger:";
    }
    // A missing result becomes a null QString, which compares equal to the "" of the unknown row.
    void reverseLookup()
    {
        QFETCH(QString, emoji);
        QFETCH(QString, expected);
        QCOMPARE(emojiCharacterToShortcode(emoji).value_or(QString()), expected);
    }

    // Rebuilds the index from the tables and compares the whole map, so surplus entries fail as
    // well as missing or wrong ones.
    void characterIndexFirstRowWins()
    {
        const auto &index = EmojiShortcodes::characterIndex();
        // Every entry points at the first row (animated, classic, extended
        // order) whose emoji it is.
        QHash<QString, QString> first;
        for (const EmojiTable *t : {&EmojiShortcodes::animated(), &EmojiShortcodes::classic(),
                                    &EmojiShortcodes::extended()})
            for (const auto &[key, code] : t->rows()) {
                // Leaves out image names and also the keycaps, because their dash is not part of a
                // hexadecimal code.
                if (!isHexadecimalCode(code))
                    continue;
                // Dereferenced without a check; everyCodeDecodes() covers that each hexadecimal
                // code yields a value.
                const QString e = *emojiFromHexCodes(code);
                if (!first.contains(e))
                    first.insert(e, key);
                // The second key is added even when the code already ends in the selector:
                // "2665_fe0f" gives 2665 FE0F and 2665 FE0F FE0F, but not the bare 2665.
                if (!first.contains(e + QChar(0xFE0F)))
                    first.insert(e + QChar(0xFE0F), key);
            }
        QCOMPARE(index, first);
        QVERIFY(!index.contains(QStringLiteral("#") + QChar(0x20E3))); // keycaps are skipped
    }

    // The flags are independent: special means a row of the animated table or a custom emoticon,
    // known means a row of one of the three main tables.
    void shortcodePredicates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("special");
        QTest::addColumn<bool>("known");
        QTest::newRow("animated") << ":SMILE:" << true << true;
        QTest::newRow("image") << ":duck:" << true << true;
        // Special but not known, in line with lookupShortcode(), which finds nothing for it
        // either.
        QTest::newRow("custom") << ":llorando:" << true << false;
        QTest::newRow("classic") << ":thumbsup:" << false << true;
        QTest::newRow("extended") << ":abacus:" << false << true;
        // Tone rows are part of the animated table, so both flags hold.
        QTest::newRow("tone") << ":wave_tone2:" << true << true;
        QTest::newRow("unknown") << ":hola:" << false << false;
    }
    void shortcodePredicates()
    {
        QFETCH(QString, text);
        QFETCH(bool, special);
        QFETCH(bool, known);
        QCOMPARE(isAnimatedOrCustomShortcode(text), special);
        QCOMPARE(isKnownShortcode(text), known);
    }
};

// Starts only a QCoreApplication, which is enough because no test here creates a widget or an
// image.
QTEST_GUILESS_MAIN(TestEmojiShortcodes)
#include "test_emoji_shortcodes.moc"
