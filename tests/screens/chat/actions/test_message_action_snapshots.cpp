// Pictures of a message's actions, to look at: bubble rows with the bar,
// the thread summary, a reply card and a countdown; the thread sheet; the
// three dialogs; the search with highlighted results.

#include "FakeMessageSession.h"
#include "FakeRowActions.h"
#include "core/Clock.h"
#include "core/SharedTicker.h"
#include "screens/chat/actions/MessageActionDialogs.h"
#include "screens/chat/actions/MessageSearch.h"
#include "screens/chat/messagelist/MessageListView.h"
#include "settings/ThemePalette.h"

#include "WidgetSnapshot.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace {

// A fixed date keeps the times drawn in the pictures the same from one run to the next.
const QDateTime kAt(QDate(2026, 4, 1), QTime(9, 0));

// The minute is an offset from kAt, so minute 5 gives 9:05. Passing nullopt as the id makes a
// message that the server has not identified, as the pending one in rows() needs.
ChatMessage msg(const QString &nick, const QString &text, int minute, std::optional<QString> id)
{
    ChatMessage m;
    m.channel = QStringLiteral("#sala");
    m.nick = nick;
    m.message = text;
    m.timestamp = kAt.addSecs(minute * 60);
    m.messageId = id;
    return m;
}

AppTheme theme()
{
    return *findBuiltInTheme(ThemeNames::claro);
}

} // namespace

// Each slot builds its own widgets and fails only if the window is not exposed or a picture cannot
// be saved. The pictures are not compared with a reference, so a change in looks has to be judged
// by eye.
class TestMessageActionSnapshots : public QObject
{
    Q_OBJECT
private slots:
    void rows();
    void threadSheet();
    void dialogs();
    void search();
};

void TestMessageActionSnapshots::rows()
{
    VirtualClock clock;
    // The clock stands 3.7 seconds after the pending message's time of 9:30. With its delay of 10
    // seconds, 6.3 seconds of the countdown remain when the picture is taken.
    clock.setWallTime(kAt.addSecs(30 * 60).addMSecs(3700).toMSecsSinceEpoch());
    SharedTicker ticker(clock, 66);
    // Declared after the clock and the ticker, which it uses through plain pointers, so it is
    // destroyed before them.
    MessageListView view(&ticker);
    ChatMessage root = msg("bea", "¿Alguien sabe cómo configurar el servidor?", 0, "r");
    ChatMessage pinned = msg("carlos", "Reglas del canal: respeto ante todo.", 5, "p");
    pinned.isPinned = true;
    ChatMessage reply = msg("yo", "Sí, mira la guía de la wiki.", 10, "y");
    reply.replyToMessageId = QStringLiteral("r");
    ChatMessage pending = msg("yo", "Ya voy", 30, std::nullopt);
    pending.timestamp = kAt.addSecs(30 * 60);
    pending.isPending = true;
    pending.pendingId = QStringLiteral("pend");
    pending.delaySeconds = 10;
    MessageListSeams seams;
    seams.rowActions = std::make_shared<FakeRowActions>();
    auto session = std::make_shared<FakeMessageSession>();
    session->rows = {root, reply};
    // Gives the root one reply in the fake session, matching the row whose replyToMessageId is
    // "r", so that the thread summary has something to count.
    session->addReplies(root.channel, QStringLiteral("r"), 1);
    // The same id as the pending row's pendingId; the two must match for the session to know the
    // row as held.
    session->held = {QStringLiteral("pend")};
    seams.session = session;
    seams.clock = &clock;
    // The seams and the context are both in place before openConversation hands over the rows, so
    // the rows are built with the fake session, the fixed clock and the bubble format.
    view.setSeams(seams);
    MessageListContext c;
    c.theme = theme();
    c.conversation = QStringLiteral("#sala");
    // Matches the nick of the reply and of the pending row, which makes those two the user's own
    // and the other two someone else's.
    c.ownNick = QStringLiteral("yo");
    c.display.channelFormat = MessageFormat::bubble;
    view.setContext(c);
    view.resize(560, 820);
    view.openConversation({root, pinned, reply, pending});
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Real time, unlike the virtual clock: it lets the event loop finish layout and painting
    // before the picture.
    QTest::qWait(50);
    QVERIFY(saveWidgetPng(&view, QStringLiteral("actions/rows.png")));
}

void TestMessageActionSnapshots::threadSheet()
{
    VirtualClock clock;
    ChatMessage root = msg("bea", "¿Alguien sabe cómo configurar el servidor?", 0, "r");
    ChatMessage one = msg("carlos", "Yo lo hice ayer, es fácil.", 2, "c1");
    one.isEdited = true;
    ChatMessage two = msg("dani", "Mira la guía de la wiki.", 4, "d1");
    ThreadSheet::Hooks hooks;
    // Captures both replies by value, so the hook does not depend on the locals and returns the
    // same list on each refresh.
    hooks.replies = [=] { return QList<ChatMessage>{one, two}; };
    ThreadSheet sheet(root, theme(), clock, hooks);
    sheet.resize(520, 480);
    QVERIFY(saveWidgetPng(&sheet, QStringLiteral("actions/thread-sheet.png")));
}

void TestMessageActionSnapshots::dialogs()
{
    // The text has 114 characters, above the 100 at which the reply dialog cuts its quote, so the
    // cut is visible in its picture.
    const ChatMessage m = msg("bea", QString("Un mensaje bastante largo para ver cómo se corta la cita cuando pasa de cien "
                                             "caracteres en el cuadro de respuesta."), 0, "x");
    // The empty arguments leave out the callbacks. The dialogs are only drawn and not submitted,
    // so none is needed.
    EditMessageDialog edit(m, theme(), {}, {});
    QVERIFY(saveWidgetPng(&edit, QStringLiteral("actions/edit-dialog.png")));
    TemporaryMessageDialog temporary(m, theme(), {}, {});
    QVERIFY(saveWidgetPng(&temporary, QStringLiteral("actions/temporary-dialog.png")));
    ReplyDialog reply(m, theme(), {}, {});
    reply.field()->setPlainText("¡Claro que sí!");
    QVERIFY(saveWidgetPng(&reply, QStringLiteral("actions/reply-dialog.png")));
}

void TestMessageActionSnapshots::search()
{
    // Against the query "ayuda", the first row matches in lower case and also contains literal
    // markup, the second matches twice, once with a capital, and the third does not match.
    QList<ChatMessage> list{msg("bea", "necesito ayuda con <b>html</b>", 0, "a"), msg("carlos", "Ayuda en #ayuda", 3, "b"),
                            msg("dani", "nada que ver", 6, "c")};
    MessageSearchDialog d(list, std::nullopt, {}, {});
    d.show();
    // Set after the dialog is built, so the picture shows the results as typing a query produces
    // them.
    d.queryField()->setText("ayuda");
    QVERIFY(saveWidgetPng(&d, QStringLiteral("actions/search.png")));
}

QTEST_MAIN(TestMessageActionSnapshots)
#include "test_message_action_snapshots.moc"
