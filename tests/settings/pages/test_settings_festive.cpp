/*
 * Tests how a festive admin changes the network's theme, how theme logos and chat backgrounds are
 * shown, and how the keep-alive service answers its runner. In the theme tests a choice in the
 * panel becomes a METADATA line for #parlavox, and checks paced by the virtual clock then look for
 * the server's echo and end in a toast or a failure dialog. FestiveRig feeds server lines straight
 * into the IRC service and records what it sends, so a test decides when a reply arrives and when
 * time passes; one test repeats the path over a local socket. FakeRunner records the keep-alive
 * calls in the same way.
 */
#include "ChatRecords.h"
#include "FakeHttpServer.h"
#include "FakeIrcServer.h"
#include "PagesRig.h"
#include "TestImages.h"
#include "WidgetSnapshot.h"

#include "irc/IRCService.h"
#include "screens/chat/ChatScreenProviders.h"
#include "settings/SeasonalTheme.h"
#include "settings/ThemeNotifier.h"
#include "settings/pages/ChannelBackgrounds.h"
#include "settings/pages/FestiveAdminPanel.h"
#include "settings/pages/KeepAliveService.h"
#include "settings/pages/SettingsRows.h"
#include "settings/pages/ThemeLogoBackgrounds.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace pagestest;

namespace {
// A socketless session: what it sends is recorded, what the server says is fed.
struct FestiveRig : Rig {
    // These initialisers read the container and navigator of the Rig base, which C++ has finished
    // building by then.
    IRCService &irc = ircServiceProvider(container);
    QStringList sent;
    QWidget *screen = navigator->top();

    explicit FestiveRig(bool registered = true, const QString &nick = QStringLiteral("ANA"))
    {
        // The list holds "ana" while the default session nick is "ANA", so every test that opens
        // the panel also relies on a match that ignores case.
        festiveAdminConfigProvider(container).festiveAdminNicks = {QStringLiteral("ana")};
        irc.startSessionWithoutSocket(nick, [this](const QString &line) {
            sent << line;
            return true;
        });
        // The capability is acknowledged before the welcome line, the order in which a server
        // negotiates, so the session has metadata by the time it is registered.
        feed(QStringLiteral(":irc.test CAP * ACK :draft/metadata-2 message-tags"));
        if (registered)
            feed(QStringLiteral(":irc.test 001 %1 :Bienvenida").arg(nick));
        installFestiveAdminAllowed(container);
        // Drops whatever the handshake sent, so the tests see only lines caused by their own
        // steps.
        sent.clear();
    }
    void feed(const QString &line) { irc.processIncoming(line); }
    FestiveAdminDialog *dialog() const { return screen->findChild<FestiveAdminDialog *>(); }
    QDialog *failure() const { return screen->findChild<QDialog *>(QStringLiteral("festiveThemeSaveFailedDialog")); }
    // Gives an empty string both when no toast is up and when the toast has no label, so an empty
    // result can stand for "nothing shown".
    QString toast() const
    {
        if (!overlay->currentToast())
            return {};
        auto *label = overlay->currentToast()->findChild<QLabel *>();
        return label ? label->text() : QString();
    }
    // Matches by substring, so it catches the form that sets a value and the shorter one that
    // clears it.
    QStringList metadataSets() const { return sent.filter(QStringLiteral("METADATA #parlavox SET")); }
    // Opens the panel and applies the option at `index`.
    void apply(int index)
    {
        // Option 0 is "Ninguno" and option n is seasonalThemes()[n - 1], so apply(1) picks the
        // first theme. The dialog is waited for because it need not exist as soon as the call
        // returns.
        festiveAdminPanel(container, screen);
        QTRY_VERIFY(dialog());
        dialog()->choose(index);
        dialog()->applyButton()->click();
    }
    void tick(int n = 1)
    {
        // One step is one check of the panel's loop: 250 virtual milliseconds, then a round of
        // events so that work queued by the timer runs before the next step. Advancing the whole
        // span at once would leave no such round between checks.
        for (int i = 0; i < n; ++i) {
            clock.advance(250);
            QCoreApplication::processEvents();
        }
    }
};

// Stands in for the platform side of the service. Calls land in one list in the order made, so a
// test compares order and content together, and handlers are kept by event name for the test to
// fire by hand.
class FakeRunner final : public KeepAliveRunner
{
public:
    bool foreground = true;
    QStringList calls;
    QHash<QString, Handler> handlers;
    bool supportsForeground() const override { return foreground; }
    void setAsForegroundService() override { calls << QStringLiteral("foreground"); }
    void setForegroundNotification(const QString &title, const QString &content) override
    {
        // Title and text are joined with a bar into a single entry, for example "Tertulia|En
        // línea".
        calls << title + u'|' + content;
    }
    void stopSelf() override { calls << QStringLiteral("stop"); }
    void on(const QString &event, Handler handler) override { handlers.insert(event, std::move(handler)); }
};
} // namespace

