// WHOIS on the local test network: a present nick fills the record, an
// absent one gives the nick-only record, and an away user's record is
// whole (the away line inside the reply does not end the request).

#include "core/Clock.h"
#include "irc/IRCService.h"
#include "users/WhoisRequest.h"

#include "SpinWait.h"
#include "TestNet.h"
#include "TestNetSession.h"

#include <QCoroTask>
#include <QTest>

// Runs the real request against a live server with a second client as the target, so replies and
// their timing come from the network rather than from a script.
class TestWhoisIntegration : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void recordsOverTheNetwork()
    {
        const TestNet net = TestNet::load();
        // Without a configured test network the test is skipped, not failed.
        if (!net.valid())
            QSKIP(qPrintable(QStringLiteral("sin red de prueba: ") + net.error));
        // Declared before the service so that it outlives it. This is real time, so the opening
        // delay really passes.
        SystemClock clock;
        std::unique_ptr<IRCService> irc;
        std::unique_ptr<RawIrcClient> peer;
        const QString suffix = TestNet::runSuffix();
        // The suffix goes on the nicks and on the channel, and also makes the absent nick unlikely
        // to exist.
        const QString peerNick = QStringLiteral("wpeer") + suffix;
        const QString error = startSessionWithPeer(net, clock, irc, peer, QStringLiteral("wyo") + suffix, peerNick, {},
                                                   QStringLiteral("#whois") + suffix);
        QVERIFY2(error.isEmpty(), qPrintable(error));

        struct Case {
            QString nick;
            bool away;
        };
        peer->send(QStringLiteral("AWAY :comiendo fuera"));
        // Numeric 306 confirms the away state. Without this wait the WHOIS could reach the server
        // before the AWAY from the other connection.
        QVERIFY(!peer->waitFor(QRegularExpression(QStringLiteral(" 306 "))).isEmpty());
        for (const Case &c : {Case{peerNick, true}, Case{QStringLiteral("nadie") + suffix, false}}) {
            std::optional<IrcUserInfo> opened;
            // Only openDialog() is overridden; progress and toast fall back to the base class. The
            // result goes through a pointer because a local class cannot use the enclosing
            // function's local variables.
            struct Host final : WhoisRequestHost {
                std::optional<IrcUserInfo> *opened;
                explicit Host(std::optional<IrcUserInfo> *o) : opened(o) {}
                void openDialog(const IrcUserInfo &r) override { *opened = r; }
            };
            QObject context;
            irc->sendWhois(c.nick);
            WhoisRequest::start(*irc, clock, c.nick, std::make_unique<Host>(&opened), &context);
            QVERIFY(spinUntil([&] { return opened.has_value(); }, 10000));
            // Compared in lower case, since the server may answer with its own spelling.
            QCOMPARE(opened->nick.toLower(), c.nick.toLower());
            if (c.nick == peerNick) {
                QVERIFY(opened->isAway);
                QCOMPARE(opened->awayMessage.value_or(QString()), QStringLiteral("comiendo fuera"));
                // The rest of the reply is there too.
                QVERIFY(opened->user && opened->host && opened->server && opened->realName);
                QVERIFY(opened->idleSeconds && opened->signOn);
                QVERIFY(opened->isSecure);
                QVERIFY(opened->channels.join(u' ').contains(QStringLiteral("#whois") + suffix));
            } else {
                // An absent nick yields a record with no user, server or channels, yet the dialog
                // still opens.
                QVERIFY(!opened->user && !opened->server && opened->channels.isEmpty());
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestWhoisIntegration)
#include "test_whois_integration.moc"
