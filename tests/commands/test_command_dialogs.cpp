// The join dialog, the help dialog and the alias list: what they send and
// when they close, the join routine against a scripted server, and PNGs.

#include "CommandFixture.h"

#include "commands/CommandDialogs.h"
#include "commands/JoinChannelDialog.h"

#include "FakeIrcServer.h"
#include "WidgetSnapshot.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

namespace {

AppTheme darkTheme() { return *findBuiltInTheme(QStringLiteral("Oscuro")); }

struct JoinCall {
    QString channel;
    std::optional<QString> key;
};

} // namespace

// The join dialog is tested first with a scripted callback, then with the real join routine, then
// with a server on a socket. The help and alias dialogs follow. Dialogs opened through the show
// functions delete themselves when they close, so those tests hold a QPointer and wait for it to
// become null.
class TestCommandDialogs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void joinDialogSubmits_data();
    void joinDialogSubmits();
    void joinDialogIgnoresEnter();
    void joinDialogThroughTheRoutine();
    void joinAndWelcomeOnTheWire();
    void helpDialogRows();
    void aliasListDeletes();
    void snapshots();
};

void TestCommandDialogs::joinDialogSubmits_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("refuse");
    QTest::addColumn<QString>("joined");    // "channel|key" handed to the routine, "" none
    QTest::addColumn<QString>("toast");
    QTest::addColumn<bool>("closed");
    // A blank channel is ignored without a word: no call, no toast, and the dialog stays open.
    QTest::newRow("blanks") << "   " << "" << false << "" << "" << false;
    // The # is added by the dialog before the routine is called. A key of blanks counts as no key,
    // shown here as "-".
    QTest::newRow("no key") << "canal" << "  " << false << "#canal|-" << "" << true;
    // Both fields are trimmed, and the channel keeps its capitals at this stage.
    QTest::newRow("key") << " #Sala " << " clave " << false << "#Sala|clave" << "" << true;
    // The dialog itself turns this key down, so the routine is not called. The toast is about the
    // key and the user can correct it.
    QTest::newRow("key with blank") << "#sala" << "una clave" << false << ""
                                    << "La contraseña del canal no puede contener espacios" << false;
    // Here the routine is called and its Refused answer brings the toast. The dialog stays open
    // with the typed name.
    QTest::newRow("refused name") << "mi canal" << "" << true << "#mi canal|-" << "Por favor ingresa un canal válido"
                                  << false;
}

void TestCommandDialogs::joinDialogSubmits()
{
    QFETCH(QString, channel);
    QFETCH(QString, key);
    QFETCH(bool, refuse);
    QFETCH(QString, joined);
    QFETCH(QString, toast);
    QFETCH(bool, closed);
    QStringList calls;
    QStringList toasts;
    JoinChannelDialog dialog(
        darkTheme(),
        [&](const QString &c, const std::optional<QString> &k) {
            calls.append(c + QLatin1Char('|') + k.value_or(QStringLiteral("-")));
            return refuse ? JoinOutcome::Refused : JoinOutcome::Joined;
        },
        [&](const QString &text, int seconds) {
            // QCOMPARE leaves with a bare return, which works here because this lambda returns
            // nothing. The join callback returns a value, so it just records.
            QCOMPARE(seconds, 4);
            toasts.append(text);
        });
    dialog.show();
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    dialog.channelField()->setText(channel);
    dialog.passwordField()->setText(key);
    QTest::mouseClick(dialog.joinButton(), Qt::LeftButton);
    // An empty expectation means no call at all, not a call with empty text.
    QCOMPARE(calls, joined.isEmpty() ? QStringList{} : QStringList{joined});
    QCOMPARE(toasts, toast.isEmpty() ? QStringList{} : QStringList{toast});
    QCOMPARE(accepted.count(), closed ? 1 : 0);
    QCOMPARE(dialog.isVisible(), !closed);
    // The key field must mask what is typed in every row.
    QCOMPARE(dialog.passwordField()->echoMode(), QLineEdit::Password);
}

void TestCommandDialogs::joinDialogIgnoresEnter()
{
    int joins = 0;
    JoinChannelDialog dialog(darkTheme(), [&](const QString &, const std::optional<QString> &) {
        ++joins;
        return JoinOutcome::Joined;
    }, {});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.channelField()->setText(QStringLiteral("#sala"));
    // A QDialog normally presses its default button on Enter. Both the main key and the keypad key
    // are tried, one in each field, and neither may join or close the dialog.
    QTest::keyClick(dialog.channelField(), Qt::Key_Return);
    QTest::keyClick(dialog.passwordField(), Qt::Key_Enter);
    QCOMPARE(joins, 0);
    QVERIFY(dialog.isVisible());
}

