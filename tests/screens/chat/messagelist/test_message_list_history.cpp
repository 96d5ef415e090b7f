// Older history through the list: reaching the top asks the session for
// the batch before the oldest row, the older-history line shows while it is
// asked for, and the batch goes above without moving the view. The session
// runs its real dispatcher and message store over a line sink.

#include "core/Clock.h"
#include "core/Config.h"
#include "core/Preferences.h"
#include "core/SharedTicker.h"
#include "irc/IRCService.h"
#include "screens/chat/messagelist/MessageArea.h"
#include "screens/chat/messagelist/MessageListView.h"

#include "ListSettle.h"
#include "store/ChatHistory.h"
#include "store/ChatHistoryStore.h"
#include "store/ConversationNotifiers.h"
#include "store/MessagesNotifier.h"

#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs the list against a live session in both directions. IRC lines fed to the service become
// messages in the notifier, whose changes the test passes to the view; the view's
// olderHistoryRequested goes back through the notifier and ends as a line in the sink. The test
// plays the server: it sends live lines, scrolls up, checks the request and answers it with a
// batch. Message times are counted in seconds from this base.
const qint64 kStart = 1'767'225'600'000LL;

// The LL suffix makes the product 64-bit. timeTag(100) is 1 minute 40 seconds after the base,
// written in UTC as the server-time tag expects.
QString timeTag(int second)
{
    return QDateTime::fromMSecsSinceEpoch(kStart + second * 1000LL, Qt::UTC).toString(Qt::ISODateWithMs);
}

// The order of members matters: the notifier is built on the service, preferences, history,
// enabled flag, requests and clock, and being declared after them it is destroyed before them.
struct Rig {
    QTemporaryDir dir;
    // Starts one hour after the base, so the messages, tagged up to second 159, lie in the past.
    VirtualClock clock{kStart + 3'600'000};
    Config config;
    std::unique_ptr<Preferences> prefs;
    IRCService service{clock, config};
    std::unique_ptr<ChatHistoryStore> store;
    std::unique_ptr<ChatHistory> history;
    std::unique_ptr<ChatHistoryEnabledNotifier> enabled;
    HistoryRequestsNotifier requests;
    std::unique_ptr<MessagesNotifier> notifier;
    QStringList sent;

    Rig()
    {
        prefs = std::make_unique<Preferences>(dir.filePath(QStringLiteral("t.ini")));
        prefs->startLoading();
        service.startSessionWithoutSocket(QStringLiteral("ana"), [this](const QString &line) {
            sent.append(line);
            return true;
        });
        // The acknowledged capabilities come before the welcome. They cover what the test relies
        // on: history requests, batches, and the msgid and time tags.
        feed(QStringLiteral(":irc.test CAP * ACK :draft/chathistory batch message-tags server-time echo-message"));
        feed(QStringLiteral(":irc.test 001 ana :Bienvenida"));
        store = std::make_unique<ChatHistoryStore>(clock, dir.filePath(QStringLiteral("h")));
        history = std::make_unique<ChatHistory>(*store, config);
        enabled = std::make_unique<ChatHistoryEnabledNotifier>(*prefs);
        notifier = std::make_unique<MessagesNotifier>(service, *prefs, *history, *enabled, requests, clock);
        QTest::qWaitFor([this] { return prefs->isLoaded(); });
        service.openConversation(QStringLiteral("#sala"));
    }
    void feed(const QString &line) { service.processIncoming(line); }
    // Keeps the notifier's order and compares names without case, as IRC treats channel names.
    QList<ChatMessage> conversation() const
    {
        QList<ChatMessage> out;
        for (const ChatMessage &m : notifier->state())
            if (m.channel.compare(QStringLiteral("#sala"), Qt::CaseInsensitive) == 0)
                out << m;
        return out;
    }
};

void settle(MessageListView &view)
{
    settleList(view);
}

} // namespace

class MessageListHistoryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void topAsksForHistoryAndTheBatchGoesAbove();
};

