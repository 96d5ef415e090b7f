// The message list as a widget: bottom hold, scroll anchoring, the jump
// button and its ticker, row taps and the context-menu gestures.

#include "FakeRowActions.h"
#include "core/Clock.h"
#include "core/SharedTicker.h"
#include "screens/chat/messagelist/JumpToLatestButton.h"
#include "screens/chat/messagelist/MessageListView.h"

#include "ListSettle.h"
#include "screens/chat/messagelist/ReactionStrip.h"
#include "settings/ThemePalette.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QTest>

namespace {

using namespace listfixture;

// Each call builds a fresh context, so a test can change its copy before setContext without
// touching the others. Channels start out in the compact format.
MessageListContext context()
{
    MessageListContext c;
    c.theme = *findBuiltInTheme(ThemeNames::oscuro);
    c.conversation = QStringLiteral("#sala");
    c.ownNick = QStringLiteral("yo");
    c.display.channelFormat = MessageFormat::compact;
    return c;
}

void settle(MessageListView &view)
{
    settleList(view);
}

// Finds a row again after the list has changed, when its old number may be wrong: with 500 rows
// put in front, row 60 becomes row 560. Gives the first match when a key occurs twice, and -1 when
// it is absent.
int rowOfKey(MessageListView &view, const QString &key)
{
    for (int i = 0; i < view.messageModel().rowCount(); ++i)
        if (view.messageModel().rowKeyAt(i) == key)
            return i;
    return -1;
}

// The order of the members matters: the ticker is built on the clock and the view on the ticker,
// and destruction runs the other way, so the view is gone before the ticker it points to.
struct Rig {
    VirtualClock clock;
    SharedTicker ticker{clock, 66};
    MessageListView view{&ticker};
    QList<ChatMessage> list;

    // The size is set before the conversation opens because rows are laid out for a width. The
    // lines get the ids id-0 up to id-(count - 1), which tests use to foresee keys.
    explicit Rig(int count = 60)
    {
        view.resize(420, 520);
        view.setContext(context());
        list = lines(0, count);
        view.openConversation(list);
        view.show();
        QVERIFY2(QTest::qWaitForWindowExposed(&view), "exposed");
        settle(view);
    }
};

} // namespace

// Each test builds its own view on a VirtualClock. Results are read from the scroll bar and row
// geometry, from the delegate's paint operations and hit areas, or from its counters of layouts
// and painted images. After a change a test generally settles the view before it reads geometry,
// since rows are measured in the course of layout. A slot ending in _data supplies the cases for
// the slot of the same name, which runs once for each.
class MessageListViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void opensAtNewestAndStaysThereOnAppend();
    void scrolledAwayRowStaysPut_data();
    void scrolledAwayRowStaysPut();
    void jumpButtonCountsAndResets();
    void jumpButtonTicksOnSharedTicker();
    void jumpButtonPulse();
    void onlyRowsNearTheViewportAreLaidOut();
    void stripTapsHandTheMessage();
    void contextMenuGestures();
    void failingRowIsEmpty();
    void topReachedAsksForOlderHistory();
    void rowsSharingAKeySettle();
    void rowParts_data();
    void rowParts();
    void chatStyleColoursNicksAndTimes_data();
    void chatStyleColoursNicksAndTimes();
    void paintedRowsAreReusedUntilTheyChange_data();
    void paintedRowsAreReusedUntilTheyChange();
    void switchingBackKeepsRowsLaidOut_data();
    void switchingBackKeepsRowsLaidOut();
    void rowsComingBackNeverShareARevision();
    void rowImagesStayWithinAFewScreens();
};

void MessageListViewTest::opensAtNewestAndStaysThereOnAppend()
{
    Rig rig;
    QScrollBar *bar = rig.view.verticalScrollBar();
    // With a list shorter than the viewport both value and maximum would be 0 and the next
    // comparison would prove nothing.
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    // The new ids carry on from id-59. The rows make the maximum grow, so the bar has to move
    // along with it to stay at the end.
    rig.list << lines(60, 5);
    rig.view.setMessages(rig.list);
    settle(rig.view);
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(!rig.view.isScrolledAway());
    // The newest row is the one at the bottom edge.
    QCOMPARE(rig.view.rowAt(QPoint(10, rig.view.viewport()->height() - 3)), rig.list.size() - 1);
}

void MessageListViewTest::scrolledAwayRowStaysPut_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("append") << "append";
    QTest::newRow("500-message prepend") << "prepend";
    QTest::newRow("row above 200 px taller") << "taller";
}

