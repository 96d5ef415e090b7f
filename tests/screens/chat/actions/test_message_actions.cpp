// A message's actions: which ones a message offers, the permalink, the
// dialogs' confirm rules and snack bars, and the thread sheet's refresh.

#include "FakeMessageSession.h"
#include "core/Clock.h"
#include "screens/chat/MessageActionController.h"
#include "screens/chat/actions/MessageActionDialogs.h"
#include "screens/chat/actions/MessageActions.h"
#include "screens/chat/actions/MessageTagsDialog.h"
#include "core/Preferences.h"
#include "store/MessageTags.h"

#include "WidgetSnapshot.h"

#include <QLineEdit>
#include <QTemporaryDir>

#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>

namespace {

// The defaults matter to the expectations below: the id "abc" reappears in recorded commands and
// links, and the timestamp of 1700000000123 ms is what a permalink carries when there is no server
// id. UTC keeps the value independent of the machine's time zone.
ChatMessage message(const QString &channel, const QString &nick, const QString &text,
                    std::optional<QString> id = QStringLiteral("abc"))
{
    ChatMessage m;
    m.channel = channel;
    m.nick = nick;
    m.message = text;
    m.messageId = id;
    m.timestamp = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    return m;
}

// Keeps the menu's order, so comparing with an expected list checks the sequence of the entries as
// well as their presence.
QStringList keys(const QList<MessageMenuItem> &items)
{
    QStringList out;
    for (const MessageMenuItem &i : items)
        out << i.key;
    return out;
}

QStringList labels(const QList<MessageMenuItem> &items)
{
    QStringList out;
    for (const MessageMenuItem &i : items)
        out << i.label;
    return out;
}

// One call of the host's snack callback: the text, whether it reports success, and how many
// milliseconds it stays.
struct Snack {
    QString text;
    bool success;
    int ms;
};

} // namespace

// Rules are checked at three levels: free functions that compute menus, links and quotes; the
// controller, driven through a MessageActionHost filled with a fake session and lambdas; and the
// dialogs, used through their fields and submit(). A slot with a _data partner runs once per row.
// Hosts set only the callbacks their slot needs.
class TestMessageActions : public QObject
{
    Q_OBJECT
private slots:
    void contextMenu_data();
    void contextMenu();
    void moreOptionsAndBar_data();
    void moreOptionsAndBar();
    void pinnedAndFavouriteLabels();
    void permalink_data();
    void permalink();
    void quotes_data();
    void quotes();
    void editDialog_data();
    void editDialog();
    void temporaryDialogDefaultsToFiveMinutes();
    void replyGoesToTheConversationOpenAtOpening();
    void replyQuoteOf100And101();
    void copyAndLinkSnacks();
    void pinUsesTheMessageLookup();
    void threadSheetRefreshesWhileOpen();
    void threadSheetBlankSendsNothing();
    void tagsDialogCreatesInTheAccentColour();
};

// own × channel/private × server id/local id/none × system × reactions × 2/3 characters.
void TestMessageActions::contextMenu_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<bool>("own");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("reactions");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // The full menu in its display order. The other rows are this list with entries left out, the
    // order unchanged.
    const QStringList all{"responder", "reaccionar", "editar", "fijar", "tag", "traducir", "favorito", "copiar", "enlace"};
    QTest::newRow("own channel server id") << "#sala" << true << "abc" << true << "hola" << all;
    // Without an id, "editar" and "tag" disappear, while "fijar" stays because pinning works
    // without one, as pinUsesTheMessageLookup shows.
    QTest::newRow("own channel no id") << "#sala" << true << "" << true << "hola"
                                       << QStringList{"responder", "reaccionar", "fijar", "traducir", "favorito", "copiar", "enlace"};
    // An id of the local form counts as an id here: the menu is the same as with a server id.
    QTest::newRow("own channel local id") << "#sala" << true << "msg_1_2" << true << "hola" << all;
    QTest::newRow("other channel") << "#sala" << false << "abc" << true << "hola"
                                   << QStringList{"responder", "reaccionar", "fijar", "tag", "traducir", "favorito", "copiar", "enlace"};
    // A private conversation drops "fijar" and "tag", which belong to channels, but keeps "editar"
    // for an own message.
    QTest::newRow("private") << "ana" << true << "abc" << true << "hola"
                             << QStringList{"responder", "reaccionar", "editar", "traducir", "favorito", "copiar", "enlace"};
    QTest::newRow("reactions off") << "ana" << false << "abc" << false << "hola"
                                   << QStringList{"responder", "traducir", "favorito", "copiar", "enlace"};
    // Translation needs at least three characters once the outer spaces are gone: " ok  " is five
    // characters long but leaves two, so "traducir" is missing. The next row leaves exactly three
    // and has it.
    QTest::newRow("two characters after trimming") << "ana" << false << "abc" << true << " ok  "
                                                   << QStringList{"responder", "reaccionar", "favorito", "copiar", "enlace"};
    QTest::newRow("three characters") << "ana" << false << "abc" << true << " sí! "
                                      << QStringList{"responder", "reaccionar", "traducir", "favorito", "copiar", "enlace"};
}

