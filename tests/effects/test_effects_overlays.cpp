/*
 * Checks the effect overlays themselves: how long they last, which slot they hold, how they answer
 * taps and what they do under reduced motion. Stage supplies a window, a virtual clock and
 * recorded haptics through an EffectEnv, which a case hands to one of the show functions. Nothing
 * moves until the case advances the clock, so the times in a case add up exactly from the moment
 * an overlay opens. Buzz, kiss, interaction and kick overlays are found through process-wide
 * slots, while gifts stand side by side. The last cases save pictures of each kind in light and
 * dark.
 */
#include "core/Clock.h"
#include "core/ui/OverlayHost.h"
#include "effects/ClockAnimation.h"
#include "effects/EffectOverlays.h"
#include "effects/Haptics.h"

#include "WidgetSnapshot.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace {
// A window with its overlay layer on a virtual clock, and recorded feedback.
struct Stage {
    // The label stands for the page beneath the overlays, so the pictures show them over text and
    // not over an empty window.
    explicit Stage(bool reduceMotion = false, bool dark = false)
    {
        window.resize(900, 640);
        window.setObjectName(QStringLiteral("stage"));
        auto *layout = new QVBoxLayout(&window);
        auto *page = new QLabel(QStringLiteral("#general\n\n<ana> hola a todos\n<luis> buenas tardes\n<marta> ¿qué tal?"),
                                &window);
        page->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        page->setStyleSheet(dark ? QStringLiteral("background:#1e1f24; color:#e6e6e6; font-size:16px; padding:16px;")
                                 : QStringLiteral("background:#fafafa; color:#222; font-size:16px; padding:16px;"));
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        host = new OverlayHost(&window, clock, &window);
        // The environment holds plain pointers into this Stage, so it must not be used after the
        // Stage has ended.
        env.clock = &clock;
        env.haptics = &haptics;
        env.reduceMotion = reduceMotion;
    }
    int feedbackCount() const { return int(haptics.recorded.size()); }

    // The clock and haptics are declared before the window and so destroyed after it: overlays
    // that die with the window can still reach both.
    VirtualClock clock;
    RecordingHaptics haptics;
    QWidget window;
    OverlayHost *host = nullptr;
    EffectEnv env;
};

// An overlay that has finished may still exist until its deferred deletion is delivered, so hidden
// or disposed counts as gone too. The test is isHidden and not isVisible because Stage does not
// show its window, and a child of an unshown window is never visible.
template <typename T>
bool gone(const QPointer<T> &overlay)
{
    return !overlay || overlay->isHidden() || overlay->isDisposed();
}

// The point is in the widget's own coordinates. The click goes straight to that widget, so it must
// still exist.
void tap(QWidget *w, QPointF at) { QTest::mouseClick(w, Qt::LeftButton, {}, at.toPoint()); }
} // namespace

