// The operator command forms, the IRC-operator menu, the results dialog, the
// operator panel and the IRC-operator login, over a real socket to a scripted server.

#include "moderation/IrcOpForms.h"
#include "moderation/IrcOpLogin.h"
#include "moderation/IrcOpMenu.h"
#include "moderation/ModerationRules.h"
#include "moderation/OperatorPanel.h"
#include "moderation/OperatorResults.h"
#include "moderation/StaffCheckCache.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Preferences.h"
#include "core/ui/OverlayHost.h"
#include "irc/IRCService.h"
#include "settings/MessageDisplaySettings.h"

#include "IrcOpTestSession.h"
#include "WidgetSnapshot.h"

#include <QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace moderation;

namespace {

// Matches the start of operator commands, including those sent as a message to ircop. It serves
// two ends: to pick the next operator line out of other traffic, and to show that none was sent.
// WHOIS is not in it, so lookups need their own pattern.
const QRegularExpression kOperatorLine(QStringLiteral(
    "^(KILL|GLINE|KLINE|ZLINE|SHUN|SAJOIN|DCCDENY|UNDCCDENY|TSCTL|MKPASSWD|TRACE|STATS|CONNECT|DIE|RESTART|SQUIT|OPER|LUSERS|REHASH|MOTD|VERSION|PRIVMSG ircop)\\b"));

} // namespace

