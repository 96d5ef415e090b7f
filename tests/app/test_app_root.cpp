/*
 * Builds the application's root window on a container made for the occasion and checks what that
 * pairing decides: errors in slots, the first look, private history, the privacy gates, the send
 * delay and the moderation hooks. Tests that replace a service put it in the container before
 * ChatApp is constructed, then fetch the live objects through the provider functions and drive
 * them. Server traffic is played by handing raw IRC lines to processIncoming, and outgoing lines
 * end in a lambda instead of a socket. Writes are flushed or waited for before stored data is
 * checked, since an absence proves nothing while a write is pending. A single TertuliaApplication
 * serves the whole run, so its style sheet is shared between tests.
 */
#include "app/ChatApp.h"
#include "app/TertuliaApplication.h"

#include "core/AppContainer.h"
#include "core/StandIn.h"
#include "core/Clock.h"
#include "core/Preferences.h"
#include "irc/IRCService.h"
#include "moderation/StaffAuditLog.h"
#include "screens/chat/ChatCommandHooks.h"
#include "channels/UserListSeams.h"
#include "settings/PrivacySettings.h"
#include "settings/SmallPreferences.h"
#include "store/ChatHistory.h"
#include "store/ChatHistoryStore.h"
#include "store/ConversationNotifiers.h"
#include "store/MessagesNotifier.h"
#include "store/TemporaryMessages.h"

#include "TestEnv.h"

#include <QPointer>
#include <QSet>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <stdexcept>

namespace {

// Makes a message at one fixed UTC instant, so nothing depends on the machine's clock or zone. The
// channel field names the conversation: "#sala" is a channel, while a nick such as "bea" makes the
// message private.
ChatMessage entry(const QString &channel, const QString &nick, const QString &text)
{
    // Fields not set here keep the defaults of ChatMessage.
    ChatMessage m;
    m.channel = channel;
    m.nick = nick;
    m.message = text;
    m.timestamp = QDateTime::fromMSecsSinceEpoch(1'767'225'600'000LL, Qt::UTC);
    return m;
}

// Gives one answer for as long as it lives, so a data row alone decides whether history may be
// written.
class FixedGate final : public HistoryWriteGate
{
public:
    explicit FixedGate(bool allowed) : m_allowed(allowed) {}
    bool historyWritesAllowed() const override { return m_allowed; }
    bool m_allowed;
};

// Starts closed. The test keeps a pointer to it and opens it halfway, which shows that the answer
// is asked for again at each send and not remembered from the start.
class FixedTypingGate final : public TypingSendGate
{
public:
    bool typingNotificationsAllowed() const override { return m_allowed; }
    bool m_allowed = false;
};

} // namespace

