// Incoming PRIVMSG and NOTICE: conversations and keys, CTCP, ignore rules,
// whispers, interactions, own echoes, gifts, refused sends.

#include "MessagesSession.h"
#include "effects/handlers/InteractionHandler.h"
#include "games/handlers/GiftHandler.h"
#include "TestEnv.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// The tests compare the whole answer, so this text has to match what the service sends to the
// letter.
const QString kRefusal = QStringLiteral(
    "Este usuario tiene protegido por el modo +P. No recibe mensajes privados. Para hablar con él, mándale un memo o un notice.");
// CTCP messages are wrapped in this character at both ends; without it the same words are plain
// text.
constexpr QChar kCtcp = QChar(0x01);
}

// Each case opens its own MessagesSession as the user "ana" and feeds it raw server lines. What
// the service did is read back from the buffers by conversation key, from the messages announced
// (heard), from those withdrawn (removed) and from the lines sent. A list passed as the second
// argument names the capabilities of the session; with echo-message the server repeats our own
// lines, and these then have to be matched with the copies already shown.
class TestIrcMessages : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void privateConversationKeepsNickKey();
    void channelMessageAddsSenderAndRecord();
    void serverTagsAndReplies_data();
    void serverTagsAndReplies();
    void privateProtection_data();
    void privateProtection();
    void protectionNoticeIsRateLimited();
    void ignoredSenderInChannelIsDropped();
    void whisperNeedsSenderInChannel_data();
    void whisperNeedsSenderInChannel();
    void ctcpTypingAndBuzz();
    void ctcpVersionIsShownAsText();
    void interactions_data();
    void interactions();
    void reactionInActionForm();
    void avatarTriggerOnlyForOwnNickAndRateLimited();
    void senderStampsStayBounded_data();
    void senderStampsStayBounded();
    void nickServiceStatusAnswer();
    void nickStatusExchangeOpensNoConversation_data();
    void privateFollowsPeerNick_data();
    void privateFollowsPeerNick();
    void nickStatusExchangeOpensNoConversation();
    void echoConfirmsPendingCopyOnce();
    void echoMatchesExactly();
    void ownLineFromElsewhereIsShown();
    void identifyEchoIsDropped();
    void longMessageEchoedInThreeLines();
    void giftCreditsIrcSource();
    void refusedSendIsMarkedUndelivered();
    void notices_data();
    void notices();
    void ownNoticeEchoConfirms();
    void inviteIsPassedOn();

private:
    TestEnv m_env;
};

// A private conversation is kept under the peer's lower-case nick without a "#". The lookups for
// "#bea" guard against a private key being turned into a channel name, both on arrival and on
// removal.
void TestIrcMessages::privateConversationKeepsNickKey()
{
    MessagesSession s;
    s.feed(QStringLiteral("@msgid=p1 :Bea!u@h PRIVMSG ana :hola"));
    QVERIFY(s.conversation(QStringLiteral("bea")));
    QVERIFY(!s.conversation(QStringLiteral("#bea")));
    QCOMPARE(s.buffer(QStringLiteral("bea")).size(), 1);
    QCOMPARE(s.buffer(QStringLiteral("bea")).first().channel, QStringLiteral("bea"));
    // The search by id takes the nick as the server wrote it and still finds the lower-case key.
    QCOMPARE(s.service->findChannelMessageById(QStringLiteral("Bea"), QStringLiteral("p1"))->message, QStringLiteral("hola"));

    // Removing by id works on the private key too.
    QVERIFY(s.service->deleteChannelMessage(QStringLiteral("bea"), QStringLiteral("p1")));
    QVERIFY(s.buffer(QStringLiteral("bea")).isEmpty());
    QVERIFY(!s.conversation(QStringLiteral("#bea")));
}

void TestIrcMessages::channelMessageAddsSenderAndRecord()
{
    MessagesSession s;
    s.join(QStringLiteral("#sala"));
    // bea has not been announced as a member, so the message itself must add her and her host, and
    // the spy must be in place before it arrives.
    QSignalSpy users(s.service.get(), &IRCService::usersChanged);
    s.feed(QStringLiteral(":bea!u@casa.bea PRIVMSG #Sala :hola a todos"));
    const QList<ChatMessage> buffer = s.buffer(QStringLiteral("#sala"));
    QCOMPARE(buffer.size(), 1);
    QCOMPARE(buffer[0].nick, QStringLiteral("bea"));
    QCOMPARE(buffer[0].message, QStringLiteral("hola a todos"));
    // A line without a msgid gets a local id, recognisable by its "msg_" prefix, so that it can
    // still be found later.
    QVERIFY(buffer[0].messageId && buffer[0].messageId->startsWith(QStringLiteral("msg_")));
    QVERIFY(s.conversation(QStringLiteral("#sala"))->hasUser(QStringLiteral("bea")));
    QCOMPARE(s.conversation(QStringLiteral("#sala"))->hosts.value(QStringLiteral("bea")), QStringLiteral("casa.bea"));
    QVERIFY(users.count() >= 1);
    QCOMPARE(s.heard.size(), 1);

    // Lines from these two service nicks are dropped even in a channel, whatever the case of the
    // name; the buffer stays at one.
    s.feed(QStringLiteral(":statserv!s@h PRIVMSG #sala :estadística"));
    s.feed(QStringLiteral(":Global!s@h PRIVMSG #sala :aviso"));
    QCOMPARE(s.buffer(QStringLiteral("#sala")).size(), 1);
}