void TestMessageActions::contextMenu()
{
    QFETCH(QString, channel);
    QFETCH(bool, own);
    QFETCH(QString, id);
    QFETCH(bool, reactions);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    // A test column cannot say "no id" with a plain string, so an empty one stands for nullopt.
    const ChatMessage m = message(channel, "ana", text, id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    // The braces hold, in order, whether the message is the user's own, whether reactions are
    // enabled and whether it is a favourite.
    QCOMPARE(keys(messageContextMenuItems(m, {own, reactions, false})), expected);
}

void TestMessageActions::moreOptionsAndBar_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<bool>("own");
    QTest::addColumn<bool>("hasId");
    QTest::addColumn<bool>("system");
    QTest::addColumn<bool>("reactions");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("menu");
    QTest::addColumn<QList<ActionBarControl>>("bar");
    using C = ActionBarControl;
    // A system message gets an empty menu and an empty bar, even with an id and reactions enabled.
    QTest::newRow("system") << "#sala" << false << true << true << true << "hola" << QStringList{} << QList<C>{};
    QTest::newRow("other in channel") << "#sala" << false << true << false << true << "hola"
                                      << QStringList{"temporal", "tag", "traducir", "favorito"}
                                      << QList<C>{C::reply, C::react, C::reactionsSummary, C::pin, C::more};
    // In private the bar offers edit where a channel row has pin, and "marcar_leido" appears in
    // the menu.
    QTest::newRow("own private") << "ana" << true << true << false << true << "hola"
                                 << QStringList{"temporal", "editar", "marcar_leido", "traducir", "favorito"}
                                 << QList<C>{C::reply, C::react, C::reactionsSummary, C::edit, C::more};
    // The missing id removes "temporal", "editar" and "tag" from the menu, but the bar still has
    // pin, as the message is in a channel.
    QTest::newRow("own channel without id") << "#sala" << true << false << false << true << "hola"
                                            << QStringList{"traducir", "favorito"}
                                            << QList<C>{C::reply, C::react, C::reactionsSummary, C::pin, C::more};
    // Turning reactions off removes both react and the reactions summary from the bar. The
    // two-character text separately removes "traducir" from the menu.
    QTest::newRow("reactions off, two characters") << "#sala" << false << true << false << false << "ok"
                                                   << QStringList{"temporal", "tag", "favorito"}
                                                   << QList<C>{C::reply, C::pin, C::more};
}

void TestMessageActions::moreOptionsAndBar()
{
    QFETCH(QString, channel);
    QFETCH(bool, own);
    QFETCH(bool, hasId);
    QFETCH(bool, system);
    QFETCH(bool, reactions);
    QFETCH(QString, text);
    QFETCH(QStringList, menu);
    QFETCH(QList<ActionBarControl>, bar);
    ChatMessage m = message(channel, "ana", text, hasId ? std::optional<QString>("abc") : std::nullopt);
    m.isSystem = system;
    QCOMPARE(keys(moreOptionsItems(m, {own, reactions, false})), menu);
    QCOMPARE(actionBarControls(m, {own, reactions, false}), bar);
}

