// TAGMSG from other clients: typing, edits, pins, reactions; who may change
// what.

#include "MessagesSession.h"
#include "TestEnv.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// #sala with bea and carlos, one message of bea (id m1, account "beacuenta")
// and one private message of bea (id p1).
struct TagSession : MessagesSession {
    // Joins first and feeds the two messages afterwards, so both belong to a known conversation.
    // The lines are addressed to "ana", the session's own nick. Clearing heard comes last, so
    // later size checks count only what the tested line causes.
    TagSession()
    {
        join(QStringLiteral("#sala"), {QStringLiteral("bea"), QStringLiteral("carlos")});
        feed(QStringLiteral("@msgid=m1;account=beacuenta :bea!u@h PRIVMSG #sala :hola"));
        feed(QStringLiteral("@msgid=p1 :bea!u@h PRIVMSG ana :en privado"));
        heard.clear();
    }
    // An id that isn't found yields a default ChatMessage instead of an empty optional, so a test
    // compares fields without a separate check for presence.
    ChatMessage record(const QString &key, const QString &id) const
    {
        return service->findChannelMessageById(key, id).value_or(ChatMessage{});
    }
};

} // namespace

// The table-driven slots share one pattern: build a fresh TagSession, feed raw IRC lines, then
// compare the stored record or the emitted signal with the row. Since no session outlives its row,
// rows can't influence each other. Refused changes are tested by finding the starting state
// unchanged.
class TestIrcTags : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void typing_data();
    void typing();
    void edits_data();
    void edits();
    void pins_data();
    void pins();
    void unpinFromMember();
    void reactions_data();
    void reactions();
    void typingAndReactionInOneLine();

private:
    TestEnv m_env;
};

// An empty conversation means that no signal is expected at all; the active column is then
// ignored.
void TestIrcTags::typing_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("conversation");
    QTest::addColumn<bool>("active");
    // The target is written "#Sala" but the expected key is "#sala", so channel names must be
    // matched without regard to case.
    QTest::newRow("active in channel") << QStringLiteral("@+typing=active :bea!u@h TAGMSG #Sala") << QStringLiteral("#sala") << true;
    QTest::newRow("paused in channel") << QStringLiteral("@+typing=paused :bea!u@h TAGMSG #sala") << QStringLiteral("#sala") << false;
    // In a private line the target is the own nick, so the conversation is keyed by the sender
    // instead, in lower case: "Bea" writing to "ana" gives "bea".
    QTest::newRow("private") << QStringLiteral("@+typing=active :Bea!u@h TAGMSG ana") << QStringLiteral("bea") << true;
    QTest::newRow("colon before target") << QStringLiteral("@+typing=done :bea!u@h TAGMSG :ana") << QStringLiteral("bea") << false;
    QTest::newRow("to another nick") << QStringLiteral("@+typing=active :bea!u@h TAGMSG carlos") << QString() << false;
    QTest::newRow("own line") << QStringLiteral("@+typing=active :ana!u@h TAGMSG #sala") << QString() << false;
    // The +data value isn't valid JSON. The line must still reach the typing handling rather than
    // being dropped with the bad tag.
    QTest::newRow("broken game data falls through") << QStringLiteral("@+data=nojson;+typing=active :bea!u@h TAGMSG #sala")
                                                    << QStringLiteral("#sala") << true;
}

void TestIrcTags::typing()
{
    QFETCH(QString, line);
    QFETCH(QString, conversation);
    QFETCH(bool, active);
    TagSession s;
    QSignalSpy typing(s.service.get(), &IRCService::typingReceived);
    s.feed(line);
    if (conversation.isEmpty()) {
        QCOMPARE(typing.size(), 0);
        return;
    }
    // The signal's arguments are the nick at 0, the conversation at 1 and the active flag at 2.
    // The nick is lowered before comparing because one row sends "Bea", so its letter case is left
    // open here.
    QCOMPARE(typing.size(), 1);
    QCOMPARE(typing[0].at(1).toString(), conversation);
    QCOMPARE(typing[0].at(0).toString().toLower(), QStringLiteral("bea"));
    QCOMPARE(typing[0].at(2).toBool(), active);
}