// An empty id leaves the id unchecked, as a local one cannot be predicted. A time of 0 means the
// line must carry the session clock's current time.
void TestIrcMessages::serverTagsAndReplies_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<qint64>("time");
    // 10:00:00.500 UTC on that day is 1767261600500 ms, so the milliseconds must survive the
    // parsing.
    QTest::newRow("msgid and server time")
        << QStringLiteral("@msgid=srv1;time=2026-01-01T10:00:00.500Z :bea!u@h PRIVMSG #sala :hola") << QStringLiteral("hola")
        << QStringLiteral("srv1") << QString() << qint64(1767261600500);
    // The suffix is cut from the text together with the spaces before it: "vale   [reply:abc]" is
    // shown as "vale".
    QTest::newRow("reply suffix with spaces") << QStringLiteral(":bea!u@h PRIVMSG #sala :vale   [reply:abc]")
                                              << QStringLiteral("vale") << QString() << QStringLiteral("abc") << qint64(0);
    QTest::newRow("reply tag wins over the suffix")
        << QStringLiteral("@+draft/reply-msgid=tag1 :bea!u@h PRIVMSG #sala :vale [reply:abc]") << QStringLiteral("vale")
        << QString() << QStringLiteral("tag1") << qint64(0);
    // U+E000 travels in the line in place of a line feed, which would end an IRC message, and is
    // turned back on arrival.
    QTest::newRow("line breaks") << QStringLiteral(":bea!u@h PRIVMSG #sala :uno\uE000dos\uE000tres")
                                 << QStringLiteral("uno\ndos\ntres") << QString() << QString() << qint64(0);
    QTest::newRow("bad server time is now") << QStringLiteral("@time=ayer :bea!u@h PRIVMSG #sala :hola")
                                            << QStringLiteral("hola") << QString() << QString() << qint64(0);
}

void TestIrcMessages::serverTagsAndReplies()
{
    QFETCH(QString, line);
    QFETCH(QString, text);
    QFETCH(QString, id);
    QFETCH(QString, reply);
    QFETCH(qint64, time);
    MessagesSession s;
    s.join(QStringLiteral("#sala"));
    s.feed(line);
    const QList<ChatMessage> buffer = s.buffer(QStringLiteral("#sala"));
    QCOMPARE(buffer.size(), 1);
    QCOMPARE(buffer[0].message, text);
    if (!id.isEmpty())
        QCOMPARE(buffer[0].messageId.value_or(QString()), id);
    QCOMPARE(buffer[0].replyToMessageId.value_or(QString()), reply);
    QCOMPARE(buffer[0].timestamp.toMSecsSinceEpoch(), time ? time : s.clock.nowMs());
}

// Two rules meet here. Ignoring everyone refuses people with an answer but lets robots through;
// ignoring one nick drops the line in silence and comes first, for robots as well.
void TestIrcMessages::privateProtection_data()
{
    QTest::addColumn<bool>("ignoreAll");
    QTest::addColumn<bool>("ignoreSender");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("answered");
    QTest::newRow("open") << false << false << QStringLiteral("bea!u@casa") << true << false;
    QTest::newRow("ignore all") << true << false << QStringLiteral("bea!u@casa") << false << true;
    // The nick alone marks this sender as a bot; the host is the same as that of the refused bea.
    QTest::newRow("ignore all, bot nick") << true << false << QStringLiteral("trivialbot!u@casa") << true << false;
    QTest::newRow("ignore all, robot host") << true << false << QStringLiteral("quiz!u@robot.red.test") << true << false;
    QTest::newRow("ignore all, robot subdomain") << true << false << QStringLiteral("quiz!u@a.robot.red.test") << true << false;
    // This host starts with "robot." but is not robot.red.test nor below it, so the sender is
    // treated as a person and gets the refusal.
    QTest::newRow("ignore all, admin host") << true << false << QStringLiteral("pepe!u@robot.admin.red.test") << false << true;
    QTest::newRow("ignored nick") << false << true << QStringLiteral("bea!u@casa") << false << false;
    QTest::newRow("ignored nick under ignore all") << true << true << QStringLiteral("bea!u@casa") << false << false;
    QTest::newRow("ignored robot") << false << true << QStringLiteral("quiz!u@robot.red.test") << false << false;
}

void TestIrcMessages::privateProtection()
{
    QFETCH(bool, ignoreAll);
    QFETCH(bool, ignoreSender);
    QFETCH(QString, prefix);
    QFETCH(bool, shown);
    QFETCH(bool, answered);
    MessagesSession s;
    const QString nick = prefix.section(u'!', 0, 0);
    s.service->setIgnoreAllPrivates(ignoreAll);
    if (ignoreSender)
        s.service->ignore(nick);
    // Anything the two settings send must be out of the way first, or it could be taken for the
    // answer to the message.
    s.settle();
    s.sent.clear();
    s.feed(QLatin1Char(':') + prefix + QStringLiteral(" PRIVMSG ana :hola"));
    s.settle();
    // The whole list is compared, so a second answer fails as surely as a missing one.
    QCOMPARE(s.sentMatching(QStringLiteral("NOTICE ")),
             answered ? QStringList{QStringLiteral("NOTICE ") + nick + QStringLiteral(" :") + kRefusal} : QStringList{});
    // The conversation holds the sender's line when shown, else at most the
    // copy of the answer; an unanswered drop opens no conversation.
    QStringList lines;
    for (const ChatMessage &m : s.buffer(nick))
        lines << m.nick + QStringLiteral(": ") + m.message;
    QStringList expected;
    if (shown)
        expected << nick + QStringLiteral(": hola");
    if (answered)
        expected << QStringLiteral("ana: ") + kRefusal;
    QCOMPARE(lines, expected);
    if (!shown && !answered)
        QVERIFY(!s.conversation(nick));
}

