/*
 * Feeds IRC lines to Log::redact and compares the whole result, so a row fails both when a
 * password survives and when harmless text is lost. The first rows hold secrets and the later ones
 * must pass through untouched, which pins the masking from both sides. Two more tests cover the
 * state Log keeps between calls: the configurable service nicks, and the debug switch, which must
 * not decide what observers receive.
 */
#include "core/Log.h"

#include "TestEnv.h"

#include <QTest>

class TestLog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void redaction_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");
        // Secrets.
        QTest::newRow("PASS") << "PASS hunter2" << "PASS ****";
        QTest::newRow("PASS bouncer") << "PASS tester:testpass" << "PASS ****";
        QTest::newRow("PASS trailing") << "PASS :with space" << "PASS ****";
        QTest::newRow("OPER") << "OPER testoper testpass" << "OPER testoper ****";
        QTest::newRow("JOIN key") << "JOIN #c clave" << "JOIN #c ****";
        QTest::newRow("JOIN keys") << "JOIN #a,#b uno,dos" << "JOIN #a,#b ****";
        QTest::newRow("AUTHENTICATE payload") << "AUTHENTICATE dXNlcgB1c2VyAHB3" << "AUTHENTICATE ****";
        QTest::newRow("identify NickServ") << "PRIVMSG NickServ :identify pw" << "PRIVMSG NickServ :identify ****";
        // With two words after identify, the first is the account and stays readable; a single
        // word is the password itself, as in the row above.
        QTest::newRow("identify nick pw") << "PRIVMSG nick :identify ana pw" << "PRIVMSG nick :identify ana ****";
        QTest::newRow("IDENTIFY caps") << "PRIVMSG NICKSERV :IDENTIFY pw" << "PRIVMSG NICKSERV :IDENTIFY ****";
        // Here the password comes first and the address after it, so masking the last word would
        // hide the wrong one.
        QTest::newRow("register") << "PRIVMSG NickServ :register pw ana@example.org" << "PRIVMSG NickServ :register **** ana@example.org";
        QTest::newRow("ghost") << "PRIVMSG NickServ :ghost ana pw" << "PRIVMSG NickServ :ghost ana ****";
        QTest::newRow("recover") << "PRIVMSG NickServ :recover ana pw" << "PRIVMSG NickServ :recover ana ****";
        QTest::newRow("IDENTIFY alias") << "IDENTIFY ana pw" << "IDENTIFY ana ****";
        QTest::newRow("IDENTIFY alias one") << "IDENTIFY pw" << "IDENTIFY ****";
        QTest::newRow("NS alias") << "NS IDENTIFY pw" << "NS IDENTIFY ****";
        QTest::newRow("echo with tags and source") << "@time=x :me!u@h PRIVMSG NickServ :identify pw" << "@time=x :me!u@h PRIVMSG NickServ :identify ****";
        // The target still counts as the service with a host after the @, and the host is kept in
        // the output.
        QTest::newRow("echo to service host") << ":me!u@h PRIVMSG NickServ@services.host :identify pw" << ":me!u@h PRIVMSG NickServ@services.host :identify ****";
        QTest::newRow("echo NOTICE to service") << ":me!u@h NOTICE nickserv :identify pw" << ":me!u@h NOTICE nickserv :identify ****";
        QTest::newRow("set password") << "PRIVMSG NickServ :SET PASSWORD nueva" << "PRIVMSG NickServ :SET PASSWORD ****";
        QTest::newRow("group") << "PRIVMSG nick :group ana pw" << "PRIVMSG nick :group ana ****";
        QTest::newRow("setpass") << "PRIVMSG NickServ :setpass ana pw" << "PRIVMSG NickServ :setpass ana ****";
        QTest::newRow("drop") << "PRIVMSG NickServ :drop ana pw" << "PRIVMSG NickServ :drop ana ****";
        QTest::newRow("NS set password") << "NS SET PASSWORD nueva" << "NS SET PASSWORD ****";
        QTest::newRow("MODE +k") << "MODE #c +k clave" << "MODE #c +k ****";
        // Each mode letter takes its parameters in order: l uses up 10, so clave belongs to k.
        // Masking the first parameter would hide the limit and show the key.
        QTest::newRow("MODE +lk") << "MODE #c +lk 10 clave" << "MODE #c +lk 10 ****";
        // The colon that opens the last parameter is not part of the key, so it stays in front of
        // the mask.
        QTest::newRow("MODE echo +ok") << ":ana!u@h MODE #c +ok pepe :clave" << ":ana!u@h MODE #c +ok pepe :****";
        QTest::newRow("MODE -k") << "MODE #c -k clave" << "MODE #c -k ****";
        QTest::newRow("MODE +jk") << "MODE #c +jk 5:10 clave" << "MODE #c +jk 5:10 ****";
        // It is not certain whether -j takes a parameter, so either word could be the key and both
        // are masked.
        QTest::newRow("MODE -j+k, unsure of j") << "MODE #c -j+k 5:10 clave" << "MODE #c -j+k **** ****";
        QTest::newRow("MODE typed with the channel twice") << "MODE #c #c +k clave" << "MODE #c #c +k ****";
        // Numeric 324 carries the recipient's nick before the channel, so its modes start one
        // parameter later than in MODE.
        QTest::newRow("324 join flood and key") << ":srv 324 ana #c +jk 5:10 clave" << ":srv 324 ana #c +jk 5:10 ****";
        QTest::newRow("324 key") << ":srv 324 ana #c +knt clave" << ":srv 324 ana #c +knt ****";
        QTest::newRow("324 limit and key") << ":srv 324 ana #c +lk 5 clave" << ":srv 324 ana #c +lk 5 ****";
        // Nothing else changes.
        QTest::newRow("MODE +o") << "MODE #c +o pepe" << "MODE #c +o pepe";
        QTest::newRow("324 no key") << ":srv 324 ana #c +nt" << ":srv 324 ana #c +nt";
        QTest::newRow("set other") << "PRIVMSG NickServ :set email a@b.c" << "PRIVMSG NickServ :set email a@b.c";
        // A lone word after drop is the nick, unlike after identify, where it is the password.
        QTest::newRow("drop no pw") << "PRIVMSG NickServ :drop ana" << "PRIVMSG NickServ :drop ana";
        // The mechanism name and the "+" of the next row are steps of the exchange and not its
        // payload, so they stay readable.
        QTest::newRow("AUTHENTICATE PLAIN") << "AUTHENTICATE PLAIN" << "AUTHENTICATE PLAIN";
        QTest::newRow("AUTHENTICATE +") << "AUTHENTICATE +" << "AUTHENTICATE +";
        QTest::newRow("sourced channel text") << ":ana!u@h PRIVMSG #c :identify pw" << ":ana!u@h PRIVMSG #c :identify pw";
        QTest::newRow("channel text") << "PRIVMSG #parlavox :identify yourself" << "PRIVMSG #parlavox :identify yourself";
        QTest::newRow("other nick") << "PRIVMSG ana :register pw" << "PRIVMSG ana :register pw";
        QTest::newRow("NickServ info") << "PRIVMSG NickServ :info ana" << "PRIVMSG NickServ :info ana";
        QTest::newRow("ghost no pw") << "PRIVMSG NickServ :ghost ana" << "PRIVMSG NickServ :ghost ana";
        QTest::newRow("NICK") << "NICK ana" << "NICK ana";
        QTest::newRow("JOIN") << "JOIN #c" << "JOIN #c";
        // In a JOIN that comes with a source, the words after the channel are the account and real
        // name. The second parameter is a key just in the form without a source.
        QTest::newRow("extended JOIN") << ":ana!u@h JOIN #c ana :Ana López" << ":ana!u@h JOIN #c ana :Ana López";
        // PASS counts as a command at the start of the line, not as a word inside a message.
        QTest::newRow("passing text") << "PRIVMSG #c :PASS the salt" << "PRIVMSG #c :PASS the salt";
        QTest::newRow("numeric") << ":srv 001 ana :Welcome" << ":srv 001 ana :Welcome";
    }

    void redaction()
    {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        QCOMPARE(Log::redact(line), expected);
    }

    void configuredServiceNickIsMasked()
    {
        // The list belongs to Log and not to an object, so it outlives this test; the empty list
        // set at the end keeps it from reaching later ones.
        Log::setPasswordServiceNicks({QStringLiteral("Nick")});
        QCOMPARE(Log::redact(QStringLiteral("PRIVMSG Nick :identify pw")), QStringLiteral("PRIVMSG Nick :identify ****"));
        Log::setPasswordServiceNicks({});
    }

    void observersSeeRedactedWireLinesWhateverTheSwitch()
    {
        TestEnv env;
        // With debug output off the line must still reach the environment's log, once and already
        // masked.
        Log::setDebugOutput(false);
        Log::wire(QStringLiteral("IRC"), QStringLiteral("→"), QStringLiteral("PASS secreto"));
        QCOMPARE(env.logLines().size(), 1);
        QVERIFY(env.logLines().first().contains(QStringLiteral("[IRC]")));
        QVERIFY(!env.logLines().first().contains(QStringLiteral("secreto")));
    }
};

QTEST_GUILESS_MAIN(TestLog)
#include "test_log.moc"
