// The moderation section, ban list, moderator menu and templates over a real
// socket to a scripted server.

#include "moderation/ModerationWidgets.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/ui/OverlayHost.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ChatScreenProviders.h"
#include "settings/ThemeNotifier.h"
#include "settings/ThemeToolkit.h"

#include "FakeIrcServer.h"
#include "FakeServerSession.h"
#include "TestEnv.h"
#include "WidgetSnapshot.h"

#include <QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using namespace moderation;

// Drives the moderation widgets against a scripted IRC server and checks both ends: the lines that
// reach the server and the snack bar texts, lists or dialogs that the user sees. The init step
// opens a session, joins #canal as operator and builds a window with an overlay host, and cleanup
// tears these down again after each test. Outgoing lines are read through a helper that moves the
// virtual clock while it waits, since sending may be throttled on that clock. The snapshot test
// saves pictures and compares no pixels.
class TestModerationWidgets : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // The start-up helper reports failure as text, so an empty string means that the container
        // and server are ready to use.
        const QString failure = startFakeServerSession(m_container, m_server, QStringLiteral("multi-prefix"));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The downcast relies on the session helper having put a VirtualClock behind the clock
        // provider. A static_cast does not check this at run time.
        m_clock = &static_cast<VirtualClock &>(clockProvider(*m_container));
        m_irc = &ircServiceProvider(*m_container);
        joinAs(QStringLiteral("@"));
        // The conversation is spelled #Canal while the server joined #canal. The expected lines
        // use the lower-case name, so these tests also cover finding the channel regardless of
        // case.
        currentConversationProvider(*m_container).setState(QStringLiteral("#Canal"));
        m_window = std::make_unique<QWidget>();
        m_window->resize(600, 800);
        m_window->show();
        // The window owns the host. It has to exist before a widget shows a snack, because
        // snackText and clearSnacks look it up from the window.
        new OverlayHost(m_window.get(), *m_clock, m_window.get());
        // Forgets what was sent during registration and join, so that a later expectation can only
        // match a line caused by the test itself.
        m_server->clearReceived();
    }
    void cleanup()
    {
        // The window goes first because its overlay host refers to the clock, which is reached
        // through the container. The container follows, and the server it talks to goes last.
        m_window.reset();
        m_irc = nullptr;
        m_container.reset();
        m_server.reset();
    }

    void sectionRowsSendTheirLines_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("snack");
        QTest::newRow("kick") << "kick" << "spam" << "KICK #canal target :spam" << "Expulsando target (razón: spam)...";
        // A reason of blanks counts as none: the KICK carries no trailing parameter and the snack
        // has no reason in brackets.
        QTest::newRow("kick blanks") << "kick" << "   " << "KICK #canal target" << "Expulsando target...";
        // MODE +b has no place for a reason, so "flood" appears in the snack and is absent from
        // the line sent.
        QTest::newRow("ban with reason") << "ban" << "flood" << "MODE #canal +b target" << "Baneando target (razón: flood)...";
        QTest::newRow("unban") << "unban" << "" << "MODE #canal -b target" << "Desbaneando target...";
        QTest::newRow("op") << "+o" << "" << "MODE #canal +o target" << "Dando op a target...";
        QTest::newRow("deop") << "-o" << "" << "MODE #canal -o target" << "Quitando op a target...";
        QTest::newRow("halfop") << "+h" << "" << "MODE #canal +h target" << "Dando halfop a target...";
        QTest::newRow("dehalfop") << "-h" << "" << "MODE #canal -h target" << "Quitando halfop a target...";
        QTest::newRow("voice") << "+v" << "" << "MODE #canal +v target" << "Dando voz a target...";
        QTest::newRow("devoice") << "-v" << "" << "MODE #canal -v target" << "Quitando voz a target...";
    }
    // Each data row clicks one entry of the section, found by its key. Kick and ban first ask for
    // a reason, so for those two the line is sent only after the dialog is confirmed, while the
    // other rows send on the click.
    void sectionRowsSendTheirLines()
    {
        QFETCH(QString, row);
        QFETCH(QString, reason);
        QFETCH(QString, line);
        QFETCH(QString, snack);
        bool closed = false;
        QWidget *section = buildModerationSection(*m_container, QStringLiteral("target"), m_window.get(),
                                                  [&] { closed = true; });
        QCOMPARE(section->objectName(), QStringLiteral("moderationSection"));
        clickRow(section, row);
        // The close callback has already run at this point, also for kick and ban, whose dialog is
        // still open. That dialog is therefore looked up under the window and not under the
        // section.
        QVERIFY(closed);
        if (row == u"kick" || row == u"ban") {
            auto *dialog = m_window->findChild<ModerationReasonDialog *>();
            QVERIFY(dialog);
            dialog->reasonField()->setText(reason);
            dialog->confirm();
        }
        QCOMPARE(expect(QRegularExpression(QStringLiteral("^(KICK|MODE) "))), line);
        // Guards the ban row: its reason must not leak to the server in any line, not just in the
        // MODE that was compared above.
        QVERIFY(m_server->noLineMatching(QRegularExpression(QStringLiteral("flood"))));
        QCOMPARE(snackText(), snack);
    }

    // Tries a section row and a ChanServ dialog while offline, then reconnects to the same server.
    // Refusing with a snack is only half of the rule; the action must not be queued for later
    // either.
    void notConnectedSendsNothing()
    {
        QWidget *section = buildModerationSection(*m_container, QStringLiteral("target"), m_window.get());
        m_irc->disconnectFromServer();
        // The disconnect is not assumed to be immediate. Clicking before the state has changed
        // would test the connected path.
        QTRY_VERIFY(!m_irc->isConnected());
        clickRow(section, QStringLiteral("+v"));
        QCOMPARE(snackText(), notConnectedText);
        ModeratorMenu menu(*m_container, QStringLiteral("#canal"), QStringLiteral("target"), m_window.get());
        auto *dialog = menu.showChanServDialog(QStringLiteral("ACCESS"));
        dialog->findChild<QPushButton *>(QStringLiteral("chanServSend"))->click();
        QCOMPARE(snackText(), notConnectedText);
        QVERIFY(QCoro::waitFor(m_irc->connect(QStringLiteral("127.0.0.1"), QStringLiteral("yo"), m_server->port(), true)).ok);
        QVERIFY(QCoro::waitFor(m_irc->waitForRegistration(5000)).ok);
        // Nothing was left behind to fire after the reconnect.
        QVERIFY(m_server->noLineMatching(QRegularExpression(QStringLiteral("ChanServ|\\+v")), 300));
    }

    // The right to moderate is looked up under the current nick. After yo becomes nuevo the
    // section must still be built, which fails if the operator prefix stays tied to the old name.
    void liveNickAndPrivateConversation()
    {
        QVERIFY(buildModerationSection(*m_container, QStringLiteral("target"), m_window.get())->objectName()
                == u"moderationSection");
        m_server->send(QStringLiteral(":yo!u@h NICK :nuevo"));
        QTRY_COMPARE(m_irc->currentNick(), QStringLiteral("nuevo"));
        QCOMPARE(buildModerationSection(*m_container, QStringLiteral("target"), m_window.get())->objectName(),
                 QStringLiteral("moderationSection"));
        currentConversationProvider(*m_container).setState(QStringLiteral("target"));
        // In a private conversation there is no channel to moderate, so the builder still returns
        // a widget, but one of size 0 by 0 that takes no room in its parent.
        QCOMPARE(buildModerationSection(*m_container, QStringLiteral("target"), m_window.get())->size(), QSize(0, 0));
    }

    void banList()
    {
        // Spam!*@* and spam!*@* differ only in case and count as one ban, with the later spelling
        // kept. Three 367 replies thus give two masks. The IPv6 mask checks that colons inside a
        // parameter do not cut it short.
        m_server->onLine(QRegularExpression(QStringLiteral("^MODE #canal \\+b$")),
                         QStringList{QStringLiteral(":irc.fake.test 367 yo #canal *!*@2001:db8::1 op!u@h 1741338300"),
                                     QStringLiteral(":irc.fake.test 367 yo #canal Spam!*@* op 1741338300"),
                                     QStringLiteral(":irc.fake.test 367 yo #canal spam!*@* other 1741338360"),
                                     QStringLiteral(":irc.fake.test 368 yo #canal :End of channel ban list")});
        BanListScreen *screen = openBanList(*m_container, m_window.get(), QStringLiteral("#Canal"));
        QCOMPARE(expect(QStringLiteral("MODE #canal")), QStringLiteral("MODE #canal +b"));
        QTRY_COMPARE(screen->shownMasks().size(), 2);
        QCOMPARE(screen->shownMasks().first(), QStringLiteral("*!*@2001:db8::1"));
        QCOMPARE(screen->shownMasks().last(), QStringLiteral("spam!*@*"));
        QCOMPARE(screen->countText(), QStringLiteral("2 ban(s)"));
        screen->unban(QStringLiteral("*!*@2001:db8::1"));
        QCOMPARE(expect(QStringLiteral("MODE #canal -b")), QStringLiteral("MODE #canal -b *!*@2001:db8::1"));
        // The snack is searched from the ban list screen, not from the main window.
        QCOMPARE(snackText(screen), QStringLiteral("Ban eliminado: *!*@2001:db8::1"));
        QTest::qWait(50);
        // The server never confirmed the removal, so the mask stays in the list. The screen shows
        // what the server reported and does not guess ahead.
        QCOMPARE(screen->shownMasks().size(), 2);
        // The add field: blank does nothing, a mask goes as typed.
        QVERIFY(!screen->addBan(QStringLiteral("   ")));
        QVERIFY(screen->addBan(QStringLiteral(" nick!*@host ")));
        // The blanks around the typed mask are trimmed. The space after +b in the pattern keeps a
        // bare list request, "MODE #canal +b", from matching.
        QCOMPARE(expect(QStringLiteral("MODE #canal +b ")), QStringLiteral("MODE #canal +b nick!*@host"));
        m_server->onLine(QRegularExpression(QStringLiteral("^MODE #canal \\+b$")),
                         QStringList{QStringLiteral(":irc.fake.test 368 yo #canal :End of channel ban list")});
        // The reply now holds the end marker alone. The list must drop from two masks to none, so
        // a refresh replaces the old entries instead of adding to them.
        screen->requestBanList();
        QTRY_COMPARE(screen->shownMasks().size(), 0);
        QCOMPARE(screen->countText(), QStringLiteral("0 ban(s)"));
        QVERIFY(screen->findChild<QLabel *>(QStringLiteral("noBans")));
    }

    // Who set a ban is the server's word: shown as written, never as markup.
    void banSetterStaysText()
    {
        // Time 0 yields no date, which leaves the details label with exactly "por" and the setter
        // and lets the loop below find it by its full text.
        m_server->onLine(QRegularExpression(QStringLiteral("^MODE #canal \\+b$")),
                         QStringList{QStringLiteral(":irc.fake.test 367 yo #canal *!*@x <b>op</b> 0"),
                                     QStringLiteral(":irc.fake.test 368 yo #canal :End of channel ban list")});
        BanListScreen *screen = openBanList(*m_container, m_window.get(), QStringLiteral("#Canal"));
        QTRY_COMPARE(screen->shownMasks().size(), 1);
        QLabel *details = nullptr;
        for (QLabel *label : screen->findChildren<QLabel *>())
            if (label->text() == u"por <b>op</b>")
                details = label;
        QVERIFY(details);
        // QLabel detects rich text by default, so tags in a setter's name would be rendered unless
        // the format is fixed to plain text.
        QCOMPARE(details->textFormat(), Qt::PlainText);
    }

    void banTimesWithoutDate_data()
    {
        QTest::addColumn<QString>("time");
        QTest::newRow("zero") << "0";
        QTest::newRow("negative") << "-5";
        QTest::newRow("text") << "ayer";
    }
    // A time that is zero, negative or not a number must leave the date out, giving "por op"
    // alone. The 367 reply comes without a request and is still stored in the channel's ban list.
    void banTimesWithoutDate()
    {
        QFETCH(QString, time);
        m_server->send(QStringLiteral(":irc.fake.test 367 yo #canal *!*@x op %1").arg(time));
        QTRY_VERIFY(!m_irc->channel(QStringLiteral("#canal"))->banList.isEmpty());
        QCOMPARE(formatBanDetails(m_irc->channel(QStringLiteral("#canal"))->banList.first()), QStringLiteral("por op"));
    }

    void menuActions()
    {
        ModeratorMenu menu(*m_container, QStringLiteral("#Canal"), QStringLiteral("xBot"), m_window.get());
        menu.onSelected(QStringLiteral("whois"));
        QCOMPARE(snackText(), QStringLiteral("Los bots no responden a WHOIS. No se realizará la consulta para xBot."));
        // The refusal happens on the client: the snack explains it and no WHOIS goes out.
        QVERIFY(m_server->noLineMatching(QRegularExpression(QStringLiteral("^WHOIS"))));

        ModeratorMenu owner(*m_container, QStringLiteral("#canal"), QStringLiteral("target"), m_window.get());
        auto *dialog = owner.showChanServDialog(QStringLiteral("ACCESS"));
        QVERIFY(dialog->findChild<QLineEdit *>()->text().isEmpty());
        dialog->findChild<QPushButton *>(QStringLiteral("chanServSend"))->click();
        // The field was left empty, so the command consists of the service word and the menu's
        // channel.
        QCOMPARE(expect(QStringLiteral("PRIVMSG ChanServ")), QStringLiteral("PRIVMSG ChanServ :ACCESS #canal"));

        owner.onSelected(QStringLiteral("ban"));
        QCOMPARE(expect(QStringLiteral("MODE #canal +b")), QStringLiteral("MODE #canal +b target"));
        auto *snack = m_window->findChild<QWidget *>(QStringLiteral("moderationActionSnack"));
        QVERIFY(snack);
        // The snack shown after a ban carries a button that opens the ban list for the menu's
        // channel.
        snack->findChild<QPushButton *>(QStringLiteral("snackAction"))->click();
        auto lists = m_window->findChildren<BanListScreen *>();
        QCOMPARE(lists.size(), 1);
        QCOMPARE(lists.first()->channel(), QStringLiteral("#canal"));

        // Snacks left from the ban would otherwise still be current, and snackText would read one
        // of them instead of the voice message.
        clearSnacks();
        owner.onSelected(QStringLiteral("voice"));
        QCOMPARE(expect(QStringLiteral("MODE #canal +v")), QStringLiteral("MODE #canal +v target"));
        QCOMPARE(snackText(), QStringLiteral("Voz dada a: target"));
    }

    void templateReplacesComposerText()
    {
        QString composer = QStringLiteral("texto previo");
        // Stands in for the chat screen's composer, so the test can see the text that a template
        // would put there.
        moderationSeamsProvider(*m_container).replaceComposerText = [&](QWidget *, const QString &t) { composer = t; };
        QDialog *dialog = openModerationTemplates(*m_container, m_window.get(), QStringLiteral("#canal"));
        const auto rows = dialog->findChildren<QPushButton *>(QStringLiteral("templateRow"));
        QCOMPARE(rows.size(), 4);
        rows.at(3)->click();
        // The chosen template replaces "texto previo" completely and has the channel name filled
        // in. Its symbol is written as UTF-8 bytes, hence fromUtf8.
        QCOMPARE(composer, QString::fromUtf8("\xE2\x9A\xA0\xEF\xB8\x8F Evitemos escribir en MAYÚSCULAS o hacer flood en "
                                             "#canal. Es molesto para el resto de usuarios."));
        // Choosing a template only fills the composer; sending is left to the user.
        QVERIFY(m_server->noLineMatching(QRegularExpression(QStringLiteral("^PRIVMSG"))));
    }

    void snapshots_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("Claro") << QStringLiteral("Claro");
        QTest::newRow("Oscuro") << QStringLiteral("Oscuro");
    }
    void snapshots()
    {
        QFETCH(QString, theme);
        for (const AppTheme &t : builtInThemes())
            if (t.name == theme)
                themeProvider(*m_container).setTheme(t);
        // Setting the provider's state changes the theme, and this call then applies it to the
        // toolkit before the widgets are built and drawn.
        applyToolkitTheme(toolkitThemeProvider(*m_container).state());
        const QString tag = theme.toLower();
        QWidget *section = buildModerationSection(*m_container, QStringLiteral("target"), m_window.get());
        section->resize(420, section->sizeHint().height());
        QVERIFY(saveWidgetPng(section, QStringLiteral("moderation/section_%1.png").arg(tag)));

        // The three entries cover a setter with a time, a setter alone and neither. No 368
        // follows, so the masks have to show up without waiting for the end of the list.
        m_server->onLine(QRegularExpression(QStringLiteral("^MODE #canal \\+b$")),
                         QStringList{QStringLiteral(":irc.fake.test 367 yo #canal *!*@2001:db8::1 op!u@h 1741338300"),
                                     QStringLiteral(":irc.fake.test 367 yo #canal troll!*@* op"),
                                     QStringLiteral(":irc.fake.test 367 yo #canal *!*@spam.example.net")});
        BanListScreen *screen = openBanList(*m_container, m_window.get(), QStringLiteral("#canal"));
        QTRY_COMPARE(screen->shownMasks().size(), 3);
        QVERIFY(saveWidgetPng(screen, QStringLiteral("moderation/banlist_%1.png").arg(tag)));
        screen->close();
        // The scripted reply matches #canal only, so a list for #otro stays empty and gives the
        // picture of that state.
        BanListScreen *empty = openBanList(*m_container, m_window.get(), QStringLiteral("#otro"));
        QVERIFY(empty->shownMasks().isEmpty());
        QVERIFY(saveWidgetPng(empty, QStringLiteral("moderation/banlist_empty_%1.png").arg(tag)));
        empty->close();

        for (const QString &prefix : {QStringLiteral("~"), QStringLiteral("%")}) {
            // Works on a copy of the channel record, which changes nothing until it is stored
            // back. The menu is built after that so that it sees the new prefix.
            IrcChannel record = m_irc->channels().value(QStringLiteral("#canal"), IrcChannel(QStringLiteral("#canal")));
            record.prefixes.insert(QStringLiteral("yo"), prefix);
            m_irc->channelRegistry().store(record);
            ModeratorMenu menu(*m_container, QStringLiteral("#canal"), QStringLiteral("target"), m_window.get());
            // popup returns at once, unlike exec, which would block the test. The short wait lets
            // the menu be laid out and painted before it is saved.
            menu.menu()->popup(QPoint(0, 0));
            QTest::qWait(50);
            QVERIFY(saveWidgetPng(menu.menu(), QStringLiteral("moderation/menu_%1_%2.png")
                                                   .arg(prefix == u"~" ? QStringLiteral("owner") : QStringLiteral("halfop"), tag)));
            menu.menu()->hide();
        }
    }

