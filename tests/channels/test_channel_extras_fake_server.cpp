// "Buscar en la red" over a real socket to a scripted server: the rows of
// the "WHO 0" reply, a reply for another mask meanwhile, silence, a second
// search while one runs, and the listeners left after closing.

#include "channels/MultiroomDialog.h"
#include "core/AppContainer.h"
#include "core/Clock.h"
#include "irc/IRCService.h"

#include "ChannelDialogProbe.h"
#include "FakeIrcServer.h"
#include "FakeServerSession.h"
#include "TestEnv.h"

#include <QCoroTask>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {
// The session with its WHO-result listeners counted.
class CountingIrc final : public IRCService
{
public:
    using IRCService::IRCService;
    // receivers() is protected in QObject, hence this subclass. It counts every connection to the
    // signal, so tests compare with a baseline and not with zero.
    int whoListeners() const { return receivers(SIGNAL(whoResultsReceived(QString, WhoRowList))); }
};

// A WHO row whose channel field is *. The two-argument arg() fills both places in one pass, so a %
// in the nick cannot be taken for a place marker.
QString whoRow(const QString &nick, const QString &real = QStringLiteral("Alguien"))
{
    return QStringLiteral(":irc.fake.test 352 yo * u h irc.fake.test %1 H :0 %2").arg(nick, real);
}
const QString kEndOfZero = QStringLiteral(":irc.fake.test 315 yo 0 :End of /WHO list.");
} // namespace

