// The composer's rules without a window: the input value, secret lines,
// nick words, the typing line's entries and the staff check.

#include "composer/ComposerLogic.h"
#include "composer/MessageInputController.h"
#include "composer/StaffCheckCache.h"
#include "composer/TypingIndicatorNotifier.h"
#include "core/Clock.h"

#include <QTest>

// Exercises the composer's rules as plain functions and small objects, so no window or event loop
// is involved. The text rules take a string and positions and return the new text with its caret.
// The typing entries and the staff cache get a VirtualClock, and time passes for them when a test
// calls advance(), so the limits can be checked to the millisecond.
class TestComposerLogic : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void insertAtSelection_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("base");
        QTest::addColumn<int>("extent");
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("caret");
        QTest::newRow("no selection: the end") << "hola" << -1 << -1 << "!" << "hola!" << 5;
        // The selection runs backwards from 10 to 5, so the lower end has to be found first.
        // "mundo" is replaced, and the caret lands at 5 + 2 = 7, behind the inserted text.
        QTest::newRow("replaces a backwards range") << "hola mundo" << 10 << 5 << "tú" << "hola tú" << 7;
        QTest::newRow("beyond the text: the end") << "ab" << 9 << 9 << "c" << "abc" << 3;
        QTest::newRow("empty changes nothing") << "ab" << 1 << 1 << "" << "ab" << 1;
    }
    void insertAtSelection()
    {
        QFETCH(QString, text);
        QFETCH(int, base);
        QFETCH(int, extent);
        QFETCH(QString, insert);
        QFETCH(QString, result);
        QFETCH(int, caret);
        MessageInputController input;
        // The value starts with a composing range, so the last check can see that an insertion
        // drops it. Inserting nothing must leave the value as it is, which is why that row is left
        // out of the check.
        input.setValue({text, {base, extent}, 0, 2});
        input.insertAtSelection(insert);
        QCOMPARE(input.text(), result);
        QCOMPARE(input.caret(), caret);
        if (!insert.isEmpty())
            QCOMPARE(input.value().composingStart, -1);
    }

    void secretLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("secret");
        QTest::newRow("plain") << "hola a todos" << false;
        QTest::newRow("join without key") << "/join #canal" << false;
        QTest::newRow("msg to a friend") << "/msg ana nos vemos" << false;
        // Secret even without a slash: the word at the start of an ordinary line is enough. The
        // RECOVER row shows that case doesn't matter either.
        QTest::newRow("identify in a private line") << "identify clave" << true;
        QTest::newRow("msg identify") << "/msg nick identify x" << true;
        QTest::newRow("nickserv identify") << "/nickserv identify clave" << true;
        QTest::newRow("oper") << "/oper admin clave" << true;
        QTest::newRow("pass") << "/pass clave" << true;
        QTest::newRow("recover") << "/msg NickServ RECOVER yo clave" << true;
    }
    void secretLines()
    {
        QFETCH(QString, line);
        QFETCH(bool, secret);
        QCOMPARE(isSecretComposerLine(line), secret);
    }

    void nickWordsAndAccepting()
    {
        // The "@" at position 5 belongs to the word, so accepting a nick replaces the sign too.
        // Without it the word "an" starts at 5 by itself.
        QCOMPARE(nickWordStartAt(QStringLiteral("hola @an"), 8), 5);
        QCOMPARE(nickWordStartAt(QStringLiteral("hola an"), 7), 5);
        // A word start beyond the text counts as 0.
        const AcceptedText a = acceptNickText(QStringLiteral("an"), 9, -1, QStringLiteral("ana"));
        QCOMPARE(a.text, QStringLiteral("ana "));
        QCOMPARE(a.caret, 4);
        // The slash needn't open the line: what stands before it is kept and the word after it is
        // replaced. With no slash there is nothing to replace, and the result is an empty
        // optional.
        QCOMPARE(acceptCommandText(QStringLiteral("ver /jo"), QStringLiteral("join"))->text, QStringLiteral("ver /join "));
        QVERIFY(!acceptCommandText(QStringLiteral("sin barra"), QStringLiteral("join")));
    }

    // Only a repeat of the line just before is dropped: a, a, b, a becomes a, b, a.
    void historyLines()
    {
        QStringList lines;
        for (const char *l : {"a", "a", "b", "a"})
            appendHistoryLine(lines, QString::fromLatin1(l));
        QCOMPARE(lines, (QStringList{"a", "b", "a"}));
    }

    // An expiry that races with a newer notice from another nick keeps the newer entry.
    void typingEntriesExpire()
    {
        VirtualClock clock;
        TypingIndicatorNotifier typing(clock);
        typing.setTyping(QStringLiteral("#Sala"), QStringLiteral("ana"));
        QCOMPARE(typing.state().value(QStringLiteral("#sala")), QStringLiteral("ana"));
        clock.advance(2000);
        typing.onTypingNotice(QStringLiteral("#sala"), QStringLiteral("bea"), true);
        clock.advance(1500);   // ana's 3 s are up, bea's are not
        QCOMPARE(typing.state().value(QStringLiteral("#sala")), QStringLiteral("bea"));
        // A notice of "not typing" clears the entry only when it comes from the nick shown, and
        // the nicks are compared without case: "ANA" leaves bea's entry alone, "BEA" removes it.
        typing.onTypingNotice(QStringLiteral("#sala"), QStringLiteral("ANA"), false);
        QCOMPARE(typing.state().value(QStringLiteral("#sala")), QStringLiteral("bea"));
        typing.onTypingNotice(QStringLiteral("#sala"), QStringLiteral("BEA"), false);
        QCOMPARE(typing.state().value(QStringLiteral("#sala")), QString());
        typing.onTypingNotice(QStringLiteral("ana"), QStringLiteral("ana"), true);
        clock.advance(3000);
        QCOMPARE(typing.state().value(QStringLiteral("ana")), QString());
        // Entries that were replaced or cleared early must not leave their timers behind, so the
        // count is zero after both conversations.
        QCOMPARE(clock.activeTimerCount(), 0);
    }

    void staffAnswerIsFreshForTenMinutes()
    {
        VirtualClock clock;
        int requests = 0;
        // Answers before it returns. Even so the first read below is false, because a read returns
        // what was known before the check it starts; the next read sees the answer.
        StaffCheckCache cache(clock, [&requests](const QString &, std::function<void(bool)> done) {
            ++requests;
            done(true);
        });
        QVERIFY(!cache.isStaffNick(QStringLiteral("Yo")));   // the first read starts the check
        QVERIFY(cache.isStaffNick(QStringLiteral("yo")));
        QVERIFY(!cache.isStaffNick(QStringLiteral("otro")));   // another nick asks again
        QCOMPARE(requests, 2);
        clock.advance(StaffCheckCache::freshMs - 1);
        // The cache remembers one nick at a time. The question about "otro" pushed out the answer
        // for "yo", so this read misses although less than freshMs has passed, and a third request
        // goes out.
        QVERIFY(!cache.isStaffNick(QStringLiteral("yo")));
        QCOMPARE(requests, 3);
        QVERIFY(cache.isStaffNick(QStringLiteral("yo")));
    }
};

QTEST_MAIN(TestComposerLogic)
#include "test_composer_logic.moc"
