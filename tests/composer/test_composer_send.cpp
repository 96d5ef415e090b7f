// Submitting and sending from the composer, the GIF and emoji callbacks,
// and the typing notices in virtual time.

#include "ComposerRig.h"

#include "composer/TypingIndicatorNotifier.h"
#include "irc/SessionNotifiers.h"
#include "settings/PrivacySettings.h"
#include "settings/SmallPreferences.h"

#include <QCoro/QCoroTask>

namespace {
const QString B(QChar(0x02));
const QString O(QChar(0x0F));
} // namespace

// Follows a text from the input to what leaves the program. Protocol lines are read from rig.sent,
// commands from rig.services.calls, and what stays behind from the input itself. Timers run on the
// rig's virtual time, moved by advance(), while settle() lets pending work finish. Tests that care
// about one step clear rig.sent just before it, so that lines from opening a conversation or from
// earlier typing don't count.
class TestComposerSend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void submitTable_data()
    {
        QTest::addColumn<QString>("conversation");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("notice");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");    // what reached the wire
        QTest::addColumn<QStringList>("commands"); // what reached the command handler
        QTest::addColumn<QString>("left");         // the input afterwards
        // Bold is on, yet the command arrives without codes. A code put before the slash would
        // mean that the line no longer starts with "/".
        QTest::newRow("bold command runs unformatted")
            << "#sala" << true << false << "/join #canal" << QStringList() << QStringList{"slash:/join #canal"} << "";
        // The spaces at both ends go first and the codes are added after that, so they sit tight
        // around "hola".
        QTest::newRow("plain line wrapped in bold")
            << "#sala" << true << false << "  hola  " << QStringList{"PRIVMSG #sala :" + B + "hola" + O}
            << QStringList() << "";
        // Nothing is sent, and the input keeps its spaces instead of being cleared.
        QTest::newRow("spaces only") << "#sala" << false << false << "   " << QStringList() << QStringList() << "   ";
        // The setting turns a private message into a NOTICE, and the target is written in lower
        // case: "Bea" becomes "bea". The next row shows that the setting has no effect in a
        // channel.
        QTest::newRow("notice mode in a private")
            << "Bea" << false << true << "hola" << QStringList{"NOTICE bea :hola"} << QStringList() << "";
        QTest::newRow("notice mode in a channel")
            << "#sala" << false << true << "hola" << QStringList{"PRIVMSG #sala :hola"} << QStringList() << "";
        QTest::newRow("privmsg in a private")
            << "bea" << false << false << "hola" << QStringList{"PRIVMSG bea :hola"} << QStringList() << "";
    }
    void submitTable()
    {
        QFETCH(QString, conversation);
        QFETCH(bool, bold);
        QFETCH(bool, notice);
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, commands);
        QFETCH(QString, left);
        ComposerRig r(conversation);
        useNoticeForPrivateProvider(r.rig.container).setUseNoticeForPrivate(notice);
        if (bold)
            r.composer().toggleStickyFormat(QChar(0x02));
        r.value().setText(text, int(text.size()));
        r.rig.sent.clear();
        r.composer().submitComposer();
        r.rig.settle();
        // Joined by kind and not by time, PRIVMSG first. That is enough here, since no row expects
        // more than one line.
        QStringList wire = r.sentMatching(QStringLiteral("PRIVMSG")) + r.sentMatching(QStringLiteral("NOTICE"));
        QCOMPARE(wire, lines);
        QCOMPARE(r.rig.services.calls, commands);
        QCOMPARE(r.input()->text(), left);
        QVERIFY(r.sentMatching(QStringLiteral("JOIN")).isEmpty());
    }

    // "#Canal": the lower-cased target, its history key, front of the open list.
    void mixedCaseChannelUsesItsKey()
    {
        ComposerRig r;
        r.rig.joined(QStringLiteral("#canal"), {QStringLiteral("yo")});
        r.open(QStringLiteral("#Canal"));
        r.type(QStringLiteral("hola"));
        r.rig.sent.clear();
        r.key(Qt::Key_Return);
        r.advance(2000);   // past the send throttle
        QCOMPARE(r.sentMatching(QStringLiteral("PRIVMSG")), QStringList{QStringLiteral("PRIVMSG #canal :hola")});
        QCOMPARE(r.own().history.linesOf(QStringLiteral("#canal")), QStringList{QStringLiteral("hola")});
        // Recalled under any case of the name.
        r.open(QStringLiteral("#canal"));
        r.key(Qt::Key_Up);
        QCOMPARE(r.input()->text(), QStringLiteral("hola"));
        // Sending puts the conversation at the front of the open ones under its lower-cased name,
        // though it was opened as "#Canal".
        QCOMPARE(openConversationsProvider(r.rig.container).state().targets.value(0), QStringLiteral("#canal"));
    }

    // Italic is switched on once and still applies to the second message, sent in another
    // conversation: neither the submit nor the change of conversation resets it.
    void formatsSurviveASendAndASwitch()
    {
        ComposerRig r;
        r.composer().toggleStickyFormat(QChar(0x1D));
        r.type(QStringLiteral("uno"));
        r.key(Qt::Key_Return);
        r.open(QStringLiteral("bea"));
        r.type(QStringLiteral("dos"));
        r.rig.sent.clear();
        r.key(Qt::Key_Return);
        r.advance(2000);   // past the send throttle
        // The expected text is written as two literals because a hex escape takes in all the hex
        // digits that follow it: "\x1Ddos" would read the "d" as part of the code.
        QCOMPARE(r.sentMatching(QStringLiteral("PRIVMSG")),
                 QStringList{QStringLiteral("PRIVMSG bea :\x1D" "dos\x0F")});
        // The history keeps the line with its codes.
        QCOMPARE(r.own().history.linesOf(QStringLiteral("#sala")), QStringList{QStringLiteral("\x1Duno\x0F")});
    }

    // Mend: a GIF in a private goes to the nick as a private message.
    void gifGoesAtOnceAndKeepsTheInput_data()
    {
        QTest::addColumn<QString>("conversation");
        QTest::addColumn<QString>("line");
        QTest::newRow("channel") << "#sala" << "PRIVMSG #sala :https://gif.example/a.gif";
        QTest::newRow("private") << "bea" << "PRIVMSG bea :https://gif.example/a.gif";
    }
    void gifGoesAtOnceAndKeepsTheInput()
    {
        QFETCH(QString, conversation);
        QFETCH(QString, line);
        ComposerRig r(conversation);
        r.composer().toggleGifPanel();
        r.rig.settle();
        QVERIFY(r.column->openPanel());
        r.type(QStringLiteral("sin enviar"));
        r.rig.sent.clear();
        // The GIF goes out as a message of its own and bypasses the input, so the half-written
        // text survives. It also closes the panel, checked both in the state and in the column.
        r.composer().sendChosenGif(QStringLiteral("https://gif.example/a.gif"));
        r.rig.settle();
        QCOMPARE(r.sentMatching(QStringLiteral("PRIVMSG")), QStringList{line});
        QVERIFY(r.sentMatching(QStringLiteral("JOIN")).isEmpty());
        QCOMPARE(r.input()->text(), QStringLiteral("sin enviar"));
        QVERIFY(!r.state().pickerPanels().isShown(PickerPanel::Gif));
        QVERIFY(!r.column->openPanel());
        // The local copy shows in the conversation.
        r.advance(100);
        // In a private conversation the local copy is filed under the other person's nick, so the
        // same comparison with the conversation's name serves both rows.
        const QList<ChatMessage> shown = messagesNotifierProvider(r.rig.container).state().toList();
        QVERIFY(std::any_of(shown.begin(), shown.end(), [&](const ChatMessage &m) {
            return m.message == QStringLiteral("https://gif.example/a.gif") && m.channel == conversation;
        }));
    }

    void emojiLandsAtTheCaretOrAtTheEnd()
    {
        ComposerRig r;
        r.value().setText(QStringLiteral("hola"));   // no caret
        QCOMPARE(r.value().caret(), -1);
        r.composer().insertPickedEmoji(QStringLiteral(":smile:"));
        QCOMPARE(r.value().text(), QStringLiteral("hola:smile:"));
        r.value().setText(QStringLiteral("ab"), 1);
        r.composer().insertPickedEmoji(QStringLiteral(":+1_tone3:"));
        QCOMPARE(r.value().text(), QStringLiteral("a:+1_tone3:b"));
        // The caret was at 1 and the inserted shortcode has 10 characters, so it ends at 11, in
        // front of "b". In the first half there is no caret, -1, and the text goes to the end.
        QCOMPARE(r.value().caret(), 11);
    }

    // ---- typing notices -----------------------------------------------------------------

    void typingNoticesFollowKeystrokes()
    {
        ComposerRig r;
        // Counts from the start of the test, because rig.sent isn't cleared here. The expected
        // numbers below are running totals, so a notice too many at one step also upsets the later
        // ones.
        auto tagmsg = [&r](const QString &state) {
            return r.sentMatching(QStringLiteral("@+typing=") + state + QStringLiteral(" TAGMSG #sala")).size();
        };
        r.type(QStringLiteral("h"));
        QCOMPARE(tagmsg(QStringLiteral("active")), 1);
        // Keystrokes one second apart: a new "active" only 2.5 s after the last.
        for (int n = 0; n < 3; ++n) {
            r.advance(1000);
            r.type(QStringLiteral("o"));
        }
        // The first notice went out at 0 and the keys came at 1000, 2000 and 3000 ms. Only the
        // last is at least 2500 ms after the notice, which makes two in total.
        QCOMPARE(tagmsg(QStringLiteral("active")), 2);
        QCOMPARE(tagmsg(QStringLiteral("done")), 0);
        // The pause is counted from the last key and not from the last "active" notice: nothing
        // happens after 3999 ms, and "done" follows at 4000.
        r.advance(3999);
        QCOMPARE(tagmsg(QStringLiteral("done")), 0);
        r.advance(1);
        QCOMPARE(tagmsg(QStringLiteral("done")), 1);
        // Typing again: "active" at once; clearing: "done" at once.
        r.type(QStringLiteral("x"));
        QCOMPARE(tagmsg(QStringLiteral("active")), 3);
        r.value().clear();
        r.rig.settle();
        QCOMPARE(tagmsg(QStringLiteral("done")), 2);
        // A "/" line sends nothing; turning a text into one sends "done".
        r.type(QStringLiteral("/whois ana"));
        QCOMPARE(tagmsg(QStringLiteral("active")), 3);
        r.value().setText(QStringLiteral("hola"), 4);
        QCOMPARE(tagmsg(QStringLiteral("active")), 4);
        r.value().setText(QStringLiteral("/hola"), 5);
        QCOMPARE(tagmsg(QStringLiteral("done")), 3);
        // After a submit no "done" comes for that message.
        r.value().setText(QStringLiteral("adiós"), 5);
        r.key(Qt::Key_Return);
        r.advance(5000);
        QCOMPARE(tagmsg(QStringLiteral("done")), 3);
    }

    // Mend: "done" goes to the conversation the notice was about; the draft swap sends nothing.
    void typingFollowsTheConversation()
    {
        ComposerRig r;
        r.open(QStringLiteral("bea"));
        r.type(QStringLiteral("borrador"));
        r.open(QStringLiteral("#sala"));
        r.type(QStringLiteral("hola"));
        // Drops the notices caused by the typing so far, which leaves just what the switch to
        // "bea" sends.
        r.rig.sent.clear();
        r.open(QStringLiteral("bea"));
        QCOMPARE(r.input()->text(), QStringLiteral("borrador"));
        QCOMPARE(r.rig.sent.filter(QStringLiteral("typing")),
                 QStringList{QStringLiteral("@+typing=done TAGMSG #sala")});
        // Loading "borrador" changed the text, but it was not a keystroke. If it had started a
        // timer, a second notice would show up within these 5 seconds.
        r.advance(5000);
        QCOMPARE(r.rig.sent.filter(QStringLiteral("typing")).size(), 1);
    }

    void withoutTagsPrivatesGetCtcpAndChannelsNothing()
    {
        ComposerRig r(QStringLiteral("bea"), false);
        r.type(QStringLiteral("hola"));
        r.advance(4000);
        // Here the notice travels as a CTCP message between two 0x01 characters: "TYPING" at the
        // first key, "TYPING 0" after the 4-second pause.
        QCOMPARE(r.sentMatching(QStringLiteral("PRIVMSG bea :\x01TYPING")),
                 (QStringList{QStringLiteral("PRIVMSG bea :\x01TYPING\x01"), QStringLiteral("PRIVMSG bea :\x01TYPING 0\x01")}));
        r.value().clear();
        r.open(QStringLiteral("#sala"));
        r.rig.sent.clear();
        r.type(QStringLiteral("hola"));
        r.advance(4000);
        // The filter respects case, so both spellings are needed: capitals find the CTCP form and
        // small letters the tag.
        QCOMPARE(r.rig.sent.filter(QStringLiteral("TYPING")), QStringList());
        QCOMPARE(r.rig.sent.filter(QStringLiteral("typing")), QStringList());
    }

    void hiddenTypingSendsNothing()
    {
        ComposerRig r;
        PrivacySettings &privacy = privacySettingsProvider(r.rig.container);
        // The gate is a function and is installed before the setting changes, so it has to read
        // the setting at the time of sending. It holds a reference to the settings object, which
        // must therefore live as long as the gate can be called. waitFor() blocks until the change
        // is finished.
        r.rig.irc.setTypingSendGate([&privacy] { return privacy.typingNotificationsAllowed(); });
        QCoro::waitFor(privacy.setHideTyping(true));
        r.type(QStringLiteral("hola"));
        r.advance(5000);
        QCOMPARE(r.rig.sent.filter(QStringLiteral("typing")), QStringList());
    }

    // Incoming: 3 s unless refreshed; a not-active notice clears only its sender (mend).
    void incomingTypingLine()
    {
        ComposerRig r;
        TypingIndicatorNotifier &typing = typingUsersProvider(r.rig.container);
        r.rig.feed(QStringLiteral("@+typing=active :ana!u@h TAGMSG #sala"));
        r.rig.settle();
        QCOMPARE(typing.state().value(QStringLiteral("#sala")), QStringLiteral("ana"));
        // U+2068 and U+2069 isolate the nick, so one written from right to left can't reorder the
        // rest of the sentence.
        QCOMPARE(r.column->typingLine()->text(), QString::fromUtf16(u"\u2068ana\u2069 está escribiendo..."));
        r.advance(2000);
        r.rig.feed(QStringLiteral("@+typing=active :ana!u@h TAGMSG #sala"));
        // The second notice came at 2000 ms and moved the end from 3000 to 5000, so the entry is
        // still there at 4000.
        r.advance(2000);
        QCOMPARE(typing.state().value(QStringLiteral("#sala")), QStringLiteral("ana"));
        r.rig.feed(QStringLiteral("@+typing=done :bea!u@h TAGMSG #sala"));
        r.rig.settle();
        QCOMPARE(typing.state().value(QStringLiteral("#sala")), QStringLiteral("ana"));
        // "paused" ends the entry just as "done" would, because it comes from the nick shown;
        // bea's "done" above changed nothing.
        r.rig.feed(QStringLiteral("@+typing=paused :ana!u@h TAGMSG #sala"));
        r.rig.settle();
        QCOMPARE(typing.state().value(QStringLiteral("#sala")), QString());
        r.rig.feed(QStringLiteral("@+typing=active :bea!u@h TAGMSG #sala"));
        r.advance(2999);
        QCOMPARE(typing.state().value(QStringLiteral("#sala")), QStringLiteral("bea"));
        r.advance(1);
        QCOMPARE(typing.state().value(QStringLiteral("#sala")), QString());
    }
};

QTEST_MAIN(TestComposerSend)
#include "test_composer_send.moc"
