/*
 * Runs the radio controls, provider state and widgets together in a real AppContainer, over fake
 * players. Rig fills the container; a click or control call then goes through RadioControls to the
 * service and the provider's state, which the widgets show. Radio delays pass on the virtual
 * clock, while loading, window exposure and painting use the real event loop, so a test may need
 * both kinds of waiting. The text and stepping rules are plain functions and are checked from
 * tables without a Rig.
 */
#include "FakeRadioPlayer.h"
#include "WidgetSnapshot.h"
#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/Preferences.h"
#include "core/SharedTicker.h"
#include "radio/NowPlayingStrip.h"
#include "radio/ProfileRadio.h"
#include "radio/RadioControls.h"
#include "radio/RadioPlayerBar.h"
#include "radio/RadioProvider.h"
#include "radio/RadioService.h"
#include "radio/RadioStationsList.h"
#include "radio/RadioStatus.h"
#include "screens/chat/ChatScreenProviders.h"
#include "settings/ThemeNotifier.h"
#include "settings/ThemePalette.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// The name is also the end of the source, so two stations differ in both fields.
RadioStation named(const QString &n)
{
    RadioStation s;
    s.name = n;
    s.source = QStringLiteral("http://127.0.0.1:9/") + n;
    return s;
}

// The container is declared after the temporary directory, so it is destroyed first and the
// preferences file's folder outlives the Preferences object.
struct Rig {
    QTemporaryDir dir;
    AppContainer container;
    // Owned by the container. The reference keeps the VirtualClock type for advance(), and its
    // initializer needs the container declared above it.
    VirtualClock &clock = container.set<Clock>("clock", std::make_unique<VirtualClock>());
    std::shared_ptr<FakeRadioScript> script = std::make_shared<FakeRadioScript>();
    Rig()
    {
        auto config = std::make_unique<Config>();
        // The radio addresses point at the local machine, so the tests do not depend on an outside
        // server's answer.
        config.get()->radioStreamingHost = QStringLiteral("http://127.0.0.1:1");
        config.get()->radioNereidaHost = QStringLiteral("http://127.0.0.1:1");
        config.get()->radioStationListUrls = {QStringLiteral("http://127.0.0.1:1/s.json")};
        config.get()->radioStatusUrl = QStringLiteral("http://127.0.0.1:1/status");
        container.set<Config>("config", std::move(config));
        // A fresh file for each Rig, so a volume or star saved by one test cannot reach the next.
        container.set<Preferences>("preferences", std::make_unique<Preferences>(dir.filePath(QStringLiteral("p.ini"))));
        script->clock = &clock;
        container.set<RadioService>("radioService",
                                    std::make_unique<RadioService>(clock, fakeRadioPlayers(script), std::function<void()>{}));
        // The service, config and preferences are registered before the provider is asked for
        // here.
        QSignalSpy loaded(&radioProvider(container), &RadioProvider::loadFinished);
        // Real time, at most 2 s. The result is not checked: on a timeout the test goes on with
        // the stations the state holds by then.
        loaded.wait(2000);
    }
    // A name that matches no built-in theme leaves the current one in place. waitFor runs the
    // event loop until the change has finished, so widgets built afterwards start with it.
    void theme(const QString &name)
    {
        for (const AppTheme &t : builtInThemes())
            if (t.name == name)
                QCoro::waitFor(themeProvider(container).setTheme(t));
    }
};

} // namespace

