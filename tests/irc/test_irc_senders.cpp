// The chat senders: the exact lines, the local copies, queueing when the
// session cannot send, typing privacy, secrets in local copies, echo waits.

#include "MessagesSession.h"
#include "TestEnv.h"
#include "games/handlers/GiftHandler.h"

#include "FakeIrcServer.h"
#include "LoopbackConnect.h"
#include "SpinWait.h"
#include "irc/IrcKeepAlive.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

namespace {
// The byte that opens and closes a CTCP message inside a PRIVMSG.
constexpr QChar kCtcp = QChar(0x01);
// Zero-width space, invisible in a client; gifts use it on the wire where the caller wrote the
// CTCP byte.
const QString kZw = QString(QChar(0x200B));

// Starts a coroutine without blocking the test, which can then move the clock by hand. The
// returned optional stays empty until the task finishes. The inner lambda captures nothing and
// takes its data as parameters, because those are kept in the coroutine's frame while the lambda
// object itself is gone after this statement. A callable that captures by reference still needs
// the test's locals to outlive the task.
template <typename Fn>
std::shared_ptr<std::optional<bool>> run(Fn fn)
{
    auto result = std::make_shared<std::optional<bool>>();
    [](std::shared_ptr<std::optional<bool>> out, Fn f) -> QCoro::Task<> { *out = co_await f(); }(result, fn);
    return result;
}
} // namespace

// All tests but readyWaitsOutAReconnect work on a MessagesSession. They call a sender, let the
// session settle, and compare three things: the lines in sent, the stored copies in buffer() and
// the records announced in heard. The last two can differ, as the gift test shows.
class TestIrcSenders : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void messageWhileNotReadyIsQueued();
    void messageToUnjoinedChannel();
    void messageToClosedChannelIsRefused();
    void channelMessageLineAndCopy();
    void giftGoesOutBetweenZeroWidthSpaces();
    void privateMessageKeepsNickKey();
    void serviceSecretsAreMaskedInCopies_data();
    void serviceSecretsAreMaskedInCopies();
    void actions();
    void ameReachesEveryJoinedChannel();
    void whisper_data();
    void whisper();
    void whisperWithoutMessageTagsIsPrivate();
    void longActionInWrappedPieces();
    void away_data();
    void away();
    void typing_data();
    void typing();
    void changeNick();
    void plainLines_data();
    void plainLines();
    void echoWaitWithEchoMessage();
    void echoWaitWithoutEchoMessage();
    void echoWaitTimesOutAndDropsCopy();
    void privateTargetNeedsNoJoin();
    void notReadyWaitTimesOut();
    void readyWaitsOutAReconnect();

private:
    // One environment for the whole class, so its log carries over from test to test until
    // clearLog() is called.
    TestEnv m_env;
};

void TestIrcSenders::messageWhileNotReadyIsQueued()
{
    // The last argument leaves the session without its welcome, so it cannot send yet.
    MessagesSession s(QStringLiteral("ana"), {}, false);
    // True means the message was accepted, not that it left: it now waits in the offline queue.
    QVERIFY(s.service->sendMessage(QStringLiteral("#sala"), QStringLiteral("hola")));
    QVERIFY(s.sentMatching(QStringLiteral("PRIVMSG")).isEmpty());
    QCOMPARE(s.service->offlineQueue().size(), 1);
    QCOMPARE(s.service->offlineQueue().entries().first().target, QStringLiteral("#sala"));
}

void TestIrcSenders::messageToUnjoinedChannel()
{
    MessagesSession s;
    // The session is ready here, but not in the channel. The message is queued and a JOIN goes out
    // in its place, with the name lowercased.
    QVERIFY(s.service->sendMessage(QStringLiteral("#Otra"), QStringLiteral("hola")));
    s.settle(100);
    QCOMPARE(s.sentMatching(QStringLiteral("JOIN #otra")).size(), 1);
    QVERIFY(s.sentMatching(QStringLiteral("PRIVMSG")).isEmpty());
    QCOMPARE(s.service->offlineQueue().size(), 1);
}

void TestIrcSenders::messageToClosedChannelIsRefused()
{
    MessagesSession s;
    s.service->channelRegistry().markClosed(QStringLiteral("#cerrada"));
    // Being closed is checked ignoring case and before anything else happens: no queue entry, and
    // no JOIN that would bring the user back into a channel they closed.
    QVERIFY(!s.service->sendMessage(QStringLiteral("#Cerrada"), QStringLiteral("hola")));
    QVERIFY(s.service->offlineQueue().isEmpty());
    s.settle(100);
    QVERIFY(s.sent.isEmpty());
}