class TestSettingsFestive : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void allowedFollowsTheNickInAnyCase()
    {
        FestiveRig rig;
        QVERIFY(festiveAdminAllowedProvider(rig.container).state());
        // The server renames the session's own user, and the permission must drop without a new
        // login or a second install.
        rig.feed(QStringLiteral(":ANA!u@h NICK :luis"));
        QVERIFY(!festiveAdminAllowedProvider(rig.container).state());
        // A session without a nick is never an admin, whatever the configured list holds.
        QVERIFY(!isFestiveAdmin(festiveAdminConfigProvider(rig.container), std::nullopt));
    }

    void echoGivesTheToastAtTheFirstCheck()
    {
        FestiveRig rig;
        const SeasonalTheme theme = seasonalThemes().first();
        rig.apply(1);
        QCOMPARE(rig.metadataSets(), QStringList{QStringLiteral("METADATA #parlavox SET parlavox.theme :") + theme.id});
        // The echo is fed before any time passes, so the very first check already finds the wanted
        // theme.
        rig.feed(QStringLiteral(":irc.test METADATA #parlavox parlavox.theme * :") + theme.id);
        rig.tick();
        QCOMPARE(rig.toast(), QStringLiteral("Tema festivo de la red: ") + theme.label);
        // Twenty more steps go past the sixteen-check limit, which shows that the loop ended with
        // the toast and does not report a failure later.
        rig.tick(20);
        QVERIFY(!rig.failure());
    }

    // The same over a socket: the SET line on the wire, the server's echo back.
    void overTheWire()
    {
        Rig rig;
        festiveAdminConfigProvider(rig.container).festiveAdminNicks = {QStringLiteral("ana")};
        IRCService &irc = ircServiceProvider(rig.container);
        installFestiveAdminAllowed(rig.container);
        FakeIrcServer server;
        QVERIFY(server.listen());
        server.acceptRegistration(QStringLiteral("draft/metadata-2 message-tags"));
        auto connected = std::make_shared<bool>(false);
        // The lambda takes parameters instead of captures because a coroutine outlives this
        // temporary lambda: captures would dangle after the first suspension, while parameters are
        // kept in the coroutine frame. The shared flag stays valid even if the test returns early.
        [](IRCService &s, quint16 port, std::shared_ptr<bool> finished) -> QCoro::Task<> {
            co_await s.connect(QStringLiteral("127.0.0.1"), QStringLiteral("Ana"), port, false);
            *finished = true;
        }(irc, server.port(), connected);
        // Moves two clocks together: the virtual one drives the service's timers, and the short
        // real wait lets socket traffic through. With 400 rounds it gives up after 20 virtual
        // seconds, or about two real ones, and returns the condition's last value.
        auto runUntil = [&](const std::function<bool()> &done) {
            for (int i = 0; i < 400 && !done(); ++i) {
                rig.clock.advance(50);
                QTest::qWait(5);
            }
            return done();
        };
        QVERIFY(runUntil([&] { return *connected && irc.isRegistered(); }));
        QVERIFY(festiveAdminAllowedProvider(rig.container).state());
        QWidget *screen = rig.navigator->top();
        festiveAdminPanel(rig.container, screen);
        QTRY_VERIFY(screen->findChild<FestiveAdminDialog *>());
        // Theme 1 sits at option 2, since "Ninguno" takes option 0.
        const SeasonalTheme theme = seasonalThemes().at(1);
        screen->findChild<FestiveAdminDialog *>()->choose(2);
        screen->findChild<FestiveAdminDialog *>()->applyButton()->click();
        QVERIFY(runUntil([&] { return server.countLines(QRegularExpression(QStringLiteral("^METADATA #parlavox SET"))) > 0; }));
        QCOMPARE(server.expectLine(QStringLiteral("METADATA #parlavox SET")),
                 QStringLiteral("METADATA #parlavox SET parlavox.theme :") + theme.id);
        server.send(QStringLiteral(":irc.fake.test METADATA #parlavox parlavox.theme * :") + theme.id);
        QVERIFY(runUntil([&] { return rig.overlay->currentToast() != nullptr; }));
        QCOMPARE(rig.overlay->currentToast()->findChild<QLabel *>()->text(),
                 QStringLiteral("Tema festivo de la red: ") + theme.label);
        // Locals are destroyed in reverse order, so the server goes before the rig; closing the
        // session here ends it while both still exist.
        irc.disconnectFromServer();
    }

    void noEchoGivesTheFailureDialogAfterSixteenChecks()
    {
        FestiveRig rig;
        rig.apply(2);
        // Fifteen checks cover 3750 virtual milliseconds and must still be silent; the sixteenth,
        // at 4000, gives up.
        rig.tick(15);
        QVERIFY(!rig.failure());
        rig.tick();
        QTRY_VERIFY(rig.failure());
        QCOMPARE(rig.failure()->windowTitle(), QStringLiteral("El servidor no aceptó el cambio"));
        QVERIFY(rig.toast().isEmpty());
    }

    void unregisteredSendsNothingAndFails()
    {
        // Without the welcome line the session is not registered, so the permission is set by hand
        // to get past the panel's own gate. The attempt must then end in the failure dialog with
        // no SET line sent.
        FestiveRig rig(false);
        // The nick is known from the start, so the panel opens.
        festiveAdminAllowedProvider(rig.container).setState(true);
        rig.apply(1);
        rig.tick(16);
        QCOMPARE(rig.metadataSets(), QStringList());
        QTRY_VERIFY(rig.failure());
    }

    void noneWithNothingSetSucceedsAtOnce()
    {
        FestiveRig rig;
        rig.apply(0);
        // Clearing the theme sends the key with no value part. As no theme was set, the wanted
        // state already holds, and the first check succeeds without an echo.
        QCOMPARE(rig.metadataSets(), QStringList{QStringLiteral("METADATA #parlavox SET parlavox.theme")});
        rig.tick();
        QCOMPARE(rig.toast(), QStringLiteral("Tema festivo de la red: Ninguno"));
    }

    void leavingMidLoopShowsNothing()
    {
        FestiveRig rig;
        rig.apply(1);
        rig.tick(3);
        // Hides the screen after three of the sixteen checks. The echo that follows would normally
        // bring the toast, and the remaining steps would otherwise reach the failure limit, so
        // both outcomes are ruled out.
        rig.screen->hide();
        rig.feed(QStringLiteral(":irc.test METADATA #parlavox parlavox.theme * :") + seasonalThemes().first().id);
        rig.tick(20);
        QVERIFY(rig.toast().isEmpty());
        QVERIFY(!rig.failure());
    }

    void notAllowedOpensNothing()
    {
        FestiveRig rig(true, QStringLiteral("luis"));
        festiveAdminPanel(rig.container, rig.screen);
        // Gives a dialog opened through the event queue the chance to appear, so its absence means
        // something.
        QCoreApplication::processEvents();
        QVERIFY(!rig.dialog());
    }

    void dialogShowsTheOptions()
    {
        FestiveRig rig;
        // Theme 2 is option 3, which is why the "activo" mark is expected there and the dialog
        // starts with that theme selected.
        const SeasonalTheme theme = seasonalThemes().at(2);
        rig.feed(QStringLiteral(":irc.test METADATA #parlavox parlavox.theme * :") + theme.id);
        festiveAdminPanel(rig.container, rig.screen);
        QTRY_VERIFY(rig.dialog());
        FestiveAdminDialog *d = rig.dialog();
        QCOMPARE(d->options().size(), 9);
        QCOMPARE(d->labelText(0), QStringLiteral("Ninguno"));
        QCOMPARE(d->dotCount(0), 0);
        QCOMPARE(d->dotCount(1), 4);
        QCOMPARE(d->labelText(3), theme.label + QStringLiteral("  · activo"));
        QCOMPARE(d->selectedId(), std::optional<QString>(theme.id));
        QVERIFY(QTest::qWaitForWindowExposed(d));
        QVERIFY(saveWidgetPng(d, QStringLiteral("settings/festive_dialog.png")));
        d->cancelButton()->click();
        // Cancelling must not start the loop or send anything, even once its full span has gone
        // by.
        rig.tick(20);
        QCOMPARE(rig.metadataSets(), QStringList());
    }

    // ---- theme logos

    void logoLayersLoadingFailingAndOtherThemes()
    {
        FakeHttpServer server;
        QVERIFY(server.listen());
        FakeHttpServer::Response slow;
        slow.status = 404;
        // The delay keeps the request open long enough to observe Loading before the 404 turns it
        // into Failed.
        slow.delayMs = 300;
        server.route("GET", "/canal_sur.png", slow);
        Rig rig;
        ThemeLogoConfig &logos = themeLogoConfigProvider(rig.container);
        logos.broadcasterLogo = server.url("/canal_sur.png").toString();
        logos.semanaSantaLogo = server.url("/semana.png").toString();
        QWidget host;
        host.resize(400, 300);
        auto *layer = qobject_cast<LogoLayer *>(festiveBackgroundForTheme(rig.container, "Canal Sur", &host));
        QVERIFY(layer);
        layer->resize(host.size());
        QCOMPARE(layer->state(), LogoLayer::State::Loading);
        QCOMPARE(layer->look(), LogoLayer::Look::Broadcaster);
        QTRY_COMPARE(layer->state(), LogoLayer::State::Failed);
        const QImage shot = layer->grab().toImage();
        // The layer is 400 by 300, so its centre is (200, 150); the sample is taken 26 pixels
        // above it, at (200, 124), where the failed look paints its grey.
        QCOMPARE(shot.pixelColor(200, 150 - 26).rgba(), LogoLayer::kFailedGrey);
        auto *quiet = qobject_cast<LogoLayer *>(festiveBackgroundForTheme(rig.container, "Semana Santa Sevilla", &host));
        QVERIFY(quiet && quiet->look() == LogoLayer::Look::Quiet);
        // A theme without a logo may give another widget or none at all; the cast yields null in
        // both cases.
        QWidget *other = festiveBackgroundForTheme(rig.container, "Oscuro", &host);
        QVERIFY(!qobject_cast<LogoLayer *>(other));
    }

    void chatBackgroundShowsTheChannelImageOrTheLogo()
    {
        FakeHttpServer server;
        QVERIFY(server.listen());
        Rig rig;
        // The server has no route for this picture, so the logo ends as Failed, which is enough to
        // tell that the logo layer is in use.
        themeLogoConfigProvider(rig.container).broadcasterLogo = server.url("/canal_sur.png").toString();
        ThemeNotifier &theme = themeProvider(rig.container);
        QCoro::waitFor(theme.setTheme(*findBuiltInTheme(QStringLiteral("Canal Sur"))));
        ChannelBackgroundsNotifier &backgrounds = channelBackgroundsProvider(rig.container);
        QCoro::waitFor(backgrounds.ensureLoaded());
        // Stored under "#Sala" and later looked up as "#sala", so the channel key must ignore
        // case.
        const QByteArray png = testPng(QSize(60, 40), QColor(0x20, 0x90, 0x40));
        QCoro::waitFor(backgrounds.setBackground(QStringLiteral("#Sala"),
                                                 QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64())));
        ChatBackgroundView view(rig.container);
        view.resize(480, 320);
        view.setConversation(QStringLiteral("#otra"));
        QVERIFY(view.logoLayer());
        QTRY_COMPARE(view.logoLayer()->state(), LogoLayer::State::Failed);
        view.setConversation(QStringLiteral("#sala"));
        QTRY_VERIFY(view.showsConversationImage());
        QVERIFY(!view.logoLayer());
        QVERIFY(saveWidgetPng(&view, QStringLiteral("settings/chat_background_channel.png")));
        view.setConversation(QStringLiteral("#otra"));
        QVERIFY(view.logoLayer());
        // Changing the theme while the view is open must remove the logo at once, without another
        // setConversation call.
        QCoro::waitFor(theme.setTheme(*findBuiltInTheme(ThemeNames::oscuro)));
        QVERIFY(!view.logoLayer());
    }

    // ---- keep-alive

    void keepAliveEntryPoint_data()
    {
        QTest::addColumn<bool>("foreground");
        QTest::addColumn<QVariantMap>("data");
        // Tells an absent map from an empty one, which a QVariantMap column alone cannot do.
        QTest::addColumn<bool>("given");
        QTest::addColumn<QStringList>("calls");
        const QVariantMap full{{"titulo", "Tertulia"}, {"texto", "En línea"}};
        // The expected list starts with "foreground" because onStart asks for it before any update
        // arrives. A missing title falls back to "Parlavox", as the next row shows, while an empty
        // or absent map posts no notification.
        QTest::newRow("full map") << true << full << true << QStringList{"foreground", "Tertulia|En línea"};
        QTest::newRow("partial map") << true << QVariantMap{{"texto", "Hola"}} << true
                                     << QStringList{"foreground", "Parlavox|Hola"};
        QTest::newRow("empty map") << true << QVariantMap() << true << QStringList{"foreground"};
        QTest::newRow("no map") << true << QVariantMap() << false << QStringList{"foreground"};
        // A runner that has no foreground support gets neither the request nor a notification, yet
        // must still obey the stop event.
        QTest::newRow("other kind") << false << full << true << QStringList();
    }

    void keepAliveEntryPoint()
    {
        QFETCH(bool, foreground);
        QFETCH(QVariantMap, data);
        QFETCH(bool, given);
        QFETCH(QStringList, calls);
        VirtualClock clock;
        KeepAliveService service(clock);
        FakeRunner runner;
        runner.foreground = foreground;
        service.onStart(runner);
        runner.handlers.value("actualizar")(given ? std::optional<QVariantMap>(data) : std::nullopt);
        QCOMPARE(runner.calls, calls);
        runner.handlers.value("stopService")(std::nullopt);
        QCOMPARE(runner.calls.last(), QStringLiteral("stop"));
    }

    void keepAliveRestartReplacesTheTimer()
    {
        VirtualClock clock;
        KeepAliveService service(clock);
        FakeRunner runner;
        service.onStart(runner);
        const ClockTimer *first = service.timer();
        QVERIFY(first && first->isActive());
        QCOMPARE(first->interval(), qint64(30000));
        // Address comparison would prove little, as a new timer may reuse the old one's memory.
        // The QPointer turns null only when the old timer is really destroyed, and no events run
        // in between, so that must happen inside the second onStart.
        QPointer<const QObject> old(first);
        service.onStart(runner);
        QVERIFY(!old);
        QVERIFY(service.timer()->isActive());
    }
};

// The test class has Q_OBJECT in a .cpp file, so its generated moc code has to be included at the
// end, after the class is defined.
QTEST_MAIN(TestSettingsFestive)
#include "test_settings_festive.moc"
