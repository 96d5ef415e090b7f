// The action parts of a bubble row: the bar's controls, the thread summary
// and the pending-send countdown with its buttons, on a virtual clock.

#include "FakeMessageSession.h"
#include "FakeRowActions.h"
#include "core/Clock.h"
#include "core/SharedTicker.h"
#include "screens/chat/messagelist/MessageListView.h"

#include "ListSettle.h"
#include "settings/ThemePalette.h"

#include <QTest>

namespace {

using namespace listfixture;

// Both conversation kinds get the same format, so a row test can switch between channel and
// private without changing the layout under test.
MessageListContext context(const QString &conversation, bool reactions = true, MessageFormat format = MessageFormat::bubble)
{
    MessageListContext c;
    c.theme = *findBuiltInTheme(ThemeNames::claro);
    c.conversation = conversation;
    c.ownNick = QStringLiteral("yo");
    c.display.channelFormat = format;
    c.display.privateFormat = format;
    c.display.reactionsEnabled = reactions;
    return c;
}

// A shown list view with recorded actions and a clock the test moves by hand. The member order
// matters: the ticker is built on the clock and the view on the ticker, so each must exist before
// the next and outlive it.
struct Rig {
    VirtualClock clock;
    SharedTicker ticker{clock, 66};
    MessageListView view{&ticker};
    std::shared_ptr<FakeRowActions> rowActions = std::make_shared<FakeRowActions>();
    // Refers into rowActions, so it has to be declared after it.
    QList<std::pair<MessageBarAction, QString>> &actions = rowActions->actions;
    std::shared_ptr<FakeMessageSession> session = std::make_shared<FakeMessageSession>();
    int delaySetting = 0;

    Rig(const QString &conversation, QList<ChatMessage> rows, bool reactions = true,
        MessageFormat format = MessageFormat::bubble)
    {
        // The clock starts at kBase, so a message stamped kBase has waited for exactly zero
        // milliseconds.
        clock.setWallTime(kBase.toMSecsSinceEpoch());
        MessageListSeams seams;
        seams.rowActions = rowActions;
        seams.session = session;
        seams.clock = &clock;
        // Read at each call, so a test can change delaySetting after the view is built.
        seams.sendDelaySeconds = [this] { return delaySetting; };
        // The seams go in before the conversation opens, so the first layout can already use them.
        view.setSeams(seams);
        view.resize(520, 700);
        view.setContext(context(conversation, reactions, format));
        view.openConversation(rows);
        view.show();
        QVERIFY2(QTest::qWaitForWindowExposed(&view), "exposed");
        settleList(view);
    }
    QList<RowHitArea::Kind> hitKinds(int row)
    {
        QList<RowHitArea::Kind> out;
        for (const RowHitArea &h : view.rowDelegate().rowPaint(row).hits)
            out << h.kind;
        return out;
    }
    // Gives the first area of that kind, or null when the row has none; the tests use null to
    // check that a control is absent.
    const RowHitArea *hitOf(int row, RowHitArea::Kind kind)
    {
        for (const RowHitArea &h : view.rowDelegate().rowPaint(row).hits)
            if (h.kind == kind)
                return &h;
        return nullptr;
    }
    QStringList texts(int row)
    {
        QStringList out;
        for (const RowPaintOp &op : view.rowDelegate().rowPaint(row).ops)
            if (op.kind == RowPaintOp::Kind::Text)
                out << op.text;
        return out;
    }
    // Hit areas are relative to their row, so the row's top left corner in the view is added. With
    // a row at (0, 80) and an area centred on (100, 20), the tap lands on (100, 100).
    void tap(int row, RowHitArea::Kind kind)
    {
        const RowHitArea *h = hitOf(row, kind);
        QVERIFY(h);
        view.tapAt((QPointF(view.visualRect(view.messageModel().index(row)).topLeft()) + h->rect.center()).toPoint());
    }
};

// The nick equals ownNick in context(), which is what makes the row the user's own.
ChatMessage own(int i, const QString &channel, std::optional<QString> id)
{
    ChatMessage m = line(i, QStringLiteral("yo"), QStringLiteral("lo mío"));
    m.channel = channel;
    m.messageId = id;
    return m;
}

// A message not yet confirmed: it has a pendingId but no message id. The countdown runs from its
// timestamp, and an empty delay leaves the length to the general setting.
ChatMessage pending(const QString &pendingId, const QDateTime &at, std::optional<int> delay)
{
    ChatMessage m = own(0, QStringLiteral("#sala"), std::nullopt);
    m.isPending = true;
    m.pendingId = pendingId;
    m.delaySeconds = delay;
    m.timestamp = at;
    m.message = QStringLiteral("espera ") + pendingId;
    return m;
}

using K = RowHitArea::Kind;

} // namespace

