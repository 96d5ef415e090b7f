// The app-wide message list: bounds, echo matching, history batches and
// requests, the history switch, debounced saves and removals that reach the
// history files.

#include "core/Clock.h"
#include "core/Config.h"
#include "core/Preferences.h"
#include "irc/IRCService.h"
#include "store/ChatHistory.h"
#include "store/ChatHistoryStore.h"
#include "store/ConversationNotifiers.h"
#include "store/MessagesNotifier.h"

#include "ChatRecords.h"
#include "StoreRig.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const qint64 kStart = 1'767'225'600'000LL;   // 2026-01-01T00:00:00Z
const QString kSavedKey = QStringLiteral("all_messages_history");

// A base and not a member of Rig: bases are built in the order they are listed, so the folder
// exists when dir.path() is handed to StoreRig. On the way out it is removed last, after
// everything that writes into it. A member would be built after StoreRig.
struct TempFolder {
    QTemporaryDir dir;
};

// Everything the notifier needs, over temporary files and virtual time.
struct Rig : TempFolder, StoreRig {
    // A null savedList stores nothing, and nullopt leaves the history switch unset, so the
    // defaults can be tested. All seeding comes before start(), so that the first load already
    // sees it.
    explicit Rig(const QString &savedList = QString(), std::optional<bool> historyOn = std::nullopt)
        : StoreRig(dir.path(), false)
    {
        // Older history is asked for only while the server offers draft/chathistory;
        // withoutTheCapabilityNothingIsAsked takes it away again.
        caps = {QStringLiteral("draft/chathistory"), QStringLiteral("batch"), QStringLiteral("message-tags"),
                QStringLiteral("server-time"), QStringLiteral("echo-message")};
        if (!savedList.isNull())
            seed(kSavedKey, savedList);
        if (historyOn)
            seed(QStringLiteral("chat_history_enabled"), *historyOn);
        start({}, false);
    }

    // Each call moves virtual time on by 5 seconds, which tests that measure a timeout have to
    // count in. The result covers everything sent since the rig started, not just what is new
    // since the last call.
    QStringList sentHistoryRequests()
    {
        clock.advance(5'000);   // background lines leave through the throttle
        QStringList out;
        for (const QString &l : std::as_const(sent)) {
            if (l.startsWith(QStringLiteral("CHATHISTORY")))
                out << l;
        }
        return out;
    }
    // The list's own file, beside the history folder.
    QByteArray savedText() const
    {
        // Waits only for writes already handed over; it does not bring a debounced save forward.
        // So an empty result means that no save was due, not that one was still on its way. After
        // the notifier has been reset there is nothing to wait for.
        if (notifier)
            notifier->waitForWrites();
        QFile f(dir.filePath(MessagesNotifier::listFileName));
        // A file that does not exist reads as empty text, which the tests take as "not saved yet".
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QList<ChatMessage> savedList() const
    {
        return chatMessagesFromJsonArray(QJsonDocument::fromJson(savedText()).array());
    }
};

} // namespace

class TestMessagesNotifier : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void listIsTrimmedToTheNewest1500()
    {
        Rig rig;
        QVERIFY(rig.settle());
        // Filling the list right up to its limit of 2000 trims nothing.
        for (int i = 0; i < MessagesNotifier::maxMessages; ++i)
            rig.notifier->addMessage(record(QStringLiteral("#sala"), QString::number(i), kStart + i));
        QCOMPARE(rig.notifier->state().size(), 2000);
        // The 2001st line cuts the list to 1500 in one go: 501 lines leave, "0" to "500". After
        // that there is room for 500 more before the next cut, so the cost is not paid on each
        // line.
        rig.notifier->addMessage(record(QStringLiteral("#sala"), QStringLiteral("2000"), kStart + 2000));
        const auto &list = rig.notifier->state();
        QCOMPARE(list.size(), 1500);
        QCOMPARE(list.first().message, QStringLiteral("501"));
        QCOMPARE(list.last().message, QStringLiteral("2000"));
    }

