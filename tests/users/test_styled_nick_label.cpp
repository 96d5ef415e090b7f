/*
 * Checks how a nick is turned into a drawable label: which colours its letters get, when a level
 * badge is added, and how emoji are replaced by pictures. LabelFixture fills a style cache by
 * hand, and styledNickLabel combines it with a StyledNickContext into a layout that the tests
 * query. The emoji test builds a StyledNickLayout directly, without the cache, and also paints it
 * to inspect pixels. The snapshot puts such layouts into widgets.
 */
#include "users/StyledNickLabel.h"

#include "users/NickStyleCache.h"

#include "core/Clock.h"
#include "core/Http.h"
#include "WidgetSnapshot.h"

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <QTest>

namespace {
// A cache with styles already in place (nothing is fetched: the API points nowhere).
struct LabelFixture {
    // Members are initialised in the order they are declared, so clock and http have to come
    // before the cache, which is built from them.
    VirtualClock clock;
    Http http;
    NickStyleCache cache{clock, std::make_unique<NickStyleApi>(http, clock, QStringLiteral("https://127.0.0.1:1")),
                         NickStyleCache::Environment{}};
    LabelFixture()
    {
        NickStyle lettered;
        // Two colours for a three-letter nick, so the label has to cope with a list shorter than
        // the name.
        lettered.letters = QList<quint32>{0xFFFF1744, 0xFF2979FF};
        NickStyleMap map{{QStringLiteral("ana"), lettered}};
        cache.setState(map);
        for (const char *n : {"ana", "bea", "yo"})
            cache.forgetFetchTime(QString::fromLatin1(n));
    }
};
} // namespace