// Each test gets a fresh session, server and open dialog from init(). The dialog only borrows the
// session and clock, which belong to the container, so the container has to outlive its use of
// them.
class TestChannelExtrasFakeServer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        FakeServerSessionOptions options;
        options.session = [](Clock &clock, const Config &config) -> std::unique_ptr<IRCService> {
            return std::make_unique<CountingIrc>(clock, config);
        };
        const QString failure = startFakeServerSession(m_container, m_server, QStringLiteral("multi-prefix message-tags"), std::move(options));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        m_clock = &static_cast<VirtualClock &>(clockProvider(*m_container));
        m_irc = &static_cast<CountingIrc &>(ircServiceProvider(*m_container));
        m_snacks.clear();
        NewMultiroomDialog::Hooks hooks;
        // Messages go into m_snacks rather than onto a bar, so a test can check both their text
        // and that there were none.
        hooks.snack = [this](const QString &text, bool, int) { m_snacks << text; };
        m_dialog = new NewMultiroomDialog(*m_irc, *m_clock, QStringLiteral("yo"), {QStringLiteral("Juana")}, AppTheme(),
                                          hooks);
        m_dialog->setAttribute(Qt::WA_DeleteOnClose);
        m_dialog->show();
        m_baseListeners = m_irc->whoListeners();
    }
    void cleanup()
    {
        // Dialogs go first, found among the open windows and not through m_dialog, which a test
        // may already have seen deleted. The container goes before the server its session talks
        // to.
        closeDialogs();
        m_irc = nullptr;
        m_container.reset();
        m_server.reset();
    }

    void searchShowsTheMatchingRows_data()
    {
        QTest::addColumn<QString>("endMask");
        QTest::newRow("as asked") << QStringLiteral("0");
        // The end of the list may name a mask other than the one sent; * must end the search for 0
        // as well.
        QTest::newRow("as the server rewrote it") << QStringLiteral("*");
    }
    void searchShowsTheMatchingRows()
    {
        QFETCH(QString, endMask);
        m_dialog->channelList()->item(0)->setCheckState(Qt::Checked);   // Juana chosen
        // Six rows, then the end. "ANA", trimmed and without regard to case, matches Ana, ana,
        // MARIANA and Juana; the second ana is a repeat and Juana is already invited, so two rows
        // remain.
        m_server->onLine(QRegularExpression(QStringLiteral("^WHO 0$")),
                         QStringList{whoRow(QStringLiteral("Ana"), QStringLiteral(" Ana García ")), whoRow(QStringLiteral("ana")),
                                     whoRow(QStringLiteral("MARIANA")), whoRow(QStringLiteral("yo")),
                                     whoRow(QStringLiteral("Juana")), whoRow(QStringLiteral("Pedro")),
                                     QStringLiteral(":irc.fake.test 315 yo %1 :End of /WHO list.").arg(endMask)});
        m_dialog->networkField()->setText(QStringLiteral(" ANA "));
        m_dialog->findChild<QPushButton *>(QStringLiteral("multiroomSearch"))->click();
        QVERIFY(m_dialog->search().isSearching());
        QVERIFY(pumpUntil([&] { return !m_dialog->search().isSearching(); }));
        QListWidget *list = m_dialog->resultsList();
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(0)->data(Qt::UserRole).toString(), QStringLiteral("Ana"));
        // The row holds the nick, a line break and the real name with its outer spaces removed.
        QVERIFY(list->item(0)->text().endsWith(QStringLiteral("\nAna García")));
        QCOMPARE(list->item(1)->data(Qt::UserRole).toString(), QStringLiteral("MARIANA"));
        QCOMPARE(m_irc->whoListeners(), m_baseListeners);
        // A tap adds the nick from the network, a second one removes it.
        list->itemClicked(list->item(1));
        QCOMPARE(m_dialog->invitees(), (QStringList{QStringLiteral("Juana"), QStringLiteral("MARIANA")}));
        QCOMPARE(m_dialog->networkInvitees(), QStringList{QStringLiteral("MARIANA")});
        m_dialog->resultsList()->itemClicked(m_dialog->resultsList()->item(1));
        QCOMPARE(m_dialog->invitees(), QStringList{QStringLiteral("Juana")});
        QVERIFY(m_snacks.isEmpty());
    }

    void manyMatchesGiveThirty()
    {
        QStringList replies;
        // Nicks ana00 to ana39, zero-padded to two digits: forty distinct matches, ten more than
        // the list may show.
        for (int i = 0; i < 40; ++i)
            replies << whoRow(QStringLiteral("ana%1").arg(i, 2, 10, QLatin1Char('0')));
        replies << kEndOfZero;
        m_server->onLine(QRegularExpression(QStringLiteral("^WHO 0$")), replies);
        m_dialog->networkField()->setText(QStringLiteral("ana"));
        m_dialog->searchNetworkForInvitees();
        QVERIFY(pumpUntil([&] { return !m_dialog->search().isSearching(); }));
        QCOMPARE(m_dialog->resultsList()->count(), 30);
    }

    // The session's own WHO after a join ends with its channel: the search goes on.
    void anotherMaskDoesNotEndIt()
    {
        m_dialog->networkField()->setText(QStringLiteral("ana"));
        m_dialog->searchNetworkForInvitees();
        QVERIFY(!m_server->expectLine(QStringLiteral("WHO 0")).isEmpty());
        // A second press while it runs sends nothing.
        m_dialog->searchNetworkForInvitees();
        // The first WHO was already taken by expectLine, so a line seen here could only come from
        // the second press.
        QVERIFY(m_server->noLineMatching(QRegularExpression(QStringLiteral("^WHO")), 300));
        // anabel would match the search text, but her row belongs to #sala; the final count of one
        // shows that she was not kept.
        m_server->send(QStringLiteral(":irc.fake.test 352 yo #sala u h irc.fake.test anabel H :0 Anabel"));
        m_server->send(QStringLiteral(":irc.fake.test 315 yo #sala :End of /WHO list."));
        pumpFor(300);
        QVERIFY(m_dialog->search().isSearching());
        QCOMPARE(m_dialog->resultsList()->count(), 0);
        m_server->send(whoRow(QStringLiteral("Ana")));
        m_server->send(kEndOfZero);
        QVERIFY(pumpUntil([&] { return !m_dialog->search().isSearching(); }));
        QCOMPARE(m_dialog->resultsList()->count(), 1);
        QCOMPARE(m_dialog->resultsList()->item(0)->data(Qt::UserRole).toString(), QStringLiteral("Ana"));
    }

    void silenceEndsAfterEightSeconds()
    {
        m_dialog->networkField()->setText(QStringLiteral("ana"));
        m_dialog->searchNetworkForInvitees();
        QVERIFY(!m_server->expectLine(QStringLiteral("WHO 0")).isEmpty());
        // 7900 and then 200 bring the total to 8100 ms, so the limit is caught between the two
        // checks, on either side of 8000.
        m_clock->advance(7900);
        QVERIFY(m_dialog->search().isSearching());
        QVERIFY(m_snacks.isEmpty());
        m_clock->advance(200);
        QVERIFY(!m_dialog->search().isSearching());
        QCOMPARE(m_snacks, QStringList{QStringLiteral("Sin respuesta de la red al buscar usuarios")});
        QCOMPARE(m_irc->whoListeners(), m_baseListeners);
        // A reply after the time-out finds no listener.
        m_server->send(whoRow(QStringLiteral("Ana")));
        m_server->send(kEndOfZero);
        pumpFor(300);
        QCOMPARE(m_dialog->resultsList()->count(), 0);
    }

    void cancelRemovesTheListener_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancelar") << QStringLiteral("cancel");
        QTest::newRow("Escape") << QStringLiteral("escape");
    }
    void cancelRemovesTheListener()
    {
        QFETCH(QString, how);
        m_dialog->networkField()->setText(QStringLiteral("ana"));
        m_dialog->searchNetworkForInvitees();
        // One listener for the running search; without this check the later return to the baseline
        // would prove nothing.
        QCOMPARE(m_irc->whoListeners(), m_baseListeners + 1);
        QPointer<NewMultiroomDialog> guard(m_dialog);
        if (how == u"cancel")
            m_dialog->findChild<QPushButton *>(QStringLiteral("multiroomCancel"))->click();
        else
            QTest::keyClick(m_dialog, Qt::Key_Escape);
        // WA_DeleteOnClose deletes through deleteLater(), and no event loop is running here to
        // carry that out, so the deferred deletion is sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!guard);
        QCOMPARE(m_irc->whoListeners(), m_baseListeners);
        // Past the time-out: a timer left over from the cancelled search would report silence
        // here.
        m_clock->advance(9000);
        QVERIFY(m_snacks.isEmpty());
    }

private:
    // Polls for up to 400 rounds of 5 ms, about two seconds. The last done() catches a change made
    // during the final wait.
    bool pumpUntil(const std::function<bool()> &done, int rounds = 400)
    {
        for (int i = 0; i < rounds; ++i) {
            if (done())
                return true;
            QTest::qWait(5);
        }
        return done();
    }
    void pumpFor(int ms) { QTest::qWait(ms); }

    TestEnv m_env;
    std::unique_ptr<AppContainer> m_container;
    std::unique_ptr<FakeIrcServer> m_server;
    VirtualClock *m_clock = nullptr;
    CountingIrc *m_irc = nullptr;
    // Deletes itself on closing, so after that it must not be used; the test that closes it keeps
    // a QPointer.
    NewMultiroomDialog *m_dialog = nullptr;
    int m_baseListeners = 0;
    QStringList m_snacks;
};

QTEST_MAIN(TestChannelExtrasFakeServer)
#include "test_channel_extras_fake_server.moc"