// Twenty lines in a row draw one answer, and the next is due five minutes after it. The session
// has echo-message, so each answer's copy waits for the server's echo.
void TestIrcMessages::protectionNoticeIsRateLimited()
{
    MessagesSession s(QStringLiteral("ana"), {QStringLiteral("echo-message")});
    s.service->setIgnoreAllPrivates(true);
    for (int i = 0; i < 20; ++i)
        s.feed(QStringLiteral(":spam!u@casa PRIVMSG ana :compra ") + QString::number(i));
    s.settle();
    QCOMPARE(s.sentMatching(QStringLiteral("NOTICE spam")).size(), 1);
    // At four minutes the line is still refused in silence. It must not restart the interval,
    // since the one sent a minute later, at five minutes, has to be answered.
    s.clock.advance(4 * 60 * 1000);
    s.feed(QStringLiteral(":spam!u@casa PRIVMSG ana :otra"));
    s.settle();
    QCOMPARE(s.sentMatching(QStringLiteral("NOTICE spam")).size(), 1);
    s.clock.advance(60 * 1000);
    s.feed(QStringLiteral(":spam!u@casa PRIVMSG ana :otra más"));
    s.settle();
    QCOMPARE(s.sentMatching(QStringLiteral("NOTICE spam")).size(), 2);
    // Each answer shows once: the server's echo confirms its copy instead of adding one.
    s.feed(QStringLiteral(":ana!u@h NOTICE spam :") + kRefusal);
    s.feed(QStringLiteral(":ana!u@h NOTICE spam :") + kRefusal);
    const QList<ChatMessage> buffer = s.buffer(QStringLiteral("spam"));
    QCOMPARE(buffer.size(), 2);
    for (const ChatMessage &m : buffer) {
        QCOMPARE(m.nick, QStringLiteral("ana"));
        QCOMPARE(m.message, kRefusal);
        QVERIFY(!m.isPending);
    }
    // The refused lines themselves are not announced at all; what was heard under this
    // conversation is our own answer.
    for (const ChatMessage &m : std::as_const(s.heard))
        QVERIFY(m.nick != u"spam");
}

// The rule is set for "Bea" and the line comes from "bea", so nicks are matched without regard to
// case. carlos shows that the channel itself is not muted.
void TestIrcMessages::ignoredSenderInChannelIsDropped()
{
    MessagesSession s;
    s.join(QStringLiteral("#sala"), {QStringLiteral("bea")});
    s.service->ignore(QStringLiteral("Bea"));
    s.feed(QStringLiteral(":bea!u@h PRIVMSG #sala :hola"));
    s.feed(QStringLiteral(":carlos!u@h PRIVMSG #sala :hola"));
    const QList<ChatMessage> buffer = s.buffer(QStringLiteral("#sala"));
    QCOMPARE(buffer.size(), 1);
    QCOMPARE(buffer[0].nick, QStringLiteral("carlos"));
}

// The tag names a channel, but the sender decides whether it counts. From a member the whisper is
// shown in that channel with a mark in front; from anyone else it is an ordinary private message
// under the sender's nick.
void TestIrcMessages::whisperNeedsSenderInChannel_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("member of the channel") << QStringLiteral("bea") << QStringLiteral("#sala")
                                           << QStringLiteral("🤫 (susurro de bea) psst");
    QTest::newRow("not in the channel") << QStringLiteral("intruso") << QStringLiteral("intruso") << QStringLiteral("psst");
}

void TestIrcMessages::whisperNeedsSenderInChannel()
{
    QFETCH(QString, sender);
    QFETCH(QString, key);
    QFETCH(QString, text);
    MessagesSession s;
    s.join(QStringLiteral("#sala"), {QStringLiteral("bea")});
    // The tag is written "#Sala" and the conversation is "#sala", so the channel name is
    // lower-cased before the membership is looked up.
    s.feed(QStringLiteral("@+draft/channel-context=#Sala :") + sender + QStringLiteral("!u@h PRIVMSG ana :psst"));
    const QList<ChatMessage> buffer = s.buffer(key);
    QCOMPARE(buffer.size(), 1);
    QCOMPARE(buffer[0].message, text);
    QCOMPARE(buffer[0].nick, sender);
    if (key != u"#sala")
        QVERIFY(s.buffer(QStringLiteral("#sala")).isEmpty());
}

// Five lines give two typing signals and one effect. The bare TYPING means started and "TYPING 0"
// means stopped, while an unknown argument gives no typing signal.
void TestIrcMessages::ctcpTypingAndBuzz()
{
    MessagesSession s;
    QSignalSpy typing(s.service.get(), &IRCService::typingReceived);
    QSignalSpy effects(&InteractionHandler::of(*s.service), &InteractionHandler::effectReceived);
    s.feed(QStringLiteral(":bea!u@h PRIVMSG ana :") + kCtcp + QStringLiteral("TYPING") + kCtcp);
    s.feed(QStringLiteral(":bea!u@h PRIVMSG ana :") + kCtcp + QStringLiteral("TYPING 0") + kCtcp);
    s.feed(QStringLiteral(":bea!u@h PRIVMSG ana :") + kCtcp + QStringLiteral("TYPING raro") + kCtcp);
    s.feed(QStringLiteral(":bea!u@h PRIVMSG ana :ctcp typing"));
    s.feed(QStringLiteral(":bea!u@h PRIVMSG ana :") + kCtcp + QStringLiteral("PING 123") + kCtcp);
    QCOMPARE(typing.size(), 2);
    QCOMPARE(typing[0], (QVariantList{QStringLiteral("bea"), QStringLiteral("bea"), true}));
    QCOMPARE(typing[1].at(2).toBool(), false);
    QCOMPARE(effects.size(), 1);
    QCOMPARE(effects[0].at(0).toString(), QStringLiteral("bea"));
    // None of the five may leave a line in the conversation or draw a reply, not even the CTCP
    // PING.
    QVERIFY(s.buffer(QStringLiteral("bea")).isEmpty());
    QVERIFY(s.sentMatching(QStringLiteral("NOTICE")).isEmpty());
}