class TestStyledNickLabel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void lettersThenGradientThenPlain()
    {
        LabelFixture f;
        const QFont font;
        const StyledNickContext plain;
        // Letters repeat from the first colour when the nick is longer.
        auto ana = styledNickLabel(QStringLiteral("Ana"), font, 0xFF000000, plain, &f.cache);
        // "Ana" finds the style stored under "ana", so the lookup ignores case. The list comes
        // back with its two colours, not stretched to three letters.
        QCOMPARE(ana->unitColors(), (QList<Argb>{0xFFFF1744, 0xFF2979FF}));
        auto bea = styledNickLabel(QStringLiteral("bea"), font, 0xFF000000, plain, &f.cache);
        // Without a stored style and with letterColors off, no letter has a colour of its own and
        // the base colour applies.
        QVERIFY(bea->unitColors().isEmpty());
        StyledNickContext letters;
        letters.letterColors = true;
        QCOMPARE(styledNickLabel(QStringLiteral("bea"), font, 0xFF000000, letters, &f.cache)->unitColors(),
                 nickGradientColors(QStringLiteral("bea")));
        // An empty nick has no letters, so even the gradient gives an empty list.
        QVERIFY(styledNickLabel(QString(), font, 0xFF000000, letters, &f.cache)->unitColors().isEmpty());
        // The same inputs share one layout.
        QCOMPARE(styledNickLabel(QStringLiteral("bea"), font, 0xFF000000, plain, &f.cache), bea);
    }

    void levelBadgeOnlyOnTheOwnNickFromLevelTwo_data()
    {
        // A badge of 0 means none. "YO" matches the own nick "yo" despite its case, and "bea" gets
        // nothing at level 5 because the level belongs to the own nick.
        QTest::addColumn<QString>("nick");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("badge");
        QTest::newRow("own, level 2") << "YO" << 2 << 2;
        QTest::newRow("own, level 1") << "yo" << 1 << 0;
        QTest::newRow("another nick") << "bea" << 5 << 0;
    }
    void levelBadgeOnlyOnTheOwnNickFromLevelTwo()
    {
        QFETCH(QString, nick);
        QFETCH(int, level);
        QFETCH(int, badge);
        LabelFixture f;
        StyledNickContext c;
        c.ownNick = QStringLiteral("yo");
        c.ownLevel = level;
        QCOMPARE(styledNickLabel(nick, QFont(), 0xFF6BCB77, c, &f.cache)->badgeLevel(), badge);
    }


    // Emoji characters in a name are pictures of the font's height, never
    // shaped with the colour font; the label keeps the name as given.
    void emojiInNamesArePictures_data()
    {
        QTest::addColumn<QString>("nick");
        QTest::addColumn<int>("pictures");
        QTest::addColumn<bool>("red"); // a red heart that must show in colour
        QTest::newRow("none") << QStringLiteral("ana") << 0 << false;
        QTest::newRow("heart with selector") << QStringLiteral("ana❤️") << 1 << true;
        // A modifier or a pair counts with its base: the thumb plus skin tone is one picture and
        // the two regional letters of the flag another, 2 in all. In the next row the joiners
        // merge four people into one.
        QTest::newRow("skin tone and flag") << QStringLiteral("👍🏽bea🇪🇸") << 2 << false;
        QTest::newRow("joined family") << QStringLiteral("👨‍👩‍👧‍👦 casa") << 1 << false;
        // Without a variation selector this character defaults to text presentation, so it stays a
        // glyph of the font.
        QTest::newRow("text presentation") << QStringLiteral("luz☺") << 0 << false;
    }
    void emojiInNamesArePictures()
    {
        QFETCH(QString, nick);
        QFETCH(int, pictures);
        QFETCH(bool, red);
        if (!QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji")))
            QSKIP("The colour emoji font is not installed");
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(14);
        font.setBold(true);
        const StyledNickLayout label(nick, font, 0xFF101010, {}, 0);
        QCOMPARE(label.text(), nick);
        QCOMPARE(label.emojiPictures(), pictures);
        // Four pixels larger than the label and painted from (2, 2), which leaves a margin on each
        // side.
        QImage canvas(label.size().toSize() + QSize(4, 4), QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        {
            // The painter lives in its own block so that it has finished before the pixels are
            // read.
            QPainter p(&canvas);
            label.paint(p, QPointF(2, 2));
        }
        int reds = 0;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x) {
                const QColor c = canvas.pixelColor(x, y);
                // White fails the green and blue limits and the near-black text fails the red one,
                // so just the coloured picture can count.
                reds += c.red() > 180 && c.green() < 90 && c.blue() < 90 ? 1 : 0;
            }
        if (red)
            QVERIFY2(reds > 10, "the heart is not drawn in colour");
    }

    void snapshot()
    {
        LabelFixture f;
        QWidget box;
        box.setStyleSheet(QStringLiteral("background:#1E1E2E;"));
        auto *v = new QVBoxLayout(&box);
        QFont font = box.font();
        font.setPixelSize(16);
        font.setBold(true);
        StyledNickContext c;
        c.ownNick = QStringLiteral("yo");
        c.ownLevel = 7;
        // One nick for each look: stored letters, plain, own nick with badge, and one too long for
        // the fixed width of 160 set below.
        for (const char *n : {"Ana", "bea", "yo", "UnNickMuyLargoQueNoCabe"}) {
            auto *w = new StyledNickLabelWidget;
            w->setLayoutData(styledNickLabel(QString::fromLatin1(n), font, nickColor(QString::fromLatin1(n), &f.cache),
                                             c, &f.cache));
            v->addWidget(w);
        }
        StyledNickContext letters = c;
        letters.letterColors = true;
        auto *w = new StyledNickLabelWidget;
        w->setLayoutData(styledNickLabel(QStringLiteral("arcoiris"), font, 0xFFFFFFFF, letters, &f.cache));
        v->addWidget(w);
        box.setFixedWidth(160);
        QVERIFY(saveWidgetPng(&box, QStringLiteral("users/styled_nick_labels.png")));
    }
};

QTEST_MAIN(TestStyledNickLabel)
#include "test_styled_nick_label.moc"
