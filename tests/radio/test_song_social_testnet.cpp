// Three of our clients in "#OndinaRadio" on the local test network: song
// reactions, polls, votes and tallies converge; the radio bot's lines move
// the live DJ only when they come from the bot; a request arrives as typed.
// The channel's name is fixed, so these tests hold a ctest resource lock.

#include "core/Clock.h"
#include "irc/IRCService.h"
#include "radio/RadioBotLines.h"
#include "radio/RadioBotLinesBanners.h"
#include "radio/SongRequest.h"
#include "radio/SongSocial.h"
#include "radio/SongSocialInstall.h"
#include "radio/SongTagHandler.h"

#include "SpinWait.h"
#include "TestNet.h"

#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <QtTest>

#include <memory>

namespace {

const QString kChannel = QStringLiteral("#OndinaRadio");
const QString kKey = QStringLiteral("#ondinaradio");
const QString kResultStart = QStringLiteral("🗳️ Votación terminada");

// One of our clients: a real session, and the song layer on its own virtual
// clock (own actions are spaced and polls end by that clock).
struct Client {
    SystemClock sessionClock;
    VirtualClock clock;
    std::unique_ptr<IRCService> irc;
    std::unique_ptr<SongSocialSession> session;
    StateNotifier<std::optional<QString>> current{kChannel};
    StateNotifier<RadioStatusState> status;
    NowPlayingNotifier dj;
    std::unique_ptr<OndinaSongSocial> social;
    QStringList systemLines;
    QList<ChatMessage> history;

    QString start(const TestNet &net, const QString &nick, const QString &saslPassword = {})
    {
        RadioStatusState s;
        RadioStatus r;
        r.ok = true;
        r.display = QStringLiteral("Artista de Prueba - Tema de Prueba");
        s.status = r;
        status.setState(s);
        irc = std::make_unique<IRCService>(sessionClock, net.sessionConfig());
        irc->channelRegistry().markClosed(QStringLiteral("#parlavox"));
        if (!saslPassword.isEmpty())
            irc->setSaslPassword(saslPassword);
        const IrcResult res = QCoro::waitFor(irc->connect(net.host, nick, net.tlsPort, true));
        if (!res.ok)
            return res.error;
        if (!spinUntil([&] { return irc->isRegistered(); }))
            return nick + QStringLiteral(": sin registro");
        session = ircSongSocialSession(*irc);
        social = std::make_unique<OndinaSongSocial>(*session, clock, current, status, dj);
        dj.setDetector(radioChannelDetector());
        QObject::connect(&SongTagHandler::of(*irc), &SongTagHandler::songTagsReceived, social.get(),
                         [this](const QString &channel, const QString &from, const IrcTagMap &tags) {
                             social->onSongTag(channel, from, tags);
                         });
        // As the message store hands live lines of the radio channel to the tracker.
        QObject::connect(irc.get(), &IRCService::messageReceived, social.get(), [this](const ChatMessage &m) {
            if (m.isSystem && (m.message.startsWith(u"🗳️") || m.message.startsWith(u"🎵")))
                systemLines << m.message;
            if (m.channel == kKey && !m.isSystem)
                dj.onChannelMessage(m.nick, m.message);
        });
        QObject::connect(irc.get(), &IRCService::historyBatchReceived, social.get(),
                         [this](const QString &, const ChatMessageList &batch) { history += batch; });
        clock.advance(1000);
        return {};
    }
    bool join()
    {
        irc->joinChannel(kChannel);
        return spinUntil([&] { return irc->isChannelJoined(kKey); });
    }
    bool sees(const QString &nick)
    {
        return spinUntil([&] { return irc->channel(kKey) && irc->channel(kKey)->hasUser(nick); });
    }
    // The next own action is past the 350 ms spacing.
    void later() { clock.advance(400); }
    int results() const
    {
        int n = 0;
        for (const QString &l : systemLines)
            n += l.startsWith(kResultStart) ? 1 : 0;
        return n;
    }
    void quit()
    {
        if (irc && irc->isConnected())
            irc->disconnectFromServer(QStringLiteral("Goodbye"));
    }
};

} // namespace

class TestSongSocialTestnet : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void reactionsPollsAndVotesConverge();
    void botLinesMoveTheDjOnlyFromTheBot();

private:
    TestNet m_net;
    QString m_suffix, m_account, m_password;
};

void TestSongSocialTestnet::initTestCase()
{
    m_net = TestNet::load();
    QVERIFY2(m_net.valid(), qPrintable(m_net.error));
    m_suffix = TestNet::runSuffix();
    m_account = QStringLiteral("oyente") + m_suffix;
    m_password = QStringLiteral("clave-") + m_suffix;
    const QString made = m_net.registerAccount(m_account, m_password);
    QVERIFY2(made.isEmpty(), qPrintable(made));
}

