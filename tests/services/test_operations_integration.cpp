// Message operations between our session and a second client on the local
// test network (message-tags, echo-message): edits, pins and read marks, a
// scheduled send and a translated send, in a channel and in a private.

#include "core/Clock.h"
#include "core/Http.h"
#include "core/Preferences.h"
#include "irc/IRCService.h"
#include "services/Traductor.h"
#include "services/TranslationCommands.h"
#include "store/ScheduledMessages.h"

#include "FakeHttpServer.h"
#include "SpinWait.h"
#include "TestEnv.h"
#include "TestNet.h"
#include "TestNetSession.h"

#include <QCoro/QCoroTask>
#include <QTest>

namespace {

// Reads one message tag from a raw line and unescapes its value. From "@id=7;b=2 :x" the first
// space is at 9, so mid(1, 8) gives "id=7;b=2" and the key "b" yields "2". An absent tag and an
// empty value both give an empty string.
QString tagOf(const QString &raw, const QString &key)
{
    if (!raw.startsWith(u'@'))
        return QString();
    for (const QString &t : raw.mid(1, raw.indexOf(u' ') - 1).split(u';')) {
        // The equals sign is part of the comparison, so the key "id" does not match a tag named
        // "idx".
        if (t.startsWith(key + u'='))
            return unescapeTagValue(t.mid(key.size() + 1));
    }
    return QString();
}

} // namespace

// All tests share one session and one peer, whose received lines pile up from test to test. Each
// test therefore sends a text of its own, which keeps the counts apart.
class TestOperationsIntegration : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void operations_data();
    void operations();
    void scheduledLineArrivesOnce();
    void translatedLineArrivesOnce();

private:
    // Gives a copy of the newest line by that nick, ignoring case and system lines, so the result
    // outlives later changes to the list. An unknown conversation and one without such a line both
    // give nullopt.
    std::optional<ChatMessage> newestFrom(const QString &key, const QString &nick) const
    {
        const IrcChannel *c = m_service->channel(key);
        if (!c)
            return std::nullopt;
        // The iterator steps back before it is read, because end() points past the last message.
        // An empty list never enters the loop.
        for (auto it = c->messages.end(); it != c->messages.begin();) {
            --it;
            if (!it->isSystem && it->nick.compare(nick, Qt::CaseInsensitive) == 0)
                return *it;
        }
        return std::nullopt;
    }
    // Counts over everything the peer has received so far, not just new lines. Callers compare
    // with an earlier count or use a text sent by one test only.
    int peerLinesMatching(const QString &pattern) const
    {
        const QRegularExpression re = anyCase(pattern);
        int n = 0;
        for (const QString &l : m_peer->lines())
            n += re.match(l).hasMatch() ? 1 : 0;
        return n;
    }

    TestEnv m_env;
    TestNet m_net;
    // Declared before the service that is started with it, so it is destroyed later.
    SystemClock m_clock;
    std::unique_ptr<IRCService> m_service;
    std::unique_ptr<RawIrcClient> m_peer;
    QString m_nick;
    QString m_peerNick;
    QString m_channel;
};