void TestCommandDialogs::joinDialogThroughTheRoutine()
{
    CommandFixture f;
    QStringList toasts;
    auto *dialog = showJoinChannelDialog(
        nullptr, darkTheme(),
        [&](const QString &c, const std::optional<QString> &k) { return f.commands->joinChannelFromUi(c, k); },
        [&](const QString &text, int) { toasts.append(text); });
    // Becomes null once the dialog is deleted. The raw pointer must not be used after that point.
    QPointer<JoinChannelDialog> guard(dialog);
    // A comma would name two channels in one JOIN, so the routine refuses it. The dialog stays and
    // can be used for the second try.
    dialog->channelField()->setText(QStringLiteral("#a,#b"));
    dialog->joinDialogSubmit();
    QVERIFY(guard && dialog->isVisible());
    QCOMPARE(toasts, QStringList{QStringLiteral("Por favor ingresa un canal válido")});
    dialog->channelField()->setText(QStringLiteral("canal"));
    dialog->joinDialogSubmit();
    // The deletion happens through the event loop, so it is waited for and not checked at once.
    QTRY_VERIFY(!guard);
    // Called directly and not through run(), so the clock has to be moved here for the queued JOIN
    // to leave.
    f.session.clock.advance(3000);
    QCOMPARE(f.session.sent, QStringList{QStringLiteral("JOIN #canal")});
    // No server echo was fed, so the conversation is selected as soon as the join is asked for.
    QCOMPARE(f.host.current, std::optional<QString>(QStringLiteral("#canal")));
}

// The session on a scripted TLS server: /join with a key, the dialog, and
// the welcome text on a server that offers channel metadata.
void TestCommandDialogs::joinAndWelcomeOnTheWire()
{
    // The expected lines are read on the server's side of a TLS socket, which covers the session's
    // writing as well as the commands.
    FakeIrcServer server;
    QVERIFY(server.listen(true));
    server.acceptRegistration(QStringLiteral("draft/metadata-2 server-time"));
    VirtualClock clock;
    Config config;
    // All configured hosts are loopback addresses, so no connection of this test leaves the
    // machine.
    config.ircHostBrezo = QStringLiteral("127.0.0.2");
    config.ircHostJunco = QStringLiteral("127.0.0.3");
    config.ircHostPlain = QStringLiteral("127.0.0.2");
    config.ircTlsPort = server.port();
    config.ircCaFile = server.caFile();
    config.homeChannel = QStringLiteral("#parlavox");
    IRCService irc(clock, config);
    irc.channelRegistry().markClosed(QStringLiteral("#parlavox"));
    QVERIFY(QCoro::waitFor(irc.connect(QStringLiteral("127.0.0.1"), QStringLiteral("yo"), server.port(), true)).ok);
    QVERIFY(QCoro::waitFor(irc.waitForRegistration(5000)).ok);
    // Capabilities are settled by an exchange with the server. /bienvenida needs metadata support,
    // so the test waits until the session knows about it.
    QTRY_VERIFY(irc.supportsMetadata());

    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("p.ini")));
    RecordingHost host;
    host.nick = QStringLiteral("yo");
    // Declared before the commands so that it is destroyed after them, since they use its
    // notifiers.
    CommandNotifiers notifiers;
    const auto owned = notifiers.createCommands(host, irc, clock, prefs);
    SlashCommands &commands = *owned;
    // Two kinds of time have to move: the send queue follows the virtual clock, while the socket
    // needs real event processing. Small steps alternate between them, 20 times 250, which is 5000
    // on the virtual clock.
    const auto pump = [&] {
        for (int i = 0; i < 20; ++i) {
            clock.advance(250);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    };

    commands.handleSlashCommand(QStringLiteral("/join #Sec clave"));
    pump();
    // The channel name is lower-cased on its way out, while the key must be sent exactly as typed.
    QCOMPARE(server.expectLine(QStringLiteral("JOIN ")), QStringLiteral("JOIN #sec clave"));
    // The server's echo completes the join. The wait for isJoined further down depends on it.
    server.send(QStringLiteral(":yo!y@h JOIN #sec"));

    auto *dialog = showJoinChannelDialog(
        nullptr, darkTheme(),
        [&](const QString &c, const std::optional<QString> &k) { return commands.joinChannelFromUi(c, k); }, {});
    dialog->channelField()->setText(QStringLiteral("canal"));
    dialog->joinDialogSubmit();
    pump();
    QCOMPARE(server.expectLine(QStringLiteral("JOIN #canal")), QStringLiteral("JOIN #canal"));

    QTRY_VERIFY(irc.isJoined(QStringLiteral("#sec")));
    host.current = QStringLiteral("#sec");
    commands.handleSlashCommand(QStringLiteral("/bienvenida Hola, bienvenidos"));
    // Without a text the command still sends SET but leaves out the value, unlike the line before
    // it.
    commands.handleSlashCommand(QStringLiteral("/bienvenida"));
    pump();
    QCOMPARE(server.expectLine(QStringLiteral("METADATA #sec SET")),
             QStringLiteral("METADATA #sec SET parlavox.welcome :Hola, bienvenidos"));
    // Anchored at both ends, since a looser pattern would also match the earlier line that carries
    // the text.
    QCOMPARE(server.expectLine(QRegularExpression(QStringLiteral("^METADATA #sec SET parlavox.welcome$"))),
             QStringLiteral("METADATA #sec SET parlavox.welcome"));
}

