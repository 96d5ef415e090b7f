// What the gift reader credits for the lines our gifts and others' travel in.

#include "effects/GiftReader.h"
#include "games/Gifts.h"

#include <QTest>

// Checks gift lines without any network. One test builds a line with the app's own writer and
// parses it back; the other feeds hand-written lines and a source nick row by row. A parsed gift
// then goes through decideGift with a nick, which settles whether that nick is credited.
class GamesGiftReaderTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void ourGiftReadsBackWhole();
    void giftReaderCreditsTheLineSource_data();
    void giftReaderCreditsTheLineSource();
};

void GamesGiftReaderTest::ourGiftReadsBackWhole()
{
    const Gift *rose = findGift(QStringLiteral("Rosa"));
    const std::optional<GiftText> read = readGiftText(giftMessageText(*rose, QStringLiteral("ana"), QStringLiteral("beto")),
                                                      QStringLiteral("ana"));
    QVERIFY(read);
    QCOMPARE(read->emoji, QStringLiteral("🌹"));
    QCOMPARE(read->points, 50);
    QCOMPARE(read->recipient, QStringLiteral("beto"));
    // The recipient was written as beto, so crediting BETO shows that nicks are matched without
    // regard to case.
    QVERIFY(decideGift(*read, QStringLiteral("BETO")).credit);
}

void GamesGiftReaderTest::giftReaderCreditsTheLineSource_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<int>("points");
    QTest::addColumn<QString>("recipient");
    QTest::addColumn<bool>("credit");
    const QString zws(QChar(0x200B));
    // The text names ana but the line came from caro, and caro is the sender expected: the source
    // wins over the text's own field.
    QTest::newRow("C's text naming A") << zws + "GIFT 🌹|Rosa|50|ana|yo" + zws << "caro" << "caro" << 50 << "yo" << true;
    QTest::newRow("own echo") << zws + "GIFT 🌹|Rosa|50|yo|beto" + zws << "yo" << "yo" << 50 << "beto" << false;
    // Neither this price nor the 999999 below is taken over: both rows expect 30 points, and the
    // gift is still credited.
    QTest::newRow("price abc") << zws + "GIFT 🌹|Rosa|abc|ana|yo" + zws << "ana" << "ana" << 30 << "yo" << true;
    QTest::newRow("price 999999") << zws + "GIFT 🌹|Rosa|999999|ana|yo" + zws << "ana" << "ana" << 30 << "yo" << true;
    // The extra bar stays in the recipient, giving "ana|casa", which is not "yo", so nothing is
    // credited.
    QTest::newRow("recipient ana|casa") << zws + "GIFT 🌹|Rosa|50|ana|ana|casa" + zws << "ana" << "ana" << 50 << "ana|casa" << false;
}

void GamesGiftReaderTest::giftReaderCreditsTheLineSource()
{
    QFETCH(QString, text);
    QFETCH(QString, source);
    QFETCH(QString, sender);
    QFETCH(int, points);
    QFETCH(QString, recipient);
    QFETCH(bool, credit);
    const std::optional<GiftText> gift = readGiftText(text, source);
    QVERIFY(gift);
    QCOMPARE(gift->sender, sender);
    QCOMPARE(gift->points, points);
    QCOMPARE(gift->recipient, recipient);
    QCOMPARE(decideGift(*gift, QStringLiteral("yo")).credit, credit);
}

QTEST_GUILESS_MAIN(GamesGiftReaderTest)
#include "test_games_gift_reader.moc"