// The request is not answered; it is shown like any other message.
void TestIrcMessages::ctcpVersionIsShownAsText()
{
    MessagesSession s;
    s.feed(QStringLiteral(":bea!u@h PRIVMSG ana :") + kCtcp + QStringLiteral("VERSION") + kCtcp);
    // Settling first gives a delayed reply the chance to appear, so the empty list really means
    // that nothing was sent.
    s.settle();
    QCOMPARE(s.buffer(QStringLiteral("bea")).size(), 1);
    QVERIFY(s.sent.isEmpty());
}

// An empty word means that no interaction is signalled. In the channel rows a wave counts when it
// names our nick, and a kiss also when it names nobody; kisses have a signal of their own.
void TestIrcMessages::interactions_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("kiss");
    QTest::newRow("wave in channel at me") << QStringLiteral("#sala") << QStringLiteral("👋 ana hola") << QStringLiteral("wave") << false;
    QTest::newRow("beer in private") << QStringLiteral("ana") << QStringLiteral("🍻 salud") << QStringLiteral("beer") << false;
    QTest::newRow("slap with the second column") << QStringLiteral("ana") << QStringLiteral("🩸 zas") << QStringLiteral("slap") << false;
    QTest::newRow("wave at someone else") << QStringLiteral("#sala") << QStringLiteral("👋 carlos") << QString() << false;
    QTest::newRow("kiss at me") << QStringLiteral("#sala") << QStringLiteral("💋 ana") << QString() << true;
    QTest::newRow("bare kiss in channel") << QStringLiteral("#sala") << QStringLiteral("💋") << QString() << true;
    QTest::newRow("plain action") << QStringLiteral("#sala") << QStringLiteral("se ríe") << QString() << false;
}

void TestIrcMessages::interactions()
{
    QFETCH(QString, target);
    QFETCH(QString, action);
    QFETCH(QString, word);
    QFETCH(bool, kiss);
    MessagesSession s;
    s.join(QStringLiteral("#sala"), {QStringLiteral("bea")});
    QSignalSpy interactions(&InteractionHandler::of(*s.service), &InteractionHandler::interactionReceived);
    QSignalSpy kisses(&InteractionHandler::of(*s.service), &InteractionHandler::interactionNoticeReceived);
    s.feed(QStringLiteral(":bea!u@h PRIVMSG ") + target + QStringLiteral(" :") + kCtcp + QStringLiteral("ACTION ") + action + kCtcp);
    QCOMPARE(interactions.size(), word.isEmpty() ? 0 : 1);
    if (!word.isEmpty())
        QCOMPARE(interactions[0], (QVariantList{QStringLiteral("bea"), word}));
    QCOMPARE(kisses.size(), kiss ? 1 : 0);
    // A private action is addressed to "ana" but filed under its sender, so the key is not the
    // target.
    const QList<ChatMessage> buffer = s.buffer(target == u"ana" ? QStringLiteral("bea") : target);
    // The action stays in the conversation as text, emoji included, whether or not it also raised
    // a signal.
    QCOMPARE(buffer.size(), 1);
    QVERIFY(buffer[0].isAction);
    QCOMPARE(buffer[0].message, action);
}

// An action of the form "+emoji [id]" is put on the message with that id instead of being shown as
// a line, so the buffer stays at one.
void TestIrcMessages::reactionInActionForm()
{
    MessagesSession s;
    s.join(QStringLiteral("#sala"), {QStringLiteral("bea")});
    s.feed(QStringLiteral("@msgid=m1 :carlos!u@h PRIVMSG #sala :¿quién viene?"));
    s.feed(QStringLiteral(":bea!u@h PRIVMSG #sala :") + kCtcp + QStringLiteral("ACTION +👍 [m1]") + kCtcp);
    const QList<ChatMessage> buffer = s.buffer(QStringLiteral("#sala"));
    QCOMPARE(buffer.size(), 1);
    QCOMPARE(buffer[0].reactions.value(QStringLiteral("👍")), 1);
    QCOMPARE(buffer[0].reactionUsers.value(QStringLiteral("👍")), QSet<QString>{QStringLiteral("bea")});

    // No message "viejo" is in the buffer, yet the reaction is still announced with its id, so
    // that listeners holding older messages can use it. The spy starts here to leave out the first
    // reaction.
    QSignalSpy elsewhere(s.service.get(), &IRCService::reactionReceived);
    s.feed(QStringLiteral(":bea!u@h PRIVMSG #sala :") + kCtcp + QStringLiteral("ACTION +🎉 [viejo]") + kCtcp);
    QCOMPARE(elsewhere.size(), 1);
    QCOMPARE(elsewhere[0], (QVariantList{QStringLiteral("#sala"), QStringLiteral("viejo"), QStringLiteral("🎉"),
                                         QStringLiteral("bea"), true}));
}

