// Messages between our session and a second client on the local test
// network (both with echo-message and message-tags), and the offline queue
// across a lost connection against a scripted server.

#include "core/Clock.h"
#include "core/Config.h"
#include "irc/IRCService.h"
#include "irc/IrcKeepAlive.h"

#include "FakeIrcServer.h"
#include "TestEnv.h"
#include "SpinWait.h"
#include "TestNet.h"
#include "TestNetSession.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace {

// Runs one shared session and one raw peer client against a test network, and checks from both
// ends what goes over the wire and what lands in the session's message buffers. initTestCase
// connects the pair once; the slots then run in declaration order and leave their messages in the
// same buffers, so most checks wait for the newest line of a given nick. The two queue tests build
// their own service instead, cut its connection, send while it is down and count copies after the
// return. One loses the network through a local relay and the real peer watches, the other talks
// to a scripted server that echoes with its own ids.
constexpr QChar kCtcp = QChar(0x01);
const QString kRefusal = QStringLiteral(
    "Este usuario tiene protegido por el modo +P. No recibe mensajes privados. Para hablar con él, mándale un memo o un notice.");

// The trailing text of a received line.
QString trailing(const QString &raw)
{
    // The search for " :" starts at the command, so a colon in the tags or the sender prefix is
    // not taken for the text. Without " PRIVMSG " the start index is -1, which Qt reads as the
    // last character, and the result is empty; a NOTICE therefore needs its own slicing.
    const qsizetype at = raw.indexOf(QStringLiteral(" :"), raw.indexOf(QStringLiteral(" PRIVMSG ")));
    return at < 0 ? QString() : raw.mid(at + 2);
}

// Returns the unescaped value of one message tag. A missing tag, a tag without "=" and an empty
// value all give an empty string, so callers cannot tell these cases apart.
QString tagOf(const QString &raw, const QString &key)
{
    if (!raw.startsWith(u'@'))
        return QString();
    // Takes what lies between "@" and the first space: "@msgid=a1;time=t :bea!u@h ..." becomes
    // "msgid=a1" and "time=t".
    const QStringList tags = raw.mid(1, raw.indexOf(u' ') - 1).split(u';');
    for (const QString &t : tags) {
        // Comparing with the "=" included keeps a search for "msgid" from matching a longer key
        // that merely begins with it.
        if (t.startsWith(key + u'='))
            return unescapeTagValue(t.mid(key.size() + 1));
    }
    return QString();
}

// A loopback relay in front of the test network: stopping it is the network
// going away for our session (its connections drop, new ones are refused)
// while the network itself and the other client stay up.
class NetworkRelay : public QObject
{
public:
    // Each accepted client gets its own upstream socket, and bytes and disconnects are passed on
    // in both directions. Both sockets become children of the relay, so they live until it is
    // destroyed, even after stop() has dropped them from m_pairs.
    NetworkRelay(QString host, quint16 upstreamPort) : m_host(std::move(host)), m_upstreamPort(upstreamPort)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = m_server.nextPendingConnection()) {
                auto *upstream = new QTcpSocket(this);
                client->setParent(this);
                m_pairs.append(std::make_pair(QPointer<QTcpSocket>(client), QPointer<QTcpSocket>(upstream)));
                // The receiving socket is the context object of both connections, so Qt removes
                // them when it is destroyed and the lambdas never run with a dead "to".
                const auto pipe = [](QTcpSocket *from, QTcpSocket *to) {
                    QObject::connect(from, &QTcpSocket::readyRead, to, [from, to] { to->write(from->readAll()); });
                    QObject::connect(from, &QTcpSocket::disconnected, to, [to] { to->disconnectFromHost(); });
                };
                pipe(client, upstream);
                pipe(upstream, client);
                // Bytes the client sends before the far side is up wait for it.
                QObject::connect(upstream, &QTcpSocket::connected, client, [client, upstream] { upstream->write(client->readAll()); });
                upstream->connectToHost(m_host, m_upstreamPort);
            }
        });
    }
    // The first call listens on port 0, which lets the system pick a free port. A later call
    // reuses the number port() stored, which is how a client finds the relay again at the same
    // address.
    bool start() { return m_server.listen(QHostAddress(QStringLiteral("127.0.0.1")), m_port); }
    void stop()
    {
        // Listening ends before the sockets are aborted, so a client that reconnects at once is
        // refused rather than relayed again.
        m_server.close();
        // abort() drops each connection at once without flushing, as a network loss would. The
        // QPointers turn null if a socket has been deleted in the meantime.
        for (const auto &[client, upstream] : std::as_const(m_pairs)) {
            if (client)
                client->abort();
            if (upstream)
                upstream->abort();
        }
        m_pairs.clear();
    }
    // Not a plain getter: it also stores the number for the next start(). Call it while the relay
    // is listening, because a closed QTcpServer reports port 0 and the restart would then land on
    // some other port.
    quint16 port()
    {
        m_port = m_server.serverPort();
        return m_port;
    }