// The tag value is a message id, a space and the new text. IRCv3 escapes a space in a tag value as
// \s, so "m1\snuevo\stexto" decodes to "m1 nuevo texto" and only the first space separates: id
// "m1", text "nuevo texto". Rows that expect "hola" are refusals, where the stored text must
// survive.
void TestIrcTags::edits_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("text");
    QTest::newRow("author edits") << QStringLiteral("@+parlavox/edit=m1\\snuevo\\stexto :bea!u@h TAGMSG #sala")
                                  << QStringLiteral("#sala") << QStringLiteral("m1") << QStringLiteral("nuevo texto");
    QTest::newRow("author with the same account") << QStringLiteral("@account=beacuenta;+parlavox/edit=m1\\sya :bea!u@h TAGMSG #sala")
                                                  << QStringLiteral("#sala") << QStringLiteral("m1") << QStringLiteral("ya");
    // A matching nick isn't enough when the line carries an account other than the stored
    // "beacuenta". The first row has no account tag and is accepted on the nick alone.
    QTest::newRow("same nick, other account") << QStringLiteral("@account=otra;+parlavox/edit=m1\\sfalso :bea!u@h TAGMSG #sala")
                                              << QStringLiteral("#sala") << QStringLiteral("m1") << QStringLiteral("hola");
    QTest::newRow("another member") << QStringLiteral("@+parlavox/edit=m1\\sfalso :carlos!u@h TAGMSG #sala")
                                    << QStringLiteral("#sala") << QStringLiteral("m1") << QStringLiteral("hola");
    QTest::newRow("no space") << QStringLiteral("@+parlavox/edit=m1 :bea!u@h TAGMSG #sala") << QStringLiteral("#sala")
                              << QStringLiteral("m1") << QStringLiteral("hola");
    // The value decodes to " m1 x", so the part before the first space is empty and names no
    // message; the id must not be found by trimming.
    QTest::newRow("leading space") << QStringLiteral("@+parlavox/edit=\\sm1\\sx :bea!u@h TAGMSG #sala") << QStringLiteral("#sala")
                                   << QStringLiteral("m1") << QStringLiteral("hola");
    QTest::newRow("private author edits") << QStringLiteral("@+parlavox/edit=p1\\scorregido :Bea!u@h TAGMSG ana")
                                          << QStringLiteral("bea") << QStringLiteral("p1") << QStringLiteral("corregido");
}

void TestIrcTags::edits()
{
    QFETCH(QString, line);
    QFETCH(QString, key);
    QFETCH(QString, id);
    QFETCH(QString, text);
    TagSession s;
    s.feed(line);
    const ChatMessage m = s.record(key, id);
    QCOMPARE(m.message, text);
    // Derived from the expected text: anything other than the two starting texts counts as an
    // edit. A new row whose edit repeats "hola" or "en privado" would therefore be taken for a
    // refusal.
    const bool edited = text != u"hola" && text != u"en privado";
    QCOMPARE(m.isEdited, edited);
    // An accepted edit is announced exactly once, and a refused one stays silent.
    QCOMPARE(s.heard.size(), edited ? 1 : 0);
}

// An empty pinnedBy means the message must stay unpinned. In the first row carlos pins a message
// of bea, so pinning needs membership of the channel, not authorship as edits do.
void TestIrcTags::pins_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("pinnedBy");
    QTest::newRow("member pins") << QStringLiteral("@+parlavox/pin=m1 :carlos!u@h TAGMSG #sala") << QStringLiteral("#sala")
                                 << QStringLiteral("m1") << QStringLiteral("carlos");
    QTest::newRow("stranger pins") << QStringLiteral("@+parlavox/pin=m1 :intruso!u@h TAGMSG #sala") << QStringLiteral("#sala")
                                   << QStringLiteral("m1") << QString();
    // The key and id columns name the record to inspect, not the one in the line: "nada" is sent,
    // and m1 is checked for staying unpinned.
    QTest::newRow("unknown id") << QStringLiteral("@+parlavox/pin=nada :carlos!u@h TAGMSG #sala") << QStringLiteral("#sala")
                                << QStringLiteral("m1") << QString();
    QTest::newRow("private pin") << QStringLiteral("@+parlavox/pin=p1 :bea!u@h TAGMSG ana") << QStringLiteral("bea")
                                 << QStringLiteral("p1") << QStringLiteral("bea");
}

void TestIrcTags::pins()
{
    QFETCH(QString, line);
    QFETCH(QString, key);
    QFETCH(QString, id);
    QFETCH(QString, pinnedBy);
    TagSession s;
    s.feed(line);
    const ChatMessage m = s.record(key, id);
    QCOMPARE(m.isPinned, !pinnedBy.isEmpty());
    QCOMPARE(m.pinnedBy.value_or(QString()), pinnedBy);
    // The pin is held twice, as fields on the message and as an id in the conversation's list, and
    // both must agree.
    QCOMPARE(s.conversation(key)->pinnedMessageIds.contains(id), !pinnedBy.isEmpty());
    // Received pins are not announced again.
    QVERIFY(s.sentMatching(QStringLiteral("@+parlavox/pin")).isEmpty());
    // Feeding the same pin again must change nothing that listeners hear. heard is cleared first
    // because the first pin may have left entries there.
    if (!pinnedBy.isEmpty()) {
        s.heard.clear();
        s.feed(line);
        QVERIFY(s.heard.isEmpty());
    }
}