class TestRadioWidgets : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void stepping_data()
    {
        QTest::addColumn<QStringList>("starred");
        QTest::addColumn<QString>("active");
        QTest::addColumn<int>("delta");
        QTest::addColumn<QString>("expected");
        const QStringList none;
        // A single star does not narrow the choice: from B the step goes to C, which is not
        // starred.
        QTest::newRow("one starred: through all") << QStringList{"B"} << "B" << 1 << "C";
        // With two stars the step skips B, which has none.
        QTest::newRow("two starred: only those") << QStringList{"A", "C"} << "A" << 1 << "C";
        QTest::newRow("two starred: wraps forward") << QStringList{"A", "C"} << "C" << 1 << "A";
        QTest::newRow("two starred: wraps back") << QStringList{"A", "C"} << "A" << -1 << "C";
        QTest::newRow("no active: next is first") << none << "" << 1 << "A";
        // With nothing active a backward step enters at the end of the list, as a forward one
        // enters at the start.
        QTest::newRow("no active: previous is last") << none << "" << -1 << "C";
        QTest::newRow("wrap past the end") << none << "C" << 1 << "A";
    }
    void stepping()
    {
        QFETCH(QStringList, starred);
        QFETCH(QString, active);
        QFETCH(int, delta);
        QFETCH(QString, expected);
        RadioState s;
        s.stations = {named("A"), named("B"), named("C")};
        s.starred = starred;
        // An empty name in the table leaves activeStation unset, which is the "no active" case.
        if (!active.isEmpty())
            s.activeStation = named(active);
        // The result is dereferenced unchecked; the list always holds three stations here, so
        // there is one to return.
        QCOMPARE(steppedStation(s, delta)->name, expected);
    }

    // Unmuting goes to 0.85 and not back to the 0.4 set before: the earlier level is not
    // remembered.
    void muteRestoresTheDefaultLevel()
    {
        Rig rig;
        RadioControls &c = radioControlsProvider(rig.container);
        QCoro::waitFor(c.setVolume(0.4));
        QCoro::waitFor(c.toggleMute());
        QCOMPARE(radioProvider(rig.container).state().volume, 0.0);
        // The state drives the display and the service the sound, so both have to reach 0.
        QCOMPARE(radioServiceProvider(rig.container).volume(), 0.0);
        QCOMPARE(RadioPlayerBar::volumeIcon(0), QStringLiteral("🔇"));
        QCoro::waitFor(c.toggleMute());
        QCOMPARE(radioProvider(rig.container).state().volume, 0.85);
    }

    void failureText_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("expected");
        // This error is replaced by advice and its text is not quoted, unlike the row below.
        QTest::newRow("CORS hint")
            << QStringLiteral("No se pudo iniciar la reproducción. El servidor puede tener restricciones CORS o la URL no es válida.")
            << QStringLiteral("No se pudo reproducir X\n\nEl servidor de radio puede tener restricciones de CORS.\nIntenta con otra estación.");
        // Runs of white space, line breaks included, become one space before the cut. The kept 220
        // characters are therefore "a b " (4) and 216 of the z's, followed by the ellipsis.
        const QString longError = QStringLiteral("a  b\n") + QString(300, QLatin1Char('z'));
        QTest::newRow("cut to 220") << longError
                                    << QStringLiteral("No se pudo reproducir X\n\nError: ")
                                           + (QStringLiteral("a b ") + QString(300, QLatin1Char('z'))).left(220)
                                           + QStringLiteral("…\nIntenta con otra estación.");
    }
    void failureText()
    {
        QFETCH(QString, error);
        QFETCH(QString, expected);
        QCOMPARE(RadioControls::failureMessage(QStringLiteral("X"), error), expected);
    }

    // Both starts end with an error inside the service. A real failure is shown once, while a
    // start replaced by a newer one ends with the cancelled text and must stay silent.
    void failedStartShowsMessageAndCancelShowsNone()
    {
        Rig rig;
        RadioControls &c = radioControlsProvider(rig.container);
        QStringList shown;
        c.setMessageSink([&](const QString &t, RadioControls::MessageKind, int) { shown << t; });
        rig.script->onPlay = FakeRadioScript::OnPlay::StaysStopped;
        // A copy, because play() changes the state this station is read from.
        RadioStation dj = radioProvider(rig.container).state().stations.at(1);
        c.play(dj);
        // Both tries of a stopped start are over after 2600 ms.
        rig.clock.advance(10000);
        QCOMPARE(shown.size(), 1);
        QVERIFY(radioProvider(rig.container).state().hasError);
        QVERIFY(!radioProvider(rig.container).state().isPlaying);

        shown.clear();
        rig.script->onPlay = FakeRadioScript::OnPlay::Plays;
        c.play(dj);
        // Still within the 1500 ms a start needs for confirmation, so the second play() cancels
        // the first.
        rig.clock.advance(500);
        c.play(dj);
        rig.clock.advance(10000);
        QVERIFY(shown.isEmpty());
        QVERIFY(radioProvider(rig.container).state().isPlaying);
    }

    // The play button answers at once: connecting until the start's outcome,
    // then the pause glyph or, for a failure, play again with "sin conexión".
    // The bar makes no player (the whole media stack) until the first play.
    void barMakesNoPlayerBeforeThePlay()
    {
        Rig rig;
        rig.script->onPlay = FakeRadioScript::OnPlay::Plays;
        RadioPlayerBar bar(rig.container);
        bar.show();
        // Lets real events run, so work the bar puts off until it is shown would also be caught
        // making a player.
        QTest::qWait(20);
        rig.clock.advance(1000);
        QCOMPARE(rig.script->made, 0);
        // With no player yet, the level has to be held until one exists; the last check finds it
        // still in force after the play.
        QCoro::waitFor(radioControlsProvider(rig.container).setVolume(0.3));
        QCOMPARE(rig.script->made, 0);
        auto *play = bar.findChild<QToolButton *>(QStringLiteral("radioPlay"));
        QVERIFY(play);
        play->click();
        rig.clock.advance(10000);
        // Exactly one: the click makes it, and the volume change before did not add another.
        QCOMPARE(rig.script->made, 1);
        QCOMPARE(play->text(), QStringLiteral("⏸"));
        QCOMPARE(radioServiceProvider(rig.container).volume(), 0.3);
    }

    // Both outcomes share the connecting phase, so the table varies just the script.
    void playShowsConnectingAtOnce_data()
    {
        QTest::addColumn<bool>("plays");
        QTest::newRow("plays") << true;
        QTest::newRow("fails") << false;
    }
    void playShowsConnectingAtOnce()
    {
        QFETCH(bool, plays);
        Rig rig;
        rig.script->onPlay = plays ? FakeRadioScript::OnPlay::Plays : FakeRadioScript::OnPlay::StaysStopped;
        RadioPlayerBar bar(rig.container);
        bar.show();
        auto *play = bar.findChild<QToolButton *>(QStringLiteral("radioPlay"));
        QVERIFY(play);
        play->click();
        // Nothing awaited yet: the bar already says it is connecting.
        QVERIFY(radioControlsProvider(rig.container).isConnecting());
        QCOMPARE(play->text(), QStringLiteral("⏳"));
        QCOMPARE(play->toolTip(), QStringLiteral("Conectando…"));
        // Long enough for a confirmation at 1500 ms and for a failure at 2600 ms.
        rig.clock.advance(10000);
        QVERIFY(!radioControlsProvider(rig.container).isConnecting());
        QCOMPARE(play->text(), plays ? QStringLiteral("⏸") : QStringLiteral("▶"));
        QCOMPARE(radioProvider(rig.container).state().hasError, !plays);
    }

    // The start has succeeded long before the stream drops, so no pending play() is left to carry
    // the error. The state has to learn of the loss from the service itself.
    void recoveryEndReachesTheStrip()
    {
        Rig rig;
        bindRadio(rig.container);
        RadioControls &c = radioControlsProvider(rig.container);
        c.play(radioProvider(rig.container).state().stations.at(1));
        rig.clock.advance(3000);
        QVERIFY(radioProvider(rig.container).state().isPlaying);
        // Set before the drop, so that the restart fails while the first start did not.
        rig.script->onPlay = FakeRadioScript::OnPlay::StaysStopped;
        rig.script->latest->drop();
        rig.clock.advance(30000);
        const RadioState &s = radioProvider(rig.container).state();
        QVERIFY(!s.isPlaying);
        QVERIFY(s.hasError);
        RadioPlayerBar bar(rig.container);
        // The inputs are filled by hand from the state, so this pins the wording and not the way
        // the bar collects them.
        QVERIFY(NowPlayingStrip::text(NowPlayingStrip::Inputs{.stationName = s.activeStation->name, .offline = true})
                    .endsWith(QStringLiteral(" — sin conexión")));
    }

    void stripLines_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("song");
        QTest::addColumn<bool>("request");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<bool>("loading");
        // The column order is the row order: connecting comes after the expected text.
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("connecting");
        QTest::newRow("song from the station") << "" << "Tema" << false << false << false << "R · ♪ Tema" << false;
        QTest::newRow("with a request") << "" << "Tema" << true << false << false << "R · ♪ Tema   ·   Petición" << false;
        // Both flags are set and the lost connection is the one named.
        QTest::newRow("offline wins over loading") << "" << "" << false << true << true << "R — sin conexión" << false;
        QTest::newRow("loading") << "" << "" << false << false << true << "R — cargando estado…" << false;
        // The title from the status replaces the station's own song when both are there; an empty
        // display, as in the first row, falls back to the song.
        QTest::newRow("status display first") << "Otro" << "Tema" << false << false << false << "R · ♪ Otro" << false;
        // A song, offline and loading are all present, and connecting still hides the three.
        QTest::newRow("connecting first") << "Otro" << "Tema" << false << true << true << "R — conectando…" << true;
    }
    void stripLines()
    {
        QFETCH(QString, display);
        QFETCH(QString, song);
        QFETCH(bool, request);
        QFETCH(bool, offline);
        QFETCH(bool, loading);
        QFETCH(QString, expected);
        QFETCH(bool, connecting);
        NowPlayingStrip::Inputs in;
        in.connecting = connecting;
        RadioStatus st;
        st.display = display;
        st.isRequest = request;
        in.status = st;
        // An empty table entry leaves currentSong unset rather than set to an empty string.
        if (!song.isEmpty())
            in.currentSong = song;
        in.offline = offline;
        in.loading = loading;
        in.stationName = QStringLiteral("R");
        QCOMPARE(NowPlayingStrip::text(in), expected);
    }

    // Listening to the shared ticker is what costs wake-ups, so the strip must join when its line
    // overflows and leave when it fits, is hidden or motion is reduced.
    void tickerRunsOnlyWhileTheLineOverflows()
    {
        VirtualClock clock;
        SharedTicker ticker(clock, 66);
        NowPlayingStrip strip(ticker);
        strip.resize(400, NowPlayingStrip::kHeight);
        strip.show();
        // Lines move only once their window is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&strip));
        NowPlayingStrip::Inputs in;
        in.stationName = QStringLiteral("Ondina Radio");
        in.currentSong = QStringLiteral("Corta");
        strip.setInputs(in);
        QVERIFY(!strip.scrolling());
        // The short line fits into 400 px, so the strip must not have joined.
        QCOMPARE(ticker.listenerCount(), 0);

        // A line 10 px wider than its room cycles over 42 px.
        const QFontMetricsF fm(strip.lineFont());
        in.currentSong = QString(200, QLatin1Char('x'));
        const double w = fm.horizontalAdvance(NowPlayingStrip::text(in));
        strip.setInputs(in);
        // The bracket adds back what the strip uses besides the text, leaving ceil(w) - 10 px for
        // the line. If w is 1000.4, the room is 991, the overflow 9.4 and the cycle 41.4.
        strip.resize(int(std::ceil(w)) - 10 + (strip.width() - strip.freeWidth()), NowPlayingStrip::kHeight);
        // Called directly, so the checks do not rest on when the resize event is handled.
        strip.updateTicker();
        QVERIFY(strip.scrolling());
        QVERIFY(std::abs(strip.cycleLength() - (w - strip.freeWidth() + 32)) < 0.01);
        // Rounding w up can shorten the cycle by almost one pixel, hence the wide tolerance.
        QVERIFY(std::abs(strip.cycleLength() - 42) < 1.0);
        // Nineteen steps of 2.31 px make 43.89, just past a cycle of about 42, so the offset must
        // have wrapped once to roughly 2.
        clock.advance(66 * 19);
        QVERIFY(strip.scrollOffset() < strip.cycleLength());
        QVERIFY(std::abs(strip.scrollOffset() - std::fmod(19 * 2.31, strip.cycleLength())) < 0.01);

        // Out of sight (a screen pushed over it), it costs no ticks either.
        strip.hide();
        QCOMPARE(ticker.listenerCount(), 0);
        strip.show();
        // The window is exposed again asynchronously, so this polls instead of checking once.
        QTRY_VERIFY(strip.scrolling());

        strip.setReduceMotion(true);
        QVERIFY(!strip.scrolling());
        QCOMPARE(ticker.listenerCount(), 0);
        // When its last listener leaves, the shared ticker stops as well.
        QVERIFY(!ticker.isRunning());
    }

    void shareTexts()
    {
        // The underscore stays in the shown station name but not in the channel.
        QCOMPARE(shareNowPlayingText(QStringLiteral("Ondina_Radio"), QStringLiteral("Ana - Mar"),
                                     stationChannelFor(QStringLiteral("Ondina_Radio"))),
                 QStringLiteral("🎵 🎶 ¡Escuchando ahora en Ondina_Radio! 🎶 🎵\n▶️ Ana - Mar\n📻 ¡Únete a escuchar en "
                                "#OndinaRadio! 🎧"));
        // The private session has no channel, so the invitation to join is left out and just the
        // two symbols remain on the last line.
        QCOMPARE(shareNowPlayingText(kDjSessionStationName, QStringLiteral("Sin información"),
                                     stationChannelFor(kDjSessionStationName)),
                 QStringLiteral("🎵 🎶 ¡Escuchando ahora en Sesión Privada DJ Orfeo! 🎶 🎵\n▶️ Sin información\n📻 🎧"));
        // Another case and a space instead of the underscore still find the same channel.
        QCOMPARE(stationChannelFor(QStringLiteral("ondina radio")).value_or(QString()), QStringLiteral("#OndinaRadio"));
    }

    void profileSectionFollowsTheState()
    {
        Rig rig;
        sessionNickProvider(rig.container).setState(QStringLiteral("Yo"));
        ProfileRadioSection other(rig.container, QStringLiteral("otro"));
        // isHidden() reports an explicit hide, so it works without showing a window; isVisible()
        // would be false for all of these widgets.
        QVERIFY(other.isHidden());
        ProfileRadioCard bot(rig.container, QStringLiteral("Lucero"));
        QVERIFY(!bot.isHidden());
        // The session nick is "Yo": the comparison ignores case.
        ProfileRadioSection own(rig.container, QStringLiteral("yo"));
        QVERIFY(!own.isHidden());
        QVERIFY(!own.shareButton());
        radioProvider(rig.container).setPlaying(true);
        // The button appears as a reaction to the state; the section is not built again.
        QVERIFY(own.shareButton());
        QCOMPARE(own.shareButton()->text(), QStringLiteral("Debes estar en un canal"));
        QVERIFY(!own.shareButton()->isEnabled());
        QVERIFY(own.findChild<QLabel *>(QStringLiteral("radioProfileSong"))->text() == QStringLiteral("Sin información"));
        currentConversationProvider(rig.container).setState(QStringLiteral("#parlavox"));
        QCOMPARE(own.shareButton()->text(), QStringLiteral("➤ Enviar canción a #parlavox"));
        own.resize(360, 260);
        QVERIFY(saveWidgetPng(&own, QStringLiteral("radio/profile_section.png")));
    }

    void snapshots_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("conversation");
        QTest::newRow("light") << "Claro" << "#parlavox";
        QTest::newRow("dark") << "Oscuro" << "#parlavox";
        // The station's own channel as the open conversation gets a picture of its own.
        QTest::newRow("radio channel") << "Claro" << "#OndinaRadio";
    }
    void snapshots()
    {
        QFETCH(QString, theme);
        QFETCH(QString, conversation);
        Rig rig;
        rig.theme(theme);
        currentConversationProvider(rig.container).setState(conversation);
        RadioStation main = radioProvider(rig.container).state().stations.at(1);
        main.currentSong = QStringLiteral("Ana Belén - Contamíname");
        QCoro::waitFor(radioProvider(rig.container).selectStation(main));
        QWidget host;
        host.setStyleSheet(QStringLiteral("background: %1;").arg(toQColor(themeProvider(rig.container).state().background).name()));
        // Owned by host, which also paints the theme's background behind it in the picture.
        auto *bar = new RadioPlayerBar(rig.container, &host);
        bar->setGeometry(0, 0, 380, 60);
        host.resize(380, 60);
        // The row name becomes the file name, with spaces replaced: "radio channel" gives
        // bar_radio_channel.png.
        QVERIFY(saveWidgetPng(&host, QStringLiteral("radio/bar_%1.png").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'))));
        auto *stop = bar->findChild<QToolButton *>(QStringLiteral("radioStop"));
        QVERIFY(stop->isEnabled());
        QCOMPARE(bar->findChild<QToolButton *>(QStringLiteral("radioNext"))->toolTip(), QStringLiteral("Siguiente Radio"));
        // The default level of 0.85, which depends on the Rig's empty preferences file.
        QCOMPARE(bar->findChild<QLabel *>(QStringLiteral("radioVolumeLabel"))->text(), QStringLiteral("85%"));
    }

    void stationListSnapshot()
    {
        Rig rig;
        rig.theme(QStringLiteral("Oscuro"));
        QWidget anchor;
        RadioStationsList *list = nullptr;
        list = showRadioStationsList(rig.container, &anchor);
        list->resize(640, 420);
        QVERIFY(saveWidgetPng(list, QStringLiteral("radio/station_list_dark.png")));
        auto channels = list->findChildren<QPushButton *>(QStringLiteral("radioRowChannel"));
        QCOMPARE(channels.size(), 1); // the DJ broadcast has no channel
        QCOMPARE(channels.first()->text(), QStringLiteral("Canal: #OndinaRadio"));
        // Closed while the container it was built from is still alive.
        list->close();
    }
};

// Widgets need a full QApplication, unlike the two tests that use the GUILESS form.
QTEST_MAIN(TestRadioWidgets)
#include "test_radio_widgets.moc"