// Notes which row lies at y 200 and where its top is, changes the list below or above it, and
// expects the same row at the same pixel afterwards. The row is remembered by key because a
// prepend changes its number.
void MessageListViewTest::scrolledAwayRowStaysPut()
{
    QFETCH(QString, change);
    Rig rig(120);
    QScrollBar *bar = rig.view.verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    settle(rig.view);
    const int row = rig.view.rowAt(QPoint(10, 200));
    // The "taller" case changes the row two above this one, so there have to be rows before it.
    QVERIFY(row > 5);
    const QString key = rig.view.messageModel().rowKeyAt(row);
    const int top = rig.view.visualRect(rig.view.messageModel().index(row)).top();

    if (change == u"append") {
        // Ids from 1000 up cannot clash with the 120 rows already there, id-0 to id-119.
        rig.list << lines(1000, 3);
        rig.view.setMessages(rig.list);
    } else if (change == u"prepend") {
        // These ids run from -500 to -1, so they are new keys too, and the watched row moves down
        // by 500 numbers.
        rig.view.setMessages(lines(-500, 500) + rig.list);
    } else {
        const int above = row - 2;
        const int before = rig.view.visualRect(rig.view.messageModel().index(above)).height();
        // Ten line breaks add ten text lines. The check below asks for at least 150 px more, which
        // ten lines of 15 px would reach, so the case cannot pass without a real change of height
        // above the watched row.
        rig.list[above].message += QString(u'\n').repeated(10) + QStringLiteral("fin");
        rig.view.setMessages(rig.list);
        settle(rig.view);
        QVERIFY(rig.view.visualRect(rig.view.messageModel().index(above)).height() >= before + 150);
    }
    settle(rig.view);
    const int now = rowOfKey(rig.view, key);
    QVERIFY(now >= 0);
    // The top is compared to the exact pixel: a correction based on an estimated height would show
    // up here as a shift.
    QCOMPARE(rig.view.visualRect(rig.view.messageModel().index(now)).top(), top);
    QVERIFY(rig.view.isScrolledAway());
}

// The button needs two things at once: the list scrolled away from the end, and messages that
// arrived since. The test goes through the first alone, then both, then the click that clears the
// count and returns to the end.
void MessageListViewTest::jumpButtonCountsAndResets()
{
    Rig rig;
    QScrollBar *bar = rig.view.verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    settle(rig.view);
    QVERIFY(rig.view.isScrolledAway());
    // Scrolled away with no new messages: no button.
    QVERIFY(!rig.view.jumpButton()->isVisible());
    rig.list << lines(500, 3);
    rig.view.setMessages(rig.list);
    settle(rig.view);
    QCOMPARE(rig.view.newWhileAway(), 3);
    QVERIFY(rig.view.jumpButton()->isVisible());
    QCOMPARE(rig.view.jumpButton()->count(), 3);
    // 12 from the right, 8 from the bottom.
    const QRect g = rig.view.jumpButton()->geometry();
    // QRect::right() is the last pixel inside the rectangle, hence the extra 1: in a view 420
    // wide, a button whose last pixel is 407 leaves 420 - 407 - 1 = 12. The same goes for bottom()
    // on the next line.
    QCOMPARE(rig.view.width() - g.right() - 1, 12);
    QCOMPARE(rig.view.height() - g.bottom() - 1, 8);

    rig.view.setReduceMotion(true);
    QTest::mouseClick(rig.view.jumpButton(), Qt::LeftButton);
    settle(rig.view);
    QCOMPARE(rig.view.newWhileAway(), 0);
    QVERIFY(!rig.view.jumpButton()->isVisible());
    QCOMPARE(bar->value(), bar->maximum());
    // 99 is still written out in full, and 100 is already shortened.
    QCOMPARE(JumpToLatestButton::countText(99), QStringLiteral("99"));
    QCOMPARE(JumpToLatestButton::countText(100), QStringLiteral("99+"));
}