void TestIrcSenders::channelMessageLineAndCopy()
{
    MessagesSession s;
    s.join(QStringLiteral("#sala"));
    QVERIFY(s.service->sendMessage(QStringLiteral("#Sala"), QStringLiteral("uno\ndos"), QStringLiteral("r1")));
    s.settle(100);
    // A line break would end the IRC line, so it travels as U+E000, and the reply id is appended
    // to the text as "[reply:r1]".
    QCOMPARE(s.sentMatching(QStringLiteral("PRIVMSG")), QStringList{QStringLiteral("PRIVMSG #sala :uno\uE000dos [reply:r1]")});
    const QList<ChatMessage> buffer = s.buffer(QStringLiteral("#sala"));
    QCOMPARE(buffer.size(), 1);
    // The local copy keeps the real line break and holds the reply id in its own field, with no
    // marker in the text.
    QCOMPARE(buffer[0].message, QStringLiteral("uno\ndos"));
    QCOMPARE(buffer[0].replyToMessageId.value_or(QString()), QStringLiteral("r1"));
    QVERIFY(!buffer[0].isPending);
    QCOMPARE(s.heard.size(), 1);
}

void TestIrcSenders::giftGoesOutBetweenZeroWidthSpaces()
{
    MessagesSession s;
    GiftHandler::of(*s.service);   // as the app's session has it
    s.join(QStringLiteral("#sala"));
    // The text comes framed in the CTCP byte, and that frame is swapped for zero-width spaces on
    // the way out; the payload between them is unchanged.
    QVERIFY(s.service->sendMessage(QStringLiteral("#sala"), kCtcp + QStringLiteral("GIFT ana|bea|rosa|1") + kCtcp));
    s.settle(100);
    QCOMPARE(s.sentMatching(QStringLiteral("PRIVMSG")),
             QStringList{QStringLiteral("PRIVMSG #sala :") + kZw + QStringLiteral("GIFT ana|bea|rosa|1") + kZw});
    // A gift is announced to the listeners once but is not stored as a chat line.
    QVERIFY(s.buffer(QStringLiteral("#sala")).isEmpty());
    QCOMPARE(s.heard.size(), 1);
}

void TestIrcSenders::privateMessageKeepsNickKey()
{
    MessagesSession s;
    // The nick is trimmed but keeps its capital on the wire, while the conversation is stored
    // under "bea".
    QVERIFY(s.service->sendPrivateMessage(QStringLiteral(" Bea "), QStringLiteral("hola")));
    s.settle(100);
    QCOMPARE(s.sentMatching(QStringLiteral("PRIVMSG")), QStringList{QStringLiteral("PRIVMSG Bea :hola")});
    QCOMPARE(s.buffer(QStringLiteral("bea")).size(), 1);
    // Had the nick gone through the channel normalizer, it would have gained a hash and opened a
    // conversation named "#bea".
    QVERIFY(!s.conversation(QStringLiteral("#bea")));
    QVERIFY(s.service->lastPrivateSendAt().contains(QStringLiteral("bea")));
    QVERIFY(!s.service->sendPrivateMessage(QStringLiteral("  "), QStringLiteral("hola")));
}

void TestIrcSenders::serviceSecretsAreMaskedInCopies_data()
{
    // The secret's place depends on the command: last for identify, ghost and recover, but first
    // for register, where the mail address follows. Masking just the last word would therefore let
    // the register password through.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("secret");
    QTest::newRow("identify") << QStringLiteral("identify s3creto") << QStringLiteral("s3creto");
    QTest::newRow("identify with account") << QStringLiteral("IDENTIFY ana s3creto") << QStringLiteral("s3creto");
    QTest::newRow("register") << QStringLiteral("register s3creto ana@correo.test") << QStringLiteral("s3creto");
    QTest::newRow("ghost") << QStringLiteral("ghost ana s3creto") << QStringLiteral("s3creto");
    QTest::newRow("recover") << QStringLiteral("recover ana s3creto") << QStringLiteral("s3creto");
}

