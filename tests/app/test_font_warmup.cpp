// The UI thread's font warm-up: it gives the event loop back between short
// slices (the login screen stays responsive while it runs), says once that it
// is done, and can be dropped halfway.

#include "app/FontWarmup.h"

#include <QApplication>
#include <QPointer>
#include <QtTest>

class TestFontWarmup : public QObject
{
    Q_OBJECT

private slots:
    void slicesAndThenOnce()
    {
        int done = 0;
        int turnsBefore = 0;
        // A timer of the loop: it only fires between the warm-up's slices.
        QTimer other;
        other.setInterval(0);
        connect(&other, &QTimer::timeout, this, [&] {
            if (done == 0)
                ++turnsBefore;
        });
        other.start();
        QPointer<QObject> warmup = startIdleFontWarmup(QApplication::font(), [&] { ++done; });
        QVERIFY(warmup);
        QTRY_COMPARE_WITH_TIMEOUT(done, 1, 60'000);
        // One block of work would leave the loop no turn before the end.
        QVERIFY2(turnsBefore > 5, qPrintable(QString::number(turnsBefore)));
        QTest::qWait(50);
        QCOMPARE(done, 1);
        // It stays, holding its fonts, until the application ends.
        QVERIFY(warmup);
        QCOMPARE(warmup->parent(), QCoreApplication::instance());
        delete warmup;
    }

    void droppedHalfway()
    {
        int done = 0;
        QObject *warmup = startIdleFontWarmup(QApplication::font(), [&] { ++done; });
        QTest::qWait(5);
        delete warmup;
        QTest::qWait(50);
        QCOMPARE(done, 0);
    }
};

QTEST_MAIN(TestFontWarmup)
#include "test_font_warmup.moc"
