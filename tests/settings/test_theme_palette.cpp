/*
 * Checks the palette functions by direct calls, with no preferences or notifier involved: the
 * built-in table, the JSON form a palette is stored in, hex text in both directions, and the
 * choice of readable text colour. Colours are 32-bit ARGB numbers throughout, and many cases use
 * values with the top bit set to catch signed handling. The hidden flag belongs to the table
 * alone: it isn't stored, and copies don't inherit it.
 */
#include "settings/ThemePalette.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

class TestThemePalette : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tableHasTwentySevenUniqueNamesAndThreeHidden()
    {
        const QList<AppTheme> &all = builtInThemes();
        QCOMPARE(all.size(), 27);
        // A set drops duplicates, so 27 names here means no two themes share one. Saved choices
        // and lookups go by name, and a repeated name would make them ambiguous.
        QSet<QString> names;
        QStringList hidden;
        for (const AppTheme &t : all) {
            names.insert(t.name);
            if (t.isHidden)
                hidden << t.name;
        }
        QCOMPARE(names.size(), 27);
        QCOMPARE(hidden, (QStringList{QStringLiteral("Semana Santa Sevilla"), QStringLiteral("Canal Sur"),
                                      QStringLiteral("Marejada")}));
        QCOMPARE(all.last().name, QStringLiteral("mIRC"));
    }

    void pickableListSkipsHiddenInTableOrder()
    {
        const QList<AppTheme> list = builtInThemeList();
        // 27 in the table less the 3 hidden ones. Adding a theme means updating this count or the
        // hidden list, as well as the table test.
        QCOMPARE(list.size(), 24);
        QStringList firstFive;
        for (int i = 0; i < 5; ++i)
            firstFive << list.at(i).name;
        QCOMPARE(firstFive, (QStringList{QStringLiteral("Ondina Radio"), QStringLiteral("Parlavox"),
                                         QStringLiteral("Halloween"), QStringLiteral("Sistema"),
                                         QStringLiteral("Oscuro")}));
        for (const AppTheme &t : list)
            QVERIFY2(!t.isHidden, qPrintable(t.name));
        // The list is a fresh copy: changing it leaves the table alone.
        QList<AppTheme> copy = builtInThemeList();
        copy.clear();
        QCOMPARE(builtInThemeList().size(), 24);
    }

    void everyPaletteRoundTripsThroughJson_data()
    {
        QTest::addColumn<int>("index");
        // Each row carries only an index, so a new theme is covered without touching the test. The
        // theme's name serves as the row label in the output.
        for (int i = 0; i < builtInThemes().size(); ++i)
            QTest::newRow(builtInThemes().at(i).name.toUtf8().constData()) << i;
    }

    void everyPaletteRoundTripsThroughJson()
    {
        QFETCH(int, index);
        const AppTheme &source = builtInThemes().at(index);
        // Through text, as the preference store keeps it.
        const QByteArray text = QJsonDocument(source.toJson()).toJson(QJsonDocument::Compact);
        const QJsonDocument doc = QJsonDocument::fromJson(text);
        QVERIFY(doc.isObject());
        const std::optional<AppTheme> back = AppTheme::fromJson(doc.object());
        QVERIFY(back.has_value());
        AppTheme expected = source;
        // JSON leaves the flag out, so the three hidden themes come back visible. Without this
        // line the comparison would fail for them.
        expected.isHidden = false;
        QCOMPARE(*back, expected);
        QCOMPARE(back->isHidden, false);
    }

    void jsonKeysAndUnsignedValues()
    {
        const AppTheme oscuro = *findBuiltInTheme(ThemeNames::oscuro);
        const QJsonObject json = oscuro.toJson();
        QCOMPARE(json.keys().size(), 9);
        QVERIFY(!json.contains(QStringLiteral("isHidden")));
        // 4279374354 is 0xFF121212. Stored as a signed 32-bit number it would be -15592942, so
        // this pins the unsigned form in the saved text.
        QCOMPARE(json.value(QStringLiteral("background")).toDouble(), 4279374354.0);
        const AppTheme parlavox = *findBuiltInTheme(QStringLiteral("Parlavox"));
        QCOMPARE(AppTheme::fromJson(parlavox.toJson())->textSecondary, 0xB3FFFFFFu);
        const AppTheme sistema = *findBuiltInTheme(ThemeNames::sistema);
        QCOMPARE(AppTheme::fromJson(sistema.toJson())->textPrimary, 0xDD000000u);
    }

    void fromJsonRejectsBadInput_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // undefined = remove the key
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<QString>("name");
        // A missing or null name falls back to Personalizado, but a name of the wrong type is
        // refused. Colours have no fallback: missing or null rejects the whole palette.
        QTest::newRow("no name") << "name" << QJsonValue(QJsonValue::Undefined) << true << "Personalizado";
        QTest::newRow("null name") << "name" << QJsonValue(QJsonValue::Null) << true << "Personalizado";
        QTest::newRow("numeric name") << "name" << QJsonValue(7) << false << "";
        QTest::newRow("no error colour") << "error" << QJsonValue(QJsonValue::Undefined) << false << "";
        QTest::newRow("text colour") << "primary" << QJsonValue(QStringLiteral("0xFF000000")) << false << "";
        QTest::newRow("fractional colour") << "surface" << QJsonValue(1.5) << false << "";
        QTest::newRow("negative colour") << "accent" << QJsonValue(-1) << false << "";
        // 4294967296 is 2^32, one more than the largest colour. Cut to 32 bits it would turn into
        // 0, a valid transparent colour, so the range has to be checked before the conversion.
        QTest::newRow("colour over 32 bits") << "accent" << QJsonValue(4294967296.0) << false << "";
        QTest::newRow("null colour") << "background" << QJsonValue(QJsonValue::Null) << false << "";
        QTest::newRow("transparent is fine") << "background" << QJsonValue(0) << true << "Oscuro";
        QTest::newRow("max value is fine") << "textPrimary" << QJsonValue(4294967295.0) << true << "Oscuro";
    }

    void fromJsonRejectsBadInput()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(bool, decodes);
        QFETCH(QString, name);
        QJsonObject json = findBuiltInTheme(ThemeNames::oscuro)->toJson();
        if (value.isUndefined())
            json.remove(key);
        else
            json.insert(key, value);
        QString error;
        const std::optional<AppTheme> theme = AppTheme::fromJson(json, &error);
        // QCOMPARE leaves the test on a mismatch, so the code below reads the palette only when
        // there is one.
        QCOMPARE(theme.has_value(), decodes);
        if (decodes) {
            QCOMPARE(theme->name, name);
        } else {
            // A refusal must come with a reason, since callers get nothing else to log.
            QVERIFY(!error.isEmpty());
        }
    }

    void contrast_data()
    {
        QTest::addColumn<quint32>("colour");
        QTest::addColumn<quint32>("text");
        QTest::newRow("white") << 0xFFFFFFFFu << 0xFF111111u;
        QTest::newRow("black") << 0xFF000000u << 0xFFFFFFFFu;
        // Luminance is about 0.26 here, below the 0.5 limit, so the text is white. Gold, at about
        // 0.70, gets the dark text.
        QTest::newRow("Oscuro primary") << 0xFF4A90E2u << 0xFFFFFFFFu;
        QTest::newRow("gold") << 0xFFFFD700u << 0xFF111111u;
        QTest::newRow("Parlavox primary") << 0xFFFF8C00u << 0xFFFFFFFFu;
        QTest::newRow("Radioactive primary") << 0xFF39FF14u << 0xFF111111u;
        // Same colour as the white row but with alpha 0, and the same answer: only red, green and
        // blue count.
        QTest::newRow("alpha ignored") << 0x00FFFFFFu << 0xFF111111u;
        QTest::newRow("mIRC grey") << 0xFFC0C0C0u << 0xFF111111u;
    }

    void contrast()
    {
        QFETCH(quint32, colour);
        QFETCH(quint32, text);
        QCOMPARE(contrastingTextColor(colour), text);
    }

    void luminanceNearTheThreshold()
    {
        QVERIFY(std::abs(relativeLuminance(0xFF4A90E2) - 0.26) < 0.01);
        QVERIFY(std::abs(relativeLuminance(0xFFFFD700) - 0.70) < 0.01);
        // The grey just below and just above 0.5 decide opposite ways.
        QVERIFY(relativeLuminance(0xFFBBBBBB) < 0.5);
        QCOMPARE(contrastingTextColor(0xFFBBBBBB), 0xFFFFFFFFu);
        QVERIFY(relativeLuminance(0xFFBCBCBC) > 0.5);
        QCOMPARE(contrastingTextColor(0xFFBCBCBC), 0xFF111111u);
    }

    void copyWithKeepsNameAndClearsHidden()
    {
        const AppTheme oscuro = *findBuiltInTheme(ThemeNames::oscuro);
        const AppTheme edited = oscuro.copyWith({.accent = 0xFF00FF00});
        QCOMPARE(edited.name, ThemeNames::oscuro);
        QCOMPARE(edited.accent, 0xFF00FF00u);
        QCOMPARE(edited.primary, oscuro.primary);
        QCOMPARE(edited.error, oscuro.error);
        const AppTheme canalSur = *findBuiltInTheme(QStringLiteral("Canal Sur"));
        QVERIFY(canalSur.isHidden);
        // Even a copy with no changes clears the flag, so a palette edited from a hidden theme
        // doesn't end up hidden itself.
        QVERIFY(!canalSur.copyWith({}).isHidden);
    }

    void parseHex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<quint32>("colour");
        // Six digits get full alpha, so 00FF00 becomes 0xFF00FF00. Eight digits are read as given,
        // alpha first.
        QTest::newRow("#rrggbb") << "#00FF00" << true << 0xFF00FF00u;
        QTest::newRow("rrggbb lower") << "00ff00" << true << 0xFF00FF00u;
        QTest::newRow("aarrggbb") << "80FF0000" << true << 0x80FF0000u;
        QTest::newRow("#aarrggbb") << "#80ff0000" << true << 0x80FF0000u;
        QTest::newRow("transparent") << "#00000000" << true << 0x00000000u;
        QTest::newRow("spaces trimmed") << "  #123456 " << true << 0xFF123456u;
        QTest::newRow("several #") << "##123456" << true << 0xFF123456u;
        QTest::newRow("short") << "#FFF" << false << 0u;
        QTest::newRow("seven digits") << "#1234567" << false << 0u;
        QTest::newRow("nine digits") << "123456789" << false << 0u;
        QTest::newRow("not hex") << "#GG0000" << false << 0u;
        // This and the next two rows are six characters long, so a length check alone lets them
        // through. QString's number parsing accepts a leading plus, which is why each character
        // has to be checked as an ASCII hex digit.
        QTest::newRow("sign") << "+12345" << false << 0u;
        QTest::newRow("inner space") << "12 456" << false << 0u;
        QTest::newRow("fullwidth digits") << QString::fromUtf8("１２３４５６") << false << 0u;
        QTest::newRow("empty") << "" << false << 0u;
    }

    void parseHex()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(quint32, colour);
        const std::optional<Argb> parsed = parseHexColour(text);
        QCOMPARE(parsed.has_value(), valid);
        // The colour column of the invalid rows is only filler and is never compared.
        if (valid)
            QCOMPARE(*parsed, colour);
    }

    void formatHexDropsAlpha()
    {
        // Alpha is lost for good: 0x80FF0000 gives #ff0000, and parsing that back gives
        // 0xFFFF0000. The last case checks that small channels keep their leading zero.
        QCOMPARE(formatHexColour(0x80FF0000), QStringLiteral("#ff0000"));
        QCOMPARE(formatHexColour(0x00000000), QStringLiteral("#000000"));
        QCOMPARE(formatHexColour(0xFF0A0B0C), QStringLiteral("#0a0b0c"));
    }

    void colourConversionIsExact()
    {
        // 0x01020304 has four different bytes, so swapped channels would show, and its very low
        // alpha would lose colour if the conversion premultiplied. 0x00000000 checks that full
        // transparency survives too.
        for (Argb v : {0xB3FFFFFFu, 0xDD000000u, 0x01020304u, 0x00000000u})
            QCOMPARE(toArgb(toQColor(v)), v);
    }
};

// QColor works without a GUI application, so the guiless main is enough here.
QTEST_GUILESS_MAIN(TestThemePalette)
#include "test_theme_palette.moc"