void TestSongSocialTestnet::reactionsPollsAndVotesConverge()
{
    Client a, b, c;
    QString why = a.start(m_net, QStringLiteral("ana") + m_suffix);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QVERIFY(a.join()); // first in: "@"
    why = b.start(m_net, m_account, m_password);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QCOMPARE(b.irc->accountName(), std::optional<QString>(m_account));
    why = c.start(m_net, QStringLiteral("carla") + m_suffix);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QVERIFY(b.join());
    QVERIFY(c.join());
    QVERIFY(a.sees(c.irc->currentNick()));
    QVERIFY(c.sees(b.irc->currentNick()));
    QVERIFY(b.sees(a.irc->currentNick()));
    QVERIFY(a.social->canStartPoll());
    QVERIFY(!b.social->canStartPoll());
    QVERIFY(!c.social->canStartPoll());
    QCOMPARE(a.social->songSocialChannel(), kChannel);

    // Reactions converge at all three.
    a.social->react(QStringLiteral("🔥"));
    b.social->react(QStringLiteral("🔥"));
    c.social->react(QStringLiteral("😴"));
    const auto reactionsAgree = [](Client &x) {
        return x.social->state().reactionCount(QStringLiteral("🔥")) == 2
               && x.social->state().reactionCount(QStringLiteral("😴")) == 1;
    };
    QVERIFY(spinUntil([&] { return reactionsAgree(a) && reactionsAgree(b) && reactionsAgree(c); }));

    // A raw poll tag from C, who is neither DJ nor operator, is ignored.
    QVERIFY(c.irc->sendTagmsgTo(kChannel, {{OndinaSongSocial::tagKey, QStringLiteral("poll zzzzzz|60|Falsa|Trampa")}}));
    // A's poll reaches B and C (and shows C's was dropped, lines keep their order).
    QVERIFY(!a.social->startPoll({QStringLiteral("Uno; con punto y coma"), QStringLiteral("Dos  espacios"),
                                  QStringLiteral("Tres")},
                                 120));
    const QString id = a.social->state().poll->id;
    QVERIFY(spinUntil([&] {
        return b.social->state().poll && b.social->state().poll->id == id && c.social->state().poll
               && c.social->state().poll->id == id;
    }));
    QCOMPARE(b.social->state().poll->options, (QStringList{"Uno; con punto y coma", "Dos espacios", "Tres"}));
    QCOMPARE(c.social->state().poll->creator, a.irc->currentNick());

    // B votes, changes nick and votes again: one vote, the latest. C votes too.
    b.later();
    b.social->vote(0);
    QVERIFY(spinUntil([&] { return OndinaSongSocial::pollCounts(*a.social->state().poll) == QList<int>{1, 0, 0}; }));
    const QString newNick = QStringLiteral("oyente2_") + m_suffix;
    b.irc->changeNick(newNick);
    QVERIFY(spinUntil([&] { return b.irc->currentNick() == newNick; }));
    b.later();
    b.social->vote(1);
    c.later();
    c.social->vote(2);
    const auto votesAgree = [](Client &x) {
        return x.social->state().poll && OndinaSongSocial::pollCounts(*x.social->state().poll) == QList<int>{0, 1, 1};
    };
    QVERIFY(spinUntil([&] { return votesAgree(a) && votesAgree(c); }));
    QCOMPARE(a.social->state().poll->votes.size(), 2);
    // A's tally at its next broadcast converges B too.
    a.clock.advance(OndinaSongSocial::rebroadcastMs);
    QVERIFY(spinUntil([&] { return votesAgree(a) && votesAgree(b) && votesAgree(c); }));
    QCOMPARE(b.social->ownVote(), std::optional<int>(1));

    // "Cerrar ya" ends it everywhere; each client posts one result line.
    a.later();
    a.social->endPoll();
    QVERIFY(spinUntil([&] {
        return b.social->state().poll->closed && c.social->state().poll->closed && a.results() == 1
               && b.results() == 1 && c.results() == 1;
    }));
    const QString line = QStringLiteral("🗳️ Votación terminada — ganó «Dos espacios» con 1 de 2 votos.");
    QCOMPARE(a.systemLines.last(), line);
    QCOMPARE(c.systemLines.last(), line);
    // Their own end timers post nothing more.
    for (Client *x : {&a, &b, &c})
        x->clock.advance(200000);
    QTest::qWait(200);
    QCOMPARE(a.results() + b.results() + c.results(), 3);
    for (Client *x : {&a, &b, &c})
        x->quit();
}

