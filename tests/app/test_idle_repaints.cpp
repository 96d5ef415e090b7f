// The whole window at rest: nothing arrives, so only the animations that are
// on screen may paint, each only its own rectangle, at the frames it needs.

#include "app/ChatApp.h"
#include "channels/ConversationHeader.h"
#include "channels/TopicMarquee.h"
#include "radio/NowPlayingStrip.h"
#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/SharedTicker.h"
#include "core/ui/Navigator.h"
#include "core/ui/OnScreen.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ChatScreen.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/sidebar/ConversationSidebar.h"
#include "screens/chat/sidebar/SidebarList.h"
#include "store/ConversationNotifiers.h"

#include "FakeIrcServer.h"
#include "TestNet.h"
#include "TestEnv.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QPointer>
#include <QScrollBar>
#include <QWindow>
#include <QtTest>

namespace {

// No web service answers: every address of the table points at a closed port here.
std::unique_ptr<Config> offlineConfig()
{
    auto config = std::make_unique<Config>(loopbackConfig());
    closeEveryWebAddress(*config);
    // The screen opens on the home channel: make it the one joined here.
    config->homeChannel = QStringLiteral("#aqui");
    return config;
}

struct Paint {
    QPointer<QWidget> widget;
    QString path;
    QRegion region;
};

QString widgetPath(const QWidget *w)
{
    QStringList parts;
    for (; w; w = w->parentWidget())
        parts.prepend(QString::fromLatin1(w->metaObject()->className())
                      + (w->objectName().isEmpty() ? QString() : u'#' + w->objectName()));
    return parts.join(QStringLiteral(" > "));
}

class PaintLog final : public QObject
{
public:
    QList<Paint> paints;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            if (auto *w = qobject_cast<QWidget *>(watched))
                paints.append({w, widgetPath(w), static_cast<QPaintEvent *>(event)->region()});
        return false;
    }
};

struct Window {
    TestEnv env;
    AppContainer container;
    VirtualClock &clock = container.set<Clock>("clock", std::make_unique<VirtualClock>());
    Config &config = container.set<Config>("config", offlineConfig());
    ChatApp window{container};
    IRCService &irc = ircServiceProvider(container);
    ChatScreen *screen = nullptr;

    Window()
    {
        // The focused input's caret blinks as the platform's does: not ours to count.
        QApplication::setCursorFlashTime(0);
        window.resize(1400, 800);
        window.show();
        irc.startSessionWithoutSocket(QStringLiteral("yo"), [](const QString &) { return true; });
        feed(QStringLiteral(":srv 001 yo :hola"));
        feed(QStringLiteral(":srv 005 yo PREFIX=(qaohv)~&@%+ CHANTYPES=# :are supported"));
        sessionNickProvider(container).setState(QStringLiteral("yo"));
        join(QStringLiteral("#aqui"), QStringLiteral("Bienvenidos a #aqui ❤️ 🎉 un tema tan largo que no cabe en la franja "
                                                     "y tiene que pasar de derecha a izquierda una y otra vez 🌍"));
        join(QStringLiteral("#otro"), QStringLiteral("Corto"));
        channelStatesProvider(container).refresh();
        currentConversationProvider(container).setState(QStringLiteral("#aqui"));
        screen = new ChatScreen(container);
        window.navigator().replaceAll(screen);
        screen->state().skipInitialJoin();
        // Unread lines elsewhere: the sidebar's badge pulses.
        for (int i = 0; i < 3; ++i)
            feed(QStringLiteral(":ana!u@h PRIVMSG #otro :hola %1").arg(i));
        run(3000);
    }
    void feed(const QString &line) { irc.processIncoming(line); }
    void join(const QString &channel, const QString &topic)
    {
        feed(QStringLiteral(":yo!u@h JOIN ") + channel);
        feed(QStringLiteral(":srv 332 yo %1 :%2").arg(channel, topic));
        feed(QStringLiteral(":srv 353 yo = %1 :@yo +ana bea %carla").arg(channel));
        feed(QStringLiteral(":srv 366 yo %1 :End").arg(channel));
    }
    // Virtual time in ticks of the animation clock, the loop turning between them.
    void run(qint64 ms)
    {
        for (qint64 t = 0; t < ms; t += 33) {
            clock.advance(33);
            for (int i = 0; i < 2; ++i)
                QCoreApplication::processEvents();
        }
    }
    ConversationSidebar *sidebar() const { return screen->findChild<ConversationSidebar *>(); }
    ConversationHeader *header() const { return screen->findChild<ConversationHeader *>(); }
};

// What the sidebar's pulse may paint: the unread pills of the rows on screen.
QRegion pillRegion(const ConversationSidebar &sidebar)
{
    QRegion out;
    const QList<SidebarItem> &items = sidebar.items();
    for (int row = 0; row < items.size(); ++row) {
        const QRect rect = sidebar.list()->rowRect(row);
        if (rect.isValid())
            out |= SidebarDelegate::badgeRect(rect, items.at(row)).toAlignedRect().adjusted(-5, -5, 5, 5);
    }
    return out;
}