// Follows the button's hold on the ticker. The button is the ticker's one listener here, so
// whether the ticker runs shows whether the button is listening.
void MessageListViewTest::jumpButtonTicksOnSharedTicker()
{
    VirtualClock clock;
    SharedTicker ticker(clock, 66);
    QWidget host;
    host.resize(200, 200);
    // The host owns the button as its child. The host is declared after the ticker, so both
    // widgets are destroyed before the ticker the button points to.
    auto *button = new JumpToLatestButton(&ticker, &host);
    host.show();
    // It pulses once its window is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // The pulse may start a little after the window is exposed, so this keeps processing events
    // until it does.
    QTRY_VERIFY(button->isTicking());
    QVERIFY(ticker.isRunning());
    for (int i = 0; i < 3; ++i)
        ticker.tick();
    // Three ticks of 66 ms give a phase of 198 ms.
    QCOMPARE(button->phaseMs(), 198);
    clock.advance(66 * 13);
    // The clock moves on by 13 intervals without a call to tick: 198 + 858 = 1056, which wraps at
    // 1000 to a phase of 56. So the phase follows the clock's time and not a count of ticks.
    QCOMPARE(button->phaseMs(), (66 * 16) % 1000);
    // Reduced motion takes the button off the ticker, which then stops for lack of listeners.
    // Turning it off again must start both, as the button is still visible.
    button->setReduceMotion(true);
    QVERIFY(!button->isTicking());
    QVERIFY(!ticker.isRunning());
    button->setReduceMotion(false);
    QVERIFY(ticker.isRunning());
    // A hidden button has to give up its place as listener, or the ticker would go on running for
    // something nobody sees.
    button->hide();
    QCOMPARE(ticker.listenerCount(), 0);
    QVERIFY(!ticker.isRunning());
}

void MessageListViewTest::jumpButtonPulse()
{
    // The still look is sampled at 500 ms, where the moving pulse is at its highest. An offset of
    // 0 there shows that the time is ignored.
    const auto still = JumpToLatestButton::pulseAt(500, true);
    QCOMPARE(still.opacity, 0.7);
    QCOMPARE(still.offset, 0.0);
    const auto start = JumpToLatestButton::pulseAt(0, false);
    QCOMPARE(start.opacity, 0.4);
    QCOMPARE(start.glow, 0.35);
    const auto mid = JumpToLatestButton::pulseAt(500, false);
    // A negative offset is upwards, as y grows downwards in a widget. The values halfway through
    // the 1000 ms cycle are compared with a small tolerance and not exactly.
    QVERIFY(qAbs(mid.offset + 4) < 0.05); // the top of the bob
    QVERIFY(qAbs(mid.opacity - 0.7) < 0.02);
}

// Counts layouts to show that the work depends on the viewport and not on the length of the list.
// Laying out all 4000 rows would take the counter far past the limit of 200.
void MessageListViewTest::onlyRowsNearTheViewportAreLaidOut()
{
    Rig rig(4000);
    const quint64 laidOut = rig.view.rowDelegate().layoutCount();
    QVERIFY(laidOut > 0);
    QVERIFY2(laidOut < 200, qPrintable(QString::number(laidOut)));
    // The list opens at its newest row, so the last one must have been measured, while the first,
    // thousands of rows away, must not.
    QVERIFY(rig.view.rowDelegate().isMeasured(3999));
    QVERIFY(!rig.view.rowDelegate().isMeasured(0));
    const quint64 before = rig.view.rowDelegate().layoutCount();
    // The view is still at the bottom and follows the append, so only the last of these 1000 rows
    // come near the viewport. The difference of the counter leaves out the work of opening.
    QList<ChatMessage> burst = rig.list + lines(5000, 1000);
    rig.view.setMessages(burst);
    settle(rig.view);
    // An append burst lays out only what comes near the viewport.
    QVERIFY(rig.view.rowDelegate().layoutCount() - before < 200);
}

void MessageListViewTest::stripTapsHandTheMessage()
{
    VirtualClock clock;
    SharedTicker ticker(clock, 66);
    MessageListView view(&ticker);
    view.resize(420, 400);
    MessageListContext c = context();
    c.display.channelFormat = MessageFormat::bubble;
    view.setContext(c);
    QList<std::pair<QString, QString>> reacted;
    MessageListSeams seams;
    // The seam receives the whole message. Its id is optional, and an absent one is recorded as an
    // empty string, which would fail the comparisons below.
    seams.react = [&](const ChatMessage &m, const QString &emoji) { reacted.append({m.messageId.value_or(QString()), emoji}); };
    view.setSeams(seams);
    QList<ChatMessage> list = {line(1), line(2)};
    // Just the second message has a reaction, so a pill can be found in row 1 and not in row 0.
    list[1].reactionUsers.insert(QStringLiteral("🔥"), {QStringLiteral("ana")});
    view.openConversation(list);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    settle(view);

    // Taps the first hit area of the given kind in a row, and of the given value if one is named.
    // With no match it returns false, so the QVERIFY around it fails. It returns right after the
    // tap, as the row may have been laid out again and its hits should not be read further.
    const auto tap = [&](int row, RowHitArea::Kind kind, const QString &value = {}) {
        const RowPaint &paint = view.rowDelegate().rowPaint(row);
        for (const RowHitArea &hit : paint.hits) {
            if (hit.kind == kind && (value.isEmpty() || hit.value == value)) {
                view.tapAt((hit.rect.center() + view.visualRect(view.messageModel().index(row)).topLeft()).toPoint());
                settle(view);
                return true;
            }
        }
        return false;
    };
    QVERIFY(tap(1, RowHitArea::Kind::reaction, QStringLiteral("🔥")));
    QCOMPARE(reacted.size(), 1);
    QCOMPARE(reacted.at(0), std::make_pair(QStringLiteral("id-2"), QStringLiteral("🔥")));
    // The palette opens by row key and closes after a choice.
    QVERIFY(tap(0, RowHitArea::Kind::paletteToggle));
    QVERIFY(view.rowDelegate().paletteOpen(QStringLiteral("id-1")));
    QVERIFY(!view.rowDelegate().paletteOpen(QStringLiteral("id-2")));
    // Choosing from the palette goes through the same seam as tapping a pill, here with an emoji
    // the message does not have yet.
    QVERIFY(tap(0, RowHitArea::Kind::paletteEmoji, QStringLiteral("🎉")));
    QCOMPARE(reacted.last(), std::make_pair(QStringLiteral("id-1"), QStringLiteral("🎉")));
    QVERIFY(!view.rowDelegate().paletteOpen(QStringLiteral("id-1")));
    // The open state lives by key: it survives the list arriving again.
    QVERIFY(tap(0, RowHitArea::Kind::paletteToggle));
    // The extra line in front moves id-1 from row 0 to row 1. Open state kept by row number would
    // now belong to id-0.
    view.setMessages(lines(0, 1) + list);
    settle(view);
    QVERIFY(view.rowDelegate().paletteOpen(QStringLiteral("id-1")));
}