// Drives the operator widgets against a scripted server, with a virtual clock for time-outs and a
// real socket for traffic. init() gives each test a registered session, a fresh staff answer and a
// window with an overlay host; cleanup() takes them down. Tests act through the widgets' own
// methods, then compare the line the server received, the snack bar and the number of waiting
// result callbacks. Socket effects need an event loop wait, while clock effects happen only on
// advance().
class TestIrcOpWidgets : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        const QString failed = startIrcOpSession(m_container, m_server, m_clock, m_irc, m_tls, [](Config &c) {
            c.ircOpWebPanelHost = QStringLiteral("panel.ejemplo.net");
        });
        // QVERIFY2 returns from init() on failure, so a session that did not start leaves the
        // window unmade.
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        // The staff cache entry is for the nick yo, and the account is given the same name.
        m_irc->setAccountName(QStringLiteral("yo"));
        setStaff(true);
        m_window = std::make_unique<QWidget>();
        m_window->resize(720, 900);
        m_window->show();
        // Snack bars run on the virtual clock, so none disappears during a test unless the clock
        // is advanced.
        new OverlayHost(m_window.get(), *m_clock, m_window.get());
        // Cleared again, so anything sent while the window was set up cannot satisfy an
        // expectation.
        m_server->clearReceived();
    }
    void cleanup()
    {
        // Widgets go first, since they were given the container and its clock. The borrowed
        // service pointer is nulled before the container is destroyed, and the server goes after
        // its client.
        m_window.reset();
        m_irc = nullptr;
        m_container.reset();
        m_server.reset();
        // passwordsStayOffAPlainLink() switches TLS off; the next test must start with it on
        // again.
        m_tls = true;
    }

    // ---- command forms

    void formsSendTheirLines_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("line");      // "" for nothing written
        QTest::addColumn<QString>("feedback");  // the snack bar, or "results:<title>"
        // The literals go through fromUtf8 because titles and messages hold accented letters.
        auto row = [](const char *name, const char *command, QStringList values, const char *line, const QString &feedback) {
            QTest::newRow(name) << QString::fromUtf8(command) << values << QString::fromUtf8(line) << feedback;
        };
        const QString none;
        row("KILL with reason", "KILL", {"pepe", "spam"}, "KILL pepe :spam", "Desconectando pepe...");
        row("KILL without reason", "KILL", {"pepe", ""}, "KILL pepe", "Desconectando pepe...");
        // Blanks count as empty in a required field: nothing is written, the form stays open and
        // no snack bar appears.
        row("KILL blanks-only nick", "KILL", {"   ", "x"}, "", none);
        // With the duration left out, the reason follows the mask directly, without a placeholder
        // between them.
        row("GLINE reason", "GLINE", {"*@10.0.0.0/8", "", "abuso"}, "GLINE *@10.0.0.0/8 :abuso", "Aplicando GLINE a *@10.0.0.0/8...");
        row("GLINE duration", "GLINE", {"*@10.0.0.0/8", "2h", ""}, "GLINE *@10.0.0.0/8 2h", "Aplicando GLINE a *@10.0.0.0/8...");
        // A blank inside the mask would split it, and the 0 would reach the server as the next
        // parameter. The form names the field and sends nothing.
        row("GLINE *@* 0 refused", "GLINE", {"*@* 0", "", ""}, "", "«Usuario@host o IP» no puede contener espacios.");
        row("KLINE", "KLINE", {"*@malo.example", "1d", "flood"}, "KLINE *@malo.example 1d :flood", "Aplicando KLINE a *@malo.example...");
        row("ZLINE", "ZLINE", {"10.9.9.9", "1h", "x"}, "ZLINE 10.9.9.9 1h :x", "Aplicando ZLINE a 10.9.9.9...");
        // A line break ends an IRC message, so the two lines of the reason are joined with one
        // blank.
        row("SHUN two-line reason", "SHUN", {"*@10.0.0.1", "", "uno\ndos"}, "SHUN *@10.0.0.1 :uno dos", "Aplicando SHUN a *@10.0.0.1...");
        // The wire gets the normalised #ayuda, while the message shows the name as typed, only
        // trimmed.
        row("SAJOIN", "SAJOIN", {"pepe", " Ayuda "}, "SAJOIN pepe #ayuda", "Forzando a pepe a unirse a Ayuda...");
        row("SAJOIN channel with a blank", "SAJOIN", {"pepe", "#a b"}, "", "«Canal» no puede contener espacios.");
        // Commands for the operator service travel as a message to ircop, not as commands of their
        // own.
        row("SAPART", "SAPART", {"pepe", " Ayuda "}, "PRIVMSG ircop :SAPART pepe #ayuda", "Forzando a pepe a salir de Ayuda...");
        // An empty optional target leaves no trailing blank on the line.
        row("SAMODE without target", "SAMODE", {"#Ayuda", "+m", ""}, "PRIVMSG ircop :SAMODE #ayuda +m", "Cambiando modos de #Ayuda...");
        row("SAMODE with target", "SAMODE", {"ayuda", "+o", "pepe"}, "PRIVMSG ircop :SAMODE #ayuda +o pepe", "Cambiando modos de ayuda...");
        row("SVSNICK", "SVSNICK", {"pepe", "pepa"}, "PRIVMSG ircop :SVSNICK pepe pepa", "Cambiando nick de pepe a pepa...");
        row("SAPRIVMSG", "SAPRIVMSG", {"pepe", "hola"}, "PRIVMSG ircop :SAPRIVMSG pepe :hola", "Enviando mensaje a pepe...");
        row("LOCOPS", "LOCOPS", {"hola a todos"}, "PRIVMSG ircop :LOCOPS :hola a todos", "Enviando LOCOPS...");
        row("ADMIND", "ADMIND", {"hola"}, "PRIVMSG ircop :ADMIND :hola", "Enviando ADMIND...");
        row("GLOBOPS", "GLOBOPS", {"hola"}, "PRIVMSG ircop :GLOBOPS :hola", "Enviando GLOBOPS...");
        // Two line breaks in a row still become a single blank.
        row("WALLOPS two lines", "WALLOPS", {"uno\n\ndos"}, "PRIVMSG ircop :WALLOPS :uno dos", "Enviando WALLOPS...");
        row("DCCDENY", "DCCDENY", {"pepe"}, "DCCDENY pepe", "Denegando DCC de pepe...");
        row("UNDCCDENY", "UNDCCDENY", {"pepe"}, "UNDCCDENY pepe", "Permitiendo DCC de pepe...");
        row("TSCTL", "TSCTL", {"alltime"}, "TSCTL alltime", "Ejecutando TSCTL alltime...");
        row("MKPASSWD over TLS", "MKPASSWD", {"s3creto"}, "MKPASSWD s3creto", "Generando hash de contraseña...");
        row("TRACE", "TRACE", {"pepe"}, "TRACE pepe", "results:Rastreo de Ruta");
        row("STATS", "STATS", {"u"}, "STATS u", "results:Estadísticas del Servidor");
        // The port is sent as a number, so 07000 becomes 7000. The third, hidden field is empty
        // and adds nothing to the line.
        row("CONNECT 07000", "CONNECT", {"irc.b.test", "07000", ""}, "CONNECT irc.b.test 7000", "results:Conexión de Servidor");
        // A port that is not a number is refused without a snack bar.
        row("CONNECT abc", "CONNECT", {"irc.b.test", "abc", ""}, "", none);
        // The only field is optional, so confirming an empty form sends the bare command.
        row("bare DIE", "DIE", {""}, "DIE", "results:Apagado de Servidor");
        row("RESTART", "RESTART", {"ya"}, "RESTART :ya", "results:Reinicio de Servidor");
        row("SQUIT", "SQUIT", {"irc.b.test", ""}, "SQUIT irc.b.test", "results:Desconexión de Servidor");
    }
    void formsSendTheirLines()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, values);
        QFETCH(QString, line);
        QFETCH(QString, feedback);
        // Guarded, because the form may be deleted once confirm() has closed it.
        QPointer<IrcOpCommandForm> form = openIrcOpCommandForm(*m_container, m_window.get(), command);
        QVERIFY(form);
        QCOMPARE(form->fieldCount(), values.size());
        for (int i = 0; i < values.size(); ++i)
            form->setFieldText(i, values.at(i));
        const bool closed = form->confirm();
        // The form closes exactly when a line is expected; a refusal leaves it open for
        // correction.
        QCOMPARE(closed, !line.isEmpty());
        if (line.isEmpty()) {
            QVERIFY(form->isVisible());
            // A refused form keeps the user's text untouched, without trimming it in the field.
            QCOMPARE(form->fieldText(0), values.at(0));   // as typed
            // Waits 300 ms on the real socket, as a line sent by mistake would need time to
            // arrive.
            QVERIFY(m_server->noLineMatching(kOperatorLine, 300));
        } else {
            QCOMPARE(m_server->expectLine(kOperatorLine), line);
            if (form)
                QVERIFY(!form->isVisible());
        }
        if (feedback.startsWith(u"results:")) {
            // Commands with a results dialog register one callback for the reply and show no snack
            // bar; the others do the opposite.
            QCOMPARE(m_irc->operatorResultsCallbackCount(), 1);
            QCOMPARE(snackText(), QString());
        } else {
            QCOMPARE(snackText(), feedback);
            QCOMPARE(m_irc->operatorResultsCallbackCount(), 0);
        }
        if (command == u"SAPART") {
            // Shown as our own line in the conversation with the operator service.
            const IrcChannel *service = m_irc->channel(QStringLiteral("ircop"));
            QVERIFY(service);
            // The stored text is the command without its PRIVMSG wrapper, with the channel already
            // normalised.
            QCOMPARE(service->messages.last().message, QStringLiteral("SAPART pepe #ayuda"));
        }
    }

    void formTableAndLook()
    {
        const QList<IrcOpFormEntry> &table = ircOpFormTable();
        // Adding or removing a form changes this count, so the table and this test must be changed
        // together.
        QCOMPARE(table.size(), 24);
        const IrcOpFormEntry *connect = ircOpFormEntry(QStringLiteral("CONNECT"));
        QCOMPARE(connect->fields.at(1).preset, QStringLiteral("6667"));
        // The third CONNECT field is hidden, which means it is masked on screen;
        // passwordsStayOffAPlainLink() relies on its content being treated as a secret.
        QVERIFY(connect->fields.at(2).hidden);
        QVERIFY(ircOpFormEntry(QStringLiteral("LOCOPS"))->fields.at(0).threeLines);
        QVERIFY(ircOpFormEntry(QStringLiteral("TSCTL"))->defaultButtonColour);
        IrcOpCommandForm *form = openIrcOpCommandForm(*m_container, m_window.get(), QStringLiteral("SHUN"));
        QCOMPARE(form->findChild<QLabel *>(QStringLiteral("formTitle"))->text(), QStringLiteral("SHUN - Silenciar Usuario"));
        // The colour is written as alpha, red, green, blue, so ff is full opacity.
        QVERIFY(form->confirmButton()->styleSheet().contains(QStringLiteral("#ff9c27b0")));
        IrcOpCommandForm *preset = openIrcOpCommandForm(*m_container, m_window.get(), QStringLiteral("CONNECT"));
        // A preset from the table must reach the field itself, not only stay in the table.
        QCOMPARE(preset->fieldText(1), QStringLiteral("6667"));
        form->setFieldText(0, QStringLiteral("*@10.0.0.1"));
        form->setFieldText(1, QStringLiteral("1h"));
        form->setFieldText(2, QStringLiteral("flood"));
        QVERIFY(saveWidgetPng(form, QStringLiteral("ircop_form_shun.png")));
    }

    void hiddenFieldsAreClearedOnClose()
    {
        QPointer<IrcOpCommandForm> form = openIrcOpCommandForm(*m_container, m_window.get(), QStringLiteral("MKPASSWD"));
        form->setFieldText(0, QStringLiteral("s3creto"));
        auto *field = qobject_cast<QLineEdit *>(form->field(0));
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        form->reject();
        // Read straight after reject(), before the event loop runs again. The field has to be
        // emptied by the close itself, not merely vanish with the form.
        QVERIFY(field->text().isEmpty());
    }

    void formsSayWhenNothingCanGo()
    {
        m_irc->disconnectFromServer();
        // Waits until the service has noticed the disconnection; before that, a confirm could
        // still find a connection.
        QTRY_VERIFY(!m_irc->isConnected());
        // One command of each kind: KILL goes out as itself, WALLOPS as a message to the operator
        // service.
        for (const QString &command : {QStringLiteral("KILL"), QStringLiteral("WALLOPS")}) {
            IrcOpCommandForm *form = openIrcOpCommandForm(*m_container, m_window.get(), command);
            form->setFieldText(0, QStringLiteral("pepe"));
            QVERIFY(!form->confirm());
            QVERIFY(form->isVisible());
            // The bar from the previous round may still be on screen, hence the helper that moves
            // on to the newest.
            QCOMPARE(lastSnackText(), notConnectedText);
        }
        m_irc->setAccountName(QStringLiteral("yo"));
        // The login dialog and the panel are behind the staff check, so the answer is renewed
        // after the disconnect. Without it the dialog could come back null.
        setStaff(true);
        IrcOpLoginDialog *login = showIrcOpLoginDialog(*m_container, m_window.get(), QStringLiteral("yo"));
        login->passwordField()->setText(QStringLiteral("s3creto"));
        QVERIFY(!login->confirm());
        QVERIFY(login->isVisible());
        QCOMPARE(lastSnackText(), notConnectedText);
        OperatorPanel *panel = openedPanel();
        panel->runQuickAction(QStringLiteral("REHASH"));
        QCOMPARE(lastSnackText(), notConnectedText);
        panel->searchField()->setText(QStringLiteral("pepe"));
        panel->lookupUser();
        // A lookup that cannot be sent must not start loading, or the panel would wait for a reply
        // to a question nobody got.
        QVERIFY(!panel->isLoading());
        QCOMPARE(panel->error().value_or(QString()), notConnectedText);
        // The refused commands were not put aside for later. Reconnecting below confirms it from
        // the server's side, where no old KILL, OPER or WHOIS may turn up.
        QCOMPARE(m_irc->offlineQueue().size(), 0);
        QVERIFY(QCoro::waitFor(m_irc->connect(QStringLiteral("127.0.0.1"), QStringLiteral("yo"), m_server->port(), true)).ok);
        QVERIFY(QCoro::waitFor(m_irc->waitForRegistration(5000)).ok);
        QVERIFY(m_server->noLineMatching(kOperatorLine, 400));
        QVERIFY(m_server->noLineMatching(QRegularExpression(QStringLiteral("^WHOIS pepe")), 100));
    }

    void passwordsStayOffAPlainLink()
    {
        // Restarts the session that init() made over TLS. The flag is cleared after cleanup(),
        // because cleanup() sets it back to true.
        cleanup();
        m_tls = false;
        init();
        IrcOpCommandForm *mk = openIrcOpCommandForm(*m_container, m_window.get(), QStringLiteral("MKPASSWD"));
        mk->setFieldText(0, QStringLiteral("s3creto"));
        // MKPASSWD carries a password in its line, so it is refused on a plain link with the field
        // left as it is.
        QVERIFY(!mk->confirm());
        QVERIFY(mk->isVisible());
        QCOMPARE(lastSnackText(), tlsOnlyText);
        IrcOpCommandForm *connect = openIrcOpCommandForm(*m_container, m_window.get(), QStringLiteral("CONNECT"));
        connect->setFieldText(0, QStringLiteral("irc.b.test"));
        // Filling the hidden field makes this CONNECT carry a secret. The same form without it
        // works in the table above, though there over TLS.
        connect->setFieldText(2, QStringLiteral("s3creto"));
        QVERIFY(!connect->confirm());
        IrcOpLoginDialog *login = showIrcOpLoginDialog(*m_container, m_window.get(), QStringLiteral("yo"));
        login->passwordField()->setText(QStringLiteral("s3creto"));
        QVERIFY(!login->confirm());
        QVERIFY(login->isVisible());
        QCOMPARE(lastSnackText(), tlsOnlyText);
        // Searches for the password text itself as well as the three commands, so it is found in
        // whatever line it might have been sent.
        QVERIFY(m_server->noLineMatching(QRegularExpression(QStringLiteral("s3creto|^OPER|^MKPASSWD|^CONNECT")), 300));
    }

    // ---- menu

    void menuSectionsAndEntries()
    {
        IrcOpMenuSheet *sheet = openIrcOpMenu(*m_container, m_window.get());
        QVERIFY(sheet);
        const QList<std::pair<QString, QStringList>> expected{
            {"Panel del Staff", {"Panel de Administración", "Abrir panel UnrealIRCd"}},
            {"Gestión de Usuarios", {"KILL", "GLINE", "KLINE", "ZLINE", "SHUN"}},
            {"Gestión de Canales", {"SAJOIN", "SAPART", "SAMODE", "SVSNICK", "SAPRIVMSG"}},
            {"Gestión del Servidor", {"SQUIT", "REHASH", "RESTART", "DIE", "CONNECT"}},
            {"Información y Estadísticas", {"STATS", "TRACE", "LINKS", "MAP", "MOTD", "VERSION", "ADMIN", "LUSERS", "TIME"}},
            {"Mensajes a Operadores", {"WALLOPS", "GLOBOPS", "ADMIND", "LOCOPS"}},
            {"Otros Comandos", {"DCCDENY", "UNDCCDENY", "TSCTL", "MKPASSWD"}},
        };
        // Checked before the loop, which indexes the sheet's sections by position.
        QCOMPARE(sheet->sections().size(), expected.size());
        // Collects entries that close the sheet in menu order, so the comparison below checks both
        // the choice and the order.
        QStringList closing;
        for (int i = 0; i < expected.size(); ++i) {
            const IrcOpMenuSection &section = sheet->sections().at(i);
            QCOMPARE(section.title, expected.at(i).first);
            QStringList commands;
            for (const IrcOpMenuItem &item : section.items) {
                commands.append(item.command);
                if (item.closesSheet)
                    closing.append(item.command);
            }
            QCOMPARE(commands, expected.at(i).second);
        }
        QCOMPARE(closing, (QStringList{"Panel de Administración", "Abrir panel UnrealIRCd", "REHASH", "TRACE", "LINKS", "MAP",
                                       "MOTD", "VERSION", "ADMIN", "LUSERS", "TIME"}));
        // The host comes from the config that init() adjusted.
        QCOMPARE(sheet->sections().first().items.at(1).description, QStringLiteral("panel.ejemplo.net"));
        // One tile for each entry: 2 + 5 + 5 + 5 + 9 + 4 + 4 = 34.
        QCOMPARE(sheet->findChildren<QWidget *>(QStringLiteral("ircOpMenuTile")).size(), 34);
        // Nine tenths of the window in whole pixels; a height of 900 gives 810.
        QCOMPARE(sheet->panel()->height(), m_window->height() * 9 / 10);
        QCOMPARE(sheet->subtitle(), QStringLiteral("Comandos de operador IRC (requiere autenticación)"));
        QVERIFY(sheet->hasWarning());
        QVERIFY(saveWidgetPng(m_window.get(), QStringLiteral("ircop_menu.png")));

        // The flag is read at opening: after 381 the next sheet has no warning.
        m_server->send(QStringLiteral(":irc.fake.test 381 yo :You are now an IRC operator"));
        QTRY_VERIFY(m_irc->isIrcOperator());
        // The open sheet keeps its warning although the service now knows the session is an
        // operator.
        QVERIFY(sheet->hasWarning());
        sheet->closeSheet();
        IrcOpMenuSheet *again = openIrcOpMenu(*m_container, m_window.get());
        QCOMPARE(again->subtitle(), QStringLiteral("Comandos de operador IRC (UnrealIRCd)"));
        QVERIFY(!again->hasWarning());
    }

    void menuEntriesCloseOrStay()
    {
        QPointer<IrcOpMenuSheet> sheet = openIrcOpMenu(*m_container, m_window.get());
        sheet->trigger(QStringLiteral("KILL"));
        // A form opens on top of the sheet, and cancelling it returns the user to the menu.
        QVERIFY(sheet && sheet->isVisible());
        QPointer<IrcOpCommandForm> kill = m_window->findChild<IrcOpCommandForm *>();
        QVERIFY(kill && kill->entry().command == u"KILL");
        kill->reject();
        QVERIFY(sheet && sheet->isVisible());

        sheet->trigger(QStringLiteral("TRACE"));
        // Polled, since the sheet is deleted through the event loop and not inside trigger().
        QTRY_VERIFY(!sheet);
        // The rejected KILL form may still be among the children, so the newest one is taken.
        QVERIFY(m_window->findChildren<IrcOpCommandForm *>().last()->entry().command == u"TRACE");

        sheet = openIrcOpMenu(*m_container, m_window.get());
        sheet->trigger(QStringLiteral("VERSION"));
        QTRY_VERIFY(!sheet);
        QCOMPARE(m_server->expectLine(kOperatorLine), QStringLiteral("VERSION"));
        QCOMPARE(snackText(), QStringLiteral("Solicitando versión del servidor..."));
        // VERSION only announces the request. It registers no callback, so no results dialog may
        // follow even after the clock moves three seconds.
        QCOMPARE(m_irc->operatorResultsCallbackCount(), 0);
        m_clock->advance(3000);
        QVERIFY(!m_window->findChild<IrcOpResultsDialog *>());
    }

    void menuRequestOpensItsResults()
    {
        IrcOpMenuSheet *sheet = openIrcOpMenu(*m_container, m_window.get());
        sheet->trigger(QStringLiteral("REHASH"));
        QCOMPARE(m_server->expectLine(kOperatorLine), QStringLiteral("REHASH"));
        m_server->send(QStringLiteral(":irc.fake.test NOTICE yo :*** [info] step one"));
        m_server->send(QStringLiteral(":irc.fake.test NOTICE yo :*** [info] config loaded"));
        m_server->send(QStringLiteral(":irc.fake.test NOTICE yo :[error] module failed"));
        // The notices have no end marker here, so the dialog is polled for while they arrive over
        // the socket.
        QTRY_VERIFY(m_window->findChild<IrcOpResultsDialog *>());
        auto *dialog = m_window->findChild<IrcOpResultsDialog *>();
        QCOMPARE(dialog->title(), QStringLiteral("Recarga de Configuración"));
        // All three notices are kept, the error among them.
        QCOMPARE(dialog->lines().size(), 3);
        QVERIFY(dialog->list()->height() <= IrcOpResultsDialog::maxListHeight);
        QVERIFY(saveWidgetPng(dialog, QStringLiteral("ircop_results.png")));

        m_irc->disconnectFromServer();
        QTRY_VERIFY(!m_irc->isConnected());
        // Account and staff answer are renewed after the disconnect, so that the menu opens and
        // the refusal comes from the missing connection.
        m_irc->setAccountName(QStringLiteral("yo"));
        setStaff(true);
        IrcOpMenuSheet *offline = openIrcOpMenu(*m_container, m_window.get());
        QVERIFY(offline);
        offline->trigger(QStringLiteral("MOTD"));
        QCOMPARE(snackText(), notConnectedText);
        // A callback left here would wait for a reply to a request that was not sent.
        QCOMPARE(m_irc->operatorResultsCallbackCount(), 0);
    }

    void menuStaffGate()
    {
        // Leaves isStaff true but removes the time of the check. An answer without a time does not
        // open the menu.
        setStaff(false);
        QVERIFY(!openIrcOpMenu(*m_container, m_window.get()));
        QCOMPARE(snackText(), QStringLiteral("No tienes permiso para usar herramientas de IRCop"));
        // The login dialog has the same gate and returns null as well.
        QVERIFY(!showIrcOpLoginDialog(*m_container, m_window.get(), QStringLiteral("yo")));
        // Once the background check has answered, a later tap opens it.
        setStaff(true);
        QVERIFY(openIrcOpMenu(*m_container, m_window.get()));
    }

    void webPanelAddress_data()
    {
        QTest::addColumn<bool>("canOpen");
        QTest::newRow("opened") << true;
        QTest::newRow("cannot open") << false;
    }
    void webPanelAddress()
    {
        QFETCH(bool, canOpen);
        QList<QUrl> asked;
        // Replaces the opener, so the test sees the address and chooses whether opening succeeds.
        urlOpenerProvider(*m_container).open = [&](const QUrl &url) {
            asked.append(url);
            return canOpen;
        };
        QPointer<IrcOpMenuSheet> sheet = openIrcOpMenu(*m_container, m_window.get());
        sheet->trigger(QStringLiteral("Abrir panel UnrealIRCd"));
        QTRY_VERIFY(!sheet);
        QCOMPARE(asked.size(), 1);
        // Compared fully encoded, because the redirect path must keep its slashes as %2F inside
        // the query.
        QCOMPARE(asked.first().toString(QUrl::FullyEncoded),
                 QStringLiteral("https://panel.ejemplo.net/unrealircd-webpanel/login/"
                                "?timeout=1&redirect=%2Funrealircd-webpanel%2Fusers%2Fdetails.php"));
        // The sheet closes and no message appears, whether or not the address could be opened.
        QCOMPARE(snackText(), QString());
    }

    // ---- results dialog

    void resultsDialogContents()
    {
        auto *empty = showIrcOpResultsDialog(m_window.get(), theme(), QStringLiteral("Hora del Servidor"), {});
        QVERIFY(empty->findChild<QLabel *>(QStringLiteral("noResults")));
        // Without lines there is no list widget at all, only the label, so callers must expect a
        // null list.
        QVERIFY(!empty->list());
        QCOMPARE(empty->findChild<QPushButton *>(QStringLiteral("resultsClose"))->text().contains(u"Cerrar"), true);
        QStringList many;
        for (int i = 0; i < 200; ++i)
            many.append(QStringLiteral("216 fila %1").arg(i));
        auto *full = showIrcOpResultsDialog(m_window.get(), theme(), QStringLiteral("Estadísticas del Servidor"), many);
        QCOMPARE(full->list()->model()->rowCount(), 200);
        // 200 rows need more room than the limit allows, so the height is exactly the maximum and
        // the rest scrolls.
        QCOMPARE(full->list()->height(), IrcOpResultsDialog::maxListHeight);
    }

    void closedScreenOpensNothing()
    {
        const int baseline = m_irc->operatorResultsCallbackCount();
        // Stands for a screen that is closed between the request and its answer.
        auto screen = std::make_unique<QWidget>(m_window.get());
        m_irc->requestLinks();
        // The request goes out first; this call then waits for its lines on behalf of the given
        // screen.
        QVERIFY(showIrcOpResultsWhenReady(*m_container, screen.get(), QStringLiteral("Lista de Servidores")));
        screen.reset();
        m_server->send(QStringLiteral(":irc.fake.test 364 yo irc.b.test irc.a.test :1 B"));
        m_server->send(QStringLiteral(":irc.fake.test 365 yo * :End of /LINKS list."));
        // The count back at the baseline shows that no callback stays behind for the destroyed
        // screen.
        QTRY_COMPARE(m_irc->operatorResultsCallbackCount(), baseline);
        // Gives a dialog opened late from the event loop time to appear before its absence is
        // checked.
        QTest::qWait(50);
        QVERIFY(!m_window->findChild<IrcOpResultsDialog *>());
    }

    // ---- panel

    void panelGate_data()
    {
        QTest::addColumn<bool>("fresh");
        QTest::newRow("stale answer closes") << false;
        QTest::newRow("fresh answer stays") << true;
    }
    void panelGate()
    {
        QFETCH(bool, fresh);
        // The stale case is one millisecond older than freshMs, the fresh case has age zero.
        staffCache().checkedAt = m_clock->monotonicMs() - (fresh ? 0 : StaffCheckCache::freshMs + 1);
        QPointer<OperatorPanel> panel = openOperatorPanel(*m_container, m_window.get());
        // With a stale answer the panel first shows a restricted view and then closes by itself,
        // so it exists for a moment.
        QCOMPARE(panel->isRestrictedView(), !fresh);
        if (!fresh) {
            QTRY_VERIFY(!panel);
            return;
        }
        QTest::qWait(50);
        QVERIFY(panel && panel->isVisible());
        QCOMPARE(panel->findChild<QLabel *>(QStringLiteral("panelTitle"))->text(), QStringLiteral("Administración Staff"));
    }

    void panelSearch()
    {
        OperatorPanel *panel = openedPanel();
        panel->searchField()->setText(QStringLiteral(" pepe "));
        panel->lookupUser();
        QVERIFY(panel->isLoading());
        // The typed blanks are trimmed before the nick is put on the line.
        QCOMPARE(m_server->expectLine(QStringLiteral("WHOIS")), QStringLiteral("WHOIS pepe"));
        // The time-out is 5000 ms of virtual time: still loading at 4999, given up one millisecond
        // later.
        m_clock->advance(4999);
        QVERIFY(panel->isLoading());
        m_clock->advance(1);
        QVERIFY(!panel->isLoading());
        QCOMPARE(panel->error().value_or(QString()), QStringLiteral("Tiempo de espera agotado para pepe"));
        // A reply after the time-out changes nothing.
        sendWhois(QStringLiteral("pepe"), QStringLiteral("pepeuser"));
        // The reply crosses a real socket, so real time must pass. Advancing the virtual clock
        // would not deliver it.
        QTest::qWait(150);
        QVERIFY(!panel->selectedUser());

        panel->lookupUser();
        QVERIFY(panel->hasWhoisListener());
        // The reply spells the nick with a capital while the search used pepe; matching must
        // ignore case.
        sendWhois(QStringLiteral("Pepe"), QStringLiteral("pepeuser"));
        QTRY_VERIFY(panel->selectedUser());
        QVERIFY(!panel->error());
        QStringList labels;
        for (const auto &[label, value] : panel->userCardRows())
            labels.append(label + u'=' + value);
        // The sign-on time is formatted by the same function, so the expectation holds in any time
        // zone.
        QCOMPARE(labels, (QStringList{"Usuario@Host=pepeuser@host.ejemplo.net", "Nombre real=Pepe Real", "Servidor=irc.fake.test",
                                      "Info servidor=Servidor de pruebas", "Canales=#ayuda, @#canal",
                                      QStringLiteral("Conectado desde=") + formatPanelDateTime(QDateTime::fromSecsSinceEpoch(1767225600))}));
        messageDisplayProvider(*m_container).setShowInactiveTime(true);
        // The reply gives 3660 idle seconds, which is 1h 1m. The row appears without a new lookup,
        // and goes again when the setting is turned off.
        QCOMPARE(panel->userCardRows().last(), (std::pair<QString, QString>("Inactivo", "1h 1m")));
        QDialog *line = panel->showLineDialog(QStringLiteral("GLINE"));
        // With a user selected, the mask is built from the user and host in the record, not from
        // the search text.
        QCOMPARE(line->findChild<QLineEdit *>(QStringLiteral("lineMask"))->text(), QStringLiteral("pepeuser@host.ejemplo.net"));
        QCOMPARE(line->findChild<QLineEdit *>(QStringLiteral("lineDuration"))->text(), QStringLiteral("30d"));
        line->reject();
        QVERIFY(saveWidgetPng(panel, QStringLiteral("ircop_panel.png")));
        messageDisplayProvider(*m_container).setShowInactiveTime(false);
        QVERIFY(panel->userCardRows().last().first != u"Inactivo");

        // A nick the server does not know: its record holds only the nick, and each missing part of the mask is "*".
        panel->searchField()->setText(QStringLiteral("nadie"));
        panel->lookupUser();
        m_server->send(QStringLiteral(":irc.fake.test 401 yo nadie :No such nick"));
        m_server->send(QStringLiteral(":irc.fake.test 318 yo nadie :End of /WHOIS list."));
        // The nick is checked too, because the record of the previous lookup would also make
        // selectedUser() true.
        QTRY_VERIFY(panel->selectedUser() && panel->selectedUser()->nick == u"nadie");
        // The card shows ? for unknown parts, while the mask uses * because it has to be a valid
        // pattern for the server.
        QCOMPARE(panel->userCardRows().first().second, QStringLiteral("?@?"));
        QDialog *unknown = panel->showLineDialog(QStringLiteral("ZLINE"));
        QCOMPARE(unknown->findChild<QLineEdit *>(QStringLiteral("lineMask"))->text(), QStringLiteral("*@*"));
    }

    void panelDialogsAndHistory()
    {
        OperatorPanel *panel = openedPanel();
        // No lookup follows, so the dialog takes the search text itself as the mask.
        panel->searchField()->setText(QStringLiteral("*@10.0.0.1"));
        QVERIFY(!panel->historyButton());
        QDialog *line = panel->showLineDialog(QStringLiteral("GLINE"));
        QCOMPARE(line->findChild<QLineEdit *>(QStringLiteral("lineMask"))->text(), QStringLiteral("*@10.0.0.1"));
        auto *execute = line->findChild<QPushButton *>(QStringLiteral("dialogExecute"));
        QCOMPARE(execute->text(), QStringLiteral("Ejecutar GLINE"));
        // Refused without a reason, unlike the command form, where a GLINE may go without one.
        execute->click();   // no reason yet
        QVERIFY(line->isVisible());
        line->findChild<QPlainTextEdit *>(QStringLiteral("lineReason"))->setPlainText(QStringLiteral("spam"));
        line->findChild<QLineEdit *>(QStringLiteral("lineMask"))->setText(QStringLiteral("*@* 0"));
        execute->click();
        QVERIFY(line->isVisible());
        QCOMPARE(lastSnackText(), QStringLiteral("«Usuario@Host» no puede contener espacios."));
        line->findChild<QLineEdit *>(QStringLiteral("lineMask"))->setText(QStringLiteral("*@10.0.0.1"));
        execute->click();
        // The first operator line the server sees is the corrected one, so neither refused click
        // sent anything.
        QCOMPARE(m_server->expectLine(kOperatorLine), QStringLiteral("GLINE *@10.0.0.1 30d :spam"));
        // The button did not exist before; the first executed action brings it up.
        QVERIFY(panel->historyButton());

        QDialog *kill = panel->showKillDialog();
        kill->findChild<QLineEdit *>(QStringLiteral("killNick"))->setText(QStringLiteral("pepe"));
        auto *run = kill->findChild<QPushButton *>(QStringLiteral("dialogExecute"));
        run->click();   // the required reason is required
        QVERIFY(kill->isVisible());
        QVERIFY(m_server->noLineMatching(QRegularExpression(QStringLiteral("^KILL")), 200));
        kill->findChild<QPlainTextEdit *>(QStringLiteral("killReason"))->setPlainText(QStringLiteral("flood\nrepetido"));
        run->click();
        // The reason's line break becomes a blank, as in the command forms.
        QCOMPARE(m_server->expectLine(kOperatorLine), QStringLiteral("KILL pepe :flood repetido"));
        // Two entries for two executed actions: refused clicks are not recorded. The newest comes
        // first, so KILL precedes the GLINE.
        QCOMPARE(panel->history().size(), 2);
        QCOMPARE(panel->history().first().action, QStringLiteral("KILL"));
        QCOMPARE(panel->history().last().target, QStringLiteral("*@10.0.0.1"));
        QDialog *history = panel->showActionHistory();
        const auto titles = history->findChildren<QLabel *>(QStringLiteral("historyTitle"));
        QCOMPARE(titles.first()->text(), QStringLiteral("KILL pepe"));

        panel->runQuickAction(QStringLiteral("LUSERS"));
        QCOMPARE(m_server->expectLine(kOperatorLine), QStringLiteral("LUSERS"));
        QCOMPARE(lastSnackText(), QStringLiteral("Solicitando estadísticas..."));
    }

    void panelFormats_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("shown");
        QTest::newRow("59") << 59 << "59s";
        QTest::newRow("60") << 60 << "1m 0s";
        QTest::newRow("61") << 61 << "1m 1s";
        QTest::newRow("3600") << 3600 << "1h 0m";
        // From an hour upwards the seconds are dropped: 3660 gives 1h 1m, while 61 still gives 1m
        // 1s.
        QTest::newRow("3660") << 3660 << "1h 1m";
    }
    void panelFormats()
    {
        QFETCH(int, seconds);
        QFETCH(QString, shown);
        QCOMPARE(formatIdleTime(seconds), shown);
        QCOMPARE(formatPanelDateTime(QDateTime(QDate(2026, 3, 5), QTime(7, 4))), QStringLiteral("05/03/2026 07:04"));
        QCOMPARE(actionColorFor(QStringLiteral("KLINE")), Argb(0xFFFF9800));
        // An unknown action falls back to a general icon.
        QCOMPARE(actionIconFor(QStringLiteral("otra")), QStringLiteral("gavel"));
    }

    // ---- login

    void loginDialog()
    {
        IrcOpLoginDialog *dialog = showIrcOpLoginDialog(*m_container, m_window.get(), QStringLiteral("yo"));
        QVERIFY(dialog);
        QVERIFY(!dialog->showsAlreadyOperator());
        QCOMPARE(dialog->nickField()->text(), QStringLiteral("yo"));
        QCOMPARE(dialog->passwordField()->echoMode(), QLineEdit::Password);
        dialog->passwordField()->setText(QStringLiteral("   "));
        // A password of blanks alone counts as missing.
        QVERIFY(!dialog->confirm());
        QCOMPARE(snackText(), QStringLiteral("Por favor ingresa un nick y contraseña válidos"));
        // Fetched before confirm(), so the test can see that the field was emptied when the line
        // went out.
        QLineEdit *password = dialog->passwordField();
        password->setText(QStringLiteral(" s3creto "));
        dialog->nickField()->setText(QStringLiteral(" jefe "));
        QVERIFY(dialog->confirm());
        QVERIFY(password->text().isEmpty());
        // Both values are trimmed. An inner blank would shift the parameters of OPER.
        QCOMPARE(m_server->expectLine(kOperatorLine), QStringLiteral("OPER jefe s3creto"));
        QCOMPARE(lastSnackText(), QStringLiteral("Intentando autenticarse como operador IRC..."));

        // Empties the queue, so the bar read next can only come from the success handler.
        clearSnacks();
        onIrcOpLoginSucceeded(m_window.get());
        SnackBar *bar = OverlayHost::find(m_window.get())->currentSnackBar();
        QCOMPARE(bar->text(), QStringLiteral("Te has identificado como operador IRC exitosamente"));
        QCOMPARE(bar->durationMs(), 5000);
        // A login may succeed after its window has gone, so a null window has to be accepted.
        onIrcOpLoginSucceeded(nullptr);

        m_server->send(QStringLiteral(":irc.fake.test 381 yo :You are now an IRC operator"));
        QTRY_VERIFY(m_irc->isIrcOperator());
        IrcOpLoginDialog *again = showIrcOpLoginDialog(*m_container, m_window.get(), QStringLiteral("yo"));
        // A dialog opened after the grant shows the notice that the user is already an operator.
        QVERIFY(again->showsAlreadyOperator());
        QVERIFY(again->findChild<QFrame *>(QStringLiteral("alreadyOperatorBox")));
    }

    void profileRowsCloseTheSheetFirst()
    {
        int closed = 0;
        // The callback stands for closing the profile sheet. It must run exactly once for each
        // call, and the requested widget must still open on the window.
        openIrcOpMenuFromProfile(*m_container, m_window.get(), [&] { ++closed; });
        QCOMPARE(closed, 1);
        QVERIFY(m_window->findChild<IrcOpMenuSheet *>());
        openIrcOpLoginFromProfile(*m_container, m_window.get(), QStringLiteral("yo"), [&] { ++closed; });
        QCOMPARE(closed, 2);
        QVERIFY(m_window->findChild<IrcOpLoginDialog *>());
    }