    void echoOfOwnMessage_data()
    {
        // expectedSize counts only the lines of the tested exchange: 1 when the echo takes the
        // place of the pending copy, 2 when it is added after it. The unrelated line that comes
        // first is not in it.
        QTest::addColumn<qint64>("laterMs");
        QTest::addColumn<QString>("echoChannel");
        QTest::addColumn<QString>("echoNick");
        QTest::addColumn<QString>("echoText");
        QTest::addColumn<bool>("echoPending");
        QTest::addColumn<int>("expectedSize");
        // The text arrives with spaces around it and still matches, so they are ignored in the
        // comparison, as is the case of the channel.
        QTest::newRow("3 s later, channel in another case: replaces")
            << qint64(3'000) << QStringLiteral("#SALA") << QStringLiteral("ana") << QStringLiteral(" hola ") << false << 1;
        // The server's time may be behind the local one, so the window has to reach in both
        // directions.
        QTest::newRow("3 s earlier: replaces") << qint64(-3'000) << QStringLiteral("#sala") << QStringLiteral("ana")
                                               << QStringLiteral("hola") << false << 1;
        QTest::newRow("6 s later: appended") << qint64(6'000) << QStringLiteral("#sala") << QStringLiteral("ana")
                                             << QStringLiteral("hola") << false << 2;
        // Unlike the channel, the nick is compared exactly.
        QTest::newRow("nick in another case: appended") << qint64(1'000) << QStringLiteral("#sala") << QStringLiteral("Ana")
                                                        << QStringLiteral("hola") << false << 2;
        QTest::newRow("other text: appended") << qint64(1'000) << QStringLiteral("#sala") << QStringLiteral("ana")
                                              << QStringLiteral("adiós") << false << 2;
        // A record that is itself still pending confirms nothing. Two equal messages sent in a row
        // must both stay.
        QTest::newRow("still pending: appended") << qint64(1'000) << QStringLiteral("#sala") << QStringLiteral("ana")
                                                 << QStringLiteral("hola") << true << 2;
    }
    void echoOfOwnMessage()
    {
        QFETCH(qint64, laterMs);
        QFETCH(QString, echoChannel);
        QFETCH(QString, echoNick);
        QFETCH(QString, echoText);
        QFETCH(bool, echoPending);
        QFETCH(int, expectedSize);
        Rig rig;
        QVERIFY(rig.settle());
        // Puts an unrelated line at index 0, so the pending copy sits at index 1. A replacement
        // that hit the wrong position would show.
        rig.notifier->addMessage(record(QStringLiteral("#otra"), QStringLiteral("antes"), kStart - 60'000));
        ChatMessage pending = record(QStringLiteral("#sala"), QStringLiteral("hola"), kStart, QStringLiteral("ana"));
        pending.isPending = true;
        pending.pendingId = QStringLiteral("p1");
        rig.notifier->addMessage(pending);
        ChatMessage echo = record(echoChannel, echoText, kStart + laterMs, echoNick, QStringLiteral("srv-1"));
        echo.isPending = echoPending;
        rig.notifier->addMessage(echo);
        const auto &list = rig.notifier->state();
        QCOMPARE(list.size(), 1 + expectedSize);
        if (expectedSize == 1) {
            // The record in the old place is the server's: it carries the id that later edits and
            // removals go by.
            QCOMPARE(list[1].messageId, std::optional<QString>(QStringLiteral("srv-1")));
            QVERIFY(!list[1].isPending);
        } else {
            // With no match the pending copy is left as it was, and the new line follows it.
            QVERIFY(list[1].isPending);
            QCOMPARE(list[2].messageId, std::optional<QString>(QStringLiteral("srv-1")));
        }
    }

    void sameServerIdReplacesInPlace()
    {
        Rig rig;
        QVERIFY(rig.settle());
        rig.notifier->addMessage(record(QStringLiteral("#sala"), QStringLiteral("uno"), kStart, QStringLiteral("bea"),
                                        QStringLiteral("id1")));
        rig.notifier->addMessage(record(QStringLiteral("#sala"), QStringLiteral("dos"), kStart + 1));
        // The edit is 1 ms later than "dos" but keeps the first place: a replacement never moves a
        // line to its new time.
        rig.notifier->addMessage(record(QStringLiteral("#sala"), QStringLiteral("uno (editado)"), kStart + 2,
                                        QStringLiteral("bea"), QStringLiteral("id1")));
        QCOMPARE(texts(rig.notifier->state()), (QStringList{QStringLiteral("uno (editado)"), QStringLiteral("dos")}));
    }

    // Duplicates are found through an index of the list: it must follow the
    // trim, replacements, removals and wholesale changes, or a line would be
    // doubled or an unrelated one replaced.
    void duplicateLookupFollowsEveryChangeOfTheList()
    {
        Rig rig;
        QVERIFY(rig.settle());
        // Number n gives both the id and the time, so a call with the same n and another text is a
        // new version of the same line.
        auto withId = [](int n, const QString &text) {
            return record(QStringLiteral("#sala"), text, kStart + n, QStringLiteral("bea"),
                          QStringLiteral("id%1").arg(n));
        };
        // One line past the limit, which sets off the trim: ids 501 to 2000 stay, at positions 0
        // to 1499.
        for (int i = 0; i <= MessagesNotifier::maxMessages; ++i)
            rig.notifier->addMessage(withId(i, QString::number(i)));
        QCOMPARE(rig.notifier->state().size(), 1500);
        // Trimmed away: it comes back as a new line.
        rig.notifier->addMessage(withId(3, QStringLiteral("vuelve")));
        // If the index still knew id3, this line would have replaced whichever one now stands at
        // its old position.
        QCOMPARE(rig.notifier->state().size(), 1501);
        QCOMPARE(rig.notifier->state().last().message, QStringLiteral("vuelve"));
        // Still there: replaced in place.
        rig.notifier->addMessage(withId(1000, QStringLiteral("editado")));
        QCOMPARE(rig.notifier->state().size(), 1501);
        // id1000 stood at position 1000 before the trim and stands at 499 now. An index that kept
        // the old positions would have changed another line.
        QCOMPARE(rig.notifier->state()[1000 - 501].message, QStringLiteral("editado"));
        // Removed, then seen again: appended, once.
        rig.notifier->removeMessage(QStringLiteral("#sala"), QStringLiteral("id1200"));
        rig.notifier->addMessage(withId(1200, QStringLiteral("otra vez")));
        rig.notifier->addMessage(withId(1200, QStringLiteral("otra vez")));
        QCOMPARE(rig.notifier->state().size(), 1501);
        QCOMPARE(rig.notifier->state().last().message, QStringLiteral("otra vez"));
        // A list set as a whole: its ids count, the old ones no longer do.
        rig.notifier->setMessages({withId(7, QStringLiteral("siete"))});
        // id1000 was in the list that has just been replaced, so it is appended as new; id7 came
        // in with the new list, so it is replaced at the front.
        rig.notifier->addMessage(withId(1000, QStringLiteral("mil")));
        rig.notifier->addMessage(withId(7, QStringLiteral("siete bis")));
        QCOMPARE(texts(rig.notifier->state()), (QStringList{QStringLiteral("siete bis"), QStringLiteral("mil")}));
        // A pending copy set as a whole is still matched by its echo.
        ChatMessage pending = record(QStringLiteral("#sala"), QStringLiteral("hola"), kStart, QStringLiteral("ana"));
        pending.isPending = true;
        // Pending records set this way have to enter the lookup too, not only those that came
        // through addMessage.
        rig.notifier->setMessages({pending});
        rig.notifier->addMessage(record(QStringLiteral("#sala"), QStringLiteral("hola"), kStart + 1'000,
                                        QStringLiteral("ana"), QStringLiteral("srv-9")));
        QCOMPARE(rig.notifier->state().size(), 1);
        QVERIFY(!rig.notifier->state().first().isPending);
    }

    void batchOfKnownIdsExhaustsTheTarget_data()
    {
        QTest::addColumn<QStringList>("batchIds");
        QTest::newRow("all ids present") << QStringList{QStringLiteral("a"), QStringLiteral("b")};
        QTest::newRow("empty batch") << QStringList{};
    }
    void batchOfKnownIdsExhaustsTheTarget()
    {
        QFETCH(QStringList, batchIds);
        Rig rig;
        QVERIFY(rig.settle());
        rig.notifier->addMessage(record(QStringLiteral("#sala"), QStringLiteral("A"), kStart, QStringLiteral("bea"), QStringLiteral("a")));
        rig.notifier->addMessage(record(QStringLiteral("#sala"), QStringLiteral("B"), kStart + 1, QStringLiteral("bea"), QStringLiteral("b")));
        QList<ChatMessage> batch;
        // The records carry another time than the ones in the list, so only the id can tell that
        // they are known.
        for (const QString &id : batchIds)
            batch << record(QStringLiteral("#sala"), id.toUpper(), kStart - 10, QStringLiteral("bea"), id);
        rig.notifier->addHistoryBatch(QStringLiteral("#Sala"), batch);
        // The batch came in for "#Sala" and the question is about "#sala": the mark does not
        // depend on case.
        QVERIFY(rig.notifier->isHistoryExhausted(QStringLiteral("#sala")));
        QCOMPARE(rig.notifier->state().size(), 2);
        // An exhausted target is refused before anything is sent or marked as in flight, so no
        // loading state is left that no answer would end.
        rig.notifier->requestOlderHistory(QStringLiteral("#sala"));
        QCOMPARE(rig.sentHistoryRequests(), QStringList{});
        QVERIFY(rig.requests.state().isEmpty());
    }

    void batchGoesToTheFrontOldestFirstWithoutDuplicates()
    {
        Rig rig;
        QVERIFY(rig.settle());
        rig.notifier->addMessage(record(QStringLiteral("#sala"), QStringLiteral("vivo"), kStart, QStringLiteral("bea"), QStringLiteral("v")));
        rig.notifier->requestOlderHistory(QStringLiteral("#sala"));
        QVERIFY(rig.notifier->isRequestInFlight(QStringLiteral("#sala")));
        QCOMPARE(rig.requests.state(), QSet<QString>{QStringLiteral("#sala")});
        // The batch comes unsorted and with a line that is already shown. "vivo" is dropped by its
        // id, and the other two go in front ordered by time: h1 at -20 ms, then h2 at -10 ms.
        rig.notifier->addHistoryBatch(QStringLiteral("#sala"),
                                      {record(QStringLiteral("#sala"), QStringLiteral("h2"), kStart - 10, QStringLiteral("bea"), QStringLiteral("h2")),
                                       record(QStringLiteral("#sala"), QStringLiteral("vivo"), kStart, QStringLiteral("bea"), QStringLiteral("v")),
                                       record(QStringLiteral("#sala"), QStringLiteral("h1"), kStart - 20, QStringLiteral("bea"), QStringLiteral("h1"))});
        QCOMPARE(texts(rig.notifier->state()), (QStringList{QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("vivo")}));
        // The arrival of the batch ends the request, in the notifier and in the shared set alike.
        QVERIFY(!rig.notifier->isRequestInFlight(QStringLiteral("#sala")));
        // One new line is enough to keep the target open for further requests; only a batch that
        // brings nothing new closes it.
        QVERIFY(!rig.notifier->isHistoryExhausted(QStringLiteral("#sala")));
        QVERIFY(rig.requests.state().isEmpty());
    }

    void requestReference_data()
    {
        QTest::addColumn<QString>("oldestId");
        QTest::addColumn<QString>("expected");
        // The server knows its own ids, so they are sent as they are. An id beginning with "msg_"
        // was made locally and would mean nothing to it, so the next row expects the record's time
        // in UTC.
        QTest::newRow("server id") << QStringLiteral("AbC123") << QStringLiteral("CHATHISTORY BEFORE #sala msgid=AbC123 50");
        QTest::newRow("local id: the record's time instead")
            << QStringLiteral("msg_1767225600000_3")
            << QStringLiteral("CHATHISTORY BEFORE #sala timestamp=2026-01-01T00:00:00.000Z 50");
        QTest::newRow("no id: nothing to ask") << QString() << QString();
    }
    void requestReference()
    {
        QFETCH(QString, oldestId);
        QFETCH(QString, expected);
        Rig rig;
        QVERIFY(rig.settle());
        // The newer line is added first, so the reference has to be picked by time and not by
        // position in the list. The "#Sala" line must count for "#sala", and the still older one
        // of "#otra" must not.
        rig.notifier->addMessage(record(QStringLiteral("#sala"), QStringLiteral("nuevo"), kStart + 5'000, QStringLiteral("bea"),
                                        QStringLiteral("newer")));
        rig.notifier->addMessage(record(QStringLiteral("#Sala"), QStringLiteral("viejo"), kStart, QStringLiteral("bea"), oldestId));
        rig.notifier->addMessage(record(QStringLiteral("#otra"), QStringLiteral("más viejo"), kStart - 5'000,
                                        QStringLiteral("bea"), QStringLiteral("other")));
        rig.notifier->requestOlderHistory(QStringLiteral("#sala"));
        const QStringList lines = rig.sentHistoryRequests();
        QCOMPARE(lines, expected.isEmpty() ? QStringList{} : QStringList{expected});
        for (const QString &l : lines)
            QVERIFY(!l.contains(QStringLiteral("msg_")));
        // With no reference to ask from, the target is marked as exhausted at once, so that it is
        // not tried again and again.
        QCOMPARE(rig.notifier->isHistoryExhausted(QStringLiteral("#sala")), expected.isEmpty());
    }

    void requestTimesOutAfter12Seconds()
    {
        Rig rig;
        QVERIFY(rig.settle());
        rig.notifier->addMessage(record(QStringLiteral("#sala"), QStringLiteral("x"), kStart, QStringLiteral("bea"), QStringLiteral("id1")));
        rig.notifier->requestOlderHistory(QStringLiteral("#sala"));
        // Reading the requests has used up 5 seconds of the 12.
        QCOMPARE(rig.sentHistoryRequests().size(), 1);   // 5 s pass
        rig.notifier->requestOlderHistory(QStringLiteral("#sala"));   // in flight: not asked again
        // 5,000 + 6,999 = 11,999 ms: one millisecond short of the limit, and the request still
        // counts as in flight.
        rig.clock.advance(6'999);
        QVERIFY(rig.notifier->isRequestInFlight(QStringLiteral("#sala")));
        QCOMPARE(rig.requests.state().size(), 1);
        rig.clock.advance(1);
        QVERIFY(!rig.notifier->isRequestInFlight(QStringLiteral("#sala")));
        QVERIFY(rig.requests.state().isEmpty());
        // A timeout ends the request without exhausting the target, so it can be asked again. The
        // count of 2 below is the first request plus this one; the call made while it was in
        // flight added none.
        rig.notifier->requestOlderHistory(QStringLiteral("#sala"));
        QCOMPARE(rig.sentHistoryRequests().size(), 2);
    }

    void withoutTheCapabilityNothingIsAsked()
    {
        Rig rig;
        QVERIFY(rig.settle());
        // The server withdraws the capability in the middle of the connection, so it has to be
        // looked up at each request and not once at the start.
        rig.feed(QStringLiteral(":irc.test CAP ana DEL :draft/chathistory"));
        // The line has a server id, so the missing capability is the only thing that stands in the
        // way of a request.
        rig.notifier->addMessage(record(QStringLiteral("#sala"), QStringLiteral("x"), kStart, QStringLiteral("bea"), QStringLiteral("id1")));
        rig.notifier->requestOlderHistory(QStringLiteral("#sala"));
        QCOMPARE(rig.sentHistoryRequests(), QStringList{});
        // Marking the target before checking the capability would leave it waiting for an answer
        // to a request that never went out.
        QVERIFY(!rig.notifier->isRequestInFlight(QStringLiteral("#sala")));
    }

    void disabledHistoryWritesNothingAndTurningItOnReloads()
    {
        const QList<ChatMessage> stored{record(QStringLiteral("#sala"), QStringLiteral("guardado"), kStart - 1000,
                                               QStringLiteral("bea"), QStringLiteral("s1"))};
        const QString storedText = QString::fromUtf8(chatMessagesToJsonText(stored));
        Rig rig(storedText, false);
        QVERIFY(rig.settle());
        QCOMPARE(rig.enabled->state(), false);
        QVERIFY(rig.notifier->state().isEmpty());   // not loaded while off
        rig.notifier->addMessage(record(QStringLiteral("#sala"), QStringLiteral("nuevo"), kStart));
        // Neither the save timer nor the explicit flush below may write while the history is off.
        // A save here would replace the stored list with one that never included it.
        rig.clock.advance(10'000);
        rig.notifier->flushPendingSave();
        QCOMPARE(QString::fromUtf8(rig.savedText()), storedText);

        // Switching it on loads the stored list, with no settle() in between. "nuevo", added while
        // it was off, is not part of the result.
        rig.enabled->set(true);
        QCOMPARE(texts(rig.notifier->state()), QStringList{QStringLiteral("guardado")});
    }

    void loadDropsDuplicatesAndSurvivesBrokenText_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QStringList>("expected");
        // The first two share an id, and the first one wins. Without ids, nick, text and time
        // decide: the two at +2 ms become one, and the one at +3 ms stays as a line of its own.
        const QList<ChatMessage> dup{record(QStringLiteral("#sala"), QStringLiteral("a"), kStart, QStringLiteral("bea"), QStringLiteral("x")),
                                    record(QStringLiteral("#sala"), QStringLiteral("a otra vez"), kStart + 1, QStringLiteral("bea"), QStringLiteral("x")),
                                    record(QStringLiteral("#sala"), QStringLiteral("sin id"), kStart + 2),
                                    record(QStringLiteral("#sala"), QStringLiteral("sin id"), kStart + 2),
                                    record(QStringLiteral("#sala"), QStringLiteral("sin id"), kStart + 3)};
        QTest::newRow("duplicates by id and by content") << QString::fromUtf8(chatMessagesToJsonText(dup))
                                                         << QStringList{QStringLiteral("a"), QStringLiteral("sin id"), QStringLiteral("sin id")};
        QTest::newRow("broken JSON") << QStringLiteral("[{\"nick\":") << QStringList{};
        // Correct JSON, but an object where a list is expected. Like the broken text, it gives an
        // empty list and the start still completes.
        QTest::newRow("not a list") << QStringLiteral("{\"nick\":\"bea\"}") << QStringList{};
    }
    void loadDropsDuplicatesAndSurvivesBrokenText()
    {
        QFETCH(QString, saved);
        QFETCH(QStringList, expected);
        Rig rig(saved);
        QVERIFY(rig.settle());
        QCOMPARE(texts(rig.notifier->state()), expected);
    }

    void linesBeforeTheLoadSurviveIt()
    {
        const QList<ChatMessage> saved{record(QStringLiteral("#sala"), QStringLiteral("guardado"), kStart, QStringLiteral("bea"), QStringLiteral("g1"))};
        Rig rig(QString::fromUtf8(chatMessagesToJsonText(saved)));
        // Fed before settle(), so the line is there before the load is known to be done. The
        // stored lines must go in front of it and must not replace it.
        rig.feed(QStringLiteral("@msgid=v1 :bea!u@h PRIVMSG #sala :en vivo"));
        QVERIFY(rig.settle());
        QCOMPARE(texts(rig.notifier->state()), (QStringList{QStringLiteral("guardado"), QStringLiteral("en vivo")}));
    }

    void saveIsDebouncedButNeverPostponedForever()
    {
        Rig rig;
        QVERIFY(rig.settle());
        rig.notifier->addMessage(record(QStringLiteral("#sala"), QStringLiteral("uno"), kStart));
        // The save waits for one quiet second: nothing at 999 ms, written at 1,000 ms.
        rig.clock.advance(999);
        QVERIFY(rig.savedText().isEmpty());
        rig.clock.advance(1);
        QCOMPARE(texts(rig.savedList()), QStringList{QStringLiteral("uno")});

        // A message every half second: the quiet second never comes, the save does.
        QVERIFY(QFile::remove(rig.dir.filePath(MessagesNotifier::listFileName)));
        qint64 elapsed = 0;
        int n = 0;
        // Each message comes 500 ms after the last, so the quiet second starts over each time and
        // only the upper bound on the wait can bring the save. The limit of 10 seconds ends the
        // loop if that bound is lost.
        while (rig.savedText().isEmpty() && elapsed <= 10'000) {
            rig.notifier->addMessage(record(QStringLiteral("#sala"), QString::number(n++), kStart + elapsed));
            rig.clock.advance(500);
            elapsed += 500;
        }
        QVERIFY(!rig.savedText().isEmpty());
        QVERIFY2(elapsed <= MessagesNotifier::saveMaxWaitMs, qPrintable(QString::number(elapsed)));
    }

    void pendingSaveIsFlushedOnDestruction()
    {
        Rig rig;
        QVERIFY(rig.settle());
        rig.notifier->addMessage(record(QStringLiteral("#sala"), QStringLiteral("al salir"), kStart));
        // Virtual time has not moved, so the save is still waiting on its timer.
        QVERIFY(rig.savedText().isEmpty());
        // The destructor has to write and also finish writing: savedText() has no notifier left to
        // wait on and reads the file straight away.
        rig.notifier.reset();
        QCOMPARE(texts(rig.savedList()), QStringList{QStringLiteral("al salir")});
    }

    void savedListKeepsNoPendingRecordAnd500PerConversation()
    {
        Rig rig;
        QVERIFY(rig.settle());
        // 520 lines against a limit of 500 for a conversation: "0" to "19" are left out, and "519"
        // is saved at index 499.
        for (int i = 0; i < 520; ++i)
            rig.notifier->addMessage(record(QStringLiteral("#sala"), QString::number(i), kStart + i));
        // Another conversation with a count of its own, so it is saved in full and makes the total
        // 501. It is the last record although its time is among the earliest: the saved list keeps
        // the order of the list and does not sort by time.
        rig.notifier->addMessage(record(QStringLiteral("bea"), QStringLiteral("privado"), kStart));
        // The newest line of "#sala", but it is not confirmed. It must not use up one of the 500
        // places either, or the first saved line would be "21" and not "20".
        ChatMessage pending = record(QStringLiteral("#sala"), QStringLiteral("sin confirmar"), kStart + 9'000, QStringLiteral("ana"));
        pending.isPending = true;
        pending.pendingId = QStringLiteral("p9");
        rig.notifier->addMessage(pending);
        rig.notifier->flushPendingSave();
        const QList<ChatMessage> saved = rig.savedList();
        QCOMPARE(saved.size(), 501);
        QCOMPARE(saved.first().message, QStringLiteral("20"));
        QCOMPARE(saved[499].message, QStringLiteral("519"));
        QCOMPARE(saved.last().message, QStringLiteral("privado"));
        for (const ChatMessage &m : saved)
            QVERIFY(!m.isPending);
    }

    void removedMessageLeavesTheListAndItsHistoryFile()
    {
        Rig rig;
        QVERIFY(rig.settle());
        rig.service->openConversation(QStringLiteral("#sala"));
        rig.feed(QStringLiteral("@msgid=m1;time=2026-01-01T00:00:01.000Z :bea!u@h PRIVMSG #sala :se irá"));
        rig.feed(QStringLiteral("@msgid=m2;time=2026-01-01T00:00:02.000Z :bea!u@h PRIVMSG #sala :se queda"));
        QCOMPARE(texts(rig.notifier->state()), (QStringList{QStringLiteral("se irá"), QStringLiteral("se queda")}));
        // Brings both lines to the file first, so that the deletion has to change a file already
        // written and not merely cancel an append that was waiting.
        rig.store->flushDirty();
        const QString file = rig.store->directory() + u'/' + historyFileName(historyKey(QStringLiteral("unknown"), QStringLiteral("#sala")));
        QVERIFY2(QFile::exists(file), qPrintable(file));

        // Goes through the service, and the one call has to reach both the shared list and the
        // conversation's history.
        QVERIFY(rig.service->deleteChannelMessage(QStringLiteral("#sala"), QStringLiteral("m1")));
        QCOMPARE(texts(rig.notifier->state()), QStringList{QStringLiteral("se queda")});
        // The list changes at once, the file only at the store's next flush. Time has to pass that
        // point, and the write has to be waited for, before the file is read.
        rig.clock.advance(ChatHistoryStore::flushMaxWaitMs);
        QVERIFY(rig.store->waitForWrites());
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(texts(chatMessagesFromJsonArray(QJsonDocument::fromJson(f.readAll()).array())),
                 QStringList{QStringLiteral("se queda")});

        // And a fresh store (the next start) does not bring it back.
        ChatHistoryStore again(rig.clock, rig.store->directory());
        QCOMPARE(texts(again.load(historyKey(QStringLiteral("unknown"), QStringLiteral("#sala")))),
                 QStringList{QStringLiteral("se queda")});
    }

    void reconnectClearsInFlightAndExhausted()
    {
        Rig rig;
        QVERIFY(rig.settle());
        // An empty batch is the shortest way to an exhausted target.
        rig.notifier->addHistoryBatch(QStringLiteral("#sala"), {});
        QVERIFY(rig.notifier->isHistoryExhausted(QStringLiteral("#sala")));
        // The signal is emitted by hand; no connection is made. What was learnt about a target on
        // the old connection must not block requests on the new one.
        Q_EMIT rig.service->connected();
        QVERIFY(!rig.notifier->isHistoryExhausted(QStringLiteral("#sala")));
    }

    void deletionsKeepWhatTheyShould()
    {
        Rig rig;
        QVERIFY(rig.settle());
        rig.notifier->addMessage(record(QStringLiteral("#sala"), QStringLiteral("canal"), kStart));
        // Two spellings of one nick, and further down a channel with the same letters. A
        // conversation is matched without regard to case, but the "#" keeps the channel out of it.
        rig.notifier->addMessage(record(QStringLiteral("Bea"), QStringLiteral("privado Bea"), kStart + 1));
        rig.notifier->addMessage(record(QStringLiteral("bea"), QStringLiteral("privado bea"), kStart + 2));
        rig.notifier->addMessage(record(QStringLiteral("luis"), QStringLiteral("privado luis"), kStart + 3));
        rig.notifier->addMessage(record(QStringLiteral("nickserv"), QStringLiteral("identificado"), kStart + 4, QStringLiteral("NickServ")));
        rig.notifier->addMessage(record(QStringLiteral("#Bea"), QStringLiteral("canal #Bea"), kStart + 5));

        QVERIFY(rig.notifier->deleteConversation(QStringLiteral("BEA")));
        QCOMPARE(texts(rig.notifier->state()), (QStringList{QStringLiteral("canal"), QStringLiteral("privado luis"),
                                                            QStringLiteral("identificado"), QStringLiteral("canal #Bea")}));
        // Takes out only the NickServ conversation; the other private one, with luis, stays until
        // the next step.
        rig.notifier->clearNickServPrivates();
        QCOMPARE(texts(rig.notifier->state()),
                 (QStringList{QStringLiteral("canal"), QStringLiteral("privado luis"), QStringLiteral("canal #Bea")}));
        // Whatever is not in a channel goes, which at this point is only the conversation with
        // luis.
        rig.notifier->keepChannelMessagesOnly();
        QCOMPARE(texts(rig.notifier->state()), (QStringList{QStringLiteral("canal"), QStringLiteral("canal #Bea")}));
        // The channel is found in any case, as the private conversation was, and the other channel
        // is left alone.
        rig.notifier->deleteChannel(QStringLiteral("#SALA"));
        QCOMPARE(texts(rig.notifier->state()), QStringList{QStringLiteral("canal #Bea")});
    }
};

QTEST_GUILESS_MAIN(TestMessagesNotifier)

#include "test_messages_notifier.moc"