// Sends both kinds of context-menu event to the viewport. A mouse event picks the row under the
// pointer and passes on the global position; a keyboard event picks the current row and passes no
// position.
void MessageListViewTest::contextMenuGestures()
{
    Rig rig(10);
    auto actions = std::make_shared<FakeRowActions>();
    MessageListSeams seams;
    seams.rowActions = actions;
    rig.view.setSeams(seams);
    settle(rig.view);
    // A point 10 px above the bottom edge lies in the newest of the ten rows, id-9.
    const QPoint at(40, rig.view.viewport()->height() - 10);
    QContextMenuEvent mouse(QContextMenuEvent::Mouse, at, rig.view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(rig.view.viewport(), &mouse);
    QCOMPARE(actions->menus.size(), 1);
    QVERIFY(actions->menus.at(0).at.has_value());
    QCOMPARE(*actions->menus.at(0).at, rig.view.viewport()->mapToGlobal(at));
    QCOMPARE(actions->menus.at(0).id, QStringLiteral("id-9"));
    QVERIFY(!actions->menus.at(0).own);
    // Row 8 is made current so that the keyboard menu must differ from the mouse menu before it,
    // which was for row 9. The event's own point is left at (0, 0) and must not decide the row.
    rig.view.setCurrentIndex(rig.view.messageModel().index(8));
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(), QPoint());
    QApplication::sendEvent(rig.view.viewport(), &key);
    QCOMPARE(actions->menus.size(), 2);
    QVERIFY(!actions->menus.at(1).at.has_value());
    QCOMPARE(actions->menus.at(1).id, QStringLiteral("id-8"));
}

void MessageListViewTest::failingRowIsEmpty()
{
    Rig rig(6);
    MessageListSeams seams;
    // Renders each message as one run of plain text but throws for id-3. The exception has to be
    // stopped inside the row's layout, so that one bad message costs its own row and not the list.
    seams.renderMessageText = [](const ChatMessage &m, bool, bool, std::optional<double>) -> RichText {
        if (m.messageId == QStringLiteral("id-3"))
            throw std::runtime_error("roto");
        RichText t;
        t.root.text = m.message;
        return t;
    };
    rig.view.setSeams(seams);
    settle(rig.view);
    // The failing row takes no height at all, and the row after it is laid out as usual.
    QCOMPARE(rig.view.rowDelegate().rowPaint(3).height, 0.0);
    QVERIFY(rig.view.rowDelegate().rowPaint(4).height > 10);
}

void MessageListViewTest::topReachedAsksForOlderHistory()
{
    Rig rig(60);
    int asked = 0;
    connect(&rig.view, &MessageListView::olderHistoryRequested, this, [&] { ++asked; });
    // The list opened at the bottom, so this is a real move to the top. The count is read at once,
    // without settling, and a second request for the same arrival would fail the comparison.
    rig.view.verticalScrollBar()->setValue(0);
    QCOMPARE(asked, 1);
}