// Each private slot runs as a test, and a slot ending in _data supplies the rows for its namesake.
// There are no members: every test makes its own objects, and those declared last are destroyed
// first, so a window goes before the container it uses.
class TestAppRoot : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Throws once from a click and once from a timer, then uses a later timer to prove that events
    // are still delivered.
    void exceptionInSlotIsLoggedAndLoopKeepsRunning()
    {
        TestEnv env;
        QPushButton button(QStringLiteral("Romper"));
        // An exception derived from std::exception: its what() text is what the log is searched
        // for.
        connect(&button, &QPushButton::clicked, this, [] { throw std::runtime_error("fallo de prueba"); });
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QTest::mouseClick(&button, Qt::LeftButton);
        // An int has no what(), so this one must be logged under the generic wording instead.
        QTimer::singleShot(0, this, [] { throw 42; });
        bool later = false;
        // Due after the 0 ms timer, so once it has fired the throw of 42 has already been dealt
        // with.
        QTimer::singleShot(10, this, [&] { later = true; });
        QTRY_VERIFY(later);
        // Exactly one, so an exception logged twice on its way out would fail as well.
        QCOMPARE(env.countLog(QStringLiteral("fallo de prueba")), 1);
        QCOMPARE(env.countLog(QStringLiteral("Excepción desconocida")), 1);
        // The window is still usable.
        QVERIFY(button.isVisible());
        QTest::mouseClick(&button, Qt::LeftButton);
        // The count is cumulative: one from the first click plus one from this one.
        QCOMPARE(env.countLog(QStringLiteral("fallo de prueba")), 2);
    }

    void rootWindowShowsHomeEvenWithoutPreferences()
    {
        TestEnv env;
        AppContainer container;
        // A store that can't be read: the window must come up all the same.
        container.set<Preferences>("preferences", std::make_unique<Preferences>(
            []() -> QCoro::Task<std::shared_ptr<QSettings>> { co_return std::shared_ptr<QSettings>(); }));
        // Loading begins before the window exists, and the factory yields a null QSettings, so the
        // window is built on preferences with nothing behind them.
        preferencesProvider(container).startLoading();
        ChatApp window(container);
        QSignalSpy firstFrame(&window, &ChatApp::firstFrameShown);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QStringLiteral("Cliente IRC"));
        // A single page in the stack: the home screen, with nothing laid over it.
        QCOMPARE(window.stack()->count(), 1);
        // Waits for the signal to arrive, as being exposed does not by itself mean it has been
        // emitted.
        QTRY_COMPARE(firstFrame.count(), 1);
    }

    // The look is set before the home screen is made: none of its widgets is
    // made unstyled and then styled all over again.
    void homeScreenIsMadeInTheLookItShows()
    {
        TestEnv env;
        // The style sheet belongs to the application and outlives each window, so one left by an
        // earlier test would make every widget look styled from birth.
        qApp->setStyleSheet(QString());
        // Each widget as it is first given a parent, and whether the
        // application had its look then.
        struct Births : QObject {
            // QPointer turns null if a widget is deleted during construction, so the later loop
            // can skip it.
            QList<QPair<QPointer<QWidget>, bool>> born;
            // Moving a widget to another parent sends ChildAdded again; only the first time counts
            // as its birth.
            QSet<const QObject *> seen;
            bool eventFilter(QObject *, QEvent *e) override
            {
                // The child may still be inside its base constructor at this moment. Only its
                // being a widget can be relied on, so the class name is read after the window is
                // finished.
                if (e->type() == QEvent::ChildAdded) {
                    QObject *child = static_cast<QChildEvent *>(e)->child();
                    if (child->isWidgetType() && !seen.contains(child)) {
                        seen.insert(child);
                        born.append({static_cast<QWidget *>(child), !qApp->styleSheet().isEmpty()});
                    }
                }
                // Observes only: returning true would swallow the event and change how the window
                // is built.
                return false;
            }
        } births;
        // A filter on the application object sees the events of every object in the main thread,
        // including ones not made yet. It is in place only while the window is constructed.
        qApp->installEventFilter(&births);
        AppContainer container;
        ChatApp window(container);
        qApp->removeEventFilter(&births);
        QVERIFY(!qApp->styleSheet().isEmpty());
        // The home screen is the first page of the stack. Widgets outside it, such as the window's
        // own frame, are left out of the check.
        QWidget *home = window.stack()->widget(0);
        QVERIFY(home);
        int homeWidgets = 0;
        QStringList unstyled;
        for (const auto &[w, styled] : std::as_const(births.born)) {
            if (!w || !(w == home || home->isAncestorOf(w)))
                continue;
            ++homeWidgets;
            if (!styled)
                unstyled << QString::fromLatin1(w->metaObject()->className()) + u'#' + w->objectName();
        }
        // Keeps the test from passing on nothing: with no births recorded, the unstyled list would
        // be empty too.
        QVERIFY(homeWidgets > 10);
        // The failure text gives the total and the first six names, for example "14 QLabel#title
        // ...".
        QVERIFY2(unstyled.isEmpty(), qPrintable(QString::number(unstyled.size()) + u' ' + unstyled.mid(0, 6).join(u' ')));
    }

    // Resuming must leave private history alone, and detaching must clear it once. Both changes
    // are still announced, hence two lifecycle signals and one clearing.
    void detachClearsPrivateHistoryOnce()
    {
        TestEnv env;
        AppContainer container;
        ChatApp window(container);
        QSignalSpy cleared(&window.state(), &ChatAppState::privateHistoryCleared);
        QSignalSpy lifecycle(&window.state(), &ChatAppState::lifecycleChanged);
        window.state().didChangeAppLifecycleState(ChatAppState::Lifecycle::Resumed);
        QCOMPARE(cleared.count(), 0);
        window.state().didChangeAppLifecycleState(ChatAppState::Lifecycle::Detached);
        QCOMPARE(cleared.count(), 1);
        QCOMPARE(lifecycle.count(), 2);
    }

    void detachClearsPrivatesInTheListAndEveryPartition()
    {
        TestEnv env;
        AppContainer container;
        ChatApp window(container);
        MessagesNotifier &messages = messagesNotifierProvider(container);
        // Two private and two channel messages. NickServ appears in both kinds, so what decides is
        // the conversation and not who wrote the line.
        messages.setMessages({entry(QStringLiteral("#sala"), QStringLiteral("bea"), QStringLiteral("canal")),
                              entry(QStringLiteral("bea"), QStringLiteral("bea"), QStringLiteral("privado")),
                              entry(QStringLiteral("nickserv"), QStringLiteral("NickServ"), QStringLiteral("identificado")),
                              entry(QStringLiteral("#ayuda"), QStringLiteral("NickServ"), QStringLiteral("en canal"))});
        ChatHistory &history = chatHistoryProvider(container);
        ChatHistoryStore &store = history.store();
        // Four hosts that end up in three partitions, as the expected keys below show: two of them
        // share one.
        const QStringList hosts{QStringLiteral("irc.parlavox.net"), QStringLiteral("brezo.parlavox.net"),
                                QStringLiteral("mi.servidor.org"), QString()};
        for (const QString &host : hosts) {
            store.append(entry(QStringLiteral("#sala"), QStringLiteral("bea"), QStringLiteral("canal")), history.partitionFor(host));
            store.append(entry(QStringLiteral("bea"), QStringLiteral("bea"), QStringLiteral("privado")), history.partitionFor(host));
        }
        // Gets the records out of the pending state first, so detaching has to remove stored
        // privates and not just drop unsaved ones.
        store.flushDirty();
        QSignalSpy cleared(&window.state(), &ChatAppState::privateHistoryCleared);

        window.state().didChangeAppLifecycleState(ChatAppState::Lifecycle::Detached);

        QCOMPARE(cleared.count(), 1);
        QStringList left;
        for (const ChatMessage &m : messages.state())
            left << m.message;
        // Both channel lines survive in their original order; the two private ones are gone.
        QCOMPARE(left, (QStringList{QStringLiteral("canal"), QStringLiteral("en canal")}));
        QStringList keys = store.allKeys();
        // Sorted so that the comparison does not depend on the order in which the store lists its
        // keys.
        keys.sort();
        QCOMPARE(keys, (QStringList{QStringLiteral("default|#sala"), QStringLiteral("irc.parlavox.net|#sala"),
                                    QStringLiteral("mi.servidor.org|#sala")}));
    }

    void historyWritesFollowThePrivacyGate_data()
    {
        QTest::addColumn<bool>("allowed");
        QTest::newRow("allowed") << true;
        QTest::newRow("incognito or history off") << false;
    }
    void historyWritesFollowThePrivacyGate()
    {
        QFETCH(bool, allowed);
        TestEnv env;
        AppContainer container;
        // Set before the window is made, so the window finds this gate already in place.
        container.set<HistoryWriteGate>("historyWriteGate", std::make_unique<FixedGate>(allowed));
        ChatApp window(container);
        ChatHistory &history = chatHistoryProvider(container);
        // History holds its writes at first. Until that ends, the answer about writing is not
        // settled.
        QTRY_VERIFY(!history.isHoldingWrites());
        QCOMPARE(history.writingAllowed(), allowed);
        history.saveMessage(entry(QStringLiteral("#sala"), QStringLiteral("bea"), QStringLiteral("hola")),
                            QStringLiteral("irc.parlavox.net"));
        // Without this, an empty store could just mean that the line was still waiting to be
        // written.
        history.store().flushDirty();
        // One comparison serves both rows: allowed gives keys present (false == false), refused
        // gives none (true == true).
        QCOMPARE(history.store().allKeys().isEmpty(), !allowed);
    }

    // The stored privacy choice rules from the first line of a run, before
    // any settings screen has opened.
    void storedIncognitoHoldsFromTheFirstLine_data()
    {
        QTest::addColumn<bool>("incognito");
        QTest::newRow("incognito") << true;
        QTest::newRow("saving") << false;
    }
    void storedIncognitoHoldsFromTheFirstLine()
    {
        QFETCH(bool, incognito);
        TestEnv env;
        {
            // The inner scope destroys this QSettings, which writes the file out before
            // Preferences reads the same path.
            QSettings seed(Preferences::defaultFilePath(), QSettings::IniFormat);
            seed.setValue(PrivacyKeys::incognito, incognito ? "true" : "false");
        }
        AppContainer container;
        ChatApp window(container);
        IRCService &irc = ircServiceProvider(container);
        // Starts a session whose sender accepts every line, so no network is involved.
        irc.startSessionWithoutSocket(QStringLiteral("ana"), [](const QString &) { return true; });
        irc.processIncoming(QStringLiteral(":irc.test 001 ana :Bienvenida"));
        irc.processIncoming(QStringLiteral(":bea!u@h JOIN #sala"));
        // Arrives before the privacy choices are read.
        irc.processIncoming(QStringLiteral(":bea!u@h PRIVMSG #sala :primera línea"));
        ChatHistory &history = chatHistoryProvider(container);
        // Both waits are needed: the history must have stopped holding and the stored choice must
        // have been read before the outcome is final.
        QTRY_VERIFY(!history.isHoldingWrites());
        QTRY_VERIFY(preferencesProvider(container).isLoaded());
        MessagesNotifier &messages = messagesNotifierProvider(container);
        QTest::qWait(50);
        // Message list, history store and preferences each have their own pending writes. All are
        // drained here, so in the incognito row a missing file means that nothing was written, not
        // that it was late.
        messages.flushPendingSave();
        messages.waitForWrites();
        history.store().flushDirty();
        preferencesProvider(container).waitForFlush();
        // Incognito must leave neither store keys nor a list file; the saving row must leave both,
        // which shows the line really travelled this far.
        QCOMPARE(history.store().allKeys().isEmpty(), incognito);
        QCOMPARE(QFile::exists(messageListFilePath()), !incognito);
    }

    // Private records a killed run left behind never reach a screen.
    void privatesLeftByAnEndedRunArePurgedAtStart()
    {
        TestEnv env;
        {
            // Plays the run that ended. No ChatApp is made, so nothing clears the privates on the
            // way out, and this container is gone before the next one starts.
            AppContainer container;
            ChatHistory &history = chatHistoryProvider(container);
            history.store().append(entry(QStringLiteral("bea"), QStringLiteral("bea"), QStringLiteral("privado")),
                                   QStringLiteral("irc.parlavox.net"));
            history.store().append(entry(QStringLiteral("#sala"), QStringLiteral("bea"), QStringLiteral("canal")),
                                   QStringLiteral("irc.parlavox.net"));
            history.store().flushDirty();
            QSettings seed(Preferences::defaultFilePath(), QSettings::IniFormat);
            // The list is seeded as a preference but read back below from the list file, so
            // starting up must carry it across as well as purge it.
            seed.setValue(QStringLiteral("all_messages_history"),
                          QString::fromUtf8(chatMessagesToJsonText(
                              {entry(QStringLiteral("bea"), QStringLiteral("bea"), QStringLiteral("privado")),
                               entry(QStringLiteral("#sala"), QStringLiteral("bea"), QStringLiteral("canal"))})));
        }
        AppContainer container;
        // Collects every state the list passes through. Connected before the window exists, it
        // would catch a private line shown only for a moment.
        QStringList everSeen;
        MessagesNotifier &messages = messagesNotifierProvider(container);
        connect(&messages, &NotifierBase::changed, this, [&] {
            for (const ChatMessage &m : messages.state())
                everSeen << m.message;
        });
        ChatApp window(container);
        // Waits for the stored list to arrive; before that the check for privates would pass on an
        // empty record.
        QTRY_VERIFY(!messages.state().isEmpty());
        QVERIFY(!everSeen.contains(QStringLiteral("privado")));
        QCOMPARE(chatHistoryProvider(container).store().allKeys(), QStringList{QStringLiteral("irc.parlavox.net|#sala")});
        messages.waitForWrites();
        QFile listFile(messageListFilePath());
        QVERIFY(listFile.open(QIODevice::ReadOnly));
        const QString stored = QString::fromUtf8(listFile.readAll());
        QVERIFY(!stored.contains(QStringLiteral("privado")));
        // Confirms that the channel line was kept, so an emptied file does not count as a purge.
        QVERIFY(stored.contains(QStringLiteral("canal")));
    }

    void connectClearsHistoryRequests()
    {
        TestEnv env;
        AppContainer container;
        ChatApp window(container);
        HistoryRequestsNotifier &requests = historyRequestsProvider(container);
        requests.add(QStringLiteral("#sala"));
        requests.add(QStringLiteral("bea"));
        // Emits the signal directly, so only the reaction to a connection is exercised. Both kinds
        // of pending request, channel and nick, must go.
        Q_EMIT ircServiceProvider(container).connected();
        QCOMPARE(requests.state(), QSet<QString>{});
    }

    void typingNoticesFollowThePrivacyGate()
    {
        TestEnv env;
        AppContainer container;
        auto gate = std::make_unique<FixedTypingGate>();
        // The container takes over the gate on the next line; this pointer stays valid while the
        // container keeps it.
        FixedTypingGate *typing = gate.get();
        container.set<TypingSendGate>("typingSendGate", std::move(gate));
        ChatApp window(container);
        IRCService &irc = ircServiceProvider(container);
        QStringList sent;
        irc.startSessionWithoutSocket(QStringLiteral("ana"), [&sent](const QString &line) {
            sent << line;
            return true;
        });
        // The server acknowledges message-tags, which makes the tag form of the notice available
        // to the session.
        irc.processIncoming(QStringLiteral(":irc.test CAP * ACK :message-tags"));
        irc.processIncoming(QStringLiteral(":irc.test 001 ana :Bienvenido"));
        const auto typingLines = [&sent] {
            QStringList out;
            for (const QString &l : std::as_const(sent)) {
                if (l.contains(QStringLiteral("typing")) || l.contains(QStringLiteral("TYPING")))
                    out << l;
            }
            return out;
        };
        // Hidden: neither the tag nor the CTCP form goes out.
        irc.sendTypingActive(QStringLiteral("bea"));
        irc.sendTypingDone(QStringLiteral("#sala"));
        // Gives a notice sent late the time to show up before its absence is checked.
        QTest::qWait(50);
        QCOMPARE(typingLines(), QStringList{});
        typing->m_allowed = true;
        irc.sendTypingActive(QStringLiteral("bea"));
        // The whole list is compared, so a notice refused earlier and merely queued would show up
        // here as an extra line.
        QTRY_COMPARE(typingLines(), QStringList{QStringLiteral("@+typing=active TAGMSG bea")});
    }

    // The session waits the stored send delay before a line goes out, and
    // the window keeps temporary messages out of the list.
    void sendDelayAndTemporaryMessagesAreWired()
    {
        TestEnv env;
        AppContainer container;
        // Time moves only when the test calls advance, so the delay is checked without really
        // waiting.
        VirtualClock &clock = container.set<Clock>("clock", std::make_unique<VirtualClock>());
        Preferences &prefs = preferencesProvider(container);
        QVERIFY(QCoro::waitFor(prefs.ensureLoaded()));
        // The delay is stored before the window is built, and its provider is awaited after, so
        // the session works with 3 seconds from the first message.
        prefs.setInt(SmallPreferenceKeys::sendDelaySeconds, 3);
        ChatApp window(container);
        QCoro::waitFor(sendDelayProvider(container).ensureLoaded());
        bool madeLater = false;
        // The factory marks whether this call had to make the keeper. The flag staying false
        // stands for one that the window had already put there.
        container.provide<TemporaryMessagesKeeper>("temporaryMessagesKeeper", [&] {
            madeLater = true;
            return std::make_unique<TemporaryMessagesKeeper>(ircServiceProvider(container),
                                                             messagesNotifierProvider(container), clock);
        });
        QVERIFY(!madeLater);

        IRCService &irc = ircServiceProvider(container);
        QStringList sent;
        irc.startSessionWithoutSocket(QStringLiteral("ana"), [&sent](const QString &line) {
            sent << line;
            return true;
        });
        irc.processIncoming(QStringLiteral(":irc.test 001 ana :Bienvenido"));
        irc.processIncoming(QStringLiteral(":ana!a@h JOIN #sala"));
        // Keeps only messages, since the session may send other lines of its own.
        const auto privmsgs = [&sent] {
            QStringList out;
            for (const QString &l : std::as_const(sent))
                if (l.startsWith(QStringLiteral("PRIVMSG")))
                    out << l;
            return out;
        };
        // Accepted at once, although the line itself is still being held back.
        QVERIFY(irc.sendMessage(QStringLiteral("#sala"), QStringLiteral("con calma")));
        // 2900 ms is short of the 3000 ms delay, so nothing may have gone out.
        clock.advance(2900);
        QCOMPARE(privmsgs(), QStringList{});
        // 2900 + 200 = 3100 ms passes the delay, and the line goes out exactly once.
        clock.advance(200);
        QCOMPARE(privmsgs(), QStringList{QStringLiteral("PRIVMSG #sala :con calma")});
    }

    // The window hands the slash commands' staff hooks and the options
    // sheet's moderation section to the moderation subsystem.
    void slashCommandHooksReachModeration()
    {
        TestEnv env;
        AppContainer container;
        container.set<Clock>("clock", std::make_unique<VirtualClock>());
        Preferences &prefs = preferencesProvider(container);
        QVERIFY(QCoro::waitFor(prefs.ensureLoaded()));
        ChatApp window(container);
        ChatCommandHooks &hooks = chatCommandHooksProvider(container);
        QVERIFY(hooks.staff && hooks.showChannelUsersDialog);
        QVERIFY(!hooks.staff->isStaffNick(QStringLiteral("nadie")));
        hooks.staff->appendStaffAudit(QStringLiteral("kick"), QStringLiteral("pepe"), QStringLiteral("#sala"));
        // The entry may reach the preferences a little later. Until then the key can be missing,
        // and value_or turns that into a size of 0.
        QTRY_COMPARE(prefs.readStringList(StaffAuditLog::key).value_or(QStringList()).size(), 1);
        // The size check above returns from the test on failure, so there is a first entry to read
        // here.
        QVERIFY(prefs.readStringList(StaffAuditLog::key)->first().contains(QStringLiteral("pepe")));
        QVERIFY(!isStandInObject(userListSeamsProvider(container).moderation.get()));
    }
};

// Written out because QTEST_MAIN would create a plain QApplication, which does not handle
// exceptions leaving a slot. The message handler is installed before the first test runs, and the
// exit code is the number of failures.
int main(int argc, char **argv)
{
    TertuliaApplication app(argc, argv);
    TertuliaApplication::installMessageHandler();
    TestAppRoot test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_app_root.moc"
