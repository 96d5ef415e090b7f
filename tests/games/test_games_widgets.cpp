// The game panel, the games sheet, the gift panel and its confirmation,
// offscreen in light and dark, with their texts and the panel's timers.

#include "core/Clock.h"
#include "core/ui/OverlayHost.h"
#include "games/GameCommands.h"
#include "games/GameViews.h"
#include "games/Gifts.h"
#include "games/TicTacToeDialogs.h"
#include "games/OnlinePoints.h"
#include "settings/ThemeToolkit.h"
#include "settings/ThemePalette.h"

#include "TestEnv.h"
#include "WidgetSnapshot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {
// Both lookups are dereferenced unchecked, so the built-in themes must keep these two names.
GameColours colours(bool dark)
{
    const AppTheme theme = *findBuiltInTheme(dark ? QStringLiteral("Oscuro") : QStringLiteral("Claro"));
    const ToolkitThemeData data = dark ? buildDarkThemeData(theme, false) : buildLightThemeData(theme, false);
    return gameColours(data.palette);
}

QString labelText(QWidget *root, const char *name)
{
    auto *l = root->findChild<QLabel *>(QString::fromLatin1(name));
    return l ? l->text() : QStringLiteral("<none>");
}

// A game service with its surroundings replaced: sent payloads are collected in a list, the own
// nick is fixed, and the third callback reports no channel prefix, so this user is never an
// operator. The clock is declared before the service because the service is built from it. The
// callbacks capture this, so a Rig must not move.
struct Rig {
    VirtualClock clock;
    GameSessionService service{clock};
    QList<QString> sent;
    explicit Rig(const QString &nick = QStringLiteral("ana"))
    {
        service.attachTransport([this](const QString &, const QString &d) { sent.append(d); }, [nick] { return nick; },
                                [](const QString &) { return std::nullopt; });
    }
    // Plays a remote host: it packs id, kind and state as compact JSON and hands them in as a
    // client tag. The host is given as the sender, not inside the payload. Calls that leave the id
    // at its default describe the same game, so a test that wants a new one passes another id.
    void receive(const QString &channel, const QString &host, const QString &kind, const QJsonObject &st,
                 const QString &id = QStringLiteral("abc123"))
    {
        const QJsonObject p{{QStringLiteral("id"), id}, {QStringLiteral("k"), kind}, {QStringLiteral("st"), st}};
        service.onClientTags(channel, host, {{QStringLiteral("+parlavox/game"), QString::fromUtf8(QJsonDocument(p).toJson(QJsonDocument::Compact))}});
    }
};
} // namespace

// The widgets are fed through a Rig or a pair of tic-tac-toe services and inspected by object
// name, so renaming a child widget breaks these tests. Timers run on the Rig's virtual clock,
// whereas rebuilds may need processEvents() before the new children can be found.
class GamesWidgetsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void diceShowFacesAndSumThenHide();
    void tickMovesTheCountdownAndHidesAStaleGame();
    void diceTexts_data();
    void diceTexts();
    void triviaTexts();
    void hangmanViewLosesOnTheSixthMiss();
    void onlyTheHostSeesTerminar();
    void gamesSheetRows_data();
    void gamesSheetRows();
    void giftConfirmation_data();
    void giftConfirmation();
    void boardFollowsTheGame();
    void snapshots_data();
    void snapshots();

private:
    TestEnv m_env;
};