void MessageListViewTest::rowsSharingAKeySettle()
{
    // Four lines of one run under one id: each row keeps its own height.
    Rig rig(0);
    QList<ChatMessage> run;
    for (int i = 0; i < 4; ++i) {
        // Each round uses the number 7, so the four records carry the same id and with it the same
        // row key.
        ChatMessage m = line(7, kSystemNick, QStringLiteral("ana se unió"));
        m.isSystem = true;
        run << m;
    }
    rig.view.openConversation(run);
    settle(rig.view);
    // Row 1 takes no space while row 3 is more than 20 px tall. If heights were stored by key
    // alone, the four rows would overwrite one another's and the layout could not come to rest.
    QCOMPARE(rig.view.visualRect(rig.view.messageModel().index(1)).height(), 0);
    QVERIFY(rig.view.visualRect(rig.view.messageModel().index(3)).height() > 20);
}

// The first seven columns are settings, the last five say what the second row must then contain.
// Enum values travel as int and are cast back in the test.
void MessageListViewTest::rowParts_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("conversation");
    QTest::addColumn<bool>("grouped");
    QTest::addColumn<bool>("showTime");
    QTest::addColumn<int>("timePos");
    QTest::addColumn<int>("avatarPos");
    QTest::addColumn<bool>("reactions");
    QTest::addColumn<int>("times");      // "HH:mm" texts drawn (an invisible aligner is not drawn)
    QTest::addColumn<bool>("nickShown");
    QTest::addColumn<int>("avatarSide"); // -1 left of the nick, 1 right, 0 none
    QTest::addColumn<bool>("timeAfterText");
    QTest::addColumn<bool>("strip");
    using P = MessageTimestampPosition;
    using A = ChannelAvatarPosition;
    const int plain = int(MessageFormat::plain), compact = int(MessageFormat::compact), bubble = int(MessageFormat::bubble);
    QTest::newRow("plain head") << plain << "#sala" << false << true << int(P::beforeNick) << int(A::left) << true << 1 << true << -1 << false << true;
    QTest::newRow("plain grouped: no head") << plain << "#sala" << true << true << int(P::beforeNick) << int(A::left) << true << 0 << false << 0 << false << true;
    QTest::newRow("plain time after text") << plain << "#sala" << false << true << int(P::afterMessage) << int(A::right) << true << 1 << true << 1 << true << true;
    QTest::newRow("plain no time") << plain << "#sala" << false << false << int(P::afterNick) << int(A::hidden) << true << 0 << true << 0 << false << true;
    // A grouped compact row loses nick and avatar but keeps its time, whereas the grouped plain
    // row above loses all three with its head.
    QTest::newRow("compact grouped: one line") << compact << "#sala" << true << true << int(P::afterNick) << int(A::left) << true << 1 << false << 0 << false << false;
    QTest::newRow("compact head, time after nick") << compact << "#sala" << false << true << int(P::afterNick) << int(A::left) << true << 1 << true << -1 << false << false;
    // A name without # makes the conversation private. There the avatar stays at the left whatever
    // the channel's avatar setting says, which this row tries with right and the next with hidden.
    QTest::newRow("compact private: avatar left despite right") << compact << "bea" << false << true << int(P::beforeNick) << int(A::right) << true << 1 << true << -1 << false << false;
    QTest::newRow("compact private: avatar left despite hidden") << compact << "bea" << false << false << int(P::beforeNick) << int(A::hidden) << true << 0 << true << -1 << false << false;
    QTest::newRow("bubble reactions off: no strip") << bubble << "#sala" << false << true << int(P::afterNick) << int(A::hidden) << false << 1 << true << 0 << false << false;
    QTest::newRow("bubble private, time after message") << bubble << "bea" << false << true << int(P::afterMessage) << int(A::left) << true << 1 << true << -1 << true << true;
}