void TestSongSocialTestnet::botLinesMoveTheDjOnlyFromTheBot()
{
    Client a, b, c;
    QString why = a.start(m_net, QStringLiteral("alba") + m_suffix);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QVERIFY(a.join());
    why = b.start(m_net, QStringLiteral("bruno") + m_suffix);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    // C carries the DJ's nick.
    why = c.start(m_net, QStringLiteral("Orfeo"));
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QVERIFY(b.join());
    QVERIFY(c.join());

    RawIrcClient bot, other;
    QVERIFY(bot.connect(m_net.host, m_net.tlsPort, true, m_net.caFile));
    QVERIFY2(bot.registerAs(QStringLiteral("Lucero")), qPrintable(bot.registrationError()));
    QVERIFY(other.connect(m_net.host, m_net.tlsPort, true, m_net.caFile));
    QVERIFY2(other.registerAs(QStringLiteral("eco") + m_suffix), qPrintable(other.registrationError()));
    for (RawIrcClient *r : {&bot, &other}) {
        r->send(QStringLiteral("JOIN ") + kChannel);
        QVERIFY(!r->waitFor(anyCase(QStringLiteral(" 366 "))).isEmpty());
    }
    QVERIFY(a.sees(QStringLiteral("Lucero")) && b.sees(other.nick()) && c.sees(other.nick()));

    const QString announce = QStringLiteral("EN VIVO: DJ Orfeo DJ está al aire");
    // The same text from another nick, and one that writes the bot's name, move nothing.
    other.send(QStringLiteral("PRIVMSG ") + kChannel + QStringLiteral(" :") + announce);
    other.send(QStringLiteral("PRIVMSG ") + kChannel + QStringLiteral(" :<Lucero> ") + announce);
    const auto gotFrom = [](Client &x, const QString &nick, int count) {
        int n = 0;
        for (const ChatMessage &m : x.irc->channel(kKey)->messages)
            n += m.nick == nick ? 1 : 0;
        return n >= count;
    };
    QVERIFY(spinUntil([&] { return gotFrom(a, other.nick(), 2) && gotFrom(b, other.nick(), 2) && gotFrom(c, other.nick(), 2); }));
    for (Client *x : {&a, &b, &c}) {
        QCOMPARE(x->dj.state(), std::nullopt);
        for (const ChatMessage &m : x->irc->channel(kKey)->messages)
            QVERIFY(!radioBannerKindOf(m)); // ordinary rows
    }
    QVERIFY(!c.social->canStartPoll());

    // From the bot: Orfeo is live at all three, and may start a poll.
    bot.send(QStringLiteral("PRIVMSG ") + kChannel + QStringLiteral(" :") + announce);
    const std::optional<QString> orfeo(QStringLiteral("Orfeo"));
    QVERIFY(spinUntil([&] { return a.dj.state() == orfeo && b.dj.state() == orfeo && c.dj.state() == orfeo; }));
    QVERIFY(c.social->canStartPoll());
    QVERIFY(!c.social->startPoll({QStringLiteral("Una"), QStringLiteral("Otra")}, 60));
    QVERIFY(spinUntil([&] { return a.social->state().poll && b.social->state().poll; }));
    QCOMPARE(a.social->state().poll->creator, QStringLiteral("Orfeo"));

    // A later listener gets the bot's line in the channel's history batch:
    // its banner is drawn, the DJ stays where it was.
    Client d;
    why = d.start(m_net, QStringLiteral("dora") + m_suffix);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QVERIFY(d.join());
    const auto replayed = [&] {
        for (const ChatMessage &m : d.history)
            if (m.nick == QStringLiteral("Lucero"))
                return m;
        return ChatMessage();
    };
    QVERIFY(spinUntil([&] { return !replayed().nick.isEmpty(); }));
    QCOMPARE(radioBannerKindOf(replayed()), std::optional(RadioBannerKind::djOnAir));
    QVERIFY(buildRadioBanner(replayed(), 480, true));
    QCOMPARE(d.dj.state(), std::nullopt);

    // A request arrives as typed: inner spaces and case kept, the ends trimmed.
    SongRequestDialog dialog(kChannel, [&a](const QString &to, const QString &text) {
        return a.irc->sendMessage(to, text);
    });
    dialog.field()->setText(QStringLiteral("   Pon  Algo DE Rock   - Ya  "));
    dialog.sendSongRequest();
    const QString got = bot.waitFor(anyCase(QStringLiteral("PRIVMSG #OndinaRadio :\\.pedir ")));
    QVERIFY2(got.endsWith(QStringLiteral(":.pedir Pon  Algo DE Rock   - Ya")), qPrintable(got));

    bot.quit();
    other.quit();
    for (Client *x : {&a, &b, &c, &d})
        x->quit();
}

QTEST_MAIN(TestSongSocialTestnet)
#include "test_song_social_testnet.moc"