// Lets the type travel through addColumn and QFETCH. The macro has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<RowHitArea::Kind>)
Q_DECLARE_METATYPE(MessageFormat)

class TestMessageActionRows : public QObject
{
    Q_OBJECT
private slots:
    void barControls_data();
    void barControls();
    void barTapsCarryTheMessage();
    void threadSummaryOpensTheThread();
    void countdown_data();
    void countdown();
    void countdownTicksAndStops();
    void buttonsActOnTheirOwnRow();
    void remainingSeconds_data();
    void remainingSeconds();
};

void TestMessageActionRows::barControls_data()
{
    QTest::addColumn<QString>("conversation");
    QTest::addColumn<bool>("isOwn");
    QTest::addColumn<bool>("hasId");
    QTest::addColumn<bool>("reactions");
    QTest::addColumn<QList<RowHitArea::Kind>>("bar");
    QTest::addColumn<MessageFormat>("format");
    const auto bubble = MessageFormat::bubble, plain = MessageFormat::plain, compact = MessageFormat::compact;
    // The rows follow one rule in all three formats: reply and more are always there, react needs
    // reactions switched on, edit needs an own message with an id, and pin appears only in
    // channels.
    QTest::newRow("other in channel") << "#sala" << false << true << true
                                      << QList<K>{K::barReply, K::barReact, K::barPin, K::barMore} << bubble;
    QTest::newRow("own in channel") << "#sala" << true << true << true
                                    << QList<K>{K::barReply, K::barReact, K::barEdit, K::barPin, K::barMore} << bubble;
    // Without an id only edit goes away; pin stays.
    QTest::newRow("own without id") << "#sala" << true << false << true
                                    << QList<K>{K::barReply, K::barReact, K::barPin, K::barMore} << bubble;
    QTest::newRow("own private") << "bea" << true << true << true << QList<K>{K::barReply, K::barReact, K::barEdit, K::barMore}
                                 << bubble;
    QTest::newRow("reactions off") << "#sala" << false << true << false << QList<K>{K::barReply, K::barPin, K::barMore}
                                   << bubble;
    QTest::newRow("own in channel, plain") << "#sala" << true << true << true
                                           << QList<K>{K::barReply, K::barReact, K::barEdit, K::barPin, K::barMore} << plain;
    QTest::newRow("other private, plain") << "bea" << false << true << true << QList<K>{K::barReply, K::barReact, K::barMore}
                                          << plain;
    QTest::newRow("other in channel, compact") << "#sala" << false << true << true
                                               << QList<K>{K::barReply, K::barReact, K::barPin, K::barMore} << compact;
    // Two conditions at once: reactions off removes react and the private conversation removes
    // pin, while edit stays because the message is the user's own.
    QTest::newRow("own private, compact") << "bea" << true << true << false << QList<K>{K::barReply, K::barEdit, K::barMore}
                                          << compact;
}