private:
    QString m_host;
    quint16 m_upstreamPort;
    quint16 m_port = 0;
    QTcpServer m_server;
    QList<std::pair<QPointer<QTcpSocket>, QPointer<QTcpSocket>>> m_pairs;
};

} // namespace

// Qt Test runs the slots in declaration order on this one object, whatever the position of
// cleanupTestCase, which comes last. A skip in initTestCase skips all the tests, including the one
// that only needs the scripted server.
class TestIrcMessagesIntegration : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void longTextArrivesWholeInThreeLines();
    void lineBreaksTravelAsPlaceholder();
    void repliesInBothForms();
    void actionsAndAme();
    void notices();
    void whispersWithChannelContext();
    void typingToNick();
    void privateProtectionWithRobotsExempt();
    void clientTagsInChannelAndPrivate_data();
    void clientTagsInChannelAndPrivate();
    void queuedWhileNetworkAwayAppearOnceAfterAutomaticReconnect();
    void cleanupTestCase();

    void queuedWhileOfflineAppearOnceAfterReconnect();

private:
    // Gives a copy of the messages, or an empty list when the session has no buffer under that
    // key. Private conversations are looked up the same way, with the other side's nick in lower
    // case as the key.
    QList<ChatMessage> buffer(const QString &key) const
    {
        const IrcChannel *c = m_service->channel(key);
        return c ? c->messages.toList() : QList<ChatMessage>{};
    }
    // Walks the buffer from the end, skips system lines and ignores case in the nick. The result
    // is a copy, so it does not change when an echo later confirms the message; tests call this
    // again inside each spinUntil.
    std::optional<ChatMessage> newestFrom(const QString &key, const QString &nick) const
    {
        const QList<ChatMessage> b = buffer(key);
        for (auto it = b.crbegin(); it != b.crend(); ++it) {
            if (!it->isSystem && it->nick.compare(nick, Qt::CaseInsensitive) == 0)
                return *it;
        }
        return std::nullopt;
    }
    // B says something in the channel and returns the server's id of it (from B's echo).
    QString peerSays(const QString &text);

    TestEnv m_env;
    TestNet m_net;
    // Declared before m_service and so destroyed after it, which keeps the clock alive for as long
    // as the session it was passed to.
    SystemClock m_clock;
    std::unique_ptr<IRCService> m_service;
    std::unique_ptr<RawIrcClient> m_peer;
    QString m_nick;
    QString m_peerNick;
    QString m_channel;
};