// Opens two messages by the same nick and inspects the second one's paint operations and hit
// areas, without showing the view. Drawn texts are recognised by their exact content, so the
// message texts must differ from the nick and from the time.
void MessageListViewTest::rowParts()
{
    QFETCH(int, format);
    QFETCH(QString, conversation);
    QFETCH(bool, grouped);
    QFETCH(bool, showTime);
    QFETCH(int, timePos);
    QFETCH(int, avatarPos);
    QFETCH(bool, reactions);
    QFETCH(int, times);
    QFETCH(bool, nickShown);
    QFETCH(int, avatarSide);
    QFETCH(bool, timeAfterText);
    QFETCH(bool, strip);
    VirtualClock clock;
    SharedTicker ticker(clock, 66);
    MessageListView view(&ticker);
    view.resize(480, 400);
    MessageListContext c = context();
    c.conversation = conversation;
    // Both formats are set, so the case's format applies whether its conversation is a channel or
    // private.
    c.display.channelFormat = c.display.privateFormat = MessageFormat(format);
    c.display.showTimestamp = showTime;
    c.display.reactionsEnabled = reactions;
    c.timestampPosition = MessageTimestampPosition(timePos);
    c.avatarPosition = ChannelAvatarPosition(avatarPos);
    view.setContext(c);
    ChatMessage first = line(1, QStringLiteral("bea"), QStringLiteral("primero"));
    ChatMessage second = line(2, QStringLiteral("bea"), QStringLiteral("segundo"));
    first.channel = second.channel = conversation;
    // 30 seconds after the first message the second joins its group and has no head; an hour later
    // it starts a group of its own.
    second.timestamp = first.timestamp.addSecs(grouped ? 30 : 3600);
    view.openConversation({first, second});
    const RowPaint &paint = view.rowDelegate().rowPaint(1);
    const QString time = second.timestamp.toString(QStringLiteral("HH:mm"));
    int timeTexts = 0;
    // -1 stands for "not drawn", which is why the check below reads nickX >= 0 as the nick being
    // shown.
    qreal nickX = -1, timeX = -1;
    for (const RowPaintOp &op : paint.ops) {
        if (op.kind != RowPaintOp::Kind::Text)
            continue;
        if (op.text == time) {
            ++timeTexts;
            timeX = op.rect.left();
        }
        if (op.text == u"bea")
            nickX = op.rect.left();
    }
    QCOMPARE(timeTexts, times);
    QCOMPARE(nickX >= 0, nickShown);
    int side = 0;
    bool hasStrip = false;
    for (const RowHitArea &hit : paint.hits) {
        // The side is judged against the nick's left edge, so this needs a nick in the row. The
        // grouped cases expect no avatar, and side then stays 0.
        if (hit.kind == RowHitArea::Kind::avatar)
            side = hit.rect.center().x() < nickX ? -1 : 1;
        if (hit.kind == RowHitArea::Kind::paletteToggle)
            hasStrip = true;
    }
    QCOMPARE(side, avatarSide);
    QCOMPARE(hasStrip, strip);
    // Checked only for the cases with the time after the text: it must not start left of the
    // message body.
    if (timeAfterText)
        QVERIFY(timeX >= paint.bodyRect.left() && paint.bodyRect.isValid());
}

void MessageListViewTest::chatStyleColoursNicksAndTimes_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("bubble") << int(MessageFormat::bubble);
    QTest::newRow("plain") << int(MessageFormat::plain);
    QTest::newRow("compact") << int(MessageFormat::compact);
}

// A chosen chat style paints every other nick and time stamp in its colours;
// without one each nick keeps its own colour.
void MessageListViewTest::chatStyleColoursNicksAndTimes()
{
    QFETCH(int, format);
    VirtualClock clock;
    SharedTicker ticker(clock, 66);
    MessageListView view(&ticker);
    view.resize(480, 400);
    MessageListContext c = context();
    c.display.channelFormat = MessageFormat(format);
    c.display.showTimestamp = true;
    const ChatMessage m = line(1, QStringLiteral("bea"), QStringLiteral("hola"));
    const QString time = m.timestamp.toString(QStringLiteral("HH:mm"));
    // Reads the colours of the nick and the time from the row's paint operations. A text that is
    // not drawn leaves its colour invalid, which the checks below use to tell whether a time was
    // there.
    const auto colours = [&] {
        QColor nick, stamp;
        for (const RowPaintOp &op : view.rowDelegate().rowPaint(0).ops) {
            if (op.kind != RowPaintOp::Kind::Text)
                continue;
            if (op.text == u"bea")
                nick = op.colour;
            if (op.text == time)
                stamp = op.colour;
        }
        return std::pair{nick, stamp};
    };
    view.setContext(c);
    view.openConversation({m});
    const auto [plainNick, plainStamp] = colours();
    QVERIFY(plainNick.isValid());
    // The nick's own colour must differ from the style's, or the comparison after the change would
    // pass without any style being applied.
    QVERIFY(plainNick != QColor::fromRgba(0xFF00FF41));

    c.styleNickColour = 0xFF00FF41;
    c.styleTimestampColour = 0xFF006619;
    view.setContext(c);
    view.openConversation({m});
    const auto [styledNick, styledStamp] = colours();
    QCOMPARE(styledNick, QColor::fromRgba(0xFF00FF41));
    // The time's colour is compared only if the first pass drew a time; the nick's is checked in
    // every format.
    if (plainStamp.isValid())
        QCOMPARE(styledStamp, QColor::fromRgba(0xFF006619));
}


void MessageListViewTest::paintedRowsAreReusedUntilTheyChange_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("bubble") << int(MessageFormat::bubble);
    QTest::newRow("plain") << int(MessageFormat::plain);
    QTest::newRow("compact") << int(MessageFormat::compact);
}

