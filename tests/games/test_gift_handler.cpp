// Gifts on the session's text: the games' handler shows a peer's gift as a
// gift line of its own, keeps our own echo from showing twice and writes the
// outgoing text between U+200B; a session without it passes every text as is.

#include "games/handlers/GiftHandler.h"
#include "irc/IRCService.h"

#include "../irc/MessagesSession.h"
#include "LogCapture.h"
#include "TestEnv.h"

#include <QTest>

namespace {

// U+200B is invisible in an editor, so it is built from its code point; typed as a literal it
// would look like an empty string.
const QString kZw = QString(QChar(0x200B));
// U+0001, the delimiter of CTCP messages; here it wraps both the ACTION row and the gifts handed
// to sendMessage.
const QString kCtcp = QString(QChar(0x01));

// Keeps the order of the captured lines, so comparing the result checks the sequence as well as
// the text.
QStringList giftLogLines(const LogCapture &log)
{
    QStringList out;
    for (const QString &line : log.lines)
        if (line.contains(u"[GIFT-RECV]"))
            out << line;
    return out;
}

} // namespace

// The incoming and own-gift tests run once with the handler and once without, on a fresh session
// each time, so a difference between the two runs can only come from the handler.
class TestGiftHandler : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A row serves both runs: with the handler giftShown is expected, or plainShown when giftShown
    // is empty; without it plainShown is expected and no gift log line at all.
    void peerLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("conversation");   // where it is shown, or empty when it is not
        QTest::addColumn<QString>("giftShown");      // the gift line's text, or empty for a plain line
        QTest::addColumn<QString>("plainShown");     // the text of the plain line, without the handler
        QTest::addColumn<QStringList>("logged");     // the handler's log lines
        const QString gift = QStringLiteral("GIFT 🌹|Rosa|50|bea|ana");
        const QString cleanLog = QStringLiteral("🎁 [GIFT-RECV] cleanContent=\"%1\", isGift=%2");
        const QString foundLog = QStringLiteral("🎁 [GIFT-RECV] Detectado GIFT de bea en %1: %2");
        // The marks are on the wire and in the shown line but not in the log, which has the
        // cleaned text. The server's time and id are there to prove that the gift line does not
        // take them over.
        QTest::newRow("between zero-width spaces, in a channel")
            << QStringLiteral("@time=2020-01-01T00:00:00.000Z;msgid=srv1 :bea!u@h PRIVMSG #sala :") + kZw + gift + kZw
            << QStringLiteral("#sala") << kZw + gift + kZw << kZw + gift + kZw
            << QStringList{cleanLog.arg(gift, QStringLiteral("true")), foundLog.arg(QStringLiteral("#sala"), gift)};
        // The target is our own nick, so the conversation is named after the sender, bea. The gift
        // arrives without marks and the shown line gains them.
        QTest::newRow("bare, in private")
            << QStringLiteral(":bea!u@h PRIVMSG ana :") + gift << QStringLiteral("bea") << kZw + gift + kZw << gift
            << QStringList{cleanLog.arg(gift, QStringLiteral("true")), foundLog.arg(QStringLiteral("bea"), gift)};
        // Marks go wherever they stand, even inside "Rosa", and the outer spaces go too. The order
        // matters: U+200B is not whitespace to Qt, so trimming first would leave the spaces behind
        // the marks. Four fields, "GIFT 🌹", "Rosa", "50" and "bea", are enough for a gift.
        QTest::newRow("spaces inside the marks, a space inside the name")
            << QStringLiteral(":bea!u@h PRIVMSG #sala :") + kZw + QStringLiteral(" GIFT 🌹|Ro") + kZw
                   + QStringLiteral("sa|50|bea ") + kZw
            << QStringLiteral("#sala") << kZw + QStringLiteral("GIFT 🌹|Rosa|50|bea") + kZw
            << kZw + QStringLiteral(" GIFT 🌹|Ro") + kZw + QStringLiteral("sa|50|bea ") + kZw
            << QStringList{cleanLog.arg(QStringLiteral("GIFT 🌹|Rosa|50|bea"), QStringLiteral("true")),
                           foundLog.arg(QStringLiteral("#sala"), QStringLiteral("GIFT 🌹|Rosa|50|bea"))};
        // One field short, with "GIFT 🌹", "Rosa" and "50": the text is examined and logged with
        // isGift=false, there is no second log line, and it is shown as plain text.
        QTest::newRow("three fields: told, not a gift")
            << QStringLiteral(":bea!u@h PRIVMSG #sala :GIFT 🌹|Rosa|50") << QStringLiteral("#sala") << QString()
            << QStringLiteral("GIFT 🌹|Rosa|50")
            << QStringList{cleanLog.arg(QStringLiteral("GIFT 🌹|Rosa|50"), QStringLiteral("false"))};
        // A complete gift later in the text does not count, and not even the first log line is
        // written.
        QTest::newRow("not at the start") << QStringLiteral(":bea!u@h PRIVMSG #sala :toma GIFT 🌹|Rosa|50|bea")
                                          << QStringLiteral("#sala") << QString()
                                          << QStringLiteral("toma GIFT 🌹|Rosa|50|bea") << QStringList{};
        // The session has already taken off the ACTION wrapper, so the handler finds the bare
        // gift; the line it shows is no longer an action.
        QTest::newRow("an action") << QStringLiteral(":bea!u@h PRIVMSG #sala :") + kCtcp + QStringLiteral("ACTION ")
                                          + gift + kCtcp
                                   << QStringLiteral("#sala") << kZw + gift + kZw << gift
                                   << QStringList{cleanLog.arg(gift, QStringLiteral("true")),
                                                  foundLog.arg(QStringLiteral("#sala"), gift)};
        // The session's rules come first: an ignored sender's gift never reaches the handler.
        QTest::newRow("ignored sender") << QStringLiteral(":pesado!u@h PRIVMSG #sala :") + gift << QString() << QString()
                                        << QString() << QStringList{};
    }

    void peerLines()
    {
        QFETCH(QString, line);
        QFETCH(QString, conversation);
        QFETCH(QString, giftShown);
        QFETCH(QString, plainShown);
        QFETCH(QStringList, logged);
        for (const bool installed : {true, false}) {
            MessagesSession s;
            s.service->ignore(QStringLiteral("pesado"));
            s.join(QStringLiteral("#sala"), {QStringLiteral("bea"), QStringLiteral("pesado")});
            if (installed) {
                GiftHandler &handler = GiftHandler::of(*s.service);
                // Asking again for the same service must give the same object, not install a
                // second handler that would show gifts twice.
                QCOMPARE(&GiftHandler::of(*s.service), &handler);
            }
            LogCapture log;
            s.feed(line);
            QCOMPARE(giftLogLines(log), installed ? logged : QStringList{});
            // Exactly one line: the gift line replaces the plain one and does not come on top of
            // it.
            QCOMPARE(s.heard.size(), conversation.isEmpty() ? 0 : 1);
            if (conversation.isEmpty())
                continue;
            const ChatMessage &shown = s.heard.first();
            QCOMPARE(shown.channel, conversation);
            QCOMPARE(shown.nick, QStringLiteral("bea"));
            QCOMPARE(s.buffer(conversation).size(), 1);
            if (installed && !giftShown.isEmpty()) {
                // The gift line is the session's own: dated now, a local id, no server tags.
                QCOMPARE(shown.message, giftShown);
                QVERIFY(!shown.isAction);
                // Exact equality works because virtual time does not move between the feed and
                // this check.
                QCOMPARE(shown.timestamp, localDateTime(s.clock.nowMs()));
                QVERIFY(shown.messageId.value_or(QString()) != QStringLiteral("srv1"));
                // A missing id would pass the check above, since value_or turns it into an empty
                // string that differs from "srv1".
                QVERIFY(!shown.messageId.value_or(QString()).isEmpty());
            } else {
                // Without the handler (or for any other text) the line is the plain one.
                QCOMPARE(shown.message, plainShown);
                if (line.contains(u"msgid=srv1"))
                    QCOMPARE(shown.messageId.value_or(QString()), QStringLiteral("srv1"));
            }
        }
    }

    // With echo-message the server sends our own lines back, so a gift could show once on sending
    // and again on the echo.
    void ownGiftShownOnce()
    {
        for (const bool installed : {true, false}) {
            MessagesSession s(QStringLiteral("ana"), {QStringLiteral("echo-message")});
            s.join(QStringLiteral("#sala"));
            if (installed)
                GiftHandler::of(*s.service);
            const QString gift = QStringLiteral("GIFT 🌹|Rosa|50|ana|bea");
            QVERIFY(s.service->sendMessage(QStringLiteral("#sala"), kCtcp + gift + kCtcp));
            s.settle(100);
            // The text as it leaves: the handler swaps the CTCP marks for U+200B, and without it
            // they go out untouched. The echo below has to repeat this same text.
            const QString wire = installed ? kZw + gift + kZw : kCtcp + gift + kCtcp;
            QCOMPARE(s.sentMatching(QStringLiteral("PRIVMSG")), QStringList{QStringLiteral("PRIVMSG #sala :") + wire});
            // Shown once when sent, never buffered.
            QCOMPARE(s.heard.size(), 1);
            QVERIFY(s.buffer(QStringLiteral("#sala")).isEmpty());
            s.feed(QStringLiteral("@msgid=e1 :ana!u@h PRIVMSG #sala :") + wire);
            QCOMPARE(s.heard.size(), 1);
            // A gift said from another client of ours: shown there when it was sent.
            s.heard.clear();
            // No send in this session precedes this echo, so without the handler it is shown like
            // any other line of ours; the handler drops it.
            s.feed(QStringLiteral("@msgid=e2 :ana!u@h PRIVMSG #sala :") + kZw + gift + kZw);
            QCOMPARE(s.heard.size(), installed ? 0 : 1);
        }
    }

    // Only a gift with an opening and a closing CTCP mark is rewritten; the other rows must reach
    // the wire unchanged.
    void outgoingText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("wire");
        QTest::newRow("between CTCP marks") << kCtcp + QStringLiteral("GIFT a|b|c|d") + kCtcp
                                            << kZw + QStringLiteral("GIFT a|b|c|d") + kZw;
        // Marks already in place are not doubled.
        QTest::newRow("already between zero-width spaces") << kZw + QStringLiteral("GIFT a|b|c|d") + kZw
                                                           << kZw + QStringLiteral("GIFT a|b|c|d") + kZw;
        QTest::newRow("no closing mark") << kCtcp + QStringLiteral("GIFT a|b|c|d")
                                         << kCtcp + QStringLiteral("GIFT a|b|c|d");
        QTest::newRow("only the word") << kCtcp + QStringLiteral("GIFT") + kCtcp << kCtcp + QStringLiteral("GIFT") + kCtcp;
        // Even a complete gift is left alone on the way out when it has no marks, while an
        // incoming bare one is recognised.
        QTest::newRow("plain text") << QStringLiteral("GIFT a|b|c|d") << QStringLiteral("GIFT a|b|c|d");
    }

    void outgoingText()
    {
        QFETCH(QString, text);
        QFETCH(QString, wire);
        MessagesSession s;
        s.join(QStringLiteral("#sala"));
        // Asking for the handler is what installs it, so the returned reference can be dropped.
        GiftHandler::of(*s.service);
        QVERIFY(s.service->sendMessage(QStringLiteral("#sala"), text));
        // The send queue runs on virtual time; without this step the line might not have been
        // written yet.
        s.settle(100);
        QCOMPARE(s.sentMatching(QStringLiteral("PRIVMSG")), QStringList{QStringLiteral("PRIVMSG #sala :") + wire});
    }

private:
    TestEnv m_env;
};

// Runs without a display. The moc include after it is needed because the Q_OBJECT class is defined
// in this .cpp.
QTEST_GUILESS_MAIN(TestGiftHandler)
#include "test_gift_handler.moc"