private:
    AppTheme theme() const { return builtInThemes().first(); }
    StaffCheckCache &staffCache() { return staffCheckCacheInstance(*m_container); }
    // Fills the staff cache for yo. The flag chooses only whether the answer has a time; isStaff
    // is true either way, so false means a check without a usable answer, not a refusal.
    void setStaff(bool fresh)
    {
        StaffCheckCache &cache = staffCache();
        cache.nick = QStringLiteral("yo");
        cache.isStaff = true;
        if (fresh)
            cache.checkedAt = m_clock->monotonicMs();
        else
            cache.checkedAt.reset();
    }
    // Needs a fresh staff answer, or the panel would close during the short wait that lets it lay
    // out.
    OperatorPanel *openedPanel()
    {
        OperatorPanel *panel = openOperatorPanel(*m_container, m_window.get());
        panel->resize(m_window->size());
        QTest::qWait(20);
        return panel;
    }
    // Plays a whole WHOIS reply. 318 ends it, and must come last so that the record is complete;
    // an empty user is sent as *.
    void sendWhois(const QString &nick, const QString &user)
    {
        const QString s = QStringLiteral(":irc.fake.test ");
        m_server->send(s + QStringLiteral("311 yo ") + nick + u' ' + (user.isEmpty() ? QStringLiteral("*") : user)
                       + QStringLiteral(" host.ejemplo.net * :Pepe Real"));
        m_server->send(s + QStringLiteral("312 yo ") + nick + QStringLiteral(" irc.fake.test :Servidor de pruebas"));
        // The two numbers are idle seconds and the sign-on time in Unix seconds, here the start of
        // 2026 in UTC.
        m_server->send(s + QStringLiteral("317 yo ") + nick + QStringLiteral(" 3660 1767225600 :seconds idle, signon time"));
        m_server->send(s + QStringLiteral("319 yo ") + nick + QStringLiteral(" :#ayuda @#canal"));
        m_server->send(s + QStringLiteral("318 yo ") + nick + QStringLiteral(" :End of /WHOIS list."));
    }
    void clearSnacks()
    {
        // Checks the current bar as well as the queue, since hiding one bar may bring the next on
        // screen.
        if (OverlayHost *host = OverlayHost::find(m_window.get()))
            while (host->currentSnackBar() || host->queuedSnackBars() > 0)
                host->hideCurrentSnackBar();
    }
    QString snackText()
    {
        OverlayHost *host = OverlayHost::find(m_window.get());
        SnackBar *bar = host ? host->currentSnackBar() : nullptr;
        return bar ? bar->text() : QString();
    }
    // The newest snack bar: earlier ones are dismissed.
    QString lastSnackText()
    {
        // Dismisses bars until the queue is empty, then reads the one that is left. Use
        // snackText() where the first message matters.
        OverlayHost *host = OverlayHost::find(m_window.get());
        while (host && host->queuedSnackBars() > 0)
            host->hideCurrentSnackBar();
        return snackText();
    }

    TestEnv m_env;
    bool m_tls = true;
    std::unique_ptr<AppContainer> m_container;
    std::unique_ptr<FakeIrcServer> m_server;
    // Borrowed from the container, like the service below: neither may be used after cleanup()
    // resets it.
    VirtualClock *m_clock = nullptr;
    IRCService *m_irc = nullptr;
    std::unique_ptr<QWidget> m_window;
};

QTEST_MAIN(TestIrcOpWidgets)
#include "test_ircop_widgets.moc"
