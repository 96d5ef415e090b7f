/*
 * Checks the functions behind nick colours, letter gradients, stored styles and auras, mostly
 * through rows of input and expected answer. A nick is hashed without regard to case, and the hash
 * modulo the palette size picks the entry: 40 for the plain colour, 38 for the letters. Stored
 * values and JSON records then go through the style readers, to tell what is kept, what is dropped
 * and what rejects a whole record. The tests share no state, so they can run in any order.
 */
#include "users/NickColor.h"
#include "users/NickStyle.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

class TestNickColor : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void hashPicksThePaletteEntry_data()
    {
        // QTest compares the type of each streamed value with its column at run time. 0x4E00D685
        // without the u would be an int and fail against quint32.
        QTest::addColumn<QString>("nick");
        QTest::addColumn<quint32>("hash");
        QTest::addColumn<int>("entry");
        QTest::newRow("a") << "a" << 0xE40C292Cu << 20;
        QTest::newRow("Alice") << "Alice" << 0x872213E7u << 39;
        // The same hash as "Alice", because case is folded first: 0x872213E7 is 2267157479, which
        // leaves 39 modulo 40.
        QTest::newRow("alice") << "alice" << 0x872213E7u << 39;
        QTest::newRow("Ñandú") << QStringLiteral("Ñandú") << 0x4E00D685u << 5;
        QTest::newRow("surrogate pair") << QStringLiteral("😀x") << 0x9F58BA40u << 32;
    }
    void hashPicksThePaletteEntry()
    {
        QFETCH(QString, nick);
        QFETCH(quint32, hash);
        QFETCH(int, entry);
        QCOMPARE(nickHash(nick), hash);
        QCOMPARE(defaultNickColor(nick), nickPalette().at(entry));
        QCOMPARE(nickColor(nick, nullptr), nickPalette().at(entry));
    }

    void emptyNickIsTheFallbackColour()
    {
        // A null nick must not reach the palette, and it has no letters to colour.
        QCOMPARE(defaultNickColor(QString()), kFallbackNickColor);
        QVERIFY(nickGradientColors(QString()).isEmpty());
    }

    void paletteIsFortyOpaqueColoursAndLettersDropTwo()
    {
        QCOMPARE(nickPalette().size(), 40);
        for (Argb c : nickPalette())
            QCOMPARE(c >> 24, 0xFFu);
        QCOMPARE(nickLetterPalette().size(), 38);
        QVERIFY(!nickLetterPalette().contains(0xFFFFFFFFu));
        // White and this dark tone are the two left out, which takes 40 down to 38.
        QVERIFY(!nickLetterPalette().contains(0xFF263238u));
    }

    void styleColourValues_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<bool>("has");
        QTest::addColumn<quint32>("colour");
        QTest::newRow("39 is an entry") << qint64(39) << true << nickPalette().at(39);
        // The palette ends at 39, so 40 is no index, and as a colour its alpha byte is zero. The
        // 0u only fills the column, since the colour is compared when "has" is true.
        QTest::newRow("40 is nothing") << qint64(40) << false << 0u;
        QTest::newRow("no alpha is nothing") << qint64(0x00FFFFFF) << false << 0u;
        QTest::newRow("ARGB as it is") << qint64(0xFF123456) << true << 0xFF123456u;
    }
    void styleColourValues()
    {
        QFETCH(qint64, value);
        QFETCH(bool, has);
        QFETCH(quint32, colour);
        const auto c = styleColorValue(value);
        QCOMPARE(c.has_value(), has);
        if (has)
            QCOMPARE(*c, colour);
    }

    void gradientWalksTheLetterPalette()
    {
        const QList<Argb> g = nickGradientColors(QStringLiteral("Alice"));
        QCOMPARE(g.size(), 5);
        // The modulo is taken on the unsigned hash, before the cast, because this hash is above
        // the int range and would turn negative. Here s is 35, so the five letters take entries
        // 35, 36, 37, 0 and 1, which covers the wrap.
        const int s = int(nickHash(QStringLiteral("Alice")) % 38);
        for (int j = 0; j < 5; ++j)
            QCOMPARE(g.at(j), nickLetterPalette().at((s + j) % 38));
    }

    void styleRecordReading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<int>("letters");
        QTest::newRow("forty letters keep 32")
            << QByteArray("{\"letters\":[" + QByteArray("4278190080,").repeated(39) + "4278190080]}") << true << 32;
        QTest::newRow("not an object") << QByteArray("[\"x\"]") << true << -1;
        // A colour of the wrong type rejects the record, while letters of the wrong type below are
        // merely dropped. The -1 stands for a style without a letter list.
        QTest::newRow("colour as text") << QByteArray(R"({"color":"red"})") << false << -1;
        QTest::newRow("letters not a list") << QByteArray(R"({"letters":"abc"})") << true << -1;
    }
    void styleRecordReading()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, readable);
        QFETCH(int, letters);
        const QJsonDocument doc = QJsonDocument::fromJson(json);
        const QJsonValue v = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
        const auto style = NickStyle::fromJson(v);
        QCOMPARE(style.has_value(), readable);
        if (style) {
            QCOMPARE(style->letters ? int(style->letters->size()) : -1, letters);
            if (!doc.isObject())
                QCOMPARE(*style, NickStyle{});
        }
    }

    void auraCatalogue()
    {
        QCOMPARE(nickAuraCatalogue().size(), 135);
        QCOMPARE(nickAuraCatalogue().first().name, QStringLiteral("none"));
        QCOMPARE(nickAuraCatalogue().last().name, QStringLiteral("paella"));
        // The first entry, "none", is skipped because it is not required to have an emoji.
        for (const NickAuraInfo &a : nickAuraCatalogue().mid(1))
            QVERIFY2(!a.emoji.isEmpty(), qPrintable(a.name));
        QVERIFY(nickAuraNamed(QStringLiteral("blackCat")));
        QVERIFY(!nickAuraNamed(QStringLiteral("BlackCat")));
        // The own setting wins for the own nick; "none" there falls back to nothing without a cache.
        QCOMPARE(nickAuraOf(QStringLiteral("yo"), true, QStringLiteral("fire"), nullptr)->emoji, QStringLiteral("🔥"));
        QVERIFY(!nickAuraOf(QStringLiteral("yo"), true, QStringLiteral("nada"), nullptr));
        QVERIFY(!nickAuraOf(QStringLiteral("yo"), false, QStringLiteral("fire"), nullptr));
    }
};

QTEST_GUILESS_MAIN(TestNickColor)
#include "test_nick_color.moc"