// A failed check here keeps the other tests from running, which is why they use the service and
// the peer without null checks.
void TestOperationsIntegration::initTestCase()
{
    m_net = TestNet::load();
    if (!m_net.valid())
        QSKIP(qPrintable(QStringLiteral("sin red de prueba: ") + m_net.error));
    const QString suffix = TestNet::runSuffix();
    m_nick = QStringLiteral("ops") + suffix;
    m_peerNick = QStringLiteral("par") + suffix;
    m_channel = QStringLiteral("#operaciones") + suffix;
    // With echo-message our own lines come back from the server, and message-tags carries the ids
    // and the TAGMSG lines that the tests compare.
    const QString problem = startSessionWithPeer(m_net, m_clock, m_service, m_peer, m_nick, m_peerNick,
                                                 {QStringLiteral("echo-message"), QStringLiteral("message-tags")}, m_channel);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestOperationsIntegration::operations_data()
{
    QTest::addColumn<bool>("inChannel");
    QTest::newRow("channel") << true;
    QTest::newRow("private") << false;
}

void TestOperationsIntegration::operations()
{
    QFETCH(bool, inChannel);
    // Where our lines go, where the peer's go, and the conversation key on our side.
    const QString ours = inChannel ? m_channel : m_peerNick;
    const QString theirs = inChannel ? m_channel : m_nick;
    // In a private the key comes from the peer's nick whichever side wrote, so lines of both sides
    // are found under one key.
    const QString key = IRCService::conversationKey(inChannel ? m_channel : m_peerNick);
    const QString peerSees = inChannel ? m_channel : m_peerNick;   // the target of what we send
    // The flag becomes a digit: "original 1" in the channel and "original 0" in the private.
    const QString text = QStringLiteral("original ") + QString::number(inChannel);
    QVERIFY(inChannel ? m_service->sendMessage(ours, text) : m_service->sendPrivateMessage(ours, text));
    // Sending only adds a provisional line. The wait ends once it is no longer pending and its id
    // has lost the local "msg_" prefix, because the edit must name an id the peer can know.
    QVERIFY(spinUntil([&] {
        const auto own = newestFrom(key, m_nick);
        return own && own->message == text && !own->isPending && own->messageId && !own->messageId->startsWith(u"msg_");
    }));
    const QString ownId = *newestFrom(key, m_nick)->messageId;

    QVERIFY(m_service->editMessage(key, ownId, QStringLiteral("corregido")));
    // The target is escaped because nicks may contain characters with a meaning in a regular
    // expression, such as brackets or a bar. The colon before the last parameter is optional in
    // IRC, hence ":?".
    const QString edit = m_peer->waitFor(anyCase(QStringLiteral(":%1!\\S+ TAGMSG :?%2$").arg(m_nick, QRegularExpression::escape(peerSees))));
    QVERIFY2(!edit.isEmpty(), qPrintable(m_peer->lines().mid(m_peer->lines().size() - 8).join(u'\n')));
    // The tag holds the id, one space and the new text. Spaces travel escaped in tag values, so
    // this comparison relies on tagOf() unescaping.
    QCOMPARE(tagOf(edit, QStringLiteral("+parlavox/edit")), ownId + QStringLiteral(" corregido"));

    // The peer's line: refused for an edit, pinned and unpinned by us.
    m_peer->send(QStringLiteral("PRIVMSG ") + theirs + QStringLiteral(" :de par ") + QString::number(inChannel));
    // Waits for the id as well as the text, since the edit, the read mark and the pin all refer to
    // the line by id.
    QVERIFY(spinUntil([&] {
        const auto m = newestFrom(key, m_peerNick);
        return m && m->message.startsWith(u"de par") && m->messageId;
    }));
    const QString peerId = *newestFrom(key, m_peerNick)->messageId;
    // Taken after the edit has reached the peer, so the edit is already part of the baseline.
    const int tagsBefore = peerLinesMatching(QStringLiteral(" TAGMSG "));
    // Must return false, as the line belongs to the peer. The final count confirms that nothing
    // went out either.
    QVERIFY(!m_service->editMessage(key, peerId, QStringLiteral("falso")));
    QVERIFY(m_service->markMessageRead(key, peerId, m_nick));
    QVERIFY(m_service->pinMessage(key, peerId));
    const QString pin = m_peer->waitFor(anyCase(QStringLiteral("\\+parlavox/pin=\\S+ :%1!\\S+ TAGMSG :?%2$").arg(m_nick, QRegularExpression::escape(peerSees))));
    QCOMPARE(tagOf(pin, QStringLiteral("+parlavox/pin")), peerId);
    QVERIFY(m_service->unpinMessage(key, peerId));
    const QString unpin = m_peer->waitFor(anyCase(QStringLiteral("\\+parlavox/unpin=\\S+ :%1!\\S+ TAGMSG :?%2$").arg(m_nick, QRegularExpression::escape(peerSees))));
    QCOMPARE(tagOf(unpin, QStringLiteral("+parlavox/unpin")), peerId);
    // The refused edit and the read mark sent nothing: only the pin and the unpin arrived.
    QTest::qWait(300);
    QCOMPARE(peerLinesMatching(QStringLiteral(" TAGMSG ")), tagsBefore + 2);
}

void TestOperationsIntegration::scheduledLineArrivesOnce()
{
    Preferences prefs(m_env.path(QStringLiteral("scheduled.ini")));
    ScheduledMessagesService service(prefs, m_clock);
    // Set before anything is scheduled, so a line that falls due already has its way out to the
    // session.
    service.onSend = [this](const QString &channel, const QString &text) { sendScheduledMessage(*m_service, channel, text); };
    QVERIFY(spinUntil([&] { return service.isLoaded(); }));
    bool done = false;
    // The lambda captures nothing on purpose: it is a temporary, and its coroutine may resume
    // after it is gone. The channel is copied into the coroutine, while the service and the flag
    // are references that live through the wait below.
    [](ScheduledMessagesService &s, QString channel, qint64 at, bool &out) -> QCoro::Task<> {
        co_await s.schedule(channel, QStringLiteral("programado una vez"), QDateTime::fromMSecsSinceEpoch(at), false);
        out = true;
    }(service, m_channel, m_clock.nowMs() + 800, done);
    // Only confirms that scheduling finished. The line itself is due 800 ms after the clock was
    // read.
    QVERIFY(spinUntil([&] { return done; }));
    QVERIFY(!m_peer->waitFor(anyCase(QStringLiteral(":%1!\\S+ PRIVMSG %2 :programado una vez$").arg(m_nick, m_channel))).isEmpty());
    // Waits well beyond the 800 ms delay, so that a second send of the same line would be in the
    // count.
    QTest::qWait(1500);
    QCOMPARE(peerLinesMatching(QStringLiteral(":%1!\\S+ PRIVMSG %2 :programado una vez$").arg(m_nick, m_channel)), 1);
}

void TestOperationsIntegration::translatedLineArrivesOnce()
{
    FakeHttpServer http;
    QVERIFY(http.listen());
    // The answer is fixed whatever text is asked for, so the result does not depend on an outside
    // translation service.
    http.route("GET", QStringLiteral("/get"),
               FakeHttpServer::Response{200, QByteArray("{\"responseData\":{\"translatedText\":\"see you tomorrow\"}}")});
    Http client;
    Traductor traductor(client, m_clock, http.url(QString()).toString());
    AutoTranslationNotifier translations(traductor);
    Preferences prefs(m_env.path(QStringLiteral("translate.ini")));
    TranslationChannelsNotifier channels(prefs);
    QStringList toasts;
    TranslationCommandContext context{traductor, translations, channels};
    // The command takes no target of its own, so the line goes to whatever conversation this
    // callback names.
    context.currentConversation = [this] { return normalizeChannelName(m_channel); };
    context.showTopToast = [&](const QString &t, int) { toasts << t; };
    context.send = [this](const QString &target, const QString &text) { sendScheduledMessage(*m_service, target, text); };
    // True means the command was recognised. The translated line follows later, so its arrival at
    // the peer is what the next step waits for.
    QVERIFY(handleTranslationCommand(context, QStringLiteral("/t"), {QStringLiteral("hasta"), QStringLiteral("mañana")}));
    QVERIFY(!m_peer->waitFor(anyCase(QStringLiteral(":%1!\\S+ PRIVMSG %2 :see you tomorrow$").arg(m_nick, m_channel))).isEmpty());
    // There is no wait of its own here: the toast has to be out by the time the peer has the line,
    // and exactly once.
    QCOMPARE(toasts, QStringList{QStringLiteral("Enviado: see you tomorrow")});
    QTest::qWait(500);
    QCOMPARE(peerLinesMatching(QStringLiteral(":%1!\\S+ PRIVMSG %2 :see you tomorrow$").arg(m_nick, m_channel)), 1);
}

QTEST_GUILESS_MAIN(TestOperationsIntegration)
#include "test_operations_integration.moc"