void MessageListHistoryTest::topAsksForHistoryAndTheBatchGoesAbove()
{
    Rig rig;
    for (int i = 100; i < 160; ++i)
        rig.feed(QStringLiteral("@msgid=L%1;time=%2 :bea!u@h PRIVMSG #sala :en vivo %1").arg(i).arg(timeTag(i)));
    QTest::qWait(20);

    // A clock apart from the rig's, so advancing the session's time does not move the view's
    // ticker.
    VirtualClock tickClock;
    SharedTicker ticker(tickClock, 66);
    MessageListView view(&ticker);
    MessageListContext c;
    c.theme = *findBuiltInTheme(ThemeNames::oscuro);
    c.conversation = QStringLiteral("#sala");
    view.setContext(c);
    view.resize(420, 500);
    view.openConversation(rig.conversation());
    // The chat screen's wiring, in small: rows follow the store, the top asks for more.
    QObject::connect(rig.notifier.get(), &NotifierBase::changed, &view, [&] { view.setMessages(rig.conversation()); });
    QObject::connect(&view, &MessageListView::olderHistoryRequested, &view,
                     [&] { rig.notifier->requestOlderHistory(QStringLiteral("#sala")); });
    AppTheme theme = c.theme;
    LoadingOlderRow loading(theme);
    QObject::connect(&rig.requests, &NotifierBase::changed, &loading,
                     [&] { loading.setState(rig.requests.state(), QStringLiteral("#sala")); });
    view.show();
    // The signal reports later changes, so the starting state has to be handed over once by hand.
    loading.setState(rig.requests.state(), QStringLiteral("#sala"));
    settle(view);
    QCOMPARE(view.messageModel().rowCount(), 60);
    QVERIFY(!loading.isVisible());

    // The user reaches the top.
    view.verticalScrollBar()->setValue(0);
    settle(view);
    rig.clock.advance(5'000);
    QStringList requests;
    for (const QString &l : std::as_const(rig.sent))
        if (l.startsWith(QStringLiteral("CHATHISTORY")))
            requests << l;
    // The request is anchored on the oldest row, L100. Comparing the whole list also fails if
    // reaching the top asks twice.
    QCOMPARE(requests, QStringList{QStringLiteral("CHATHISTORY BEFORE #sala msgid=L100 50")});
    QVERIFY(loading.isVisible());

    // The row is remembered by key because its index will change, and its top is taken before the
    // batch arrives.
    const int readRow = view.rowAt(QPoint(10, view.viewport()->height() - 1));
    const QString readKey = view.messageModel().rowKeyAt(readRow);
    const int readTop = view.visualRect(view.messageModel().index(readRow)).top();

    rig.feed(QStringLiteral(":irc.test BATCH +h1 chathistory #sala"));
    // Fifty lines, H50 to H99, tied to the open batch by their tag and timed just before the first
    // live line at second 100.
    for (int i = 50; i < 100; ++i)
        rig.feed(QStringLiteral("@batch=h1;msgid=H%1;time=%2 :carl!u@h PRIVMSG #sala :antiguo %1").arg(i).arg(timeTag(i)));
    rig.feed(QStringLiteral(":irc.test BATCH -h1"));
    QTest::qWait(20);
    settle(view);

    QCOMPARE(view.messageModel().rowCount(), 110);
    QCOMPARE(view.messageModel().messageAt(0).message, QStringLiteral("antiguo 50"));
    QCOMPARE(view.messageModel().messageAt(50).message, QStringLiteral("en vivo 100"));
    int now = -1;
    for (int i = 0; i < view.messageModel().rowCount(); ++i)
        if (view.messageModel().rowKeyAt(i) == readKey)
            now = i;
    QCOMPARE(now, readRow + 50);
    // Fifty rows now lie above, yet the row keeps its place on screen, so the view must have
    // scrolled by their height.
    QCOMPARE(view.visualRect(view.messageModel().index(now)).top(), readTop);
    QTRY_VERIFY(!loading.isVisible()); // once faded out
}

QTEST_MAIN(MessageListHistoryTest)
#include "test_message_list_history.moc"