void TestIrcSenders::serviceSecretsAreMaskedInCopies()
{
    QFETCH(QString, text);
    QFETCH(QString, secret);
    // Both states are tried because the copy must be masked whether the message is sent at once or
    // has to wait.
    for (const bool ready : {true, false}) {
        MessagesSession s(QStringLiteral("ana"), {}, ready);
        s.service->openConversation(QStringLiteral("nickserv"));
        QVERIFY(s.service->sendPrivateMessage(QStringLiteral("NickServ"), text));
        s.settle(100);
        const QList<ChatMessage> buffer = s.buffer(QStringLiteral("nickserv"));
        QCOMPARE(buffer.size(), 1);
        QVERIFY2(!buffer[0].message.contains(secret), qPrintable(buffer[0].message));
        QVERIFY(buffer[0].message.contains(QStringLiteral("****")));
        // The announced records are checked apart from the buffer, since listeners get the text on
        // their own path.
        for (const ChatMessage &m : std::as_const(s.heard))
            QVERIFY(!m.message.contains(secret));
        // The line for the service must carry the real password, or the command would fail. An
        // unready session has sent nothing yet, so there is no line to compare.
        if (ready)
            QCOMPARE(s.sentMatching(QStringLiteral("PRIVMSG NickServ")), QStringList{QStringLiteral("PRIVMSG NickServ :") + text});
    }
}

void TestIrcSenders::actions()
{
    MessagesSession s;
    s.join(QStringLiteral("#sala"));
    s.service->sendAction(QStringLiteral("#Sala"), QStringLiteral("saluda"));
    s.service->sendAction(QStringLiteral("Bea"), QStringLiteral("guiña"));
    // A blank nick is dropped without a line or a copy, which is why two lines are expected from
    // three calls.
    s.service->sendPrivateAction(QStringLiteral("  "), QStringLiteral("nada"));
    s.settle(100);
    // Channel names go out lowercased, nicks as typed.
    QCOMPARE(s.sentMatching(QStringLiteral("PRIVMSG")),
             (QStringList{QStringLiteral("PRIVMSG #sala :") + kCtcp + QStringLiteral("ACTION saluda") + kCtcp,
                          QStringLiteral("PRIVMSG Bea :") + kCtcp + QStringLiteral("ACTION guiña") + kCtcp}));
    // The copy is flagged as an action and holds the bare text, without the CTCP frame.
    QVERIFY(s.buffer(QStringLiteral("#sala")).first().isAction);
    QCOMPARE(s.buffer(QStringLiteral("bea")).first().message, QStringLiteral("guiña"));
    QVERIFY(!s.conversation(QStringLiteral("#bea")));
}

void TestIrcSenders::ameReachesEveryJoinedChannel()
{
    MessagesSession s;
    s.join(QStringLiteral("#uno"));
    s.join(QStringLiteral("#dos"));
    // An open private conversation is no joined channel and must get nothing.
    s.service->openConversation(QStringLiteral("bea"));
    s.service->sendActionToAllChannels(QStringLiteral("vuelve"));
    // Blank text sends nothing, so the counts below stay at one line and one copy per channel.
    s.service->sendActionToAllChannels(QStringLiteral("   "));
    s.settle(100);
    QCOMPARE(s.sentMatching(QStringLiteral("PRIVMSG")).size(), 2);
    QCOMPARE(s.heard.size(), 2);
    QCOMPARE(s.buffer(QStringLiteral("#uno")).size(), 1);
    QCOMPARE(s.buffer(QStringLiteral("#dos")).size(), 1);
    QVERIFY(s.buffer(QStringLiteral("bea")).isEmpty());
}

void TestIrcSenders::whisper_data()
{
    QTest::addColumn<bool>("echo");
    QTest::addColumn<int>("systemLines");
    // systemLines is the number of local lines expected right after sending: one when nothing will
    // come back, none when the server's echo will show the whisper, which would otherwise appear
    // twice.
    QTest::newRow("without echo-message") << false << 1;
    QTest::newRow("with echo-message") << true << 0;
}