void TestMessageActions::pinnedAndFavouriteLabels()
{
    ChatMessage m = message("#sala", "ana", "hola");
    QVERIFY(labels(messageContextMenuItems(m, {})).contains("Fijar mensaje"));
    QVERIFY(labels(messageContextMenuItems(m, {})).contains("Añadir a favoritos"));
    m.isPinned = true;
    // The third flag is the favourite one, while the pinned state comes from the message itself,
    // so both labels flip in this one call.
    const QStringList l = labels(messageContextMenuItems(m, {false, true, true}));
    QVERIFY(l.contains("Desfijar mensaje"));
    QVERIFY(l.contains("Quitar de favoritos"));
    QVERIFY(labels(moreOptionsItems(m, {false, true, true})).contains("Quitar de favoritos"));
}

void TestMessageActions::permalink_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("expected");
    // The conversation name is percent-encoded, so "#sala" becomes "%23sala". A bare # would blur
    // the fragment's own marker.
    QTest::newRow("server id") << "abc" << "https://chat.example/#c=%23sala&m=abc";
    QTest::newRow("no id") << "" << "https://chat.example/#c=%23sala&m=1700000000123";
    // A local id means nothing to other clients, so it does not appear in the link. The number
    // inside it equals the message's timestamp, and the link comes out the same as with no id.
    QTest::newRow("local id") << "msg_1700000000123_5" << "https://chat.example/#c=%23sala&m=1700000000123";
}

void TestMessageActions::permalink()
{
    QFETCH(QString, id);
    QFETCH(QString, expected);
    const ChatMessage m = message("#sala", "ana", "hola", id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    QCOMPARE(messagePermalink(m, "https://chat.example"), expected);
}

void TestMessageActions::quotes_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("cut");
    QTest::newRow("80 whole") << 80 << 80 << false;
    QTest::newRow("81 cut") << 81 << 80 << true;
    QTest::newRow("100 whole") << 100 << 100 << false;
    QTest::newRow("101 cut") << 101 << 100 << true;
}

void TestMessageActions::quotes()
{
    QFETCH(int, length);
    QFETCH(int, limit);
    QFETCH(bool, cut);
    const QString text(length, u'x');
    // The limit counts the quoted characters without the dots: 81 characters at a limit of 80 give
    // 80 plus "...", 83 in all. A text exactly at the limit comes back untouched.
    QCOMPARE(quoteOf(text, limit), cut ? QString(limit, u'x') + "..." : text);
}

void TestMessageActions::editDialog_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("called");
    QTest::addColumn<QString>("snack");
    // Spaces and line breaks alone count as blank: no command is sent, no snack bar appears and
    // the dialog stays open. The accepted result in this row plays no part, since the session is
    // not asked.
    QTest::newRow("blank keeps the dialog") << "   \n " << true << false << "";
    QTest::newRow("saved") << " nuevo " << true << true << "Mensaje editado";
    // The session refuses, yet the command was issued and the dialog closes; the failure shows
    // only in the snack bar's text and its success flag.
    QTest::newRow("not in the buffer") << "nuevo" << false << true << "No se pudo completar la acción";
}

void TestMessageActions::editDialog()
{
    QFETCH(QString, typed);
    QFETCH(bool, result);
    QFETCH(bool, called);
    QFETCH(QString, snack);
    QList<Snack> snacks;
    auto session = std::make_shared<FakeMessageSession>();
    session->accept = result;
    // A reference, not a copy, so commands recorded after this point are seen through it.
    const QStringList &edits = session->commands;
    MessageActionHost host;
    host.session = session;
    host.snack = [&](const QString &t, bool ok, int ms) { snacks.append({t, ok, ms}); };
    MessageActionController controller(host);
    auto *d = qobject_cast<EditMessageDialog *>(controller.showEditMessageDialog(message("#sala", "yo", "viejo")));
    QVERIFY(d);
    QCOMPARE(d->field()->toPlainText(), QString("viejo"));
    d->field()->setPlainText(typed);
    d->submit();
    QCOMPARE(edits.isEmpty(), !called);
    // The dialog is still read after submit(), so closing it must not destroy it on the spot; a
    // deferred deletion is fine.
    QCOMPARE(d->isVisible(), !called);
    if (called) {
        // The typed " nuevo " reaches the session trimmed. The fields are the action, the
        // conversation, the message id and the new text.
        QCOMPARE(edits.first(), QString("edit|#sala|abc|nuevo"));
        QCOMPARE(snacks.size(), 1);
        QCOMPARE(snacks.first().text, snack);
        QCOMPARE(snacks.first().success, result);
        QCOMPARE(snacks.first().ms, 4000);
    } else {
        QVERIFY(snacks.isEmpty());
        // The blank row leaves the dialog open, so the test disposes of it by hand.
        delete d;
    }
}