void TestMessageActionRows::barControls()
{
    QFETCH(QString, conversation);
    QFETCH(bool, isOwn);
    QFETCH(bool, hasId);
    QFETCH(bool, reactions);
    QFETCH(QList<RowHitArea::Kind>, bar);
    QFETCH(MessageFormat, format);
    ChatMessage m = isOwn ? own(0, conversation, QStringLiteral("id-0")) : line(0);
    m.channel = conversation;
    if (!hasId)
        m.messageId.reset();
    Rig rig(conversation, {m}, reactions, format);
    // Only the bar's kinds are kept, since a row can have other areas too. Their order is kept as
    // well, so the comparison also checks the order of the controls.
    QList<K> shown;
    for (const K k : rig.hitKinds(0))
        if (k == K::barReply || k == K::barReact || k == K::barEdit || k == K::barPin || k == K::barMore)
            shown << k;
    QCOMPARE(shown, bar);
    // The controls lie inside the row, where a tap reaches them.
    rig.tap(0, K::barMore);
    QCOMPARE(rig.actions.size(), 1);
    QCOMPARE(rig.actions.first().first, MessageBarAction::more);
}

void TestMessageActionRows::barTapsCarryTheMessage()
{
    Rig rig(QStringLiteral("#sala"), {line(0), line(1)});
    // The taps jump between rows, so an action that carried the id of the last or the first row
    // would show up in the list.
    rig.tap(1, K::barPin);
    rig.tap(0, K::barReply);
    rig.tap(1, K::barMore);
    QCOMPARE(rig.actions, (QList<std::pair<MessageBarAction, QString>>{
                              {MessageBarAction::pin, "id-1"}, {MessageBarAction::reply, "id-0"}, {MessageBarAction::more, "id-1"}}));
    QCOMPARE(rig.hitOf(1, K::barPin)->value, QString("Fijar mensaje"));
}

void TestMessageActionRows::threadSummaryOpensTheThread()
{
    Rig rig(QStringLiteral("#sala"), {line(0), line(1), line(2)});
    rig.session->addReplies("#sala", "id-1", 1);
    rig.session->addReplies("#sala", "id-2", 2);
    // The replies were added after the rows had been laid out, so each row has to be built again
    // to pick them up.
    for (int row = 0; row < 3; ++row)
        rig.view.rowDelegate().invalidateRow(row);
    QVERIFY(!rig.hitOf(0, K::threadSummary));
    QVERIFY(rig.texts(1).contains("1 respuesta"));
    QVERIFY(rig.texts(2).contains("2 respuestas"));
    rig.tap(2, K::threadSummary);
    QCOMPARE(rig.actions.last(), (std::pair<MessageBarAction, QString>{MessageBarAction::thread, "id-2"}));
}

void TestMessageActionRows::countdown_data()
{
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("writtenAgoMs");
    QTest::addColumn<bool>("held");
    QTest::addColumn<QString>("label");
    QTest::newRow("no delay") << 0 << 0 << true << "Enviando...";
    // Only whole seconds count as elapsed: 3700 ms is 3 s, and 10 - 3 leaves 7.
    QTest::newRow("10 s, 3.7 s ago") << 10 << 3700 << true << "Enviando en 7s...";
    // A timestamp one minute ahead of the clock must not lengthen the wait, so the label stays at
    // the full 10 s.
    QTest::newRow("clock set back") << 10 << -60000 << true << "Enviando en 10s...";
    // Once the delay is over the number disappears, but the buttons remain as long as the message
    // is held.
    QTest::newRow("past the delay") << 10 << 12000 << true << "Enviando...";
    // Same times as the 3.7 s row, but the session no longer holds the message, so there is no
    // number and there are no buttons.
    QTest::newRow("written, waiting for the echo") << 10 << 3700 << false << "Enviando...";
}