void TestIrcSenders::whisper()
{
    QFETCH(bool, echo);
    QFETCH(int, systemLines);
    MessagesSession s(QStringLiteral("ana"), echo ? QStringList{QStringLiteral("message-tags"), QStringLiteral("echo-message")}
                                                  : QStringList{QStringLiteral("message-tags")});
    s.join(QStringLiteral("#sala"));
    // The nick is trimmed, and the line break becomes a space here, unlike in sendMessage, where
    // it is kept as a special character.
    QVERIFY(s.service->sendWhisper(QStringLiteral("#Sala"), QStringLiteral(" bea "), QStringLiteral("mira\nesto")));
    // The context must be a channel, so "sala" without its hash is refused rather than completed;
    // blank text is refused too.
    QVERIFY(!s.service->sendWhisper(QStringLiteral("sala"), QStringLiteral("bea"), QStringLiteral("x")));
    QVERIFY(!s.service->sendWhisper(QStringLiteral("#sala"), QStringLiteral("bea"), QStringLiteral("  ")));
    s.settle(100);
    // One tagged line from three calls: the two refused whispers left nothing on the wire.
    QCOMPARE(s.sentMatching(QStringLiteral("@")),
             QStringList{QStringLiteral("@+draft/channel-context=#sala PRIVMSG bea :mira esto")});
    QCOMPARE(s.heard.size(), systemLines);
    if (systemLines) {
        QCOMPARE(s.heard[0].message, QStringLiteral("🤫 (susurro a bea) mira esto"));
        return;
    }
    // With echo-message the server's echo is what shows it, once, in the channel.
    s.feed(QStringLiteral("@+draft/channel-context=#sala;msgid=w1 :ana!u@h PRIVMSG bea :mira esto"));
    const QList<ChatMessage> buffer = s.buffer(QStringLiteral("#sala"));
    QCOMPARE(buffer.size(), 1);
    QCOMPARE(buffer[0].nick, QStringLiteral("ana"));
    QCOMPARE(buffer[0].message, QStringLiteral("🤫 (susurro a bea) mira esto"));
    // The echo is addressed to bea, but its context tag puts it in #sala, so no private
    // conversation may open for it.
    QVERIFY(!s.conversation(QStringLiteral("bea")));
}

void TestIrcSenders::whisperWithoutMessageTagsIsPrivate()
{
    MessagesSession s(QStringLiteral("ana"));
    s.join(QStringLiteral("#sala"), {QStringLiteral("bea")});
    QVERIFY(s.service->sendWhisper(QStringLiteral("#sala"), QStringLiteral("bea"), QStringLiteral("mira esto")));
    s.settle(100);
    // The server would refuse the tag: a plain private message, shown in the private conversation.
    QCOMPARE(s.sent, QStringList{QStringLiteral("PRIVMSG bea :mira esto")});
    QVERIFY(s.buffer(QStringLiteral("#sala")).isEmpty());
    QCOMPARE(s.buffer(QStringLiteral("bea")).size(), 1);
}

void TestIrcSenders::longActionInWrappedPieces()
{
    MessagesSession s(QStringLiteral("ana"));
    s.join(QStringLiteral("#sala"));
    // 1204 characters in all. A line holds 510 bytes before its CRLF, and "PRIVMSG #sala :" (15)
    // plus the ACTION frame (9) leave 486 for text, so at least three lines are needed.
    const QString text = QString(1200, u'a') + QStringLiteral(" fin");
    s.service->sendAction(QStringLiteral("#sala"), text);
    // Longer than the other waits, because several lines have to leave.
    s.settle(10'000);
    const QStringList lines = s.sentMatching(QStringLiteral("PRIVMSG #sala :"));
    QVERIFY2(lines.size() >= 3, qPrintable(QString::number(lines.size())));
    QString joined;
    for (const QString &line : lines) {
        // Counted in UTF-8 bytes, since the protocol limits bytes and not characters.
        QVERIFY(line.toUtf8().size() <= 510);
        const QString body = line.mid(QStringLiteral("PRIVMSG #sala :").size());
        // Every piece must be a complete action on its own, or clients would show the later ones
        // as plain text. The literal is split after \x01 because a hex escape takes all the hex
        // digits that follow, and would swallow the "AC" of ACTION.
        QVERIFY2(body.startsWith(QStringLiteral("\x01" "ACTION ")) && body.endsWith(u'\x01'), qPrintable(body.right(20)));
        // Skips the 8 characters of the opening (the CTCP byte and "ACTION ") and leaves out the
        // closing byte. A frame around "hola" has 13 characters, so 13 - 9 = 4 are taken from
        // position 8.
        joined += body.mid(8, body.size() - 9);
    }
    // Joined without separators, the pieces must give the text back exactly, so no character may
    // be lost or added at a cut.
    QCOMPARE(joined, text);
}

void TestIrcSenders::away_data()
{
    // A QVariant because two cases must stay apart: an invalid one stands for no message at all, a
    // valid empty one for an empty message.
    QTest::addColumn<QVariant>("message");
    QTest::addColumn<QString>("defaultText");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("away");
    // No message means coming back, even with a default text set. The default is used just for an
    // empty message; if it is empty as well, the bare AWAY also means back.
    QTest::newRow("none") << QVariant() << QStringLiteral("fuera") << QStringLiteral("AWAY") << false;
    QTest::newRow("empty without default") << QVariant(QString()) << QString() << QStringLiteral("AWAY") << false;
    QTest::newRow("empty with default") << QVariant(QString()) << QStringLiteral("fuera") << QStringLiteral("AWAY :fuera") << true;
    QTest::newRow("message") << QVariant(QStringLiteral("comiendo")) << QString() << QStringLiteral("AWAY :comiendo") << true;
}

void TestIrcSenders::away()
{
    QFETCH(QVariant, message);
    QFETCH(QString, defaultText);
    QFETCH(QString, line);
    QFETCH(bool, away);
    MessagesSession s;
    s.service->setDefaultAwayMessage(defaultText);
    QSignalSpy changes(s.service.get(), &IRCService::awayChanged);
    s.service->setAway(message.isValid() ? std::optional<QString>(message.toString()) : std::nullopt);
    s.settle(100);
    QCOMPARE(s.sentMatching(QStringLiteral("AWAY")), QStringList{line});
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes[0].at(0).toBool(), away);
    // The cached whois entry for the own nick follows along with the signal, so both tell the same
    // state.
    QCOMPARE(s.service->whoisCache().value(QStringLiteral("ana")).isAway, away);
}