class TestEffectsOverlays : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QTest runs this after each case and each data row; a null receiver delivers the pending
    // deletions of every object.
    void cleanup()
    {
        // Slots are process-wide: leave none behind for the next case.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void aSecondKissReplacesTheFirst()
    {
        Stage s;
        QPointer<EffectOverlay> first = showKissOverlay(&s.window, s.env, QStringLiteral("ana"));
        // The second kiss opens at 0.3 s, so it ends near 2.2 s where the first would have ended
        // at 1.9 s.
        s.clock.advance(300);
        QPointer<EffectOverlay> second = showKissOverlay(&s.window, s.env, QStringLiteral("luis"));
        // No time passes between the two calls, so the replaced overlay must go at once, without
        // an exit.
        QVERIFY(gone(first));
        QCOMPARE(overlayInSlot(OverlaySlot::Kiss), second.data());
        const int feedback = s.feedbackCount();
        // When the first would have completed (1.9 s) the second still holds the slot.
        s.clock.advance(1650);
        QCOMPARE(overlayInSlot(OverlaySlot::Kiss), second.data());
        QVERIFY(!gone(second));
        QCOMPARE(s.feedbackCount(), feedback); // the replaced one gave no more feedback
        // Now at 2.25 s, just past the end of the second kiss.
        s.clock.advance(300);
        QVERIFY(gone(second));
        QCOMPARE(overlayInSlot(OverlaySlot::Kiss), nullptr);
    }

    void buzzAndKissCoexistTheLaterOnTop()
    {
        Stage s;
        QPointer<EffectOverlay> buzz = showBuzzOverlay(&s.window, s.env, QStringLiteral("ana"));
        QPointer<EffectOverlay> kiss = showKissOverlay(&s.window, s.env, QStringLiteral("luis"));
        QVERIFY(!gone(buzz) && !gone(kiss));
        const QObjectList order = s.window.children();
        // Qt stacks later children above earlier ones, so the order in the child list is the order
        // on screen.
        QVERIFY(order.indexOf(kiss) > order.indexOf(buzz));
        QCOMPARE(kiss->geometry(), s.window.rect());
        s.clock.advance(2000);
        QVERIFY(gone(buzz) && gone(kiss));
    }

    void giftOverlaysAreIndependent()
    {
        Stage s;
        QPointer<GiftReceivedOverlay> a = showGiftOverlay(&s.window, s.env, "🌹", "Rosa", "ana");
        QPointer<GiftReceivedOverlay> b = showGiftOverlay(&s.window, s.env, "🍫", "Chocolate", "luis");
        // Past the 1.5 s entrance, so the tap meets a gift that is fully open.
        s.clock.advance(1600);
        tap(a, a->groupRect().center());
        QVERIFY(a->isClosing());
        // At 3.2 s the tapped gift has closed, while the other is still short of its own 4 s.
        s.clock.advance(1600);
        QVERIFY(gone(a));
        QVERIFY(!gone(b));
        // b reverses 4 s after it opened, then removes itself 1.5 s later.
        s.clock.advance(2200);
        QVERIFY(!gone(b));
        QVERIFY(b->isClosing());
        // The clock goes from 5.4 s to 5.8 s, across the end at 5.5 s.
        s.clock.advance(400);
        QVERIFY(gone(b));
    }

    // The feedback column is the total by 40 ms before the end, including the pulse given on
    // opening.
    void sequences_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("endsMs");
        QTest::addColumn<int>("feedback");
        QTest::newRow("buzz") << "buzz" << 1700 << 2;
        QTest::newRow("kiss") << "kiss" << 1900 << 1;
        QTest::newRow("poke shakes") << "poke" << 1900 << 2;
        QTest::newRow("hug does not") << "hug" << 1900 << 1;
    }
    void sequences()
    {
        QFETCH(QString, kind);
        QFETCH(int, endsMs);
        QFETCH(int, feedback);
        // Reduced motion must change neither the length nor the feedback, so both runs share the
        // same expected numbers.
        for (const bool reduced : {false, true}) {
            Stage s(reduced);
            QPointer<InteractionFrame> overlay;
            if (kind == "buzz")
                overlay = showBuzzOverlay(&s.window, s.env, "ana");
            else if (kind == "kiss")
                overlay = showKissOverlay(&s.window, s.env, "ana");
            else
                overlay = showInteractionOverlay(&s.window, s.env, "ana", *interactionActionFor(kind));
            QCOMPARE(s.feedbackCount(), 1);
            // Together with the 60 ms further down this brackets the end: a buzz is still there at
            // 1660 ms and gone at 1720 ms.
            s.clock.advance(endsMs - 40);
            QVERIFY2(!gone(overlay), reduced ? "reduced" : "animated");
            QCOMPARE(s.feedbackCount(), feedback);
            // The overlay must still exist here, because its values are read through the QPointer;
            // the check above ensures that.
            if (reduced) {
                // At rest the whole time: no drop, shake, rings or burst, no exit motion.
                QCOMPARE(overlay->entrance(), 1.0);
                QCOMPARE(overlay->shakeValue(), 0.0);
                QCOMPARE(overlay->effectValue(), 0.0);
                QCOMPARE(overlay->exitValue(), 0.0);
            } else {
                // Shortly before the end the exit must be more than half done, so the overlay
                // leaves gradually.
                QVERIFY(overlay->exitValue() > 0.5);
            }
            s.clock.advance(60);
            QVERIFY(gone(overlay));
        }
    }

    void tapsOnTheFrame()
    {
        Stage s;
        QPointer<InteractionFrame> buzz = showBuzzOverlay(&s.window, s.env, "ana");
        s.clock.advance(200);
        tap(buzz, QPointF(10, 10)); // the empty background takes the tap and does nothing
        QVERIFY(!gone(buzz));
        // The clock does not move after this tap, so the overlay must close at once instead of
        // playing its exit.
        tap(buzz, buzz->bannerRect().center());
        QVERIFY(gone(buzz));
        QCOMPARE(overlayInSlot(OverlaySlot::Buzz), nullptr);
        QPointer<InteractionFrame> kiss = showKissOverlay(&s.window, s.env, "ana");
        // Tapped at time zero: the centre answers even before the entrance has begun.
        tap(kiss, kiss->centreRect().center());
        QVERIFY(gone(kiss));
    }

    void giftTimeline()
    {
        Stage s;
        int completions = 0;
        QPointer<GiftReceivedOverlay> gift = showGiftOverlay(&s.window, s.env, "", "Rosa", "ana");
        connect(gift, &EffectOverlay::completed, this, [&] { ++completions; });
        // Unlike the other overlays, a gift gives no feedback on opening.
        QCOMPARE(s.feedbackCount(), 0);
        s.clock.advance(1500);
        QCOMPARE(gift->value(), 1.0);
        s.clock.advance(2600);
        QVERIFY(gift->isClosing()); // reversing after 4 s
        tap(gift, QPointF(5, 5));  // a closing overlay ignores further closes
        // Now at 5.6 s. Four seconds open plus 1.5 s of reversing end at 5.5 s, and the extra tap
        // must not have caused a second completion.
        s.clock.advance(1500);
        QCOMPARE(completions, 1);
        QVERIFY(gone(gift));
    }

    void kickNoticeCountsDownAndCloses()
    {
        Stage s;
        QPointer<KickNotice> notice = showKickNotice(&s.window, s.env, "#general", "fuera");
        // The three pulses are spread out: one on opening, the second by 0.5 s and the third by
        // 0.8 s.
        QCOMPARE(s.feedbackCount(), 1);
        s.clock.advance(500);
        QCOMPARE(s.feedbackCount(), 2);
        s.clock.advance(300);
        QCOMPARE(s.feedbackCount(), 3);
        // Samples start at 0.8 s and come a second apart, so the first tick must fall after 0.8 s
        // and no later than 1.8 s: 10 is read at 0.8 s, 9 at 1.8 s and 0 at 10.8 s.
        QList<int> seen{notice->countdown()};
        for (int i = 0; i < 10; ++i) {
            s.clock.advance(1000);
            seen.append(notice->countdown());
        }
        QCOMPARE(seen, QList<int>({10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
        // Nothing reconnects at the end, and the caption says so.
        QCOMPARE(KickNotice::countdownCaption(), QStringLiteral("Se cierra en"));
        QVERIFY(notice->isClosing());
        // The exit is still running at 11.35 s and over by 11.41 s.
        s.clock.advance(550);
        QVERIFY(!gone(notice));
        s.clock.advance(60);
        QVERIFY(gone(notice)); // about 11.4 s after it opened
        QCOMPARE(overlayInSlot(OverlaySlot::Kick), nullptr);
    }

    void kickNoticeTapsDuringTheEntrance()
    {
        Stage s;
        int completions = 0;
        QPointer<KickNotice> notice = showKickNotice(&s.window, s.env, "#general", QString());
        connect(notice, &EffectOverlay::completed, this, [&] { ++completions; });
        s.clock.advance(100);
        // At 0.1 s the card is still coming in, and a tap must already be able to close it.
        tap(notice, notice->cardRect().center());
        QVERIFY(notice->isClosing());
        s.clock.advance(300);
        // A second tap on a closing notice must neither restart the exit nor complete it twice.
        tap(notice, notice->countdownRect().center());
        // This makes 620 ms since the first tap, enough for the whole exit.
        s.clock.advance(320);
        QCOMPARE(completions, 1);
        QVERIFY(gone(notice));
    }

    void aSecondKickStartsAgainAtTen()
    {
        Stage s;
        QPointer<KickNotice> first = showKickNotice(&s.window, s.env, "#a", "uno");
        s.clock.advance(3000);
        QVERIFY(first->countdown() < 10);
        // A new notice must take neither the remaining count nor the timer of the one it replaces.
        QPointer<KickNotice> second = showKickNotice(&s.window, s.env, "#b", "dos");
        QVERIFY(gone(first));
        QCOMPARE(second->countdown(), 10);
        QCOMPARE(overlayInSlot(OverlaySlot::Kick), second.data());
    }

    void kickNoticeAtRestWithReducedMotion()
    {
        Stage s(true);
        QPointer<KickNotice> notice = showKickNotice(&s.window, s.env, "#general", "fuera");
        // Read before the clock moves: the card is in place from the start.
        QCOMPARE(notice->entrance(), 1.0);
        s.clock.advance(600);
        QCOMPARE(notice->shakeValue(), 0.0);
        QCOMPARE(notice->flashValue(), 0.0);
        s.clock.advance(10'300);
        QVERIFY(notice->isClosing());
        // The notice still passes through a closing stage, but nothing moves during it.
        QCOMPARE(notice->exitValue(), 0.0);
        s.clock.advance(700);
        QVERIFY(gone(notice));
    }

    void snapshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void snapshots()
    {
        QFETCH(bool, dark);
        const QString suffix = dark ? QStringLiteral("_dark.png") : QStringLiteral("_light.png");
        {
            // Each picture has its own Stage in its own block, so one overlay is destroyed with
            // its window before the next is opened.
            Stage s(false, dark);
            showBuzzOverlay(&s.window, s.env, "ana");
            // Far enough in for the entrance, and well before the 1.7 s end.
            s.clock.advance(700);
            QVERIFY(saveWidgetPng(&s.window, "effects/buzz" + suffix));
        }
        {
            Stage s(false, dark);
            showKissOverlay(&s.window, s.env, "ana");
            s.clock.advance(700);
            QVERIFY(saveWidgetPng(&s.window, "effects/kiss" + suffix));
        }
        {
            Stage s(false, dark);
            showInteractionOverlay(&s.window, s.env, "luis", *interactionActionFor("coffee"));
            s.clock.advance(600);
            QVERIFY(saveWidgetPng(&s.window, "effects/interaction" + suffix));
        }
        {
            Stage s(false, dark);
            showGiftOverlay(&s.window, s.env, "🌹", "Rosa roja", "marta");
            // Just after the 1.5 s entrance, so the gift is caught fully open.
            s.clock.advance(1600);
            QVERIFY(saveWidgetPng(&s.window, "effects/gift" + suffix));
        }
        {
            Stage s(false, dark);
            showKickNotice(&s.window, s.env, "#general", "Sin spam, por favor");
            // After the last of the three opening pulses and long before the countdown ends.
            s.clock.advance(2200);
            QVERIFY(saveWidgetPng(&s.window, "effects/kick" + suffix));
        }
    }
};

QTEST_MAIN(TestEffectsOverlays)
#include "test_effects_overlays.moc"