void TestMessageActionRows::countdown()
{
    QFETCH(int, delay);
    QFETCH(int, writtenAgoMs);
    QFETCH(bool, held);
    QFETCH(QString, label);
    // A negative age puts the timestamp after the clock's time.
    const QDateTime at = kBase.addMSecs(-writtenAgoMs);
    Rig rig(QStringLiteral("#sala"), {pending("p1", at, delay)});
    if (held)
        rig.session->held.insert("p1");
    rig.view.rowDelegate().invalidateRow(0);
    QVERIFY2(rig.texts(0).contains(label), qPrintable(rig.texts(0).join('|')));
    // The buttons depend on the session holding the message and not on the time left, so they show
    // even with a delay of 0.
    QCOMPARE(bool(rig.hitOf(0, K::sendPendingNow)), held);
    QCOMPARE(bool(rig.hitOf(0, K::deletePending)), held);
}

void TestMessageActionRows::countdownTicksAndStops()
{
    Rig rig(QStringLiteral("#sala"), {pending("p1", kBase, std::nullopt)});
    // The message has no delay of its own, so the setting applies, here changed after the view was
    // built.
    rig.delaySetting = 3;
    rig.session->held.insert("p1");
    rig.view.rowDelegate().invalidateRow(0);
    QVERIFY(rig.texts(0).contains("Enviando en 3s..."));
    // No row is invalidated by hand from here on: the ticker has to refresh the label while the
    // clock moves, from 3 to 2 and then, after 3 s in all, to the text without a number.
    rig.clock.advance(1000);
    QVERIFY(rig.texts(0).contains("Enviando en 2s..."));
    rig.clock.advance(2000);
    QVERIFY(rig.texts(0).contains("Enviando..."));
}

void TestMessageActionRows::buttonsActOnTheirOwnRow()
{
    Rig rig(QStringLiteral("#sala"), {pending("older", kBase.addSecs(-2), 30), pending("newer", kBase, 30)});
    rig.session->held = {"older", "newer"};
    rig.view.rowDelegate().invalidateRow(0);
    rig.view.rowDelegate().invalidateRow(1);
    // The buttons can change the height of the rows, so the layout has to finish before the taps
    // work out their positions.
    settleList(rig.view);
    // Both rows show the same two buttons, so the recorded pendingId is what tells whether a tap
    // reached its own row.
    rig.tap(0, K::sendPendingNow);
    rig.tap(1, K::deletePending);
    QCOMPARE(rig.actions, (QList<std::pair<MessageBarAction, QString>>{{MessageBarAction::sendPendingNow, "older"},
                                                                     {MessageBarAction::deletePending, "newer"}}));
}

void TestMessageActionRows::remainingSeconds_data()
{
    QTest::addColumn<std::optional<int>>("own");
    QTest::addColumn<int>("setting");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<int>("remaining");
    QTest::newRow("none") << std::optional<int>() << 0 << qint64(0) << 0;
    // 999 ms is not yet a whole second, so all 5 remain.
    QTest::newRow("setting") << std::optional<int>() << 5 << qint64(999) << 5;
    // The message's own 10 s go before the setting of 5, and 3700 ms take off 3.
    QTest::newRow("own over setting") << std::optional<int>(10) << 5 << qint64(3700) << 7;
    // A start in the future counts as no time elapsed, so the result never exceeds the delay.
    QTest::newRow("future") << std::optional<int>(10) << 0 << qint64(-5000) << 10;
    // 50 s after a 10 s delay gives 0 and not -40.
    QTest::newRow("past") << std::optional<int>(10) << 0 << qint64(50000) << 0;
}

void TestMessageActionRows::remainingSeconds()
{
    QFETCH(std::optional<int>, own);
    QFETCH(int, setting);
    QFETCH(qint64, elapsedMs);
    QFETCH(int, remaining);
    ChatMessage m = pending("p", kBase, own);
    // The current time is passed in, so the arithmetic is checked without a view or a clock.
    QCOMPARE(pendingRemainingSeconds(m, setting, kBase.toMSecsSinceEpoch() + elapsedMs), remaining);
}

QTEST_MAIN(TestMessageActionRows)
#include "test_message_action_rows.moc"