void TestIrcSenders::typing_data()
{
    QTest::addColumn<QStringList>("caps");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("hide");
    QTest::addColumn<QStringList>("lines");
    const QStringList tags{QStringLiteral("message-tags")};
    QTest::newRow("tag to a channel") << tags << QStringLiteral("#Sala") << false
                                      << QStringList{QStringLiteral("@+typing=active TAGMSG #sala"), QStringLiteral("@+typing=done TAGMSG #sala")};
    QTest::newRow("tag to a nick") << tags << QStringLiteral("Bea") << false
                                   << QStringList{QStringLiteral("@+typing=active TAGMSG Bea"), QStringLiteral("@+typing=done TAGMSG Bea")};
    // Without tags a nick gets a CTCP TYPING instead, where the argument 0 means that typing has
    // stopped.
    QTest::newRow("CTCP fallback to a nick") << QStringList{} << QStringLiteral("Bea") << false
                                             << QStringList{QStringLiteral("PRIVMSG Bea :\u0001TYPING\u0001"),
                                                            QStringLiteral("PRIVMSG Bea :\u0001TYPING 0\u0001")};
    // In a channel the fallback would reach every member as a message, so nothing is sent there.
    QTest::newRow("no fallback to a channel") << QStringList{} << QStringLiteral("#sala") << false << QStringList{};
    QTest::newRow("hidden typing") << tags << QStringLiteral("Bea") << true << QStringList{};
}

void TestIrcSenders::typing()
{
    QFETCH(QStringList, caps);
    QFETCH(QString, target);
    QFETCH(bool, hide);
    QFETCH(QStringList, lines);
    MessagesSession s(QStringLiteral("ana"), caps);
    // The gate is asked by the senders themselves: when it says no, neither the start nor the end
    // of typing may leave.
    s.service->setTypingSendGate([hide] { return !hide; });
    s.service->sendTypingActive(target);
    s.service->sendTypingDone(target);
    s.settle(2000);
    QStringList typing;
    // Both spellings are looked for, as the CTCP is in capitals and the tag in lower case. Order
    // is kept, so "active" must come before "done".
    for (const QString &l : std::as_const(s.sent)) {
        if (l.contains(QStringLiteral("TYPING")) || l.contains(QStringLiteral("typing")))
            typing << l;
    }
    QCOMPARE(typing, lines);
}

