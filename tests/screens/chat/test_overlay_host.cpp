// The window's page stack and overlay layer: toasts, snack bars, sheets.

#include "core/Clock.h"
#include "core/ui/Navigator.h"
#include "core/ui/OverlayHost.h"

#include "WidgetSnapshot.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
// Gives each test an 800 by 500 window with a page stack, a Navigator and an OverlayHost, all on a
// VirtualClock, so toast and snack bar times pass only when a test calls advance(). The clock is
// declared first and so destroyed last, after the window and the child widgets it deletes. Tests
// that check geometry, clicks or pictures show the window first; sheet animations are stepped by
// hand through sheetAnimation().
struct Window {
    VirtualClock clock;
    QWidget window;
    QStackedWidget *stack = new QStackedWidget(&window);
    Navigator *nav = new Navigator(stack, &window);
    OverlayHost *host = new OverlayHost(&window, clock, &window);
    Window()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(stack);
        window.resize(800, 500);
        // With reduced motion a sheet is at rest as soon as it is shown; the tests about sliding
        // switch this off again.
        host->setReduceMotion(true);
    }
};
} // namespace

class TestOverlayHost : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void navigatorPushesPopsAndReplaces()
    {
        Window w;
        // QPointer turns null when its widget is deleted, which is how the test sees that the
        // navigator disposes of the pages it drops.
        QPointer<QWidget> home = new QLabel(QStringLiteral("inicio"));
        w.nav->push(home);
        QVERIFY(!w.nav->pop());   // home stays
        QPointer<QWidget> page = new QLabel(QStringLiteral("pantalla"));
        w.nav->push(page);
        QCOMPARE(w.nav->top(), page.data());
        QCOMPARE(Navigator::of(page), w.nav);
        QVERIFY(w.nav->pop());
        QCOMPARE(w.nav->top(), home.data());
        // QTRY_VERIFY keeps the event loop turning, so a deletion deferred to a later turn still
        // counts.
        QTRY_VERIFY(!page);
        // This page brings the depth to two, so a depth of 1 after replaceAll() shows that the
        // whole stack went and not just its top.
        w.nav->push(new QLabel);
        QPointer<QWidget> fresh = new QLabel(QStringLiteral("nuevo"));
        w.nav->replaceAll(fresh);
        QCOMPARE(w.nav->depth(), 1);
        QCOMPARE(w.nav->top(), fresh.data());
        QTRY_VERIFY(!home);
    }

    void toastReplacesTheLastAndGoesAfterItsTime()
    {
        Window w;
        w.window.show();
        QPointer<TopToast> first = w.host->showTopToastText(QStringLiteral("uno"));
        QPointer<TopToast> second = w.host->showTopToastText(QStringLiteral("dos"), 5000);
        QTRY_VERIFY(!first);   // gone at once (deleted on the next turn)
        QCOMPARE(w.host->currentToast(), second.data());
        // findChildren() would still find a replaced toast that is hidden but not yet deleted, so
        // this count comes after the wait above.
        QCOMPARE(w.window.findChildren<TopToast *>().size(), 1);
        // Fully shown for 5 s after the 180 ms fade-in.
        w.clock.advance(TopToast::fadeMs + 4999);
        // The clock stands at 180 + 4999 = 5179 ms; the next millisecond completes the 5 s and
        // starts the fade-out, which takes another fadeMs.
        QVERIFY(second && !second->isHiding());
        w.clock.advance(1);
        QVERIFY(second->isHiding());
        w.clock.advance(TopToast::fadeMs);
        QVERIFY(!w.host->currentToast());
        QTRY_VERIFY(!second);
    }

    void toastLetsClicksThroughAndWraps()
    {
        Window w;
        auto *button = new QPushButton(QStringLiteral("debajo"), &w.window);
        // Spans x 200 to 600 and y 10 to 70, the strip at the top where the toast appears.
        button->setGeometry(200, 10, 400, 60);
        w.window.show();
        QSignalSpy clicked(button, &QPushButton::clicked);
        // Forty copies of an eight-character word make 320 characters, too long for one line
        // within maxWidth.
        TopToast *toast = w.host->showTopToastText(QString(40, u'x').replace(QStringLiteral("x"), QStringLiteral("palabra ")));
        QVERIFY(toast->geometry().intersects(button->geometry()));
        QVERIFY(toast->width() <= TopToast::maxWidth);
        // childAt() passes over widgets that are transparent for mouse events. This lookup is the
        // real proof, since mouseClick() delivers straight to the widget it is given, whatever
        // lies above it.
        QWidget *hit = w.window.childAt(button->geometry().center());
        QCOMPARE(hit, button);
        QTest::mouseClick(hit, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        w.host->showSnackBar(QStringLiteral("Todo el historial de privados ha sido eliminado correctamente"),
                             SnackBar::Kind::Success);
        QVERIFY(saveWidgetPng(&w.window, QStringLiteral("overlay_toast_over_snack.png")));
    }

    void snackBarsQueueAndHide()
    {
        Window w;
        w.window.show();
        SnackBar *first = w.host->showSnackBar(QStringLiteral("uno"), SnackBar::Kind::Success, 2000);
        QVERIFY(first);
        // A null result means that the bar was queued behind the visible one, not that it was
        // dropped.
        QVERIFY(!w.host->showSnackBar(QStringLiteral("dos"), SnackBar::Kind::Error, 3000));
        QCOMPARE(w.host->queuedSnackBars(), 1);
        QVERIFY(first->geometry().bottom() < w.window.height());
        // Exactly the first bar's 2000 ms: within this one call it leaves and the queued bar takes
        // its place. The raw pointer to the first is not used after this.
        w.clock.advance(2000);
        QVERIFY(w.host->currentSnackBar());
        QCOMPARE(w.host->currentSnackBar()->text(), QStringLiteral("dos"));
        QCOMPARE(w.host->currentSnackBar()->kind(), SnackBar::Kind::Error);
        w.host->hideCurrentSnackBar();
        QVERIFY(!w.host->currentSnackBar());
    }

    // No browser takes the page (the offscreen platform has none): the
    // window says so in an error snack bar instead of staying silent.
    void webPageWithoutBrowserIsToldInTheWindow()
    {
        Window w;
        w.window.show();
        auto *inner = new QPushButton(QStringLiteral("Configurar Avatar"), &w.window);
        const QUrl page(QStringLiteral("https://avatar.example/crear?nick=ana"));
        // Only the button is passed, so openWebPage() has to find the window's overlay host from a
        // widget inside it.
        QVERIFY(!openWebPage(page, inner));
        QVERIFY(w.host->currentSnackBar());
        QCOMPARE(w.host->currentSnackBar()->text(), QStringLiteral("No se pudo abrir: https://avatar.example/crear?nick=ana"));
        QCOMPARE(w.host->currentSnackBar()->kind(), SnackBar::Kind::Error);
    }

    void bottomSheetClosesOnDimClickAndEscape()
    {
        Window w;
        w.window.show();
        int closed = 0;
        auto *sheet = new QLabel(QStringLiteral("hoja"));
        sheet->setMinimumHeight(120);
        w.host->showBottomSheet(sheet, [&closed] { ++closed; });
        QVERIFY(w.host->bottomSheet());
        QVERIFY(sheet->geometry().bottom() <= w.window.height());
        QWidget *dim = w.window.findChild<QWidget *>(QStringLiteral("overlayDim"));
        QVERIFY(dim);
        // The point is near the top left corner, well clear of the sheet at the bottom, so the
        // click lands on the dimmed area.
        QTest::mouseClick(dim, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(closed, 1);
        QVERIFY(!w.host->bottomSheet());
        w.host->showBottomSheet(new QLabel(QStringLiteral("otra")), [&closed] { ++closed; });
        // The second sheet brings its own callback; a total of 2 shows that each closing reported
        // exactly once.
        QTest::keyClick(w.host->bottomSheet(), Qt::Key_Escape);
        QCOMPARE(closed, 2);
    }

    void bottomSheetSlidesUpAndBackDown()
    {
        Window w;
        w.host->setReduceMotion(false);
        w.window.show();
        auto *sheet = new QLabel(QStringLiteral("hoja"));
        sheet->setMinimumHeight(120);
        int closed = 0;
        w.host->showBottomSheet(sheet, [&closed] { ++closed; });
        QVariantAnimation *opening = w.host->sheetAnimation();
        QVERIFY(opening);
        // Paused so that real time cannot move it; setCurrentTime() still applies the value for
        // the given moment.
        opening->pause();
        const int bottom = w.window.height();
        opening->setCurrentTime(0);
        QCOMPARE(sheet->y(), bottom);   // starts just below the window
        opening->setCurrentTime(OverlayHost::sheetOpenMs / 2);
        const int halfway = sheet->y();
        // Only the bounds are checked, so the test does not depend on the easing curve.
        QVERIFY(halfway < bottom);
        QVERIFY(halfway > bottom - sheet->height());
        opening->setCurrentTime(OverlayHost::sheetOpenMs);
        // QRect::bottom() is top + height - 1, so a sheet flush with a window 500 high ends at
        // 499. Reaching the full duration also stops the animation.
        QCOMPARE(sheet->geometry().bottom(), bottom - 1);
        // A resize keeps a resting sheet on the bottom edge.
        w.window.resize(900, 600);
        QCOMPARE(sheet->geometry().bottom(), 599);

        QPointer<QLabel> gone = sheet;
        w.host->closeBottomSheet();
        // The callback runs when closing starts, not when the slide ends.
        QCOMPARE(closed, 1);
        QVERIFY(!w.host->bottomSheet());
        // The sheet is hidden but still alive here, as its deletion waits for the event loop; what
        // slides is a separate widget.
        QVERIFY(!sheet->isVisible());
        // Its picture slides away without taking clicks.
        auto *picture = w.window.findChild<QWidget *>(QStringLiteral("closingSheet"));
        QVERIFY(picture);
        QVERIFY(picture->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVariantAnimation *closing = w.host->sheetAnimation();
        QVERIFY(closing && closing != opening);
        closing->pause();
        closing->setCurrentTime(OverlayHost::sheetCloseMs);
        QTRY_VERIFY(!w.window.findChild<QWidget *>(QStringLiteral("closingSheet")));
        QTRY_VERIFY(!gone);
    }

    void reducedMotionSheetAppearsAndGoesAtOnce()
    {
        Window w;   // reduced motion
        w.window.show();
        auto *sheet = new QLabel(QStringLiteral("hoja"));
        sheet->setMinimumHeight(120);
        w.host->showBottomSheet(sheet);
        QVERIFY(!w.host->sheetAnimation());
        QCOMPARE(sheet->geometry().bottom(), w.window.height() - 1);
        w.host->closeBottomSheet();
        QVERIFY(!w.host->sheetAnimation());
        QVERIFY(!w.window.findChild<QWidget *>(QStringLiteral("closingSheet")));
    }

    void aNewSheetEndsTheOneSlidingAway()
    {
        Window w;
        w.host->setReduceMotion(false);
        w.window.show();
        w.host->showBottomSheet(new QLabel(QStringLiteral("una")));
        w.host->sheetAnimation()->setCurrentTime(OverlayHost::sheetOpenMs);
        w.host->closeBottomSheet();
        QVERIFY(w.window.findChild<QWidget *>(QStringLiteral("closingSheet")));
        auto *next = new QLabel(QStringLiteral("otra"));
        w.host->showBottomSheet(next);
        // A plain QVERIFY with no event loop turn before it: the old picture has to be gone by the
        // time showBottomSheet() returns.
        QVERIFY(!w.window.findChild<QWidget *>(QStringLiteral("closingSheet")));
        QCOMPARE(w.host->bottomSheet(), next);
    }

    void sheetHeightFractionAndDragRange_data()
    {
        // Negative values drag upwards and make the sheet taller: the height is 425 - dragBy, held
        // between 250 and 475. A drag of -200 asks for 625 and gets 475; one of 400 asks for 25
        // and gets 250.
        QTest::addColumn<int>("dragBy");
        QTest::addColumn<int>("height");
        // 800 x 500 window, opens at 85 % (425 px), drag between 50 % and 95 %.
        QTest::newRow("no move") << 0 << 425;
        QTest::newRow("up 25 px") << -25 << 450;
        QTest::newRow("up past the top bound") << -200 << 475;
        QTest::newRow("down 100 px") << 100 << 325;
        QTest::newRow("down past the lower bound") << 400 << 250;
    }
    void sheetHeightFractionAndDragRange()
    {
        QFETCH(int, dragBy);
        QFETCH(int, height);
        Window w;
        w.window.show();
        auto *sheet = new QLabel(QStringLiteral("perfil"));
        sheet->setAlignment(Qt::AlignCenter);
        sheet->setAutoFillBackground(true);
        // The fractions are the opening height, the lower bound and the upper bound of the
        // window's height.
        w.host->showBottomSheet(sheet, BottomSheetSize{0.85, 0.5, 0.95});
        QCOMPARE(sheet->height(), 425);
        if (dragBy == 0)
            QVERIFY(saveWidgetPng(&w.window, QStringLiteral("overlay_sheet_with_drag_handle.png")));
        QCOMPARE(sheet->geometry().bottom(), 499);
        auto *handle = sheet->findChild<QWidget *>(QStringLiteral("sheetDragHandle"));
        QVERIFY(handle);
        const QPoint at(handle->width() / 2, handle->height() / 2);
        const QPoint start = handle->mapToGlobal(at);   // the pointer's path does not follow the sheet
        // The handle moves as the sheet grows, so the local position is worked out anew for each
        // event from a fixed screen point. A constant local position would add the sheet's own
        // movement to the drag.
        auto send = [&](QEvent::Type type, int dy, Qt::MouseButtons buttons) {
            const QPoint global = start + QPoint(0, dy);
            QMouseEvent e(type, handle->mapFromGlobal(global), global, Qt::LeftButton, buttons, {});
            QApplication::sendEvent(handle, &e);
        };
        send(QEvent::MouseButtonPress, 0, Qt::LeftButton);
        // The halfway move shows that the distance counts from the press. For 100 down, the moves
        // are 50 and 100 and the height ends at 325; adding them up would give 275.
        send(QEvent::MouseMove, dragBy / 2, Qt::LeftButton);
        send(QEvent::MouseMove, dragBy, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, dragBy, Qt::NoButton);
        QCOMPARE(sheet->height(), height);
        QCOMPARE(sheet->geometry().bottom(), 499);
        // The dragged height is a share of the window: it follows a resize.
        w.window.resize(800, 1000);
        // The window doubled from 500 to 1000, so 425 becomes 850, and a sheet at its lower bound
        // goes from 250 to 500.
        QCOMPARE(sheet->height(), height * 2);
    }

    void sharedSheetRuleStaysWithoutDrag()
    {
        Window w;
        w.window.show();
        // Eighty lines want more height than the window has, so the limit decides the result.
        auto *tall = new QLabel(QStringList(80, QStringLiteral("línea")).join(u'\n'));
        w.host->showBottomSheet(tall);
        QCOMPARE(tall->height(), 400);   // 80 % of the window at most
        QCOMPARE(tall->width(), 640);
        // Without a BottomSheetSize the sheet gets no handle and cannot be dragged.
        QVERIFY(!tall->findChild<QWidget *>(QStringLiteral("sheetDragHandle")));
    }
};

QTEST_MAIN(TestOverlayHost)
#include "test_overlay_host.moc"