// A zero-width space and "AVATAR nick" ask for a refresh of that nick's picture. It counts just
// for the sender's own nick, so bea cannot cause a refresh for carlos.
void TestIrcMessages::avatarTriggerOnlyForOwnNickAndRateLimited()
{
    MessagesSession s;
    s.join(QStringLiteral("#sala"), {QStringLiteral("bea")});
    QSignalSpy avatars(s.service.get(), &IRCService::avatarChanged);
    const QString trigger = QString(QChar(0x200B)) + QStringLiteral("AVATAR ");
    s.feed(QStringLiteral(":bea!u@h PRIVMSG #sala :") + trigger + QStringLiteral("carlos"));
    QCOMPARE(avatars.size(), 0);
    s.feed(QStringLiteral(":bea!u@h PRIVMSG #sala :") + trigger + QStringLiteral("Bea"));
    QCOMPARE(avatars.size(), 1);
    QCOMPARE(avatars[0].at(0).toString(), QStringLiteral("bea"));
    // The hidden trigger and the action text share one limit per sender: right after the first
    // refresh neither raises another.
    s.feed(QStringLiteral(":bea!u@h PRIVMSG #sala :") + trigger + QStringLiteral("bea"));
    s.feed(QStringLiteral(":bea!u@h PRIVMSG #sala :") + kCtcp + QStringLiteral("ACTION cambió su avatar") + kCtcp);
    QCOMPARE(avatars.size(), 1);
    // 61 s is just past the 60 s interval, so the next request goes through.
    s.clock.advance(61 * 1000);
    s.feed(QStringLiteral(":bea!u@h PRIVMSG #sala :") + kCtcp + QStringLiteral("ACTION cambió su avatar") + kCtcp);
    QCOMPARE(avatars.size(), 2);
    // Both forms are signals, not conversation, and so leave no line behind.
    QVERIFY(s.buffer(QStringLiteral("#sala")).isEmpty());
}

// %1 is replaced wherever it stands, so in the avatar line the sender and the nick in the trigger
// are the same, as the trigger requires.
void TestIrcMessages::senderStampsStayBounded_data()
{
    QTest::addColumn<bool>("ignoreAll");
    QTest::addColumn<QString>("line");   // %1: the sender's nick
    QTest::addColumn<qint64>("intervalMs");
    QTest::newRow("avatar refreshes") << false << QStringLiteral(u":%1!u@h PRIVMSG #sala :\u200bAVATAR %1") << qint64(60'000);
    QTest::newRow("+P answers") << true << QStringLiteral(":%1!u@h PRIVMSG ana :compra") << qint64(300'000);
}

// A server making up a new nick for every line grows no table the rate
// limits keep: only the senders of the last two intervals stay, the limit
// still holds for them, and the user's logout forgets them all.
void TestIrcMessages::senderStampsStayBounded()
{
    QFETCH(bool, ignoreAll);
    QFETCH(QString, line);
    QFETCH(qint64, intervalMs);
    MessagesSession s;
    s.join(QStringLiteral("#sala"));
    s.service->setIgnoreAllPrivates(ignoreAll);
    QSignalSpy avatars(s.service.get(), &IRCService::avatarChanged);
    constexpr int senders = 3000;
    constexpr qint64 spacingMs = 500;
    // 3000 senders at 500 ms cover 25 minutes, many times either interval, so a table that is not
    // trimmed would hold all 3000.
    for (int i = 0; i < senders; ++i) {
        s.feed(line.arg(QStringLiteral("n") + QString::number(i)));
        s.clock.advance(spacingMs);
    }
    // The bound is 2 * 60'000 / 500 + 1 = 241 stamps for the avatars and 2 * 300'000 / 500 + 1 =
    // 1201 for the answers.
    QVERIFY2(s.service->senderStampCount() <= 2 * intervalMs / spacingMs + 1,
             qPrintable(QString::number(s.service->senderStampCount())));
    // Counts what got past the limit under test. The space after n2999 keeps the match to that
    // nick.
    const auto passes = [&] {
        return ignoreAll ? s.sentMatching(QStringLiteral("NOTICE n2999 ")).size() : avatars.size();
    };
    const qsizetype before = passes();
    QVERIFY(before >= 1);
    // The last sender wrote a moment ago, well within both intervals, so trimming the table must
    // not have lost its stamp.
    s.feed(line.arg(QStringLiteral("n2999")));
    s.settle();
    QCOMPARE(passes(), before);
    s.service->disconnectFromServer();
    QCOMPARE(s.service->senderStampCount(), 0);
}

// The answer is matched to the waiting question by nick without regard to case. It uses the
// question up: the second STATUS line must not run the callback again, so level stays at -1.
void TestIrcMessages::nickServiceStatusAnswer()
{
    MessagesSession s;
    int level = -1;
    s.service->expectNickStatus(QStringLiteral("Bea"), [&level](int l) { level = l; });
    s.feed(QStringLiteral(":NickServ!s@services NOTICE ana :STATUS bea 3"));
    QCOMPARE(level, 3);
    QVERIFY(!s.conversation(QStringLiteral("nickserv")));
    level = -1;
    s.feed(QStringLiteral(":NickServ!s@services NOTICE ana :STATUS bea 1"));
    QCOMPARE(level, -1);
}

// The service may answer by NOTICE or by PRIVMSG, and with echo-message our own query comes back
// too. None of these opens a conversation; an ordinary sentence from the same service does.
void TestIrcMessages::nickStatusExchangeOpensNoConversation_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("opens");
    QTest::newRow("answer by notice") << ":NickServ!s@services NOTICE ana :STATUS ana 3" << false;
    QTest::newRow("answer by privmsg") << ":NickServ!s@services PRIVMSG ana :STATUS ana 3" << false;
    QTest::newRow("echo of our query") << ":ana!u@h PRIVMSG NickServ :STATUS ana" << false;
    QTest::newRow("the service saying something") << ":NickServ!s@services PRIVMSG ana :Tu nick está registrado" << true;
}

void TestIrcMessages::nickStatusExchangeOpensNoConversation()
{
    QFETCH(QString, line);
    QFETCH(bool, opens);
    MessagesSession s(QStringLiteral("ana"), {QStringLiteral("echo-message"), QStringLiteral("message-tags")});
    int level = -1;
    s.service->expectNickStatus(QStringLiteral("ana"), [&level](int l) { level = l; });
    QSignalSpy users(s.service.get(), &IRCService::usersChanged);
    s.feed(line);
    QCOMPARE(bool(s.conversation(QStringLiteral("nickserv"))), opens);
    // A usersChanged signal for "nickserv" would announce a conversation that must not exist, so
    // its absence is checked as well.
    if (!opens)
        QVERIFY(!users.contains(QVariantList{QStringLiteral("nickserv")}));
    // The two answer rows are the ones ending in 3, and for them the callback must have run even
    // though nothing was shown.
    if (line.endsWith(u'3'))
        QCOMPARE(level, 3);
}

// An empty "renamed" means that no conversationRenamed signal may come.
void TestIrcMessages::privateFollowsPeerNick_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("nickLine");
    QTest::addColumn<QStringList>("conversations");
    QTest::addColumn<QString>("renamed");
    const QString hola = QStringLiteral(":bea!u@h PRIVMSG ana :hola");
    QTest::newRow("open private moves") << QStringList{hola} << ":bea!u@h NICK :Bea_2" << QStringList{"bea_2"}
                                        << "bea->bea_2";
    // The key is already lower-case, so BEA keeps the key "bea" and there is nothing to move.
    QTest::newRow("only the case changes") << QStringList{hola} << ":bea!u@h NICK BEA" << QStringList{"bea"} << "";
    QTest::newRow("no private") << QStringList{} << ":bea!u@h NICK bea_2" << QStringList{} << "";
    // With a conversation already open under the new nick both are left as they are; moving one
    // would overwrite or mix the two histories.
    QTest::newRow("the new nick has its own")
        << QStringList{hola, QStringLiteral(":carla!u@h PRIVMSG ana :buenas")} << ":bea!u@h NICK carla"
        << QStringList{"bea", "carla"} << "";
    QTest::newRow("own nick change") << QStringList{hola} << ":ana!u@h NICK ana_2" << QStringList{"bea"} << "";
}

