// The own reactions on the wire: the tag line, the CTCP ACTION when tags
// can't go, the removal, and the own name before a nick is known.

#include "TestEnv.h"

#include "FakeIrcServer.h"
#include "LoopbackConnect.h"
#include "SpinWait.h"
#include "core/Log.h"
#include "emoji/EmojiShortcodes.h"

#include <QElapsedTimer>
#include <QTest>

namespace {

constexpr QChar kCtcp = QChar(0x01);

struct LogLines {
    QStringList lines;
    int id = Log::addObserver([this](const QString &l) { lines << l; });
    ~LogLines() { Log::removeObserver(id); }
    bool has(const QString &part) const { return !lines.filter(part).isEmpty(); }
};

// ana on a scripted server offering `caps`, with one line of bea in #sala (id m1).
struct WireSession {
    FakeIrcServer server;
    VirtualClock clock;
    IRCService service{clock, loopbackConfig()};
    bool ready = false;
    explicit WireSession(const QString &caps)
    {
        service.setReactionEmojiNormalizer([](const QString &t) { return reactionEmojiFromToken(t); });
        service.channelRegistry().markClosed(QStringLiteral("#parlavox"));
        if (!server.listen())
            return;
        server.acceptRegistration(caps);
        if (!connectOnLoopback(clock, service, server.port(), [this] { return service.isReadyToSend(); }))
            return;
        server.send(QStringLiteral("@msgid=m1 :bea!u@h PRIVMSG #sala :hola"));
        ready = runUntil(clock, [this] { return service.findChannelMessageById(QStringLiteral("#sala"), QStringLiteral("m1")).has_value(); }, 5'000);
        server.clearReceived();
    }
    ChatMessage record() const
    {
        return service.findChannelMessageById(QStringLiteral("#sala"), QStringLiteral("m1")).value_or(ChatMessage{});
    }
    // The first line the client sent that matches, waiting up to 5 s of real
    // time while the virtual clock moves.
    QString nextLine(const QString &pattern)
    {
        const QRegularExpression re(pattern);
        QElapsedTimer real;
        real.start();
        while (real.elapsed() < 5'000) {
            for (const QString &l : server.received())
                if (re.match(l).hasMatch())
                    return l;
            QTest::qWait(5);
            clock.advance(50);
        }
        return {};
    }
};

} // namespace

class TestIrcReactions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void addAndRemove_data();
    void addAndRemove();
    void ownNameBeforeANickIsKnown();

private:
    TestEnv m_env;
};

void TestIrcReactions::addAndRemove_data()
{
    QTest::addColumn<QString>("caps");
    QTest::addColumn<QString>("addLine");
    QTest::addColumn<QString>("addLog");
    QTest::addColumn<QString>("removeLine");
    QTest::newRow("message-tags") << QStringLiteral("message-tags server-time")
                                  << QStringLiteral("@+reaction=👍;+draft/reply-msgid=m1 TAGMSG #sala")
                                  << QStringLiteral("📤 [Reacción] enviada por tag a #sala: +👍 → m1")
                                  << QStringLiteral("@+draft/unreact=👍\\sm1 TAGMSG #sala");
    // Without client tags the reaction is an action others read; a removal has no line.
    QTest::newRow("no message-tags") << QString()
                                     << QStringLiteral("PRIVMSG #sala :") + kCtcp + QStringLiteral("ACTION +👍 [m1]") + kCtcp
                                     << QStringLiteral("📤 [Reacción] enviada (legada) a #sala: +👍 [m1]") << QString();
}

void TestIrcReactions::addAndRemove()
{
    QFETCH(QString, caps);
    QFETCH(QString, addLine);
    QFETCH(QString, addLog);
    QFETCH(QString, removeLine);
    WireSession s(caps);
    QVERIFY(s.ready);
    LogLines log;
    // A shortcode name is its emoji.
    QVERIFY(s.service.toggleReaction(QStringLiteral("#Sala"), QStringLiteral("m1"), QStringLiteral(":thumbsup:")));
    QCOMPARE(s.record().reactionUsers.value(QStringLiteral("👍")), QSet<QString>{QStringLiteral("ana")});
    QCOMPARE(s.record().reactions.value(QStringLiteral("👍")), 1);
    QCOMPARE(s.nextLine(QStringLiteral("TAGMSG|ACTION")), addLine);
    QVERIFY2(log.has(addLog), qPrintable(log.lines.join(u'\n')));
    s.server.clearReceived();

    // The same reaction again takes it away.
    QVERIFY(s.service.toggleReaction(QStringLiteral("#sala"), QStringLiteral("m1"), QStringLiteral("👍")));
    QVERIFY(s.record().reactions.isEmpty());
    QVERIFY(s.record().reactionUsers.isEmpty());
    if (removeLine.isEmpty())
        QVERIFY(s.server.noLineMatching(QRegularExpression(QStringLiteral("TAGMSG|PRIVMSG")), 300));
    else
        QCOMPARE(s.nextLine(QStringLiteral("TAGMSG")), removeLine);

    // No such conversation or record: nothing changes, nothing is sent.
    s.server.clearReceived();
    QVERIFY(!s.service.toggleReaction(QStringLiteral("#otra"), QStringLiteral("m1"), QStringLiteral("👍")));
    QVERIFY(!s.service.toggleReaction(QStringLiteral("#sala"), QStringLiteral("m9"), QStringLiteral("👍")));
    QVERIFY(s.server.noLineMatching(QRegularExpression(QStringLiteral("TAGMSG|PRIVMSG")), 200));
    s.service.disconnectFromServer();
}

void TestIrcReactions::ownNameBeforeANickIsKnown()
{
    VirtualClock clock;
    IRCService service(clock, loopbackConfig());
    service.openConversation(QStringLiteral("#sala"));
    IrcChannel sala = *service.channel(QStringLiteral("#sala"));
    ChatMessage m;
    m.nick = QStringLiteral("bea");
    m.channel = QStringLiteral("#sala");
    m.message = QStringLiteral("hola");
    m.messageId = QStringLiteral("m1");
    sala.addMessage(m);
    service.channelRegistry().store(sala);
    QList<ChatMessage> heard;
    QObject::connect(&service, &IRCService::messageReceived, &service, [&](const ChatMessage &r) { heard << r; });
    QVERIFY(service.toggleReaction(QStringLiteral("#sala"), QStringLiteral("m1"), QStringLiteral("🔥")));
    const ChatMessage r = *service.findChannelMessageById(QStringLiteral("#sala"), QStringLiteral("m1"));
    QCOMPARE(r.reactionUsers.value(QStringLiteral("🔥")), QSet<QString>{QStringLiteral("You")});
    // The listeners hear of the changed record (the list replaces its copy by id).
    QCOMPARE(heard.size(), 1);
    QCOMPARE(heard.first().reactions.value(QStringLiteral("🔥")), 1);
}

QTEST_GUILESS_MAIN(TestIrcReactions)
#include "test_irc_reactions.moc"