void TestCommandDialogs::helpDialogRows()
{
    CommandHelpDialog plain(darkTheme(), false);
    // These counts change with each row added to the help. The staff version has six rows more
    // than the plain one.
    QCOMPARE(plain.rowCount(), 43);
    CommandHelpDialog staff(darkTheme(), true);
    QCOMPARE(staff.rowCount(), 49);
    QCOMPARE(plain.windowTitle(), QStringLiteral("Comandos disponibles"));
    bool hasOper = false;
    for (QLabel *label : staff.findChildren<QLabel *>())
        hasOper = hasOper || label->text() == u"/oper <nick> <contraseña>";
    QVERIFY(hasOper);
    for (QLabel *label : plain.findChildren<QLabel *>())
        QVERIFY(label->text() != u"/rehash");
}

void TestCommandDialogs::aliasListDeletes()
{
    CommandFixture f;
    QTRY_VERIFY(f.aliases->isLoaded());
    // zeta is stored before alfa on purpose, so that alfa in the first row shows the sorting and
    // not the order of entry.
    f.aliases->set(QStringLiteral("zeta"), QStringLiteral("/join #zeta"));
    f.aliases->set(QStringLiteral("alfa"), QStringLiteral("hola ${1}"));
    QStringList toasts;
    // The duration is joined to the text, so one comparison checks both: "@2" stands for two
    // seconds.
    auto *dialog = showAliasListDialog(nullptr, darkTheme(), *f.aliases,
                                       [&](const QString &t, int s) { toasts.append(t + QStringLiteral("@%1").arg(s)); });
    QPointer<AliasListDialog> guard(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Alias de comandos (/alias)"));
    QCOMPARE(dialog->deleteButtons().size(), 2);
    QCOMPARE(dialog->deleteButtons().first()->toolTip(), QStringLiteral("Eliminar"));
    // Sorted by name: the first row is /alfa.
    QTest::mouseClick(dialog->deleteButtons().first(), Qt::LeftButton);
    QCOMPARE(f.aliases->state().keys(), QStringList{QStringLiteral("zeta")});
    QCOMPARE(toasts, QStringList{QStringLiteral("Alias /alfa eliminado@2")});
    // Deleting one alias closes the dialog, even though zeta is still left.
    QTRY_VERIFY(!guard);
}

void TestCommandDialogs::snapshots()
{
    // Empty callbacks are enough because nothing is clicked while the picture is taken.
    JoinChannelDialog join(darkTheme(), {}, {});
    join.channelField()->setText(QStringLiteral("#tertulia"));
    join.passwordField()->setText(QStringLiteral("secreto"));
    // Checks that the picture could be saved. Its look is not compared with anything.
    QVERIFY(saveWidgetPng(&join, QStringLiteral("commands/join_dialog.png")));

    CommandHelpDialog help(darkTheme(), false);
    QVERIFY(saveWidgetPng(&help, QStringLiteral("commands/help_dialog.png")));
    CommandHelpDialog light(*findBuiltInTheme(QStringLiteral("Claro")), true);
    QVERIFY(saveWidgetPng(&light, QStringLiteral("commands/help_dialog_staff_light.png")));

    // Given as a plain map, so no store has to load. The long template is there to show how a row
    // cuts text that does not fit in two lines.
    const CommandAliasMap aliases{{QStringLiteral("saluda"), QStringLiteral("hola ${1}, bienvenido a ${channel}")},
                                  {QStringLiteral("j"), QStringLiteral("/join ${1}")},
                                  {QStringLiteral("largo"),
                                   QStringLiteral("una plantilla muy larga que no cabe en dos líneas del diálogo de "
                                                  "alias y por eso se corta con puntos suspensivos al final del texto "
                                                  "para que la fila no crezca más de la cuenta")}};
    AliasListDialog list(darkTheme(), aliases, {});
    QVERIFY(saveWidgetPng(&list, QStringLiteral("commands/alias_list_dialog.png")));
}

// Widgets need a full QApplication, so this test does not use the guiless main of the other
// command tests.
QTEST_MAIN(TestCommandDialogs)
#include "test_command_dialogs.moc"
