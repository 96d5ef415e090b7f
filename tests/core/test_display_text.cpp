// Text other people wrote, as it is drawn: isolated, balanced, no stray controls.

#include "core/IrcText.h"

#include <QtTest>

namespace {

// Names the invisible marks so a failure reads.
QString marks(QString text)
{
    const std::pair<char16_t, const char *> names[] = {
        {0x2068, "<FSI>"}, {0x2069, "<PDI>"}, {0x2066, "<LRI>"}, {0x2067, "<RLI>"}, {0x202A, "<LRE>"},
        {0x202B, "<RLE>"}, {0x202C, "<PDF>"}, {0x202D, "<LRO>"}, {0x202E, "<RLO>"}, {0x0000, "<NUL>"},
    };
    // The replacement names are plain ASCII and contain none of the listed characters, so no pass
    // alters what an earlier one wrote and the order is free.
    for (const auto &[unit, name] : names)
        text.replace(QChar(unit), QString::fromLatin1(name));
    return text;
}

// Without a length, fromUtf16 stops at the first NUL. Input that contains one has to be built with
// an explicit length instead.
QString u(const char16_t *text)
{
    return QString::fromUtf16(text);
}

} // namespace

class TestDisplayText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void isolated_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << u(u"ana") << "<FSI>ana<PDI>";
        QTest::newRow("empty") << QString() << "";
        QTest::newRow("paired override stays inside") << u(u"usuario_\u202Egnp.exe\u202C")
                                                      << "<FSI>usuario_<RLO>gnp.exe<PDF><PDI>";
        QTest::newRow("unpaired override closed at the end") << u(u"usuario_\u202Egnp.exe")
                                                             << "<FSI>usuario_<RLO>gnp.exe<PDF><PDI>";
        // Open marks are closed innermost first: PDF for the LRO, PDI for the RLI, PDF for the
        // RLE, then the outer PDI.
        QTest::newRow("several open") << u(u"\u202Ba\u2067b\u202Dc") << "<FSI><RLE>a<RLI>b<LRO>c<PDF><PDI><PDF><PDI>";
        QTest::newRow("stray PDI cannot end the isolate") << u(u"a\u2069b") << "<FSI>ab<PDI>";
        QTest::newRow("stray PDF dropped") << u(u"a\u202Cb") << "<FSI>ab<PDI>";
        // The LRI is innermost when the PDF arrives, so the PDF is dropped. The RLO stays open
        // until the end.
        QTest::newRow("PDF inside an isolate is not its closer") << u(u"\u202Ea\u2066b\u202Cc")
                                                                 << "<FSI><RLO>a<LRI>bc<PDI><PDF><PDI>";
        // The PDI ends the LRI together with the RLO inside it, so no PDF is added for that RLO.
        QTest::newRow("PDI closes what its isolate opened") << u(u"\u2066a\u202Eb\u2069c")
                                                            << "<FSI><LRI>a<RLO>b<PDI>c<PDI>";
        // The length 8 counts the NUL. The literal is split because a hex escape would otherwise
        // swallow the following c or d.
        QTest::newRow("NUL and C0 not drawn") << QString::fromUtf16(u"a\0b\x01\x07" "c\x1B" "d", 8)
                                              << "<FSI>abcd<PDI>";
        QTest::newRow("tab and line feed kept") << u(u"a\tb\nc") << "<FSI>a\tb\nc<PDI>";
    }
    void isolated()
    {
        QFETCH(QString, input);
        QFETCH(QString, shown);
        QCOMPARE(marks(isolateForDisplay(input)), shown);
    }
};

QTEST_MAIN(TestDisplayText)
#include "test_display_text.moc"