// The order matters: the message has to be pinned before a refused unpin can show anything. The
// outsider's line leaves it pinned, then bea removes a pin that carlos set, so a member needn't be
// the one who pinned.
void TestIrcTags::unpinFromMember()
{
    TagSession s;
    s.feed(QStringLiteral("@+parlavox/pin=m1 :carlos!u@h TAGMSG #sala"));
    s.feed(QStringLiteral("@+parlavox/unpin=m1 :intruso!u@h TAGMSG #sala"));
    QVERIFY(s.record(QStringLiteral("#sala"), QStringLiteral("m1")).isPinned);
    s.feed(QStringLiteral("@+parlavox/unpin=m1 :bea!u@h TAGMSG #sala"));
    const ChatMessage m = s.record(QStringLiteral("#sala"), QStringLiteral("m1"));
    QVERIFY(!m.isPinned);
    // Both optionals must be empty again, so no trace of the former pin stays on the record.
    QVERIFY(!m.pinnedBy && !m.pinnedAt);
    QVERIFY(s.conversation(QStringLiteral("#sala"))->pinnedMessageIds.isEmpty());
}

// All lines of a row are fed in order to one session, and count is what remains on m1 afterwards.
void TestIrcTags::reactions_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("count");
    QTest::newRow("reaction") << QStringList{QStringLiteral("@+reaction=👍;+draft/reply-msgid=m1 :carlos!u@h TAGMSG #sala")} << 1;
    // Reactions count per nick, not per line: carlos sending the same emoji twice still gives 1.
    QTest::newRow("twice from one nick") << QStringList{QStringLiteral("@+reaction=👍;+draft/reply-msgid=m1 :carlos!u@h TAGMSG #sala"),
                                                        QStringLiteral("@+reaction=👍;+draft/reply-msgid=m1 :carlos!u@h TAGMSG #sala")}
                                         << 1;
    QTest::newRow("minus removes") << QStringList{QStringLiteral("@+reaction=👍;+draft/reply-msgid=m1 :carlos!u@h TAGMSG #sala"),
                                                  QStringLiteral("@+reaction=-👍;+draft/reply-msgid=m1 :carlos!u@h TAGMSG #sala")}
                                   << 0;
    QTest::newRow("without the message id") << QStringList{QStringLiteral("@+reaction=👍 :carlos!u@h TAGMSG #sala")} << 0;
    // Here the target is inside the value itself, as emoji, space and id: "👍\sm1" decodes to "👍
    // m1". The two rows below show that exactly two words are needed; with one or three the
    // earlier reaction stays and the count remains 1.
    QTest::newRow("unreact") << QStringList{QStringLiteral("@+reaction=👍;+draft/reply-msgid=m1 :carlos!u@h TAGMSG #sala"),
                                            QStringLiteral("@+draft/unreact=👍\\sm1 :carlos!u@h TAGMSG #sala")}
                             << 0;
    QTest::newRow("unreact of one word") << QStringList{QStringLiteral("@+reaction=👍;+draft/reply-msgid=m1 :carlos!u@h TAGMSG #sala"),
                                                        QStringLiteral("@+draft/unreact=👍 :carlos!u@h TAGMSG #sala")}
                                         << 1;
    QTest::newRow("unreact of three words") << QStringList{QStringLiteral("@+reaction=👍;+draft/reply-msgid=m1 :carlos!u@h TAGMSG #sala"),
                                                           QStringLiteral("@+draft/unreact=👍\\sm1\\sx :carlos!u@h TAGMSG #sala")}
                                            << 1;
}

void TestIrcTags::reactions()
{
    QFETCH(QStringList, lines);
    QFETCH(int, count);
    TagSession s;
    for (const QString &line : lines)
        s.feed(line);
    const ChatMessage m = s.record(QStringLiteral("#sala"), QStringLiteral("m1"));
    QCOMPARE(m.reactions.value(QStringLiteral("👍")), count);
    // The number and the set of users behind it are stored separately, so both are compared with
    // the same count.
    QCOMPARE(m.reactionUsers.value(QStringLiteral("👍")).size(), count);
    // At zero the emoji's entry must be gone. value() returns 0 for a missing key as well as for a
    // stored 0, so only contains() tells the two apart.
    QCOMPARE(m.reactions.contains(QStringLiteral("👍")), count > 0);
}

// One TAGMSG can carry several tags, and handling the typing tag must not end the processing
// before the reaction is applied. The private message p1 is stored under "bea", the sender, so the
// reaction is looked up there.
void TestIrcTags::typingAndReactionInOneLine()
{
    TagSession s;
    QSignalSpy typing(s.service.get(), &IRCService::typingReceived);
    s.feed(QStringLiteral("@+typing=active;+reaction=🎉;+draft/reply-msgid=p1 :bea!u@h TAGMSG ana"));
    QCOMPARE(typing.size(), 1);
    QCOMPARE(s.record(QStringLiteral("bea"), QStringLiteral("p1")).reactions.value(QStringLiteral("🎉")), 1);
}

QTEST_GUILESS_MAIN(TestIrcTags)
#include "test_irc_tags.moc"
