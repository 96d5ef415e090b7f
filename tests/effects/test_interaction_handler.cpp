// Buzz, kisses and interactions from the session's CTCP events: the effects'
// handler maps them; a session without it shows the lines and maps nothing.

#include "effects/handlers/InteractionHandler.h"
#include "irc/IRCService.h"

#include "../irc/MessagesSession.h"
#include "TestEnv.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// CTCP marks a request by putting U+0001 before and after the message body. Building it from a
// QChar avoids a trap in string literals: in "\x01ACTION" the compiler would read the A and C as
// further hex digits of the escape.
const QString kCtcp = QString(QChar(0x01));

// The prefix must already hold the whole IRC line up to the colon that opens the last parameter.
// With ":bea!u@h PRIVMSG ana :" and "PING 1" the result is that prefix followed by PING 1 between
// two U+0001 characters.
QString ctcp(const QString &prefix, const QString &body)
{
    return prefix + kCtcp + body + kCtcp;
}

} // namespace

class TestInteractionHandler : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The rows are written from the side of ana, the session's own nick. Whether a line raises a
    // feature and whether it is shown are separate answers, so a row can expect either, both or
    // neither.
    void linesToFeatures_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("feature");   // "buzz", "kiss", an interaction word, or empty
        QTest::addColumn<QString>("shownIn");   // the conversation the line is shown in, or empty
        const QString privmsgBea = QStringLiteral(":bea!u@h PRIVMSG ");
        QTest::newRow("ping in private is a buzz") << ctcp(privmsgBea + QStringLiteral("ana :"), QStringLiteral("PING 1"))
                                                   << QStringLiteral("buzz") << QString();
        QTest::newRow("ping as a notice is a buzz") << ctcp(QStringLiteral(":bea!u@h NOTICE ana :"), QStringLiteral("PING 1"))
                                                    << QStringLiteral("buzz") << QString();
        QTest::newRow("own ping is no buzz") << ctcp(QStringLiteral(":ana!u@h PRIVMSG bea :"), QStringLiteral("PING 1"))
                                             << QString() << QString();
        QTest::newRow("kiss at me in channel") << ctcp(privmsgBea + QStringLiteral("#sala :"), QStringLiteral("ACTION 💋 ana"))
                                               << QStringLiteral("kiss") << QStringLiteral("#sala");
        QTest::newRow("pumpkin kiss in private") << ctcp(privmsgBea + QStringLiteral("ana :"), QStringLiteral("ACTION 🎃 hola"))
                                                 << QStringLiteral("kiss") << QStringLiteral("bea");
        // An action without a target still counts as a kiss, while a target that names another
        // nick, as in the next row, raises nothing.
        QTest::newRow("bare kiss in channel") << ctcp(privmsgBea + QStringLiteral("#sala :"), QStringLiteral("ACTION 💋"))
                                              << QStringLiteral("kiss") << QStringLiteral("#sala");
        QTest::newRow("kiss at someone else") << ctcp(privmsgBea + QStringLiteral("#sala :"), QStringLiteral("ACTION 💋 carlos"))
                                              << QString() << QStringLiteral("#sala");
        QTest::newRow("hug at me, nick in another case") << ctcp(privmsgBea + QStringLiteral("#sala :"), QStringLiteral("ACTION 🤗 ANA"))
                                                         << QStringLiteral("hug") << QStringLiteral("#sala");
        QTest::newRow("coffee in private") << ctcp(privmsgBea + QStringLiteral("ana :"), QStringLiteral("ACTION ☕ toma"))
                                           << QStringLiteral("coffee") << QStringLiteral("bea");
        // The line is addressed to ana, but its channel-context tag places it in #sala instead of
        // the conversation with bea. It raises no interaction there, unlike the coffee row, which
        // is private and has no tag.
        QTest::newRow("whispered wave in its channel") << ctcp(QStringLiteral("@+draft/channel-context=#sala ") + privmsgBea
                                                                   + QStringLiteral("ana :"),
                                                               QStringLiteral("ACTION 👋 hola"))
                                                       << QString() << QStringLiteral("#sala");
        QTest::newRow("ignored sender") << ctcp(QStringLiteral(":pesado!u@h PRIVMSG ana :"), QStringLiteral("ACTION 👋"))
                                        << QString() << QString();
        // An own message belongs to the conversation with its recipient, so this one shows under
        // bea and not under ana.
        QTest::newRow("own wave") << ctcp(QStringLiteral(":ana!u@h PRIVMSG bea :"), QStringLiteral("ACTION 👋 bea"))
                                  << QString() << QStringLiteral("bea");
        QTest::newRow("plain action") << ctcp(privmsgBea + QStringLiteral("#sala :"), QStringLiteral("ACTION se ríe"))
                                      << QString() << QStringLiteral("#sala");
    }

    void linesToFeatures()
    {
        QFETCH(QString, line);
        QFETCH(QString, feature);
        QFETCH(QString, shownIn);
        // Each row runs twice, each time with a new session: once with the handler created and
        // once without it. That shows the handler adds signals but does not change which lines
        // appear.
        for (const bool installed : {true, false}) {
            MessagesSession s;
            // The ignore must be in place before the line is fed, or the ignored sender row would
            // show its line.
            s.service->ignore(QStringLiteral("pesado"));
            s.join(QStringLiteral("#sala"), {QStringLiteral("bea"), QStringLiteral("pesado")});
            // The spies can only be built once the handler exists, so they are pointers that stay
            // null in the second pass. Being declared after the session, they are destroyed before
            // it.
            std::unique_ptr<QSignalSpy> buzz, kiss, interaction;
            if (installed) {
                InteractionHandler &handler = InteractionHandler::of(*s.service);
                // Asking twice must give the same object. A second handler on the same session
                // would take the signals away from the one the spies watch.
                QCOMPARE(&InteractionHandler::of(*s.service), &handler);
                buzz = std::make_unique<QSignalSpy>(&handler, &InteractionHandler::effectReceived);
                kiss = std::make_unique<QSignalSpy>(&handler, &InteractionHandler::interactionNoticeReceived);
                interaction = std::make_unique<QSignalSpy>(&handler, &InteractionHandler::interactionReceived);
            }
            s.feed(line);
            if (installed) {
                // The counts are exact in both directions, so a kiss that also raised a buzz would
                // fail its row.
                QCOMPARE(buzz->size(), feature == u"buzz" ? 1 : 0);
                if (!buzz->isEmpty())
                    QCOMPARE(buzz->first().at(0).toString(), QStringLiteral("bea"));
                QCOMPARE(kiss->size(), feature == u"kiss" ? 1 : 0);
                if (!kiss->isEmpty())
                    QCOMPARE(kiss->first().at(0).toString(), QStringLiteral("bea"));
                // What remains after buzz and kiss is an interaction word: "hug" gives true here,
                // an empty feature gives false.
                const bool word = !feature.isEmpty() && feature != u"buzz" && feature != u"kiss";
                QCOMPARE(interaction->size(), word ? 1 : 0);
                if (word)
                    QCOMPARE(interaction->first(), (QVariantList{QStringLiteral("bea"), feature}));
            } else {
                // Nothing of the interactions lives in the session itself.
                QVERIFY(!s.service->findChild<InteractionHandler *>());
            }
            // Either way the line is shown (or not) as the session's rules say.
            QCOMPARE(s.heard.size(), shownIn.isEmpty() ? 0 : 1);
            // The count above has already ended the function on a mismatch, so first() is reached
            // only when the list holds a line.
            if (!shownIn.isEmpty())
                QCOMPARE(s.heard.first().channel, shownIn);
        }
    }

private:
    TestEnv m_env;
};

QTEST_GUILESS_MAIN(TestInteractionHandler)
#include "test_interaction_handler.moc"