void TestIrcMessages::privateFollowsPeerNick()
{
    QFETCH(QStringList, before);
    QFETCH(QString, nickLine);
    QFETCH(QStringList, conversations);
    QFETCH(QString, renamed);
    MessagesSession s;
    for (const QString &line : before)
        s.feed(line);
    QSignalSpy spy(s.service.get(), &IRCService::conversationRenamed);
    s.feed(nickLine);
    QStringList keys;
    for (const QString &key : s.service->channels().keys())
        if (!key.startsWith(u'#'))
            keys << key;
    // The comparison must not depend on the order in which the channel map returns its keys.
    keys.sort();
    QCOMPARE(keys, conversations);
    QCOMPARE(spy.isEmpty() ? QString() : spy.first().at(0).toString() + "->" + spy.first().at(1).toString(), renamed);
    if (!renamed.isEmpty()) {
        const QList<ChatMessage> lines = s.buffer(QStringLiteral("bea_2"));
        // The moved conversation holds the old line, whose channel field follows the new key, and
        // a line telling of the change, which keeps the nick as the peer wrote it.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.first().message, QStringLiteral("hola"));
        QCOMPARE(lines.first().channel, QStringLiteral("bea_2"));
        QCOMPARE(lines.last().message, QStringLiteral("ahora es Bea_2"));
    }
}

// The copy shown at once stays pending until the echo comes. The echo must update that copy and
// add no second line.
void TestIrcMessages::echoConfirmsPendingCopyOnce()
{
    MessagesSession s(QStringLiteral("ana"), {QStringLiteral("echo-message"), QStringLiteral("message-tags")});
    s.join(QStringLiteral("#sala"));
    QVERIFY(s.service->sendMessage(QStringLiteral("#sala"), QStringLiteral("hola")));
    QList<ChatMessage> buffer = s.buffer(QStringLiteral("#sala"));
    QCOMPARE(buffer.size(), 1);
    QVERIFY(buffer[0].isPending);
    s.feed(QStringLiteral("@msgid=srv-9 :ana!u@h PRIVMSG #sala :hola"));
    buffer = s.buffer(QStringLiteral("#sala"));
    QCOMPARE(buffer.size(), 1);
    QVERIFY(!buffer[0].isPending);
    // The server's id takes the place of the local one, since replies and reactions from others
    // will refer to it.
    QCOMPARE(buffer[0].messageId.value_or(QString()), QStringLiteral("srv-9"));
    // The same echo replayed (a bouncer after a reconnect) adds nothing.
    s.feed(QStringLiteral("@msgid=srv-9 :ana!u@h PRIVMSG #sala :hola"));
    QCOMPARE(s.buffer(QStringLiteral("#sala")).size(), 1);
}

// "ok" is the beginning of "ok, voy" but not equal to it, so it is a line written elsewhere and is
// added beside the pending one. Matching by prefix would confirm the wrong message and give it a
// foreign id.
void TestIrcMessages::echoMatchesExactly()
{
    MessagesSession s(QStringLiteral("ana"), {QStringLiteral("echo-message")});
    s.join(QStringLiteral("#sala"));
    s.service->sendMessage(QStringLiteral("#sala"), QStringLiteral("ok, voy"));
    s.feed(QStringLiteral("@msgid=other :ana!u@h PRIVMSG #sala :ok"));
    QList<ChatMessage> buffer = s.buffer(QStringLiteral("#sala"));
    QCOMPARE(buffer.size(), 2);
    QVERIFY(buffer[0].isPending);
    QCOMPARE(buffer[0].message, QStringLiteral("ok, voy"));
    QVERIFY(buffer[0].messageId != std::optional<QString>(QStringLiteral("other")));
    QCOMPARE(buffer[1].message, QStringLiteral("ok"));
    // The right echo confirms the first line although a newer one already stands behind it.
    s.feed(QStringLiteral("@msgid=mine :ana!u@h PRIVMSG #sala :ok, voy"));
    buffer = s.buffer(QStringLiteral("#sala"));
    QCOMPARE(buffer.size(), 2);
    QVERIFY(!buffer[0].isPending);
    QCOMPARE(buffer[0].messageId.value_or(QString()), QStringLiteral("mine"));
}