private:
    // Plays the server's side of a join, in the order JOIN, names, end of names. With "@" the
    // names reply reads ":@yo target +xBot": the user as operator, target without a prefix and
    // xBot with voice.
    void joinAs(const QString &prefix)
    {
        m_server->send(QStringLiteral(":yo!u@h JOIN #canal"));
        m_server->send(QStringLiteral(":irc.fake.test 353 yo = #canal :%1yo target +xBot").arg(prefix));
        m_server->send(QStringLiteral(":irc.fake.test 366 yo #canal :End of /NAMES list."));
        // The channel has no record until the JOIN has been handled, hence the null check before
        // hasUser.
        QTRY_VERIFY(m_irc->channel(QStringLiteral("#canal")) && m_irc->channel(QStringLiteral("#canal"))->hasUser(u"target"));
    }

    // Finds a row by its moderationKey property, not by its visible text. For an unknown key QFAIL
    // records the failure but returns from this helper only, so the calling test runs on.
    void clickRow(QWidget *section, const QString &key)
    {
        for (QPushButton *b : section->findChildren<QPushButton *>(QStringLiteral("moderationRow")))
            if (b->property("moderationKey").toString() == key)
                return b->click();
        QFAIL("no such row");
    }

    // Lines may wait for the send throttle, which runs on the virtual clock.
    template <typename P> QString expect(const P &pattern)
    {
        // Up to 40 rounds of 50 ms real time, about 2 s, move the virtual clock by as much as 10
        // s. Other things on that clock move along with it. An empty result means that no line
        // matched.
        for (int i = 0; i < 40; ++i) {
            const QString line = m_server->expectLine(pattern, 50);
            if (!line.isEmpty())
                return line;
            m_clock->advance(250);
        }
        return QString();
    }

    void clearSnacks()
    {
        OverlayHost *host = OverlayHost::find(m_window.get());
        // Hiding one snack can bring up the next, so this repeats, with a limit of ten to keep it
        // from looping for ever.
        for (int i = 0; host && i < 10 && host->currentSnackBar(); ++i)
            host->hideCurrentSnackBar();
    }

    // Gives an empty string when there is no host or no current snack, so a missing message shows
    // up as a failed comparison and not as a crash.
    QString snackText(QWidget *where = nullptr)
    {
        OverlayHost *host = OverlayHost::find(where ? where : m_window.get());
        SnackBar *bar = host ? host->currentSnackBar() : nullptr;
        return bar ? bar->text() : QString();
    }

    TestEnv m_env;
    std::unique_ptr<AppContainer> m_container;
    std::unique_ptr<FakeIrcServer> m_server;
    // Borrowed pointers, set anew by init from the container, which must outlive their use.
    VirtualClock *m_clock = nullptr;
    IRCService *m_irc = nullptr;
    std::unique_ptr<QWidget> m_window;
};

// Supplies main with an application object. The moc output is included below because the Q_OBJECT
// class is defined in a source file.
QTEST_MAIN(TestModerationWidgets)
#include "test_moderation_widgets.moc"
