// On the local test network: the IRC-operator login over TLS and plain text,
// and the operator commands between our opered session and a second client.

#include "moderation/IrcOpForms.h"
#include "moderation/IrcOpLogin.h"
#include "moderation/IrcOpMenu.h"
#include "moderation/OperatorResults.h"
#include "moderation/StaffCheckCache.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/ui/OverlayHost.h"
#include "irc/IRCService.h"

#include "SpinWait.h"
#include "TestNetCase.h"

#include <QCoroTask>
#include <QDirIterator>
#include <QLineEdit>
#include <QTest>

using namespace moderation;

// Runs the operator tools against a real IRC server. Each test calls start() for a registered
// session with a staff answer and a window, then drives dialogs, forms and menu as a user would.
// Results are seen from outside where possible: by the target client, by a second operator, in the
// log or in the files written. The suffix in nicks and channels keeps them apart from other names
// on the network.
class TestIrcOpIntegration : public TestNetCase
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        // The window goes first: its overlay host was given the container's clock, and its dialogs
        // were opened with the container. The service is disconnected while the container still
        // exists.
        m_window.reset();
        if (m_container)
            ircServiceProvider(*m_container).disconnectFromServer();
        m_container.reset();
    }

    void loginOverTlsAndNoPasswordLeft()
    {
        QVERIFY(start(true, QStringLiteral("op") + m_suffix));
        IRCService &irc = ircServiceProvider(*m_container);
        QStringList debugView;
        // Bound to this function's life: the disconnect in cleanup() still logs lines.
        QObject viewScope;
        connect(&irc, &IRCService::connectionLog, &viewScope, [&](const QString &l) { debugView.append(l); });
        // The window is the context object, so the connection ends with it and the lambda cannot
        // run on a destroyed window.
        connect(&irc, &IRCService::operatorGranted, m_window.get(), [this] { onIrcOpLoginSucceeded(m_window.get()); });

        // A wrong password: an ordinary 491, no confirmation.
        const QString wrong = QStringLiteral("mala-") + m_suffix;
        IrcOpLoginDialog *first = showIrcOpLoginDialog(*m_container, m_window.get(), m_net.operName);
        first->passwordField()->setText(wrong);
        // A true result means only that the line could be sent. Whether the server accepts the
        // password is known later.
        QVERIFY(first->confirm());
        // The line went out, masked in the log; the server's 491 takes the ordinary path.
        QVERIFY(spinUntil([&] { return m_env.countLog(QStringLiteral("OPER ") + m_net.operName + QStringLiteral(" ****")) > 0; }, 4000));
        // Leaves two seconds for the server's refusal to arrive. The checks below are negative, so
        // without the wait they could pass before any answer was handled.
        QTest::qWait(2000);
        QVERIFY(!irc.isIrcOperator());
        QVERIFY(!anySnack(QStringLiteral("Te has identificado como operador IRC exitosamente")));

        IrcOpLoginDialog *second = showIrcOpLoginDialog(*m_container, m_window.get(), m_net.operName);
        second->passwordField()->setText(m_net.operPass);
        QVERIFY(second->confirm());
        QVERIFY(spinUntil([&] { return irc.isIrcOperator(); }, 8000));
        // The flag and the message are polled apart, because the snack bar is shown by the signal
        // handler connected above.
        QVERIFY(spinUntil([&] { return anySnack(QStringLiteral("Te has identificado como operador IRC exitosamente")); }, 3000));

        // Opened after the grant, so the sheet shows the authenticated subtitle and no warning.
        IrcOpMenuSheet *menu = openIrcOpMenu(*m_container, m_window.get());
        QCOMPARE(menu->subtitle(), QStringLiteral("Comandos de operador IRC (UnrealIRCd)"));
        QVERIFY(!menu->hasWarning());
        menu->closeSheet();

        // Neither password is in the log, the debug view or any file the session wrote.
        for (const QString &secret : {wrong, m_net.operPass}) {
            for (const QString &l : m_env.logLines())
                QVERIFY2(!l.contains(secret), qPrintable(l));
            for (const QString &l : std::as_const(debugView))
                QVERIFY2(!l.contains(secret), qPrintable(l));
        }
        // Walks the test directory with its subfolders, which covers settings, logs and whatever
        // else the session saved there.
        QDirIterator files(m_env.dir(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile f(files.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            // Compares raw bytes, so the check does not depend on the file's format.
            QVERIFY2(!bytes.contains(wrong.toUtf8()) && !bytes.contains(m_net.operPass.toUtf8()), qPrintable(f.fileName()));
        }
    }

    void plainLinkSendsNoOper()
    {
        QVERIFY(start(false, QStringLiteral("pl") + m_suffix));
        IRCService &irc = ircServiceProvider(*m_container);
        IrcOpLoginDialog *dialog = showIrcOpLoginDialog(*m_container, m_window.get(), m_net.operName);
        dialog->passwordField()->setText(m_net.operPass);
        QVERIFY(!dialog->confirm());
        QCOMPARE(lastSnack(), tlsOnlyText);
        // The dialog has already refused; calling the service directly shows that it refuses too,
        // and does not rely on the dialog.
        QVERIFY(!irc.sendOper(m_net.operName, m_net.operPass));
        QTest::qWait(1000);
        QVERIFY(!irc.isIrcOperator());
        // A sent OPER line leaves a masked log entry, as the TLS test shows, so a count of zero
        // means none went out. start() cleared the log beforehand.
        QCOMPARE(m_env.countLog(QStringLiteral("OPER ")), 0);
    }

    void operatorCommandsOnASecondClient()
    {
        QVERIFY(start(true, QStringLiteral("oc") + m_suffix));
        IRCService &irc = ircServiceProvider(*m_container);
        QVERIFY(irc.sendOper(m_net.operName, m_net.operPass));
        QVERIFY(spinUntil([&] { return irc.isIrcOperator(); }, 8000));
        const QString pepe = QStringLiteral("pepe") + m_suffix;
        const QString channel = QStringLiteral("Ayuda") + m_suffix;
        // The peer is the target of the commands: it sees the forced join and, at the end, the
        // disconnection.
        RawIrcClient peer;
        QVERIFY(peer.connect(m_net.host, m_net.tlsPort, true, m_net.caFile));
        QVERIFY(peer.registerAs(pepe));
        // The checker is an operator on its own connection. It reads the ban lists from the
        // server, so the result does not depend on what our session believes.
        RawIrcClient checker;
        QVERIFY(checker.connect(m_net.host, m_net.tlsPort, true, m_net.caFile));
        QVERIFY(checker.registerAs(QStringLiteral("chk") + m_suffix));
        checker.send(QStringLiteral("OPER ") + m_net.operName + u' ' + m_net.operPass);
        QVERIFY(!checker.waitFor(QRegularExpression(QStringLiteral(" 381 "))).isEmpty());

        // The channel is typed with outer blanks, a capital and no prefix. The form has to trim
        // it, add # and lower the case before sending.
        QVERIFY(confirmForm(QStringLiteral("SAJOIN"), {pepe, u' ' + channel + u' '}));
        // The server may or may not put a colon before the channel, hence the optional one in the
        // pattern.
        QVERIFY(!peer.waitFor(anyCase(QStringLiteral("JOIN :?#") + channel.toLower())).isEmpty());

        QVERIFY(confirmForm(QStringLiteral("SAPART"), {pepe, u' ' + channel + u' '}));
        // SAPART goes as a message to the operator service, so its text is kept in the
        // conversation filed under this key.
        const QString service = IRCService::conversationKey(QStringLiteral("OperServ"));
        QVERIFY(spinUntil([&] {
            const IrcChannel *c = irc.channel(service);
            return c && !c->messages.isEmpty();
        }));
        // The first message is our own command, with the channel already normalised.
        QCOMPARE(irc.channel(service)->messages.first().message, QStringLiteral("SAPART ") + pepe + QStringLiteral(" #") + channel.toLower());
        // The service's notice comes back into that conversation.
        QVERIFY(spinUntil([&] {
            // Looks through all messages, as the first is ours and the reply's position is not
            // fixed.
            for (const ChatMessage &m : irc.channel(service)->messages)
                if (m.nick.compare(QStringLiteral("OperServ"), Qt::CaseInsensitive) == 0)
                    return true;
            return false;
        }, 8000));

        // One case: the form's command and field values, then the STATS letter and the mask its
        // list must show.
        struct Ban {
            QString command;
            QStringList values;
            QString stats;
            QString mask;
        };
        const QList<Ban> bans{
            {QStringLiteral("GLINE"), {QStringLiteral("*@10.0.0.0/8"), QStringLiteral("1h"), QStringLiteral("abuso")}, QStringLiteral("g"), QStringLiteral("*@10.0.0.0/8")},
            {QStringLiteral("KLINE"), {QStringLiteral("*@10.9.9.8"), QStringLiteral("1h"), QStringLiteral("x")}, QStringLiteral("k"), QStringLiteral("*@10.9.9.8")},
            {QStringLiteral("ZLINE"), {QStringLiteral("10.9.9.9"), QStringLiteral("1h"), QStringLiteral("x")}, QStringLiteral("Z"), QStringLiteral("10.9.9.9")},
            {QStringLiteral("SHUN"), {QStringLiteral("*@10.9.9.7"), QStringLiteral("1h"), QStringLiteral("x")}, QStringLiteral("H"), QStringLiteral("*@10.9.9.7")},
        };
        for (const Ban &ban : bans) {
            QVERIFY(confirmForm(ban.command, ban.values));
            // Our lines pass the send throttle: ask until the list holds the mask.
            bool listed = false;
            // Each round waits 500 ms and then up to 1500 ms for a reply, so four rounds give the
            // ban about eight seconds to appear.
            for (int i = 0; i < 4 && !listed; ++i) {
                QTest::qWait(500);
                checker.send(QStringLiteral("STATS ") + ban.stats);
                // The mask is escaped because * and . are regex operators. The blank after it
                // stops a longer mask with the same beginning from matching.
                listed = !checker.waitFor(QRegularExpression(QStringLiteral(" 210 .* ") + ban.stats + u' '
                                                             + QRegularExpression::escape(ban.mask) + u' '), 1500).isEmpty();
            }
            QVERIFY2(listed, qPrintable(ban.command));
            irc.sendRaw(ban.command + u' ' + ban.mask);   // leaves the network as it was
        }

        for (const auto &[entry, title, expected] :
             {std::tuple{"MOTD", "Mensaje del Día", "Loopback only"}, std::tuple{"TIME", "Hora del Servidor", "irc.test.local"},
              std::tuple{"LUSERS", "Estadísticas de Usuarios", "users"}, std::tuple{"LINKS", "Lista de Servidores", "irc.test.local"},
              std::tuple{"REHASH", "Recarga de Configuración", "rehashed"}}) {
            // Each entry opens its dialog only once the server's answer has been collected, so the
            // loop below waits for a title and not for the click.
            openIrcOpMenu(*m_container, m_window.get())->trigger(QString::fromUtf8(entry));
            IrcOpResultsDialog *dialog = nullptr;
            // The lambda stores the dialog it finds, so the pointer is set when the wait succeeds.
            QVERIFY2(spinUntil([&] { return (dialog = resultsTitled(QString::fromUtf8(title))) != nullptr; }, 8000), entry);
            QVERIFY2(dialog->lines().join(u'\n').contains(QString::fromUtf8(expected), Qt::CaseInsensitive),
                     qPrintable(dialog->lines().join(u'\n')));
            // Closed before the next round, as resultsTitled() skips dialogs that are not visible.
            dialog->close();
        }

        // The empty third value leaves the hidden field blank. The server name is unknown on the
        // network, so the answer is a refusal that has to name it.
        QVERIFY(confirmForm(QStringLiteral("CONNECT"), {QStringLiteral("irc.nope.test"), QStringLiteral("7000"), QString()}));
        IrcOpResultsDialog *refusal = nullptr;
        QVERIFY(spinUntil([&] { return (refusal = resultsTitled(QStringLiteral("Conexión de Servidor"))) != nullptr; }, 8000));
        QVERIFY2(refusal->lines().join(u' ').contains(QStringLiteral("irc.nope.test")), qPrintable(refusal->lines().join(u'\n')));

        // KILL comes last because it ends the peer's connection, and the earlier commands need
        // that client.
        QVERIFY(confirmForm(QStringLiteral("KILL"), {pepe, QStringLiteral("spam")}));
        QVERIFY(peer.waitForDisconnected(8000));
    }

private:
    // Builds the container, registers and logs in to an account, connects, fills the staff cache
    // and shows the window. Returns false at the first step that fails; cleanup() then copes with
    // a window or service that was never made.
    bool start(bool tls, const QString &nick)
    {
        m_env.clearLog();
        m_container = std::make_unique<AppContainer>();
        m_container->set<Config>("config", std::make_unique<Config>(m_net.sessionConfig()));
        m_container->set<Clock>("clock", std::make_unique<SystemClock>());
        IRCService &irc = ircServiceProvider(*m_container);
        irc.channelRegistry().markClosed(QStringLiteral("#parlavox"));
        // Staff is asked about an identified account: log in with one.
        const QString password = QStringLiteral("clave-") + m_suffix;
        // registerAccount() returns a text that is empty on success, so anything else stops the
        // start.
        if (!m_net.registerAccount(nick, password).isEmpty())
            return false;
        // Set before connecting, since SASL runs during registration.
        irc.setSaslPassword(password);
        if (!QCoro::waitFor(irc.connect(m_net.host, nick, tls ? m_net.tlsPort : m_net.plainPort, tls)).ok)
            return false;
        // Registration alone is not enough: the account name must have arrived as well, because
        // the staff answer belongs to an account.
        if (!spinUntil([&] { return irc.isRegistered() && irc.accountName(); }))
            return false;
        // The staff check answered yes for this account.
        StaffCheckCache &cache = staffCheckCacheInstance(*m_container);
        cache.nick = nick;
        cache.isStaff = true;
        // Uses the monotonic time of the container's clock, so the answer counts as just given.
        cache.checkedAt = clockProvider(*m_container).monotonicMs();
        m_window = std::make_unique<QWidget>();
        m_window->resize(720, 900);
        m_window->show();
        // The window is passed as parent, so Qt deletes the overlay host with it. The snack bar
        // helpers find it through the window.
        new OverlayHost(m_window.get(), clockProvider(*m_container), m_window.get());
        return true;
    }
    // Opens a form, fills its fields in order and confirms it. Returns what confirm() says, which
    // is false when the form refuses the input or nothing can be sent.
    bool confirmForm(const QString &command, const QStringList &values)
    {
        IrcOpCommandForm *form = openIrcOpCommandForm(*m_container, m_window.get(), command);
        for (int i = 0; i < values.size(); ++i)
            form->setFieldText(i, values.at(i));
        return form->confirm();
    }
    // Finds a dialog by title among the window's children. Hidden ones are skipped, since a closed
    // dialog may still exist until Qt deletes it.
    IrcOpResultsDialog *resultsTitled(const QString &title) const
    {
        for (IrcOpResultsDialog *d : m_window->findChildren<IrcOpResultsDialog *>())
            if (d->title() == title && d->isVisible())
                return d;
        return nullptr;
    }
    // Looks only at the bar on screen, not at the queue, so a text that is waiting its turn is
    // found by polling.
    bool anySnack(const QString &text) const
    {
        OverlayHost *host = OverlayHost::find(m_window.get());
        SnackBar *bar = host ? host->currentSnackBar() : nullptr;
        return bar && bar->text() == text;
    }
    QString lastSnack() const
    {
        OverlayHost *host = OverlayHost::find(m_window.get());
        // Hides bars until none is queued, which leaves the newest on screen. Earlier texts are
        // lost, so read them first.
        while (host && host->queuedSnackBars() > 0)
            host->hideCurrentSnackBar();
        SnackBar *bar = host ? host->currentSnackBar() : nullptr;
        return bar ? bar->text() : QString();
    }

    std::unique_ptr<AppContainer> m_container;
    // Declared after the container, so it is destroyed before it even if cleanup() did not run.
    std::unique_ptr<QWidget> m_window;
};

QTEST_MAIN(TestIrcOpIntegration)
#include "test_ircop_integration.moc"