// Rows are painted once and copied on later frames; a changed record is
// painted anew.
void MessageListViewTest::paintedRowsAreReusedUntilTheyChange()
{
    QFETCH(int, format);
    VirtualClock clock;
    SharedTicker ticker(clock, 66);
    MessageListView view(&ticker);
    view.resize(420, 520);
    MessageListContext c = context();
    c.display.channelFormat = MessageFormat(format);
    view.setContext(c);
    QList<ChatMessage> list = lines(0, 12);
    view.openConversation(list);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    settle(view);
    const auto grab = [&] {
        QImage out(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        view.viewport()->render(&out);
        return out;
    };
    const QImage first = grab();
    // The counter is read after the first grab, so the images painted for that frame are already
    // included.
    const quint64 painted = view.rowDelegate().rowImagesPainted();
    QVERIFY(painted > 0);
    QCOMPARE(grab(), first);
    QCOMPARE(view.rowDelegate().rowImagesPainted(), painted); // copied, not painted again

    // The newest row's text changes: its pixels change with it.
    const int newest = int(list.size()) - 1;
    // The rectangle is taken before the change and used on both images, so the same area of the
    // list is compared.
    const QRect rowRect = view.visualRect(view.messageModel().index(newest));
    list[newest].message = QStringLiteral("un texto bastante más largo que el de antes, con otras letras");
    view.setMessages(list);
    settle(view);
    const QImage changed = grab();
    QVERIFY(view.rowDelegate().rowImagesPainted() > painted);
    QVERIFY(changed.copy(rowRect) != first.copy(rowRect));
}

namespace {
// The prefix turns id-0 into otra-id-0, so no row here shares a key with #sala. With equal keys,
// layouts remembered for one conversation could be taken for the other's.
QList<ChatMessage> otherConversation()
{
    QList<ChatMessage> out = lines(0, 30);
    for (ChatMessage &m : out) {
        m.channel = QStringLiteral("#otra");
        m.messageId = QStringLiteral("otra-") + *m.messageId;
    }
    return out;
}

// Replaces the conversation in its own copy of the context, then sets that context before the
// rows, as they are laid out by its theme and format.
void open(MessageListView &view, const QString &conversation, const QList<ChatMessage> &rows, MessageListContext c = context())
{
    c.conversation = conversation;
    view.setContext(c);
    view.openConversation(rows);
    // Until the rows around the viewport are all measured.
    settleList(view, 30);
}

QImage grabList(MessageListView &view)
{
    QImage out(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    view.viewport()->render(&out);
    return out;
}
} // namespace

void MessageListViewTest::switchingBackKeepsRowsLaidOut_data()
{
    QTest::addColumn<QString>("away");       // what happens in the other conversation
    QTest::addColumn<bool>("laidOutAgain");  // rows of #sala laid out again on the way back
    QTest::newRow("nothing") << QStringLiteral("nothing") << false;
    // #sala is itself shown at the narrower width in between. Coming back at 420 must still cost
    // no layout, so the results for the earlier width have to outlive those for 380.
    QTest::newRow("another channel's width, then back to this one's") << QStringLiteral("width-and-back") << false;
    // Here the list stays at 380, a width #sala was not laid out for before, so its rows have to
    // be laid out anew.
    QTest::newRow("shown at another width") << QStringLiteral("width") << true;
    QTest::newRow("a line of #sala edited") << QStringLiteral("edit") << true;
    QTest::newRow("theme changed") << QStringLiteral("theme") << true;
    QTest::newRow("a private conversation between") << QStringLiteral("private") << false;
}

// Switching away and back finds the rows laid out as they were, unless what
// they show changed meanwhile.
void MessageListViewTest::switchingBackKeepsRowsLaidOut()
{
    QFETCH(QString, away);
    QFETCH(bool, laidOutAgain);
    VirtualClock clock;
    SharedTicker ticker(clock, 66);
    MessageListView view(&ticker);
    view.resize(420, 520);
    QList<ChatMessage> sala = lines(0, 30);
    open(view, QStringLiteral("#sala"), sala);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    settleList(view, 30);
    const QImage before = grabList(view);

    MessageListContext otherLook = context();
    open(view, QStringLiteral("#otra"), otherConversation());
    if (away == u"width" || away == u"width-and-back") {
        view.resize(380, 520);
        settle(view);
    }
    if (away == u"width-and-back") {
        open(view, QStringLiteral("#sala"), sala);
        open(view, QStringLiteral("#otra"), otherConversation());
        view.resize(420, 520);
        settle(view);
    }
    // The edit is made while the other conversation is showing, so the view learns of it only when
    // #sala is opened again.
    if (away == u"edit")
        sala.last().message = QStringLiteral("otro texto, más largo que el de antes y con otras letras");
    if (away == u"theme") {
        otherLook.theme = *findBuiltInTheme(ThemeNames::claro);
        open(view, QStringLiteral("#otra"), otherConversation(), otherLook);
    }
    if (away == u"private") {
        // As long as the channels (a short one would show no scroll bar,
        // so a wider list).
        QList<ChatMessage> query = lines(100, 30);
        for (ChatMessage &m : query)
            m.channel = QStringLiteral("bea");
        open(view, QStringLiteral("bea"), query);
    }

    // Read just before the way back, so layouts made for the other conversations do not count
    // against #sala.
    const quint64 laidOut = view.rowDelegate().layoutCount();
    open(view, QStringLiteral("#sala"), sala, away == u"theme" ? otherLook : context());
    const quint64 made = view.rowDelegate().layoutCount() - laidOut;
    if (laidOutAgain) {
        QVERIFY2(made > 0, "rows shown with what they showed before");
    } else {
        QCOMPARE(made, quint64(0));
        // Besides costing no layout, the list must look the same to the pixel, which shows that
        // the reused rows are also the right ones.
        QCOMPARE(grabList(view), before);
    }
}

// A row seen again gets its old revision once: two rows of a list with the
// same key never share one (their layouts would be mixed up).
void MessageListViewTest::rowsComingBackNeverShareARevision()
{
    VirtualClock clock;
    SharedTicker ticker(clock, 66);
    MessageListView view(&ticker);
    view.resize(420, 520);
    const QList<ChatMessage> sala = lines(0, 5);
    open(view, QStringLiteral("#sala"), sala);
    open(view, QStringLiteral("#otra"), otherConversation());
    // The last line is added twice, so id-4 now stands in rows 4 and 5. Just one of them may take
    // back the revision remembered from the first visit.
    open(view, QStringLiteral("#sala"), sala + QList<ChatMessage>{sala.last()});
    const MessageListModel &model = view.messageModel();
    QSet<quint32> revisions;
    for (int row = 0; row < model.rowCount(); ++row)
        revisions.insert(model.revisionAt(row));
    // A set drops duplicates: six rows need six entries, and one shared revision would leave five.
    QCOMPARE(revisions.size(), model.rowCount());
}

// Scrolling through a long conversation keeps the painted rows of a few
// screens of the list's size, not of every row it passed; what is on screen
// is still copied from its images.
void MessageListViewTest::rowImagesStayWithinAFewScreens()
{
    // Scrolls 3000 rows from the newest up to the oldest, then compares the memory held by row
    // images with the delegate's own limit.
    VirtualClock clock;
    SharedTicker ticker(clock, 66);
    MessageListView view(&ticker);
    view.resize(420, 520);
    view.openConversation(lines(0, 3000));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    settle(view);
    QScrollBar *bar = view.verticalScrollBar();
    // Steps of half a viewport make sure that no stretch of the list is skipped. repaint() paints
    // at once, whereas update() could merge several steps into one frame.
    for (int y = bar->maximum(); y > 0; y -= view.viewport()->height() / 2) {
        bar->setValue(y);
        view.viewport()->repaint();
    }
    // The loop ends as soon as y is no longer above 0, so the top itself is set here.
    bar->setValue(0);
    settle(view);
    view.viewport()->repaint();
    const qreal dpr = view.devicePixelRatioF();
    // One screen in KiB at 4 bytes a device pixel: a viewport of 400 by 520 at ratio 1 gives
    // 832000 bytes, or 812 KiB after the integer division.
    const qint64 screenKb = qint64(view.viewport()->width() * dpr) * qint64(view.viewport()->height() * dpr) * 4 / 1024;
    // The larger of the two limits counts, so a small viewport still gets the minimum budget.
    const qint64 bound = std::max<qint64>(MessageRowDelegate::kRowImageScreens * screenKb,
                                          MessageRowDelegate::kMinRowImageBudgetKb);
    QVERIFY2(view.rowDelegate().rowImageKb() <= bound,
             qPrintable(QStringLiteral("%1 KiB").arg(view.rowDelegate().rowImageKb())));
    // The repaint above has already put the top rows on screen. One more frame must paint no row
    // image, so keeping to the limit may not throw out images of visible rows.
    const quint64 painted = view.rowDelegate().rowImagesPainted();
    view.viewport()->repaint();
    QCOMPARE(view.rowDelegate().rowImagesPainted(), painted);
}

QTEST_MAIN(MessageListViewTest)
#include "test_message_list_view.moc"