// An own line with no pending copy was sent from another client, so it is added as already
// delivered. The private one belongs under its recipient bea, not under our own nick.
void TestIrcMessages::ownLineFromElsewhereIsShown()
{
    MessagesSession s(QStringLiteral("ana"), {QStringLiteral("echo-message")});
    s.join(QStringLiteral("#sala"));
    s.feed(QStringLiteral("@msgid=m7 :ana!u@h PRIVMSG #sala :desde el móvil"));
    s.feed(QStringLiteral(":ana!u@h PRIVMSG bea :en privado"));
    QList<ChatMessage> buffer = s.buffer(QStringLiteral("#sala"));
    QCOMPARE(buffer.size(), 1);
    QCOMPARE(buffer[0].nick, QStringLiteral("ana"));
    QCOMPARE(buffer[0].messageId.value_or(QString()), QStringLiteral("m7"));
    QVERIFY(!buffer[0].isPending);
    QCOMPARE(s.buffer(QStringLiteral("bea")).size(), 1);
    QVERIFY(!s.conversation(QStringLiteral("#bea")));
}

// An echoed IDENTIFY carries the password, so it must not appear in the conversation with the
// service.
void TestIrcMessages::identifyEchoIsDropped()
{
    MessagesSession s(QStringLiteral("ana"), {QStringLiteral("echo-message")});
    s.feed(QStringLiteral(":ana!u@h PRIVMSG nick :IDENTIFY secreto"));
    QVERIFY(s.buffer(QStringLiteral("nick")).isEmpty());
}

// A text too long for one IRC line goes out in three but stays one message on screen. It is
// confirmed when the last part has come back, and its id is that of the first part.
void TestIrcMessages::longMessageEchoedInThreeLines()
{
    MessagesSession s(QStringLiteral("ana"), {QStringLiteral("echo-message"), QStringLiteral("message-tags")});
    s.join(QStringLiteral("#sala"));
    QString text;
    for (int i = 0; text.size() < 1200; ++i)
        text += QStringLiteral("palabra%1 ").arg(i % 10);
    // Each word takes nine characters, so the cut at 1200 leaves 133 whole words and "pal". The
    // text does not end in a space that could be trimmed unnoticed.
    text = text.left(1200);
    QVERIFY(s.service->sendMessage(QStringLiteral("#sala"), text));
    s.settle();
    const QStringList lines = s.sentMatching(QStringLiteral("PRIVMSG #sala :"));
    QCOMPARE(lines.size(), 3);
    QString joined;
    for (int i = 0; i < lines.size(); ++i) {
        const QString chunk = lines[i].mid(QStringLiteral("PRIVMSG #sala :").size());
        joined += chunk;
        // Checked before each echo, so after one and after two of the three parts there must still
        // be a single pending message.
        QCOMPARE(s.buffer(QStringLiteral("#sala")).size(), 1);
        QVERIFY(s.buffer(QStringLiteral("#sala"))[0].isPending);
        s.feed(QStringLiteral("@msgid=part%1 :ana!u@h PRIVMSG #sala :").arg(i) + chunk);
    }
    // The parts joined without anything between them must give the text back, so the split may
    // neither drop nor add a space.
    QCOMPARE(joined, text);
    const QList<ChatMessage> buffer = s.buffer(QStringLiteral("#sala"));
    QCOMPARE(buffer.size(), 1);
    QVERIFY(!buffer[0].isPending);
    QCOMPARE(buffer[0].message, text);
    QCOMPARE(buffer[0].messageId.value_or(QString()), QStringLiteral("part0"));
}

// The payload claims to come from carlos, but the sender shown is the nick in the IRC source, bea,
// as the payload is text that the sender is free to write. The message keeps its raw form,
// zero-width marks included.
void TestIrcMessages::giftCreditsIrcSource()
{
    MessagesSession s;
    GiftHandler::of(*s.service);   // as the app's session has it
    s.join(QStringLiteral("#sala"), {QStringLiteral("bea")});
    const QString zw(QChar(0x200B));
    s.feed(QStringLiteral(":bea!u@h PRIVMSG #sala :") + zw + QStringLiteral("GIFT carlos|rosa|1|de parte de carlos") + zw);
    const QList<ChatMessage> buffer = s.buffer(QStringLiteral("#sala"));
    QCOMPARE(buffer.size(), 1);
    QCOMPARE(buffer[0].nick, QStringLiteral("bea"));
    QCOMPARE(buffer[0].message, zw + QStringLiteral("GIFT carlos|rosa|1|de parte de carlos") + zw);
}