void TestIrcSenders::changeNick()
{
    MessagesSession s;
    // Asking for the nick already in use sends nothing, and neither does a blank one; the third is
    // trimmed and sent.
    s.service->changeNick(QStringLiteral("ana"));
    s.service->changeNick(QStringLiteral("  "));
    s.service->changeNick(QStringLiteral(" ana2 "));
    s.settle(100);
    QCOMPARE(s.sentMatching(QStringLiteral("NICK")), QStringList{QStringLiteral("NICK ana2")});
    // The current nick changes when the server confirms it, not on asking. Until then the wish is
    // kept apart in requestedNick.
    QCOMPARE(s.service->currentNick(), QStringLiteral("ana"));
    QCOMPARE(s.service->requestedNick(), QStringLiteral("ana2"));
}

void TestIrcSenders::plainLines_data()
{
    // Selects the call in the switch of plainLines, so a new row with a new number needs a case
    // there too.
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("line");
    QTest::newRow("one PRIVMSG line") << 0 << QStringLiteral("PRIVMSG bea :hola");
    QTest::newRow("notice") << 1 << QStringLiteral("NOTICE #sala :aviso");
    QTest::newRow("operator login") << 2 << QStringLiteral("OPER admin cl4ve-oper");
    QTest::newRow("back from away") << 3 << QStringLiteral("AWAY");
}

void TestIrcSenders::plainLines()
{
    QFETCH(int, which);
    QFETCH(QString, line);
    // The log outlives a row, so it is emptied to make the password count below cover this row
    // alone.
    m_env.clearLog();
    MessagesSession s;
    switch (which) {
    case 0: s.service->sendPrivmsgLine(QStringLiteral(" bea "), QStringLiteral("hola")); break;
    case 1: s.service->sendNotice(QStringLiteral("#sala"), QStringLiteral("aviso")); break;
    case 2: s.service->sendOper(QStringLiteral("admin"), QStringLiteral("cl4ve-oper")); break;
    case 3: s.service->clearAway(); break;
    }
    s.settle(100);
    QCOMPARE(s.sent, QStringList{line});
    // None of them makes a local copy, and the operator password stays out of the log.
    QVERIFY(s.heard.isEmpty());
    QCOMPARE(m_env.countLog(QStringLiteral("cl4ve-oper")), 0);
}

void TestIrcSenders::echoWaitWithEchoMessage()
{
    MessagesSession s(QStringLiteral("ana"), {QStringLiteral("echo-message")});
    s.join(QStringLiteral("#sala"));
    // An older line with the same text does not count as the echo.
    s.feed(QStringLiteral("@msgid=old :ana!u@h PRIVMSG #sala :listo"));
    // The message leaves during this call, and the task then stays suspended waiting for its echo.
    auto result = run([&] { return s.service->sendMessageTimed(QStringLiteral("#sala"), QStringLiteral("listo")); });
    s.clock.advance(1000);
    // A second later it still waits, so the older line with the same text and nick was not taken
    // for the echo.
    QVERIFY(!result->has_value());
    s.feed(QStringLiteral("@msgid=new :ana!u@h PRIVMSG #sala :listo"));
    // Gives the waiting task some virtual time to notice the echo.
    s.clock.advance(300);
    QCOMPARE(*result, std::optional<bool>(true));
    // The record is found under the id the server gave it and no longer counts as pending.
    QCOMPARE(s.service->findChannelMessageById(QStringLiteral("#sala"), QStringLiteral("new"))->isPending, false);
}

void TestIrcSenders::echoWaitWithoutEchoMessage()
{
    MessagesSession s;
    s.join(QStringLiteral("#sala"));
    auto result = run([&] { return s.service->sendMessageTimed(QStringLiteral("#sala"), QStringLiteral("listo")); });
    s.clock.advance(10);
    // With no echo to expect, having sent the line is success, and the wait ends almost at once
    // instead of running into its time limit.
    QCOMPARE(*result, std::optional<bool>(true));
    // The log is not cleared in this test, so an earlier test that writes the same line would
    // raise this count.
    QCOMPARE(m_env.countLog(QStringLiteral("enviado sin eco del servidor")), 1);
}