void TestIrcMessagesIntegration::initTestCase()
{
    m_net = TestNet::load();
    if (!m_net.valid())
        QSKIP(qPrintable(QStringLiteral("sin red de prueba: ") + m_net.error));
    const QString suffix = TestNet::runSuffix();
    // The three-letter stem matters: other tests cut it off with mid(3) to build further nicks
    // with the same run suffix.
    m_nick = QStringLiteral("ana") + suffix;
    m_peerNick = QStringLiteral("bea") + suffix;
    m_channel = QStringLiteral("#charla") + suffix;

    // An empty string means both clients are up. Any other value is the reason for the failure and
    // becomes the message of the failed check.
    const QString problem = startSessionWithPeer(
        m_net, m_clock, m_service, m_peer, m_nick, m_peerNick,
        {QStringLiteral("echo-message"), QStringLiteral("message-tags"), QStringLiteral("server-time")}, m_channel);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

QString TestIrcMessagesIntegration::peerSays(const QString &text)
{
    m_peer->send(QStringLiteral("PRIVMSG ") + m_channel + QStringLiteral(" :") + text);
    // Anchoring on "^@" demands an echo that carries tags, since the id is read from them. The
    // text is escaped because it goes into a regular expression, where the "?" of a question would
    // otherwise be an operator.
    const QString echo = m_peer->waitFor(
        anyCase(QStringLiteral("^@\\S+ :%1!\\S+ PRIVMSG %2 :%3$").arg(m_peerNick, m_channel, QRegularExpression::escape(text))));
    return tagOf(echo, QStringLiteral("msgid"));
}

// One long text must go out as several lines yet stay a single message in our own buffer.
void TestIrcMessagesIntegration::longTextArrivesWholeInThreeLines()
{
    QString text;
    for (int i = 0; text.size() < 1200; ++i)
        text += QStringLiteral("frase%1 ").arg(i % 10);
    // Each word is 7 characters, so the loop stops after 172 words at 1204 characters, and the cut
    // to 1200 leaves "fra" at the end. The text thus does not end in a space that trimming could
    // remove unnoticed.
    text = text.left(1200);
    QVERIFY(m_service->sendMessage(m_channel, text));
    QString received;
    for (int i = 0; i < 3; ++i) {
        const QString l = m_peer->waitFor(anyCase(QStringLiteral(":%1!\\S+ PRIVMSG %2 :").arg(m_nick, m_channel)));
        QVERIFY2(!l.isEmpty(), qPrintable(QString::number(i)));
        // The pieces are joined with nothing between them, so the comparison below also fails if a
        // space at a cut is lost or doubled.
        received += trailing(l);
    }
    QCOMPARE(received, text);
    // Our own entry exists from the send on but stays pending until the echo confirms it, so id
    // and text are read only after that.
    QVERIFY(spinUntil([&] {
        const auto own = newestFrom(m_channel, m_nick);
        return own && !own->isPending;
    }));
    const ChatMessage own = *newestFrom(m_channel, m_nick);
    QCOMPARE(own.message, text);
    QVERIFY(own.messageId && !own.messageId->startsWith(QStringLiteral("msg_")));
    // Counts entries with the whole text: the echoes of the three lines must confirm the one
    // entry, not add another.
    int copies = 0;
    for (const ChatMessage &m : buffer(m_channel))
        copies += m.message == text ? 1 : 0;
    QCOMPARE(copies, 1);
}

void TestIrcMessagesIntegration::lineBreaksTravelAsPlaceholder()
{
    QVERIFY(m_service->sendMessage(m_channel, QStringLiteral("uno\ndos\r\ntres")));
    const QString l = m_peer->waitFor(anyCase(QStringLiteral(":%1!\\S+ PRIVMSG %2 :uno").arg(m_nick, m_channel)));
    // A line break would end the IRC line, so each one travels as U+E000. "\r\n" counts as one
    // break and gives one placeholder, not two.
    QCOMPARE(trailing(l), QStringLiteral("uno\uE000dos\uE000tres"));
    peerSays(QStringLiteral("a\uE000b"));
    // Having any line from the peer is enough here because no earlier slot makes it speak in the
    // channel. If one did, this would pass at once with the older line.
    QVERIFY(spinUntil([&] { return newestFrom(m_channel, m_peerNick).has_value(); }));
    QCOMPARE(newestFrom(m_channel, m_peerNick)->message, QStringLiteral("a\nb"));
}

// A reply can name its target in a tag or in a "[reply:id]" suffix. We send the tag form, and both
// forms must be understood on receipt.
void TestIrcMessagesIntegration::repliesInBothForms()
{
    const QString target = peerSays(QStringLiteral("¿quién viene?"));
    QVERIFY(!target.isEmpty());
    QVERIFY(m_service->sendMessage(m_channel, QStringLiteral("yo"), target));
    const QString l = m_peer->waitFor(anyCase(QStringLiteral(":%1!\\S+ PRIVMSG %2 :yo$").arg(m_nick, m_channel)));
    QCOMPARE(tagOf(l, QStringLiteral("+draft/reply-msgid")), target);

    m_peer->send(QStringLiteral("PRIVMSG ") + m_channel + QStringLiteral(" :y yo [reply:abc123]"));
    // Waiting for the bare "y yo" also proves that the suffix was cut from the shown text.
    QVERIFY(spinUntil([&] {
        const auto m = newestFrom(m_channel, m_peerNick);
        return m && m->message == u"y yo";
    }));
    QCOMPARE(newestFrom(m_channel, m_peerNick)->replyToMessageId.value_or(QString()), QStringLiteral("abc123"));
    m_peer->send(QStringLiteral("@+draft/reply-msgid=") + target + QStringLiteral(" PRIVMSG ") + m_channel + QStringLiteral(" :y tú"));
    QVERIFY(spinUntil([&] {
        const auto m = newestFrom(m_channel, m_peerNick);
        return m && m->message == u"y tú";
    }));
    QCOMPARE(newestFrom(m_channel, m_peerNick)->replyToMessageId.value_or(QString()), target);
}

void TestIrcMessagesIntegration::actionsAndAme()
{
    // An action is a PRIVMSG whose text is wrapped in 0x01 characters with the word ACTION in
    // front, so the peer's view is matched on the raw line.
    m_service->sendAction(m_channel, QStringLiteral("saluda"));
    QVERIFY(!m_peer->waitFor(anyCase(QStringLiteral(":%1!\\S+ PRIVMSG %2 :\u0001ACTION saluda\u0001").arg(m_nick, m_channel))).isEmpty());
    m_service->sendActionToAllChannels(QStringLiteral("se va a comer"));
    QVERIFY(!m_peer->waitFor(anyCase(QStringLiteral(":%1!\\S+ PRIVMSG %2 :\u0001ACTION se va a comer\u0001").arg(m_nick, m_channel))).isEmpty());
    // The buffer must hold the text without the wrapper and mark it as an action instead. Matching
    // the text also keeps the earlier "saluda" from satisfying the wait.
    QVERIFY(spinUntil([&] {
        const auto own = newestFrom(m_channel, m_nick);
        return own && own->isAction && own->message == u"se va a comer" && !own->isPending;
    }));
    m_peer->send(QStringLiteral("PRIVMSG ") + m_channel + QStringLiteral(" :\u0001ACTION aplaude\u0001"));
    QVERIFY(spinUntil([&] {
        const auto m = newestFrom(m_channel, m_peerNick);
        return m && m->isAction && m->message == u"aplaude";
    }));
}

void TestIrcMessagesIntegration::notices()
{
    m_peer->send(QStringLiteral("NOTICE ") + m_nick + QStringLiteral(" :aviso para ti"));
    // A notice to our nick is filed in the private conversation with its sender, under the
    // lower-case nick.
    QVERIFY(spinUntil([&] { return newestFrom(m_peerNick.toLower(), m_peerNick).has_value(); }));
    QCOMPARE(newestFrom(m_peerNick.toLower(), m_peerNick)->message, QStringLiteral("aviso para ti"));
    m_service->sendPrivateNotice(m_peerNick, QStringLiteral("recibido"));
    QVERIFY(!m_peer->waitFor(anyCase(QStringLiteral(":%1!\\S+ NOTICE %2 :recibido$").arg(m_nick, m_peerNick))).isEmpty());
    QVERIFY(spinUntil([&] {
        const auto own = newestFrom(m_peerNick.toLower(), m_nick);
        return own && !own->isPending;
    }));
    // The local entry and the echo of the notice must end up as one message.
    int copies = 0;
    for (const ChatMessage &m : buffer(m_peerNick.toLower()))
        copies += m.message == u"recibido" ? 1 : 0;
    QCOMPARE(copies, 1);
}

// A whisper is a private message with a tag naming a channel. It is addressed to a nick but shown
// in the channel's buffer, so the key here is the channel and not the peer.
void TestIrcMessagesIntegration::whispersWithChannelContext()
{
    QVERIFY(m_service->sendWhisper(m_channel, m_peerNick, QStringLiteral("psst")));
    const QString l = m_peer->waitFor(anyCase(QStringLiteral(":%1!\\S+ PRIVMSG %2 :psst$").arg(m_nick, m_peerNick)));
    QCOMPARE(tagOf(l, QStringLiteral("+draft/channel-context")), normalizeChannelName(m_channel));

    m_peer->send(QStringLiteral("@+draft/channel-context=") + m_channel + QStringLiteral(" PRIVMSG ") + m_nick
                 + QStringLiteral(" :te cuento"));
    // The wait looks only at the ending, so a wrong prefix shows up in the exact comparison below
    // instead of as a timeout.
    QVERIFY(spinUntil([&] {
        const auto m = newestFrom(normalizeChannelName(m_channel), m_peerNick);
        return m && m->message.endsWith(QStringLiteral("te cuento"));
    }));
    QCOMPARE(newestFrom(normalizeChannelName(m_channel), m_peerNick)->message,
             QStringLiteral("🤫 (susurro de ") + m_peerNick + QStringLiteral(") te cuento"));
}

void TestIrcMessagesIntegration::typingToNick()
{
    // The spy is set up before the peer sends, as it records only signals emitted after its
    // creation.
    QSignalSpy typing(m_service.get(), &IRCService::typingReceived);
    // Incoming typing is tried in its CTCP form, a PRIVMSG holding TYPING between two 0x01
    // characters, while our side answers with a TAGMSG.
    m_peer->send(QStringLiteral("PRIVMSG ") + m_nick + QStringLiteral(" :") + kCtcp + QStringLiteral("TYPING") + kCtcp);
    QVERIFY(spinUntil([&] { return !typing.isEmpty(); }));
    QCOMPARE(typing[0].at(0).toString(), m_peerNick);
    QCOMPARE(typing[0].at(2).toBool(), true);

    m_service->sendTypingActive(m_peerNick);
    const QString l = m_peer->waitFor(anyCase(QStringLiteral(":%1!\\S+ TAGMSG :?%2$").arg(m_nick, m_peerNick)));
    QVERIFY2(tagOf(l, QStringLiteral("+typing")) == u"active", qPrintable(l));
    bool hidden = true;
    // With hidden set to true the gate returns false, so the next call must send nothing; 800 ms
    // without a TAGMSG counts as proof.
    m_service->setTypingSendGate([&hidden] { return !hidden; });
    m_service->sendTypingActive(m_peerNick);
    QVERIFY(m_peer->waitFor(anyCase(QStringLiteral(":%1!\\S+ TAGMSG :?%2$").arg(m_nick, m_peerNick)), 800).isEmpty());
    m_service->setTypingSendGate({});
}

void TestIrcMessagesIntegration::privateProtectionWithRobotsExempt()
{
    RawIrcClient robot;
    // mid(3) removes "bea" and keeps the run suffix, giving "quiz", the suffix and "bot". This
    // client must still get through while private messages are refused.
    const QString robotNick = QStringLiteral("quiz") + m_peerNick.mid(3) + QStringLiteral("bot");
    QVERIFY(robot.connect(m_net.host, m_net.tlsPort, true, m_net.caFile));
    QVERIFY2(robot.registerAs(robotNick), qPrintable(robot.registrationError()));

    m_service->setIgnoreAllPrivates(true);
    m_peer->send(QStringLiteral("PRIVMSG ") + m_nick + QStringLiteral(" :¿hablamos?"));
    robot.send(QStringLiteral("PRIVMSG ") + m_nick + QStringLiteral(" :pregunta 1"));
    const QString notice = m_peer->waitFor(anyCase(QStringLiteral(":%1!\\S+ NOTICE %2 :").arg(m_nick, m_peerNick)));
    // The 10 is the 8 characters of " NOTICE " plus the 2 of " :". Together with the nick's length
    // it skips to the first character of the refusal text.
    QCOMPARE(notice.mid(notice.indexOf(QStringLiteral(" NOTICE ") + m_peerNick + QStringLiteral(" :")) + 10 + m_peerNick.size()),
             kRefusal);
    QVERIFY(spinUntil([&] { return newestFrom(robotNick.toLower(), robotNick).has_value(); }));
    // The robot's message was delivered, so it must not be sent the refusal as well.
    QVERIFY(robot.waitFor(anyCase(QStringLiteral(":%1!\\S+ NOTICE ").arg(m_nick)), 500).isEmpty());
    // Another line inside the rate limit gets no second answer.
    m_peer->send(QStringLiteral("PRIVMSG ") + m_nick + QStringLiteral(" :¿hola?"));
    QVERIFY(m_peer->waitFor(anyCase(QStringLiteral(":%1!\\S+ NOTICE %2 :").arg(m_nick, m_peerNick)), 800).isEmpty());
    m_service->setIgnoreAllPrivates(false);

    m_service->ignore(robotNick);
    robot.send(QStringLiteral("PRIVMSG ") + m_nick + QStringLiteral(" :pregunta 2"));
    // A fixed wait, because the expected outcome is that nothing changes and there is no condition
    // to spin on. The newest line from the robot must still be the first question.
    QTest::qWait(500);
    QCOMPARE(newestFrom(robotNick.toLower(), robotNick)->message, QStringLiteral("pregunta 1"));
    QVERIFY(robot.waitFor(anyCase(QStringLiteral(":%1!\\S+ NOTICE ").arg(m_nick)), 300).isEmpty());
    m_service->unignore(robotNick);
    robot.quit();
}

void TestIrcMessagesIntegration::clientTagsInChannelAndPrivate_data()
{
    QTest::addColumn<bool>("inChannel");
    QTest::newRow("channel") << true;
    QTest::newRow("private") << false;
}

void TestIrcMessagesIntegration::clientTagsInChannelAndPrivate()
{
    QFETCH(bool, inChannel);
    const QString where = inChannel ? m_channel : m_nick;
    // Target and key differ in private: the peer writes to our nick, but our buffer for that
    // conversation is named after the peer.
    const QString key = inChannel ? normalizeChannelName(m_channel) : m_peerNick.toLower();
    QStringList inbound;
    // Only for this function: the list goes away with it.
    const QMetaObject::Connection logged = QObject::connect(m_service.get(), &IRCService::connectionLog, m_service.get(),
                                                            [&inbound](const QString &l) { inbound << l; });
    // A failing QVERIFY returns from the function early, so the disconnect sits in a guard that
    // also runs on that path.
    const auto unhook = qScopeGuard([&logged] { QObject::disconnect(logged); });
    m_peer->send(QStringLiteral("PRIVMSG ") + where + QStringLiteral(" :mensaje con etiquetas"));
    const QString echo = m_peer->waitFor(anyCase(QStringLiteral(" PRIVMSG %1 :mensaje con etiquetas$").arg(where)));
    // This id ties the rest together: each edit, pin and reaction below names the message by it.
    const QString id = tagOf(echo, QStringLiteral("msgid"));
    QVERIFY2(!id.isEmpty(), qPrintable(echo));
    // The later checks dereference the lookup without testing it, which relies on the message
    // having been found here. On failure the output lists the buffer and the lines logged since
    // the hook.
    QVERIFY2(spinUntil([&] { return m_service->findChannelMessageById(key, id).has_value(); }),
             qPrintable(echo + u'\n' + [&] {
                 QStringList shown;
                 for (const ChatMessage &m : buffer(key))
                     shown << m.toString() + u' ' + m.messageId.value_or(QString());
                 return shown.join(u'\n') + QStringLiteral("\nrecibido:\n") + inbound.join(u'\n');
             }()));

    QSignalSpy typing(m_service.get(), &IRCService::typingReceived);
    m_peer->send(QStringLiteral("@+typing=active TAGMSG ") + where);
    QVERIFY(spinUntil([&] { return !typing.isEmpty(); }));
    // The second argument is the buffer key, so typing in private is reported under the peer's
    // nick and not under ours.
    QCOMPARE(typing[0].at(1).toString(), key);

    // The value is the id, a space and the new text. A raw space would end the tag section, so the
    // value is escaped, which turns the space into "\s".
    m_peer->send(QStringLiteral("@+parlavox/edit=") + escapeTagValue(id + QStringLiteral(" mensaje corregido"))
                 + QStringLiteral(" TAGMSG ") + where);
    QVERIFY(spinUntil([&] { return m_service->findChannelMessageById(key, id)->isEdited; }));
    QCOMPARE(m_service->findChannelMessageById(key, id)->message, QStringLiteral("mensaje corregido"));

    m_peer->send(QStringLiteral("@+parlavox/pin=") + id + QStringLiteral(" TAGMSG ") + where);
    QVERIFY(spinUntil([&] { return m_service->findChannelMessageById(key, id)->isPinned; }));
    QCOMPARE(m_service->findChannelMessageById(key, id)->pinnedBy.value_or(QString()), m_peerNick);
    m_peer->send(QStringLiteral("@+parlavox/unpin=") + id + QStringLiteral(" TAGMSG ") + where);
    QVERIFY(spinUntil([&] { return !m_service->findChannelMessageById(key, id)->isPinned; }));

    // Two tags joined by ";" work together here: one carries the emoji, the other the message it
    // belongs to.
    m_peer->send(QStringLiteral("@+reaction=👍;+draft/reply-msgid=") + id + QStringLiteral(" TAGMSG ") + where);
    QVERIFY(spinUntil([&] { return m_service->findChannelMessageById(key, id)->reactions.value(QStringLiteral("👍")) == 1; }));
    // The order is the reverse of the edit tag, emoji first and then the id.
    m_peer->send(QStringLiteral("@+draft/unreact=") + escapeTagValue(QStringLiteral("👍 ") + id) + QStringLiteral(" TAGMSG ") + where);
    // Removing the last reaction must remove the emoji's entry altogether; a count of 0 left in
    // the map would fail.
    QVERIFY(spinUntil([&] { return m_service->findChannelMessageById(key, id)->reactions.isEmpty(); }));
    // The private exchange must not have created a channel named after the peer.
    QVERIFY(!m_service->channel(QLatin1Char('#') + m_peerNick.toLower()));
}

void TestIrcMessagesIntegration::queuedWhileNetworkAwayAppearOnceAfterAutomaticReconnect()
{
    NetworkRelay relay(m_net.host, m_net.plainPort);
    QVERIFY(relay.start());
    // Must be read before stop(), since this call also stores the port on which the second start()
    // listens.
    const quint16 relayPort = relay.port();
    SystemClock clock;
    // Fail-over has nowhere else to go: the session comes back through the relay or not at all.
    Config c = loopbackConfig();
    c.nickServiceNick = QStringLiteral("NickServ");
    IRCService service(clock, c);
    IrcKeepAlive::install(service);
    service.channelRegistry().markClosed(QStringLiteral("#parlavox"));
    // A third nick with the same suffix, because the shared session and the peer are still
    // connected under theirs.
    const QString nick = QStringLiteral("cai") + m_nick.mid(3);
    // The only connect call in this test: after the relay returns, the service has to reconnect by
    // itself.
    const IrcResult r = QCoro::waitFor(service.connect(QStringLiteral("127.0.0.1"), nick, relayPort, false));
    QVERIFY2(r.ok, qPrintable(r.error));
    QVERIFY(spinUntil([&] { return service.isRegistered(); }));
    QVERIFY(service.isCapEnabled(u"echo-message"));
    const QString key = normalizeChannelName(m_channel);
    service.joinChannel(m_channel);
    QVERIFY(spinUntil([&] { return service.isChannelJoined(key); }));
    QVERIFY(!m_peer->waitFor(anyCase(QStringLiteral(":%1!\\S+ JOIN :?%2").arg(nick, m_channel))).isEmpty());

    // The network goes away; three lines are typed; it comes back.
    relay.stop();
    // The lines are typed only once the session has noticed the loss; before that they could be
    // written to the dying connection instead of queued.
    QVERIFY(spinUntil([&] { return !service.isReadyToSend(); }));
    const QStringList texts{QStringLiteral("uno sin red"), QStringLiteral("dos sin red"), QStringLiteral("tres sin red")};
    for (const QString &t : texts)
        QVERIFY(service.sendMessage(m_channel, t));
    QCOMPARE(service.offlineQueue().size(), 3);
    QVERIFY(relay.start());

    // The automatic reconnect re-joins and then flushes the queue.
    QVERIFY(spinUntil([&] { return service.offlineQueue().isEmpty(); }, 30'000));
    for (const QString &t : texts)
        QVERIFY2(!m_peer->waitFor(anyCase(QStringLiteral(":%1!\\S+ PRIVMSG %2 :%3$").arg(nick, m_channel, t))).isEmpty(), qPrintable(t));
    QVERIFY(spinUntil([&] {
        int confirmed = 0;
        if (const IrcChannel *sala = service.channel(key)) {
            for (const ChatMessage &m : sala->messages)
                confirmed += (!m.isPending && texts.contains(m.message)) ? 1 : 0;
        }
        return confirmed == 3;
    }));
    for (const QString &t : texts) {
        // Pending entries count too, so a leftover local copy beside the echoed one gives 2 and
        // fails.
        int copies = 0;
        for (const ChatMessage &m : service.channel(key)->messages) {
            if (m.message != t)
                continue;
            ++copies;
            // The server's id, from the echo.
            QVERIFY(m.messageId && !m.messageId->startsWith(QStringLiteral("msg_")));
        }
        QCOMPARE(copies, 1);
    }
    // Each went out once.
    QVERIFY(m_peer->waitFor(anyCase(QStringLiteral(":%1!\\S+ PRIVMSG %2 :").arg(nick, m_channel)), 800).isEmpty());
    service.disconnectFromServer(QStringLiteral("Goodbye"));
}

void TestIrcMessagesIntegration::cleanupTestCase()
{
    // Either pointer can still be null here, as this also runs after initTestCase has skipped or
    // failed.
    if (m_peer)
        m_peer->quit();
    if (m_service)
        m_service->disconnectFromServer(QStringLiteral("Goodbye"));
}

void TestIrcMessagesIntegration::queuedWhileOfflineAppearOnceAfterReconnect()
{
    FakeIrcServer server;
    QVERIFY(server.listen());
    server.acceptRegistration(QStringLiteral("echo-message message-tags server-time"));
    // Plays the server's part of a join: the JOIN echo, a names list holding just the client, and
    // the end of that list.
    server.onLine(QRegularExpression(QStringLiteral("^JOIN (#\\S+)")), [](const QString &l, FakeIrcServer &s) {
        const QString channel = l.section(u' ', 1, 1);
        s.send(QStringLiteral(":") + s.clientNick() + QStringLiteral("!u@h JOIN ") + channel);
        s.send(QStringLiteral(":irc.fake.test 353 ") + s.clientNick() + QStringLiteral(" = ") + channel + QStringLiteral(" :")
               + s.clientNick());
        s.send(QStringLiteral(":irc.fake.test 366 ") + s.clientNick() + u' ' + channel + QStringLiteral(" :End of /NAMES list."));
    });
    int serial = 0;
    server.onLine(QRegularExpression(QStringLiteral("^(@\\S+ )?PRIVMSG ")), [&serial](const QString &l, FakeIrcServer &s) {
        // Drops the client's own tags before echoing, since the reply gets a tag section of its
        // own. The first "PRIVMSG #sala :uno" comes back as "@msgid=srv1 :ana!u@h PRIVMSG #sala
        // :uno".
        const QString bare = l.startsWith(u'@') ? l.mid(l.indexOf(u' ') + 1) : l;
        s.send(QStringLiteral("@msgid=srv%1 :").arg(++serial) + s.clientNick() + QStringLiteral("!u@h ") + bare);
    });

    SystemClock clock;
    Config c;
    // The configured hosts are other loopback addresses, so a fail-over attempt stays on this
    // machine and away from the scripted server at 127.0.0.1.
    c.ircHostBrezo = QStringLiteral("127.0.0.2");
    c.ircHostJunco = QStringLiteral("127.0.0.3");
    c.ircHostPlain = QStringLiteral("127.0.0.4");
    IRCService service(clock, c);
    service.channelRegistry().markClosed(QStringLiteral("#parlavox"));
    QVERIFY(QCoro::waitFor(service.connect(QStringLiteral("127.0.0.1"), QStringLiteral("ana"), server.port(), false)).ok);
    QVERIFY(spinUntil([&] { return service.isRegistered(); }));
    service.joinChannel(QStringLiteral("#sala"));
    QVERIFY(spinUntil([&] { return service.isChannelJoined(QStringLiteral("#sala")); }));

    // The network goes away mid-session.
    server.disconnectClient();
    QVERIFY(spinUntil([&] { return !service.isReadyToSend(); }));
    const QStringList texts{QStringLiteral("uno"), QStringLiteral("dos"), QStringLiteral("tres")};
    for (const QString &t : texts)
        QVERIFY(service.sendMessage(QStringLiteral("#sala"), t));
    QCOMPARE(service.offlineQueue().size(), 3);

    // Back again.
    server.clearReceived();
    // Unlike the relay test, this one reconnects and joins with explicit calls; the queue must
    // then empty without the lines being sent again by hand.
    QVERIFY(QCoro::waitFor(service.connect(QStringLiteral("127.0.0.1"), QStringLiteral("ana"), server.port(), false)).ok);
    QVERIFY(spinUntil([&] { return service.isRegistered(); }));
    service.joinChannel(QStringLiteral("#sala"));
    QVERIFY(spinUntil([&] { return service.offlineQueue().isEmpty(); }, 10000));
    QVERIFY(spinUntil([&] {
        const IrcChannel *sala = service.channel(QStringLiteral("#sala"));
        if (!sala)
            return false;
        int confirmed = 0;
        for (const ChatMessage &m : sala->messages)
            confirmed += (!m.isPending && texts.contains(m.message)) ? 1 : 0;
        return confirmed == 3;
    }));
    const IrcChannel *sala = service.channel(QStringLiteral("#sala"));
    for (const QString &t : texts) {
        int copies = 0;
        for (const ChatMessage &m : sala->messages) {
            if (m.message != t)
                continue;
            ++copies;
            // The "srv" prefix is given out only by the echo handler above, so it proves that the
            // entry took its id from the server.
            QVERIFY(m.messageId && m.messageId->startsWith(QStringLiteral("srv")));
        }
        QCOMPARE(copies, 1);
    }
    // Counts on the server's side, where a double send would show even if the buffer had merged
    // the copies. The pattern starts at PRIVMSG, so it counts lines sent without tags.
    QCOMPARE(server.countLines(QRegularExpression(QStringLiteral("^PRIVMSG #sala :(uno|dos|tres)$"))), 3);
    service.disconnectFromServer(QStringLiteral("Goodbye"));
}

// Sets up a QCoreApplication, which gives the sockets and timers an event loop without needing a
// display.
QTEST_GUILESS_MAIN(TestIrcMessagesIntegration)
#include "test_irc_messages_integration.moc"