// Each animation's own rectangle. The marquee and the sidebar paint what lies
// beneath them themselves, so the widgets under them are never drawn again;
// the radio line is see-through and its parents show through it.
QHash<const QWidget *, QRegion> animationRegions(const QWidget &window, const ConversationSidebar &sidebar)
{
    QHash<const QWidget *, QRegion> allowed;
    auto allow = [&allowed](const QWidget *w, const QRegion &region, bool seeThrough) {
        for (const QWidget *a = w; a; a = a->parentWidget()) {
            allowed[a] |= region.translated(w->mapTo(a, QPoint(0, 0)));
            if (a->isWindow() || !seeThrough)
                break;
        }
    };
    for (const TopicMarquee *m : window.findChildren<TopicMarquee *>())
        if (m->isTicking())
            allow(m, m->rect(), false);
    for (const NowPlayingStrip *s : window.findChildren<NowPlayingStrip *>())
        if (s->scrolling())
            allow(s, s->lineArea(), true);
    if (sidebar.isPulsing())
        allow(sidebar.list()->viewport(), pillRegion(sidebar), false);
    return allowed;
}

// Every paint outside an animation's own rectangle, the innermost widget of each.
QStringList strayPaints(const QList<Paint> &paints, const QWidget &window, const ConversationSidebar &sidebar)
{
    const QHash<const QWidget *, QRegion> allowed = animationRegions(window, sidebar);
    QStringList out;
    for (const Paint &p : paints) {
        if (!p.widget || (p.region - allowed.value(p.widget.data())).isEmpty())
            continue;
        const QRect r = p.region.boundingRect();
        out << QStringLiteral("%1 [%2,%3 %4x%5]").arg(p.path).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    out.removeDuplicates();
    // A see-through child repaints its parents too: name only the innermost.
    QStringList leaves;
    for (const QString &line : out) {
        const QString path = line.left(line.lastIndexOf(QLatin1String(" [")));
        if (std::none_of(out.begin(), out.end(), [&](const QString &o) { return o.startsWith(path + QLatin1String(" > ")); }))
            leaves << line;
    }
    for (const QString &line : leaves)
        qWarning().noquote() << "stray paint:" << line;
    return leaves;
}

int paintsOf(const QList<Paint> &paints, const QWidget *w)
{
    return int(std::count_if(paints.begin(), paints.end(), [w](const Paint &p) { return p.widget == w; }));
}

// On an X server the animations' frames are composed by the server itself.
bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// What the window shows over a widget's rectangle, read back from the X server.
QImage shownOnScreen(const QWidget &widget, const QRect &rect)
{
    const QWidget *window = widget.window();
    const QPoint at = widget.mapTo(window, rect.topLeft());
    return window->screen()
        ->grabWindow(window->winId(), at.x(), at.y(), rect.width(), rect.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The largest difference of one colour channel between two pictures of one size.
int largestDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 256;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

} // namespace

class TestIdleRepaints : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void atRestOnlyTheAnimationsPaintTheirOwnRectangles()
    {
        Window w;
        ConversationSidebar *sidebar = w.sidebar();
        QVERIFY(sidebar);
        QVERIFY(sidebar->isPulsing());
        TopicMarquee *marquee = w.screen->findChild<TopicMarquee *>();
        QVERIFY(marquee);
        QTRY_VERIFY(marquee->isTicking());

        PaintLog log;
        const int serverBefore = marquee->serverFrames();
        const int pulseBefore = sidebar->list()->serverPulseFrames();
        qApp->installEventFilter(&log);
        w.run(10'000);
        qApp->removeEventFilter(&log);

        const QStringList stray = strayPaints(log.paints, w.window, *sidebar);
        QVERIFY2(stray.isEmpty(), qPrintable(QStringLiteral("repainted while nothing changed:\n") + stray.join(u'\n')));
        // The marquee moves at each 66 ms tick and no more often, painted or
        // composed by the X server.
        const int painted = paintsOf(log.paints, marquee);
        const int composed = marquee->serverFrames() - serverBefore;
        const int frames = painted + composed;
        QVERIFY2(frames >= 100 && frames <= 10'000 / 66 + 2, qPrintable(QStringLiteral("%1 + %2").arg(painted).arg(composed)));
        QVERIFY(paintsOf(log.paints, sidebar->list()->viewport()) <= 10'000 / 66 + 2);
        const int pulses = sidebar->list()->serverPulseFrames() - pulseBefore;
        if (onX11()) {
            // Every step from the pictures the server holds: nothing painted on this side.
            QVERIFY2(painted <= 2 && composed >= 100, qPrintable(QStringLiteral("%1 + %2").arg(painted).arg(composed)));
            QVERIFY2(pulses > 50, qPrintable(QString::number(pulses)));
            QVERIFY(paintsOf(log.paints, sidebar->list()->viewport()) <= 2);
        } else {
            // A pulse step blits finished pills: no row, header or text is drawn again.
            QVERIFY(sidebar->list()->pulseFrames() > 50);
            QVERIFY(marquee->opaqueFrames() > 100);
        }
    }

    // What the X server composes is what the widgets paint for the same step.
    void serverFramesShowWhatTheWidgetsPaint()
    {
        if (!onX11())
            QSKIP("composed by the X server only on X11 (test_idle_repaints_x11)");
        Window w;
        ConversationSidebar *sidebar = w.sidebar();
        TopicMarquee *marquee = w.screen->findChild<TopicMarquee *>();
        QVERIFY(marquee);
        QTRY_VERIFY(marquee->isTicking());
        QVERIFY(sidebar->isPulsing());
        // Several steps apart, mid-loop and mid-pulse.
        for (int step = 0; step < 4; ++step) {
            w.run(700 + 130 * step);
            QVERIFY(marquee->serverFrames() > 0);
            QVERIFY(sidebar->list()->serverPulseFrames() > 0);
            // Read back first: the widgets' own paint below moves nothing.
            const QImage shownTopic = shownOnScreen(*marquee, marquee->rect());
            const QRect pills = pillRegion(*sidebar).boundingRect() & sidebar->list()->viewport()->rect();
            QVERIFY(!pills.isEmpty());
            const QImage shownPills = shownOnScreen(*sidebar->list()->viewport(), pills);
            const QImage paintedTopic = marquee->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QImage paintedPills = sidebar->list()->viewport()->grab(pills).toImage().convertToFormat(QImage::Format_RGB32);
            const int topic = largestDifference(shownTopic, paintedTopic);
            const int pill = largestDifference(shownPills, paintedPills);
            QVERIFY2(topic <= 2, qPrintable(QStringLiteral("topic differs by %1 at step %2").arg(topic).arg(step)));
            QVERIFY2(pill <= 2, qPrintable(QStringLiteral("pills differ by %1 at step %2").arg(pill).arg(step)));
        }
    }

    // Something stacked over the topic in the window (a panel, a card) stays
    // on top: no frame of the marquee is drawn over it.
    void aWidgetOverTheTopicIsLeftAlone()
    {
        Window w;
        TopicMarquee *marquee = w.screen->findChild<TopicMarquee *>();
        QVERIFY(marquee);
        QTRY_VERIFY(marquee->isTicking());
        // Not opaque to Qt (no filled background): it paints its own square.
        class Card final : public QWidget
        {
        public:
            using QWidget::QWidget;
            void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(200, 20, 30)); }
        };
        auto *card = new Card(&w.window);
        const QPoint at = marquee->mapTo(&w.window, QPoint(marquee->width() / 3, 0));
        card->setGeometry(QRect(at, QSize(60, marquee->height())));
        card->show();
        card->raise();
        w.run(1500);
        const int composed = marquee->serverFrames();
        const QImage shown = shownOnScreen(*card, card->rect());
        QImage red(shown.size(), QImage::Format_RGB32);
        red.fill(QColor(200, 20, 30));
        QCOMPARE(largestDifference(shown, red), 0);
        // Beside the card the topic still moves, painted with the card over it.
        const QImage before = shownOnScreen(*marquee, marquee->rect());
        w.run(500);
        QVERIFY(shownOnScreen(*marquee, marquee->rect()) != before);
        QCOMPARE(marquee->serverFrames(), composed);
        // The card gone, the server composes the steps again.
        card->hide();
        w.run(1000);
        QCOMPARE(marquee->serverFrames() > composed, onX11());
    }

    // Rows with unread lines scrolled out of the list: nothing on screen pulses.
    void pillsOutOfViewDoNotPulse()
    {
        Window w;
        // Thirty with lines on top, twenty quiet ones (and the fixture's, read
        // here) at the end of the list.
        for (int i = 0; i < 50; ++i) {
            const QString channel = QStringLiteral("#sala%1").arg(i, 2, 10, QLatin1Char('0'));
            w.join(channel, QStringLiteral("tema"));
            if (i < 30)
                w.feed(QStringLiteral(":ana!u@h PRIVMSG %1 :hola").arg(channel));
        }
        channelStatesProvider(w.container).refresh();
        UnreadCountsNotifier &unread = unreadCountsProvider(w.container);
        auto counts = unread.state();
        counts.remove(QStringLiteral("#otro"));
        unread.setState(counts);
        w.run(500);
        ConversationSidebar *sidebar = w.sidebar();
        QScrollBar *bar = sidebar->list()->verticalScrollBar();
        QVERIFY2(bar->maximum() > 0, "the list must scroll for this case");
        QStringList top;
        for (int row = 0; row < 8 && row < sidebar->items().size(); ++row)
            top << sidebar->items().at(row).name + u'=' + QString::number(sidebar->items().at(row).unread);
        QVERIFY2(sidebar->isPulsing(), qPrintable(top.join(u' ')));
        // Down to the end: the sections under the channels hold no unread pill.
        bar->setValue(bar->maximum());
        w.run(200);
        QStringList onScreen;
        for (int row = 0; row < sidebar->items().size(); ++row)
            if (sidebar->items().at(row).unread > 0 && sidebar->list()->rowRect(row).intersects(sidebar->list()->viewport()->rect()))
                onScreen << sidebar->items().at(row).name;
        QVERIFY2(sidebar->pulseRegion().isEmpty(), qPrintable(onScreen.join(u' ') + QStringLiteral(" on screen")));
        QVERIFY(!sidebar->isPulsing());

        PaintLog log;
        qApp->installEventFilter(&log);
        w.run(3000);
        qApp->removeEventFilter(&log);
        QCOMPARE(paintsOf(log.paints, sidebar->list()->viewport()), 0);

        // Back up: the pills on screen pulse again.
        bar->setValue(0);
        w.run(200);
        QVERIFY(sidebar->isPulsing());
    }

    // A window the user cannot see runs no animation: the shared timer stops.
    void aWindowOutOfSightStopsEveryAnimation_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("minimised") << QStringLiteral("minimised");
        QTest::newRow("wholly covered") << QStringLiteral("covered");
        QTest::newRow("hidden") << QStringLiteral("hidden");
    }
    void aWindowOutOfSightStopsEveryAnimation()
    {
        QFETCH(QString, how);
        Window w;
        ConversationSidebar *sidebar = w.sidebar();
        TopicMarquee *marquee = w.screen->findChild<TopicMarquee *>();
        QVERIFY(marquee);
        QTRY_VERIFY(marquee->isTicking());
        QVERIFY(sidebar->isPulsing());
        SharedTicker &ticker = animationTickerProvider(w.container);
        QVERIFY(ticker.isRunning());

        auto outOfSight = [&](bool out) {
            if (how == QLatin1String("minimised")) {
                if (out)
                    w.window.showMinimized();
                else
                    w.window.showNormal();
            } else if (how == QLatin1String("covered")) {
                WindowCoverage::instance().setCovered(w.window.windowHandle(), out);
            } else {
                w.window.setVisible(!out);
            }
        };
        outOfSight(true);
        w.run(200);
        PaintLog log;
        qApp->installEventFilter(&log);
        w.run(3000);
        qApp->removeEventFilter(&log);
        QVERIFY2(!ticker.isRunning(), qPrintable(QStringLiteral("%1 listeners left").arg(ticker.listenerCount())));
        QVERIFY(!marquee->isTicking());
        QVERIFY(!sidebar->isPulsing());
        QStringList painted;
        for (const Paint &p : std::as_const(log.paints))
            painted << p.path;
        painted.removeDuplicates();
        QVERIFY2(painted.isEmpty(), qPrintable(painted.join(u'\n')));

        outOfSight(false);
        QTRY_VERIFY(marquee->isTicking());
        QTRY_VERIFY(sidebar->isPulsing());
        QVERIFY(ticker.isRunning());
    }

    void aChangeElsewhereLeavesTheOpenConversationAsItIs()
    {
        Window w;
        ConversationHeader *header = w.header();
        QVERIFY(header);
        const int builds = header->buildCount();
        PaintLog log;
        qApp->installEventFilter(&log);
        // Another channel's members and topic change, as a WHO round or a NAMES reply does.
        w.feed(QStringLiteral(":srv 353 yo = #otro :dani eva"));
        w.feed(QStringLiteral(":srv 366 yo #otro :End"));
        w.feed(QStringLiteral(":bea!u@h TOPIC #otro :Otro tema"));
        w.feed(QStringLiteral(":carla!u@h PART #otro"));
        w.run(2000);
        qApp->removeEventFilter(&log);

        QCOMPARE(w.header(), header);
        QCOMPARE(header->buildCount(), builds);
        QStringList stray = strayPaints(log.paints, w.window, *w.sidebar());
        // The sidebar may redraw its rows; nothing of the open conversation does.
        stray.erase(std::remove_if(stray.begin(), stray.end(),
                                   [](const QString &line) { return line.contains(QLatin1String("ConversationSidebar")); }),
                    stray.end());
        QVERIFY2(stray.isEmpty(), qPrintable(QStringLiteral("repainted for another channel:\n") + stray.join(u'\n')));
    }
};

QTEST_MAIN(TestIdleRepaints)
#include "test_idle_repaints.moc"
