#include "emoji/EmojiCategories.h"
#include "emoji/EmojiShortcodes.h"

#include <QSet>
#include <QTest>

namespace {
const EmojiCategory *find(const EmojiCategoryList &list, const QString &title)
{
    for (const EmojiCategory &c : list)
        if (c.title == title)
            return &c;
    return nullptr;
}
} // namespace

class TestEmojiPickerCategories : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void titlesAndCounts_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("count");
        const QList<std::pair<const char *, int>> rows = {
            // Caras Tristes, Nuevos animados, Comida and Símbolos follow our tables:
            // several of their names share one image there (":sweat:" and
            // ":downcast:", ":tired:" and ":distraught:", ":orange:" and
            // ":tangerine:"...), so the unique filters keep fewer or more of them.
            {"🎃 Halloween", 20}, {"Caras Felices", 37}, {"Nuevos animados", 158}, {"Caras Tristes", 17},
            {"Caras Expresivas", 40}, {"Demonios", 8}, {"Gatos", 9}, {"Gestos", 52}, {"Corazones", 40},
            {"Celebración", 15}, {"🎄 Navidad", 17}, {"🎆 Año Nuevo", 13}, {"👑 Reyes", 10},
            {"💘 San Valentín", 18}, {"🎭 Carnaval", 14}, {"🐣 Pascua", 13}, {"☀️ Verano", 17},
            {"Naturaleza", 29}, {"Animales", 120}, {"Comida", 76}, {"Deportes", 25}, {"Transporte", 16},
            {"Música", 8}, {"Objetos", 198}, {"Zodíaco", 13}, {"Símbolos", 136},
            // Our two sets of character images: 21 and 22 rows, six and seven of
            // them second names of an image already placed.
            {"🐱 Michi", 15}, {"Bacteria", 2}, {"🧒 Tito", 15}, {"Banderas", 2}, {"Gente", 48},
            {"Actividades", 35}, {"Viajes y lugares", 113}, {"Caras", 6}, {"Otros", 10}, {"Especial", 1},
        };
        for (int i = 0; i < rows.size(); ++i)
            QTest::addRow("%d", i + 1) << i << QString::fromUtf8(rows[i].first) << rows[i].second;
    }
    void titlesAndCounts()
    {
        QFETCH(int, row);
        QFETCH(QString, title);
        QFETCH(int, count);
        const EmojiCategoryList &list = emojiCategories();
        QCOMPARE(list.size(), 36);
        QCOMPARE(list[row].title, title);
        QCOMPARE(list[row].shortcodes.size(), count);
    }

    void extensionsHoldTheExtendedTableOnce()
    {
        QSet<QString> seen;
        int total = 0;
        for (const auto &[group, list] : EmojiShortcodes::categoryExtensions()) {
            total += list.size();
            for (const QString &s : list) {
                QVERIFY2(EmojiShortcodes::extended().contains(s), qPrintable(s));
                seen.insert(s);
            }
        }
        QCOMPARE(total, EmojiShortcodes::extended().size());
        QCOMPARE(seen.size(), total);
        QCOMPARE(EmojiShortcodes::searchAliases().size(), 46);
    }

    void edgeCases()
    {
        const EmojiCategoryList &list = emojiCategories();
        QVERIFY(find(list, "Celebración")->shortcodes.contains(":party_popper:"));
        QVERIFY(find(list, "🎆 Año Nuevo")->shortcodes.contains(":party_popper:"));
        QVERIFY(find(list, "Corazones")->shortcodes.contains(":red_heart:"));
        QVERIFY(find(list, "💘 San Valentín")->shortcodes.contains(":red_heart:"));
        QCOMPARE(find(list, "Bacteria")->shortcodes, QStringList({":bacteria:", ":bacteria2:"}));
        QCOMPARE(find(list, "Banderas")->shortcodes, QStringList({":spain:", ":crossed_flags:"}));
        // The unfiltered tails repeat what the filtered part already holds.
        const QStringList &gestures = find(list, "Gestos")->shortcodes;
        QVERIFY(gestures.contains(":thumbs_up:"));
        QVERIFY(gestures.contains(":thumbsup:"));
        QCOMPARE(gestures.count(":clap:"), 2);
        // An emoji named by several ordinary lists stays in the first filtered.
        QVERIFY(find(list, "🎃 Halloween")->shortcodes.contains(":ghost:"));
        QVERIFY(!find(list, "Demonios")->shortcodes.contains(":ghost:"));
        QVERIFY(!find(list, "Caras Expresivas")->shortcodes.contains(":ghost:"));
        QCOMPARE(find(list, "Especial")->shortcodes, QStringList({":llorando:"}));
    }

    void aSecondBuildIsTheSame()
    {
        const EmojiCategoryList first = buildEmojiCategories();
        QCOMPARE(buildEmojiCategories(), first);
        QCOMPARE(emojiCategories(), first);
    }
};

QTEST_GUILESS_MAIN(TestEmojiPickerCategories)
#include "test_emoji_picker_categories.moc"