void TestMessageActions::temporaryDialogDefaultsToFiveMinutes()
{
    QList<Snack> snacks;
    auto session = std::make_shared<FakeMessageSession>();
    // Reads the expiry back from each recorded command. Fields are counted from 0, so section 3 is
    // what follows the third bar, and a command ending in "|300000" yields 300000. It runs over
    // the live list at each call, which lets the test use it again after every submit.
    auto expiries = [&session] {
        QList<qint64> out;
        for (const QString &c : std::as_const(session->commands))
            out << c.section(u'|', 3).toLongLong();
        return out;
    };
    MessageActionHost host;
    host.session = session;
    host.snack = [&](const QString &t, bool ok, int ms) { snacks.append({t, ok, ms}); };
    MessageActionController controller(host);
    auto *d = qobject_cast<TemporaryMessageDialog *>(controller.showTemporaryMessageDialog(message("#sala", "yo", "x")));
    QCOMPARE(d->chosenMinutes(), 5);
    d->submit();
    // The dialog speaks in minutes and the session in milliseconds: 5 minutes become 300000.
    QCOMPARE(expiries(), QList<qint64>{5 * 60000});
    QCOMPARE(snacks.last().text, QString("Mensaje se eliminará en 5 minutos"));

    // The fake still records a command it refuses, so the second expiry of 1800000 ms is found
    // even though the snack bar reports failure.
    session->accept = false;
    d = qobject_cast<TemporaryMessageDialog *>(controller.showTemporaryMessageDialog(message("#sala", "yo", "x")));
    d->choiceButton(30)->click();
    d->submit();
    QCOMPARE(expiries().last(), qint64(30) * 60000);
    QCOMPARE(snacks.last().text, QString("No se pudo completar la acción"));
    QVERIFY(!snacks.last().success);

    // Without an id nothing is sent and the dialog stays.
    d = qobject_cast<TemporaryMessageDialog *>(
        controller.showTemporaryMessageDialog(message("#sala", "yo", "x", std::nullopt)));
    d->submit();
    // Still the two expiries from the earlier submits, which shows that this one did not reach the
    // session.
    QCOMPARE(expiries().size(), 2);
    QVERIFY(d->isVisible());
    delete d;
}

void TestMessageActions::replyGoesToTheConversationOpenAtOpening()
{
    // Captured by reference in the host below, so changing it later acts like the user switching
    // conversation while the dialog is open.
    std::optional<QString> current = QStringLiteral("ana");
    auto session = std::make_shared<FakeMessageSession>();
    const QStringList &sent = session->commands;
    QList<Snack> snacks;
    MessageActionHost host;
    host.currentConversation = [&] { return current; };
    host.session = session;
    host.snack = [&](const QString &t, bool ok, int ms) { snacks.append({t, ok, ms}); };
    MessageActionController controller(host);
    auto *d = qobject_cast<ReplyDialog *>(controller.showReplyDialog(message("ana", "ana", "hola", QStringLiteral("m1"))));
    // The switch comes after the dialog was opened and before it is submitted. The reply must
    // still go to "ana", which means the target is fixed at opening and not looked up on sending.
    current = QStringLiteral("#otra");
    d->field()->setPlainText("   ");
    d->submit();
    // The blank text is dropped and the dialog remains usable, so the same one can be filled and
    // submitted again below.
    QVERIFY(sent.isEmpty());
    d->field()->setPlainText(" vale ");
    d->submit();
    // The last field is the id of the message being answered, which ties the reply to its thread.
    QCOMPARE(sent, QStringList{"send|ana|vale|m1"});
    QCOMPARE(snacks.last().text, QString("Respuesta enviada"));
    QVERIFY(snacks.last().success);
}