void TestIrcSenders::echoWaitTimesOutAndDropsCopy()
{
    MessagesSession s(QStringLiteral("ana"), {QStringLiteral("echo-message")});
    s.join(QStringLiteral("#sala"));
    auto result = run([&] { return s.service->sendMessageTimed(QStringLiteral("#sala"), QStringLiteral("¿me oyes?")); });
    s.clock.advance(9000);
    // At 9 s the task still waits and the copy is visible; at 11 s it has given up. The limit lies
    // between the two, and changing it means changing these steps.
    QVERIFY(!result->has_value());
    QCOMPARE(s.buffer(QStringLiteral("#sala")).size(), 1);
    s.clock.advance(2000);
    QCOMPARE(*result, std::optional<bool>(false));
    // An unconfirmed message must not stay in the channel as if it had been said. Listeners are
    // told of the removal too, so that a view can drop its own copy.
    QVERIFY(s.buffer(QStringLiteral("#sala")).isEmpty());
    QCOMPARE(s.removed.size(), 1);
}

void TestIrcSenders::privateTargetNeedsNoJoin()
{
    MessagesSession s(QStringLiteral("ana"), {}, false);
    auto result = run([&] { return s.service->ensureJoinedChannel(QStringLiteral("bea")); });
    // Finished without moving the clock, on a session that is not even ready: a nick has nothing
    // to join.
    QCOMPARE(*result, std::optional<bool>(true));
    QVERIFY(s.sent.isEmpty());
}

void TestIrcSenders::notReadyWaitTimesOut()
{
    MessagesSession s(QStringLiteral("ana"), {}, false);
    auto result = run([&] { return s.service->waitUntilReady(); });
    // Half the limit has passed and the wait is still open; the welcome then ends it with true.
    s.clock.advance(5000);
    QVERIFY(!result->has_value());
    s.welcome();
    QCOMPARE(*result, std::optional<bool>(true));

    // A second session that is never welcomed, to see the other outcome: by 10.2 s the wait gives
    // up with false instead of hanging.
    MessagesSession never(QStringLiteral("bea"), {}, false);
    auto late = run([&] { return never.service->waitUntilReady(); });
    never.clock.advance(10'200);
    QCOMPARE(*late, std::optional<bool>(false));
}

void TestIrcSenders::readyWaitsOutAReconnect()
{
    FakeIrcServer server;
    QVERIFY(server.listen());
    // The first connection is welcomed at once; the second only when the test says.
    server.onLine(QRegularExpression(QStringLiteral("^USER ")), [](const QString &, FakeIrcServer &srv) {
        if (srv.connectionCount() == 1)
            srv.send(QStringLiteral(":irc.fake.test 001 ana :Bienvenido"));
    });
    VirtualClock clock;
    IRCService service(clock, loopbackConfig());
    // Nothing below calls connect again: the second connection has to come from the service itself
    // with its keep-alive installed.
    IrcKeepAlive::install(service);
    service.channelRegistry().markClosed(QStringLiteral("#parlavox"));
    QVERIFY(connectOnLoopback(clock, service, server.port(), [&] { return service.isReadyToSend(); }));

    server.disconnectClient();
    // The service must have noticed the loss before the wait begins, or waitUntilReady could still
    // see the old connection as ready and return at once.
    QVERIFY(runUntil(clock, [&] { return !service.isReadyToSend(); }, 5'000));
    const qint64 start = clock.monotonicMs();
    auto result = run([&] { return service.waitUntilReady(); });
    // The reconnect has its new socket open but is not registered yet: still waiting.
    QVERIFY(runUntil(clock, [&] { return server.connectionCount() == 2 && server.isClientConnected() && service.isSocketOpen(); }, 5'000));
    // The count includes the USER of the first connection, so two means the new one has asked to
    // register. The handler above leaves it unanswered, which holds the session between an open
    // socket and a finished registration.
    QVERIFY(runUntil(clock, [&] { return server.countLines(QRegularExpression(QStringLiteral("^USER "))) == 2; }, 3'000));
    QVERIFY(service.isReconnecting());
    // An open socket alone must not count as ready, because a message sent before the 001 would be
    // refused.
    QVERIFY(!result->has_value());
    server.send(QStringLiteral(":irc.fake.test 001 ana :Bienvenido"));
    QVERIFY(runUntil(clock, [&] { return result->has_value(); }, 2'000, 50));
    QCOMPARE(*result, std::optional<bool>(true));
    // Ready within one wait of ten seconds, so the caller got true from the reconnect and not a
    // timeout.
    QVERIFY(clock.monotonicMs() - start < 10'000);
    // The reconnecting state ends with the registration; it was still set while just the socket
    // was open.
    QVERIFY(!service.isReconnecting());
    service.disconnectFromServer();
}

QTEST_GUILESS_MAIN(TestIrcSenders)
#include "test_irc_senders.moc"