void TestIrcMessages::refusedSendIsMarkedUndelivered()
{
    // The refusal must be handled with and without echoes, so it cannot depend on an echo still
    // being awaited.
    for (const bool echo : {true, false}) {
        MessagesSession s(QStringLiteral("ana"), echo ? QStringList{QStringLiteral("echo-message")} : QStringList{});
        s.join(QStringLiteral("#sala"));
        s.service->sendMessage(QStringLiteral("#sala"), QStringLiteral("¿hay alguien?"));
        // Clearing here leaves the notice about the refusal as the one message to be heard.
        s.heard.clear();
        // The 404 names the channel but not the message, so the service has to work out from its
        // own record which line was refused. That line leaves the buffer, and a system message
        // quotes it so that the text is not lost.
        s.feed(QStringLiteral(":irc.test 404 ana #sala :Cannot send to channel (+m)"));
        QVERIFY(s.buffer(QStringLiteral("#sala")).isEmpty());
        QCOMPARE(s.removed.size(), 1);
        QCOMPARE(s.heard.size(), 1);
        QVERIFY(s.heard[0].isSystem);
        QVERIFY(s.heard[0].message.contains(QStringLiteral("no entregado")));
        QVERIFY(s.heard[0].message.contains(QStringLiteral("¿hay alguien?")));
    }
    {
        // One refusal takes one of two lines still waiting for their echoes;
        // the other stays shown until its own answer.
        MessagesSession s(QStringLiteral("ana"), {QStringLiteral("echo-message")});
        s.join(QStringLiteral("#sala"));
        s.service->sendMessage(QStringLiteral("#sala"), QStringLiteral("uno"));
        s.service->sendMessage(QStringLiteral("#sala"), QStringLiteral("dos"));
        s.heard.clear();
        s.feed(QStringLiteral(":irc.test 404 ana #sala :Cannot send to channel (+m)"));
        // One line goes and one stays; which of the two it is remains open here.
        QCOMPARE(s.removed.size(), 1);
        const QList<ChatMessage> buffer = s.buffer(QStringLiteral("#sala"));
        QCOMPARE(buffer.size(), 1);
        QVERIFY(buffer[0].isPending);
        QCOMPARE(s.heard.size(), 1);
        QVERIFY(s.heard[0].isSystem);
    }
    // A refusal naming a nick marks the private line, and "#bea" never appears.
    MessagesSession s;
    s.service->sendPrivateMessage(QStringLiteral("Bea"), QStringLiteral("¿estás?"));
    s.feed(QStringLiteral(":irc.test 404 ana Bea :Cannot send to user"));
    QVERIFY(s.buffer(QStringLiteral("bea")).isEmpty());
    QCOMPARE(s.removed.size(), 1);
    QCOMPARE(s.removed[0].first, QStringLiteral("bea"));
    QVERIFY(!s.conversation(QStringLiteral("#bea")));
}

// An empty key means that the notice must not be announced in any conversation.
void TestIrcMessages::notices_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("nick service to me") << QStringLiteral(":nick!s@services NOTICE ana :Tu nick está registrado")
                                        << QStringLiteral("nick") << QStringLiteral("Tu nick está registrado");
    QTest::newRow("channel notice") << QStringLiteral(":bea!u@h NOTICE #Sala :atención") << QStringLiteral("#sala")
                                    << QStringLiteral("atención");
    QTest::newRow("private notice") << QStringLiteral(":Bea!u@h NOTICE ana :psst") << QStringLiteral("bea") << QStringLiteral("psst");
    // The source is a bare server name with no user or host, which sets this apart from a notice
    // sent by a person.
    QTest::newRow("server notice hidden") << QStringLiteral(":irc.test NOTICE ana :Looking up your hostname") << QString()
                                          << QString();
    QTest::newRow("stars hidden") << QStringLiteral(":bea!u@h NOTICE ana :*** aviso") << QString() << QString();
    QTest::newRow("typing noise hidden") << QStringLiteral(":bea!u@h NOTICE ana :TYPING 1") << QString() << QString();
    QTest::newRow("ignored sender") << QStringLiteral(":troll!u@h NOTICE ana :eh") << QString() << QString();
    // The CTCP wrapper works in a notice as well: the marks and the word ACTION are cut off and
    // the text remains.
    QTest::newRow("action notice") << QStringLiteral(":bea!u@h NOTICE #sala :\u0001ACTION saluda\u0001")
                                   << QStringLiteral("#sala") << QStringLiteral("saluda");
}

void TestIrcMessages::notices()
{
    QFETCH(QString, line);
    QFETCH(QString, key);
    QFETCH(QString, text);
    MessagesSession s;
    s.join(QStringLiteral("#sala"));
    s.service->ignore(QStringLiteral("troll"));
    s.feed(line);
    if (key.isEmpty()) {
        // Hidden notices have no conversation to look into, so an empty list of heard messages is
        // the whole check.
        QVERIFY(s.heard.isEmpty());
        return;
    }
    const QList<ChatMessage> buffer = s.buffer(key);
    QCOMPARE(buffer.size(), 1);
    QCOMPARE(buffer[0].message, text);
}

// Notices follow the same path as messages: shown as pending, then confirmed by the echo. The echo
// must match a copy filed under "bea" although it is addressed to "Bea".
void TestIrcMessages::ownNoticeEchoConfirms()
{
    MessagesSession s(QStringLiteral("ana"), {QStringLiteral("echo-message")});
    s.service->sendPrivateNotice(QStringLiteral("Bea"), QStringLiteral("aviso"));
    QCOMPARE(s.buffer(QStringLiteral("bea")).size(), 1);
    QVERIFY(s.buffer(QStringLiteral("bea"))[0].isPending);
    s.feed(QStringLiteral(":ana!u@h NOTICE Bea :aviso"));
    QCOMPARE(s.buffer(QStringLiteral("bea")).size(), 1);
    QVERIFY(!s.buffer(QStringLiteral("bea"))[0].isPending);
}

// The signal carries the inviter's bare nick and the channel in lower case, the form used as a key
// for conversations.
void TestIrcMessages::inviteIsPassedOn()
{
    MessagesSession s;
    QSignalSpy invites(s.service.get(), &IRCService::inviteReceived);
    s.feed(QStringLiteral(":bea!u@h INVITE ana :#Fiesta"));
    QCOMPARE(invites.size(), 1);
    QCOMPARE(invites[0], (QVariantList{QStringLiteral("bea"), QStringLiteral("#fiesta")}));
}

QTEST_GUILESS_MAIN(TestIrcMessages)
#include "test_irc_messages.moc"