void TestMessageActions::replyQuoteOf100And101()
{
    // An empty host is enough to open the dialog: its quote and title come from the message alone.
    MessageActionController controller(MessageActionHost{});
    auto *d = qobject_cast<ReplyDialog *>(controller.showReplyDialog(message("#sala", "ana", QString(101, u'a'))));
    // One character over the limit of 100: the last "a" is replaced by the dots. The title, in
    // contrast, takes the nick.
    QCOMPARE(d->quoteLabel()->text(), QString(100, u'a') + "...");
    QCOMPARE(d->windowTitle(), QString("Responder a ana"));
    delete d;
}

void TestMessageActions::copyAndLinkSnacks()
{
    QString clipboard;
    QList<Snack> snacks;
    MessageActionHost host;
    // Stands in for the system clipboard, so the test neither reads nor overwrites the real one.
    host.setClipboard = [&](const QString &t) { clipboard = t; };
    host.snack = [&](const QString &t, bool ok, int ms) { snacks.append({t, ok, ms}); };
    host.webChatUrl = [] { return QStringLiteral("https://chat.example"); };
    MessageActionController controller(host);
    const ChatMessage m = message("#sala", "ana", "hola");
    controller.handleMessageMenuAction("copiar", m);
    QCOMPARE(clipboard, QString("hola"));
    QCOMPARE(snacks.last().text, QString("Mensaje copiado"));
    // Copying confirms for one second, against the four seconds used after an edit.
    QCOMPARE(snacks.last().ms, 1000);
    controller.handleMessageMenuAction("enlace", m);
    QCOMPARE(clipboard, QString("https://chat.example/#c=%23sala&m=abc"));
    QCOMPARE(snacks.last().text, QString("Enlace copiado"));
    QCOMPARE(snacks.last().ms, 1000);
    controller.handleMessageMenuAction("otra", m);
    // An unknown key is ignored without a message: the count stays at the two snack bars from
    // "copiar" and "enlace".
    QCOMPARE(snacks.size(), 2);
}

void TestMessageActions::pinUsesTheMessageLookup()
{
    auto session = std::make_shared<FakeMessageSession>();
    MessageActionHost host;
    host.session = session;
    MessageActionController controller(host);
    ChatMessage m = message("#sala", "ana", "hola", std::nullopt);
    // The same key pins or unpins depending on the message's isPinned at the time of the call.
    controller.handleMessageMenuAction("fijar", m);
    m.isPinned = true;
    m.messageId = QStringLiteral("abc");
    controller.handleMessageMenuAction("fijar", m);
    // A message without an id is still pinned, with an empty id field in the command. The second
    // call carries "abc" because the id was filled in between.
    QCOMPARE(session->commands, (QStringList{"pin|", "unpin|abc"}));
}

void TestMessageActions::threadSheetRefreshesWhileOpen()
{
    VirtualClock clock;
    QList<ChatMessage> replies;
    ThreadSheet::Hooks hooks;
    // Captures the list by reference, so replies added to it later are there for the sheet's next
    // refresh.
    hooks.replies = [&] { return replies; };
    ThreadSheet sheet(message("#sala", "ana", "raíz"), AppTheme{}, clock, hooks);
    sheet.show();
    // Checked before any time passes, so the header is already filled when the sheet opens.
    QCOMPARE(sheet.headerText(), QString("Hilo · 0 respuestas"));
    replies << message("#sala", "bea", "uno", "r1");
    // One millisecond short of the refresh period of 900: the new reply exists but the sheet has
    // not asked for it yet. The next single millisecond brings it in.
    clock.advance(899);
    QCOMPARE(sheet.shownReplies(), 0);
    clock.advance(1);
    // One reply uses the singular "respuesta"; zero and two use the plural.
    QCOMPARE(sheet.headerText(), QString("Hilo · 1 respuesta"));
    replies << message("#sala", "bea", "dos", "r2");
    // A full period later the second reply is picked up too, so the refresh repeats and is not a
    // single shot.
    clock.advance(900);
    QCOMPARE(sheet.headerText(), QString("Hilo · 2 respuestas"));
}

