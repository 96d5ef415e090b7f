// The window's page stack and overlay layer: toasts, snack bars, sheets.

#include "core/Clock.h"
#include "core/ui/Navigator.h"
#include "core/ui/OverlayHost.h"

#include "WidgetSnapshot.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

namespace {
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
        QPointer<QWidget> home = new QLabel(QStringLiteral("inicio"));
        w.nav->push(home);
        QVERIFY(!w.nav->pop());   // home stays
        QPointer<QWidget> page = new QLabel(QStringLiteral("pantalla"));
        w.nav->push(page);
        QCOMPARE(w.nav->top(), page.data());
        QCOMPARE(Navigator::of(page), w.nav);
        QVERIFY(w.nav->pop());
        QCOMPARE(w.nav->top(), home.data());
        QTRY_VERIFY(!page);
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
        QCOMPARE(w.window.findChildren<TopToast *>().size(), 1);
        // Fully shown for 5 s after the 180 ms fade-in.
        w.clock.advance(TopToast::fadeMs + 4999);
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
        button->setGeometry(200, 10, 400, 60);
        w.window.show();
        QSignalSpy clicked(button, &QPushButton::clicked);
        TopToast *toast = w.host->showTopToastText(QString(40, u'x').replace(QStringLiteral("x"), QStringLiteral("palabra ")));
        QVERIFY(toast->geometry().intersects(button->geometry()));
        QVERIFY(toast->width() <= TopToast::maxWidth);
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
        QVERIFY(!w.host->showSnackBar(QStringLiteral("dos"), SnackBar::Kind::Error, 3000));
        QCOMPARE(w.host->queuedSnackBars(), 1);
        QVERIFY(first->geometry().bottom() < w.window.height());
        w.clock.advance(2000);
        QVERIFY(w.host->currentSnackBar());
        QCOMPARE(w.host->currentSnackBar()->text(), QStringLiteral("dos"));
        QCOMPARE(w.host->currentSnackBar()->kind(), SnackBar::Kind::Error);
        w.host->hideCurrentSnackBar();
        QVERIFY(!w.host->currentSnackBar());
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
        QTest::mouseClick(dim, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(closed, 1);
        QVERIFY(!w.host->bottomSheet());
        w.host->showBottomSheet(new QLabel(QStringLiteral("otra")), [&closed] { ++closed; });
        QTest::keyClick(w.host->bottomSheet(), Qt::Key_Escape);
        QCOMPARE(closed, 2);
    }
};

QTEST_MAIN(TestOverlayHost)
#include "test_overlay_host.moc"