void GamesWidgetsTest::diceShowFacesAndSumThenHide()
{
    Rig rig;
    ActiveGamePanel panel(rig.service, QStringLiteral("#charla"), colours(false));
    // With no game in the channel the panel starts hidden and shows itself when the first state
    // arrives.
    QVERIFY(panel.isHidden());
    rig.receive(QStringLiteral("#charla"), QStringLiteral("beto"), QStringLiteral("dice"),
                {{QStringLiteral("vals"), QJsonArray{6, 6, 1, 2, 3}}, {QStringLiteral("end"), true}});
    QVERIFY(!panel.isHidden());
    // 6 + 6 + 1 + 2 + 3 gives the 18.
    QCOMPARE(labelText(&panel, "sum"), QStringLiteral("= 18"));
    QCOMPARE(labelText(&panel, "host"), QStringLiteral("tira beto"));
    // At exactly 10 000 ms the roll must still be visible, so the limit has to be passed and not
    // just reached.
    rig.clock.advance(10'000);
    QVERIFY(!panel.isHidden());
    rig.clock.advance(1'000); // the next tick after 10 s
    QVERIFY(panel.isHidden());
}

// The tick changes only the countdown; a game whose host went quiet 40 s ago goes.
void GamesWidgetsTest::tickMovesTheCountdownAndHidesAStaleGame()
{
    Rig rig;
    ActiveGamePanel panel(rig.service, QStringLiteral("#charla"), colours(false));
    // JSON numbers are doubles, hence the conversion. The deadline is 20 s ahead of the virtual
    // clock, not of the wall clock.
    const double deadline = double(rig.clock.nowMs() + 20'000);
    rig.receive(QStringLiteral("#charla"), QStringLiteral("beto"), QStringLiteral("trivia"),
                {{QStringLiteral("round"), 1}, {QStringLiteral("rounds"), 3}, {QStringLiteral("q"), QStringLiteral("¿Capital de Francia?")},
                 {QStringLiteral("o"), QJsonArray{"Roma", "París", "Lima", "Oslo"}}, {QStringLiteral("dl"), deadline}});
    QVERIFY(!panel.isHidden());
    auto *countdown = panel.findChild<QLabel *>(QStringLiteral("countdown"));
    QVERIFY(countdown);
    const QString before = countdown->text();
    rig.clock.advance(1'000);
    // Comparing pointers proves that the tick changed the text of the existing label. A rebuilt
    // panel would show the same text in a new one.
    QCOMPARE(panel.findChild<QLabel *>(QStringLiteral("countdown")), countdown); // not rebuilt
    QVERIFY(countdown->text() != before);
    // Together with the earlier second, 41 s have passed since the only state from the host, which
    // is over the limit of 40 s.
    rig.clock.advance(40'000);
    QVERIFY(panel.isHidden());
}

// A single die shows no sum. Values outside 1 to 6 are clamped, so 0 and 7 become 1 and 6 with the
// sum 7. Of seven ones just five are drawn and added, giving 5: faces and sum must use the same
// cut and clamped values.
void GamesWidgetsTest::diceTexts_data()
{
    QTest::addColumn<QJsonArray>("vals");
    QTest::addColumn<QString>("faces");
    QTest::addColumn<QString>("sum");
    QTest::newRow("one die") << QJsonArray{4} << QStringLiteral("⚃") << QString();
    QTest::newRow("out of range") << QJsonArray{0, 7} << QStringLiteral("⚀⚅") << QStringLiteral("= 7");
    QTest::newRow("at most five") << QJsonArray{1, 1, 1, 1, 1, 1, 1} << QStringLiteral("⚀⚀⚀⚀⚀") << QStringLiteral("= 5");
}

void GamesWidgetsTest::diceTexts()
{
    QFETCH(QJsonArray, vals);
    QFETCH(QString, faces);
    QFETCH(QString, sum);
    const QJsonObject st{{QStringLiteral("vals"), vals}};
    QCOMPARE(diceFaces(st), faces);
    QCOMPARE(diceSumText(st), sum);
}

void GamesWidgetsTest::triviaTexts()
{
    const QJsonObject sc{{QStringLiteral("ana"), 3}, {QStringLiteral("beto"), 5}, {QStringLiteral("caro"), 1}};
    // The object stores its keys in alphabetical order, so the medals show that the text sorts by
    // points: 5, 3, 1.
    QCOMPARE(triviaFinalText({{QStringLiteral("sc"), sc}}), QStringLiteral("🏁 Fin del Trivial  🥇 beto (5)   🥈 ana (3)   🥉 caro (1)"));
    QCOMPARE(triviaFinalText({}), QStringLiteral("🏁 Fin del Trivial: nadie ha puntuado"));
    QCOMPARE(triviaScoresText({}), QStringLiteral("🏆 Aún sin puntos"));
    // A null "w" means the round ended without a winner. That differs from a state with no "res"
    // at all, where the round is still open.
    QCOMPARE(triviaStatusText({{QStringLiteral("res"), QJsonObject{{QStringLiteral("c"), 1}, {QStringLiteral("w"), QJsonValue::Null}}}}, false),
             QStringLiteral("⏰ Nadie acertó"));
    // The flag tells whether this user has already answered. It matters only while there is no
    // result, so here the winner is shown even though it is true.
    QCOMPARE(triviaStatusText({{QStringLiteral("res"), QJsonObject{{QStringLiteral("c"), 1}, {QStringLiteral("w"), QStringLiteral("beto")}}}}, true),
             QStringLiteral("✅ ¡beto acierta!"));
    QCOMPARE(triviaStatusText({}, true), QStringLiteral("Respuesta enviada…"));
    // 10 000 - 5 800 leaves 4 200 ms, which is rounded up to 5, so the countdown does not reach 0
    // while time remains.
    QCOMPARE(triviaSecondsLeft({{QStringLiteral("dl"), 10'000.0}}, 5'800), 5);
}

void GamesWidgetsTest::hangmanViewLosesOnTheSixthMiss()
{
    Rig rig;
    ActiveGamePanel panel(rig.service, QStringLiteral("#juegos"), colours(false));
    QVERIFY(rig.service.startHangman(QStringLiteral("#juegos"), QStringLiteral("canal")));
    // None of these six letters occurs in CANAL, so every click is a miss and the sixth ends the
    // game.
    for (const QChar c : QStringLiteral("bdefgh")) {
        // A click changes the game and the panel may replace its keys while events are processed.
        // Each turn therefore handles events first and looks its key up again instead of keeping
        // pointers.
        QCoreApplication::processEvents();
        auto *key = panel.findChild<QPushButton *>(QStringLiteral("key_") + c.toUpper());
        QVERIFY(key && key->isEnabled());
        key->click();
    }
    QCoreApplication::processEvents();
    QCOMPARE(labelText(&panel, "info"), QStringLiteral("💀 ¡Ahorcado! La palabra era CANAL"));
    QCOMPARE(panel.findChild<HangmanPainter *>(QStringLiteral("gallows"))->misses(), 6);
    // Once the game is over the keyboard is gone and a close button is offered instead.
    QVERIFY(!panel.findChild<QPushButton *>(QStringLiteral("key_A")));
    QVERIFY(panel.findChild<QToolButton *>(QStringLiteral("close")));
}

void GamesWidgetsTest::onlyTheHostSeesTerminar()
{
    Rig host, viewer(QStringLiteral("beto"));
    ActiveGamePanel hostPanel(host.service, QStringLiteral("#juegos"), colours(false));
    ActiveGamePanel viewerPanel(viewer.service, QStringLiteral("#juegos"), colours(false));
    QVERIFY(host.service.startTrivia(QStringLiteral("#juegos"), 3));
    // The two rigs are not connected, so the host's current state is copied over by hand, with ana
    // as its sender.
    viewer.receive(QStringLiteral("#juegos"), QStringLiteral("ana"), QStringLiteral("trivia"), host.service.visibleGame(QStringLiteral("#juegos"))->state);
    QCoreApplication::processEvents();
    QVERIFY(hostPanel.findChild<QPushButton *>(QStringLiteral("stop")));
    QVERIFY(!viewerPanel.findChild<QPushButton *>(QStringLiteral("stop")));
    QCOMPARE(labelText(&viewerPanel, "host"), QStringLiteral("dirige ana"));
    hostPanel.findChild<QPushButton *>(QStringLiteral("stop"))->click();
    QCoreApplication::processEvents();
    // Stopping ends the hosting but does not remove the game: the finished state stays visible so
    // that the panel can show how it ended.
    QVERIFY(!host.service.isHosting(QStringLiteral("#juegos")));
    QVERIFY(host.service.visibleGame(QStringLiteral("#juegos"))->finished());
}

void GamesWidgetsTest::gamesSheetRows_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<bool>("hostable");
    QTest::newRow("juegos") << QStringLiteral("#juegos") << true;
    QTest::newRow("plain") << QStringLiteral("#charla") << false;
}

void GamesWidgetsTest::gamesSheetRows()
{
    QFETCH(QString, channel);
    QFETCH(bool, hostable);
    Rig rig;
    // The Rig holds no prefix, so the channel alone decides whether row 0 may start a game. Row 2
    // rolls dice, which needs no hosting rights and works in both channels; row 3 stays disabled
    // in both.
    const QList<GamesSheetRow> rows = channelGamesRows(rig.service, channel, {});
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[0].enabled, hostable);
    QCOMPARE(rows[0].subtitle, hostable ? QStringLiteral("Todos los del canal juegan desde el webchat")
                                        : QStringLiteral("Solo en #juegos o si eres operador del canal"));
    QVERIFY(rows[2].enabled);
    QVERIFY(!rows[3].enabled);
    rows[2].action();
    QCOMPARE(rig.service.visibleGame(channel)->kind, QStringLiteral("dice"));
    // Commands: "/juego dados 9" rolls 5; "parar" without hosting toasts.
    QStringList toasts;
    // Opening the menu is recorded in the same list as the toasts, so a single comparison checks
    // both what happened and in which order.
    GameCommandUi ui{[&](const QString &t) { toasts << t; }, [&](const QString &) { toasts << QStringLiteral("menu"); }};
    // Asking for 9 dice is cut to 5 and not refused.
    handleGameCommand(rig.service, channel, {QStringLiteral("dados"), QStringLiteral("9")}, ui);
    QCOMPARE(rig.service.visibleGame(channel)->state.value(QStringLiteral("vals")).toArray().size(), 5);
    // The roll just made does not count as hosting, so there is nothing to stop and the user is
    // told so.
    handleGameCommand(rig.service, channel, {QStringLiteral("parar")}, ui);
    // An unknown word opens the menu and shows no error.
    handleGameCommand(rig.service, channel, {QStringLiteral("nada")}, ui);
    // "x" is not a number, so trivia falls back to 10 rounds. Without hosting rights the same
    // command ends in a toast, which is why the expected list differs by channel.
    handleGameCommand(rig.service, channel, {QStringLiteral("trivial"), QStringLiteral("x")}, ui);
    QStringList expected{QStringLiteral("No diriges ninguna partida en este canal"), QStringLiteral("menu")};
    if (!hostable)
        expected << QStringLiteral("Las partidas se lanzan en #juegos o en canales donde seas operador");
    else
        QCOMPARE(rig.service.visibleGame(channel)->state.value(QStringLiteral("rounds")).toInt(), 10);
    QCOMPARE(toasts, expected);
    if (hostable) {
        // The trivia started above is still running, so a second hosted game is refused. The
        // finished dice roll before it did not block the trivia.
        handleGameCommand(rig.service, channel, {QStringLiteral("ahorcado")}, ui);
        QCOMPARE(toasts.last(), QStringLiteral("Ya hay una partida en marcha en este canal"));
    }
}

// The balance is 45 in each row, so the remainders imply prices of 45, 40 and 50. The first row is
// the edge: spending everything down to 0 is allowed, while -5 is not, and the negative remainder
// is still shown.
void GamesWidgetsTest::giftConfirmation_data()
{
    QTest::addColumn<QString>("gift");
    QTest::addColumn<int>("balance");
    QTest::addColumn<QString>("remaining");
    QTest::addColumn<bool>("canSend");
    QTest::newRow("Corazón with 45") << QStringLiteral("Corazón") << 45 << QStringLiteral("♦ 0 GP") << true;
    QTest::newRow("Sonrisa with 45") << QStringLiteral("Sonrisa") << 45 << QStringLiteral("♦ 5 GP") << true;
    QTest::newRow("Rosa with 45") << QStringLiteral("Rosa") << 45 << QStringLiteral("♦ -5 GP") << false;
}

void GamesWidgetsTest::giftConfirmation()
{
    QFETCH(QString, gift);
    QFETCH(int, balance);
    QFETCH(QString, remaining);
    QFETCH(bool, canSend);
    const GameColours c = colours(false);
    // findGift is dereferenced unchecked, so the names in the rows must exist in the gift
    // catalogue.
    GiftConfirmDialog dialog(*findGift(gift), QStringLiteral("beto"), balance, c);
    QCOMPARE(dialog.remainingText(), remaining);
    QCOMPARE(dialog.canSend(), canSend);
    // The colour must agree with canSend, so a remainder of 0 is shown in the success colour.
    QCOMPARE(dialog.remainingColour(), canSend ? c.success : c.error);
}

void GamesWidgetsTest::boardFollowsTheGame()
{
    // Two services are joined by queues, each entry holding the sender's nick and the raw JSON.
    // Queuing keeps a send from running the other service inside the call that made it; pump
    // delivers until both queues are empty.
    TicTacToeService a, b;
    QList<std::pair<QString, QString>> toA, toB;
    a.attachTransport([&](const QString &, const QString &d) { toB.append({QStringLiteral("ana"), d}); return true; });
    b.attachTransport([&](const QString &, const QString &d) { toA.append({QStringLiteral("beto"), d}); return true; });
    auto pump = [&] {
        while (!toA.isEmpty() || !toB.isEmpty()) {
            for (const auto &[from, d] : std::exchange(toB, {}))
                b.onPayload(from, QJsonDocument::fromJson(d.toUtf8()).object().value(QStringLiteral("v")).toString());
            for (const auto &[from, d] : std::exchange(toA, {}))
                a.onPayload(from, QJsonDocument::fromJson(d.toUtf8()).object().value(QStringLiteral("v")).toString());
        }
    };
    const QString id = a.invite(QStringLiteral("beto"))->id;
    pump();
    // This board is built before B has accepted, so it must follow the game through its later
    // changes. B's board is created only after the accept.
    TicTacToeBoard boardA(a, id, colours(false));
    QCOMPARE(boardA.statusText(), QStringLiteral("Esperando a que beto acepte…"));
    b.accept(QStringLiteral("ana"), id);
    pump();
    TicTacToeBoard boardB(b, id, colours(false));
    // B plays O and X opens, so B's cells are disabled although they are empty.
    QVERIFY(!boardB.cell(0)->isEnabled());
    QCOMPARE(boardB.statusText(), QStringLiteral("Turno de ana (X)"));
    // A gets 0, 1 and 2, the top row, and B gets 3 and 4. The board to click is chosen by asking
    // A's service whose turn it is, which is valid for both sides because pump ran after the last
    // move.
    for (int cell : {0, 3, 1, 4, 2}) {
        TicTacToeBoard &board = TicTacToeService::isMyTurn(*a.game(id)) ? boardA : boardB;
        QVERIFY(board.cell(cell)->isEnabled());
        board.cell(cell)->click();
        pump();
    }
    QCOMPARE(boardA.statusText(), QStringLiteral("🏆 ¡Has ganado!"));
    QCOMPARE(boardB.statusText(), QStringLiteral("Ha ganado ana"));
    // Cell 8 was never played, so it is disabled because the game is over and not because it is
    // taken.
    QVERIFY(!boardB.cell(8)->isEnabled());
}

void GamesWidgetsTest::snapshots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// Draws each widget once per theme and saves it as a picture. The checks cover only the saving, so
// how the widgets look has to be judged from the images.
void GamesWidgetsTest::snapshots()
{
    QFETCH(bool, dark);
    const QString suffix = dark ? QStringLiteral("_dark.png") : QStringLiteral("_light.png");
    const GameColours c = colours(dark);
    Rig rig(QStringLiteral("beto"));
    QWidget back;
    back.setObjectName(QStringLiteral("back"));
    // The #back selector keeps the background off the child widgets, which would otherwise inherit
    // it. For QColor::darker a factor below 100 lightens, so 80 makes the dark surface lighter and
    // 110 makes the light one slightly darker; either way the panel stands out.
    back.setStyleSheet(QStringLiteral("#back { background: %1; }").arg(c.surface.darker(dark ? 80 : 110).name()));
    back.resize(560, 320);
    auto *panel = new ActiveGamePanel(rig.service, QStringLiteral("#juegos"), c, &back);
    panel->setGeometry(10, 10, 540, 300);
    // The panel's height depends on its content, so this runs after each new state. Events are
    // processed first to let the panel rebuild. heightForWidth is -1 for a layout without such a
    // dependency, and then the size hint is used. The extra 20 leaves a margin of 10 above and
    // below, like 540 within 560.
    auto fit = [&] {
        QCoreApplication::processEvents();
        const int h = panel->heightForWidth(540) > 0 ? panel->heightForWidth(540) : panel->sizeHint().height();
        panel->setGeometry(10, 10, 540, h);
        back.resize(560, h + 20);
    };
    rig.receive(QStringLiteral("#juegos"), QStringLiteral("ana"), QStringLiteral("dice"),
                {{QStringLiteral("vals"), QJsonArray{6, 6, 1, 2, 3}}, {QStringLiteral("end"), true}});
    // The two waits are of different kinds: advance() fires the timers on the virtual clock, while
    // qWait lets 700 ms of real time pass in the event loop.
    rig.clock.advance(1'000);
    QTest::qWait(700);
    fit();
    QVERIFY(saveWidgetPng(&back, "games/panel_dice" + suffix));
    // A new id makes this a separate game that takes the place of the finished roll. The deadline
    // is 4.2 s ahead, which the countdown rounds up to 5.
    rig.receive(QStringLiteral("#juegos"), QStringLiteral("ana"), QStringLiteral("trivia"),
                {{QStringLiteral("round"), 3}, {QStringLiteral("rounds"), 10},
                 {QStringLiteral("q"), QStringLiteral("¿Cuál es el río más largo de España?")},
                 {QStringLiteral("o"), QJsonArray{QStringLiteral("Ebro"), QStringLiteral("Duero"), QStringLiteral("Tajo"), QStringLiteral("Guadalquivir")}},
                 {QStringLiteral("dl"), double(rig.clock.nowMs() + 4'200)},
                 {QStringLiteral("sc"), QJsonObject{{QStringLiteral("ana"), 2}, {QStringLiteral("beto"), 1}}}},
                QStringLiteral("tri001"));
    fit();
    QVERIFY(saveWidgetPng(&back, "games/panel_trivia" + suffix));
    // CANAL with only A found gives the mask _A_A_. Six misses leave "l" at 0 of 6, and the word
    // itself is included because the game has ended.
    rig.receive(QStringLiteral("#juegos"), QStringLiteral("ana"), QStringLiteral("hang"),
                {{QStringLiteral("m"), QStringLiteral("_A_A_")}, {QStringLiteral("hits"), QStringLiteral("a")},
                 {QStringLiteral("mi"), QStringLiteral("bdefgh")}, {QStringLiteral("l"), 0}, {QStringLiteral("ml"), 6},
                 {QStringLiteral("last"), QStringLiteral("beto: ❌ no hay \"H\"")}, {QStringLiteral("end"), true},
                 {QStringLiteral("res"), QStringLiteral("lose")}, {QStringLiteral("word"), QStringLiteral("CANAL")}},
                QStringLiteral("han001"));
    fit();
    QVERIFY(saveWidgetPng(&back, "games/panel_hangman_lost" + suffix));
    // The same word while still in play: two misses leave 4 of 6, and there is no "word" or "res".
    // The id has to change, since han001 is already finished.
    rig.receive(QStringLiteral("#juegos"), QStringLiteral("ana"), QStringLiteral("hang"),
                {{QStringLiteral("m"), QStringLiteral("_A_A_")}, {QStringLiteral("hits"), QStringLiteral("a")},
                 {QStringLiteral("mi"), QStringLiteral("bd")}, {QStringLiteral("l"), 4}, {QStringLiteral("ml"), 6},
                 {QStringLiteral("last"), QStringLiteral("beto: ❌ no hay \"D\"")}},
                QStringLiteral("han002"));
    fit();
    QVERIFY(saveWidgetPng(&back, "games/panel_hangman" + suffix));

    // The sheet is created without a parent, so the unique_ptr owns it and deletes it.
    std::unique_ptr<QWidget> sheet(createChannelGamesSheet(rig.service, QStringLiteral("#charla"), c, {}, {}));
    sheet->resize(420, sheet->sizeHint().height());
    QVERIFY(saveWidgetPng(sheet.get(), "games/games_sheet" + suffix));

    OnlinePointsTracker points(rig.clock);
    points.start();
    // The points are added before the panel is built so that the picture shows a balance other
    // than zero.
    points.addPoints(120);
    GiftPickerPanel gifts([](const Gift &, const QString &) {}, c, points, QStringLiteral("beto"));
    gifts.resize(420, GiftPickerPanel::panelHeight);
    QVERIFY(saveWidgetPng(&gifts, "games/gift_panel" + suffix));
    GiftConfirmDialog confirm(*findGift(QStringLiteral("Corazón")), QStringLiteral("beto"), 45, c);
    QVERIFY(saveWidgetPng(&confirm, "games/gift_confirm" + suffix));

    TicTacToeService ttt;
    ttt.attachTransport([](const QString &, const QString &) { return true; });
    const QString id = ttt.invite(QStringLiteral("beto"))->id;
    // There is no second service here, so beto's side is played by handing his payloads straight
    // to onPayload.
    ttt.onPayload(QStringLiteral("beto"), QStringLiteral("accept:") + id);
    // move() returns false when it is not this side's turn, and then the same cell is fed in as
    // beto's move. So 4 and 2 become X, and 0 and 6 become O, with 6 blocking the diagonal 2, 4,
    // 6. The comma with true only gives the right side a bool value for the ||.
    for (int cell : {4, 0, 2, 6})
        ttt.move(id, cell) || (ttt.onPayload(QStringLiteral("beto"), QStringLiteral("move:%1:%2").arg(id).arg(cell)), true);
    TicTacToeBoard board(ttt, id, c);
    QVERIFY(saveWidgetPng(&board, "games/ttt_board" + suffix));
}

// Widgets need a full application object, which QTEST_MAIN creates before the tests run.
QTEST_MAIN(GamesWidgetsTest)
#include "test_games_widgets.moc"