void TestMessageActions::threadSheetBlankSendsNothing()
{
    VirtualClock clock;
    QStringList sent;
    ThreadSheet::Hooks hooks;
    // Returning true tells the sheet that the text was sent, after which the field is expected to
    // be empty.
    hooks.send = [&](const QString &t) {
        sent << t;
        return true;
    };
    ThreadSheet sheet(message("ana", "ana", "raíz"), AppTheme{}, clock, hooks);
    sheet.field()->setPlainText("   ");
    sheet.submit();
    QVERIFY(sent.isEmpty());
    sheet.field()->setPlainText(" sí ");
    sheet.submit();
    // The text arrives trimmed, and the list holds just this entry, so the blank attempt left
    // nothing behind.
    QCOMPARE(sent, QStringList{"sí"});
    QVERIFY(sheet.field()->toPlainText().isEmpty());
}

void TestMessageActions::tagsDialogCreatesInTheAccentColour()
{
    // Declared before the preferences stored in it, so the directory is removed after they are
    // gone.
    QTemporaryDir dir;
    VirtualClock clock;
    // This time becomes the first half of the new tag's id, so it has to be fixed for the id to be
    // predictable.
    clock.setWallTime(1700000000000);
    Preferences prefs(dir.filePath("tags.ini"));
    MessageTagsNotifier tags(prefs);
    // The stored tags load through the event loop, so the test waits for them before opening a
    // dialog on the notifier.
    QTRY_VERIFY(tags.isLoaded());
    AppTheme theme = *findBuiltInTheme(ThemeNames::claro);
    // Alpha comes first: 0xff2196f3 is written into the tag as "#ff2196f3", with the opaque ff
    // kept.
    theme.accent = 0xff2196f3;
    // Tags exist only for channel messages, so a private one gets no dialog and a null pointer
    // comes back.
    QVERIFY(!showMessageTagsDialog(message("ana", "ana", "hola"), tags, clock, theme, nullptr));
    auto *d = showMessageTagsDialog(message("#sala", "ana", "hola"), tags, clock, theme, nullptr);
    QVERIFY(d);
    // The dialog may be deleted once it closes. The guard then turns null, where the raw pointer d
    // would dangle.
    QPointer<MessageTagsDialog> guard(d);
    d->nameField()->setText("   ");
    d->createAndAssign();
    // Gives the event loop a moment, so that a tag created late or a delayed close would show in
    // the checks that follow.
    QTest::qWait(20);
    QVERIFY(guard && d->isVisible());
    QVERIFY(tags.state().tags.isEmpty());
    d->nameField()->setText(" Trabajo ");
    d->createAndAssign();
    // Closing happens later than the call, and the dialog may be hidden or already destroyed by
    // the time it is seen; both count as closed.
    QTRY_VERIFY(!guard || !guard->isVisible());
    QCOMPARE(tags.state().tags.size(), 1);
    QCOMPARE(tags.state().tags.first().color, QString("#ff2196f3"));
    // Wall time, underscore and trimmed name: " Trabajo " loses its spaces before it goes into the
    // id.
    QCOMPARE(tags.state().tags.first().id, QString("1700000000000_Trabajo"));
    // The message is built anew here, so the assignment is found through the message's content and
    // not through a particular object.
    QCOMPARE(tags.tagIdsOf(message("#sala", "ana", "hola")), QStringList{tags.state().tags.first().id});
    // A second opening shows the tag selected.
    d = showMessageTagsDialog(message("#sala", "ana", "hola"), tags, clock, theme, nullptr);
    QCOMPARE(d->tagToggles().size(), 1);
    QVERIFY(d->tagToggles().first()->isChecked());
    QVERIFY(saveWidgetPng(d, QStringLiteral("actions/tags-dialog.png")));
    // This dialog was not submitted and is still open, so the test deletes it while the notifier,
    // clock and preferences it was given are alive.
    delete d;
}

QTEST_MAIN(TestMessageActions)
#include "test_message_actions.moc"
