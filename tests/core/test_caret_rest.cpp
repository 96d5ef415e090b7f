// The caret of a focused input blinks while the user works and holds still
// once they stop; any input makes it blink again.

#include "core/ui/CaretRest.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QtTest>

namespace {

// Checks that CaretRest stops the caret's blinking after a quiet spell and that a key, a click or
// a wheel turn starts it again. Blinking is seen from outside, as paint events on the editor's
// viewport counted by paintsOver(), and also through Qt's application-wide cursor flash time. The
// filter returns false, so painting goes on as usual while it counts.
class PaintCount final : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

int paintsOver(QWidget *w, int ms)
{
    PaintCount count;
    w->installEventFilter(&count);
    QTest::qWait(ms);
    w->removeEventFilter(&count);
    return count.paints;
}

} // namespace

class TestCaretRest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A short flash time makes a 300 ms watch long enough to see repaints. It is set anew for
    // every data row, since resting changes this global value.
    void init() { QApplication::setCursorFlashTime(200); }
    void cleanup() { QApplication::setCursorFlashTime(1000); }

    void theCaretRestsUntilTheNextInput_data()
    {
        QTest::addColumn<QString>("input");
        QTest::newRow("key") << QStringLiteral("key");
        QTest::newRow("click") << QStringLiteral("click");
        QTest::newRow("wheel") << QStringLiteral("wheel");
    }
    void theCaretRestsUntilTheNextInput()
    {
        QFETCH(QString, input);
        QPlainTextEdit edit;
        edit.setPlaceholderText(QStringLiteral("Mensaje..."));
        edit.resize(300, 80);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.activateWindow();
        edit.setFocus();
        QTRY_VERIFY(edit.hasFocus());
        CaretRest rest(400);
        // The watch of 300 ms ends before the 400 ms of quiet given to CaretRest.
        QVERIFY(paintsOver(edit.viewport(), 300) > 0);   // blinking
        QTRY_VERIFY(rest.isResting());
        QCOMPARE(QApplication::cursorFlashTime(), 0);
        // Lets a last repaint pass, so it is not counted as blinking.
        QTest::qWait(50);
        QCOMPARE(paintsOver(edit.viewport(), 600), 0);   // still: nothing wakes

        if (input == QLatin1String("key")) {
            QTest::keyClick(&edit, Qt::Key_A);
        } else if (input == QLatin1String("click")) {
            QTest::mouseClick(edit.viewport(), Qt::LeftButton);
        } else {
            const QPoint at(10, 10);
            QWheelEvent wheel(at, edit.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(edit.viewport(), &wheel);
        }
        // Checked with no wait in between: the input event itself has to end the rest and restore
        // the 200.
        QVERIFY(!rest.isResting());
        QCOMPARE(QApplication::cursorFlashTime(), 200);
        QVERIFY(paintsOver(edit.viewport(), 300) > 0);   // blinking again
    }
};

QTEST_MAIN(TestCaretRest)
#include "test_caret_rest.moc"
